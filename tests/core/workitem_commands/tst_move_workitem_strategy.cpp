/*
 * Checks that moving a work item changes its place and its parent and leaves the rest of it alone.
 * The tests build backlogs and work items through WorkflowFixture, run MoveWorkitemStrategy and
 * then look at the order of keys, the parent, the time stamps and the recorded events. One test
 * moves a work item whose pomodoro is running and then stops the timer, to show that timer, tag
 * and category still refer to the same object. Refusals must leave both the event list and the
 * dump of the tenant untouched.
 */
#include "lw/core/domain/category.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestMoveWorkitemStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moves_to_the_end_of_the_target_data();
    void moves_to_the_end_of_the_target();
    void keeps_state_tags_categories_and_timer();
    void refusals_data();
    void refusals();
};

void TestMoveWorkitemStrategy::moves_to_the_end_of_the_target_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("a_after");
    QTest::addColumn<QStringList>("b_after");

    // Backlog A holds a1, a2, a3; B holds b1, b2; C is empty.
    QTest::newRow("first of A to B")
        << "a1"
        << "B" << QStringList{"a2", "a3"} << QStringList{"b1", "b2", "a1"};
    // C starts empty, so b2 becomes its first and last key. B loses its last work item and keeps
    // b1.
    QTest::newRow("into an empty backlog")
        << "b2"
        << "C" << QStringList{"a1", "a2", "a3"} << QStringList{"b1"};
    // The backlog list never issues it; taken as written, the work item goes to the end.
    QTest::newRow("into its own backlog")
        << "a1"
        << "A" << QStringList{"a2", "a3", "a1"} << QStringList{"b1", "b2"};
}

void TestMoveWorkitemStrategy::moves_to_the_end_of_the_target() {
    QFETCH(QString, uid);
    QFETCH(QString, target);
    QFETCH(QStringList, a_after);
    QFETCH(QStringList, b_after);
    WorkflowFixture f;
    const auto a = f.backlog("A");
    const auto b = f.backlog("B");
    const auto c = f.backlog("C");
    for (const QString w : {"a1", "a2", "a3"})
        f.workitem("A", w, w);
    for (const QString w : {"b1", "b2"})
        f.workitem("B", w, w);
    // The backlogs are created in the order A, B, C, so index 0 is A and index 1 is B, and the
    // first letter of the uid tells which of them holds the work item.
    const auto workitem = f.user->values()[uid.startsWith(u'a') ? 0 : 1]->operator[](uid);
    // Read before the run, because the move replaces the parent and the old backlog is needed for
    // the payload and the time stamps.
    const auto source = workitem->get_parent();

    f.run<MoveWorkitemStrategy>({uid, target}, at_second(0), Value(QStringLiteral("c")));

    QCOMPARE(a->keys(), a_after);
    QCOMPARE(b->keys(), b_after);
    const auto target_backlog = (*f.user)[target];
    // Holds for the move within A as well: "a1" leaves the front and is appended, giving a2, a3,
    // a1.
    QCOMPARE(target_backlog->keys().last(), uid);
    QCOMPARE(workitem->get_parent(), target_backlog);
    QCOMPARE(f.events(), QStringList({"BeforeWorkitemMove", "AfterWorkitemMove"}));
    const Params& payload = f.payload(events::AfterWorkitemMove);
    // The order of the keys is part of the check. "carry" comes last and is there because the run
    // was given a value.
    QCOMPARE(payload.keys(),
             QStringList({"workitem", "old_backlog", "new_backlog", "event", "carry"}));
    QCOMPARE(payload.at(u"old_backlog").item<Backlog>(), source);
    QCOMPARE(payload.at(u"new_backlog").item<Backlog>(), target_backlog);
    // The four objects have different types, so they are cast to their common base to fit into one
    // list. Both backlogs, the work item and the user get the time of the command; in the move
    // within A, source and target are the same backlog.
    for (const auto& stamped : {std::static_pointer_cast<AbstractDataItem>(source),
                                std::static_pointer_cast<AbstractDataItem>(target_backlog),
                                std::static_pointer_cast<AbstractDataItem>(workitem),
                                std::static_pointer_cast<AbstractDataItem>(f.user)})
        QCOMPARE(stamped->get_last_modified_date(), at_second(0));
    // C only has to exist, as the target is looked up by its uid.
    Q_UNUSED(c);
}

