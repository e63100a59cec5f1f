/*
 * Runs the backlog commands for create, delete, rename and reorder against a small tenant and
 * checks the order of their events, the payloads and the resulting state of the user and the
 * backlogs. Tests build their own CommandBench, usually fill it with given(), whose events do not
 * show up in the record, and then execute the command under test with run(). A command sees the
 * backlogs of its issuer alone, which is why the common setup has a second user with a backlog of
 * his own.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/commands/command_bench.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Alice with backlogs A, B and C (named after their uids); Bob with backlog X.
void add_backlogs(CommandBench& bench) {
    // The users come first, because a backlog command from an unknown issuer fails. Without an
    // issuer argument the bench acts as Alice, so only Bob's backlog has to name one.
    bench.given<CreateUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER);
    bench.given<CreateUserStrategy>({BOB, QStringLiteral("Bob")}, ADMIN_USER);
    // The creation order A, B, C is also the starting order that the reorder rows count from.
    for (const char* uid : {"A", "B", "C"})
        bench.given<CreateBacklogStrategy>({QString::fromLatin1(uid), QString::fromLatin1(uid)});
    bench.given<CreateBacklogStrategy>({QStringLiteral("X"), QStringLiteral("X")}, BOB);
}

} // namespace

class TestBacklogStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("create with a uid of the user")
            << "create" << QStringList{"B", "other"} << "Backlog \"B\" already exists";
        QTest::newRow("delete of a missing backlog")
            << "delete" << QStringList{"Z", ""} << "Backlog \"Z\" not found";
        // X exists, but under Bob. The answer is the same as for a uid that nobody has, since the
        // lookup covers the issuer's backlogs only.
        QTest::newRow("delete of another user's backlog")
            << "delete" << QStringList{"X", ""} << "Backlog \"X\" not found";
        QTest::newRow("rename of another user's backlog")
            << "rename" << QStringList{"X", "Mine"} << "Backlog \"X\" not found";
        QTest::newRow("reorder of another user's backlog")
            << "reorder" << QStringList{"X", "0"} << "Backlog \"X\" not found";
    }
    void refusals() {
        QFETCH(QString, command);
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        CommandBench bench;
        add_backlogs(bench);
        const QString tree_before = bench.tenant->dump();
        try {
            // Command names other than the three compared here fall through to reorder, so a new
            // kind of row needs a branch of its own.
            if (command == u"create")
                bench.run<CreateBacklogStrategy>(params);
            else if (command == u"delete")
                bench.run<DeleteBacklogStrategy>(params);
            else if (command == u"rename")
                bench.run<RenameBacklogStrategy>(params);
            else
                bench.run<ReorderBacklogStrategy>(params);
            QFAIL("the command went through");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        // A refusal comes before the first event and before any change, so listeners see no Before
        // event for it and the tree dumps the same.
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    // The tenant is left without Alice here, and the lookup of the issuer fails before the command
    // emits its first event.
    void an_unknown_issuer_is_a_missing_key() {
        CommandBench bench;
        QVERIFY_THROWS_EXCEPTION(LookupError, bench.run<CreateBacklogStrategy>(
                                                  {QStringLiteral("A"), QStringLiteral("A")}));
        QVERIFY(bench.events().isEmpty());
    }

    void create_appends_the_backlog() {
        CommandBench bench;
        add_backlogs(bench);
        // A uid that only another user has is free, and names need not be unique or filled.
        bench.run<CreateBacklogStrategy>({QStringLiteral("X"), QStringLiteral("A")}, ALICE, at_minute(7),
                                         Value(QStringLiteral("ui")));
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeBacklogCreate, events::AfterBacklogCreate}));
        // The Before event can only describe the backlog by name, owner and uid, as the object
        // does not exist yet; the After event has the object itself.
        QCOMPARE(bench.payload(0).keys(),
                 (QStringList{"backlog_name", "backlog_owner", "backlog_uid", "event", "carry"}));
        QCOMPARE(bench.payload(0).at(u"backlog_owner").item<User>(), bench.user());
        QCOMPARE(bench.payload(1).keys(), (QStringList{"backlog", "event", "carry"}));
        const auto created = bench.backlog(QStringLiteral("X"));
        QCOMPARE(bench.payload(1).at(u"backlog").item<Backlog>(), created);
        QCOMPARE(bench.user()->keys(), (QStringList{"A", "B", "C", "X"}));
        QCOMPARE(created->get_name(), QStringLiteral("A"));
        QCOMPARE(created->get_create_date(), at_minute(7));
        QCOMPARE(created->get_last_modified_date(), at_minute(7));
        QCOMPARE(bench.user()->get_last_modified_date(), at_minute(7));

        bench.run<CreateBacklogStrategy>({QStringLiteral("E"), QString()}, ALICE, at_minute(8));
        QCOMPARE(bench.backlog(QStringLiteral("E"))->get_name(), QString());
    }

    void delete_of_an_empty_backlog() {
        CommandBench bench;
        add_backlogs(bench);
        const auto removed = bench.backlog(QStringLiteral("B"));
        bench.run<DeleteBacklogStrategy>({QStringLiteral("B"), QString()}, ALICE, at_minute(9));
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeBacklogDelete, events::AfterBacklogDelete}));
        QCOMPARE(bench.user()->keys(), (QStringList{"A", "C"}));
        QCOMPARE(bench.user()->get_last_modified_date(), at_minute(9));
        // The payload still holds the backlog, with its link to the user.
        const auto held = bench.payload(1).at(u"backlog").item<Backlog>();
        QCOMPARE(held, removed);
        QCOMPARE(held->get_parent(), bench.user());
    }

    // Each work item is removed by a DeleteWorkitem sub-command inside its own frame, while the
    // backlog's two events enclose them all. Three items with four events each make 1 + 12 + 1 =
    // 14 entries.
    void delete_takes_the_work_items_in_order() {
        CommandBench bench;
        add_backlogs(bench);
        for (const char* uid : {"w1", "w2", "w3"})
            bench.given<CreateWorkitemStrategy>(
                {QString::fromLatin1(uid), QStringLiteral("B"), QStringLiteral("Task")});
        const auto backlog = bench.backlog(QStringLiteral("B"));
        bench.run<DeleteBacklogStrategy>({QStringLiteral("B")}, ALICE, at_minute(9),
                                         Value(QStringLiteral("ui")));
        QCOMPARE(bench.trace(), (QStringList{
                                    "BeforeBacklogDelete B",
                                    "BeforeMessageProcessed DeleteWorkitem",
                                    "BeforeWorkitemDelete w1",
                                    "AfterWorkitemDelete w1",
                                    "AfterMessageProcessed DeleteWorkitem",
                                    "BeforeMessageProcessed DeleteWorkitem",
                                    "BeforeWorkitemDelete w2",
                                    "AfterWorkitemDelete w2",
                                    "AfterMessageProcessed DeleteWorkitem",
                                    "BeforeMessageProcessed DeleteWorkitem",
                                    "BeforeWorkitemDelete w3",
                                    "AfterWorkitemDelete w3",
                                    "AfterMessageProcessed DeleteWorkitem",
                                    "AfterBacklogDelete B",
                                }));
        // Payload 0 is the backlog's own Before event, so payload 1 opens the frame for w1. The
        // sub-command has the time and user of the delete that started it.
        const auto sub = framed_strategy(bench.payload(1));
        QCOMPARE(sub->get_when(), at_minute(9));
        QCOMPARE(sub->get_user_identity(), ALICE);
        QCOMPARE(sub->get_params(), QStringList{QStringLiteral("w1")});
        QVERIFY(!bench.user()->contains(QStringLiteral("B")));
        QCOMPARE(backlog->size(), 0);
    }

    // The commands nest two levels deep here: the backlog delete starts a work item delete, and
    // that one starts StopTimer after its own Before event. Without the stop, the user's timer
    // would go on for an item that is gone.
    void delete_stops_a_running_work_item() {
        CommandBench bench;
        add_backlogs(bench);
        bench.given<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("B"), QStringLiteral("Task")});
        bench.given<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("1")});
        bench.given<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")}, ALICE, at_minute(1));
        bench.run<DeleteBacklogStrategy>({QStringLiteral("B")}, ALICE, at_minute(9));
        const QStringList trace = bench.trace();
        QCOMPARE(trace.mid(0, 4),
                 (QStringList{"BeforeBacklogDelete B", "BeforeMessageProcessed DeleteWorkitem",
                              "BeforeWorkitemDelete w1", "BeforeMessageProcessed StopTimer"}));
        QCOMPARE(trace.last(), QStringLiteral("AfterBacklogDelete B"));
        QVERIFY(bench.user()->get_timer()->is_idling());
    }

    void rename() {
        CommandBench bench;
        add_backlogs(bench);
        // The new name differs just in case, which counts as a change. The uid stays B, so the
        // backlog is still found under it.
        bench.run<RenameBacklogStrategy>({QStringLiteral("B"), QStringLiteral("b")}, ALICE, at_minute(9));
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeBacklogRename, events::AfterBacklogRename}));
        // No carry was given to this command, and so its payload has no such key at all; with one,
        // as in the create test, the key comes last.
        QCOMPARE(bench.payload(0).keys(),
                 (QStringList{"backlog", "old_name", "new_name", "event"}));
        QCOMPARE(bench.payload(1).at(u"old_name").to_string(), QStringLiteral("B"));
        QCOMPARE(bench.backlog(QStringLiteral("B"))->get_name(), QStringLiteral("b"));
        QCOMPARE(bench.backlog(QStringLiteral("B"))->get_last_modified_date(), at_minute(9));
    }

    // Equal names end the command quietly: no exception, no events and no change in the tree.
    // Reorder differs, as it announces even a move that changes nothing.
    void rename_to_the_same_name_changes_nothing() {
        CommandBench bench;
        add_backlogs(bench);
        const QString tree_before = bench.tenant->dump();
        bench.run<RenameBacklogStrategy>({QStringLiteral("B"), QStringLiteral("B")}, ALICE, at_minute(9));
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    void reorder_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("order");
        // An index of zero or more names a place in the list with the moved backlog still in it.
        // For A to 2 in ABC the place is the one before C, giving BAC; A to 1 means before B,
        // where A already stands.
        QTest::newRow("A to 3") << "A"
                                << "3"
                                << "BCA";
        QTest::newRow("A to 2") << "A"
                                << "2"
                                << "BAC";
        QTest::newRow("A to 0") << "A"
                                << "0"
                                << "ABC";
        QTest::newRow("A to 1") << "A"
                                << "1"
                                << "ABC";
        QTest::newRow("C to 0") << "C"
                                << "0"
                                << "CAB";
        QTest::newRow("C to 1") << "C"
                                << "1"
                                << "ACB";
        QTest::newRow("C to 2") << "C"
                                << "2"
                                << "ABC";
        QTest::newRow("C to 3") << "C"
                                << "3"
                                << "ABC";
        QTest::newRow("B to 99") << "B"
                                 << "99"
                                 << "ACB";
        // A negative index counts from the end of the list with the moved backlog taken out. C to
        // -1 leaves AB, and one place before its end gives ACB; B to -1 leaves AC and gives ABC,
        // the old order.
        QTest::newRow("A to -1") << "A"
                                 << "-1"
                                 << "BAC";
        QTest::newRow("C to -1") << "C"
                                 << "-1"
                                 << "ACB";
        QTest::newRow("B to -1") << "B"
                                 << "-1"
                                 << "ABC";
        QTest::newRow("B to -2") << "B"
                                 << "-2"
                                 << "BAC";
        // Further back than the list is long means the front: taking B out leaves AC, and -5 has
        // the same result as -2.
        QTest::newRow("B to -5") << "B"
                                 << "-5"
                                 << "BAC";
        QTest::newRow("C to -3") << "C"
                                 << "-3"
                                 << "CAB";
        QTest::newRow("blanks around the index") << "A"
                                                 << " 3 "
                                                 << "BCA";
    }
    void reorder() {
        QFETCH(QString, uid);
        QFETCH(QString, index);
        QFETCH(QString, order);
        CommandBench bench;
        add_backlogs(bench);
        const Timestamp backlog_date = bench.backlog(uid)->get_last_modified_date();
        bench.run<ReorderBacklogStrategy>({uid, index}, ALICE, at_minute(9));
        // Both events come even when the order ends up as it was, as in A to 0, and the user is
        // stamped in that case too.
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeBacklogReorder, events::AfterBacklogReorder}));
        // The payload has the index as it was asked for, not the place it leads to: 99 stays 99
        // and -5 stays -5. The text " 3 " arrives as 3.
        QCOMPARE(bench.payload(0).at(u"new_index").to_int(), index.trimmed().toLongLong());
        QCOMPARE(bench.user()->keys().join(QString()), order);
        // The user's order changed, not the backlog.
        QCOMPARE(bench.user()->get_last_modified_date(), at_minute(9));
        QCOMPARE(bench.backlog(uid)->get_last_modified_date(), backlog_date);
    }

    void reorder_index_must_be_a_whole_number_data() {
        QTest::addColumn<QStringList>("params");
        QTest::newRow("empty") << QStringList{"A", ""};
        QTest::newRow("word") << QStringList{"A", "first"};
        QTest::newRow("fraction") << QStringList{"A", "1.5"};
        QTest::newRow("beyond 64 bits") << QStringList{"A", "99999999999999999999"};
        QTest::newRow("missing") << QStringList{"A"};
    }
    // The constructor parses the index, so these commands fail before they could run or emit.
    // "1.5" is not cut down to 1, and a missing index raises the same kind of error as a malformed
    // one.
    void reorder_index_must_be_a_whole_number() {
        QFETCH(QStringList, params);
        CommandBench bench;
        QVERIFY_THROWS_EXCEPTION(ValueError,
                                 ReorderBacklogStrategy(1, at_minute(), ALICE, params, bench.settings));
    }
};

QTEST_GUILESS_MAIN(TestBacklogStrategies)
#include "tst_backlog_strategies.moc"
