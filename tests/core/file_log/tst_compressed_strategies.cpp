/*
 * Checks how `compressed_strategies()` turns the present state of an event source into a fresh,
 * numbered list of commands. A test runs dated commands through `Tree::run()`, which changes the
 * source, then takes `Tree::list()`, where each command that is left becomes one line of text with
 * its number, parameters and time. Times go in and come out as seconds after the same `t0()`, so
 * an expected "@30.0" can be matched with the `run(30, ...)` it comes from. The expected lists are
 * written out in full where possible, so a change in order, stamp or parameter format shows up.
 * The listed commands are compared as text and not replayed.
 */
#include "lw/core/file_log/compressed_strategies.h"

#include "lw/core/base/text.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// "<n> <Name>(<params>) @<seconds after t0>" per command.
QStringList listing(StrategySequence sequence) {
    // The sequence is read until it gives null, which marks its end, so it cannot be read again
    // afterwards; a test that needs the commands themselves asks for a new sequence.
    QStringList out;
    while (const StrategyPtr s = sequence.next()) {
        // Commands dated before `t0()` give a negative number: the opening one, an hour earlier,
        // is printed as "@-3600.0".
        const qint64 us = (s->get_when() - t0()).microseconds();
        // Parameters are joined without quotes, so a comma inside a name looks like one between
        // parameters, and an empty parameter leaves nothing between two commas.
        out << QStringLiteral("%1 %2(%3) @%4")
                   .arg(s->get_sequence())
                   .arg(s->get_name(), s->get_params().join(QStringLiteral(", ")))
                   .arg(text::float_repr(double(us) / 1e6));
    }
    return out;
}

/// A started source on a new data file; its opening command is dated 2024-03-01 08:00.
struct Tree {
    // Declared before `source`, so it is built first and destroyed last: the source works on the
    // data file of this fixture.
    FileLogFixture f;
    std::shared_ptr<FileEventSource> source;

    Tree() {
        f.write_lines({opening(1, -3600)});
        source = f.started();
    }
    // Runs a command as saved (`true`) and dated `seconds` after `t0()`, not at the current time,
    // which keeps the expected stamps fixed.
    template <class T> void run(double seconds, const QStringList& params) {
        source->execute<T>(params, true, t0(seconds));
    }
    QStringList list() { return listing(compressed_strategies(*source)); }
};

} // namespace

