/*
 * Runs the commands that complete and restore a work item and checks their events, the state they
 * leave and the errors they raise. Completing an item with a running pomodoro goes through nested
 * commands: a normal pomodoro gets an interruption and is then voided by stopping the timer, while
 * a tracker or one in a long break is just stopped and ends as finished. Where a setup runs
 * commands before an event check, the recorded events are cleared in between, so that the list
 * holds what the tested command sent.
 */
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

using Setup = std::function<void(WorkflowFixture&)>;

const QString kReason = QStringLiteral("The item was marked completed before Pomodoro rang");

} // namespace

// Each row brings its own setup function through a QVariant, so the declaration must come before
// addColumn<Setup>.
Q_DECLARE_METATYPE(Setup)

class TestCompleteWorkitemStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void complete_with_running_pomodoro_data();
    void complete_with_running_pomodoro();
    void complete_refusals_data();
    void complete_refusals();
    void complete_with_pomodoro_but_idle_timer();
    void restore_data();
    void restore();
    void restore_refusals();
    void restore_leaves_the_running_timer_alone();
};

void TestCompleteWorkitemStrategy::complete_with_running_pomodoro_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("pomodoro_state");
    QTest::addColumn<int>("interruptions");

    const auto normal = [](WorkflowFixture& f) { f.workitem("b1", "w1", "Write", 1); };
    // The lambdas copy what they capture, because they run in the test slot, when this function
    // has returned and its locals are gone.
    const auto start = [normal](const QString& rest) -> Setup {
        return [normal, rest](WorkflowFixture& f) {
            normal(f);
            f.run<StartTimerStrategy>({"w1", "1500", rest}, at_second(0));
        };
    };
    // The ring comes at the planned end of work. With a rest of 300 the pomodoro then rests; with
    // "0" it is in a long break and still not complete, as the later BeforePomodoroComplete shows.
    const auto rung = [start](const QString& rest) -> Setup {
        return [start, rest](WorkflowFixture& f) {
            start(rest)(f);
            f.run<TimerRingInternalStrategy>({}, at_second(1500));
        };
    };
    const Setup tracking = [](WorkflowFixture& f) {
        f.workitem("b1", "w1", "Track")->add_pomodoro(1, 0, 0, POMODORO_TYPE_TRACKER, at_second(-5));
        f.run<StartTimerStrategy>({"w1"}, at_second(0));
    };

    // The order matters: the interruption is added while the pomodoro still runs, and then
    // StopTimer voids it. TimerRestComplete is sent between the two voided events even if the
    // timer was still in work.
    const QStringList interrupted_and_voided{"BeforeWorkitemComplete",
                                             "BeforeMessageProcessed(AddInterruption)",
                                             "BeforePomodoroInterrupted",
                                             "AfterPomodoroInterrupted",
                                             "AfterMessageProcessed(AddInterruption)",
                                             "BeforeMessageProcessed(StopTimer)",
                                             "BeforePomodoroVoided",
                                             "TimerRestComplete",
                                             "AfterPomodoroVoided",
                                             "AfterMessageProcessed(StopTimer)",
                                             "AfterWorkitemComplete"};
    // There is no AddInterruption here, since the pomodoro ends as finished and nothing is voided.
    const QStringList completed_only{"BeforeWorkitemComplete", "BeforeMessageProcessed(StopTimer)",
                                     "BeforePomodoroComplete", "TimerRestComplete",
                                     "AfterPomodoroComplete",  "AfterMessageProcessed(StopTimer)",
                                     "AfterWorkitemComplete"};

    QTest::newRow("never started")
        << Setup(normal) << "finished"
        << QStringList{"BeforeWorkitemComplete", "AfterWorkitemComplete"} << "new" << 0;
    QTest::newRow("in work") << start("300") << "finished" << interrupted_and_voided << "new" << 1;
    QTest::newRow("in rest") << rung("300") << "finished" << interrupted_and_voided << "new" << 1;
    QTest::newRow("canceled in work")
        << start("300") << "canceled" << interrupted_and_voided << "new" << 1;
    QTest::newRow("in a long break")
        << rung("0") << "finished" << completed_only << "finished" << 0;
    QTest::newRow("tracker") << tracking << "finished" << completed_only << "finished" << 0;
}

