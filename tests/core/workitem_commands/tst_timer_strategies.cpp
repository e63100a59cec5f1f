/*
 * Drives the timer commands against a fixture: starting, stopping and ringing the timer, and the
 * compound commands StartWork, VoidPomodoro and FinishTracking, which run other commands inside
 * themselves. A pomodoro goes from new to work, by a ring to rest and by a second ring to
 * finished; a stop sends it back to new or finishes it, depending on its type and kind of rest.
 * Setup functions bring a fixture to a chosen state, and data rows combine them with a command and
 * its outcome. Times are seconds relative to at_second(0) and come from the commands, not from the
 * clock.
 */
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/interval.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

using Setup = std::function<void(WorkflowFixture&)>;

/// Work item w1 in backlog b1 with one normal pomodoro, started at at_second(0) with these durations.
Setup started(const QString& work, const QString& rest) {
    // The strings are captured by value because the function runs later, in the test body, long
    // after the data function that made it has returned.
    return [work, rest](WorkflowFixture& f) {
        f.backlog("b1");
        f.workitem("b1", "w1", "Write", 1);
        f.run<StartTimerStrategy>({"w1", work, rest}, at_second(0));
    };
}

/// The same, then rung at the end of its 1500 s of work.
Setup rung(const QString& rest) {
    return [rest](WorkflowFixture& f) {
        started("1500", rest)(f);
        // The ring moves the pomodoro from work to rest. With "300" the rest is due to end at 1800
        // s; with "0" it becomes a long break, which has no planned end.
        f.run<TimerRingInternalStrategy>({}, at_second(1500));
    };
}

Setup tracking() {
    return [](WorkflowFixture& f) {
        f.backlog("b1");
        const auto w = f.workitem("b1", "w1", "Track");
        // A tracker pomodoro has no planned work or rest, so the timer started on it counts up and
        // has no next state change.
        w->add_pomodoro(1, 0, 0, POMODORO_TYPE_TRACKER, at_second(-2000));
        f.run<StartTimerStrategy>({"w1", ""}, at_second(0));
    };
}

// Leaves the timer idle with one pomodoro ready to start, the base for refusals and for changes
// made by the rows themselves.
Setup idle() {
    return [](WorkflowFixture& f) {
        f.backlog("b1");
        f.workitem("b1", "w1", "Write", 1);
    };
}

} // namespace

// Lets a Setup be stored in a QVariant, which test columns and QFETCH rely on. The macro
// specialises a Qt template and so has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestTimerStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void start_timer_parameters_data();
    void start_timer_parameters();
    void start_timer_on_a_new_workitem();
    void start_timer_between_pomodoros();
    void start_timer_refusals_data();
    void start_timer_refusals();
    void start_timer_passes_over_counters();
    void start_timer_keeps_tracker_durations();
    void start_timer_finds_first_backlog_and_carries();

    void stop_and_ring_outcomes_data();
    void stop_and_ring_outcomes();
    void stop_and_ring_dates();
    void ring_counts_the_series_by_local_day_data();
    void ring_counts_the_series_by_local_day();
    void stop_ignores_parameters();
    void ring_run_by_sealing_takes_the_planned_time();

    void start_work_rest_duration_data();
    void start_work_rest_duration();
    void start_work_hands_durations_without_loss();
    void start_work_refusals_data();
    void start_work_refusals();
    void void_pomodoro_in_work();
    void void_pomodoro_in_long_break();
    void void_pomodoro_without_running_pomodoro();
    void finish_tracking();
    void finish_tracking_on_idle_timer();

    void replay_rebuilds_the_same_tree();
};

// --- StartTimer ---

void TestTimerStrategies::start_timer_parameters_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<double>("work");
    QTest::addColumn<double>("rest");
    QTest::addColumn<QString>("error");

    QTest::newRow("uid only") << QStringList{"w1"} << 0.0 << 0.0 << QString();
    QTest::newRow("uid and empty") << QStringList{"w1", ""} << 0.0 << 0.0 << QString();
    // An empty work duration ends the reading of durations, so the "300" behind it is dropped and
    // the rest stays 0.
    QTest::newRow("rest without work is not read")
        << QStringList{"w1", "", "300"} << 0.0 << 0.0 << QString();
    QTest::newRow("long break") << QStringList{"w1", "1500", "0"} << 1500.0 << 0.0 << QString();
    // An empty rest counts as 0, the same as the row above: a long break.
    QTest::newRow("empty rest") << QStringList{"w1", "1500", ""} << 1500.0 << 0.0 << QString();
    QTest::newRow("both") << QStringList{"w1", "1500", "300"} << 1500.0 << 300.0 << QString();
    // Blanks around the number are allowed and exponents are understood: " 1.5e3 " is 1500.
    QTest::newRow("fraction, exponent, blanks")
        << QStringList{"w1", " 1.5e3 ", "0.25"} << 1500.0 << 0.25 << QString();
    // The sign is not checked on construction; both values are kept as they were given.
    QTest::newRow("negative kept") << QStringList{"w1", "-5", "-1"} << -5.0 << -1.0 << QString();
    QTest::newRow("extra ignored")
        << QStringList{"w1", "10", "20", "x"} << 10.0 << 20.0 << QString();
    QTest::newRow("word") << QStringList{"w1", "abc"} << 0.0 << 0.0
                          << QStringLiteral("Not a number of seconds: \"abc\"");
    QTest::newRow("inf work") << QStringList{"w1", "inf", "300"} << 0.0 << 0.0
                              << QStringLiteral("Not a finite number of seconds: \"inf\"");
    QTest::newRow("nan rest") << QStringList{"w1", "1500", "nan"} << 0.0 << 0.0
                              << QStringLiteral("Not a finite number of seconds: \"nan\"");
    QTest::newRow("-Infinity") << QStringList{"w1", "-Infinity"} << 0.0 << 0.0
                               << QStringLiteral("Not a finite number of seconds: \"-Infinity\"");
    // 1e300 is a finite double, so it passes the check for infinity and is stopped by a separate
    // limit on the range.
    QTest::newRow("beyond any date") << QStringList{"w1", "1e300"} << 0.0 << 0.0
                                     << QStringLiteral("Number of seconds out of range: \"1e300\"");
    QTest::newRow("no parameter") << QStringList{} << 0.0 << 0.0
                                  << QStringLiteral("StartTimer is missing parameter 1");
}

