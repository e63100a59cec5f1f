/*
 * Checks the commands that add pomodoros to a work item, remove them and record interruptions.
 * Parameters are tested in two stages: make only constructs a command and catches malformed text
 * and counts beyond the fixed limit, while run also executes it against the tree and catches what
 * depends on the state. Refused runs must record no event. The running and finished states the
 * commands depend on are set up either directly on the objects, which records nothing, or through
 * timer commands, whose events a test clears when they would get in the way.
 */
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestPomodoroStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void add_pomodoro_data();
    void add_pomodoro();
    void add_pomodoro_refusals_data();
    void add_pomodoro_refusals();
    void add_pomodoro_reads_settings_before_any_event();
    void add_pomodoro_parameters_data();
    void add_pomodoro_parameters();

    void remove_pomodoro_data();
    void remove_pomodoro();
    void remove_pomodoro_refusals();

    void add_interruption_parameters_data();
    void add_interruption_parameters();
    void add_interruption_on_running_pomodoro();
    void add_interruption_in_rest();
    void add_interruption_refusals_data();
    void add_interruption_refusals();
};

// --- AddPomodoro ---

void TestPomodoroStrategies::add_pomodoro_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("work");
    QTest::addColumn<double>("rest");
    QTest::addColumn<bool>("planned");

    // The work item already has three pomodoros, so numbering goes on at 4. The durations are the
    // default settings, 1500 and 300 seconds.
    QTest::newRow("two normal, default type")
        << QStringList{"w1", "2"} << false << QStringList{"Pomodoro 4", "Pomodoro 5"} << "normal"
        << 1500.0 << 300.0 << true;
    QTest::newRow("tracker ignores the settings")
        << QStringList{"w1", "1", "tracker"} << false << QStringList{"Pomodoro 4"} << "tracker"
        << 0.0 << 0.0 << true;
    // Blanks around the count and a leading plus sign are accepted.
    QTest::newRow("counter") << QStringList{"w1", " +1 ", "counter"} << false
                             << QStringList{"Pomodoro 4"} << "counter" << 0.0 << 0.0 << true;
    // A pomodoro added after the work item has started counts as unplanned, which is the
    // difference from the first row.
    QTest::newRow("running work item gets unplanned ones")
        << QStringList{"w1", "1", "normal"} << true << QStringList{"Pomodoro 4"} << "normal"
        << 1500.0 << 300.0 << false;
}

void TestPomodoroStrategies::add_pomodoro() {
    QFETCH(QStringList, params);
    QFETCH(bool, running);
    QFETCH(QStringList, names);
    QFETCH(QString, type);
    QFETCH(double, work);
    QFETCH(double, rest);
    QFETCH(bool, planned);
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 3);
    // Starts the work item alone, without the timer or a pomodoro, as its state is what decides
    // between planned and unplanned.
    if (running)
        w->start(at_second(-100));

    f.run<AddPomodoroStrategy>(params, at_second(0), Value(QStringLiteral("c")));

    QCOMPARE(f.events(), QStringList({"BeforePomodoroAdd", "AfterPomodoroAdd"}));
    const Params& payload = f.payload(events::BeforePomodoroAdd);
    QCOMPARE(payload.keys(),
             QStringList({"workitem", "num_pomodoros", "pomodoro_type", "event", "carry"}));
    QCOMPARE(payload.at(u"workitem").item<Workitem>(), w);
    // The payload holds the count as a number, although the parameter came in as text such as " +1
    // ".
    QCOMPARE(payload.at(u"num_pomodoros").to_int(), qint64(names.size()));
    QCOMPARE(payload.at(u"pomodoro_type").to_string(), type);
    QCOMPARE(w->size(), 3 + names.size());
    // The first three entries were there before the command, so the new ones begin at index 3.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto p = w->values()[3 + i];
        QCOMPARE(p->get_name(), names[i]);
        QCOMPARE(p->get_type(), type);
        QCOMPARE(p->get_state(), QStringLiteral("new"));
        QCOMPARE(p->is_planned(), planned);
        QCOMPARE(p->get_create_date(), at_second(0));
        // The work duration is compared for normal and tracker pomodoros and the rest duration for
        // normal ones, so the zeros in the other columns are fillers.
        if (type != POMODORO_TYPE_COUNTER)
            QCOMPARE(p->get_work_duration(), work);
        if (type == POMODORO_TYPE_NORMAL)
            QCOMPARE(p->get_rest_duration(), rest);
    }
    QCOMPARE(w->get_last_modified_date(), at_second(0));
}

