// Starting a work item: tracking or a timed pomodoro, the durations from the settings, and the
// long-break rule over the local day of the pomodoro series.

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/settings/settings_values.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

// Drives start_workitem() on an in-memory source under a fake clock and compares the commands it
// writes with the expected text. init() builds a fresh tenant, source and recorder for each test
// function and data row, so no timer or series carries over. A test changes the settings, may play
// some pomodoros first, then starts an item and reads the recorder and the user's timer. The fake
// clock and the recorder are shared state: play() moves the clock forward and then clears the
// recorder, so only the start that follows is compared.
class TestStartWorkitem : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<EphemeralEventSource> source;
    std::unique_ptr<SourceRecorder> rec;

    // Looked up through the tenant at each call, so it follows the new tenant after a second
    // build().
    std::shared_ptr<TimerData> timer() const { return tenant->get_current_user()->get_timer(); }

    /// A source made while the clock stands at `now` in `zone`, with backlog "b1" holding "w1"
    /// (five normal pomodoros) and "w2" (none).
    void build(Timestamp now, const QTimeZone& zone = QTimeZone::utc()) {
        // The old recorder was made on the old source, so it goes first.
        rec.reset();
        source.reset();
        clock.set(now);
        clock.set_time_zone(zone);
        settings = make_settings();
        tenant = Tenant::create(settings);
        source = make_emitter<EphemeralEventSource>(
            settings, std::make_shared<NoCryptograph>(*settings), tenant);
        source->start();
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"});
        source->execute<AddPomodoroStrategy>({"w1", "5"});
        source->execute<CreateWorkitemStrategy>({"w2", "b1", "Read"});
        // Made after the set-up commands, so the recorder holds only what the test itself does.
        rec = std::make_unique<SourceRecorder>(*source);
    }

    // The result of the lookup is dereferenced unchecked, so `uid` must be an item that build()
    // created.
    void start(const QString& uid) { start_workitem(*source->find_workitem(uid), *source); }

    /// Rings the timer at each planned time, as the pomodoro timer does, until it is idle or
    /// has no planned end; the clock follows.
    void ring_through() {
        // A tracker has no planned end, so for one this loop ends at once; tests stop trackers
        // with StopTimerStrategy instead.
        while (timer()->is_ticking() && timer()->get_next_state_change()) {
            // Copied before the ring, because the ring moves the timer on to its next planned
            // time.
            const Timestamp when = *timer()->get_next_state_change();
            clock.set(when);
            source->execute<TimerRingInternalStrategy>({}, false, when);
        }
    }

    /// Plays `count` whole pomodoros of "w1" from `from` on, each right after the last.
    void play(int count, Timestamp from) {
        // With the default 1500 s of work and 300 s of rest a pomodoro takes 1800 s, so three
        // played from day_at(0) leave the clock at day_at(5400). A count of 0 only sets the clock
        // and clears the recorder.
        clock.set(from);
        for (int i = 0; i < count; ++i) {
            start("w1");
            ring_through();
        }
        rec->clear();
    }

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        build(day_at(0));
    }
    // Tears down in the reverse order of use: the recorder before its source, the clock override
    // last. Resetting the override matters, since init() constructs the next one before the
    // assignment would destroy an old one.
    void cleanup() {
        rec.reset();
        source.reset();
        tenant.reset();
        settings.reset();
        use_clock.reset();
    }

    void a_work_item_without_pomodoros_is_tracked() {
        start("w2");
        QCOMPARE(rec->persisted(), (QStringList{"AddPomodoro(w2, 1, tracker)", "StartTimer(w2)"}));
        QCOMPARE(timer()->get_state(), "work");
        // Tracking is open-ended, so there is no time at which to ring.
        QVERIFY(!timer()->get_next_state_change());
        QVERIFY(source->find_workitem("w2")->is_tracker());
    }

    void each_start_of_a_tracker_adds_one() {
        start("w2");
        // The first run has to end, because a start is refused while the timer runs.
        source->execute<StopTimerStrategy>({});
        rec->clear();
        start("w2");
        QCOMPARE(rec->persisted(), (QStringList{"AddPomodoro(w2, 1, tracker)", "StartTimer(w2)"}));
        QCOMPARE(source->find_workitem("w2")->size(), 2);
    }

    void without_the_long_break_rule_the_default_rest() {
        settings->set({{S::POMODORO_LONG_BREAK_ALGORITHM, QStringLiteral("never")}});
        // Three rested pomodoros would make the fourth a long break with a rest of 0 if the rule
        // were on; the expected 300 shows that it is off.
        play(3, day_at(0));
        start("w1");
        QCOMPARE(rec->persisted(), QStringList{"StartTimer(w1, 1500, 300)"});
    }

    // The settings change after the source is built, so the values must be read at the start. With
    // the clock at day_at(0), 600 s of work end at day_at(600).
    void durations_come_from_the_settings_at_the_start() {
        settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("600")},
                       {S::POMODORO_DEFAULT_REST_DURATION, QStringLiteral("120")}});
        start("w1");
        QCOMPARE(rec->persisted(), QStringList{"StartTimer(w1, 600, 120)"});
        QCOMPARE(*timer()->get_next_state_change(), day_at(600));
    }

    // A duration of no time would ring at once and count the pomodoro as done: the start is
    // refused before anything is written, naming the setting and where to set it. A long
    // break's rest of 0 is the rule's own.
    void a_duration_of_no_time_starts_nothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("a negative work duration") << S::POMODORO_DEFAULT_WORK_DURATION << "-5"
                                                  << "Default work duration";
        QTest::newRow("a work duration of nothing") << S::POMODORO_DEFAULT_WORK_DURATION << "0"
                                                    << "Default work duration";
        QTest::newRow("a rest that is no number") << S::POMODORO_DEFAULT_REST_DURATION << "nan"
                                                  << "Default rest duration";
        QTest::newRow("a negative rest") << S::POMODORO_DEFAULT_REST_DURATION << "-300"
                                         << "Default rest duration";
    }
    void a_duration_of_no_time_starts_nothing() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, name);
        // With the long-break rule off, the rest comes from the setting under test.
        settings->set({{S::POMODORO_LONG_BREAK_ALGORITHM, QStringLiteral("never")},
                       {key, value}});
        try {
            start("w1");
            QFAIL("started");
        } catch (const SettingValueError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Cannot start the pomodoro: the setting \"%1\" (%2) is "
                                    "\"%3\", which is not a number of seconds above 0.\n\nSet it "
                                    "in Settings, on the General tab.")
                         .arg(name, key, value));
        }
        QVERIFY(rec->persisted().isEmpty());
        QVERIFY(!timer()->is_ticking());
    }

    // The pomodoro being started counts too: with N=4 and three rested it is the fourth and gets a
    // rest of 0, with two rested it is the third and gets 300. With N=1 the first one already
    // qualifies.
    void the_long_break_rule_data() {
        QTest::addColumn<QString>("each");
        QTest::addColumn<int>("rested");
        QTest::addColumn<QString>("rest");
        QTest::newRow("N=4, none rested yet") << "4" << 0 << "300";
        QTest::newRow("N=4, two rested") << "4" << 2 << "300";
        QTest::newRow("N=4, three rested") << "4" << 3 << "0";
        QTest::newRow("N=1, every one") << "1" << 0 << "0";
        QTest::newRow("N=2, one rested") << "2" << 1 << "0";
    }
    void the_long_break_rule() {
        QFETCH(QString, each);
        QFETCH(int, rested);
        QFETCH(QString, rest);
        settings->set({{S::POMODORO_LONG_BREAK_EACH, each}});
        play(rested, day_at(0));
        // Checks the precondition, so that a wrong rest below points to the rule and not to the
        // set-up.
        QCOMPARE(timer()->get_pomodoro_in_series(), rested);
        start("w1");
        QCOMPARE(rec->persisted(), QStringList{"StartTimer(w1, 1500, " + rest + ")"});
    }

    // The series count drops to 0 as soon as the long break begins, not when it ends. The test
    // uses all five pomodoros of "w1": three played, the fourth with the long break, and the
    // fifth, which is the first of a new series and so gets 300 again.
    void a_long_break_starts_a_new_series() {
        play(3, day_at(0));
        start("w1"); // the fourth: a long break follows
        const Timestamp end_of_work = *timer()->get_next_state_change();
        clock.set(end_of_work);
        source->execute<TimerRingInternalStrategy>({}, false, end_of_work);
        QVERIFY(timer()->is_resting());
        QCOMPARE(timer()->get_pomodoro_in_series(), 0);
        // A long break has a rest of 0, so the test ends it by hand before the next start.
        source->execute<StopTimerStrategy>({});
        rec->clear();
        start("w1");
        QCOMPARE(rec->persisted(), QStringList{"StartTimer(w1, 1500, 300)"});
    }

    void a_bad_long_break_count_fails_before_any_command() {
        settings->set({{S::POMODORO_LONG_BREAK_EACH, QStringLiteral("four")}});
        try {
            start("w1");
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(),
                     "The setting Pomodoro.long_break_each must be a whole number, not \"four\"");
        }
        QVERIFY(rec->events().isEmpty());
    }

    // A start of "w2" is two separate commands, and the first is not undone when the second
    // throws: "w2" keeps its new tracker although the timer still runs for "w1".
    void a_running_timer_keeps_the_added_tracker() {
        start("w1");
        rec->clear();
        QVERIFY_THROWS_EXCEPTION(Error, start("w2"));
        // Both were tried; only the first reached the record.
        QCOMPARE(rec->persisted(), (QStringList{"AddPomodoro(w2, 1, tracker)", "StartTimer(w2)"}));
        QCOMPARE(source->find_workitem("w2")->size(), 1);
        QCOMPARE(source->get_last_sequence(), 6);
        QCOMPARE(source->get_content().size(), 7);
        QVERIFY(source->get_content().last().contains("AddPomodoroStrategy"));
    }

    // The series belongs to the user's local calendar day, not to the UTC day.
    void the_series_ends_at_local_midnight_data() {
        QTest::addColumn<int>("offset_hours");
        QTest::addColumn<Timestamp>("series_from");
        QTest::addColumn<Timestamp>("fourth_at");
        QTest::addColumn<QString>("rest");
        // UTC+09:00: local midnight is 15:00 UTC.
        QTest::newRow("UTC+9, fourth after local midnight, same UTC day")
            << 9 << Timestamp::from_utc(2024, 3, 1, 12) << Timestamp::from_utc(2024, 3, 1, 15, 30)
            << "300";
        QTest::newRow("UTC+9, fourth before local midnight")
            << 9 << Timestamp::from_utc(2024, 3, 1, 12) << Timestamp::from_utc(2024, 3, 1, 14, 0)
            << "0";
        // UTC-05:00: local midnight is 05:00 UTC.
        QTest::newRow("UTC-5, fourth after UTC midnight, same local day")
            << -5 << Timestamp::from_utc(2024, 3, 1, 22) << Timestamp::from_utc(2024, 3, 2, 0, 30)
            << "0";
        QTest::newRow("UTC-5, fourth after local midnight")
            << -5 << Timestamp::from_utc(2024, 3, 1, 22) << Timestamp::from_utc(2024, 3, 2, 5, 30)
            << "300";
    }
    void the_series_ends_at_local_midnight() {
        QFETCH(int, offset_hours);
        QFETCH(Timestamp, series_from);
        QFETCH(Timestamp, fourth_at);
        QFETCH(QString, rest);
        // Replaces the source that init() built in UTC. The set-up runs 600 s before the series,
        // and QTimeZone takes seconds east of UTC, so -5 hours becomes -18000.
        build(series_from - TimeSpan::from_seconds(600), QTimeZone(offset_hours * 3600));
        play(3, series_from);
        // Guards the data rows: the series lasts 90 minutes, and a fourth start before its end
        // would turn the clock back.
        QVERIFY(clock.now() <= fourth_at);
        clock.set(fourth_at);
        start("w1");
        QCOMPARE(rec->persisted(), QStringList{"StartTimer(w1, 1500, " + rest + ")"});
    }
};

// The main function needs no display. The .moc include below it is required because a Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStartWorkitem)
#include "tst_start_workitem.moc"