void TestTimerStrategies::start_timer_parameters() {
    QFETCH(QStringList, params);
    QFETCH(double, work);
    QFETCH(double, rest);
    QFETCH(QString, error);
    WorkflowFixture f;
    // A filled error column means that the command cannot even be made. Nothing is left to inspect
    // then, so the test ends here.
    if (!error.isEmpty()) {
        QCOMPARE(error_of([&] { f.make<StartTimerStrategy>(params); }), error);
        return;
    }
    const auto command = f.make<StartTimerStrategy>(params);
    QCOMPARE(command->get_workitem_uid(), QStringLiteral("w1"));
    QCOMPARE(command->get_work_duration(), work);
    QCOMPARE(command->get_rest_duration(), rest);
    QVERIFY(command->requires_sealing());
    QCOMPARE(command->get_name(), QStringLiteral("StartTimer"));
}

void TestTimerStrategies::start_timer_on_a_new_workitem() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 2);
    const auto p = w->values()[0];

    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));

    // Starting a fresh work item opens the item first and the pomodoro second. The timer's own
    // event falls between the Before and After of the pomodoro.
    QCOMPARE(f.events(),
             QStringList({"BeforeWorkitemStart", "AfterWorkitemStart", "BeforePomodoroWorkStart",
                          "TimerWorkStart", "AfterPomodoroWorkStart"}));
    const Params& params = f.payload(events::BeforePomodoroWorkStart);
    // No carry was given, and so the payload has no "carry" entry.
    QCOMPARE(params.keys(),
             QStringList({"pomodoro", "workitem", "work_duration", "rest_duration", "event"}));
    QCOMPARE(params.at(u"pomodoro").item<Pomodoro>(), p);
    QCOMPARE(params.at(u"work_duration").to_double(), 1500.0);
    QCOMPARE(f.payload(events::TimerWorkStart).at(u"timer").item<TimerData>(), f.timer());

    QCOMPARE(w->get_state(), QStringLiteral("running"));
    QCOMPARE(w->get_work_start_date(), OptTimestamp(at_second(0)));
    QCOMPARE(w->get_parent()->get_start_date(), OptTimestamp(at_second(0)));
    QCOMPARE(w->get_intervals().size(), 1);
    // The interval records the start together with the durations the command brought, 1500 s of
    // work and 300 s of rest.
    QCOMPARE(w->get_intervals()[0], Interval(at_second(0), 1500, 300));
    QVERIFY(p->is_working());
    QCOMPARE(p->get_work_start_date(), OptTimestamp(at_second(0)));
    // One start takes one pomodoro, the first that can be started; the second waits.
    QCOMPARE(w->values()[1]->get_state(), QStringLiteral("new"));
    QVERIFY(f.timer()->is_working());
    QCOMPARE(f.timer()->get_running_pomodoro(), p);
    QCOMPARE(f.timer()->get_planned_duration(), 1500.0);
    // The end of work is planned from the date of the command: 0 + 1500 s.
    QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp(at_second(1500)));
    QCOMPARE(w->get_last_modified_date(), at_second(0));
    QCOMPARE(f.user->get_last_modified_date(), at_second(0));
}

void TestTimerStrategies::start_timer_between_pomodoros() {
    WorkflowFixture f;
    started("1500", "300")(f);
    const auto w = (*(*f.user)["b1"])["w1"];
    // Added while the first pomodoro is still running, so that something startable is left after
    // it has finished.
    w->add_pomodoro(1, 1500, 300, POMODORO_TYPE_NORMAL, at_second(1));
    f.run<TimerRingInternalStrategy>({}, at_second(1500));
    // The first ring ended the work and this one ends the rest. Both are needed, because a new
    // start is refused until the timer is idle.
    f.run<TimerRingInternalStrategy>({}, at_second(1800));
    f.emitted.clear();

    f.run<StartTimerStrategy>({"w1", "600", "0"}, at_second(2000));

    // The work item is already running, so its own start events are absent and its start date
    // stays that of the first pomodoro.
    QCOMPARE(f.events(),
             QStringList({"BeforePomodoroWorkStart", "TimerWorkStart", "AfterPomodoroWorkStart"}));
    QCOMPARE(w->get_work_start_date(), OptTimestamp(at_second(0)));
    // Each start adds an interval; the one of the first pomodoro remains at index 0.
    QCOMPARE(w->get_intervals().size(), 2);
    QCOMPARE(w->get_intervals()[1], Interval(at_second(2000), 600, 0));
    QVERIFY(w->values()[1]->is_working());
    QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp(at_second(2600)));
}

