// The pomodoro timer: what it arms at each refresh, work start, rest start and completion, its
// ticks and end-of-work notification, and its rings, with handlers that run later (as on the
// desktop) so that the races between a ring and the commands around it can be played out.

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"

#include "tests/core/timer/timer_fixture.h"

#include <QTest>

#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

using Setup = std::function<void(TimerBench&)>;

// A delay in milliseconds that marks a timer as untouched. It must differ from each delay the
// tables expect, or a real arming would be reported as "unchanged".
constexpr double kSentinel = 777777;

Timestamp at(double seconds) {
    return day_at(seconds);
}

/// "cancelled", "unchanged" (still the sentinel) or "armed <ms>" and, for the transition, its
/// target state.
QString state_of(const FakeTimer& t) {
    // Asked first, so a timer that is not armed reads "cancelled" whatever delay it held before.
    if (!t.is_armed())
        return QStringLiteral("cancelled");
    // An exact comparison is enough, since the value is a whole number that is stored and read
    // back, not calculated.
    if (t.ms() == kSentinel)
        return QStringLiteral("unchanged");
    QString out = QStringLiteral("armed ") + text::float_repr(t.ms());
    // Only a timer armed with a target state gets the suffix, such as "armed 900000.0 rest"; the
    // tick and the notification read "armed" and the delay alone.
    if (t.params() && t.params()->contains(u"target_state"))
        out += u' ' + t.params()->at(u"target_state").to_string();
    return out;
}

// Arms a timer with a callback that does nothing. Without it a refresh that cancels a timer and
// one that leaves it alone would both end with nothing armed, and the tables could not tell them
// apart.
void arm_sentinel(FakeTimer& t) {
    t.schedule(kSentinel, [](const std::optional<Params>&, Timestamp) {});
}

/// Work on "w1" started at 0 with 1500 s of work and `rest` s of rest.
Setup working(const QString& rest = QStringLiteral("300")) {
    // Copies `rest`, because the function runs after the argument is gone.
    return [rest](TimerBench& b) {
        b.clock.set(at(0));
        b.start("w1", "1500", rest);
        // The command only queues its events; the three timers are set when these are handled.
        b.queue.run_all();
    };
}

/// The same, rung at the end of its work.
Setup resting(const QString& rest = QStringLiteral("300")) {
    return [rest](TimerBench& b) {
        // Builds the recipe for the work phase and runs it at once on the same bench.
        working(rest)(b);
        b.clock.set(at(1500));
        // Rings through a command, not through the armed transition, so the rest starts at exactly
        // 1500 and is planned to end at 1800 with the default rest.
        b.source->execute<TimerRingInternalStrategy>({}, false, at(1500));
        b.queue.run_all();
    };
}

// "w2" is started without durations and acts as a tracker: it has no planned end, so there is
// nothing to ring.
Setup tracking() {
    return [](TimerBench& b) {
        b.clock.set(at(0));
        b.start("w2");
        b.queue.run_all();
    };
}

Setup nothing() {
    return [](TimerBench&) {};
}

/// Names of the commands that ran on a source (top level and inner), in order.
QStringList commands_run(const Recorder& rec) {
    QStringList out;
    for (const auto& call : rec.calls)
        if (call.event == events::BeforeMessageProcessed)
            out << framed_strategy(call.params)->get_name();
    return out;
}

} // namespace

// Lets the refresh table store its setup functions in a QVariant column.
Q_DECLARE_METATYPE(Setup)

class TestPomodoroTimer : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;

    /// Lets the source announce the end of a replay, as `start` does, and handles it.
    void emit_replay_end() {
        // Sends the event without replaying anything, so the timer's refresh runs against the
        // model just as the setup left it.
        Params processed = b->source->source_params();
        b->source->_emit(events::SourceMessagesProcessed, processed);
        b->queue.run_all();
    }

    // The counters in order of arrival. Notifications are skipped, so a recorder listening to "*"
    // can be passed as well.
    QList<qint64> tick_counters(const Recorder& rec) const {
        QList<qint64> out;
        for (const auto& call : rec.calls)
            if (call.event == PomodoroTimer::TimerTick)
                out << call.params.at(u"counter").to_int();
        return out;
    }

