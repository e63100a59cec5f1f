/*
 * Checks what deleting a work item does to the tree, to tags, categories and the timer, and which
 * events it sends in which order. A test builds a fresh bench, fills it through add_tree and,
 * where the timer matters, start, then issues the deletion with run. Commands issued through given
 * only prepare state, and their events do not show up in the trace, so the expected lists hold the
 * tested command alone. The later tests cover nesting: a deletion that issues a StopTimer of its
 * own, and a backlog deletion that issues work item deletions.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/commands/command_bench.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Alice: backlog b1 with w1 "Plain", w2 "#alpha #beta #gamma", w3 "#alpha" and w4 "Filed"
/// (categories A and B); backlog b2 with w6 "Other". Bob: backlog x with w7 "#alpha".
void add_tree(CommandBench& bench) {
    bench.given<CreateUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER);
    bench.given<CreateUserStrategy>({BOB, QStringLiteral("Bob")}, ADMIN_USER);
    bench.given<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("One")});
    bench.given<CreateBacklogStrategy>({QStringLiteral("b2"), QStringLiteral("Two")});
    bench.given<CreateBacklogStrategy>({QStringLiteral("x"), QStringLiteral("X")}, BOB);
    // The categories are created before the work items because w4 is filed under both of them.
    for (const char* uid : {"A", "B"})
        bench.given<CreateCategoryStrategy>(
            {QString::fromLatin1(uid), QStringLiteral("#root"), QString::fromLatin1(uid)});
    // Each row is the parameter list of one create command: uid, backlog, title and, for w4, the
    // category uids joined by semicolons.
    const QList<QStringList> items{{"w1", "b1", "Plain"},
                                   {"w2", "b1", "#alpha #beta #gamma"},
                                   {"w3", "b1", "#alpha"},
                                   {"w4", "b1", "Filed", "A;B"},
                                   {"w6", "b2", "Other"}};
    for (const QStringList& item : items)
        bench.given<CreateWorkitemStrategy>(item);
    // Bob's w7 carries the same tag word as Alice's w2 and w3, so a clean-up that reached across
    // users would show in his "alpha" tag.
    bench.given<CreateWorkitemStrategy>(
        {QStringLiteral("w7"), QStringLiteral("x"), QStringLiteral("#alpha")}, BOB);
}

/// Starts a normal pomodoro of `uid` at minute 1 (25 minutes of work, 5 of rest).
void start(CommandBench& bench, const QString& uid) {
    // The work phase ends at minute 26 (1 + 25) and the rest at minute 31, so a test picks the
    // phase it needs by its minute. The phase does not change by time alone, though: a test that
    // wants the rest has to issue the ring itself.
    bench.given<AddPomodoroStrategy>({uid, QStringLiteral("1")});
    bench.given<StartTimerStrategy>({uid, QStringLiteral("1500"), QStringLiteral("300")}, ALICE,
                                    at_minute(1));
}

} // namespace

class TestDeleteWorkitemStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Another user's work item gets the same message as one that does not exist, since the search
    // covers the acting user's backlogs.
    void refusals_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "w0"
                                 << "Workitem \"w0\" not found";
        QTest::newRow("another user's") << "w7"
                                        << "Workitem \"w7\" not found";
    }
    void refusals() {
        QFETCH(QString, uid);
        QFETCH(QString, message);
        CommandBench bench;
        add_tree(bench);
        // The dump is taken after add_tree and covers the whole tenant, so a change to either
        // user's data by the refused command would show.
        const QString tree_before = bench.tenant->dump();
        try {
            // The second parameter is optional: empty here, left out in other tests, and accepted
            // either way.
            bench.run<DeleteWorkitemStrategy>({uid, QString()});
            QFAIL("the command went through");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        // The work item is looked up before anything is announced, so a refusal leaves no
        // BeforeWorkitemDelete behind.
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    void tag_clean_up_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QStringList>("tags"); // Alice's tag words afterwards
        QTest::newRow("no tags, no categories")
            << "w1" << QStringList{"BeforeWorkitemDelete w1", "AfterWorkitemDelete w1"}
            << QStringList{"alpha", "beta", "gamma"};
        // w2 still carries "alpha" after w3 is gone, so the tag reports a change of content but no
        // TagDeleted.
        QTest::newRow("a tag another work item keeps")
            << "w3"
            << QStringList{"BeforeWorkitemDelete w3", "TagContentChanged alpha",
                           "AfterWorkitemDelete w3"}
            << QStringList{"alpha", "beta", "gamma"};
        // The content changes of all three tags come first, and the emptied tags are deleted after
        // that. "alpha" survives through w3, while "beta" and "gamma" had no other work item.
        QTest::newRow("three tags, two left empty")
            << "w2" << QStringList{"BeforeWorkitemDelete w2", "TagContentChanged alpha",
                                   "TagContentChanged beta",  "TagContentChanged gamma",
                                   "TagDeleted beta",         "TagDeleted gamma",
                                   "AfterWorkitemDelete w2"}
            << QStringList{"alpha"};
    }
    void tag_clean_up() {
        QFETCH(QString, uid);
        QFETCH(QStringList, trace);
        QFETCH(QStringList, tags);
        CommandBench bench;
        add_tree(bench);
        // Fetched before the run, because the backlog no longer yields the work item afterwards
        // and the membership check at the end needs the object.
        const auto removed = bench.workitem(uid, QStringLiteral("b1"));
        bench.run<DeleteWorkitemStrategy>({uid}, ALICE, at_minute(9), Value(QStringLiteral("ui")));
        QCOMPARE(bench.trace(), trace);
        // The value handed to run has to reach the tag events too, not just the Before and After
        // pair.
        for (qsizetype i = 0; i < trace.size(); ++i)
            QCOMPARE(bench.payload(i).at(u"carry").to_string(), QStringLiteral("ui"));
        QCOMPARE(bench.tag_words(), tags);
        QCOMPARE(bench.tagged(QStringLiteral("alpha"), BOB), QStringList{QStringLiteral("w7")});
        // Checks each remaining tag for the object itself, as a tag may survive and still hold a
        // stale entry: "alpha" after w3 is deleted, for instance.
        for (const auto& tag : bench.user()->get_tags()->values())
            QVERIFY(!tag->get_workitems().contains(*removed));
    }

    void the_last_work_item_of_a_tag_takes_it_along() {
        CommandBench bench;
        add_tree(bench);
        // Removing w2 as preparation leaves w3 as the last holder of "alpha" and takes "beta" and
        // "gamma" along, which is why no tag words remain at the end.
        bench.given<DeleteWorkitemStrategy>({QStringLiteral("w2")});
        bench.run<DeleteWorkitemStrategy>({QStringLiteral("w3")});
        QCOMPARE(bench.trace(), (QStringList{"BeforeWorkitemDelete w3", "TagContentChanged alpha",
                                             "TagDeleted alpha", "AfterWorkitemDelete w3"}));
        QVERIFY(bench.tag_words().isEmpty());
    }

    void removes_the_work_item_and_stamps_its_backlog() {
        CommandBench bench;
        add_tree(bench);
        const auto removed = bench.workitem(QStringLiteral("w2"), QStringLiteral("b1"));
        bench.run<DeleteWorkitemStrategy>({QStringLiteral("w2"), QString()}, ALICE, at_minute(9));
        // The remaining work items keep their order when one is taken from the middle.
        QCOMPARE(bench.backlog(QStringLiteral("b1"))->keys(), (QStringList{"w1", "w3", "w4"}));
        // The time of the command is passed up from the backlog to the user.
        QCOMPARE(bench.backlog(QStringLiteral("b1"))->get_last_modified_date(), at_minute(9));
        QCOMPARE(bench.user()->get_last_modified_date(), at_minute(9));
        // The payload's work item still knows the backlog it left.
        const auto held = bench.payload(bench.recorder.calls.size() - 1).at(u"workitem");
        QCOMPARE(held.item<Workitem>(), removed);
        QCOMPARE(removed->get_parent(), bench.backlog(QStringLiteral("b1")));
    }

    void found_in_a_later_backlog() {
        CommandBench bench;
        add_tree(bench);
        // The command names no backlog, so the search has to go on past b1 to find w6 in b2. The
        // keys are kept to show that b1 was only looked through.
        const QStringList first = bench.backlog(QStringLiteral("b1"))->keys();
        bench.run<DeleteWorkitemStrategy>({QStringLiteral("w6")});
        QCOMPARE(bench.backlog(QStringLiteral("b2"))->size(), 0);
        QCOMPARE(bench.backlog(QStringLiteral("b1"))->keys(), first);
    }

    void category_uses_are_cleared() {
        CommandBench bench;
        add_tree(bench);
        const auto removed = bench.workitem(QStringLiteral("w4"), QStringLiteral("b1"));
        bench.run<DeleteWorkitemStrategy>({QStringLiteral("w4")});
        // The link is cut on one side: the categories forget the work item, while the removed work
        // item still lists A and B, so a receiver of the After event can read where it was filed.
        QVERIFY(bench.category(QStringLiteral("A"))->get_uses().is_empty());
        QVERIFY(bench.category(QStringLiteral("B"))->get_uses().is_empty());
        QCOMPARE(CommandBench::uids_of(removed->get_categories().values()),
                 (QStringList{"A", "B"}));
    }

    void a_running_pomodoro_is_stopped_first_data() {
        QTest::addColumn<bool>("resting");
        QTest::newRow("in work") << false;
        QTest::newRow("in rest") << true;
    }
    void a_running_pomodoro_is_stopped_first() {
        QFETCH(bool, resting);
        CommandBench bench;
        add_tree(bench);
        start(bench, QStringLiteral("w3"));
        // Minute 26 is when the 25 minutes of work are over. The "in work" row gets no ring, so
        // its pomodoro still counts as working at minute 28, when the deletion comes.
        if (resting)
            bench.given<TimerRingInternalStrategy>({}, ALICE, at_minute(26));
        const auto pomodoro = bench.workitem(QStringLiteral("w3"), QStringLiteral("b1"))->first();
        QCOMPARE(pomodoro->is_resting(), resting);

        const auto command = bench.run<DeleteWorkitemStrategy>({QStringLiteral("w3")}, ALICE,
                                                               at_minute(28), Value(QStringLiteral("ui")));
        // Both rows expect the same trace. The whole StopTimer command runs between
        // BeforeWorkitemDelete and the tag clean-up, so the pomodoro is voided while its work item
        // is still in the backlog.
        QCOMPARE(bench.trace(), (QStringList{
                                    "BeforeWorkitemDelete w3",
                                    "BeforeMessageProcessed StopTimer",
                                    "BeforePomodoroVoided " + pomodoro->get_uid(),
                                    "TimerRestComplete " + pomodoro->get_uid(),
                                    "AfterPomodoroVoided " + pomodoro->get_uid(),
                                    "AfterMessageProcessed StopTimer",
                                    "TagContentChanged alpha",
                                    "AfterWorkitemDelete w3",
                                }));
        // Entry 1 is BeforeMessageProcessed, the frame around the nested StopTimer. It marks the
        // command as automatic and not to be persisted, and it takes over the carry of the
        // deletion.
        const Params& frame = bench.payload(1);
        QCOMPARE(frame.at(u"auto").to_bool(), true);
        QCOMPARE(frame.at(u"persist").to_bool(), false);
        QCOMPARE(frame.at(u"carry").to_string(), QStringLiteral("ui"));
        // The nested command shares the sequence number of the deletion that issued it and does
        // not use up one of its own.
        QCOMPARE(framed_strategy(frame)->get_sequence(), command->get_sequence());
        // Entry 2 is BeforePomodoroVoided, sent by the nested command itself. The carry stops at
        // the frame and is not handed to the events inside it.
        QVERIFY(!bench.payload(2).contains(u"carry"));
        QVERIFY(bench.user()->get_timer()->is_idling());
    }

    void a_work_item_that_does_not_run_leaves_the_timer_alone() {
        CommandBench bench;
        add_tree(bench);
        start(bench, QStringLiteral("w3"));
        // w1 gets two pomodoros that are never started. Having pomodoros is not enough to trigger
        // a stop, one of them must be running, and here the running one belongs to w3.
        bench.given<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("2")});
        bench.run<DeleteWorkitemStrategy>({QStringLiteral("w1")}, ALICE, at_minute(5));
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeWorkitemDelete, events::AfterWorkitemDelete}));
        QVERIFY(bench.user()->get_timer()->is_working());
    }

    void a_stop_that_fails_ends_the_deletion() {
        CommandBench bench;
        add_tree(bench);
        start(bench, QStringLiteral("w3"));
        // A pomodoro that runs while the timer is idle: the stop refuses.
        bench.user()->get_timer()->idle(at_minute(2));
        const QStringList keys = bench.backlog(QStringLiteral("b1"))->keys();
        try {
            bench.run<DeleteWorkitemStrategy>({QStringLiteral("w3")}, ALICE, at_minute(5));
            QFAIL("deleted");
        } catch (const ValueError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot stop the timer at ")),
                     qPrintable(e.message()));
        }
        // BeforeWorkitemDelete and the opening frame are already out when the stop throws, and
        // they get no closing counterparts. A receiver cannot count on an After event for each
        // Before event.
        QCOMPARE(bench.trace(),
                 (QStringList{"BeforeWorkitemDelete w3", "BeforeMessageProcessed StopTimer"}));
        // The stop comes ahead of the tag clean-up and the removal, so when it fails w3 is still
        // in its backlog and under its tag.
        QCOMPARE(bench.backlog(QStringLiteral("b1"))->keys(), keys);
        QCOMPARE(bench.tagged(QStringLiteral("alpha")), (QStringList{"w2", "w3"}));
    }

    void run_by_a_backlog_deletion_its_events_carry_nothing() {
        CommandBench bench;
        add_tree(bench);
        // b2 holds w6 alone, so the backlog deletion issues exactly one nested work item deletion.
        bench.run<DeleteBacklogStrategy>({QStringLiteral("b2")}, ALICE, at_minute(5),
                                         Value(QStringLiteral("ui")));
        QCOMPARE(bench.trace(),
                 (QStringList{"BeforeBacklogDelete b2", "BeforeMessageProcessed DeleteWorkitem",
                              "BeforeWorkitemDelete w6", "AfterWorkitemDelete w6",
                              "AfterMessageProcessed DeleteWorkitem", "AfterBacklogDelete b2"}));
        // Entries 2 and 3 are the events of the nested DeleteWorkitem and have no carry, whereas
        // entry 4, its closing frame, belongs to the outer command and has it.
        QVERIFY(!bench.payload(2).contains(u"carry"));
        QVERIFY(!bench.payload(3).contains(u"carry"));
        QVERIFY(bench.payload(4).contains(u"carry"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// below it, where the class is already known.
QTEST_GUILESS_MAIN(TestDeleteWorkitemStrategy)
#include "tst_delete_workitem_strategy.moc"
