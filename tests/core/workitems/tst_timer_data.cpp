/*
 * Tests the timer data by driving it through work, rest and idle at fixed instants and reading
 * back its state, next ring, remaining time, series count and texts. The timer moves only when it
 * is told to, so each test passes the time of every change as an argument. The clock matters where
 * a getter takes no time, as with the series count and its date. Where a test needs the pomodoro's
 * own dates, it starts or rests the pomodoro as well as the timer, with the same instants.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/workitems/timer_data.h"
#include "tests/support/test_support.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {
// Two hours east of UTC, no daylight saving.
QTimeZone east() {
    // The constructor that takes seconds makes a zone with a fixed offset, so the local day begins
    // at 22:00 UTC on every date.
    return QTimeZone(2 * 3600);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for its namesake. Each test builds its own Tree, so no timer state passes from one to the next.
class TestTimerData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_timer() {
        Tree tree;
        auto timer = tree.user->get_timer();
        QCOMPARE(timer->get_state(), "idle");
        QVERIFY(timer->is_idling());
        QVERIFY(!timer->is_ticking());
        QCOMPARE(timer->get_running_pomodoro(), nullptr);
        QCOMPARE(timer->get_running_workitem(), nullptr);
        QCOMPARE(timer->get_planned_duration(), 0.0);
        QCOMPARE(timer->get_remaining_duration(), 0.0);
        QCOMPARE(timer->get_next_state_change(), std::nullopt);
        QCOMPARE(timer->get_pomodoro_in_series(), 0);
        QCOMPARE(timer->format_remaining_duration(), "00:00");
        // Without a pomodoro there is nothing to measure elapsed time from, so the text is "N/A",
        // while the remaining time is a plain zero and still prints as "00:00".
        QCOMPARE(timer->format_elapsed_work_duration(), "N/A");
        QCOMPARE(timer->format_elapsed_rest_duration(), "N/A");
        QCOMPARE(timer->to_text(), "Timer for user user@local.host, no pomodoro. State \"idle\", "
                                   "started at None, next ring at None");
        QCOMPARE(timer->get_parent(), tree.user);
        QCOMPARE(timer->get_uid().size(), 36);
        QCOMPARE(timer->dump().split('\n').size(), 6);
    }

    void work_plans_ring() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto timer = tree.user->get_timer();
        p->start_work(at_hour(9));
        // Capturing starts after the setup, and the whole list is compared, so work() must log
        // exactly this one message.
        LogCapture log;
        timer->work(p, 1500, at_hour(9));
        QCOMPARE(log.messages(),
                 QStringList{"Timer: Transitioned to work at 2024-03-01 09:00:00+00:00. Next state "
                             "change: 2024-03-01 09:25:00+00:00"});
        QVERIFY(timer->is_working());
        QVERIFY(timer->is_ticking());
        // The ring is the start plus the planned work: 9:00 + 1500 s = 9:25.
        QCOMPARE(timer->get_next_state_change(), at_hour(9, 25));
        QCOMPARE(timer->get_last_modified_date(), at_hour(9));
        // The change also stamps the tenant, not just the timer itself.
        QCOMPARE(tree.tenant->get_last_modified_date(), at_hour(9));
        // Remaining time is the ring minus the given instant: 9:25 - 9:10 = 900 s. It changes when
        // this method is called, not when it is read.
        timer->update_remaining_duration(at_hour(9, 10));
        QCOMPARE(timer->get_remaining_duration(), 900.0);
        QCOMPARE(timer->format_remaining_duration(), "15:00");
        timer->update_remaining_duration(at_hour(9, 25));
        QCOMPARE(timer->get_remaining_duration(), 0.0);
        // Five minutes past the ring the difference would be -300 s; the result is held at zero,
        // yet the call still stamps the modification date.
        timer->update_remaining_duration(at_hour(9, 30));
        QCOMPARE(timer->get_remaining_duration(), 0.0);
        QCOMPARE(timer->get_last_modified_date(), at_hour(9, 30));
        // Elapsed work follows the instant passed in, even one earlier than the last update:
        // 9:05:07 is 5 min 7 s after the start at 9:00.
        QCOMPARE(timer->format_elapsed_work_duration(at_hour(9, 5, 7)), "0:05:07");
        QCOMPARE(timer->to_text(),
                 "Timer for user user@local.host, workitem - [ ] W [#]. State \"work\", started at "
                 "2024-03-01 09:00:00+00:00, next ring at 2024-03-01 09:25:00+00:00");
        const Params d = timer->to_dict();
        // The lists are compared in order, so moving a key in the dictionary fails the test as
        // surely as dropping one.
        QCOMPARE(d.keys(), (QStringList{"uid", "create_date", "last_modified_date", "state",
                                        "pomodoro", "planned_duration", "remaining_duration",
                                        "last_state_change", "next_state_change"}));
        // The dictionary holds the pomodoro's uid in place of the object.
        QCOMPARE(d.at(u"pomodoro").to_string(), p->get_uid());
    }

    void no_ring_for_tracker_or_zero_work_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("work");
        // A tracker gets no ring even though 1500 s of work are passed in; in the other row it is
        // the zero duration that rules the ring out.
        QTest::newRow("tracker") << "tracker" << 1500.0;
        QTest::newRow("zero work") << "normal" << 0.0;
    }
    void no_ring_for_tracker_or_zero_work() {
        QFETCH(QString, type);
        QFETCH(double, work);
        Tree tree;
        auto p = tree.add_pomodoro(type);
        auto timer = tree.user->get_timer();
        timer->work(p, work, at_hour(9));
        QCOMPARE(timer->get_next_state_change(), std::nullopt);
        timer->update_remaining_duration(at_hour(9, 10));
        // With no ring to count towards, ten minutes change nothing and the remaining time stays
        // as given to work(); the modification date moves all the same.
        QCOMPARE(timer->get_remaining_duration(), work);
        QCOMPARE(timer->get_last_modified_date(), at_hour(9, 10));
    }

    void rest_and_series() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto timer = tree.user->get_timer();
        timer->work(p, 1500, at_hour(9));
        // A rest keeps the pomodoro and its work item attached, and adds one to the series: 1
        // here, 2 after the second round.
        timer->rest(300, at_hour(9, 25));
        QCOMPARE(timer->get_running_pomodoro(), p);
        QCOMPARE(timer->get_running_workitem(), p->get_parent());
        QCOMPARE(timer->get_next_state_change(), at_hour(9, 30));
        QCOMPARE(timer->get_pomodoro_in_series(), 1);
        timer->work(p, 1500, at_hour(9, 30));
        timer->rest(300, at_hour(9, 55));
        QCOMPARE(timer->get_pomodoro_in_series(), 2);
        // Going idle lets go of the pomodoro and clears the planned duration but keeps the series
        // count, so a pause between pomodoros does not start the series over.
        timer->idle(at_hour(10));
        QCOMPARE(timer->get_running_pomodoro(), nullptr);
        QCOMPARE(timer->get_planned_duration(), 0.0);
        QCOMPARE(timer->get_pomodoro_in_series(), 2);
        timer->update_remaining_duration(at_hour(10, 1));
        QCOMPARE(timer->get_remaining_duration(), 0.0);
        QCOMPARE(timer->get_last_modified_date(), at_hour(10, 1));
        timer->work(p, 1500, at_hour(10, 5));
        timer->rest(0, at_hour(10, 30)); // a long break ends the series
        // A rest of zero length has no planned end, so nothing will ring; someone has to end the
        // long break.
        QCOMPARE(timer->get_next_state_change(), std::nullopt);
        QCOMPARE(timer->get_pomodoro_in_series(), 0);
    }

    // The rest ends at the pomodoro's planned end (work start + work + rest), where the pomodoro
    // timer rings it, whenever the ring into it came; the ring's time stays the rest's start.
    void rest_ends_at_the_planned_end_data() {
        QTest::addColumn<Timestamp>("ring");
        QTest::addColumn<Timestamp>("next");
        QTest::addColumn<double>("remaining_at_ring");
        // Work starts at 9:00, so the planned end is 9:00 + 1500 s + 300 s = 9:30. The rest left
        // at the ring is 9:30 minus the ring, held between 0 and 300 s: a ring at 9:29 leaves 60
        // s, one at 9:40 leaves none, and one at 9:24 would leave 360 s but is cut to 300, which
        // gives 9:29.
        QTest::newRow("on time") << at_hour(9, 25) << at_hour(9, 30) << 300.0;
        QTest::newRow("late: the rest is shorter") << at_hour(9, 29) << at_hour(9, 30) << 60.0;
        QTest::newRow("after the planned end: no rest left")
            << at_hour(9, 40) << at_hour(9, 40) << 0.0;
        QTest::newRow("early: never longer than the rest")
            << at_hour(9, 24) << at_hour(9, 29) << 300.0;
    }
    void rest_ends_at_the_planned_end() {
        QFETCH(Timestamp, ring);
        QFETCH(Timestamp, next);
        QFETCH(double, remaining_at_ring);
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto timer = tree.user->get_timer();
        // Pomodoro and timer get the same instants at both changes, so that they agree on the work
        // start and the rest start.
        p->start_work(at_hour(9));
        timer->work(p, 1500, at_hour(9));
        p->start_rest(ring);
        timer->rest(300, ring);
        QCOMPARE(timer->get_next_state_change(), next);
        QCOMPARE(timer->get_last_state_change(), ring);
        QCOMPARE(p->get_rest_start_date(), ring);
        // The planned duration stays the full 300 s even when the rest is cut short; only the next
        // change and the remaining time show the cut.
        QCOMPARE(timer->get_planned_duration(), 300.0);
        timer->update_remaining_duration(ring);
        QCOMPARE(timer->get_remaining_duration(), remaining_at_ring);
    }

    void series_follows_local_day() {
        Tree tree;
        tree.clock.set_time_zone(east());
        tree.clock.set(at_hour(20)); // 22:00 local
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        // The timer is built by hand after the zone and the time are set, so both are in place
        // from its first moment.
        auto timer = std::make_shared<TimerData>(tree.user, at_hour(20));
        QCOMPARE(timer->get_series_date(), QDate(2024, 3, 1));
        timer->work(p, 1500, at_hour(20));
        timer->rest(300, at_hour(20, 25));
        timer->work(p, 1500, at_hour(21, 30));
        timer->rest(300, at_hour(21, 55)); // 23:55 local, same day
        QCOMPARE(timer->get_pomodoro_in_series(), 2);
        timer->work(p, 1500, at_hour(21, 40));
        LogCapture log;
        timer->rest(300, at_hour(22, 5)); // 00:05 local: still March 1st in UTC, a new local day
        QVERIFY(log.messages().contains("Reset pomodoro series because we started a new day"));
        // The series getters depend on the clock, so it is moved to 00:06 local time first. The
        // count is 1 and not 0: the reset comes before the new rest is counted.
        tree.clock.set(at_hour(22, 6));
        QCOMPARE(timer->get_pomodoro_in_series(), 1);
        QCOMPARE(timer->get_series_date(), QDate(2024, 3, 2));
        // No timer call happens in between; moving the clock alone is enough to end the series.
        // Local midnight itself already belongs to the new day.
        tree.clock.set(Timestamp::from_utc(2024, 3, 2, 22, 0)); // 00:00 local on March 3rd
        QCOMPARE(timer->get_pomodoro_in_series(), 0);
        QCOMPARE(timer->get_series_date(), QDate(2024, 3, 3));
    }

    void rest_while_idle_fails_before_changing() {
        Tree tree;
        auto timer = tree.user->get_timer();
        try {
            timer->rest(300, at_hour(9));
            // Leaves the test as failed when rest() throws nothing; without it a missing error
            // would go unnoticed.
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Cannot start a rest: the timer has no pomodoro");
        }
        QVERIFY(timer->is_idling());
        QCOMPARE(timer->get_planned_duration(), 0.0);
        // Still the time the tree was made, not the 9:00 passed to rest(), so the check comes
        // before any field is written.
        QCOMPARE(timer->get_last_modified_date(), at_hour(8));
    }

    void weak_pomodoro_never_dangles() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto timer = tree.user->get_timer();
        timer->work(p, 1500, at_hour(9));
        p->get_parent()->remove_pomodoro(*p);
        // The test's own pointer has to go as well as the work item's, since either one would keep
        // the pomodoro alive and hide a stale reference in the timer.
        p.reset();
        QCOMPARE(timer->get_running_pomodoro(), nullptr);
        QCOMPARE(timer->format_elapsed_work_duration(), "N/A");
    }

    void format_remaining_data() {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        // Fractions are cut off, not rounded: rounding 59.9 would show "01:00".
        QTest::newRow("59.9 truncated") << 59.9 << "00:59";
        QTest::newRow("1499.9 truncated") << 1499.9 << "24:59";
        QTest::newRow("1500") << 1500.0 << "25:00";
        // There is no hours field, so 6000 s stay 100 minutes.
        QTest::newRow("minutes not capped") << 6000.0 << "100:00";
    }
    void format_remaining() {
        QFETCH(double, remaining);
        QFETCH(QString, text);
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_TRACKER);
        auto timer = tree.user->get_timer();
        timer->work(p, remaining, at_hour(9)); // no ring: the remaining time stays as given
        QCOMPARE(timer->format_remaining_duration(), text);
    }

    void format_elapsed_data() {
        QTest::addColumn<int>("elapsed_ms");
        QTest::addColumn<QString>("text");
        // 307.8 s are 5 min and 7.8 s, and the fraction is dropped. A full day moves into a "1
        // day, " prefix: 90061 s = 86400 + 3661, hence "1 day, 1:01:01".
        QTest::newRow("307.8 s") << 307800 << "0:05:07";
        QTest::newRow("an hour") << 3600000 << "1:00:00";
        QTest::newRow("a day") << 86400000 << "1 day, 0:00:00";
        QTest::newRow("a day and more") << 90061000 << "1 day, 1:01:01";
    }
    void format_elapsed() {
        QFETCH(int, elapsed_ms);
        QFETCH(QString, text);
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_TRACKER);
        p->start_work(at_hour(0));
        auto timer = tree.user->get_timer();
        timer->work(p, 0, at_hour(0));
        // The cast comes before the product because 90061000 * 1000 does not fit in a 32-bit int.
        const Timestamp when = at_hour(0) + TimeSpan::from_microseconds(qint64(elapsed_ms) * 1000);
        QCOMPARE(timer->format_elapsed_work_duration(when), text);
        // The pomodoro exists but has not rested, which gives a zero duration, not the "N/A" of a
        // timer without a pomodoro.
        QCOMPARE(timer->format_elapsed_rest_duration(when), "0:00:00");
    }
};

// Supplies main() with a core application and no GUI. The .moc include below is needed because a
// class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestTimerData)
#include "tst_timer_data.moc"