void TestCompleteWorkitemStrategy::complete_with_running_pomodoro() {
    QFETCH(Setup, setup);
    QFETCH(QString, target);
    QFETCH(QStringList, events);
    QFETCH(QString, pomodoro_state);
    QFETCH(int, interruptions);
    WorkflowFixture f;
    f.backlog("b1");
    setup(f);
    f.emitted.clear();
    const auto w = (*(*f.user)["b1"])["w1"];
    const auto p = w->values()[0];

    // Second 1600 lies inside a 300-second rest from 1500 to 1800. In the rows left in work no
    // ring was run, so the pomodoro is still voided although its 1500 seconds are over.
    const auto command =
        f.run<CompleteWorkitemStrategy>({"w1", target}, at_second(1600), Value(QStringLiteral("c")));

    QVERIFY(command->requires_sealing());
    QCOMPARE(f.events(), events);
    QCOMPARE(w->get_state(), target);
    QCOMPARE(w->get_work_end_date(), OptTimestamp(at_second(1600)));
    QCOMPARE(w->get_last_modified_date(), at_second(1600));
    QCOMPARE(p->get_state(), pomodoro_state);
    QCOMPARE(p->size(), interruptions);
    if (interruptions) {
        const auto interruption = p->values()[0];
        QCOMPARE(interruption->get_reason(), std::optional<QString>(kReason));
        QVERIFY(!interruption->get_duration());
        QVERIFY(!interruption->is_void());
    }
    QVERIFY(f.timer()->is_idling());
    const Params& payload = f.payload(events::BeforeWorkitemComplete);
    QCOMPARE(payload.at(u"target_state").to_string(), target);
    QCOMPARE(payload.at(u"workitem").item<Workitem>(), w);
    // The carry value "c" belongs to the outer command. Nested commands must not pass it on, so
    // their Before events carry none; BeforeMessageProcessed is left out of the check.
    for (const auto& e : f.emitted) {
        if (e.event.startsWith(u"Before") && e.event != events::BeforeMessageProcessed &&
            e.event != events::BeforeWorkitemComplete)
            QVERIFY(e.carry.is_none()); // the sub-commands' own events
    }
}

// The rows also fix the order of the checks: "done" with the state "bogus" is refused as sealed,
// so sealing is tested before the state. State names are case-sensitive, and another user's item
// gives the same message as one that does not exist.
void TestCompleteWorkitemStrategy::complete_refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    QTest::newRow("already sealed")
        << QStringList{"done", "finished"} << "Cannot complete already sealed workitem \"done\"";
    QTest::newRow("sealed before state")
        << QStringList{"done", "bogus"} << "Cannot complete already sealed workitem \"done\"";
    QTest::newRow("empty state") << QStringList{"w1", ""} << "Invalid workitem state: ";
    QTest::newRow("capitalised state")
        << QStringList{"w1", "Finished"} << "Invalid workitem state: Finished";
    QTest::newRow("missing") << QStringList{"nope", "finished"} << "Workitem \"nope\" not found";
    QTest::newRow("another user's") << QStringList{"w2", "finished"} << "Workitem \"w2\" not found";
    QTest::newRow("one parameter")
        << QStringList{"w1"} << "CompleteWorkitem is missing parameter 2";
}

void TestCompleteWorkitemStrategy::complete_refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 1);
    f.workitem("b1", "done", "Done")->seal("finished", at_second(-5));
    f.backlog("ob", WorkflowFixture::kOther);
    f.workitem("ob", "w2", "Theirs", 0, WorkflowFixture::kOther);
    // With a pomodoro running, a refusal that came too late would show up as a recorded event or
    // as a pomodoro no longer working.
    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));
    f.emitted.clear();

    QCOMPARE(error_of([&] { f.run<CompleteWorkitemStrategy>(params, at_second(10)); }), error);
    QVERIFY(f.emitted.isEmpty());
    QVERIFY(w->values()[0]->is_working()); // a running pomodoro keeps running
}

// A failure halfway is not rolled back: AddInterruption has gone through when StopTimer throws, so
// the interruption stays on the pomodoro, while the item, which is sealed after the nested
// commands, stays open.
void TestCompleteWorkitemStrategy::complete_with_pomodoro_but_idle_timer() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 1);
    // A pomodoro in work that the timer does not know of (not a state the commands make).
    w->values()[0]->start_work(at_second(0));
    // The command is made apart from its run so that it is still at hand after the throw, as the
    // expected message includes its sequence number.
    const auto command = f.make<CompleteWorkitemStrategy>({"w1", "finished"}, at_second(10));
    QCOMPARE(error_of([&] { command->execute(f.emit_event, *f.tenant); }),
             QStringLiteral("Cannot stop the timer at %1, because it is not running")
                 .arg(command->get_sequence()));
    QCOMPARE(f.events(),
             QStringList({"BeforeWorkitemComplete", "BeforeMessageProcessed(AddInterruption)",
                          "BeforePomodoroInterrupted", "AfterPomodoroInterrupted",
                          "AfterMessageProcessed(AddInterruption)",
                          "BeforeMessageProcessed(StopTimer)"}));
    QVERIFY(!w->is_sealed());
    QCOMPARE(w->values()[0]->size(), 1);
}

