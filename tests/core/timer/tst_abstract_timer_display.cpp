// The display-mode machine shared by the timer views: which events move it to which mode, the
// refused changes, the continue item, and the texts and values that each tick hands the view.
// Handlers run later, from a queue, as on the desktop.

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/timer/abstract_timer_display.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"

#include "tests/core/timer/timer_fixture.h"

#include <QTest>

#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

// Offsets are seconds on the bench's clock, so at(1500) is the planned end of work for a 1500 s
// pomodoro started at at(0), and at(1800) the end of a 300 s rest after it.
Timestamp at(double seconds) {
    return day_at(seconds);
}

/// A view that records every hook call as one line.
class RecordingDisplay final : public AbstractTimerDisplay {
public:
    using AbstractTimerDisplay::AbstractTimerDisplay;

    // Keeps the pomodoro itself for identity checks and writes the rest as text. The numbers go
    // through float_repr, so 1500 is recorded as "1500.0" and the expected lines have to spell the
    // decimal.
    void tick(const std::shared_ptr<Pomodoro>& pomodoro, const QString& state_text, double my_value,
              double my_max, const QString& mode) override {
        ticked = pomodoro;
        calls << QStringLiteral("tick %1 | %2 | %3 | %4")
                     .arg(state_text, text::float_repr(my_value), text::float_repr(my_max), mode);
    }
    // Overwrites `ending` even with a null pointer. As the field also starts out null, a test that
    // expects none must count the "work_ending" lines as well to know the hook ran.
    void work_ending(const std::shared_ptr<Pomodoro>& pomodoro) override {
        ending = pomodoro;
        calls << QStringLiteral("work_ending");
    }
    // The leading word is what mode_changes() filters on; keep the two in step.
    void mode_changed(const QString& old_mode, const QString& new_mode) override {
        calls << QStringLiteral("mode_changed %1 %2").arg(old_mode, new_mode);
    }
    // The base class puts this name in front of its log line, which is why
    // an_accepted_change_is_announced_and_logged expects "focus:".
    QString display_name() const override { return QStringLiteral("focus"); }

    // Lets a test force a change with no source event behind it, which is the only way to reach
    // the refused pairs directly.
    void set_mode(const QString& mode) { _set_mode(mode); }
    // Runs the tick handler at whatever time the clock holds, without waiting for the pomodoro
    // timer to come round.
    void on_tick() { _on_tick(); }
    std::shared_ptr<Workitem> continue_workitem() const { return _continue_workitem; }
    std::shared_ptr<Pomodoro> last_pomodoro() const { return _last_pomodoro; }

    // The three hooks share one list, so a comparison also checks the order between them, for
    // example that "mode_changed" comes before the first tick of the new mode.
    QStringList calls;
    // Holds the pomodoro of the latest tick; it is not emptied when a test clears `calls`.
    std::shared_ptr<Pomodoro> ticked;
    std::shared_ptr<Pomodoro> ending;
};

using Setup = std::function<void(TimerBench&)>;

} // namespace

// Lets QVariant carry a Setup, which addColumn and QFETCH need for the table columns of that type.
// The macro belongs at global scope, so it stands after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Setup)

class TestAbstractTimerDisplay : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;
    // Declared after the bench because it is built on the bench's timer and holder; members are
    // destroyed in reverse order, so the display would go first even without cleanup().
    std::unique_ptr<RecordingDisplay> d;

    /// Runs `uid`'s running pomodoro to its end through the pomodoro timer.
    void run_pomodoro(const QString& uid, double from) {
        // The clock is set before the command so that the work is stamped as starting at `from`.
        b->clock.set(at(from));
        b->start(uid);
        // Handles the start before time moves on; the timers for this pomodoro are armed by a
        // queued handler, not by the command itself.
        b->queue.run_all();
        // 1860 is 1500 s of work, 300 s of rest and 60 s to spare, so both rings have been handled
        // on return.
        b->run_until(at(from + 1860));
    }

    // Drops the tick and notification lines but keeps the order, so tests that run through
    // hundreds of seconds can compare just the path through the modes.
    QStringList mode_changes() const { return d->calls.filter(QStringLiteral("mode_changed")); }

