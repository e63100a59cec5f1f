/*
 * Exercises the command that removes and adds a work item's categories, both when it succeeds and
 * when it refuses. Each case builds its own WorkflowFixture, gives the work item its starting
 * categories by running the same strategy at an earlier time, and then runs the change under test.
 * The checks cover the emitted events and their payload, the work item's categories, and the uses
 * recorded on the categories, which must agree with each other once the command has finished.
 */
#include "lw/core/domain/category.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Three of every user's built-in categories.
const QString c1 = QStringLiteral("#workitem_shares");
const QString c2 = QStringLiteral("#workitem_integrations");
const QString c3 = QStringLiteral("#workitem_tags");

// Sorted, so that comparisons do not depend on the order in which the payload lists its
// categories.
QStringList uids_of(const ValueList& items) {
    QStringList out;
    for (const auto& item : items)
        out << item.to_item()->get_uid();
    out.sort();
    return out;
}

QStringList uids_of(const QList<std::shared_ptr<Category>>& categories) {
    QStringList out;
    for (const auto& category : categories)
        out << category->get_uid();
    out.sort();
    return out;
}

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once for each
// row it added.
class TestUpdateWorkitemCategoriesStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changes_categories_and_uses_data();
    void changes_categories_and_uses();
    void uses_follow_the_after_event();
    void refusals_data();
    void refusals();
};

void TestUpdateWorkitemCategoriesStrategy::changes_categories_and_uses_data() {
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QString>("to_remove");
    QTest::addColumn<QString>("to_add");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("added");

    QTest::newRow("add one to none")
        << QStringList{} << "" << c1 << QStringList{c1} << QStringList{} << QStringList{c1};
    QTest::newRow("swap one, keep one") << QStringList{c1, c3} << c1 << c2 << QStringList{c2, c3}
                                        << QStringList{c1} << QStringList{c2};
    // The uid is given as c1;c1, yet the payload must list it once under "added".
    QTest::newRow("same uid twice counts once")
        << QStringList{} << "" << c1 + u';' + c1 << QStringList{c1} << QStringList{}
        << QStringList{c1};
    // Even this row goes through the same checks as the others: both events are expected and the
    // modification dates must still move to second 0.
    QTest::newRow("both empty") << QStringList{c1} << ""
                                << "" << QStringList{c1} << QStringList{} << QStringList{};
    QTest::newRow("the root category")
        << QStringList{} << ""
        << "#root" << QStringList{"#root"} << QStringList{} << QStringList{"#root"};
    QTest::newRow("remove all") << QStringList{c1, c2} << c2 + u';' + c1 << "" << QStringList{}
                                << QStringList{c1, c2} << QStringList{};
}

void TestUpdateWorkitemCategoriesStrategy::changes_categories_and_uses() {
    QFETCH(QStringList, initial);
    QFETCH(QString, to_remove);
    QFETCH(QString, to_add);
    QFETCH(QStringList, after);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    // uids_of() returns sorted lists, so the expected ones are sorted too. In "remove all" the row
    // lists shares before integrations, while the actual list starts with integrations.
    after.sort();
    removed.sort();
    added.sort();
    WorkflowFixture f;
    f.backlog("b1");
    f.backlog("b2");
    const auto w = f.workitem("b2", "w1", "Write");
    // Runs ten seconds before the tested command, so the date checks below can tell the two runs
    // apart.
    if (!initial.isEmpty())
        f.run<UpdateWorkitemCategoriesStrategy>({"w1", "", initial.join(u';')}, at_second(-10));
    // Drops the events of the setup, leaving those of the tested command.
    f.emitted.clear();

    const auto command = f.run<UpdateWorkitemCategoriesStrategy>({"w1", to_remove, to_add}, at_second(0),
                                                                 Value(QStringLiteral("c")));

    QVERIFY(!command->requires_sealing());
    QCOMPARE(f.events(),
             QStringList({"BeforeWorkitemCategoryChange", "AfterWorkitemCategoryChange"}));
    const Params& payload = f.payload(events::AfterWorkitemCategoryChange);
    // The comparison includes the order of the keys, so reordering the payload fails here.
    QCOMPARE(payload.keys(), QStringList({"workitem", "removed", "added", "event", "carry"}));
    QCOMPARE(uids_of(payload.at(u"removed").to_list()), removed);
    QCOMPARE(uids_of(payload.at(u"added").to_list()), added);
    QCOMPARE(uids_of(w->get_categories().values()), after);
    // Every category names the work item among its uses exactly when the work item carries it.
    for (const QString& uid : {c1, c2, c3, QStringLiteral("#root")}) {
        const auto category = f.user->find_category_by_id(uid);
        QCOMPARE(category->get_uses().contains(*w), after.contains(uid));
    }
    QCOMPARE(w->get_last_modified_date(), at_second(0));
    QCOMPARE(f.tenant->get_last_modified_date(), at_second(0));
}