void TestTimerStrategies::start_timer_refusals_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("error");

    // Both rings are played, so the timer is idle again and the item's single pomodoro is used up.
    // The refusal then comes from the lack of pomodoros and not from a running timer.
    const Setup finished_all = [](WorkflowFixture& f) {
        started("1500", "300")(f);
        f.run<TimerRingInternalStrategy>({}, at_second(1500));
        f.run<TimerRingInternalStrategy>({}, at_second(1800));
    };
    // The pomodoro is still new here, which leaves the seal as the sole reason to refuse.
    const Setup sealed = [](WorkflowFixture& f) {
        idle()(f);
        (*(*f.user)["b1"])["w1"]->seal("canceled", at_second(1));
    };
    const Setup counters_only = [](WorkflowFixture& f) {
        f.backlog("b1");
        f.workitem("b1", "w1", "Count")->add_pomodoro(2, 0, 0, POMODORO_TYPE_COUNTER, at_second(1));
    };
    const Setup other_users = [](WorkflowFixture& f) {
        idle()(f);
        f.backlog("ob", WorkflowFixture::kOther);
        f.workitem("ob", "w2", "Theirs", 1, WorkflowFixture::kOther);
    };

    QTest::newRow("unknown user") << idle() << "nobody@example.com"
                                  << "w1"
                                  << "User \"nobody@example.com\" not found";
    QTest::newRow("already working")
        << started("1500", "300") << WorkflowFixture::kUser << "w1"
        << "Cannot start timer at %1 for workitem w1, because it is already running for "
           "\" - [*] Write [#]\"";
    // The uid w9 does not exist, yet the message speaks of the running timer: that check comes
    // before the lookup of the work item.
    QTest::newRow("in a long break")
        << rung("0") << WorkflowFixture::kUser << "w9"
        << "Cannot start timer at %1 for workitem w9, because it is already running for "
           "\" - [*] Write [#]\"";
    QTest::newRow("sealed with startable pomodoros")
        << sealed << WorkflowFixture::kUser << "w1"
        << "Cannot start timer at %1 because workitem \"w1\" is sealed";
    QTest::newRow("not found") << idle() << WorkflowFixture::kUser << "w9"
                               << "Cannot start timer at at %1 because workitem \"w9\" not found";
    QTest::newRow("another user's work item")
        << other_users << WorkflowFixture::kUser << "w2"
        << "Cannot start timer at at %1 because workitem \"w2\" not found";
    QTest::newRow("all finished")
        << finished_all << WorkflowFixture::kUser << "w1"
        << "Cannot start timer at %1 because there are no startable pomodoros in \"w1\"";
    QTest::newRow("counters only")
        << counters_only << WorkflowFixture::kUser << "w1"
        << "Cannot start timer at %1 because there are no startable pomodoros in \"w1\"";
}

void TestTimerStrategies::start_timer_refusals() {
    QFETCH(Setup, setup);
    QFETCH(QString, issuer);
    QFETCH(QString, uid);
    QFETCH(QString, error);
    WorkflowFixture f;
    setup(f);
    f.emitted.clear();
    // A text dump of the whole tenant, compared after the refusal to show that no date, state or
    // interval was touched.
    const QString before = f.tenant->dump();

    // Made and executed in two steps, because the expected message contains the sequence number,
    // which is known once the command exists.
    const auto command =
        f.make<StartTimerStrategy>({uid, "1500", "300"}, at_second(5000), Value(), issuer);
    // The message for an unknown user has no %1. QString::arg prints a warning when it finds no
    // place marker, so it is called just for texts that have one.
    QCOMPARE(error_of([&] { command->execute(f.emit_event, *f.tenant); }),
             error.contains(u"%1") ? error.arg(command->get_sequence()) : error);
    QVERIFY(f.emitted.isEmpty());
    QCOMPARE(f.tenant->dump(), before);
}

void TestTimerStrategies::start_timer_passes_over_counters() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Mixed");
    w->add_pomodoro(1, 0, 0, POMODORO_TYPE_COUNTER, at_second(-10));
    w->add_pomodoro(1, 1500, 300, POMODORO_TYPE_NORMAL, at_second(-10));

    f.run<StartTimerStrategy>({"w1", "1200", "60"}, at_second(0));

    // The counter comes first in the list but cannot be started; it is passed over and keeps its
    // state.
    QCOMPARE(w->values()[0]->get_state(), QStringLiteral("new"));
    QVERIFY(w->values()[1]->is_working());
    QCOMPARE(f.timer()->get_running_pomodoro(), w->values()[1]);
    QCOMPARE(w->get_intervals().size(), 1);
    // The same five events as for any fresh work item: two for the item, three for the pomodoro
    // and the timer.
    QCOMPARE(f.events().size(), 5);
}

void TestTimerStrategies::start_timer_keeps_tracker_durations() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Track");
    w->add_pomodoro(1, 0, 0, POMODORO_TYPE_TRACKER, at_second(-10));
    // The clock stands far from the command's time: what the tracker reports must not depend
    // on it.
    f.clock.set(at_second(7200));

    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));

    const auto p = w->values()[0];
    QVERIFY(p->is_working());
    QCOMPARE(p->get_work_duration(at_second(0)), 0.0);
    // A tracker ignores the durations of the command, and its interval stores 0 and 0. The event
    // payload checked below still reports the 1500 and 300 that were asked for.
    QCOMPARE(w->get_intervals()[0], Interval(at_second(0), 0, 0));
    QCOMPARE(f.payload(events::AfterPomodoroWorkStart).at(u"work_duration").to_double(), 1500.0);
    QCOMPARE(f.payload(events::AfterPomodoroWorkStart).at(u"rest_duration").to_double(), 300.0);
    QVERIFY(f.timer()->is_working());
    QCOMPARE(f.timer()->get_planned_duration(), 0.0);
    // Without a planned end there is nothing for a ring to be due at.
    QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp());
}

void TestTimerStrategies::start_timer_finds_first_backlog_and_carries() {
    WorkflowFixture f;
    f.backlog("b1");
    f.backlog("b2");
    // StartTimer names no backlog, so the item has to be found past b1, which is empty.
    const auto second = f.workitem("b2", "w2", "Second", 1);

    f.run<StartTimerStrategy>({"w2", "1500", "300"}, at_second(0), Value(QStringLiteral("ui")));

    QVERIFY(second->values()[0]->is_working());
    // The carry is expected on the timer's event as well as on those of the work item and the
    // pomodoro.
    for (const auto& e : f.emitted)
        QCOMPARE(e.carry, Value(QStringLiteral("ui")));
}