void TestPomodoroStrategies::add_pomodoro_refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    QTest::newRow("zero") << QStringList{"w1", "0"} << "Cannot add 0 pomodoro";
    QTest::newRow("negative") << QStringList{"w1", "-2"} << "Cannot add -2 pomodoro";
    // A count of 1000 passes when the command is constructed, as it does not exceed the limit by
    // itself. It fails in the run, where the pomodoro already present makes it 1 + 1000 = 1001.
    QTest::newRow("beyond what the work item holds")
        << QStringList{"w1", "1000"}
        << "Cannot add 1000 pomodoros to workitem \"w1\": it has 1, and a workitem holds at "
           "most 1000";
    // Types are compared with their case, so "Normal" is not taken for "normal".
    QTest::newRow("capitalised type")
        << QStringList{"w1", "1", "Normal"} << "Unsupported pomodoro type: Normal";
    // The default type stands in for a parameter that is left out, not for one that is present and
    // empty.
    QTest::newRow("empty type") << QStringList{"w1", "1", ""} << "Unsupported pomodoro type: ";
    // This row and the next fix the order of the checks: the count first, then the type, then the
    // work item. Each has two faults, and the message has to name the earlier one.
    QTest::newRow("count before type")
        << QStringList{"w1", "0", "bogus"} << "Cannot add 0 pomodoro";
    QTest::newRow("type before work item")
        << QStringList{"nope", "1", "bogus"} << "Unsupported pomodoro type: bogus";
    QTest::newRow("missing work item") << QStringList{"nope", "1"} << "Workitem \"nope\" not found";
    QTest::newRow("another user's work item")
        << QStringList{"w2", "1"} << "Workitem \"w2\" not found";
    QTest::newRow("sealed") << QStringList{"done", "1"} << "Workitem \"done\" is sealed";
}

void TestPomodoroStrategies::add_pomodoro_refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("b1");
    f.workitem("b1", "w1", "Write", 1);
    // Sealed directly on the object, so the set-up leaves no event that the check for an empty
    // list would trip over.
    f.workitem("b1", "done", "Done")->seal("finished", at_second(-10));
    f.backlog("ob", WorkflowFixture::kOther);
    f.workitem("ob", "w2", "Theirs", 0, WorkflowFixture::kOther);
    const QString before = f.tenant->dump();

    QCOMPARE(error_of([&] { f.run<AddPomodoroStrategy>(params); }), error);
    QVERIFY(f.emitted.isEmpty());
    QCOMPARE(f.tenant->dump(), before);
}

void TestPomodoroStrategies::add_pomodoro_reads_settings_before_any_event() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write");
    // The setting is stored as text and accepted as it is. It is only parsed when a normal
    // pomodoro is added, and that has to happen before the first event, or receivers would be told
    // of an addition that then fails.
    f.settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("soon")}});

    QCOMPARE(error_of([&] {
                 f.run<AddPomodoroStrategy>({"w1", "1"});
             }),
             QStringLiteral("Not a number of seconds: \"soon\""));
    QVERIFY(f.emitted.isEmpty());
    QCOMPARE(w->size(), 0);
    // The other types do not read the settings at all.
    f.run<AddPomodoroStrategy>({"w1", "1", "tracker"});
    QCOMPARE(w->size(), 1);

    // The durations come from the settings in force when the command runs.
    f.settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("600")},
                     {S::POMODORO_DEFAULT_REST_DURATION, QStringLiteral("120")}});
    f.run<AddPomodoroStrategy>({"w1", "1"});
    // Index 0 is the tracker added above, so the pomodoro with the changed durations is at index
    // 1.
    QCOMPARE(w->values()[1]->get_work_duration(), 600.0);
    QCOMPARE(w->values()[1]->get_rest_duration(), 120.0);
}