// An item that was started before it was sealed goes back to "running", one never started to
// "new".
void TestCompleteWorkitemStrategy::restore_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("sealed_as");
    QTest::addColumn<QString>("restored_to");

    QTest::newRow("finished with intervals") << true << "finished"
                                             << "running";
    QTest::newRow("canceled, never started") << false << "canceled"
                                             << "new";
}

void TestCompleteWorkitemStrategy::restore() {
    QFETCH(bool, started);
    QFETCH(QString, sealed_as);
    QFETCH(QString, restored_to);
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 2);
    if (started) {
        f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));
        // Stopping at 100, well before the 1500 seconds are over, voids the pomodoro, so it is
        // "new" again and the timer is idle when the item is completed at 200.
        f.run<StopTimerStrategy>({}, at_second(100));
    }
    f.run<CompleteWorkitemStrategy>({"w1", sealed_as}, at_second(200));
    f.emitted.clear();

    const auto command = f.run<RestoreWorkitemStrategy>({"w1", ""}, at_second(300), Value(1));

    QVERIFY(command->requires_sealing());
    QCOMPARE(f.events(), QStringList({"BeforeWorkitemRestore", "AfterWorkitemRestore"}));
    QCOMPARE(f.payload(events::AfterWorkitemRestore).at(u"workitem").item<Workitem>(), w);
    QCOMPARE(f.payload(events::AfterWorkitemRestore).at(u"carry"), Value(1));
    QCOMPARE(w->get_state(), restored_to);
    // Restoring clears the end date but keeps the start date, and the item is stamped with the
    // time of the restore.
    QCOMPARE(w->get_work_end_date(), OptTimestamp());
    QCOMPARE(w->get_work_start_date(), started ? OptTimestamp(at_second(0)) : OptTimestamp());
    QCOMPARE(w->get_last_modified_date(), at_second(300));
    QCOMPARE(w->values()[0]->get_state(), QStringLiteral("new"));
    QVERIFY(f.timer()->is_idling());
}

void TestCompleteWorkitemStrategy::restore_refusals() {
    WorkflowFixture f;
    f.backlog("b1");
    f.workitem("b1", "w1", "Write", 1);
    QCOMPARE(error_of([&] { f.run<RestoreWorkitemStrategy>({"w1"}); }),
             QStringLiteral("Cannot restore a workitem which is not sealed \"w1\""));
    // Starting the timer moves w1 from new to running, so the refusal is tried on both unsealed
    // states.
    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));
    f.emitted.clear();
    QCOMPARE(error_of([&] { f.run<RestoreWorkitemStrategy>({"w1"}); }),
             QStringLiteral("Cannot restore a workitem which is not sealed \"w1\""));
    QCOMPARE(error_of([&] { f.run<RestoreWorkitemStrategy>({"nope"}); }),
             QStringLiteral("Workitem \"nope\" not found"));
    QCOMPARE(error_of([&] { f.make<RestoreWorkitemStrategy>({}); }),
             QStringLiteral("RestoreWorkitem is missing parameter 1"));
    QVERIFY(f.emitted.isEmpty());
}

// Completing "done" at 100 frees the timer, which lets "busy" start at 200. Restoring "done" must
// then neither revive its pomodoro nor touch the timer.
void TestCompleteWorkitemStrategy::restore_leaves_the_running_timer_alone() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto done = f.workitem("b1", "done", "Done", 1);
    const auto busy = f.workitem("b1", "busy", "Busy", 1);
    f.run<StartTimerStrategy>({"done", "1500", "300"}, at_second(0));
    f.run<CompleteWorkitemStrategy>({"done", "finished"}, at_second(100));
    f.run<StartTimerStrategy>({"busy", "1500", "300"}, at_second(200));

    f.run<RestoreWorkitemStrategy>({"done"}, at_second(300));

    // An item can be "running" with no pomodoro running: the state says that work was started, not
    // that the timer is on it.
    QCOMPARE(done->get_state(), QStringLiteral("running"));
    QVERIFY(!done->has_running_pomodoro());
    QCOMPARE(f.timer()->get_running_workitem(), busy);
    QVERIFY(busy->values()[0]->is_working());
    // "busy" started at 200 with 1500 seconds of work, so its next change stays at 1700.
    QCOMPARE(f.timer()->get_next_state_change(), OptTimestamp(at_second(1700)));
}

QTEST_GUILESS_MAIN(TestCompleteWorkitemStrategy)
#include "tst_complete_workitem_strategy.moc"