// --- StopTimer and TimerRingInternal ---

void TestTimerStrategies::stop_and_ring_outcomes_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<double>("when"); // seconds after the start of work at at_second(0)
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("pomodoro_state");
    QTest::addColumn<QString>("timer_state");
    QTest::addColumn<QString>("error");

    // The timer reports TimerRestComplete whenever it becomes idle, even if the pomodoro was
    // voided in the middle of its work.
    const QStringList voided{"BeforePomodoroVoided", "TimerRestComplete", "AfterPomodoroVoided"};
    const QStringList completed{"BeforePomodoroComplete", "TimerRestComplete",
                                "AfterPomodoroComplete"};
    const QStringList rested{"BeforePomodoroRestStart", "TimerWorkComplete",
                             "AfterPomodoroRestStart"};

    // Timer state × pomodoro type × rest duration × time of the command, for both commands.
    // The normal pomodoros work 1500 s; the stop decides by state alone, not by the clock.
    QTest::newRow("stop: idle") << idle() << false << 600.0 << QStringList() << "new"
                                << "idle"
                                << "Cannot stop the timer at %1, because it is not running";
    QTest::newRow("stop: normal in work, early")
        << started("1500", "300") << false << 600.0 << voided << "new"
        << "idle" << QString();
    // At 4000 s the work planned to end at 1500 s is long over, but no ring was run. The pomodoro
    // is still in work and is voided all the same.
    QTest::newRow("stop: normal in work, past its planned end")
        << started("1500", "300") << false << 4000.0 << voided << "new"
        << "idle" << QString();
    QTest::newRow("stop: normal in work, rest 0")
        << started("1500", "0") << false << 600.0 << voided << "new"
        << "idle" << QString();
    // A normal rest belongs to the pomodoro: stopping it loses the work already done, and the
    // state goes back to new.
    QTest::newRow("stop: normal in rest") << rung("300") << false << 1600.0 << voided << "new"
                                          << "idle" << QString();
    QTest::newRow("stop: normal in rest, past its planned end")
        << rung("300") << false << 4000.0 << voided << "new"
        << "idle" << QString();
    // A long break has no planned end, so a stop is the regular way out of it and finishes the
    // pomodoro.
    QTest::newRow("stop: long break") << rung("0") << false << 1600.0 << completed << "finished"
                                      << "idle" << QString();
    QTest::newRow("stop: long break, a day later")
        << rung("0") << false << 90000.0 << completed << "finished"
        << "idle" << QString();
    // A tracker is finished by a stop in the same way, since no ring will ever end its work.
    QTest::newRow("stop: tracker in work")
        << tracking() << false << 600.0 << completed << "finished"
        << "idle" << QString();
    QTest::newRow("ring: idle") << idle() << true << 600.0 << QStringList() << "new"
                                << "idle"
                                << "The timer rings at %1, but it was not running";
    QTest::newRow("ring: normal in work, at its planned end")
        << started("1500", "300") << true << 1500.0 << rested << "rest"
        << "rest" << QString();
    // The ring does not compare its own time with the plan. At 600 s of 1500 it still ends the
    // work; whoever runs it has to choose the moment.
    QTest::newRow("ring: normal in work, whenever it is run")
        << started("1500", "300") << true << 600.0 << rested << "rest"
        << "rest" << QString();
    // A rest of 0 does not finish the pomodoro at once. It stays in rest until a stop or another
    // ring.
    QTest::newRow("ring: normal in work, rest 0 gives a long break")
        << started("1500", "0") << true << 1500.0 << rested << "rest"
        << "rest" << QString();
    QTest::newRow("ring: normal in rest, at its planned end")
        << rung("300") << true << 1800.0 << completed << "finished"
        << "idle" << QString();
    QTest::newRow("ring: long break") << rung("0") << true << 4000.0 << completed << "finished"
                                      << "idle" << QString();
    // The refused ring leaves both the pomodoro and the timer in work.
    QTest::newRow("ring: tracker in work")
        << tracking() << true << 600.0 << QStringList() << "work"
        << "work"
        << "The timer should not ring at %1 for a tracker pomodoro";
}

void TestTimerStrategies::stop_and_ring_outcomes() {
    QFETCH(Setup, setup);
    QFETCH(bool, ring);
    QFETCH(double, when);
    QFETCH(QStringList, events);
    QFETCH(QString, pomodoro_state);
    QFETCH(QString, timer_state);
    QFETCH(QString, error);
    WorkflowFixture f;
    setup(f);
    // Drops the events of the setup, so that the comparison below sees those of the command under
    // test alone.
    f.emitted.clear();
    const auto w = (*(*f.user)["b1"])["w1"];
    const auto p = w->values()[0];
    // Read before the command runs; a refused command must leave this date as it is.
    const Timestamp modified = p->get_last_modified_date();

    // The two commands are different types, so they share a pointer to their common base.
    StrategyPtr command;
    if (ring)
        command = f.make<TimerRingInternalStrategy>({}, at_second(when));
    else
        command = f.make<StopTimerStrategy>({}, at_second(when));
    if (error.isEmpty())
        command->execute(f.emit_event, *f.tenant);
    else
        QCOMPARE(error_of([&] { command->execute(f.emit_event, *f.tenant); }),
                 error.arg(command->get_sequence()));

    QCOMPARE(f.events(), events);
    QCOMPARE(p->get_state(), pomodoro_state);
    QCOMPARE(f.timer()->get_state(), timer_state);
    // Every change is dated by the command; a refused one changes nothing.
    QCOMPARE(p->get_last_modified_date(), error.isEmpty() ? at_second(when) : modified);
    if (error.isEmpty())
        QCOMPARE(f.timer()->get_last_state_change(), OptTimestamp(at_second(when)));
    // The work item itself stays as the start left it.
    QCOMPARE(w->get_state(), QString::fromLatin1(w->get_intervals().isEmpty() ? "new" : "running"));
}

