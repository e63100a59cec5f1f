/*
 * Pins down the state machine of a pomodoro (new, work, rest, finished) for the normal, tracker
 * and counter types, along with its durations, text forms and dump. The transition table is run by
 * bringing a pomodoro into a start state with in_state(), applying one named operation with
 * apply_op() and comparing the new state or the error text. The other tests drive the transitions
 * by hand at fixed times and also look at the intervals that starting, voiding and sealing leave
 * on the parent work item. Every test makes its own Tree, so pomodoros, work items and the clock
 * are not shared between them.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/workitems/pomodoro.h"
#include "tests/support/test_support.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Brings a fresh pomodoro of the type into the state by the transitions the commands use; a
// counter, which no transition moves, is built in the state directly.
std::shared_ptr<Pomodoro> in_state(Tree& tree, const QString& type, const QString& state) {
    // The pomodoro is needed for a counter too: it supplies the parent work item that the
    // hand-built counter is attached to.
    auto p = tree.add_pomodoro(type);
    if (type == POMODORO_TYPE_COUNTER) {
        if (state == QLatin1String("new"))
            return p;
        // The constructor takes the state as given, without going through a transition, which is
        // the way to get a counter in "work".
        auto counter = std::make_shared<Pomodoro>(9, true, state, 1500, 300, type, "c",
                                                  p->get_parent(), at_hour(8));
        // Stored under the same uid as the constructor received, so that the counter is a real
        // child of its work item.
        p->get_parent()->store("c", counter);
        return counter;
    }
    if (state == QLatin1String("new"))
        return p;
    // From here on only normal and tracker pomodoros remain, and both pass through work on the way
    // to a later state.
    p->start_work(at_hour(9));
    if (state == QLatin1String("work"))
        return p;
    if (state == QLatin1String("rest")) {
        p->start_rest(at_hour(9, 25));
        return p;
    }
    // A tracker refuses start_rest(), so it is sealed straight from work; a normal pomodoro goes
    // through its rest first.
    if (type == POMODORO_TYPE_NORMAL)
        p->start_rest(at_hour(9, 25));
    // 9:30 is the planned end of a normal pomodoro started at 9:00 (1500 s of work and 300 s of
    // rest). A much earlier time would leave one that is still in work unsealed.
    p->seal(at_hour(9, 30));
    // Catches a misspelt state name in a table, which would otherwise quietly be tested as
    // "finished".
    if (state != QLatin1String("finished"))
        throw std::invalid_argument("unknown state in fixture");
    return p;
}

// Runs one operation by name and turns both outcomes into a string: "-> " and the resulting state
// on success, or the message of the Error. An unknown operation throws std::invalid_argument,
// which the handler here does not catch, so a typing error in a table cannot pass for a refusal.
QString apply_op(Pomodoro& p, const QString& op) {
    // Noon is hours after the 9:30 planned end of what in_state() starts, so sealing a normal
    // pomodoro directly from work is not turned away as too early.
    const Timestamp when = at_hour(12);
    try {
        if (op == "start_work")
            p.start_work(when);
        else if (op == "start_rest")
            p.start_rest(when);
        else if (op == "seal")
            p.seal(when);
        else if (op == "void")
            p.void_(when);
        else if (op == "update_work_duration")
            p.update_work_duration(600);
        else if (op == "update_rest_duration")
            p.update_rest_duration(60);
        else
            throw std::invalid_argument("unknown operation in table");
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("-> ") + p.get_state();
}

} // namespace

class TestPomodoro : public QObject {
    Q_OBJECT

private:
    // Adds one row for each tuple and names it after its content, such as "normal seal from work".
    // The values are streamed in the order type, state, operation, expected, which must match the
    // order of the addColumn() calls, and the columns must exist before the first row.
    void add_rows(const QString& type, const QList<std::tuple<QString, QString, QString>>& rows) {
        for (const auto& [state, op, expected] : rows)
            QTest::newRow(qPrintable(type + ' ' + op + " from " + state))
                << type << state << op << expected;
    }

private Q_SLOTS:
    void transitions_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("expected");
        // Voiding leads back to "new" from both work and rest, but a finished pomodoro can no
        // longer be voided. The work duration may change only before work starts; the rest
        // duration may still change during work, until rest begins.
        add_rows("normal", {
                               {"new", "start_work", "-> work"},
                               {"work", "start_rest", "-> rest"},
                               {"rest", "seal", "-> finished"},
                               {"work", "seal", "-> finished"}, // long after the planned end
                               {"new", "seal", "Cannot seal normal pomodoro from new"},
                               {"finished", "seal", "Cannot seal normal pomodoro from finished"},
                               {"work", "void", "-> new"},
                               {"rest", "void", "-> new"},
                               {"new", "void", "Cannot void normal pomodoro from new"},
                               {"finished", "void", "Cannot void normal pomodoro from finished"},
                               {"new", "update_work_duration", "-> new"},
                               {"work", "update_work_duration",
                                "Trying to update work duration of a pomodoro in state work"},
                               {"new", "update_rest_duration", "-> new"},
                               {"work", "update_rest_duration", "-> work"},
                               {"rest", "update_rest_duration",
                                "Trying to update rest duration of a pomodoro in state rest"},
                               {"finished", "update_rest_duration",
                                "Trying to update rest duration of a pomodoro in state finished"},
                           });
        // A tracker has no rest, so work is followed directly by finished, and a running tracker
        // cannot be voided.
        add_rows(
            "tracker",
            {
                {"new", "start_work", "-> work"},
                {"work", "seal", "-> finished"},
                {"new", "seal", "Cannot seal tracker pomodoro from new"},
                {"finished", "seal", "Cannot seal tracker pomodoro from finished"},
                {"work", "start_rest", "Pomodoros of type tracker don't support rest"},
                {"work", "void", "Cannot void pomodoro of type tracker"},
                {"new", "update_rest_duration", "Pomodoros of type tracker don't support rest"},
                {"new", "update_work_duration", "-> new"},
                {"finished", "update_work_duration",
                 "Trying to update work duration of a pomodoro in state finished"},
            });
        // A counter refuses every transition in these rows, even sealing from "work"; only its
        // work duration can be updated.
        add_rows(
            "counter",
            {
                {"new", "start_work", "Pomodoros of type counter don't have work"},
                {"new", "start_rest", "Pomodoros of type counter don't support rest"},
                {"new", "seal", "Cannot seal counter pomodoro"},
                {"work", "seal", "Cannot seal counter pomodoro"},
                {"new", "void", "Cannot void pomodoro of type counter"},
                {"new", "update_rest_duration", "Pomodoros of type counter don't support rest"},
                {"new", "update_work_duration", "-> new"},
            });
    }
    void transitions() {
        QFETCH(QString, type);
        QFETCH(QString, state);
        QFETCH(QString, op);
        QFETCH(QString, expected);
        Tree tree;
        auto p = in_state(tree, type, state);
        // The interval count and modification date are taken after in_state() and before the
        // operation, so the checks below see only what the operation itself did.
        const auto workitem = p->get_parent();
        const qsizetype intervals = workitem->get_intervals().size();
        const Timestamp modified = p->get_last_modified_date();
        const QString result = apply_op(*p, op);
        QCOMPARE(result, expected);
        // Expected values starting with "-> " are successes. For the others, an error thrown after
        // a partial change would show up here as a changed state, an extra interval or a new date.
        if (!expected.startsWith("-> ")) {
            // A refused call changes nothing, the work item's intervals included.
            QCOMPARE(p->get_state(), state);
            QCOMPARE(workitem->get_intervals().size(), intervals);
            QCOMPARE(p->get_last_modified_date(), modified);
        }
    }

    void transitions_set_own_last_modified_only() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        p->start_work(at_hour(9));
        QCOMPARE(p->get_last_modified_date(), at_hour(9));
        // The work item keeps its date from 8:00: starting a pomodoro adds an interval to its
        // parent but does not touch the parent's own modification date.
        QCOMPARE(p->get_parent()->get_last_modified_date(), at_hour(8));
        QCOMPARE(p->get_work_start_date(), at_hour(9));
        QCOMPARE(p->get_parent()->get_intervals().size(), 1);
        QCOMPARE(p->get_parent()->get_intervals()[0], Interval(at_hour(9), 1500, 300));
    }

    // A seal from work is accepted only when it comes later than five seconds before the planned
    // end of rest. Here that end is 9:00 + 1500 s + 300 s = 9:30, so the limit is 9:29:55, which
    // itself is still too early.
    void seal_tolerance() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        p->start_work(at_hour(9));
        // Capturing starts before the first seal, so that the refused call can be shown to log
        // nothing.
        LogCapture log;
        p->seal(at_hour(9, 29, 55)); // planned end of rest minus 5 s: too early, silently
        QCOMPARE(p->get_state(), "work");
        QVERIFY(log.messages().isEmpty());
        // One microsecond past the limit is enough. The completion date is the actual time of the
        // call, no rest start is invented, and the interval does not count as ended by hand.
        p->seal(at_hour(9, 29, 55, 1));
        QCOMPARE(p->get_state(), "finished");
        QCOMPARE(p->get_completion_date(), at_hour(9, 29, 55, 1));
        QCOMPARE(p->get_rest_start_date(), std::nullopt);
        QVERIFY(!p->get_parent()->get_intervals()[0].is_ended_manually());
        QCOMPARE(log.messages(),
                 QStringList{"Warning - skipped rest for a pomodoro on W, but still authorized its "
                             "completion (transition happened when the client was offline)"});
    }

    // When rest was skipped, work is taken to have lasted its planned 1500 s, whatever the time of
    // the seal. For the late one that replaces the 7200 s between 9:00 and 11:00, and for the
    // early one the 1798 s up to 9:29:58, which is within the tolerance.
    void completed_from_work_ends_work_at_planned_end() {
        Tree tree;
        auto late = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        late->start_work(at_hour(9));
        late->seal(at_hour(11));
        QCOMPARE(late->get_elapsed_work_duration(), 1500.0);
        auto early = tree.add_pomodoro(POMODORO_TYPE_NORMAL, "w2", 1500, 300);
        early->start_work(at_hour(9));
        early->seal(at_hour(9, 29, 58));
        QCOMPARE(early->get_elapsed_work_duration(), 1500.0);
    }

    void long_break() {
        Tree tree;
        // A rest duration of 0 is what marks a long break. It has no planned end, so the remaining
        // time is 0 and the interval ends when the pomodoro is sealed, here at 10:00.
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL, "w1", 1500, 0);
        p->start_work(at_hour(9));
        p->start_rest(at_hour(9, 25));
        QVERIFY(p->is_long_break());
        QCOMPARE(p->remaining_time_in_current_state(at_hour(9, 40)), 0.0);
        p->seal(at_hour(10));
        QCOMPARE(p->get_parent()->get_intervals()[0].get_ended(), at_hour(10));
        // The contrast: with the default rest of 300 s the break is an ordinary one, and sealing
        // at the planned 9:30 does not mark the interval as ended by hand.
        auto normal = tree.add_pomodoro(POMODORO_TYPE_NORMAL, "w2");
        normal->start_work(at_hour(9));
        normal->start_rest(at_hour(9, 25));
        QVERIFY(!normal->is_long_break());
        normal->seal(at_hour(9, 30));
        QVERIFY(!normal->get_parent()->get_intervals()[0].is_ended_manually());
    }

    void void_in_rest_keeps_dates_and_restarts() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        p->start_work(at_hour(9));
        p->start_rest(at_hour(9, 25));
        p->void_(at_hour(9, 27));
        QCOMPARE(p->get_state(), "new");
        // Voiding resets the state but leaves the old start dates in place, so a date that is set
        // does not prove that the pomodoro is running. Code must look at the state first.
        QCOMPARE(p->get_work_start_date(), at_hour(9));
        QCOMPARE(p->get_rest_start_date(), at_hour(9, 25));
        QCOMPARE(p->get_parent()->get_intervals()[0].get_ended(), at_hour(9, 27));
        QCOMPARE(p->to_text(), "[ ]");
        // Unlike a fresh pomodoro, which reports 0, a voided one throws here: it is "new" again
        // but still has a work start date.
        QVERIFY_THROWS_EXCEPTION(Error, p->get_elapsed_work_duration());
        // Checks the message only; this block alone would also pass if nothing were thrown, so the
        // check above is needed.
        try {
            p->get_elapsed_work_duration();
        } catch (const Error& e) {
            QCOMPARE(e.message(),
                     "Cannot get elapsed work duration for a normal pomodoro in state new");
        }
        // A restart adds a second interval and leaves the voided one, ended at 9:27, as it was.
        p->start_work(at_hour(10));
        QCOMPARE(p->get_parent()->get_intervals().size(), 2);
        // The rest of the voided attempt is not this attempt's rest.
        QCOMPARE(p->get_elapsed_rest_duration(at_hour(10, 5)), 0.0);
        // Sealed from work after the new planned end of 10:30, so work counts as 1500 s. The rest
        // start of 9:25 is still stored but lies before the new work start of 10:00, and so adds
        // no rest time.
        p->seal(at_hour(11));
        QCOMPARE(p->get_elapsed_work_duration(), 1500.0);
        QCOMPARE(p->get_elapsed_rest_duration(), 0.0);
    }

    // Follows one pomodoro whose rest starts two minutes late. Durations run up to the given time,
    // or up to the current clock when none is given, and after sealing they are fixed by the
    // recorded dates.
    void elapsed_and_planned() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        QCOMPARE(p->get_elapsed_work_duration(), 0.0);
        QCOMPARE(p->get_elapsed_rest_duration(), 0.0);
        QCOMPARE(p->planned_end_of_work(), std::nullopt);
        p->start_work(at_hour(9));
        QCOMPARE(p->get_elapsed_work_duration(at_hour(9, 10)), 600.0);
        p->start_rest(at_hour(9, 27)); // late: the planned end of rest stays
        // The end stays at 9:00 + 1500 s + 300 s = 9:30 and is not moved to 9:32 by the late start
        // of the rest.
        QCOMPARE(p->planned_end_of_rest(), at_hour(9, 30));
        // With an explicit time, work is counted from 9:00 up to that time even during rest: 28
        // minutes are 1680 s. Rest is counted from 9:27, giving 60 s.
        QCOMPARE(p->get_elapsed_work_duration(at_hour(9, 28)), 1680.0);
        QCOMPARE(p->get_elapsed_rest_duration(at_hour(9, 28)), 60.0);
        // Without an argument the time comes from the clock of the Tree: 9:27 to 9:29 is 120 s.
        tree.clock.set(at_hour(9, 29));
        QCOMPARE(p->get_elapsed_rest_duration(), 120.0);
        p->seal(at_hour(9, 31));
        // Once sealed, work runs from 9:00 to the rest start at 9:27, which is 1620 s, and rest
        // from there to 9:31, which is 240 s rather than the planned 300 s.
        QCOMPARE(p->get_elapsed_work_duration(), 1620.0);
        QCOMPARE(p->get_elapsed_rest_duration(), 240.0);
    }

    // A tracker has no planned length: its work duration is 0 before the start, the time since the
    // start while it runs, and start to seal once finished (9:00 to 9:02 is 120 s). The seal time
    // also ends its interval.
    void tracker_durations() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_TRACKER);
        QCOMPARE(p->get_work_duration(), 0.0);
        p->start_work(at_hour(9));
        QCOMPARE(p->get_work_duration(at_hour(9, 1)), 60.0);
        p->seal(at_hour(9, 2));
        QCOMPARE(p->get_work_duration(), 120.0);
        QCOMPARE(p->get_elapsed_work_duration(), 120.0);
        QCOMPARE(p->get_parent()->get_intervals()[0].get_ended(), at_hour(9, 2));
    }

    // Each row names a query that the type does not support. The messages differ in wording
    // ("don't support rest" against "don't have rest") and are compared in full.
    void type_errors_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        QTest::newRow("tracker planned end of work")
            << "tracker"
            << "planned_end_of_work"
            << "Pomodoros of type tracker don't have planned time";
        QTest::newRow("tracker planned end of rest")
            << "tracker"
            << "planned_end_of_rest"
            << "Pomodoros of type tracker don't support rest";
        QTest::newRow("counter rest duration") << "counter"
                                               << "get_rest_duration"
                                               << "Pomodoros of type counter don't have rest";
        QTest::newRow("tracker rest start") << "tracker"
                                            << "get_rest_start_date"
                                            << "Pomodoros of type tracker don't support rest";
        QTest::newRow("tracker remaining") << "tracker"
                                           << "remaining"
                                           << "Pomodoros of type tracker don't have remaining time";
        QTest::newRow("counter remaining text")
            << "counter"
            << "remaining_str"
            << "Pomodoros of type counter don't have remaining time";
        QTest::newRow("counter work duration") << "counter"
                                               << "get_work_duration"
                                               << "Pomodoros of type counter don't have work";
    }
    void type_errors() {
        QFETCH(QString, type);
        QFETCH(QString, query);
        QFETCH(QString, message);
        Tree tree;
        auto p = tree.add_pomodoro(type);
        try {
            if (query == "planned_end_of_work")
                p->planned_end_of_work();
            else if (query == "planned_end_of_rest")
                p->planned_end_of_rest();
            else if (query == "get_rest_duration")
                p->get_rest_duration();
            else if (query == "get_rest_start_date")
                p->get_rest_start_date();
            else if (query == "remaining")
                p->remaining_time_in_current_state(at_hour(9));
            else if (query == "remaining_str")
                p->remaining_minutes_in_current_state_str(at_hour(9));
            else
                p->get_work_duration();
            // Reached only when the query returned normally; without it a missing error would let
            // the test pass.
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Minutes are rounded with halves going to the even number, so 150 s (2.5) and 90 s (1.5) both
    // give "2 minutes". Below 60 s a fixed phrase replaces the number, and with nothing left the
    // text is "N/A".
    void remaining_minutes_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("text");
        QTest::newRow("full") << 1500 << "25 minutes";
        QTest::newRow("150 s, a half, to even") << 150 << "2 minutes";
        QTest::newRow("90 s, a half, to even") << 90 << "2 minutes";
        QTest::newRow("60 s, still plural") << 60 << "1 minutes";
        QTest::newRow("59 s") << 59 << "Less than a minute";
        QTest::newRow("none left") << 0 << "N/A";
        QTest::newRow("past the end") << -10 << "N/A";
    }
    void remaining_minutes() {
        QFETCH(int, left);
        QFETCH(QString, text);
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        // A pomodoro that has not started has no remaining time to show.
        QCOMPARE(p->remaining_minutes_in_current_state_str(at_hour(9)), "N/A");
        p->start_work(at_hour(9));
        // The work ends at 9:25, so subtracting the seconds left gives the moment to ask about:
        // 150 s left means 9:22:30, and -10 means ten seconds past the end.
        QCOMPARE(p->remaining_minutes_in_current_state_str(at_hour(9, 25) - secs(left)), text);
    }

    // Square brackets mark a planned pomodoro and round ones an unplanned one; work and rest share
    // the same sign. In the last row the text is the expected error message instead.
    void text_forms_data() {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("planned new") << true << "new"
                                     << "[ ]";
        QTest::newRow("planned work") << true << "work"
                                      << "[#]";
        QTest::newRow("planned rest") << true << "rest"
                                      << "[#]";
        QTest::newRow("planned finished") << true << "finished"
                                          << "[v]";
        QTest::newRow("unplanned new") << false << "new"
                                       << "( )";
        QTest::newRow("unplanned rest") << false << "rest"
                                        << "(#)";
        QTest::newRow("unplanned finished") << false << "finished"
                                            << "(v)";
        QTest::newRow("bad state") << true << "paused"
                                   << "Invalid pomodoro state: paused";
    }
    void text_forms() {
        QFETCH(bool, planned);
        QFETCH(QString, state);
        QFETCH(QString, text);
        Tree tree;
        auto w = tree.add_workitem("W", "w1");
        // Built directly because no transition leads to "paused"; the constructor accepts it, and
        // the error comes only from to_text().
        Pomodoro p(1, planned, state, 1500, 300, POMODORO_TYPE_NORMAL, "p", w, at_hour(8));
        try {
            QCOMPARE(p.to_text(), text);
        } catch (const Error& e) {
            QCOMPARE(e.message(), text);
        }
    }

    void dump_always_masks_uids() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        // The quarter second shows that a fraction is printed when there is one, while whole
        // seconds are printed without it.
        p->start_work(at_hour(9, 0, 0, 250000));
        // The interruption appears indented under Children, before the pomodoro's own fields, and
        // its time of 9:05 does not become the pomodoro's modification date.
        p->add_interruption(QStringLiteral("phone"), std::nullopt, false, at_hour(9, 5));
        const QString expected =
            QStringLiteral("- Class: Pomodoro\n"
                           "  UID: <MASKED>\n"
                           "  Owner: user@local.host\n"
                           "  Parent UID: <MASKED>\n"
                           "  Create date: 2024-03-01 08:00:00+00:00\n"
                           "  Last modified: 2024-03-01 09:00:00.250000+00:00\n"
                           "  Name: Pomodoro 1\n"
                           "  Children:\n"
                           "  - Class: Interruption\n"
                           "    UID: <MASKED>\n"
                           "    Owner: user@local.host\n"
                           "    Parent UID: <MASKED>\n"
                           "    Create date: 2024-03-01 09:05:00+00:00\n"
                           "    Last modified: 2024-03-01 09:05:00+00:00\n"
                           "    Reason: phone\n"
                           "    Void: False\n"
                           "    Duration: <None>\n"
                           "  Type: normal\n"
                           "  State: work\n"
                           "  Is planned: True\n"
                           "  Work duration: 1500.0\n"
                           "  Rest duration: 300.0\n"
                           "  Work started: 2024-03-01 09:00:00.250000+00:00\n"
                           "  Rest started: None\n"
                           "  Completed: None");
        // Called without arguments: the UIDs are masked all the same, while the modification dates
        // stay readable.
        QCOMPARE(p->dump(), expected);
    }

    void to_dict_keys() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        const Params d = p->to_dict();
        // The order of the keys is checked as well as their names. Dates that are not set keep
        // their key and hold a none value.
        QCOMPARE(d.keys(),
                 (QStringList{"uid", "create_date", "last_modified_date", "name", "is_planned",
                              "state", "type", "work_duration", "rest_duration",
                              "date_work_started", "date_rest_started", "date_completed"}));
        QVERIFY(d.at(u"date_work_started").is_none());
        QCOMPARE(d.at(u"work_duration").to_double(), 1500.0);
    }

    // Interruptions are accepted even by a finished pomodoro. They are kept in the order they were
    // added, take the given time as their creation date, and leave the pomodoro's modification
    // date alone.
    void interruption_added_in_any_state() {
        Tree tree;
        auto p = in_state(tree, POMODORO_TYPE_NORMAL, "finished");
        const Timestamp modified = p->get_last_modified_date();
        auto first = p->add_interruption(std::nullopt, secs(60), false, at_hour(13));
        auto second = p->add_interruption(QStringLiteral("x"), std::nullopt, true, at_hour(14));
        QCOMPARE(p->values(), (QList<std::shared_ptr<Interruption>>{first, second}));
        QCOMPARE(first->get_create_date(), at_hour(13));
        QCOMPARE(first->get_parent(), p);
        QCOMPARE(p->get_last_modified_date(), modified);
    }

    // The pomodoro gives the very timer and user objects of the tree, not copies: the shared
    // pointers themselves are compared.
    void timer_reached_through_tree() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        QCOMPARE(p->get_timer(), tree.user->get_timer());
        QCOMPARE(p->get_owner(), tree.user);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestPomodoro)
#include "tst_pomodoro.moc"