private Q_SLOTS:
    void init() {
        b = std::make_unique<TimerBench>();
        // The display exists before there is a source, so it lives through the source change and
        // the end of the replay and stands at "idle" when a test begins.
        d = std::make_unique<RecordingDisplay>(b->pomodoro_timer, b->holder);
        b->new_source();
        b->plan();
        // Forgets the lines recorded on the way to "idle"; a test's expected list starts with its
        // own first change.
        d->calls.clear();
    }
    void cleanup() {
        // The display is detached while the timer and the holder it was built on still exist.
        d.reset();
        b.reset();
    }

    // --- The mode machine ---

    void a_new_display_is_undefined_and_calls_no_hook() {
        // Needs a bench of its own, since init() has already taken the shared display past
        // "undefined".
        TimerBench fresh;
        RecordingDisplay display(fresh.pomodoro_timer, fresh.holder);
        QCOMPARE(display.mode(), "undefined");
        QVERIFY(display.calls.isEmpty());
        QVERIFY(!display.continue_workitem() && !display.last_pomodoro());
        // The first source: no change from "undefined" to "undefined"; its replay ends idle.
        fresh.source = fresh.holder->request_new_source();
        // Handles the source change alone. The source has not been started, so no replay has ended
        // and the mode must still be "undefined".
        fresh.queue.run_all();
        QVERIFY(display.calls.isEmpty());
        fresh.source->start();
        fresh.queue.run_all();
        QCOMPARE(display.calls, (QStringList{"mode_changed undefined idle"}));
    }

    void setting_the_mode_already_held_does_nothing() {
        QCOMPARE(d->mode(), "idle");
        LogCapture logs;
        // The check for an equal mode has to come before both the hook and the log line, since
        // neither may show a trace of the call.
        d->set_mode("idle");
        QVERIFY(d->calls.isEmpty());
        QVERIFY(logs.lines().isEmpty());
    }

    void an_accepted_change_is_announced_and_logged() {
        LogCapture logs;
        d->set_mode("working"); // no pomodoro runs, so no tick
        QCOMPARE(d->calls, (QStringList{"mode_changed idle working"}));
        QCOMPARE(logs.lines(), (QStringList{"DEBUG lw.core.abstract_timer_display: focus: Timer "
                                            "display mode changed from idle to working"}));
    }

    // The six pairs follow two rules: neither kind of rest leads to "working" or to the other
    // kind, and "ready" cannot follow "idle" or "undefined". every_other_change_is_accepted lists
    // the same six, so a changed rule has to be entered in both places.
    void refused_changes_data() {
        QTest::addColumn<QString>("old_mode");
        QTest::addColumn<QString>("new_mode");
        QTest::newRow("resting to working") << "resting"
                                            << "working";
        QTest::newRow("long-resting to working") << "long-resting"
                                                 << "working";
        QTest::newRow("long-resting to resting") << "long-resting"
                                                 << "resting";
        QTest::newRow("resting to long-resting") << "resting"
                                                 << "long-resting";
        QTest::newRow("idle to ready") << "idle"
                                       << "ready";
        QTest::newRow("undefined to ready") << "undefined"
                                            << "ready";
    }
    void refused_changes() {
        QFETCH(QString, old_mode);
        QFETCH(QString, new_mode);
        TimerBench fresh; // no source: entering a timed mode ticks nothing
        RecordingDisplay display(fresh.pomodoro_timer, fresh.holder);
        // A new display can go from "undefined" to each old mode in the table in one step; for the
        // "undefined" row this call changes nothing.
        display.set_mode(old_mode);
        display.calls.clear();
        try {
            display.set_mode(new_mode);
            // QFAIL records the failure and returns from the function. It throws nothing, so the
            // catch below cannot hide it.
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Encountered impossible timer mode change from " + old_mode +
                                      " to " + new_mode);
        }
        // The refusal has to come before the mode is stored and before the hook runs, or the view
        // and the machine would disagree after the error.
        QCOMPARE(display.mode(), old_mode);
        QVERIFY(display.calls.isEmpty());
    }

    void every_other_change_is_accepted() {
        // Six modes make 36 ordered pairs; without the 6 equal and the 6 refused ones, 24 changes
        // are tried.
        const QStringList modes{"undefined", "idle", "working", "resting", "long-resting", "ready"};
        const QList<std::pair<QString, QString>> refused{
            {"resting", "working"},      {"long-resting", "working"}, {"long-resting", "resting"},
            {"resting", "long-resting"}, {"idle", "ready"},           {"undefined", "ready"}};
        // One bench serves all pairs. It has no source, so entering a timed mode adds no tick and
        // the expected list holds a single line.
        TimerBench fresh;
        for (const QString& from : modes) {
            for (const QString& to : modes) {
                if (from == to || refused.contains(std::pair<QString, QString>(from, to)))
                    continue;
                // A new display for each pair starts from "undefined", so no pair depends on the
                // one before it.
                RecordingDisplay display(fresh.pomodoro_timer, fresh.holder);
                // For a pair that starts at "ready" the way is "undefined", "working", "ready";
                // the direct step is one of the refused ones.
                if (from == "ready")
                    display.set_mode("working"); // "ready" is reached only from a run
                if (from != "undefined")
                    display.set_mode(from);
                display.calls.clear();
                display.set_mode(to);
                QCOMPARE(display.mode(), to);
                QCOMPARE(display.calls, QStringList("mode_changed " + from + " " + to));
            }
        }
    }

    void a_source_change_while_working_goes_back_to_undefined() {
        b->start("w1");
        b->queue.run_all();
        QCOMPARE(d->mode(), "working");
        d->calls.clear();
        // Two events reach the display here: the change of source, which takes it to "undefined",
        // and the end of the new replay, which finds an idle timer.
        b->new_source();
        QCOMPARE(mode_changes(),
                 (QStringList{"mode_changed working undefined", "mode_changed undefined idle"}));
        // Both pointers belong to the old source's tree and have to be dropped with it, or the
        // view would offer to continue an item the new source does not own.
        QVERIFY(!d->continue_workitem() && !d->last_pomodoro());
    }

    void entering_working_ticks_at_once() {
        b->start("w1");
        b->clock.set(at(0.4)); // the handler runs a little after the command
        b->queue.run_all();
        // The value is 1500 - 0.4 = 1499.6, and the text drops the fraction: 24:59, not 25:00. The
        // change is announced first, so a view can prepare for the mode before its first numbers
        // arrive.
        QCOMPARE(d->calls, (QStringList{"mode_changed idle working",
                                        "tick Focus: 24:59 left | 1499.6 | 1500.0 | working"}));
        QCOMPARE(d->ticked, b->pomodoro("w1"));
        QCOMPARE(d->continue_workitem(), b->workitem("w1"));
        QCOMPARE(d->last_pomodoro(), b->pomodoro("w1"));
    }

    void a_whole_pomodoro_leads_to_ready_then_the_last_one_to_idle() {
        run_pomodoro("w1", 0);
        QCOMPARE(mode_changes(),
                 (QStringList{"mode_changed idle working", "mode_changed working resting",
                              "mode_changed resting ready"}));
        // The planned item has two pomodoros. One is still startable after this run, so the end of
        // the rest leads to "ready" and the item is kept.
        QCOMPARE(d->continue_workitem(), b->workitem("w1"));
        QCOMPARE(d->last_pomodoro(), b->pomodoro("w1", 0));
        // Every second of the work and the rest reached the view.
        QCOMPARE(d->calls.filter("tick Focus").size(), 1500); // entering + 1499 ticks
        // Entering, the tick of the same second as the ring, and 299 more.
        QCOMPARE(d->calls.filter("tick Rest").size(), 301);
        d->calls.clear();

        // Starts at 2000, after the 1860 at which the first run stopped, so the clock does not go
        // backwards. This run begins from "ready" instead of "idle".
        run_pomodoro("w1", 2000);
        QCOMPARE(mode_changes(),
                 (QStringList{"mode_changed ready working", "mode_changed working resting",
                              "mode_changed resting idle"}));
        // Nothing startable is left, so there is no item to continue, yet the pomodoro that ran
        // last is still remembered.
        QVERIFY(!d->continue_workitem());
        QCOMPARE(d->last_pomodoro(), b->pomodoro("w1", 1));
    }

    void a_long_break_is_long_resting() {
        // A rest of "0" seconds stands for a long break without a planned end, not for a rest that
        // is over at once.
        b->start("w1", "1500", "0");
        b->queue.run_all();
        b->run_until(at(1500));
        QCOMPARE(mode_changes(),
                 (QStringList{"mode_changed idle working", "mode_changed working long-resting"}));
        // No ring ends a long break, so it takes a stop. The item still has a startable pomodoro,
        // hence "ready".
        b->source->execute<StopTimerStrategy>({});
        b->queue.run_all();
        QCOMPARE(mode_changes().last(), "mode_changed long-resting ready");
    }

    void a_stop_during_work_leads_to_ready() {
        b->start("w1");
        b->queue.run_all();
        // A stop at 100 s falls well inside the work. The mode goes straight from "working" to
        // "ready", with no rest in between.
        b->clock.set(at(100));
        b->source->execute<StopTimerStrategy>({});
        b->queue.run_all();
        QCOMPARE(mode_changes(),
                 (QStringList{"mode_changed idle working", "mode_changed working ready"}));
        QCOMPARE(d->continue_workitem(), b->workitem("w1"));
    }

    void completing_the_running_item_goes_straight_to_idle() {
        b->start("w1");
        b->queue.run_all();
        b->clock.set(at(100));
        // Its stop announces the end of the rest first, but by the time that is handled the
        // work item is sealed: no "ready" on the way.
        b->source->execute<CompleteWorkitemStrategy>({"w1", "finished"});
        b->queue.run_all();
        QCOMPARE(mode_changes(),
                 (QStringList{"mode_changed idle working", "mode_changed working idle"}));
        // A sealed item cannot be continued, although it had a second planned pomodoro.
        QVERIFY(!d->continue_workitem());
    }

    // Commands whose events are handled only after later commands have run (another program's
    // lines read in one batch, an automatic ring just before a start): each handler takes the
    // timer as it stands then, and the modes end where a restart would put them, without a
    // mode that shows what no longer runs.
    void handled_late_the_modes_follow_the_timer_as_it_stands_data() {
        // `before` runs with its events handled and sets the scene; `batch` runs its commands back
        // to back with the queue left waiting. `changes` lists the mode changes once that queue is
        // handled, and `continued` the uid of the item to continue, if any.
        QTest::addColumn<Setup>("before");
        QTest::addColumn<Setup>("batch");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("continued");
        const Setup nothing = [](TimerBench&) {};
        // Moves the clock relative to the present, so it serves both from 0 and from 1860. It
        // leaves the queue alone: the start and the stop are both still waiting when it returns.
        const Setup start_stop = [](TimerBench& b) {
            b.start("w1");
            b.clock.set(b.clock.now() + TimeSpan::from_seconds(600));
            b.source->execute<StopTimerStrategy>({});
        };
        // When the work start is handled the timer is already idle again, so "working" must not
        // flash up and the mode stays where it was.
        QTest::newRow("a pomodoro started and stopped")
            << nothing << start_stop << QStringList() << "";
        // The handler of the first start already finds the second run in progress. One change
        // covers both starts, and the stop between them must not show.
        QTest::newRow("started, stopped and started again")
            << nothing
            << Setup([start_stop](TimerBench& b) {
                   start_stop(b);
                   b.start("w1");
               })
            << QStringList{"mode_changed idle working"} << "w1";
        // The start and stop run at 1860 and 2460 but are handled together on an idle timer. The
        // display leaves "ready" for "idle" without passing through "working".
        QTest::newRow("started and stopped while the item was ready")
            << Setup([](TimerBench& b) {
                   b.start("w1");
                   b.queue.run_all();
                   b.run_until(at(1860));
               })
            << start_stop << QStringList{"mode_changed ready idle"} << "";
        // The rest ran out while the ring waited; the start rings it first.
        QTest::newRow("a start right after the ring of a rest that ran out")
            << Setup([](TimerBench& b) {
                   b.start("w1");
                   b.queue.run_all();
                   b.run_until(at(1600));
               })
            << Setup([](TimerBench& b) {
                   // The rest lasts from 1500 to 1800 and the scene stopped at 1600. Setting the
                   // clock directly fires no timer, so the rest is still open at 1900 when the
                   // start arrives.
                   b.clock.set(at(1900));
                   b.start("w1");
               })
            << QStringList{"mode_changed resting idle", "mode_changed idle working"} << "w1";
    }
    void handled_late_the_modes_follow_the_timer_as_it_stands() {
        QFETCH(Setup, before);
        QFETCH(Setup, batch);
        QFETCH(QStringList, changes);
        QFETCH(QString, continued);
        before(*b);
        d->calls.clear();
        // The queue must not run between these commands; handling each one at once would turn the
        // case into the ordinary order of events.
        batch(*b);
        b->queue.run_all();
        QCOMPARE(mode_changes(), changes);
        // Compares uids rather than pointers, because the table is filled before the items of this
        // bench exist.
        QCOMPARE(d->continue_workitem() ? d->continue_workitem()->get_uid() : QString(), continued);
    }

    void completing_or_deleting_another_item_changes_nothing() {
        b->start("w1");
        b->queue.run_all();
        b->source->execute<CompleteWorkitemStrategy>({"w2", "finished"});
        // Makes an item with no part in the running pomodoro, so that deleting it raises a
        // deletion event the display has to ignore.
        b->source->execute<CreateWorkitemStrategy>({"w3", "b1", "Other"});
        b->source->execute<DeleteWorkitemStrategy>({"w3"});
        b->queue.run_all();
        QCOMPARE(d->mode(), "working");
        QCOMPARE(d->continue_workitem(), b->workitem("w1"));
    }

    void deleting_the_continue_item_while_ready_goes_idle() {
        run_pomodoro("w1", 0);
        QCOMPARE(d->mode(), "ready");
        // "ready" means that there is an item to continue, so deleting that item has to end the
        // mode too.
        b->source->execute<DeleteWorkitemStrategy>({"w1"});
        b->queue.run_all();
        QCOMPARE(mode_changes().last(), "mode_changed ready idle");
        QVERIFY(!d->continue_workitem());
        QVERIFY(d->last_pomodoro()); // kept until the next source change
    }

    void removing_pomodoros_from_the_continue_item() {
        b->source->execute<AddPomodoroStrategy>({"w1", "1"}); // three in all
        b->start("w1");
        b->queue.run_all();
        // Of three pomodoros one is running and two are startable; this leaves one. Removal during
        // a run must not touch the mode, whatever is left.
        b->source->execute<RemovePomodoroStrategy>({"w1", "1"}); // while the timer runs
        b->queue.run_all();
        QCOMPARE(d->mode(), "working");
        // One startable pomodoro remains when the rest ends, so the display becomes "ready".
        b->run_until(at(1860));
        QCOMPARE(d->mode(), "ready");
        // The count of startable pomodoros goes from one to two and back to one, and "ready" has
        // to survive the removal.
        b->source->execute<AddPomodoroStrategy>({"w1", "1"});
        b->source->execute<RemovePomodoroStrategy>({"w1", "1"}); // one startable left
        b->queue.run_all();
        QCOMPARE(d->mode(), "ready");
        // The count drops from one to zero, and only now does a removal end "ready".
        b->source->execute<RemovePomodoroStrategy>({"w1", "1"}); // none left
        b->queue.run_all();
        QCOMPARE(mode_changes().last(), "mode_changed ready idle");
        QVERIFY(!d->continue_workitem());
    }

    void initialized_catches_up_in_the_middle_of_a_rest() {
        b->start("w1");
        b->queue.run_all();
        b->run_until(at(1530));
        // Built when the work start and the ring have long been handled, so initialized() has to
        // take the mode from the timer's state. It goes straight to "resting": 30 s of the rest
        // are gone, 270 s or 04:30 are left.
        RecordingDisplay late(b->pomodoro_timer, b->holder);
        late.initialized();
        QCOMPARE(late.calls, (QStringList{"mode_changed undefined resting",
                                          "tick Rest: 04:30 left | 270.0 | 300.0 | resting"}));
        // And it follows from then on.
        b->run_until(at(1800));
        QCOMPARE(late.mode(), "ready");
    }

    // --- Ticks ---

    void tick_texts_and_values_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<double>("tick_at");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("stored_mode");

        // The returned function runs later, in the test body, so it copies its arguments;
        // references to them would no longer be valid by then.
        const auto start = [](const QString& uid, const QString& work, const QString& rest) {
            return Setup([=](TimerBench& b) {
                b.start(uid, work, rest);
                b.queue.run_all();
            });
        };
        // Rings by command at exactly 1500 and handles the events there, so the rest is known to
        // start at 1500 whatever the tick time of the row.
        const auto rung = [](const QString& rest) {
            return Setup([=](TimerBench& b) {
                b.start("w1", "1500", rest);
                b.clock.set(at(1500));
                b.source->execute<TimerRingInternalStrategy>({}, false, at(1500));
                b.queue.run_all();
            });
        };
        QTest::newRow("focus") << start("w1", "1500", "300") << 0.4
                               << "tick Focus: 24:59 left | 1499.6 | 1500.0 | working"
                               << "working";
        // The text rounds down to 00:00 while the value still holds the last 0.5 s; a view must
        // not take the text as a sign that work is over.
        QTest::newRow("focus, last half second")
            << start("w1", "1500", "300") << 1499.5
            << "tick Focus: 00:00 left | 0.5 | 1500.0 | working"
            << "working";
        // Minutes are not carried into hours when counting down: 6000 s read 100:00.
        QTest::newRow("focus, 100 minutes") << start("w1", "6000", "300") << 0.0
                                            << "tick Focus: 100:00 left | 6000.0 | 6000.0 | working"
                                            << "working";
        QTest::newRow("rest") << rung("300") << 1530.0
                              << "tick Rest: 04:30 left | 270.0 | 300.0 | resting"
                              << "resting";
        // A tracker counts up: 3723.5 s is 1 h, 2 min and 3.5 s, shown without the fraction. It
        // has no planned length, so the maximum is 0.0. The view is told "tracking", but the
        // machine itself stays in "working".
        QTest::newRow("tracking") << start("w2", "", "") << 3723.5
                                  << "tick Tracking: 1:02:03 | 3723.5 | 0.0 | tracking"
                                  << "working";
        // 90061 s is one day of 86400 s plus 3661 s, which is 1:01:01.
        QTest::newRow("tracking over a day")
            << start("w2", "", "") << 90061.0
            << "tick Tracking: 1 day, 1:01:01 | 90061.0 | 0.0 | tracking"
            << "working";
        // The break began at 1500, so at 2220 it has lasted 720 s. Like tracking it counts up
        // against a maximum of 0.0.
        QTest::newRow("long break")
            << rung("0") << 2220.0 << "tick Long break: 0:12:00 | 720.0 | 0.0 | long-resting"
            << "long-resting";
    }
    void tick_texts_and_values() {
        QFETCH(Setup, setup);
        QFETCH(double, tick_at);
        setup(*b);
        b->clock.set(at(tick_at));
        d->calls.clear();
        d->on_tick();
        // value(0) gives an empty text when no call was made, so a missing tick fails the
        // comparison instead of reading past the end of the list.
        QTEST(d->calls.value(0), "expected");
        QTEST(d->mode(), "stored_mode");
        QCOMPARE(d->calls.size(), 1);
    }

    // The machine slept through the end of work: the pomodoro timer rings late, and the rest
    // still ends at its planned end. Every view counts down to that end, from the first tick.
    void a_late_ring_counts_down_to_the_planned_end_of_rest() {
        b->start("w1");
        b->queue.run_all();
        QVERIFY(b->transition->is_armed());
        // 48 s after the planned end of work. The clock is set by hand so that nothing rings on
        // the way, and the armed transition is then fired late.
        b->clock.set(at(1548));
        d->calls.clear();
        b->transition->fire();
        b->queue.run_all();
        QCOMPARE(d->calls, (QStringList{"mode_changed working resting",
                                        "tick Rest: 04:12 left | 252.0 | 300.0 | resting"}));
        // The ring's own time stays the rest's start.
        QCOMPARE(b->pomodoro("w1")->get_rest_start_date(), at(1548));
        QCOMPARE(b->timer_data()->get_last_state_change(), at(1548));
        // The countdown still aims at 1500 + 300 = 1800, so 10 s are left at 1790. Counting from
        // the late ring would show 58.
        b->clock.set(at(1790));
        d->calls.clear();
        d->on_tick();
        QCOMPARE(d->calls, QStringList{"tick Rest: 00:10 left | 10.0 | 300.0 | resting"});
        // Just short of the planned end the rest still runs; the ring at 1800 then ends it, 252 s
        // after the late start.
        b->run_until(at(1799.9));
        QCOMPARE(d->mode(), "resting");
        b->run_until(at(1800));
        QCOMPARE(d->mode(), "ready");
    }

    void a_tick_without_a_running_pomodoro_calls_nothing_and_changes_nothing() {
        const auto timer = b->timer_data();
        const auto modified = timer->get_last_modified_date();
        // The clock has moved, so a tick that wrote to the timer data would show up as a new
        // modification date.
        b->clock.set(at(50));
        d->on_tick();
        QVERIFY(d->calls.isEmpty());
        QCOMPARE(timer->get_last_modified_date(), modified);
        QCOMPARE(timer->get_remaining_duration(), 0.0);
    }

    void a_counter_pomodoro_never_ticks() {
        b->source->execute<AddPomodoroStrategy>({"w2", "1", "counter"});
        b->queue.run_all();
        // The counter was added after the planned pomodoros, so it is the last one of the item.
        const auto counter = b->workitem("w2")->values().last();
        b->timer_data()->work(counter, 0, at(0)); // no command runs a counter
        d->on_tick();
        QVERIFY(d->calls.isEmpty());
    }

    void the_pomodoro_timer_ticks_reach_the_view() {
        b->start("w1");
        b->queue.run_all();
        d->calls.clear();
        // Two ticks are due, at 1 s and 2 s, leaving 1499 s and 1498 s.
        b->run_until(at(2));
        QCOMPARE(d->calls, (QStringList{"tick Focus: 24:59 left | 1499.0 | 1500.0 | working",
                                        "tick Focus: 24:58 left | 1498.0 | 1500.0 | working"}));
    }

    // --- Notification ---

    void work_ending_gets_the_pomodoro_that_runs_when_it_is_handled() {
        b->start("w1");
        b->queue.run_all();
        // The notification is due 60 s before the end of work: 1500 - 60 = 1440.
        b->run_until(at(1440));
        QCOMPARE(d->calls.filter("work_ending").size(), 1);
        QCOMPARE(d->ending, b->pomodoro("w1"));
    }

    void work_ending_gets_none_once_the_timer_went_idle() {
        b->start("w1");
        b->queue.run_all();
        b->clock.set(at(1440));
        b->notification->fire();
        // The notification has been sent but waits in the queue. The handler looks at the timer
        // only when it runs, and finds no pomodoro there.
        b->source->execute<StopTimerStrategy>({}); // before the notification is handled
        b->queue.run_all();
        QCOMPARE(d->calls.filter("work_ending").size(), 1);
        QVERIFY(!d->ending);
    }

    // --- Kill ---

    void a_killed_display_hears_nothing_more() {
        b->start("w1"); // its events wait in the queue
        d->kill();
        // The second call checks that detaching twice does no harm.
        d->kill();
        const QStringList display_events{"TimerWorkStart",      "TimerWorkComplete",
                                         "TimerRestComplete",   "AfterWorkitemComplete",
                                         "AfterWorkitemDelete", "AfterPomodoroRemove"};
        for (const QString& event : display_events)
            QCOMPARE(b->source->handler_count(event).first, 0);
        // These events were queued while the display was still connected; removing its handlers is
        // not enough, the waiting calls must be dropped too.
        b->queue.run_all();
        b->run_until(at(1860));
        // A killed display must not connect itself to a new source either, which the second round
        // of handler counts checks.
        b->new_source();
        QVERIFY(d->calls.isEmpty());
        // The mode stays as it was at the moment of the kill, although a whole pomodoro and a
        // source change have gone by.
        QCOMPARE(d->mode(), "idle");
        for (const QString& event : display_events)
            QCOMPARE(b->source->handler_count(event).first, 0);
        QCOMPARE(b->source->handler_count("SourceMessagesProcessed").first, 1); // the timer's
        QCOMPARE(b->pomodoro_timer->handler_count(PomodoroTimer::TimerTick).first, 0);
    }

    void a_preview_without_a_timer_follows_the_source() {
        RecordingDisplay preview(nullptr, b->holder);
        preview.initialized();
        QCOMPARE(preview.calls, (QStringList{"mode_changed undefined idle"}));
        b->start("w1");
        b->queue.run_all();
        // Over these 3 s the calls are "undefined" to "idle", "idle" to "working" and the one
        // entering tick.
        b->run_until(at(3));
        // The mode follows; only the entering tick comes, no timer ticks.
        QCOMPARE(preview.calls.size(), 3);
        QCOMPARE(preview.mode(), "working");
    }

    void a_display_destroyed_with_calls_pending_is_not_called() {
        auto gone = std::make_unique<RecordingDisplay>(b->pomodoro_timer, b->holder);
        gone->initialized();
        // The work start must be waiting in the queue before the display goes, or there would be
        // no pending call to test.
        b->start("w1");
        gone.reset();       // without kill(): its destructor detaches it
        b->queue.run_all(); // ASan reports any call that reached it
        // The shared display listens to the same source and still gets the event, so detaching one
        // display leaves the others connected.
        QCOMPARE(d->mode(), "working");
    }
};

// Needs no windowing system, only a core application. The class with Q_OBJECT is defined in this
// source file, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestAbstractTimerDisplay)
#include "tst_abstract_timer_display.moc"