void TestMoveWorkitemStrategy::keeps_state_tags_categories_and_timer() {
    WorkflowFixture f;
    f.backlog("A");
    const auto b = f.backlog("B");
    const auto w = f.workitem("A", "w1", "Write #report", 2);
    f.run<UpdateWorkitemCategoriesStrategy>({"w1", "", "#workitem_groups"}, at_second(-100));
    f.run<StartTimerStrategy>({"w1", "1500", "300"}, at_second(-50));
    // Drops the events of the preparing commands, so that the comparison below sees the move
    // alone.
    f.emitted.clear();
    const auto category = f.user->find_category_by_id("#workitem_groups");

    const auto command = f.run<MoveWorkitemStrategy>({"w1", "B"}, at_second(0));

    QVERIFY(!command->requires_sealing());
    QCOMPARE(command->get_backlog_uid(), QStringLiteral("B"));
    QCOMPARE(f.events(), QStringList({"BeforeWorkitemMove", "AfterWorkitemMove"}));
    QCOMPARE(w->get_parent(), b);
    // The move is made while a pomodoro is in work: it neither stops the timer nor sends a timer
    // or tag event.
    QCOMPARE(w->get_state(), QStringLiteral("running"));
    QVERIFY(w->values()[0]->is_working());
    QCOMPARE(f.timer()->get_running_pomodoro(), w->values()[0]);
    QCOMPARE(f.timer()->get_running_workitem(), w);
    // Tag and category refer to the work item and not to its backlog, so their entries stay valid
    // without being rebuilt.
    QVERIFY((*f.user->get_tags())["report"]->get_workitems().contains(*w));
    QVERIFY(w->has_category(*category));
    QVERIFY(category->get_uses().contains(*w));

    // The moved work item goes on as before: the timer stops it in its new backlog.
    f.run<StopTimerStrategy>({}, at_second(10));
    QCOMPARE(w->values()[0]->get_state(), QStringLiteral("new"));
}

void TestMoveWorkitemStrategy::refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    QTest::newRow("target missing") << QStringList{"w1", "nope"} << "Backlog \"nope\" not found";
    QTest::newRow("target of another user")
        << QStringList{"w1", "OB"} << "Backlog \"OB\" not found";
    // With both uids unknown the message names the backlog, so the target is looked up before the
    // work item.
    QTest::newRow("neither: the backlog is reported")
        << QStringList{"nope", "nope"} << "Backlog \"nope\" not found";
    QTest::newRow("work item missing") << QStringList{"nope", "B"} << "Workitem \"nope\" not found";
    QTest::newRow("another user's work item")
        << QStringList{"w2", "B"} << "Workitem \"w2\" not found";
    QTest::newRow("one parameter") << QStringList{"w1"} << "MoveWorkitem is missing parameter 2";
}

void TestMoveWorkitemStrategy::refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("A");
    f.backlog("B");
    f.workitem("A", "w1", "Write");
    // The other user's backlog and work item exist in the same tenant, so the "not found" messages
    // show that the lookup keeps to the acting user.
    f.backlog("OB", WorkflowFixture::kOther);
    f.workitem("OB", "w2", "Theirs", 0, WorkflowFixture::kOther);
    const QString before = f.tenant->dump();

    QCOMPARE(error_of([&] { f.run<MoveWorkitemStrategy>(params); }), error);
    // Building the tree through the fixture records no events, so the list can be expected empty
    // without clearing it first.
    QVERIFY(f.emitted.isEmpty());
    QCOMPARE(f.tenant->dump(), before);
}

QTEST_GUILESS_MAIN(TestMoveWorkitemStrategy)
#include "tst_move_workitem_strategy.moc"