void TestTimerStrategies::stop_and_ring_dates() {
    // Void at T: the interval ends at T, the timer idles at T, the reason is the fixed text.
    {
        WorkflowFixture f;
        started("1500", "300")(f);
        f.emitted.clear();
        const auto w = (*(*f.user)["b1"])["w1"];
        f.run<StopTimerStrategy>({}, at_second(600));
        const auto p = w->values()[0];
        QCOMPARE(w->get_intervals()[0].get_ended(), OptTimestamp(at_second(600)));
        QCOMPARE(p->get_last_modified_date(), at_second(600));
        QCOMPARE(f.timer()->get_last_state_change(), OptTimestamp(at_second(600)));
        // Voiding clears the plan as well: the end due at 1500 s is gone and no pomodoro is
        // attached to the timer any more.
        QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp());
        QCOMPARE(f.timer()->get_running_pomodoro(), nullptr);
        const Params& before = f.payload(events::BeforePomodoroVoided);
        QCOMPARE(before.keys(), QStringList({"pomodoro", "reason", "event"}));
        QCOMPARE(before.at(u"reason").to_string(),
                 QStringLiteral("Voided automatically because you completed the workitem while "
                                "the timer was running."));
        const Params& timer_event = f.payload(events::TimerRestComplete);
        QCOMPARE(timer_event.at(u"timer").item<TimerData>(), f.timer());
        QCOMPARE(timer_event.at(u"pomodoro").item<Pomodoro>(), p);
        // The same text goes out before and after the void, so a listener may read it from either
        // event.
        QCOMPARE(f.payload(events::AfterPomodoroVoided).at(u"reason"), before.at(u"reason"));
    }
    // Ring at the end of work: rest from P, next ring at P + rest, payload read before.
    {
        WorkflowFixture f;
        started("1500", "300")(f);
        f.emitted.clear();
        const auto p = (*(*f.user)["b1"])["w1"]->values()[0];
        f.run<TimerRingInternalStrategy>({}, at_second(1500));
        QCOMPARE(p->get_rest_start_date(), OptTimestamp(at_second(1500)));
        QCOMPARE(f.timer()->get_planned_duration(), 300.0);
        QCOMPARE(f.timer()->get_remaining_duration(), 300.0);
        QCOMPARE(f.timer()->get_last_state_change(), OptTimestamp(at_second(1500)));
        // Planned from the date of the ring: 1500 + 300 = 1800.
        QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp(at_second(1800)));
        QCOMPARE(f.timer()->get_pomodoro_in_series(), 1);
        const Params& before = f.payload(events::BeforePomodoroRestStart);
        // The payload brings the length of the rest about to start, read from the pomodoro, as the
        // ring itself has no parameters.
        QCOMPARE(before.keys(), QStringList({"pomodoro", "rest_duration", "event"}));
        QCOMPARE(before.at(u"rest_duration").to_double(), 300.0);
        QCOMPARE(f.payload(events::TimerWorkComplete).keys(),
                 QStringList({"timer", "pomodoro", "event"}));
        // ... and at the end of rest: finished at P, interval left open (it ran its course).
        f.emitted.clear();
        f.run<TimerRingInternalStrategy>({}, at_second(1800));
        QCOMPARE(p->get_completion_date(), OptTimestamp(at_second(1800)));
        QCOMPARE(p->get_parent()->get_intervals()[0].get_ended(), OptTimestamp());
        QCOMPARE(f.payload(events::BeforePomodoroComplete).keys(),
                 QStringList({"timer", "pomodoro", "event"}));
        QCOMPARE(f.timer()->get_last_state_change(), OptTimestamp(at_second(1800)));
    }
    // The ring into a long break plans nothing and ends the series.
    {
        WorkflowFixture f;
        rung("0")(f);
        QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp());
        // A short rest leaves the count at 1, as seen above; entering a long break sets it back to
        // 0 at once, not at the end of the break.
        QCOMPARE(f.timer()->get_pomodoro_in_series(), 0);
    }
    // A stop completes a long break at T and ends its interval at T; its payload is the
    // pomodoro alone.
    {
        WorkflowFixture f;
        rung("0")(f);
        f.emitted.clear();
        const auto p = (*(*f.user)["b1"])["w1"]->values()[0];
        f.run<StopTimerStrategy>({}, at_second(2400));
        QCOMPARE(p->get_completion_date(), OptTimestamp(at_second(2400)));
        QCOMPARE(p->get_parent()->get_intervals()[0].get_ended(), OptTimestamp(at_second(2400)));
        QCOMPARE(f.payload(events::BeforePomodoroComplete).keys(),
                 QStringList({"pomodoro", "event"}));
    }
    // A tracker stopped at T is finished at T, its interval ended at T.
    {
        WorkflowFixture f;
        tracking()(f);
        const auto p = (*(*f.user)["b1"])["w1"]->values()[0];
        f.run<StopTimerStrategy>({}, at_second(700));
        QCOMPARE(p->get_completion_date(), OptTimestamp(at_second(700)));
        QCOMPARE(p->get_parent()->get_intervals()[0].get_ended(), OptTimestamp(at_second(700)));
        // A tracker has no planned length, so its work is the time that passed between start and
        // stop: 700 - 0 s.
        QCOMPARE(p->get_work_duration(), 700.0);
    }
}

