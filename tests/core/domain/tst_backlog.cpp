/*
 * Checks what a backlog derives from its contents: the earliest start date, the running work item
 * and pomodoro, the incomplete items, and whether it was created today by local time. Each check
 * builds its own Tree, so no state passes from one to the next. The today check runs once per data
 * row and sets the tree's clock and zone before asking, so its result does not hang on the
 * machine's time.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/backlog.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestBacklog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_backlog() {
        Tree tree;
        const auto& b = tree.backlog;
        QCOMPARE(b->get_start_date(), std::nullopt);
        QVERIFY(b->to_dict().at(u"date_work_started").is_none());
        const auto [w, p] = b->get_running_workitem();
        QCOMPARE(w, nullptr);
        QCOMPARE(p, nullptr);
        QVERIFY(b->get_incomplete_workitems().isEmpty());
        QCOMPARE(b->to_text(), "Backlog \"Inbox\"");
        QCOMPARE(b->get_owner(), tree.user);
    }

    void update_start_date_keeps_earliest() {
        Tree tree;
        tree.backlog->update_start_date(at_hour(10));
        tree.backlog->update_start_date(at_hour(9));
        QCOMPARE(tree.backlog->get_start_date(), at_hour(9));
        // After 10 the earlier 9 wins; 11 and a repeated 9 then change nothing. The last-modified
        // date stays at 8 throughout, so recording a start does not count as modifying the
        // backlog.
        tree.backlog->update_start_date(at_hour(11));
        tree.backlog->update_start_date(at_hour(9));
        QCOMPARE(tree.backlog->get_start_date(), at_hour(9));
        QCOMPARE(tree.backlog->get_last_modified_date(), at_hour(8));
    }

    void running_workitem_follows_order() {
        Tree tree;
        auto a = tree.add_pomodoro(POMODORO_TYPE_NORMAL, "A");
        auto b = tree.add_pomodoro(POMODORO_TYPE_NORMAL, "B");
        a->start_work(at_hour(9));
        b->start_work(at_hour(9));
        QCOMPARE(tree.backlog->get_running_workitem().second, a);
        // Both pomodoros started at the same hour, so moving B's item to index 0 changes the
        // answer through item order alone.
        tree.backlog->move_child(*b->get_parent(), 0);
        QCOMPARE(tree.backlog->get_running_workitem().first, b->get_parent());
        QCOMPARE(tree.backlog->get_running_workitem().second, b);
    }

    void running_pomodoro_within_item() {
        Tree tree;
        auto w = tree.add_workitem("W", "w");
        w->add_pomodoro(3, 1500, 300, POMODORO_TYPE_NORMAL, at_hour(8));
        const auto ps = w->values();
        ps[0]->start_work(at_hour(9));
        ps[0]->start_rest(at_hour(9, 25));
        ps[0]->seal(at_hour(9, 30));
        ps[1]->start_work(at_hour(9, 30));
        ps[1]->start_rest(at_hour(9, 55));
        ps[2]->start_work(at_hour(10));
        // The sealed first pomodoro is passed over. The second is resting and the third is
        // working, yet the second is returned: rest counts as running, and the earlier position
        // wins.
        QCOMPARE(tree.backlog->get_running_workitem().second, ps[1]);
    }

    void incomplete_workitems() {
        Tree tree;
        auto n = tree.add_workitem("new", "n");
        auto f = tree.add_workitem("finished", "f");
        auto r = tree.add_workitem("running", "r");
        auto c = tree.add_workitem("canceled", "c");
        // An item sealed with either state drops out, while a started one still counts as
        // incomplete.
        f->seal("finished", at_hour(9));
        r->start(at_hour(9));
        c->seal("canceled", at_hour(9));
        QCOMPARE(tree.backlog->get_incomplete_workitems(),
                 (QList<std::shared_ptr<Workitem>>{n, r}));
    }

    void is_today_local_midnight_data() {
        QTest::addColumn<int>("offset_hours");
        QTest::addColumn<Timestamp>("created");
        QTest::addColumn<Timestamp>("now");
        QTest::addColumn<bool>("today");
        // Two hours east: created 23:30 UTC is 01:30 local on the next day.
        const Timestamp late = Timestamp::from_utc(2024, 3, 1, 23, 30);
        QTest::newRow("east, at creation") << 2 << late << late << true;
        QTest::newRow("east, 30 minutes later (02:00 local, next day)")
            << 2 << late << late + TimeSpan::from_seconds(1800) << true;
        // The two times have different UTC dates but both fall on 2 March locally (01:30 and
        // 23:59), so comparing UTC dates would fail here.
        QTest::newRow("east, 21:59 UTC of the next day (23:59 local)")
            << 2 << late << Timestamp::from_utc(2024, 3, 2, 21, 59) << true;
        QTest::newRow("east, 22:00 UTC of the next day (00:00 local)")
            << 2 << late << Timestamp::from_utc(2024, 3, 2, 22, 0) << false;
        // Five hours west: created 02:00 UTC is 21:00 local on the day before.
        const Timestamp early = Timestamp::from_utc(2024, 3, 2, 2, 0);
        QTest::newRow("west, at creation (21:00 local)") << -5 << early << early << true;
        QTest::newRow("west, 04:59 UTC (23:59 local)")
            << -5 << early << Timestamp::from_utc(2024, 3, 2, 4, 59) << true;
        // The reverse case: both times are on 2 March in UTC, but creation was at 21:00 on 1 March
        // locally, so the day has changed.
        QTest::newRow("west, 05:00 UTC (00:00 local, next day)")
            << -5 << early << Timestamp::from_utc(2024, 3, 2, 5, 0) << false;
        QTest::newRow("west, 20:00 UTC (15:00 local, next day)")
            << -5 << early << Timestamp::from_utc(2024, 3, 2, 20, 0) << false;
    }
    void is_today_local_midnight() {
        QFETCH(int, offset_hours);
        QFETCH(Timestamp, created);
        QFETCH(Timestamp, now);
        QFETCH(bool, today);
        Tree tree;
        // QTimeZone takes its offset in seconds, so -5 hours becomes -18000. is_today() has no
        // time argument, so the clock must be set before the call.
        tree.clock.set_time_zone(QTimeZone(offset_hours * 3600));
        tree.clock.set(now);
        Backlog made("B", tree.user, "x", created);
        QCOMPARE(made.is_today(), today);
    }
};

QTEST_GUILESS_MAIN(TestBacklog)
#include "tst_backlog.moc"