void TestPomodoroStrategies::add_pomodoro_parameters_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    QTest::newRow("word") << QStringList{"w1", "two"} << "Not a whole number: \"two\"";
    QTest::newRow("empty") << QStringList{"w1", ""} << "Not a whole number: \"\"";
    // The count must be written as a whole number, so even a fraction of zero is refused.
    QTest::newRow("fraction") << QStringList{"w1", "1.0"} << "Not a whole number: \"1.0\"";
    // A number too large for 64 bits gets the same message as text that is no number, whereas a
    // large one that still fits is measured against the limit of 1000.
    QTest::newRow("beyond 64 bits") << QStringList{"w1", "99999999999999999999"}
                                    << "Not a whole number: \"99999999999999999999\"";
    QTest::newRow("one parameter") << QStringList{"w1"} << "AddPomodoro is missing parameter 2";
    // A count that would make a start allocate without end is refused before anything runs.
    QTest::newRow("beyond what a work item holds")
        << QStringList{"w1", "1001"} << "Cannot add 1001 pomodoros: a workitem holds at most 1000";
    QTest::newRow("beyond a pomodoro number")
        << QStringList{"w1", "1000000000"}
        << "Cannot add 1000000000 pomodoros: a workitem holds at most 1000";
}

void TestPomodoroStrategies::add_pomodoro_parameters() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    // make does not execute the command, and the fixture has no work item, so these errors come
    // from the parameters alone.
    QCOMPARE(error_of([&] { f.make<AddPomodoroStrategy>(params); }), error);
    // Construction succeeds although no "w1" exists, because the work item is only looked up in
    // the run.
    const auto command = f.make<AddPomodoroStrategy>({"w1", "1"});
    QVERIFY(!command->requires_sealing());
    QCOMPARE(command->get_workitem_uid(), QStringLiteral("w1"));
}

// --- RemovePomodoro ---

void TestPomodoroStrategies::remove_pomodoro_data() {
    // The work item's pomodoros by state ("f" finished, "w" in work, "n" new), the count, and
    // the positions removed in the order chosen, or the error.
    QTest::addColumn<QString>("states");
    // The count is kept apart from the removed positions, since a refused row asks for some
    // pomodoros and removes none.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QString>("error");

    QTest::newRow("last one") << "fnn" << 1 << QList<int>{2} << QString();
    // Pomodoros are picked from the end towards the front, so of "fnn" position 2 goes first and
    // then position 1.
    QTest::newRow("last two, last first") << "fnn" << 2 << QList<int>{2, 1} << QString();
    // A count above the supply is refused as a whole: two new pomodoros are there, three are asked
    // for, and both stay.
    QTest::newRow("too many") << "fnn" << 3 << QList<int>()
                              << "Only 2 pomodoro is available, cannot remove 3";
    // The finished pomodoro at position 1 is skipped and the search goes on to the new one at
    // position 0.
    QTest::newRow("passes over a finished one") << "nf" << 1 << QList<int>{0} << QString();
    // Neither the finished nor the running pomodoro counts as available, which leaves one of the
    // three.
    QTest::newRow("passes over a running one")
        << "fwn" << 2 << QList<int>() << "Only 1 pomodoro is available, cannot remove 2";
    QTest::newRow("nothing startable")
        << "f" << 1 << QList<int>() << "Only 0 pomodoro is available, cannot remove 1";
    QTest::newRow("zero") << "n" << 0 << QList<int>() << "Cannot remove 0 pomodoro";
}