void TestTimerStrategies::ring_counts_the_series_by_local_day_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("first_hour_utc");
    QTest::addColumn<int>("count_after_second");

    // Two rings an hour apart. East of UTC the local day turns between them while the UTC day
    // does not; west of UTC the other way round.
    QTest::newRow("Berlin, local midnight between the rings")
        << QByteArray("Europe/Berlin") << 22 << 1;
    // New York is five hours behind. The rings at 23:30 and 00:30 UTC are 18:30 and 19:30 on the
    // same local day, so the count reaches 2.
    QTest::newRow("New York, UTC midnight between the rings")
        << QByteArray("America/New_York") << 23 << 2;
    QTest::newRow("UTC, same day") << QByteArray("UTC") << 20 << 2;
}

void TestTimerStrategies::ring_counts_the_series_by_local_day() {
    QFETCH(QByteArray, zone);
    QFETCH(int, first_hour_utc);
    QFETCH(int, count_after_second);
    const QTimeZone tz(zone);
    // The zone is looked up by name in the time zone data available to Qt; without an entry for it
    // the test fails here and not later with a puzzling count.
    QVERIFY(tz.isValid());
    const Timestamp first_ring = Timestamp::from_utc(2024, 3, 1, first_hour_utc, 30);
    const Timestamp second_ring = first_ring + TimeSpan::from_seconds(3600);
    const auto seconds = [](qint64 s) { return TimeSpan::from_seconds(s); };
    // The fixture begins two hours before the first ring, so that the start of work, ten minutes
    // before it, lies after the creation of the tree.
    WorkflowFixture f(first_ring - seconds(7200));
    FakeClock& clock = f.clock;
    clock.set_time_zone(tz);
    f.backlog("b1");
    f.workitem("b1", "w1", "Write", 2);
    f.run<StartTimerStrategy>({"w1", "600", "300"}, first_ring - seconds(600));
    f.run<TimerRingInternalStrategy>({}, first_ring);
    // The clock follows after the ring, which took its date from the command; the count is then
    // read with the clock standing at that moment.
    clock.set(first_ring);
    QCOMPARE(f.timer()->get_pomodoro_in_series(), 1);
    // Ends the 300 s rest so that the timer is idle well before the next start, which comes 3000 s
    // after the first ring.
    f.run<TimerRingInternalStrategy>({}, first_ring + seconds(300));
    f.run<StartTimerStrategy>({"w1", "600", "300"}, second_ring - seconds(600));
    f.run<TimerRingInternalStrategy>({}, second_ring);

    // The series remembers the local date of its latest ring, not the UTC date.
    QCOMPARE(f.timer()->get_series_date(), clock.local_date(second_ring));
    clock.set(second_ring);
    QCOMPARE(f.timer()->get_pomodoro_in_series(), count_after_second);
}

void TestTimerStrategies::stop_ignores_parameters() {
    WorkflowFixture f;
    started("1500", "300")(f);
    const auto command = f.make<StopTimerStrategy>({"", ""}, at_second(60));
    QVERIFY(command->requires_sealing());
    command->execute(f.emit_event, *f.tenant);
    QVERIFY(f.timer()->is_idling());

    // Made but not run: the timer is idle by now and would refuse a ring. Its name, surplus
    // parameter and sealing flag can be checked without running it.
    const auto ring = f.make<TimerRingInternalStrategy>({"x"}, at_second(60));
    QCOMPARE(ring->get_name(), QStringLiteral("TimerRingInternal"));
    // Sealing is what runs overdue rings, so a ring does not ask for it itself, unlike the stop
    // above.
    QVERIFY(!ring->requires_sealing());
}

void TestTimerStrategies::ring_run_by_sealing_takes_the_planned_time() {
    // The event source rings a due timer inside the command it seals, at the planned time.
    WorkflowFixture f;
    started("1500", "300")(f);
    f.emitted.clear();
    const auto p = (*(*f.user)["b1"])["w1"]->values()[0];
    // Dated 4000 s and kept unexecuted while the two overdue rings are run through it.
    const auto sealed = f.make<StopTimerStrategy>({}, at_second(4000), Value(QStringLiteral("c")));

    // Each ring gets its own planned time, 1500 and then 1800, instead of the 4000 of the
    // surrounding command. The order matters: the first moves to rest, the second finishes.
    sealed->execute_another<TimerRingInternalStrategy>(f.emit_event, *f.tenant, {}, at_second(1500));
    sealed->execute_another<TimerRingInternalStrategy>(f.emit_event, *f.tenant, {}, at_second(1800));

    QCOMPARE(p->get_rest_start_date(), OptTimestamp(at_second(1500)));
    QCOMPARE(p->get_completion_date(), OptTimestamp(at_second(1800)));
    QCOMPARE(f.timer()->get_last_state_change(), OptTimestamp(at_second(1800)));
    QCOMPARE(f.user->get_last_modified_date(), at_second(1800));
    // The inner command takes over the sequence number of the command that runs it.
    QCOMPARE(framed_strategy(f.emitted.first().params)->get_sequence(), sealed->get_sequence());
    QCOMPARE(f.events().first(), QStringLiteral("BeforeMessageProcessed(TimerRingInternal)"));
    // With the timer idle, the command being sealed then finds nothing to stop.
    QCOMPARE(error_of([&] { sealed->execute(f.emit_event, *f.tenant); }),
             QStringLiteral("Cannot stop the timer at %1, because it is not running")
                 .arg(sealed->get_sequence()));
}

// --- The compound commands of older data files ---

