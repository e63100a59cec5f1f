// The commands that merge an imported tree into an existing source: what is created, renamed,
// added and deferred, the numbering, and the stop when a created work item cannot be found.

#include "lw/core/domain/backlog.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/merge_strategies.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/import_export/io_fixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace lw;
using namespace lw::test;

// Two in-memory sources take part: data holds the imported tree and target receives it. A test
// fills them with run(), which dates each command in seconds after day_at(0), then usually calls
// merge(), which pulls the commands one by one and executes them on the target. Many tests also
// look at the target afterwards, since a plausible list of commands could still leave a wrong
// tree.
class TestMergeStrategies : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Declared after clock, so it is destroyed before the clock it was built from.
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> target_settings;
    std::shared_ptr<MockSettings> data_settings;
    std::shared_ptr<EphemeralEventSource> target;
    std::shared_ptr<EphemeralEventSource> data;

    /// "<seq> <Name>(<params>)" of every command, each executed on the target before the next
    /// is asked for; `skip` names commands that are not executed. With `times`, each ends in
    /// " @<seconds after day_at(0)>", and new uids read "<uid>".
    QStringList merge(const QStringList& skip = {}, bool times = false) {
        // The pattern takes lower-case hyphenated uuids, so hand-written uids such as w1 or b2
        // stay readable in the expected lists.
        static const QRegularExpression uuid(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
        QStringList out;
        MergeSequence sequence = merge_strategies(*target, data->get_data());
        // A null pointer ends the sequence. A command must be executed before the next is asked
        // for, because the sequence looks up in the target what its earlier commands created;
        // collecting the whole list first would break the merge.
        while (const StrategyPtr s = sequence.next()) {
            // Empty parameters stay visible as a gap between commas, as in
            // UpdateWorkitemCategories(w1, , c1).
            QString line = QString::number(s->get_sequence()) + u' ' + s->get_name() + u'(' +
                           s->get_params().join(QStringLiteral(", ")) + u')';
            if (times)
                line += QStringLiteral(" @") +
                        QString::number((s->get_when() - day_at(0)).microseconds() / 1'000'000);
            // Generated uids differ from run to run, so they are replaced before the line is kept;
            // replace() changes the line itself.
            out << line.replace(uuid, QStringLiteral("<uid>"));
            // A skipped command is already in the list at this point and is merely kept from the
            // target, which imitates a creation that failed.
            if (!skip.contains(s->get_name()))
                target->execute_prepared_strategy(s, false, true);
        }
        return out;
    }

    /// The planned flags of the target work item's pomodoros.
    QList<bool> planned(const QString& uid) {
        // The flags come in the order of values(), so they can be compared by position. The uid
        // must exist in the target, because the result of find_workitem() is dereferenced at once.
        QList<bool> out;
        for (const auto& pomodoro : target->find_workitem(uid)->values())
            out << pomodoro->is_planned();
        return out;
    }

    template <class T>
    static void run(EphemeralEventSource& source, double at, const QStringList& params) {
        // The explicit date lets a test spread its commands over time while the fake clock stays
        // at day_at(0).
        source.execute<T>(params, true, day_at(at));
    }

private Q_SLOTS:
    void init() {
        // The override goes in first, so that both sources are created and started under the fake
        // clock. Qt Test calls init() before every test function and again for each data row, so
        // no test sees the commands of another.
        use_clock = std::make_unique<ClockOverride>(clock);
        target_settings = make_settings();
        data_settings = make_settings();
        target = make_started_ephemeral(target_settings);
        data = make_started_ephemeral(data_settings);
    }
    void cleanup() {
        // The sources go before the settings they were made with, and the clock override goes
        // last, so nothing is torn down under a different clock.
        target.reset();
        data.reset();
        target_settings.reset();
        data_settings.reset();
        use_clock.reset();
    }

    void nothing_to_merge_gives_nothing() {
        QCOMPARE(merge(), QStringList());
        // A second kind of empty input: a source built straight on a new tenant, without
        // make_started_ephemeral(). Here the very first next() must give null.
        auto empty = make_emitter<EphemeralEventSource>(
            data_settings, std::make_shared<NoCryptograph>(*data_settings),
            Tenant::create(data_settings));
        QVERIFY(!merge_strategies(*target, empty->get_data()).next());
    }

    void a_new_tree_is_created_then_its_history_follows_in_time_order() {
        // This takes sequence 1 in the target, so the merged commands are numbered from 2,
        // whatever numbers they had in the data.
        run<CreateBacklogStrategy>(*target, 1, {"t", "Target only"});
        run<CreateCategoryStrategy>(*data, 2, {"c1", "#root", "Mine"});
        run<CreateCategoryStrategy>(*data, 3, {"c2", "#workitem_groups", "Under a system one"});
        run<CreateBacklogStrategy>(*data, 10, {"b1", "Inbox"});
        run<CreateWorkitemStrategy>(*data, 11, {"w1", "b1", "First"});
        run<CreateWorkitemStrategy>(*data, 12, {"w2", "b1", "Second"});
        run<UpdateWorkitemCategoriesStrategy>(*data, 13, {"w1", "", "c1;c2"});
        // One command for two pomodoros. The merge adds them singly, hence the two AddPomodoro
        // lines with a count of 1 below.
        run<AddPomodoroStrategy>(*data, 14, {"w1", "2"});
        run<StartTimerStrategy>(*data, 20, {"w1", "1500", "300"});
        run<AddInterruptionStrategy>(*data, 30, {"w1", "", ""});
        run<StopTimerStrategy>(*data, 40, {});
        // The merge reaches this order by the opposite move: it creates w1, then w2, and ends with
        // ReorderWorkitem(w1, 2), which puts w1 behind w2.
        run<ReorderWorkitemStrategy>(*data, 50, {"w2", "0"});
        run<CompleteWorkitemStrategy>(*data, 60, {"w1", "canceled"});
        // Commands 2 to 9 build the tree from the top: categories, the backlog, then each work
        // item with its own categories and pomodoros. They follow the tree and not the dates, so
        // c2 comes before the older c1. From 10 on the history of the work item is replayed, and
        // the reorder closes the list.
        QCOMPARE(merge(), (QStringList{
                              "2 CreateCategory(c2, #workitem_groups, Under a system one)",
                              "3 CreateCategory(c1, #root, Mine)",
                              "4 CreateBacklog(b1, Inbox)",
                              "5 CreateWorkitem(w1, b1, First)",
                              "6 UpdateWorkitemCategories(w1, , c1;c2)",
                              "7 AddPomodoro(w1, 1, normal)",
                              "8 AddPomodoro(w1, 1, normal)",
                              "9 CreateWorkitem(w2, b1, Second)",

                              "10 StartTimer(w1, 1500.0, 300.0)",
                              "11 AddInterruption(w1, , )",
                              "12 StopTimer()",
                              "13 CompleteWorkitem(w1, canceled)",
                              "14 ReorderWorkitem(w1, 2)",
                          }));
        QCOMPARE(target->find_workitem("w1")->get_state(), "canceled");
        QCOMPARE(target->find_backlog("b1")->keys(), (QStringList{"w2", "w1"}));
        // Merging adds to the target: a backlog that the imported tree does not have is left
        // alone.
        QCOMPARE(target->find_backlog("t")->get_name(), "Target only");
    }

    // Replayed in time order (after a repair), the merged commands must find what they name.
    void work_items_older_than_their_backlog_are_created_in_an_older_one_and_moved() {
        run<CreateBacklogStrategy>(*data, 1, {"b1", "Inbox"});
        run<CreateWorkitemStrategy>(*data, 2, {"w1", "b1", "Moved"});
        run<CreateWorkitemStrategy>(*data, 3, {"w2", "b1", "Stays"});
        run<CreateBacklogStrategy>(*data, 4, {"b2", "Later"});
        // w1 now belongs to b2, which dates from 4, while w1 itself dates from 2. Created directly
        // in b2, it would be older than its own backlog.
        run<MoveWorkitemStrategy>(*data, 5, {"w1", "b2"});
        run<CreateCategoryStrategy>(*data, 6, {"c1", "#root", "Newer than the work item"});
        run<UpdateWorkitemCategoriesStrategy>(*data, 7, {"w2", "", "c1"});
        // The dates carry the rule. b1 is from 1, so w1 can be created there at 2 and moved at 4,
        // as soon as b2 exists, and not at 5 as in the data. The categories of w2 are dated 6,
        // when c1 appears, although w2 is from 3.
        QCOMPARE(merge({}, true), (QStringList{
                                      "1 CreateCategory(c1, #root, Newer than the work item) @6",
                                      "2 CreateBacklog(b1, Inbox) @1",
                                      "3 CreateWorkitem(w2, b1, Stays) @3",
                                      "4 UpdateWorkitemCategories(w2, , c1) @6",
                                      "5 CreateBacklog(b2, Later) @4",
                                      "6 CreateWorkitem(w1, b1, Moved) @2",
                                      "7 MoveWorkitem(w1, b2) @4",
                                  }));
        QCOMPARE(target->find_backlog("b2")->keys(), QStringList{"w1"});
        QCOMPARE(target->find_backlog("b1")->keys(), QStringList{"w2"});
    }

    void a_work_item_older_than_every_backlog_gets_a_temporary_host() {
        run<CreateBacklogStrategy>(*data, 1, {"b1", "Gone"});
        run<CreateWorkitemStrategy>(*data, 2, {"w1", "b1", "Task"});
        run<CreateBacklogStrategy>(*data, 3, {"b2", "New"});
        run<MoveWorkitemStrategy>(*data, 4, {"w1", "b2"});
        // w1 has already left b1, so the tree to import holds just b2 from 3 with w1 from 2, and
        // no backlog old enough to host w1.
        run<DeleteBacklogStrategy>(*data, 5, {"b1"});
        // The temporary backlog takes the date of w1, which is 2. It is deleted at 3, after the
        // move has emptied it, so that w1 does not go with it.
        QCOMPARE(merge({}, true),
                 (QStringList{
                     "1 CreateBacklog(<uid>, [Imported] Temporary backlog) @2",
                     "2 CreateBacklog(b2, New) @3",
                     "3 CreateWorkitem(w1, <uid>, Task) @2",
                     "4 MoveWorkitem(w1, b2) @3",
                     "5 DeleteBacklog(<uid>) @3",
                 }));
        QCOMPARE(target->get_data()->get_current_user()->keys(), QStringList{"b2"});
    }

    // A backlog's reorder waits for the work items that it hosted to leave: before, they would
    // stand among its own and shift the places that the reorder names.
    void a_host_reorders_after_its_guests_left() {
        // Once a is deleted, h is the one backlog left that is older than w1, so w1 stays there as
        // a guest until b exists.
        run<CreateBacklogStrategy>(*data, 0, {"h", "Oldest"});
        run<CreateBacklogStrategy>(*data, 1, {"a", "Gone"});
        run<CreateWorkitemStrategy>(*data, 2, {"w1", "a", "Guest"});
        run<CreateWorkitemStrategy>(*data, 3, {"x", "h", "X"});
        run<CreateWorkitemStrategy>(*data, 4, {"y", "h", "Y"});
        // Done at 5 in the data, but in the merge w1 leaves h at 10, the date of b. The reorder
        // therefore comes last and is dated 10 as well.
        run<ReorderWorkitemStrategy>(*data, 5, {"y", "0"});
        run<CreateBacklogStrategy>(*data, 10, {"b", "New"});
        run<MoveWorkitemStrategy>(*data, 11, {"w1", "b"});
        run<DeleteBacklogStrategy>(*data, 12, {"a"});
        const QStringList out = merge({}, true);
        const QString text = out.join(" / ");
        // Each piece is matched with the separator behind it, so "@2 / " cannot be met by a date
        // such as @20, and a move standing last would not match. The parameters of the reorder are
        // left open; the final order of h settles them.
        QVERIFY2(text.contains(" CreateWorkitem(w1, h, Guest) @2 / ") &&
                     text.contains(" MoveWorkitem(w1, b) @10 / ") &&
                     out.last().contains(" ReorderWorkitem(") && out.last().endsWith(" @10"),
                 qPrintable(text));
        QCOMPARE(target->find_backlog("h")->keys(), (QStringList{"y", "x"}));
    }

    void pomodoros_added_while_the_work_item_ran_stay_unplanned() {
        run<CreateBacklogStrategy>(*data, 1, {"b1", "Inbox"});
        run<CreateWorkitemStrategy>(*data, 2, {"w1", "b1", "Task"});
        run<AddPomodoroStrategy>(*data, 3, {"w1", "1"});
        run<StartTimerStrategy>(*data, 10, {"w1", "60", "60"});
        // Added at 20, while the timer started at 10 still runs: 60 seconds of work and 60 of rest
        // last until 130. That makes the pomodoro unplanned, so the merge has to add it after
        // StartTimer to get the same flag.
        run<AddPomodoroStrategy>(*data, 20, {"w1", "1"});
        // The first rings twice and finishes; the unplanned one runs and is interrupted.
        run<StartTimerStrategy>(*data, 200, {"w1", "60", "60"});
        run<AddInterruptionStrategy>(*data, 210, {"w1", "Phone", ""});
        QCOMPARE(merge({}, true), (QStringList{
                                      "1 CreateBacklog(b1, Inbox) @1",
                                      "2 CreateWorkitem(w1, b1, Task) @2",
                                      "3 AddPomodoro(w1, 1, normal) @3",
                                      "4 StartTimer(w1, 60.0, 60.0) @10",
                                      "5 AddPomodoro(w1, 1, normal) @20",
                                      "6 StartTimer(w1, 60.0, 60.0) @200",
                                      "7 AddInterruption(w1, Phone, ) @210",
                                  }));
        QCOMPARE(planned("w1"), (QList<bool>{true, false}));
        // The interruption at 210 has to land on the second pomodoro, the one started at 200.
        QCOMPARE(target->find_workitem("w1")->values()[1]->size(), 1);
    }

    void an_existing_work_item_gets_its_unplanned_pomodoros_later_too() {
        for (auto* source : {target.get(), data.get()}) {
            run<CreateBacklogStrategy>(*source, 1, {"b1", "Inbox"});
            run<CreateWorkitemStrategy>(*source, 2, {"w1", "b1", "Task"});
            run<AddPomodoroStrategy>(*source, 3, {"w1", "1"});
        }
        // Added before the timer starts, so this pomodoro is planned and goes ahead of the
        // history, while the one added at 20 has to follow StartTimer.
        run<AddPomodoroStrategy>(*data, 4, {"w1", "1"});
        run<StartTimerStrategy>(*data, 10, {"w1", "60", "60"});
        run<AddPomodoroStrategy>(*data, 20, {"w1", "1"});
        // Both sources share their first three commands, so the numbering goes on at 4 and the
        // common pomodoro is not added again.
        QCOMPARE(merge(), (QStringList{
                              "4 AddPomodoro(w1, 1, normal)",
                              "5 StartTimer(w1, 60.0, 60.0)",
                              "6 AddPomodoro(w1, 1, normal)",
                          }));
        QCOMPARE(planned("w1"), (QList<bool>{true, true, false}));
    }

    void a_user_the_target_lacks_is_created_by_the_system_user() {
        data->execute_prepared_strategy(
            std::make_shared<CreateUserStrategy>(1, day_at(1), ADMIN_USER,
                                                 QStringList{"ann@x.org", "Ann"}, data_settings),
            false, true);
        // One command is taken and not executed, since its name, user and parameters are the whole
        // point here.
        const QStringList produced = [&] {
            MergeSequence sequence = merge_strategies(*target, data->get_data());
            const StrategyPtr s = sequence.next();
            return QStringList{s->get_name(), s->get_user_identity(), s->get_params().join(u',')};
        }();
        QCOMPARE(produced, (QStringList{"CreateUser", ADMIN_USER, "ann@x.org,Ann"}));
    }

    void renames_need_a_newer_imported_date_data() {
        QTest::addColumn<double>("target_rename");
        QTest::addColumn<double>("data_rename");
        QTest::addColumn<QStringList>("expected");
        // The target has used 1 and 2 for the tree and 3 for its own rename, so the imported
        // rename gets 4.
        QTest::newRow("imported newer") << 5.0 << 6.0 << QStringList{"4 RenameWorkitem(w1, Data)"};
        // The comparison is strict: on equal dates the target keeps its own name.
        QTest::newRow("same date") << 5.0 << 5.0 << QStringList{};
        QTest::newRow("imported older") << 6.0 << 5.0 << QStringList{};
    }
    void renames_need_a_newer_imported_date() {
        QFETCH(double, target_rename);
        QFETCH(double, data_rename);
        QFETCH(QStringList, expected);
        for (auto* source : {target.get(), data.get()}) {
            run<CreateBacklogStrategy>(*source, 1, {"b1", "Inbox"});
            run<CreateWorkitemStrategy>(*source, 2, {"w1", "b1", "Old"});
        }
        run<RenameWorkitemStrategy>(*target, target_rename, {"w1", "Target"});
        run<RenameWorkitemStrategy>(*data, data_rename, {"w1", "Data"});
        QCOMPARE(merge(), expected);
    }

    void existing_work_items_get_missing_pomodoros_categories_and_history() {
        for (auto* source : {target.get(), data.get()}) {
            run<CreateCategoryStrategy>(*source, 1, {"c1", "#root", "One"});
            run<CreateBacklogStrategy>(*source, 2, {"b1", "Inbox"});
            run<CreateWorkitemStrategy>(*source, 3, {"w1", "b1", "Task"});
            run<AddPomodoroStrategy>(*source, 4, {"w1", "3"});
        }
        run<CreateCategoryStrategy>(*data, 5, {"c2", "#root", "Two"});
        run<UpdateWorkitemCategoriesStrategy>(*data, 6, {"w1", "", "c1;c2"});
        run<UpdateWorkitemCategoriesStrategy>(*target, 6, {"w1", "", "c1"});
        run<AddPomodoroStrategy>(*data, 7, {"w1", "1", "tracker"});
        run<AddPomodoroStrategy>(*data, 8, {"w1", "1"});
        // The target has used five numbers, so the merge starts at 6. It sends just what is
        // missing: the category c2, its link to w1 without repeating c1, and the fourth and fifth
        // pomodoros with their own types.
        QCOMPARE(
            merge(),
            (QStringList{"6 CreateCategory(c2, #root, Two)", "7 UpdateWorkitemCategories(w1, , c2)",
                         "8 AddPomodoro(w1, 1, tracker)", "9 AddPomodoro(w1, 1, normal)"}));
        QCOMPARE(target->find_workitem("w1")->size(), 5);
    }

    void a_sealed_target_stays_sealed_and_is_not_renamed() {
        for (auto* source : {target.get(), data.get()}) {
            run<CreateBacklogStrategy>(*source, 1, {"b1", "Inbox"});
            run<CreateWorkitemStrategy>(*source, 2, {"w1", "b1", "Task"});
        }
        run<CompleteWorkitemStrategy>(*target, 3, {"w1", "finished"});
        // At 4 this is newer than anything in the target, so by date alone the rename would win.
        // The finished state of the target's work item prevents it.
        run<RenameWorkitemStrategy>(*data, 4, {"w1", "Renamed later"});
        QCOMPARE(merge(), QStringList());
        QCOMPARE(target->find_workitem("w1")->get_state(), "finished");
    }

    void a_created_work_item_that_was_not_executed_stops_the_merge() {
        run<CreateBacklogStrategy>(*data, 1, {"b1", "Inbox"});
        run<CreateWorkitemStrategy>(*data, 2, {"w1", "b1", "Task"});
        try {
            // CreateWorkitem is handed out but not executed, so w1 is missing from the target when
            // the sequence is asked to go on, and the error comes from there.
            merge({"CreateWorkitem"});
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "The imported work item \"w1\" could not be created; the rest "
                                  "of its data is not merged");
        }
    }
};

// The suite needs no window system, so a core application is enough. The .moc file is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMergeStrategies)
#include "tst_merge_strategies.moc"