void TestPomodoroStrategies::remove_pomodoro() {
    QFETCH(QString, states);
    QFETCH(int, count);
    QFETCH(QList<int>, removed);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("b1");
    // One pomodoro for each letter, so a position in the string is also a position in the work
    // item.
    const auto w = f.workitem("b1", "w1", "Write", int(states.size()));
    // Keeps the original order, so the positions in "removed" can still be resolved once the work
    // item has lost entries.
    const auto pomodoros = w->values();
    for (qsizetype i = 0; i < states.size(); ++i) {
        if (states[i] == u'n')
            continue;
        // Both "w" and "f" begin with work. "w" stays there, while "f" goes on through rest and is
        // then sealed.
        pomodoros[i]->start_work(at_second(-100));
        if (states[i] == u'f') {
            pomodoros[i]->start_rest(at_second(-90));
            pomodoros[i]->seal(at_second(-80));
        }
    }

    // One lambda serves both outcomes: error_of calls it where a refusal is expected, and it is
    // called directly otherwise.
    const auto run = [&] { f.run<RemovePomodoroStrategy>({"w1", QString::number(count)}, at_second(0)); };
    if (!error.isEmpty()) {
        QCOMPARE(error_of(run), error);
        QVERIFY(f.emitted.isEmpty());
        QCOMPARE(w->size(), states.size());
        return;
    }
    run();

    QCOMPARE(f.events(), QStringList({"BeforePomodoroRemove", "AfterPomodoroRemove"}));
    // The payload lists the removed pomodoros in the order they were chosen, last first, and still
    // hands out the objects after they have left the work item.
    const ValueList chosen = f.payload(events::AfterPomodoroRemove).at(u"pomodoros").to_list();
    QCOMPARE(chosen.size(), removed.size());
    for (qsizetype i = 0; i < removed.size(); ++i) {
        QCOMPARE(chosen[i].item<Pomodoro>(), pomodoros[removed[i]]);
        QVERIFY(!w->contains(pomodoros[removed[i]]->get_uid()));
    }
    QCOMPARE(w->size(), states.size() - removed.size());
    QCOMPARE(w->get_last_modified_date(), at_second(0));
}

void TestPomodoroStrategies::remove_pomodoro_refusals() {
    WorkflowFixture f;
    f.backlog("b1");
    // Two new pomodoros are there and one is asked for, so the seal is the only reason to refuse.
    f.workitem("b1", "done", "Done", 2)->seal("canceled", at_second(-10));
    QCOMPARE(error_of([&] {
                 f.run<RemovePomodoroStrategy>({"done", "1"});
             }),
             QStringLiteral("Workitem \"done\" is sealed"));
    QCOMPARE(error_of([&] {
                 f.run<RemovePomodoroStrategy>({"nope", "1"});
             }),
             QStringLiteral("Workitem \"nope\" not found"));
    // The count is checked before the work item is looked for.
    QCOMPARE(error_of([&] {
                 f.run<RemovePomodoroStrategy>({"nope", "-1"});
             }),
             QStringLiteral("Cannot remove -1 pomodoro"));
    // Text that is not a number already fails in make, whereas -1 above is well formed and is
    // refused in the run.
    QCOMPARE(error_of([&] {
                 f.make<RemovePomodoroStrategy>({"nope", "x"});
             }),
             QStringLiteral("Not a whole number: \"x\""));
    QVERIFY(f.emitted.isEmpty());
    // Removing requires sealing, while adding does not; the check works on a constructed command,
    // before "w1" exists.
    QVERIFY(f.make<RemovePomodoroStrategy>({"w1", "1"})->requires_sealing());

    // A voided pomodoro is new again and goes with its interruptions.
    const auto w = f.workitem("b1", "w1", "Write", 1);
    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));
    // Voiding puts the running pomodoro back to "new", so the removal that follows counts it as
    // available.
    f.run<VoidPomodoroStrategy>({"w1"}, at_second(10));
    f.run<RemovePomodoroStrategy>({"w1", "1"}, at_second(20));
    QCOMPARE(w->size(), 0);
}