void TestTimerStrategies::start_work_rest_duration_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<double>("work");
    QTest::addColumn<double>("rest");

    // Without a rest parameter StartWork falls back to the default in the settings table, 300 s.
    QTest::newRow("two parameters: the table's default")
        << QStringList{"w1", "1500"} << 1500.0 << 300.0;
    QTest::newRow("three parameters") << QStringList{"w1", "1500", "0"} << 1500.0 << 0.0;
    // The rest is read just when there are exactly three parameters. With four, the "600" is
    // passed over and the default of 300 applies.
    QTest::newRow("four parameters: the table's default")
        << QStringList{"w1", "1500", "600", "x"} << 1500.0 << 300.0;
}

void TestTimerStrategies::start_work_rest_duration() {
    QFETCH(QStringList, params);
    QFETCH(double, work);
    QFETCH(double, rest);
    WorkflowFixture f;
    // The user's current default must play no part: a replay would depend on it.
    f.settings->set({{S::POMODORO_DEFAULT_REST_DURATION, QStringLiteral("420")}});
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 1);

    // Runs the compound command, which creates a StartTimer with the durations it worked out and
    // executes it as a sub-command.
    const auto command = f.run<StartWorkStrategy>(params, at_second(0), Value(QStringLiteral("c")));

    QCOMPARE(command->get_rest_duration(), rest);
    QVERIFY(command->requires_sealing());
    const auto p = w->values()[0];
    QVERIFY(p->is_working());
    QCOMPARE(p->get_work_duration(), work);
    QCOMPARE(p->get_rest_duration(), rest);
    // Everything the sub-command emits lies between the two framing events, whose text names it in
    // brackets.
    QCOMPARE(f.events(),
             QStringList({"BeforeMessageProcessed(StartTimer)", "BeforeWorkitemStart",
                          "AfterWorkitemStart", "BeforePomodoroWorkStart", "TimerWorkStart",
                          "AfterPomodoroWorkStart", "AfterMessageProcessed(StartTimer)"}));
    // The framing carries the compound command's carry, the sub-command's events none.
    QCOMPARE(f.emitted.first().carry, Value(QStringLiteral("c")));
    QCOMPARE(f.emitted.last().carry, Value(QStringLiteral("c")));
    QVERIFY(f.emitted[1].carry.is_none());
    const Params& framing = f.emitted.first().params;
    // The framing marks the sub-command as automatic and not to be persisted, so it is the
    // compound command that stands for both when commands are stored.
    QCOMPARE(framing.at(u"auto").to_bool(), true);
    QCOMPARE(framing.at(u"persist").to_bool(), false);
    QCOMPARE(framed_strategy(framing)->get_sequence(), command->get_sequence());
}

void TestTimerStrategies::start_work_hands_durations_without_loss() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 1);
    // Neither value has a short decimal form: the sum below, for one, is slightly more than 0.3.
    // Writing them with 17 significant digits is enough to get a double back unchanged, so the
    // parameters themselves lose nothing.
    const double work = 1500.0 + 1.0 / 3.0;
    const double rest = 0.1 + 0.2;

    f.run<StartWorkStrategy>({"w1", QString::number(work, 'g', 17), QString::number(rest, 'g', 17)},
                             at_second(0));

    QCOMPARE(w->values()[0]->get_work_duration(), work);
    QCOMPARE(w->values()[0]->get_rest_duration(), rest);
    // The framing event gives access to the sub-command itself, so the duration it received can be
    // compared besides the one stored in the pomodoro.
    const auto start = framed_strategy(f.emitted.first().params);
    QCOMPARE(std::dynamic_pointer_cast<StartTimerStrategy>(start)->get_work_duration(), work);
}

void TestTimerStrategies::start_work_refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    // StartTimer accepts an empty work duration, but StartWork insists on a number.
    QTest::newRow("empty work") << QStringList{"w1", ""}
                                << QStringLiteral("Not a number of seconds: \"\"");
    // With three parameters the rest is always parsed, so an empty one is an error here and not a
    // long break.
    QTest::newRow("empty rest of three")
        << QStringList{"w1", "1500", ""} << QStringLiteral("Not a number of seconds: \"\"");
    QTest::newRow("inf") << QStringList{"w1", "inf"}
                         << QStringLiteral("Not a finite number of seconds: \"inf\"");
    QTest::newRow("nan rest") << QStringList{"w1", "1500", "NaN"}
                              << QStringLiteral("Not a finite number of seconds: \"NaN\"");
    QTest::newRow("one parameter")
        << QStringList{"w1"} << QStringLiteral("StartWork is missing parameter 2");
}

void TestTimerStrategies::start_work_refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    QCOMPARE(error_of([&] { f.make<StartWorkStrategy>(params); }), error);
}

void TestTimerStrategies::void_pomodoro_in_work() {
    WorkflowFixture f;
    started("1500", "300")(f);
    f.emitted.clear();
    const auto p = (*(*f.user)["b1"])["w1"]->values()[0];

    const auto command = f.run<VoidPomodoroStrategy>({"w1", ""}, at_second(100), Value(7));

    QVERIFY(command->requires_sealing());
    // The interruption has to come first: it can be added just while the pomodoro is running, and
    // the stop ends that.
    QCOMPARE(f.events(),
             QStringList({"BeforeMessageProcessed(AddInterruption)", "BeforePomodoroInterrupted",
                          "AfterPomodoroInterrupted", "AfterMessageProcessed(AddInterruption)",
                          "BeforeMessageProcessed(StopTimer)", "BeforePomodoroVoided",
                          "TimerRestComplete", "AfterPomodoroVoided",
                          "AfterMessageProcessed(StopTimer)"}));
    QCOMPARE(p->get_state(), QStringLiteral("new"));
    // The interruption outlives the void. The pomodoro is new again but keeps the record of why it
    // was broken off.
    QCOMPARE(p->size(), 1);
    const auto interruption = p->values()[0];
    QCOMPARE(interruption->get_reason(), std::optional<QString>(QStringLiteral("Pomodoro voided")));
    QCOMPARE(interruption->get_duration(), std::optional<TimeSpan>());
    QVERIFY(interruption->is_void());
    QVERIFY(f.timer()->is_idling());
    for (const auto& e : f.emitted) {
        // The stored event name is the bare one; the name in brackets is added by f.events() for
        // the comparison above. The framing carries the 7 of the compound command, the inner
        // events carry nothing.
        if (e.event.endsWith(u"MessageProcessed"))
            QCOMPARE(e.carry, Value(7));
        else
            QVERIFY(e.carry.is_none());
    }
}

