/*
 * Checks how an interruption decides that it counts as void, how its fields are printed and
 * serialized, and when two interruptions are equal. Each test builds its own Tree, adds a normal
 * pomodoro and creates the interruption through it, so no state passes between tests. The void
 * cases form a table that Qt Test feeds to the test function row by row.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/workitems/interruption.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestInterruption : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void is_void_data() {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<bool>("is_void");
        QTest::newRow("flag, no reason") << true << std::optional<QString>() << true;
        QTest::newRow("no flag, no reason") << false << std::optional<QString>() << false;
        QTest::newRow("empty reason") << false << std::optional<QString>("") << false;
        // A reason that starts with this text makes the interruption void even when the flag is
        // false; the match is case-sensitive and more text may follow.
        QTest::newRow("voided prefix")
            << false << std::optional<QString>("Pomodoro voided") << true;
        QTest::newRow("voided prefix and more")
            << false << std::optional<QString>("Pomodoro voided: phone") << true;
        QTest::newRow("other case") << false << std::optional<QString>("pomodoro voided") << false;
        // The automatic text counts only as a whole: with a trailing blank or without its full
        // stop it is an ordinary reason.
        QTest::newRow("automatic text")
            << false << std::optional<QString>(AUTO_VOIDED_REASON) << true;
        QTest::newRow("automatic text, trailing blank")
            << false << std::optional<QString>(AUTO_VOIDED_REASON + ' ') << false;
        QTest::newRow("automatic text, no full stop")
            << false << std::optional<QString>(AUTO_VOIDED_REASON.chopped(1)) << false;
        QTest::newRow("plain reason") << false << std::optional<QString>("phone") << false;
    }
    void is_void() {
        QFETCH(bool, flag);
        QFETCH(std::optional<QString>, reason);
        QFETCH(bool, is_void);
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto i = p->add_interruption(reason, std::nullopt, flag, at_hour(9));
        QCOMPARE(i->is_void(), is_void);
    }

    void empty_reason_and_zero_duration() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto i = p->add_interruption(QString(""), TimeSpan(), false, at_hour(9));
        QCOMPARE(i->to_text(), "'");
        QCOMPARE(i->get_reason(), std::optional<QString>(""));
        QCOMPARE(i->get_duration(), std::optional<TimeSpan>(TimeSpan()));
        const QStringList lines = i->dump().split('\n');
        // Skips the six lines for class, UIDs, owner and dates. The dump shows an empty reason and
        // a zero duration as if they were absent, while the getters and to_dict() still give the
        // empty string and zero.
        QCOMPARE(lines.mid(6),
                 (QStringList{"  Reason: <None>", "  Void: False", "  Duration: <None>"}));
        const Params d = i->to_dict();
        QCOMPARE(d.keys(), (QStringList{"uid", "create_date", "last_modified_date", "reason",
                                        "duration", "void"}));
        QCOMPARE(d.at(u"reason").to_string(), "");
        QCOMPARE(d.at(u"duration").to_time_span(), TimeSpan());
    }

    void dump_masks_uids_and_shows_stored_flag() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        // 90000 s is one day (86400 s) plus 3600 s, hence "1 day, 1:00:00". The dump prints the
        // stored flag, so it says False although the reason alone makes is_void() true.
        auto i = p->add_interruption(VOIDED_REASON, TimeSpan::from_seconds(90000), false, at_hour(9));
        QCOMPARE(i->dump("", false, true),
                 "- Class: Interruption\n  UID: <MASKED>\n  Owner: user@local.host\n"
                 "  Parent UID: <MASKED>\n  Create date: 2024-03-01 09:00:00+00:00\n"
                 "  Last modified: <MASKED>\n  Reason: Pomodoro voided\n  Void: False\n"
                 "  Duration: 1 day, 1:00:00");
        QCOMPARE(i->to_text(), "'[Pomodoro voided]");
        QVERIFY(i->is_void());
    }

    void equality_by_values() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto a = p->add_interruption(QString("x"), TimeSpan::from_seconds(5), false, at_hour(9));
        auto b = p->add_interruption(QString("x"), TimeSpan::from_seconds(5), true, at_hour(9));
        // The void flag takes no part in equality; a different duration, creation date or a
        // missing reason does break it.
        QVERIFY(*a == *b);
        auto c = p->add_interruption(QString("x"), TimeSpan::from_seconds(6), false, at_hour(9));
        auto d = p->add_interruption(QString("x"), TimeSpan::from_seconds(5), false, at_hour(10));
        auto e = p->add_interruption(std::nullopt, TimeSpan::from_seconds(5), false, at_hour(9));
        QVERIFY(!(*a == *c));
        QVERIFY(!(*a == *d));
        QVERIFY(!(*a == *e));
    }
};

QTEST_GUILESS_MAIN(TestInterruption)
#include "tst_interruption.moc"