// --- AddInterruption ---

void TestPomodoroStrategies::add_interruption_parameters_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("duration_us"); // -1: no duration
    QTest::addColumn<QString>("error");

    QTest::newRow("no duration") << QStringList{"w1", "phone"} << "phone" << qint64(-1)
                                 << QString();
    // An empty duration means the same as none, unlike the lone blank further down, which is
    // refused.
    QTest::newRow("empty duration")
        << QStringList{"w1", "phone", ""} << "phone" << qint64(-1) << QString();
    // Seconds are turned into microseconds: 90 becomes 90,000,000.
    QTest::newRow("whole") << QStringList{"w1", "phone", "90"} << "phone" << qint64(90'000'000)
                           << QString();
    QTest::newRow("fraction") << QStringList{"w1", "phone", "90.5"} << "phone" << qint64(90'500'000)
                              << QString();
    // The value is half a microsecond, exactly between 0 and 1, and goes to the even neighbour 0.
    QTest::newRow("microseconds, halves to even")
        << QStringList{"w1", "x", "0.0000005"} << "x" << qint64(0) << QString();
    // The blanks are ignored and the exponent is read, so " 1e2 " gives 100 seconds.
    QTest::newRow("exponent and blanks")
        << QStringList{"w1", "x", " 1e2 "} << "x" << qint64(100'000'000) << QString();
    // The reason must be present but may be empty.
    QTest::newRow("empty reason") << QStringList{"w1", ""} << "" << qint64(-1) << QString();
    QTest::newRow("word") << QStringList{"w1", "x", "long"} << "" << qint64(-1)
                          << "Not a number of seconds: \"long\"";
    QTest::newRow("lone blank") << QStringList{"w1", "x", " "} << "" << qint64(-1)
                                << "Not a number of seconds: \" \"";
    // "inf" can be read as a number, so it gets a message of its own instead of the one for
    // unreadable text.
    QTest::newRow("inf") << QStringList{"w1", "x", "inf"} << "" << qint64(-1)
                         << "Not a finite number of seconds: \"inf\"";
    // The value is finite, but 1e18 seconds are 1e24 microseconds, far beyond the roughly 9.2e18 a
    // signed 64-bit count can hold.
    QTest::newRow("too large for a span") << QStringList{"w1", "x", "1e18"} << "" << qint64(-1)
                                          << "Number of seconds out of range: \"1e18\"";
    QTest::newRow("one parameter")
        << QStringList{"w1"} << "" << qint64(-1) << "AddInterruption is missing parameter 2";
}

void TestPomodoroStrategies::add_interruption_parameters() {
    QFETCH(QStringList, params);
    QFETCH(QString, reason);
    QFETCH(qint64, duration_us);
    QFETCH(QString, error);
    WorkflowFixture f;
    // Rows with an error stop here, as no command is constructed and their reason and duration are
    // fillers.
    if (!error.isEmpty()) {
        QCOMPARE(error_of([&] { f.make<AddInterruptionStrategy>(params); }), error);
        return;
    }
    const auto command = f.make<AddInterruptionStrategy>(params);
    QCOMPARE(command->get_reason(), reason);
    if (duration_us < 0)
        QVERIFY(!command->get_duration().has_value());
    else
        QCOMPARE(command->get_duration()->microseconds(), duration_us);
    QVERIFY(command->requires_sealing());
}