void TestTimerStrategies::void_pomodoro_in_long_break() {
    WorkflowFixture f;
    rung("0")(f);
    f.emitted.clear();
    const auto p = (*(*f.user)["b1"])["w1"]->values()[0];

    f.run<VoidPomodoroStrategy>({"w1"}, at_second(2000));

    // Skips the four events of the interruption: its two framing events and the Before and After
    // between them.
    QCOMPARE(f.events().mid(4),
             QStringList({"BeforeMessageProcessed(StopTimer)", "BeforePomodoroComplete",
                          "TimerRestComplete", "AfterPomodoroComplete",
                          "AfterMessageProcessed(StopTimer)"}));
    // The inner StopTimer treats a long break as usual and completes it, so voiding here finishes
    // the pomodoro instead of resetting it. The interruption is recorded nevertheless.
    QVERIFY(p->is_finished());
    QCOMPARE(p->size(), 1);
}

void TestTimerStrategies::void_pomodoro_without_running_pomodoro() {
    WorkflowFixture f;
    idle()(f);
    QCOMPARE(error_of([&] {
                 f.run<VoidPomodoroStrategy>({"w1", ""}, at_second(10));
             }),
             QStringLiteral("Workitem \"w1\" is not running"));
    // The refusal leaves the sub-command by an exception: its closing frame is not emitted and the
    // StopTimer that would follow is not reached.
    QCOMPARE(f.events(), QStringList({"BeforeMessageProcessed(AddInterruption)"}));
}

void TestTimerStrategies::finish_tracking() {
    WorkflowFixture f;
    tracking()(f);
    f.emitted.clear();
    const auto w = (*(*f.user)["b1"])["w1"];
    // Both parameters are empty and ignored; the command acts on whatever the timer is running.
    const auto command = f.run<FinishTrackingStrategy>({"", ""}, at_second(900));
    QVERIFY(command->requires_sealing());
    QVERIFY(w->values()[0]->is_finished());
    QCOMPARE(w->get_intervals()[0].get_ended(), OptTimestamp(at_second(900)));
    QCOMPARE(f.events(), QStringList({"BeforeMessageProcessed(StopTimer)", "BeforePomodoroComplete",
                                      "TimerRestComplete", "AfterPomodoroComplete",
                                      "AfterMessageProcessed(StopTimer)"}));
}

void TestTimerStrategies::finish_tracking_on_idle_timer() {
    WorkflowFixture f;
    idle()(f);
    // Kept in a variable for its sequence number. The message comes from the inner StopTimer but
    // shows the number of the outer command, because the two share it.
    const auto command = f.make<FinishTrackingStrategy>({"", ""}, at_second(10));
    QCOMPARE(error_of([&] { command->execute(f.emit_event, *f.tenant); }),
             QStringLiteral("Cannot stop the timer at %1, because it is not running")
                 .arg(command->get_sequence()));
    QCOMPARE(f.events(), QStringList({"BeforeMessageProcessed(StopTimer)"}));
}

// --- Replay ---

void TestTimerStrategies::replay_rebuilds_the_same_tree() {
    // The same commands run at two very different clock times give the same tree: no state
    // transition reads the clock.
    const auto build = [](Timestamp clock_time) {
        auto f = std::make_unique<WorkflowFixture>();
        FakeClock& clock = f->clock;
        f->backlog("b1");
        f->workitem("b1", "w1", "Write #report", 2);
        const auto t = f->workitem("b1", "w2", "Track");
        t->add_pomodoro(1, 0, 0, POMODORO_TYPE_TRACKER, at_second(-2000));
        // Set after the tree is built, so the two runs differ in nothing but the clock during the
        // commands.
        clock.set(clock_time);
        // Brings no rest, so the default of 300 s applies and the rest is due to end at 1800 s,
        // the time of the second ring below.
        f->run<StartWorkStrategy>({"w1", "1500"}, at_second(0));
        f->run<AddInterruptionStrategy>({"w1", "phone", "30"}, at_second(100));
        f->run<TimerRingInternalStrategy>({}, at_second(1500));
        f->run<TimerRingInternalStrategy>({}, at_second(1800));
        f->run<StartTimerStrategy>({"w1", "1500", "0"}, at_second(2000));
        // Breaks off the second pomodoro 100 s into its work, which frees the timer for the
        // tracker started next.
        f->run<VoidPomodoroStrategy>({"w1"}, at_second(2100));
        f->run<StartTimerStrategy>({"w2"}, at_second(2200));
        f->run<FinishTrackingStrategy>({}, at_second(2500));
        // Joins the dump of the user, the timer's text and the date of the series as a day number,
        // so a difference in any of them shows up in one string comparison.
        return f->user->dump(QString(), true, false) + u'\n' + f->timer()->to_text() +
               QString::number(f->timer()->get_series_date().toJulianDay());
    };
    const QString first = build(at_second(10));
    // More than three days after the first clock time, so a date taken from the clock by mistake
    // would differ in its day as well as its seconds.
    QCOMPARE(build(at_second(86400 * 3 + 5)), first);
}

QTEST_GUILESS_MAIN(TestTimerStrategies)
#include "tst_timer_strategies.moc"