private Q_SLOTS:
    void init() {
        b = std::make_unique<TimerBench>();
        // The source has to be in place before plan() can add the items to it.
        b->new_source();
        b->plan();
    }
    void cleanup() { b.reset(); }

    void construction_arms_nothing_and_reads_no_source() {
        LogCapture logs;
        TimerBench fresh;
        // `schedules` keeps past armings, so its being empty shows that the timer was not armed
        // even for a moment, which is_armed() alone could not.
        QVERIFY(!fresh.tick->is_armed() && fresh.tick->schedules.isEmpty());
        QVERIFY(fresh.transition->schedules.isEmpty() && fresh.notification->schedules.isEmpty());
        QCOMPARE(fresh.pomodoro_timer->tick_counter(), 0);
        QCOMPARE(fresh.pomodoro_timer->allowed_events(),
                 (QStringList{"TimerTick", "TimerNotification"}));
        QCOMPARE(logs.messages().filter("PomodoroTimer: Init"),
                 (QStringList{"PomodoroTimer: Initializing", "PomodoroTimer: Initialized"}));
        try {
            // Without a source the property raises an error rather than handing out a null timer;
            // callers have to make sure that a source exists.
            fresh.pomodoro_timer->timer();
            QFAIL("no error");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), "There is no event source to read the timer from");
        }
    }

    void the_timer_property_follows_the_current_source() {
        const auto first = b->pomodoro_timer->timer();
        QCOMPARE(first, b->source->get_data()->get_current_user()->get_timer());
        // The property must look up the source each time. A timer remembered from the first source
        // would still answer here, with data nobody updates.
        b->new_source();
        QVERIFY(b->pomodoro_timer->timer() != first);
        QCOMPARE(b->pomodoro_timer->timer(),
                 b->source->get_data()->get_current_user()->get_timer());
    }

    // --- Refresh ---

    void refresh_table_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<double>("refresh_at");
        QTest::addColumn<QString>("transition");
        QTest::addColumn<QString>("tick");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("state_after");

        // With the timer idle all three sentinels must be gone, so a refresh actively cancels what
        // an earlier state left armed.
        QTest::newRow("idle") << nothing() << 0.0 << "cancelled"
                              << "cancelled"
                              << "cancelled"
                              << "idle";
        // At 600 s there are 900 s of work left, so the ring is due in 900000 ms and the warning
        // 60 s before that, in 840000 ms.
        QTest::newRow("working, time left") << working() << 600.0 << "armed 900000.0 rest"
                                            << "armed 1000.0"
                                            << "armed 840000.0"
                                            << "work";
        // 60.5 s are left, less than the lead of 60 s plus 1 s, so no warning is armed. A refresh
        // leaves the notification timer as it was in this case; it does not cancel it.
        QTest::newRow("working, less than lead + 1 s left")
            << working() << 1439.5 << "armed 60500.0 rest"
            << "armed 1000.0"
            << "unchanged"
            << "work";
        // The rest ends at 1800, 200 s from here. The warning concerns work only, so its timer is
        // not touched.
        QTest::newRow("resting, time left") << resting() << 1600.0 << "armed 200000.0 finished"
                                            << "armed 1000.0"
                                            << "unchanged"
                                            << "rest";
        // A long break has no planned end: the transition is cancelled and only the tick runs.
        QTest::newRow("long break") << resting("0") << 3000.0 << "cancelled"
                                    << "armed 1000.0"
                                    << "unchanged"
                                    << "rest";
        // A tracker also only ticks, although its state is "work"; the planned length decides
        // about the ring, not the state alone.
        QTest::newRow("tracker") << tracking() << 100.0 << "cancelled"
                                 << "armed 1000.0"
                                 << "unchanged"
                                 << "work";
        // Overdue: the time ran out without a ring. Rung at once at the refresh's time, so the
        // rest starts then (and ends when the pomodoro planned it); a warning that work is ending
        // is stale.
        QTest::newRow("overdue work") << working() << 1510.0 << "armed 290000.0 finished"
                                      << "armed 1000.0"
                                      << "cancelled"
                                      << "rest";
        // Zero seconds left already counts as run out. The refresh rings at 1500 and the rest gets
        // its full 300 s.
        QTest::newRow("overdue work, exactly at its end")
            << working() << 1500.0 << "armed 300000.0 finished"
            << "armed 1000.0"
            << "cancelled"
            << "rest";
        // The rest was over at 1800. The refresh completes the pomodoro, and the idle timer that
        // follows needs none of the three.
        QTest::newRow("overdue rest") << resting() << 1900.0 << "cancelled"
                                      << "cancelled"
                                      << "cancelled"
                                      << "idle";
    }
    void refresh_table() {
        QFETCH(Setup, setup);
        QFETCH(double, refresh_at);
        setup(*b);
        // Placed after the setup, because handling the setup's events arms the real timers and
        // would overwrite the sentinels.
        for (FakeTimer* t : {b->tick.get(), b->transition.get(), b->notification.get()})
            arm_sentinel(*t);
        b->clock.set(at(refresh_at));

        emit_replay_end();

        QTEST(state_of(*b->transition), "transition");
        QTEST(state_of(*b->tick), "tick");
        QTEST(state_of(*b->notification), "notification");
        QTEST(b->timer_data()->get_state(), "state_after");
        // A newly armed tick starts its count at 0; the rows that end idle have no armed tick to
        // check.
        if (b->tick->is_armed())
            QCOMPARE(b->pomodoro_timer->tick_counter(), 0);
    }

    void refresh_updates_the_remaining_time() {
        working()(*b);
        b->clock.set(at(600.25));
        emit_replay_end();
        // 1500 - 600.25 = 899.75 s. The quarter second is kept in the model and in the delay of
        // the ring, so neither is rounded to whole seconds.
        QCOMPARE(b->timer_data()->get_remaining_duration(), 899.75);
        QCOMPARE(b->transition->ms(), 899750.0);
    }

    void an_overdue_ring_at_refresh_takes_the_time_of_the_refresh() {
        working()(*b);
        b->clock.set(at(1510));
        emit_replay_end();
        const auto p = b->pomodoro("w1");
        QVERIFY(p->is_resting());
        // The rest is stamped with the moment of the refresh, not with the planned 1500, because
        // that is when the ring really took place.
        QCOMPARE(*p->get_rest_start_date(), at(1510));
        // The planned end of the rest does not move with the late start: it stays 1500 + 300 =
        // 1800, which shortens this rest to 290 s.
        QCOMPARE(b->transition->due(), at(1800));
    }

    void the_end_of_a_replay_rearms_the_timers() {
        // The log has to be handed to the bench before new_source(), which replays it. Work began
        // at 0, so at 600 the new source stands where a session that had run on would stand.
        b->next_replay = b->log_with_work_started_at(at(0));
        b->clock.set(at(600));
        b->new_source();
        QCOMPARE(state_of(*b->transition), "armed 900000.0 rest");
        QCOMPARE(state_of(*b->tick), "armed 1000.0");
        QCOMPARE(state_of(*b->notification), "armed 840000.0");
    }

    void a_refresh_after_the_replay_seal_rings_what_ran_out_meanwhile() {
        // The replay's own seal rings the end of work at 1500; the rest ends at 1800, but the
        // refresh is handled only at 1850: without a ring now the rest would never end.
        b->next_replay = b->log_with_work_started_at(at(0));
        b->clock.set(at(1600));
        // Takes the steps of a new source one by one, so that start() can be separated from the
        // handling of the events it queues.
        b->source = b->holder->request_new_source();
        b->queue.run_all();
        // The queue is deliberately not run after this; the refresh waits until the clock has
        // passed the end of the rest.
        b->source->start();
        QVERIFY(b->timer_data()->is_resting());
        b->clock.set(at(1850));
        b->queue.run_all();

        const auto p = b->pomodoro("w1");
        QVERIFY(p->is_finished());
        // Completed at the time the refresh was handled, not at the planned 1800.
        QCOMPARE(*p->get_completion_date(), at(1850));
        QVERIFY(b->timer_data()->is_idling());
        QVERIFY(!b->tick->is_armed() && !b->transition->is_armed() && !b->notification->is_armed());
    }

    // --- Work start, notification threshold ---

    void work_start_arms_ring_notification_and_tick_data() {
        // The rows vary the switch, the lead time and the length of work. A warning is armed only
        // if more than the lead plus 1 s is left; the ring at the end of work does not depend on
        // any of this.
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("transition");

        // The warning comes 1500 - 60 = 1440 s after the start.
        QTest::newRow("25 minutes, lead 60 s") << "True"
                                               << "60"
                                               << "1500"
                                               << "armed 1440000.0"
                                               << "armed 1500000.0 rest";
        // 61 s is exactly the lead plus 1 s, and the limit itself does not count: no warning.
        QTest::newRow("exactly lead + 1 s left") << "True"
                                                 << "60"
                                                 << "61"
                                                 << "cancelled"
                                                 << "armed 61000.0 rest";
        // 61.5 s is just past the limit, so the warning is armed for 61.5 - 60 = 1.5 s.
        QTest::newRow("half a second more than lead + 1 s") << "True"
                                                            << "60"
                                                            << "61.5"
                                                            << "armed 1500.0"
                                                            << "armed 61500.0 rest";
        // Subtracting the lead would give -30 s; the limit keeps a negative delay from being
        // armed.
        QTest::newRow("less than the lead") << "True"
                                            << "60"
                                            << "30"
                                            << "cancelled"
                                            << "armed 30000.0 rest";
        // The limit follows the setting: 1500 - 5 = 1495 s.
        QTest::newRow("lead 5 s") << "True"
                                  << "5"
                                  << "1500"
                                  << "armed 1495000.0"
                                  << "armed 1500000.0 rest";
        QTest::newRow("switched off") << "False"
                                      << "60"
                                      << "1500"
                                      << "cancelled"
                                      << "armed 1500000.0 rest";
        // The switch is compared as text with "True", so another spelling leaves the warnings off.
        QTest::newRow("lower-case true is off") << "true"
                                                << "60"
                                                << "1500"
                                                << "cancelled"
                                                << "armed 1500000.0 rest";
    }
    void work_start_arms_ring_notification_and_tick() {
        QFETCH(QString, enabled);
        QFETCH(QString, lead);
        QFETCH(QString, work);
        // The settings are written before the start, since the handler of the work start reads
        // them to decide on the warning.
        b->set(S::POMODORO_END_OF_WORK_NOTIFICATIONS, enabled);
        b->set(S::POMODORO_END_OF_WORK_NOTIFICATION_DURATION, lead);
        b->start("w1", work);
        b->queue.run_all();
        QTEST(state_of(*b->notification), "notification");
        QTEST(state_of(*b->transition), "transition");
        QCOMPARE(state_of(*b->tick), "armed 1000.0");
        // The tick repeats until it is cancelled, while a ring is good for one transition and has
        // to be armed anew for the next phase.
        QVERIFY(!b->tick->is_once());
        QVERIFY(b->transition->is_once());
        // The ring carries the pomodoro it was armed for. This is what later allows a ring that
        // arrives too late to be recognised and skipped.
        QCOMPARE(b->transition->params()->at(u"target_pomodoro").item<Pomodoro>(),
                 b->pomodoro("w1"));
    }

    void the_arming_is_logged() {
        LogCapture logs;
        b->start("w1", "61");
        b->queue.run_all();
        QStringList mine = logs.lines().filter(QStringLiteral("DEBUG lw.core.timer: "));
        // Cuts the common prefix so that the list below shows only the messages, in order: the
        // ring is arranged first, then the decision about the warning.
        mine.replaceInStrings(QStringLiteral("DEBUG lw.core.timer: "), QString());
        QCOMPARE(mine, (QStringList{
                           "Handling work start",
                           "PomodoroTimer: Scheduled transition to rest in 61.0 seconds",
                           "PomodoroTimer: Done - Scheduled transition to rest in 61.0 seconds",
                           "PomodoroTimer: Did not schedule notification timer at 60.0s, because "
                           "there is only 61s left",
                           "PomodoroTimer: Done - Handling work start",
                       }));
        // Ends the first run, because the second start needs an idle timer, and then clears its
        // messages.
        b->source->execute<StopTimerStrategy>({});
        b->queue.run_all();
        logs.clear();
        // 1500.4 - 60 = 1440.4 s; the message gives whole seconds.
        b->start("w1", "1500.4");
        b->queue.run_all();
        QVERIFY(logs.messages().contains("PomodoroTimer: Scheduled notification timer in 1440s"));
    }

    void a_lead_time_that_is_not_a_number_fails_the_handler() {
        // The setting is stored without complaint. The error appears only when the handler of the
        // work start reads it, so it comes out of run_all() and not out of start().
        b->set(S::POMODORO_END_OF_WORK_NOTIFICATION_DURATION, "soon");
        b->start("w1");
        try {
            b->queue.run_all();
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), "The end-of-work notification time is not a number: soon");
        }
    }

    // --- Ticks ---

    void ticks_count_from_the_work_start_through_the_rest() {
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerTick, rec.handler());
        b->start("w1");
        b->queue.run_all();
        // Arming sends no tick of its own; the first one comes a second later. A view that wants
        // numbers at once has to fetch them itself.
        QVERIFY(rec.calls.isEmpty());
        b->run_until(at(3));
        // Ticks at 1, 2 and 3 s carry the counters 0, 1 and 2, so the counter is one behind the
        // seconds.
        QCOMPARE(tick_counters(rec), (QList<qint64>{0, 1, 2}));
        QCOMPARE(rec.calls[0].params.at(u"timer").item<TimerData>(), b->timer_data());

        b->run_until(at(1502)); // the rest started at 1500 and did not reset the counter
        QVERIFY(b->timer_data()->is_resting());
        // One tick for each second up to 1502, numbered 0 to 1501 without a break at the start of
        // the rest.
        QCOMPARE(tick_counters(rec).size(), 1502);
        QCOMPARE(tick_counters(rec).last(), 1501);

        // The source and the pomodoro are the same as before; only the refresh makes the count
        // begin again, so the tick at 1503 has the number 0.
        emit_replay_end(); // a refresh re-arms and restarts the count
        b->run_until(at(1503));
        QCOMPARE(tick_counters(rec).last(), 0);
    }

    void a_tick_while_the_data_is_idle_warns_and_emits_nothing() {
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerTick, rec.handler());
        b->start("w1");
        b->queue.run_all();
        b->run_until(at(2));
        b->timer_data()->idle(at(2)); // behind the timer's back: no event
        // Captures from warnings upwards, so the debug messages do not get into the comparison.
        LogCapture logs(LogLevel::Warning);
        // Two ticks fall due, at 3 s and 4 s, and each one warns.
        b->run_until(at(4));
        QCOMPARE(logs.lines(),
                 (QStringList{"WARNING lw.core.timer: Pomodoro timer is ticking while the data "
                              "suggests that it should not",
                              "WARNING lw.core.timer: Pomodoro timer is ticking while the data "
                              "suggests that it should not"}));
        QCOMPARE(tick_counters(rec), (QList<qint64>{0, 1}));
        // A tick that was not sent is not counted: the number stays at 2, where the ticks at 1 s
        // and 2 s left it.
        QCOMPARE(b->pomodoro_timer->tick_counter(), 2);
        // The tick goes on in spite of the warnings; it is stopped by an event from the source,
        // and none came.
        QVERIFY(b->tick->is_armed());
    }

    void the_notification_carries_the_pomodoro_timer_itself() {
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerNotification, rec.handler());
        b->start("w1");
        b->queue.run_all();
        LogCapture logs;
        b->run_until(at(1440));
        QCOMPARE(rec.calls.size(), 1);
        // The key "timer" holds different things in the two events: here the PomodoroTimer itself,
        // read through timer_of(), but the TimerData in a TimerTick. A handler for both must not
        // read them alike.
        QCOMPARE(PomodoroTimer::timer_of(rec.calls[0].params.at(u"timer")), b->pomodoro_timer);
        QVERIFY(logs.messages().contains("PomodoroTimer: Emitted TimerNotification"));
    }

    // --- Completion, void, trackers, long breaks ---

    void a_void_stops_all_three_timers() {
        b->start("w1");
        b->queue.run_all();
        b->clock.set(at(100));
        b->source->execute<StopTimerStrategy>({});
        b->queue.run_all();
        // Stopping during work voids the pomodoro, which makes it startable again instead of
        // finished.
        QVERIFY(b->pomodoro("w1")->is_startable());
        QCOMPARE(state_of(*b->transition), "cancelled");
        QCOMPARE(state_of(*b->tick), "cancelled");
        QCOMPARE(state_of(*b->notification), "cancelled");
    }

    void a_tracker_only_ticks_until_it_is_completed() {
        tracking()(*b);
        QCOMPARE(state_of(*b->tick), "armed 1000.0");
        // Checks the history, not just the present state: for a tracker these two were not armed
        // and then cancelled, they were not armed at all.
        QVERIFY(b->transition->schedules.isEmpty());
        QVERIFY(b->notification->schedules.isEmpty());
        b->run_until(at(5000)); // no ring, even long after any planned time
        QVERIFY(b->timer_data()->is_working());
        b->source->execute<StopTimerStrategy>({});
        b->queue.run_all();
        // For a tracker the same stop command completes the pomodoro, whereas it voids one with a
        // planned length.
        QVERIFY(b->pomodoro("w2")->is_finished());
        QVERIFY(!b->tick->is_armed());
    }

    void a_long_break_is_never_rung() {
        LogCapture logs;
        working("0")(*b);
        // The end of work is still rung for a pomodoro with a long break; only the break itself
        // has no ring.
        b->run_until(at(1500));
        QVERIFY(b->pomodoro("w1")->is_long_break());
        QVERIFY(logs.messages().contains(
            "PomodoroTimer: Long break - did not schedule automatic transition to finished"));
        QVERIFY(!b->transition->is_armed());
        // 7500 s into the break the check for overdue time that runs with each tick must still not
        // apply, or a break with "0" s of rest would count as over at once.
        b->run_until(at(9000)); // ticks go on, nothing rings it (not even as overdue)
        QVERIFY(b->pomodoro("w1")->is_long_break());
        QVERIFY(b->tick->is_armed());
    }

    void a_ring_for_a_pomodoro_sealed_meanwhile_runs_nothing() {
        resting()(*b); // the ring to "finished" is armed for 1800
        b->clock.set(at(1800));
        // A command at the end of the rest seals the pomodoro first (the source's own ring);
        // the transition fires before its completion reaches the pomodoro timer.
        b->source->execute<DeleteWorkitemStrategy>({"w2"});
        QVERIFY(b->pomodoro("w1")->is_finished());
        // The recorder is attached after the deletion, so it sees only what the late ring itself
        // runs.
        Recorder rec;
        b->source->on(QStringLiteral("*"), rec.handler());
        LogCapture logs;
        // The transition is still armed because the completion waits in the queue, so the callback
        // has to look at the pomodoro before it acts.
        b->transition->fire();
        QVERIFY(commands_run(rec).isEmpty());
        QVERIFY(logs.messages().contains("We've already sealed this pomodoro, nothing else to do"));
    }

    // --- A whole pomodoro ---

    void a_whole_pomodoro_runs_through_the_timer_alone() {
        // Takes the lengths from the settings, the same place a start without durations takes them
        // from, so the test holds for other defaults too.
        const double work = b->settings->get_work_duration();
        const double rest = b->settings->get_rest_duration();
        Recorder timer_events;
        b->pomodoro_timer->on(QStringLiteral("*"), timer_events.handler());
        Recorder source_events;
        b->source->on(QStringLiteral("Timer*"), source_events.handler());
        QList<Timestamp> notified_at;
        // Notes the clock at the moment the notification is handled. It writes to a local list by
        // reference, so the queue must not run after this test has returned.
        b->pomodoro_timer->on(PomodoroTimer::TimerNotification,
                              Handler(QStringLiteral("when"), [this, &notified_at](const Params&) {
                                  notified_at << b->clock.now();
                              }));

        start_workitem(*b->workitem("w1"), *b->source);
        b->queue.run_all();
        // Runs a minute past the planned end, so that a tick or a ring that was not stopped would
        // show up in the counts below.
        b->run_until(at(work + rest + 60));

        const auto p = b->pomodoro("w1");
        QVERIFY(p->is_finished());
        QCOMPARE(*p->get_rest_start_date(), at(work));
        QCOMPARE(*p->get_completion_date(), at(work + rest));
        QVERIFY(b->timer_data()->is_idling());
        QCOMPARE(source_events.events(),
                 (QStringList{"TimerWorkStart", "TimerWorkComplete", "TimerRestComplete"}));
        // Exactly one warning, at the default lead of 60 s before the end of work.
        QCOMPARE(notified_at, (QList<Timestamp>{at(work - 60)}));
        // One tick a second until the end of the rest stops them.
        QCOMPARE(tick_counters(timer_events).size(), qsizetype(work + rest - 1));
        QVERIFY(!b->tick->is_armed() && !b->transition->is_armed() && !b->notification->is_armed());
        // The next pomodoro starts from idle as usual.
        start_workitem(*b->workitem("w1"), *b->source);
        b->queue.run_all();
        // Index 1 is the item's second pomodoro; the first one is finished and stays in the list.
        QVERIFY(b->pomodoro("w1", 1)->is_working());
    }

    // --- A pomodoro whose time ran out unrung is rung at the next tick ---

    void a_tick_rings_work_that_ran_out_unrung() {
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerTick, rec.handler());
        working()(*b);
        b->run_until(at(1000));
        // Forgets the ticks up to 1000, so that the single tick after the wake-up can be checked
        // on its own.
        rec.calls.clear();
        // The machine slept: the monotonic timers fell behind, and the first call after the
        // wake-up is a tick long after the work should have ended.
        b->clock.set(at(1600));
        // Fired by hand ahead of the overdue transition, to play the case in which the tick is the
        // first to notice.
        b->tick->fire();
        const auto p = b->pomodoro("w1");
        // Checked before the queue runs: the ring happens inside the tick callback, not in a later
        // handler.
        QVERIFY(p->is_resting());
        QCOMPARE(*p->get_rest_start_date(), at(1600));
        // The ring for the end of work and its warning are cancelled at once. Left armed, they
        // would still be waiting for a phase that is over.
        QVERIFY(!b->transition->is_armed());
        QVERIFY(!b->notification->is_armed());
        b->queue.run_all();
        // The tick still goes out, after the ring.
        QCOMPARE(rec.calls.size(), 1);
        // The ticks up to 1000 s had the numbers 0 to 999, so this one continues with 1000; the
        // time slept through is not counted.
        QCOMPARE(rec.calls[0].params.at(u"counter").to_int(), 1000);
        // The rest began at 1600 but is still planned to end at 1800, so 200 s remain.
        QCOMPARE(state_of(*b->transition), "armed 200000.0 finished");
        b->run_until(at(1900));
        QVERIFY(p->is_finished());
    }

    void a_tick_rings_a_rest_that_ran_out_unrung() {
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerTick, rec.handler());
        resting()(*b);
        b->clock.set(at(2500));
        LogCapture warnings(LogLevel::Warning);
        // 700 s after the rest should have ended. The callback completes the pomodoro first, which
        // leaves the timer data idle.
        b->tick->fire();
        QVERIFY(b->pomodoro("w1")->is_finished());
        QCOMPARE(*b->pomodoro("w1")->get_completion_date(), at(2500));
        // After the ring there is no running pomodoro to report, so no tick goes out. The warning
        // about ticking on idle data must not appear either, because the tick itself caused the
        // idle state.
        QVERIFY(rec.calls.isEmpty());
        QVERIFY(warnings.lines().isEmpty());
        b->queue.run_all();
        QVERIFY(!b->tick->is_armed());
    }

    void a_tick_on_a_failed_source_goes_on_without_trying_to_ring() {
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerTick, rec.handler());
        working()(*b);
        // From here on the source refuses commands, and the text is the reason it gives.
        b->source->_fail_loading(QStringLiteral("The change was not saved"));
        b->clock.set(at(1600));
        b->tick->fire(); // would otherwise fail every second on the refused ring
        b->queue.run_all();
        // 100 s past its end the pomodoro is still in work: nothing was rung, and the tick was
        // sent all the same.
        QVERIFY(b->pomodoro("w1")->is_working());
        QCOMPARE(rec.calls.size(), 1);
    }

    // The failed source refuses every command and the user was told why when it failed: the
    // ring at the end of work runs nothing and raises nothing (which would reach the user as
    // another box); the log says why it did not ring.
    void a_ring_on_a_failed_source_runs_nothing() {
        working()(*b);
        b->source->_fail_loading(QStringLiteral("An earlier change could not be saved"));
        b->clock.set(at(1500));
        // The recorder is attached after the failure, so it shows only what the ring tries to run.
        Recorder rec;
        b->source->on(QStringLiteral("*"), rec.handler());
        LogCapture warnings(LogLevel::Warning);
        b->transition->fire();
        b->queue.run_all();
        QVERIFY(commands_run(rec).isEmpty());
        QVERIFY(b->pomodoro("w1")->is_working());
        // The message ends with the reason the source failed with, so the log ties the missing
        // ring to the earlier error.
        QCOMPARE(warnings.messages(),
                 QStringList{"PomodoroTimer: Did not ring, the source takes no more commands: An "
                             "earlier change could not be saved"});
    }

    void a_tick_in_time_rings_nothing() {
        working()(*b);
        b->clock.set(at(1499));
        Recorder rec;
        b->source->on(QStringLiteral("*"), rec.handler());
        // One second of work is left at 1499, so the check for overdue time must not apply and the
        // armed ring keeps its turn.
        b->tick->fire();
        QVERIFY(commands_run(rec).isEmpty());
        QVERIFY(b->transition->is_armed());
    }

    // --- No timer runs on across a source change ---

    void a_source_change_stops_the_timers_until_the_replay_rearms_them() {
        working()(*b);
        b->clock.set(at(600));
        QVERIFY(b->tick->is_armed() && b->transition->is_armed() && b->notification->is_armed());
        // Keeps the old source alive and within reach, since the bench's own pointer is about to
        // be replaced.
        const SourcePtr old = b->source;

        b->next_replay = b->log_with_work_started_at(at(0));
        b->source = b->holder->request_new_source();
        // Handles the change of source before the new one has started. The timers must stop here
        // already, as they were armed for pomodoros of the old tree.
        b->queue.run_all();
        QVERIFY(!b->tick->is_armed());
        QVERIFY(!b->transition->is_armed());
        QVERIFY(!b->notification->is_armed());

        b->source->start();
        b->queue.run_all();
        QCOMPARE(state_of(*b->transition), "armed 900000.0 rest");
        QCOMPARE(state_of(*b->tick), "armed 1000.0");
        QCOMPARE(state_of(*b->notification), "armed 840000.0");
        // The new tree has its own pomodoro object for "w1". A ring that still carried the old one
        // would not be meant for anything in the current source.
        QCOMPARE(b->transition->params()->at(u"target_pomodoro").item<Pomodoro>(),
                 b->pomodoro("w1"));
        b->run_until(at(1500));
        QVERIFY(b->pomodoro("w1")->is_resting());
        // The old tree was left alone.
        QVERIFY(old->find_workitem("w1")->values().at(0)->is_working());
    }

    void no_callback_reads_a_source_that_is_still_loading() {
        working()(*b);
        // Calls already on their way when the source changed.
        const auto tick = b->tick->callback();
        const auto ring = b->transition->callback();
        const auto ring_params = b->transition->params();
        b->next_replay = b->log_with_work_started_at(at(0));
        b->source = b->holder->request_new_source();
        b->queue.run_all();
        b->source->_begin_loading(); // as the threaded wrapper does before its worker starts
        Recorder rec;
        b->pomodoro_timer->on(PomodoroTimer::TimerTick, rec.handler());
        LogCapture logs;
        b->clock.set(at(1500));
        // Called directly, as if they had been posted earlier. At 1500 both would have work to do,
        // a tick and the end of work, so the state of the source is what has to stop them.
        tick(std::nullopt, at(1500));
        ring(ring_params, at(1500));
        QVERIFY(rec.calls.isEmpty());
        QCOMPARE(logs.messages(),
                 (QStringList{"PomodoroTimer: Ignored the tick, the source is Loading",
                              "PomodoroTimer: Ignored the ring, the source is Loading"}));
    }

    // --- A ring only for the pomodoro and phase it was armed for ---

    void a_ring_posted_before_a_void_was_handled_is_skipped() {
        working()(*b);
        b->clock.set(at(1400));
        b->source->execute<StopTimerStrategy>({}); // its AfterPomodoroVoided waits in the queue
        b->clock.set(at(1500));
        Recorder rec;
        b->source->on(QStringLiteral("*"), rec.handler());
        LogCapture logs;
        // The void is done in the model but not yet known to the timer, so the ring is still
        // armed. It compares its pomodoro's phase with the one it was armed for and gives up.
        b->transition->fire(); // before: "The timer rings at 6, but it was not running"
        QVERIFY(commands_run(rec).isEmpty());
        QVERIFY(logs.messages().contains("PomodoroTimer: Skipped the transition to rest, the "
                                         "pomodoro it was meant for is no longer in work"));
        b->queue.run_all();
        // Once the void is handled the timers stop in the ordinary way; the skipped ring left
        // nothing behind.
        QVERIFY(!b->tick->is_armed() && !b->transition->is_armed());
        QVERIFY(b->pomodoro("w1")->is_startable());
    }

    void a_ring_posted_before_an_automatic_seal_was_handled_is_skipped() {
        working()(*b);
        // A command within the last second of work: the source rings the end of work first.
        b->clock.set(at(1499.5));
        // Half a second before the end, the source rings the end of work ahead of this command,
        // while the timer's own ring to "rest" stays armed.
        b->source->execute<AddInterruptionStrategy>({"w1", "Phone", ""});
        QVERIFY(b->pomodoro("w1")->is_resting());
        b->clock.set(at(1500));
        // The ring names "rest" as its target, but the pomodoro is there already. Taken simply as
        // the next step, it would end the rest.
        b->transition->fire(); // before: this completed the rest that had just begun
        QVERIFY(b->pomodoro("w1")->is_resting());
        b->queue.run_all();
        // The events are handled at 1500 and the rest ends at 1800, which gives 300 s. The ring
        // that was skipped does not disturb this arming.
        QCOMPARE(state_of(*b->transition), "armed 300000.0 finished");
        b->run_until(at(1800));
        QVERIFY(b->pomodoro("w1")->is_finished());
        QCOMPARE(*b->pomodoro("w1")->get_completion_date(), at(1800));
    }

    void a_ring_posted_before_a_stop_in_the_rest_was_handled_is_skipped() {
        resting()(*b);
        b->clock.set(at(1700));
        // The completion of this stop waits in the queue, so the ring for the end of the rest is
        // still armed at 1800.
        b->source->execute<StopTimerStrategy>({});
        b->clock.set(at(1800));
        b->transition->fire(); // before: an error, the timer being idle
        b->queue.run_all();
        QVERIFY(b->timer_data()->is_idling());
        // Stopping during the rest does not finish the pomodoro, and the skipped ring must not
        // finish it afterwards.
        QVERIFY(!b->pomodoro("w1")->is_finished());
    }

    void a_ring_for_another_pomodoro_is_skipped() {
        working()(*b);
        // The ring armed for w1's pomodoro is on its way when the user stops it and starts
        // tracking w2.
        const auto ring = b->transition->callback();
        const auto ring_params = b->transition->params();
        b->clock.set(at(1400));
        b->source->execute<StopTimerStrategy>({});
        // The tracker is in work too, the very phase the old ring expects to end. Only the
        // pomodoro carried in the parameters tells the two apart.
        b->start("w2");
        Recorder rec;
        b->source->on(QStringLiteral("*"), rec.handler());
        b->clock.set(at(1500));
        ring(ring_params, at(1500)); // before: "The timer should not ring ... tracker pomodoro"
        QVERIFY(commands_run(rec).isEmpty());
        QVERIFY(b->pomodoro("w2")->is_working());
        b->queue.run_all();
        // After the void and the new start are handled in turn, the tick runs for the tracker.
        QCOMPARE(state_of(*b->tick), "armed 1000.0");
    }

    void handler_calls_that_arrive_after_the_timer_is_gone_do_nothing() {
        b->start("w1");
        // Makes sure that there are calls waiting; with an empty queue the rest of the test would
        // show nothing.
        QVERIFY(b->queue.pending() > 0);
        // Lets the timer go while calls to its handlers are queued. They have to notice this and
        // return, which is why nothing is armed after the queue has run.
        b->pomodoro_timer.reset();
        b->queue.run_all();
        QVERIFY(!b->tick->is_armed() && !b->transition->is_armed());
    }
};

// The tests run on the fake timers and the bench's queue, so a core application without a window
// system is enough.
QTEST_GUILESS_MAIN(TestPomodoroTimer)
#include "tst_pomodoro_timer.moc"