void TestPomodoroStrategies::add_interruption_on_running_pomodoro() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 3);
    // The first pomodoro is worked, rested and sealed by hand, so starting the timer takes the
    // second one. The interruption then has to find the running pomodoro and not simply the first.
    w->values()[0]->start_work(at_second(-3000));
    w->values()[0]->start_rest(at_second(-1500));
    w->values()[0]->seal(at_second(-1200));
    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));
    f.emitted.clear();
    const auto p = w->values()[1];

    // Only this first command is given a carry, which is why "carry" is among the keys of its
    // payload below.
    f.run<AddInterruptionStrategy>({"w1", "door"}, at_second(100), Value(3));
    f.run<AddInterruptionStrategy>({"w1", "Pomodoro voided: cat", "30"}, at_second(200));

    QCOMPARE(f.events(), QStringList({"BeforePomodoroInterrupted", "AfterPomodoroInterrupted",
                                      "BeforePomodoroInterrupted", "AfterPomodoroInterrupted"}));
    const Params& first = f.emitted[0].params;
    QCOMPARE(first.keys(),
             QStringList({"workitem", "pomodoro", "reason", "duration", "event", "carry"}));
    QCOMPARE(first.at(u"pomodoro").item<Pomodoro>(), p);
    // The key is in the payload even when no duration was given, holding none, so a receiver can
    // read it without testing for it.
    QVERIFY(first.at(u"duration").is_none());
    QCOMPARE(p->size(), 2);
    QCOMPARE(p->values()[0]->get_reason(), std::optional<QString>(QStringLiteral("door")));
    QVERIFY(!p->values()[0]->is_void());
    QCOMPARE(p->values()[0]->get_create_date(), at_second(100));
    QCOMPARE(p->values()[1]->get_duration(), std::optional<TimeSpan>(TimeSpan::from_seconds(30)));
    // The reason given begins with "Pomodoro voided", and that is enough for is_void to hold
    // although the void flag is not set. The reason "door" does not have this effect.
    QVERIFY(p->values()[1]->is_void());
    QVERIFY(!p->values()[1]->get_void_flag());
    // Recording an interruption, even one that reads like a voiding, leaves the pomodoro and the
    // timer in work.
    QVERIFY(p->is_working());
    QCOMPARE(p->get_last_modified_date(), at_second(200));
    QVERIFY(f.timer()->is_working());
}

void TestPomodoroStrategies::add_interruption_in_rest() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 1);
    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(0));
    // The ring after 1500 seconds moves the pomodoro from work to rest. At second 1600 the rest,
    // which lasts until 1800, is still on.
    f.run<TimerRingInternalStrategy>({}, at_second(1500));
    f.run<AddInterruptionStrategy>({"w1", "call"}, at_second(1600));
    // A resting pomodoro counts as running for this command: it takes the interruption and stays
    // in rest.
    QVERIFY(w->values()[0]->is_resting());
    QCOMPARE(w->values()[0]->size(), 1);
}

void TestPomodoroStrategies::add_interruption_refusals_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("error");

    // Neither a new nor a finished pomodoro can be interrupted, so a work item with one of each is
    // refused.
    QTest::newRow("only new and finished") << "w1"
                                           << "Workitem \"w1\" is not running";
    // A sealed work item gets the message about not running, where AddPomodoro and RemovePomodoro
    // report the seal.
    QTest::newRow("finished work item") << "done"
                                        << "Workitem \"done\" is not running";
    QTest::newRow("another user's") << "w2"
                                    << "Workitem \"w2\" not found";
    QTest::newRow("missing") << "nope"
                             << "Workitem \"nope\" not found";
}

void TestPomodoroStrategies::add_interruption_refusals() {
    QFETCH(QString, uid);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 2);
    // Leaves one finished and one new pomodoro on w1, with the timer never started.
    w->values()[0]->start_work(at_second(-3000));
    w->values()[0]->start_rest(at_second(-1500));
    w->values()[0]->seal(at_second(-1200));
    f.workitem("b1", "done", "Done", 1)->seal("finished", at_second(-10));
    f.backlog("ob", WorkflowFixture::kOther);
    f.workitem("ob", "w2", "Theirs", 1, WorkflowFixture::kOther);

    QCOMPARE(error_of([&] { f.run<AddInterruptionStrategy>({uid, "x"}); }), error);
    // The states above were set on the objects directly, so any recorded event would have to come
    // from the refused command.
    QVERIFY(f.emitted.isEmpty());
}

QTEST_GUILESS_MAIN(TestPomodoroStrategies)
#include "tst_pomodoro_strategies.moc"