// Each slot builds its own fixture, so the slots share no state and can run alone or in any order.
class TstCompressedStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The source is not started here, so no opening command has created a user yet.
    void only_the_system_user_gives_nothing() {
        FileLogFixture f;
        auto source = f.source();
        QVERIFY(listing(compressed_strategies(*source)).isEmpty());
    }

    void a_bare_user_gives_one_command() {
        Tree t;
        QCOMPARE(t.list(), QStringList({"1 CreateUser(user@local.host, Me) @-3600.0"}));
        StrategySequence seq = compressed_strategies(*t.source);
        // The creating command is issued by the admin identity; the new user appears only in its
        // parameters.
        QCOMPARE(seq.next()->get_user_identity(), QStringLiteral("admin@local.host"));
        QVERIFY(!seq.next());
    }

    void present_names_places_and_order() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Work"});
        t.run<CreateBacklogStrategy>(20, {"b2", "Home"});
        t.run<CreateWorkitemStrategy>(30, {"w1", "b1", "First"});
        t.run<CreateWorkitemStrategy>(40, {"w2", "b1", "Second"});
        t.run<CreateWorkitemStrategy>(50, {"w3", "b1", "Gone"});
        t.run<RenameWorkitemStrategy>(60, {"w1", "First, renamed"});
        t.run<ReorderWorkitemStrategy>(70, {"w2", "0"});
        t.run<DeleteWorkitemStrategy>(80, {"w3"});
        t.run<ReorderBacklogStrategy>(90, {"b2", "0"});
        // The deleted w3 has no command of its own, and w1 is created under its new name, "First,
        // renamed" being one parameter. Creation order gives w1, w2 while the present order is w2,
        // w1, so w1 is moved to index 2, past w2. That move is stamped 80, the time of the
        // deletion in b1, not 70, when the reorder was made.
        QCOMPARE(t.list(), QStringList({
                               "1 CreateUser(user@local.host, Me) @-3600.0",
                               "2 CreateBacklog(b1, Work) @10.0",
                               "3 CreateBacklog(b2, Home) @20.0",
                               "4 CreateWorkitem(w1, b1, First, renamed) @30.0",
                               "5 CreateWorkitem(w2, b1, Second) @40.0",
                               "6 ReorderWorkitem(w1, 2) @80.0",
                               "7 ReorderBacklog(b1, 2) @90.0",
                           }));
    }

    void categories_follow_their_work_item_or_their_newest_category() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Work"});
        t.run<CreateCategoryStrategy>(15, {"c1", "#root", "Early"});
        t.run<CreateWorkitemStrategy>(20, {"w1", "b1", "One", "c1"});
        t.run<CreateWorkitemStrategy>(30, {"w2", "b1", "Two"});
        t.run<CreateCategoryStrategy>(40, {"c2", "c1", "Late"});
        t.run<UpdateWorkitemCategoriesStrategy>(50, {"w2", "", "c1;c2"});
        // Categories are set by a separate command, stamped with the later of the work item's
        // creation and that of its newest category. For w2 that is 40 (created at 30, c2 at 40),
        // not 50, when they were assigned; for w1 it is 20, as c1 dates from 15.
        QCOMPARE(t.list(), QStringList({
                               "1 CreateUser(user@local.host, Me) @-3600.0",
                               "2 CreateBacklog(b1, Work) @10.0",
                               "3 CreateCategory(c1, #root, Early) @15.0",
                               "4 CreateWorkitem(w1, b1, One) @20.0",
                               "5 UpdateWorkitemCategories(w1, , c1) @20.0",
                               "6 CreateWorkitem(w2, b1, Two) @30.0",
                               "7 CreateCategory(c2, c1, Late) @40.0",
                               "8 UpdateWorkitemCategories(w2, , c1;c2) @40.0",
                           }));
    }

    void a_work_item_older_than_its_backlog_is_created_then_moved() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Inbox"});
        t.run<CreateWorkitemStrategy>(20, {"w1", "b1", "Task"});
        t.run<CreateBacklogStrategy>(30, {"b2", "Later"});
        t.run<MoveWorkitemStrategy>(40, {"w1", "b2"});
        // At 20 the present backlog b2 does not exist yet, so w1 is first created in b1. The move
        // is stamped 30, the creation of b2, instead of 40, when it really took place.
        QCOMPARE(t.list(), QStringList({
                               "1 CreateUser(user@local.host, Me) @-3600.0",
                               "2 CreateBacklog(b1, Inbox) @10.0",
                               "3 CreateWorkitem(w1, b1, Task) @20.0",
                               "4 CreateBacklog(b2, Later) @30.0",
                               "5 MoveWorkitem(w1, b2) @30.0",
                           }));
    }

    void a_work_item_older_than_every_backlog_gets_a_temporary_host() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Old"});
        t.run<CreateWorkitemStrategy>(20, {"w1", "b1", "Task"});
        t.run<CreateBacklogStrategy>(30, {"b2", "New"});
        t.run<MoveWorkitemStrategy>(40, {"w1", "b2"});
        t.run<DeleteBacklogStrategy>(50, {"b1"});
        const QStringList list = t.list();
        // With b1 deleted, no present backlog is as old as w1. Six commands result: the user, the
        // temporary backlog, w1, b2, the move, and the deletion of the temporary backlog.
        QCOMPARE(list.size(), 6);
        // The temporary backlog's identifier is not fixed by the test, so only the text around it
        // is compared.
        QVERIFY(list[1].startsWith("2 CreateBacklog("));
        QVERIFY(list[1].endsWith(", [Compressed] Temporary backlog) @20.0"));
        QVERIFY(list[2].startsWith("3 CreateWorkitem(w1, "));
        QCOMPARE(list[3], QStringLiteral("4 CreateBacklog(b2, New) @30.0"));
        QCOMPARE(list[4], QStringLiteral("5 MoveWorkitem(w1, b2) @30.0"));
        QVERIFY(list[5].startsWith("6 DeleteBacklog("));
    }

    // No command comes between the two backlogs' reorders: they still go by their stamps.
    void reorders_of_two_backlogs_keep_their_time_order() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Work"});
        t.run<CreateBacklogStrategy>(20, {"b2", "Home"});
        t.run<CreateWorkitemStrategy>(30, {"w1", "b1", "One"});
        t.run<CreateWorkitemStrategy>(31, {"w2", "b1", "Two"});
        t.run<CreateWorkitemStrategy>(32, {"w3", "b2", "Three"});
        t.run<CreateWorkitemStrategy>(33, {"w4", "b2", "Four"});
        t.run<ReorderWorkitemStrategy>(50, {"w4", "0"});
        t.run<ReorderWorkitemStrategy>(60, {"w2", "0"});
        const QStringList list = t.list();
        // Skips the user, two backlogs and four work items. Going backlog by backlog would put
        // b1's reorder (60) before b2's (50); the stamps decide instead.
        QCOMPARE(list.mid(7),
                 (QStringList{"8 ReorderWorkitem(w3, 2) @50.0", "9 ReorderWorkitem(w1, 2) @60.0"}));
    }

    void pomodoros_interruptions_intervals_and_completions() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Work"});
        t.run<CreateWorkitemStrategy>(20, {"w1", "b1", "Voided then done"});
        t.run<AddPomodoroStrategy>(30, {"w1", "2"});
        t.run<StartTimerStrategy>(100, {"w1", "1500", "300"});
        t.run<AddInterruptionStrategy>(200, {"w1", "", ""});
        t.run<AddInterruptionStrategy>(250, {"w1", "Phone", "90"});
        t.run<StopTimerStrategy>(300, {});
        t.run<StartTimerStrategy>(400, {"w1", "1500", "300"});
        // Completes at the end of its rest, on its own: the interval stays open.
        t.run<CreateWorkitemStrategy>(3000, {"w2", "b1", "Canceled"});
        t.run<CompleteWorkitemStrategy>(3010, {"w2", "canceled"});
        t.run<CreateWorkitemStrategy>(3020, {"w3", "b1", "Tracked"});
        t.run<AddPomodoroStrategy>(3030, {"w3", "1", "tracker"});
        t.run<StartTimerStrategy>(3030, {"w3"});
        // The pair added at 30 is listed as two commands of one pomodoro each. The second timer,
        // started at 400, ends by itself at 400 + 1500 + 300 = 2200, before the next command at
        // 3000, so it has no StopTimer, unlike the one stopped at 300. The tracker is started
        // without durations and is listed with 0, 0; its AddPomodoro has the same stamp, 3030, and
        // must stay ahead of the start.
        QCOMPARE(t.list(), QStringList({
                               "1 CreateUser(user@local.host, Me) @-3600.0",
                               "2 CreateBacklog(b1, Work) @10.0",
                               "3 CreateWorkitem(w1, b1, Voided then done) @20.0",
                               "4 AddPomodoro(w1, 1, normal) @30.0",
                               "5 AddPomodoro(w1, 1, normal) @30.0",
                               "6 StartTimer(w1, 1500.0, 300.0) @100.0",
                               "7 AddInterruption(w1, , ) @200.0",
                               "8 AddInterruption(w1, Phone, 90.0) @250.0",
                               "9 StopTimer() @300.0",
                               "10 StartTimer(w1, 1500.0, 300.0) @400.0",
                               "11 CreateWorkitem(w2, b1, Canceled) @3000.0",
                               "12 CompleteWorkitem(w2, canceled) @3010.0",
                               "13 CreateWorkitem(w3, b1, Tracked) @3020.0",
                               "14 AddPomodoro(w3, 1, tracker) @3030.0",
                               "15 StartTimer(w3, 0, 0) @3030.0",
                           }));
    }

    void a_consumer_that_stops_early_leaves_the_rest_unnumbered() {
        Tree t;
        t.run<CreateBacklogStrategy>(10, {"b1", "Work"});
        StrategySequence seq = compressed_strategies(*t.source);
        QCOMPARE(seq.next()->get_sequence(), qint64(1));
        // The list was built at the first request: later changes do not reach it.
        t.run<CreateBacklogStrategy>(20, {"b2", "Home"});
        // This is the command for b1. Had the list been built anew at each request, b2 would
        // follow it and the null check below would fail.
        const StrategyPtr second = seq.next();
        QCOMPARE(second->get_sequence(), qint64(2));
        QVERIFY(!seq.next());
    }
};

// These tests need no GUI, so a core application is enough. The .moc include has to follow because
// the `Q_OBJECT` class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstCompressedStrategies)
#include "tst_compressed_strategies.moc"