void TestUpdateWorkitemCategoriesStrategy::uses_follow_the_after_event() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write");
    f.run<UpdateWorkitemCategoriesStrategy>({"w1", "", c1}, at_second(-10));
    const auto category1 = f.user->find_category_by_id(c1);
    const auto category2 = f.user->find_category_by_id(c2);
    bool seen = false;
    // Installed after the setup run, so it observes the swap of c1 for c2 alone.
    f.emit_event = [&](const QString& event, Params&, const Value&) {
        if (event != events::AfterWorkitemCategoryChange)
            return;
        seen = true;
        // The work item carries its new categories; the categories still have their old uses.
        QVERIFY(w->has_category(*category2) && !w->has_category(*category1));
        QVERIFY(category1->get_uses().contains(*w));
        QVERIFY(!category2->get_uses().contains(*w));
    };
    f.run<UpdateWorkitemCategoriesStrategy>({"w1", c1, c2}, at_second(0));
    // Without this check the test would pass even if the event never fired, because the checks in
    // the callback would not run.
    QVERIFY(seen);
    QVERIFY(!category1->get_uses().contains(*w));
    QVERIFY(category2->get_uses().contains(*w));
}

void TestUpdateWorkitemCategoriesStrategy::refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    // The work item carries c1.
    QTest::newRow("duplicate") << QStringList{"w1", "", c1}
                               << "Trying to add duplicate categories to workitem \"w1\"";
    QTest::newRow("non-existing") << QStringList{"w1", c2, ""}
                                  << "Trying to remove non-existing categories from workitem "
                                     "\"w1\"";
    // Additions are checked against the categories carried before any removal, so removing and
    // adding c1 in one command does not cancel out.
    QTest::newRow("same uid in both, carried")
        << QStringList{"w1", c1, c1} << "Trying to add duplicate categories to workitem \"w1\"";
    QTest::newRow("same uid in both, not carried")
        << QStringList{"w1", c2, c2}
        << "Trying to remove non-existing categories from workitem \"w1\"";
    // Both lists are wrong here, since c2 is not carried and c1 already is; the message shows
    // which check comes first.
    QTest::newRow("duplicate before non-existing")
        << QStringList{"w1", c2, c1} << "Trying to add duplicate categories to workitem \"w1\"";
    // The empty piece after the separator is looked up as a uid, hence the two spaces in a row in
    // the message.
    QTest::newRow("trailing separator")
        << QStringList{"w1", "", c2 + u';'} << "No category with id  found";
    // Pieces are not trimmed, so the leading space becomes part of the uid that is looked up.
    QTest::newRow("blank before a uid")
        << QStringList{"w1", "", u' ' + c2} << "No category with id  " + c2 + " found";
    // Neither uid exists; naming "missing" shows that the additions are looked up before the
    // removals.
    QTest::newRow("the list to add first")
        << QStringList{"w1", "gone", "missing"} << "No category with id missing found";
    QTest::newRow("missing work item")
        << QStringList{"nope", "", c2} << "Workitem \"nope\" not found";
    // w2 does exist, created under kOther in refusals(), but the answer is the same as for an
    // unknown uid.
    QTest::newRow("another user's work item")
        << QStringList{"w2", "", c2} << "Workitem \"w2\" not found";
    QTest::newRow("two parameters")
        << QStringList{"w1", ""} << "UpdateWorkitemCategories is missing parameter 3";
}

void TestUpdateWorkitemCategoriesStrategy::refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write");
    f.run<UpdateWorkitemCategoriesStrategy>({"w1", "", c1}, at_second(-10));
    f.backlog("ob", WorkflowFixture::kOther);
    f.workitem("ob", "w2", "Theirs", 0, WorkflowFixture::kOther);
    f.emitted.clear();

    QCOMPARE(error_of([&] { f.run<UpdateWorkitemCategoriesStrategy>(params); }), error);
    // A refusal must come before the first event, so not even BeforeWorkitemCategoryChange is
    // emitted, and the work item keeps exactly c1.
    QVERIFY(f.emitted.isEmpty());
    QCOMPARE(uids_of(w->get_categories().values()), QStringList{c1});
}

QTEST_GUILESS_MAIN(TestUpdateWorkitemCategoriesStrategy)
#include "tst_update_workitem_categories_strategy.moc"
