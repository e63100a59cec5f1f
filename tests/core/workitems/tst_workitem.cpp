/*
 * Tests work items: their life from new through running to sealed and back, the pomodoros and
 * intervals they hold, and what is derived from their name and children, such as tags, shortened
 * names and total elapsed time. Each test builds a fresh Tree, adds work items to it and passes
 * explicit instants to the calls that change them. The clock is set only where a pomodoro is still
 * running when its time is summed. Failing calls are checked for their error, and some also for
 * leaving the state as it was.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/workitems/workitem.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestWorkitem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fresh_work_item() {
        Tree tree;
        auto w = tree.add_workitem("Write", "w1");
        QCOMPARE(w->get_state(), "new");
        QVERIFY(!w->is_sealed());
        QVERIFY(!w->is_running());
        // There is no pomodoro to start yet, so a new item is not startable.
        QVERIFY(!w->is_startable());
        QVERIFY(!w->is_tracker());
        QCOMPARE(w->get_work_start_date(), std::nullopt);
        QCOMPARE(w->get_work_end_date(), std::nullopt);
        QVERIFY(w->get_intervals().isEmpty());
        // The trailing blank stands before the pomodoro marks, which are missing here; an item
        // with one pomodoro prints as "W [ ]".
        QCOMPARE(w->to_text(), " - [ ] Write ");
        QCOMPARE(w->get_total_elapsed_time(), TimeSpan());
    }

    void seal_and_restore() {
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        w->seal("finished", at_hour(9));
        // Sealing an item that is already sealed is allowed: the second call replaces both the
        // state and the end date.
        w->seal("canceled", at_hour(10));
        QCOMPARE(w->get_state(), "canceled");
        QCOMPARE(w->get_work_end_date(), at_hour(10));
        QCOMPARE(w->to_text(), " - [X] W ");
        try {
            // An unknown state is refused before anything is written, so the item is still
            // canceled with its end at 10:00.
            w->seal("done", at_hour(11));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Invalid workitem state: done");
        }
        QCOMPARE(w->get_state(), "canceled");
        QCOMPARE(w->get_work_end_date(), at_hour(10));
        w->restore();
        // This item never began work, so restoring it leads back to new and clears the end date.
        QCOMPARE(w->get_state(), "new");
        QCOMPARE(w->get_work_end_date(), std::nullopt);
        try {
            // Restoring needs a sealed item; on one that is already new it throws and names the
            // state it found.
            w->restore();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Invalid workitem state: new");
        }
    }

    void restore_with_interval_runs() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto w = p->get_parent();
        w->start(at_hour(9));
        p->start_work(at_hour(9));
        // The pomodoro is voided before the seal, so none is running later, and its mark goes back
        // to "[ ]".
        p->void_(at_hour(9, 5));
        w->seal("finished", at_hour(9, 6));
        // U+2713 is the check mark, which stands for a finished item where a canceled one shows X.
        QCOMPARE(w->to_text(), QStringLiteral(" - [") + QChar(0x2713) + "] W [ ]");
        w->restore();
        // Work had begun, so the item returns to running, not new, and keeps its start date,
        // although no pomodoro of it is running.
        QCOMPARE(w->get_state(), "running");
        QCOMPARE(w->get_work_start_date(), at_hour(9));
        QVERIFY(!w->has_running_pomodoro());
    }

    void start_keeps_backlog_earliest() {
        Tree tree;
        auto a = tree.add_workitem("A", "a");
        auto b = tree.add_workitem("B", "b");
        a->start(at_hour(9));
        b->start(at_hour(10));
        // Starting again overwrites the item's own start date with 11:00, while the backlog keeps
        // the 9:00 of the first start.
        a->start(at_hour(11));
        QCOMPARE(a->get_work_start_date(), at_hour(11));
        QCOMPARE(tree.backlog->get_start_date(), at_hour(9));
        QCOMPARE(a->get_state(), "running");
    }

    void is_planned() {
        Tree tree;
        auto early = tree.add_workitem("E", "e", at_hour(9));
        // The backlog's start date has not been set yet, so the item counts as planned.
        QVERIFY(early->is_planned());
        tree.backlog->update_start_date(at_hour(10));
        auto same = tree.add_workitem("S", "s", at_hour(10));
        // The limit is inclusive: an item created at the very instant the backlog started is
        // planned, one created just after it is not.
        auto later = tree.add_workitem("L", "l", at_hour(10, 0, 0, 1));
        QVERIFY(early->is_planned());
        QVERIFY(same->is_planned());
        QVERIFY(!later->is_planned());
    }

    void add_and_remove_pomodoros() {
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        w->add_pomodoro(2, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        // Numbering goes on from the pomodoros already held: two are there, so the next three
        // become 3, 4 and 5.
        w->add_pomodoro(3, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        QCOMPARE(w->names(), (QStringList{"Pomodoro 1", "Pomodoro 2", "Pomodoro 3", "Pomodoro 4",
                                          "Pomodoro 5"}));
        // A count of zero or less adds nothing and raises no error.
        w->add_pomodoro(0, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        w->add_pomodoro(-1, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        QCOMPARE(w->size(), 5);
        // Four are left after this, and the next one added is "Pomodoro 5": the number is the
        // count held plus one, not the count ever added, which would give 6.
        w->remove_pomodoro(*w->first());
        w->start(at_hour(9));
        w->add_pomodoro(1, 1500, 300, POMODORO_TYPE_TRACKER, at_hour(9));
        QCOMPARE(w->values().last()->get_name(), "Pomodoro 5");
        // Added once the item had started, at that same instant, it counts as unplanned. A work
        // item created at its backlog's start is treated the other way, as is_planned() shows.
        QVERIFY(!w->values().last()->is_planned());
        QVERIFY(w->values().first()->is_planned());
        // The tracker was added after four normal pomodoros, so not all of them have to be
        // trackers for the item to be one.
        QVERIFY(w->is_tracker());
        QCOMPARE(w->values().last()->get_create_date(), at_hour(9));
        // The lambda lets several statements run inside the macro. The pomodoro belongs to another
        // item, so removing it here must fail instead of being ignored.
        QVERIFY_THROWS_EXCEPTION(LookupError, [&] {
            auto other = tree.add_workitem("O", "o");
            other->add_pomodoro(1, 1, 1, POMODORO_TYPE_NORMAL, at_hour(8));
            w->remove_pomodoro(*other->first());
        }());
    }

    void running_and_incomplete() {
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        w->add_pomodoro(2, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        auto resting = w->values()[0];
        resting->start_work(at_hour(9));
        resting->start_rest(at_hour(9, 25));
        // A resting pomodoro still counts as the running one, yet it is not among the incomplete
        // ones, which hold only the second, untouched pomodoro.
        QCOMPARE(w->get_running_pomodoro(), resting);
        // The untouched pomodoro makes the item startable even while the first is at rest; sealing
        // the item below takes that away.
        QVERIFY(w->is_startable());
        QCOMPARE(w->get_incomplete_pomodoros(), (QList<std::shared_ptr<Pomodoro>>{w->values()[1]}));
        w->seal("finished", at_hour(10));
        QVERIFY(!w->is_startable());
    }

    void intervals() {
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        // With no interval there is nothing to end, and the call throws.
        QVERIFY_THROWS_EXCEPTION(LookupError, w->end_interval(at_hour(9)));
        w->add_interval(at_hour(9), 1500, 300);
        w->add_interval(at_hour(10), 1500, 300);
        // Works on the last interval only and may be repeated: the second call moves its end from
        // 10:05 to 10:06, while the first interval stays open.
        w->end_interval(at_hour(10, 5));
        w->end_interval(at_hour(10, 6));
        QCOMPARE(w->get_intervals()[0].get_ended(), std::nullopt);
        QCOMPARE(w->get_intervals()[1].get_ended(), at_hour(10, 6));
        QCOMPARE(w->get_intervals()[0].to_text(),
                 "From 2024-03-01 09:00:00+00:00 to None [1500.0 / 300.0]");
        Interval a(at_hour(9), 1500, 300), b(at_hour(9), 1500, 300);
        QVERIFY(a == b);
        // Equality covers the end as well, so two equal intervals differ once one of them has
        // ended.
        b.end(at_hour(9, 1));
        QVERIFY(!(a == b));
    }

    void tags_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("tags");
        // Tags are lower-cased and kept as a set, so "#Trip" and "#trip" give a single entry.
        QTest::newRow("two, case folded")
            << "Plan #Trip with #team_2 and #trip" << QStringList{"team_2", "trip"};
        QTest::newRow("double hash") << "##x" << QStringList{"x"};
        QTest::newRow("inside a word") << "a#b" << QStringList{"b"};
        QTest::newRow("blank after hash") << "# x" << QStringList{};
        QTest::newRow("hyphen ends") << "#a-b" << QStringList{"a"};
        QTest::newRow("accented") << "#Été" << QStringList{"été"};
        // Letters and digits of any script belong to a tag, not just the ASCII ones; the second
        // tag is a lone Arabic-Indic digit.
        QTest::newRow("cyrillic and digits") << "#Задача1 #٣" << QStringList{"задача1", "٣"};
        // An "e" followed by a separate U+0301 loses the accent and all that follows, because a
        // combining mark is no tag character. The "accented" row has its accents inside the
        // letters and keeps them.
        QTest::newRow("combining mark ends") << QString::fromUtf8("#e\u0301x") << QStringList{"e"};
        // These letters take two UTF-16 units each in a QString, so matching has to go by code
        // point; a single unit is only half a letter.
        QTest::newRow("non-BMP letters")
            << QString::fromUtf8("#𝐀𝐁c #𠀀")
            << QStringList{QString::fromUtf8("𝐀𝐁c"), QString::fromUtf8("𠀀")};
        // One capital becomes two code points, "i" and U+0307. The tag has to be cut out before it
        // is lower-cased: the other way round, the combining mark would end it and leave "i".
        QTest::newRow("full lower-case mapping")
            << QString::fromUtf8("#İ") << QStringList{QString::fromUtf8("i\u0307")};
        // The default mapping's one contextual rule: a capital sigma that ends a word.
        QTest::newRow("final sigma, one tag for both spellings")
            << QString::fromUtf8("#ΟΔΟΣ and #οδος") << QStringList{QString::fromUtf8("οδος")};
        // Neither sigma ends the word, as a letter follows each, so both take the ordinary small
        // form.
        QTest::newRow("sigma inside a word") << QString::fromUtf8("#ΣΟΣΑ")
                                             << QStringList{QString::fromUtf8("σοσα")};
        // The final form needs a letter before the sigma as well as none after it. Here nothing
        // stands before it, and in the next row only a digit does.
        QTest::newRow("sigma alone is no word end") << QString::fromUtf8("#Σ")
                                                    << QStringList{QString::fromUtf8("σ")};
        QTest::newRow("sigma after a digit only") << QString::fromUtf8("#1Σ")
                                                  << QStringList{QString::fromUtf8("1σ")};
    }
    void tags() {
        QFETCH(QString, name);
        QFETCH(QStringList, tags);
        Tree tree;
        auto w = tree.add_workitem(name, "w1");
        QStringList got = w->get_tags().values();
        // Both sides are sorted because the test is about which tags are found, not about the
        // order in which the set lists them.
        got.sort();
        tags.sort();
        QCOMPARE(got, tags);
    }

    void display_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("long_form");
        QTest::addColumn<QString>("short_form");
        const QString sixty(60, u'a');
        // Outer blanks go and inner runs shrink to one space before any length is measured.
        QTest::newRow("collapsed") << "  Foo   bar "
                                   << "Foo bar"
                                   << "Foo bar";
        // The no-break space and the tab count as blanks too, so together they become one plain
        // space.
        QTest::newRow("no-break space") << QString::fromUtf8("Foo\u00a0\tbar") << "Foo bar"
                                        << "Foo bar";
        // Sixty characters just fit the long form. The short form is narrower, and as no whole
        // word fits it, only the dots remain.
        QTest::newRow("exactly 60") << sixty << sixty << "...";
        QTest::newRow("one word of 61") << QString(61, u'a') << "..."
                                        << "...";
        // Words are dropped from the end until the text and its dots fit. "Write the quarterly
        // report for the finance department" has 53 characters, 56 with the dots; adding " before"
        // would make 63, over the limit of 60.
        QTest::newRow("sentence")
            << "Write the quarterly report for the finance department before Friday noon please"
            << "Write the quarterly report for the finance department..."
            << "Write the quarterly report...";
        QTest::newRow("hyphenated word cut after the hyphen")
            << "A well-known approach to planning the work"
            << "A well-known approach to planning the work"
            << "A well-known approach to...";
        QTest::newRow("cut inside hyphenated word") << "Plan the state-of-the-art rollout"
                                                    << "Plan the state-of-the-art rollout"
                                                    << "Plan the state-of-the-art...";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // The text is 30 characters but 60 UTF-16 units long. It passes the short form whole, so
        // length is counted in characters; by units it would be cut to "...".
        QTest::newRow("non-BMP counted once")
            << QString::fromUtf8("𝐀").repeated(30) << QString::fromUtf8("𝐀").repeated(30)
            << QString::fromUtf8("𝐀").repeated(30);
    }
    void display_names() {
        QFETCH(QString, name);
        QFETCH(QString, long_form);
        QFETCH(QString, short_form);
        Tree tree;
        auto w = tree.add_workitem(name, "w1");
        QCOMPARE(w->get_display_name(), long_form);
        QCOMPARE(w->get_short_display_name(), short_form);
    }

    void total_elapsed_time_data() {
        QTest::addColumn<QList<int>>("elapsed_ms");
        QTest::addColumn<qint64>("seconds");
        // The total is rounded to whole seconds, with halves going to the even neighbour: 10.25 +
        // 0.25 = 10.5 gives 10 and 2.5 gives 2, while 1.5 gives 2 and 11.5 gives 12. Rounding
        // halves up would give 11 and 3 for the first two.
        QTest::newRow("10.25 and 0.25") << QList<int>{10250, 250} << qint64(10);
        QTest::newRow("1.5 to even") << QList<int>{1500} << qint64(2);
        QTest::newRow("2.5 to even") << QList<int>{2500} << qint64(2);
        QTest::newRow("11.5 to even") << QList<int>{11500} << qint64(12);
    }
    void total_elapsed_time() {
        QFETCH(QList<int>, elapsed_ms);
        QFETCH(qint64, seconds);
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        w->add_pomodoro(int(elapsed_ms.size()), 1500, 300, POMODORO_TYPE_TRACKER, at_hour(8));
        for (int i = 0; i < elapsed_ms.size(); ++i) {
            const auto p = w->values()[i];
            // Starting and sealing at explicit instants gives each pomodoro exactly the length
            // from its row, whatever the clock says.
            p->start_work(at_hour(9));
            p->seal(at_hour(9) + TimeSpan::from_microseconds(qint64(elapsed_ms[i]) * 1000));
        }
        QCOMPARE(w->get_total_elapsed_time(), TimeSpan::from_seconds(seconds));
    }

    void total_elapsed_time_skips_voided_and_counts_running() {
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        w->add_pomodoro(2, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        auto voided = w->values()[0];
        voided->start_work(at_hour(9));
        voided->void_(at_hour(9, 10));
        auto running = w->values()[1];
        running->start_work(at_hour(9, 20));
        // A running pomodoro has no end yet, so it is measured up to the clock: 9:20 to 9:21 is 60
        // s. The ten voided minutes would make it 660 s if they were counted.
        tree.clock.set(at_hour(9, 21));
        QCOMPARE(w->get_total_elapsed_time(), TimeSpan::from_seconds(60));
    }

    void dump_and_dict() {
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        const QString plain = w->dump();
        // Only the end of the dump is compared, as the lines before it hold values that this test
        // does not fix.
        QVERIFY(plain.endsWith("  Categories:\n  - <Empty>\n  Intervals: []\n  State: new\n"
                               "  Work started: None\n  Work ended: None"));
        w->start(at_hour(9));
        w->add_interval(at_hour(9), 1500, 300);
        // The indent given here is added in front of each line, so fields stand at four blanks
        // instead of two, and the uid is replaced by a mask.
        const QString masked = w->dump("  ", true, true);
        QVERIFY(masked.contains("\n    Intervals: ['From 2024-03-01 09:00:00+00:00 to None "
                                "[1500.0 / 300.0]']\n"));
        QVERIFY(masked.contains("\n    Work started: 2024-03-01 09:00:00+00:00\n"));
        QVERIFY(masked.contains("\n    UID: <MASKED>\n"));
        const Params d = w->to_dict();
        QCOMPARE(d.keys(),
                 (QStringList{"uid", "create_date", "last_modified_date", "name", "categories",
                              "date_work_started", "date_work_ended", "state", "intervals"}));
        // The list holds an Interval object, not its text, and it is compared by value.
        QCOMPARE(d.at(u"intervals").to_list().first().object<Interval>(),
                 Interval(at_hour(9), 1500, 300));
        QCOMPARE(d.at(u"date_work_started").to_timestamp(), at_hour(9));
    }
};

QTEST_GUILESS_MAIN(TestWorkitem)
#include "tst_workitem.moc"
