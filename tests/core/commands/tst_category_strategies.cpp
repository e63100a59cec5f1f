/*
 * Runs the category commands on a user's tree and checks the events, payloads, order and
 * modification dates they leave behind; the helpers that parse, resolve and list categories are
 * covered as well. Categories form one tree per user under "#root", where built-in ones sit next
 * to those the user adds, so the tests tell direct children from deeper levels and custom entries
 * from built-in ones. Deleting is recursive, runs nested sub-commands and detaches work items. As
 * a rule add_categories() sets up the tree unrecorded, and the command under test then runs
 * recorded.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/commands/command_bench.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Alice's tree: C (with A, which holds A1, and B) under the root, G under "#workitem_groups";
/// Bob with no categories of his own.
void add_categories(CommandBench& bench) {
    // Creating a user also brings the built-in categories such as "#root" and "#workitem_groups",
    // which the rows below use as parents.
    bench.given<CreateUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER);
    bench.given<CreateUserStrategy>({BOB, QStringLiteral("Bob")}, ADMIN_USER);
    // Each row is uid, parent uid, name. A parent has to come before its children, because
    // creating under an unknown parent is refused.
    const QList<QStringList> rows{{"C", "#root", "Cat C"},
                                  {"A", "C", "Cat A"},
                                  {"A1", "A", "Cat A1"},
                                  {"B", "C", "Cat B"},
                                  {"G", "#workitem_groups", "Cat G"}};
    for (const QStringList& row : rows)
        bench.given<CreateCategoryStrategy>(row);
}

// Lists the direct children only, in their order in the tree; grandchildren such as A1 under C are
// left out.
QStringList child_uids(const std::shared_ptr<Category>& category) {
    return category->keys();
}

} // namespace

class TestCategoryStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("create the root") << "create" << QStringList{"#root", "#root", "R"}
                                         << "Child category \"#root\" already exists";
        // A uid must be unique in the user's whole tree, not just among siblings: A1 sits under A,
        // yet it cannot be created under B.
        QTest::newRow("create a uid deep in the tree")
            << "create" << QStringList{"A1", "B", "X"} << "Child category \"A1\" already exists";
        QTest::newRow("create a built-in uid") << "create" << QStringList{"#backlog_tags", "C", "X"}
                                               << "Child category \"#backlog_tags\" already exists";
        // Both parameters are wrong here, A being taken and Z unknown. The message names Z, which
        // fixes the order of the two checks.
        QTest::newRow("missing parent is reported first")
            << "create" << QStringList{"A", "Z", "X"} << "Parent category \"Z\" does not exist";
        QTest::newRow("delete a missing category")
            << "delete" << QStringList{"Z"} << "Category \"Z\" not found";
        QTest::newRow("delete the root")
            << "delete" << QStringList{"#root", ""} << "Cannot delete root category";
        QTest::newRow("rename a missing category")
            << "rename" << QStringList{"Z", "N"} << "Category \"Z\" not found";
        QTest::newRow("rename the root")
            << "rename" << QStringList{"#root", "R"} << "Cannot rename root category";
        // A rename to the present name is otherwise a silent no-op, but the root is refused before
        // the names are compared.
        QTest::newRow("rename the root to its own name")
            << "rename" << QStringList{"#root", "Root category"} << "Cannot rename root category";
        QTest::newRow("reorder a missing category")
            << "reorder" << QStringList{"Z", "0"} << "Category \"Z\" not found";
        QTest::newRow("reorder the root")
            << "reorder" << QStringList{"#root", "0"} << "Cannot reorder root category";
    }
    void refusals() {
        QFETCH(QString, command);
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        CommandBench bench;
        add_categories(bench);
        const QString tree_before = bench.tenant->dump();
        try {
            if (command == u"create")
                bench.run<CreateCategoryStrategy>(params);
            else if (command == u"delete")
                bench.run<DeleteCategoryStrategy>(params);
            else if (command == u"rename")
                bench.run<RenameCategoryStrategy>(params);
            else
                bench.run<ReorderCategoryStrategy>(params);
            QFAIL("the command went through");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        // The checks run ahead of the Before event, so a refused command leaves neither a trace
        // for listeners nor a change in the tree.
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    void create_appends_under_the_parent() {
        CommandBench bench;
        add_categories(bench);
        // Holds the whole list of children of the root as it stood before the command, C included,
        // not just the built-in ones.
        const QStringList builtin = child_uids(bench.category(QStringLiteral("#root")));
        bench.run<CreateCategoryStrategy>(
            {QStringLiteral("N"), QStringLiteral("#root"), QStringLiteral("New")}, ALICE, at_minute(9),
            Value(QStringLiteral("ui")));
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeCategoryCreate, events::AfterCategoryCreate}));
        QCOMPARE(bench.payload(0).keys(), (QStringList{"category_name", "parent_category",
                                                       "category_uid", "event", "carry"}));
        QCOMPARE(bench.payload(1).keys(), (QStringList{"category", "event", "carry"}));
        const auto created = bench.category(QStringLiteral("N"));
        QCOMPARE(child_uids(bench.category(QStringLiteral("#root"))),
                 builtin + QStringList{QStringLiteral("N")});
        QCOMPARE(created->get_name(), QStringLiteral("New"));
        QVERIFY(!created->is_system());
        QVERIFY(!created->get_raw_info());
        QCOMPARE(created->get_create_date(), at_minute(9));
        // The time of the command goes up the tree: the parent and the user are stamped along with
        // the new category.
        QCOMPARE(bench.category(QStringLiteral("#root"))->get_last_modified_date(), at_minute(9));
        QCOMPARE(bench.user()->get_last_modified_date(), at_minute(9));
    }

    // The uniqueness check covers the issuer's tree only, so Alice's A does not block Bob's, and
    // each keeps its own name.
    void uids_are_unique_per_user() {
        CommandBench bench;
        add_categories(bench);
        bench.run<CreateCategoryStrategy>(
            {QStringLiteral("A"), QStringLiteral("#root"), QStringLiteral("Bob's A")}, BOB);
        QCOMPARE(bench.category(QStringLiteral("A"), BOB)->get_name(), QStringLiteral("Bob's A"));
        QCOMPARE(bench.category(QStringLiteral("A"))->get_name(), QStringLiteral("Cat A"));
    }

    // The separator rule is applied by check_new(). The constructor and execute() accept "x;y", so
    // the rule holds just for callers that call check_new() on new input. In a category list this
    // uid would be read as the two uids x and y.
    void a_new_uid_must_not_hold_the_list_separator() {
        CommandBench bench;
        add_categories(bench);
        const CreateCategoryStrategy fresh(
            1, at_minute(), ALICE, {QStringLiteral("x;y"), QStringLiteral("#root"), QStringLiteral("N")},
            bench.settings);
        try {
            fresh.check_new();
            QFAIL("accepted");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("Category uid \"x;y\" cannot contain \";\", the "
                                                 "separator of category lists"));
        }
        CreateCategoryStrategy(1, at_minute(), ALICE,
                               {QStringLiteral("x"), QStringLiteral("#root"), QStringLiteral("N")},
                               bench.settings)
            .check_new();
        // A line already in a data file replays as it is.
        bench.run<CreateCategoryStrategy>(
            {QStringLiteral("x;y"), QStringLiteral("#root"), QStringLiteral("N")});
        QCOMPARE(bench.category(QStringLiteral("x;y"))->get_name(), QStringLiteral("N"));
    }

    // Every walk over a tree may recurse (freeing it does), so trees have a bounded depth.
    void categories_nest_at_most_the_bound() {
        CommandBench bench;
        add_categories(bench);
        QString parent = QStringLiteral("#root");
        // Builds a single chain d1, d2 and so on, each created under the one before. The root has
        // depth 0 and d1 depth 1, so the last category that fits is d100.
        for (int level = 1; level <= Category::MAX_DEPTH; ++level) {
            const QString uid = QStringLiteral("d%1").arg(level);
            bench.run<CreateCategoryStrategy>({uid, parent, QStringLiteral("Deep")});
            parent = uid;
        }
        QCOMPARE(bench.category(parent)->get_depth(), Category::MAX_DEPTH);
        // run() has recorded the creations above; they must be dropped, or the check for no events
        // after the refusal could not hold.
        bench.forget_events();
        const QString before = bench.tenant->dump();
        try {
            bench.run<CreateCategoryStrategy>({QStringLiteral("deeper"), parent, QStringLiteral("X")});
            QFAIL("created past the bound");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot create category \"deeper\": categories "
                                                 "nest at most 100 levels deep"));
        }
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), before);
        // One delete takes the whole chain, and its uids are free again.
        bench.run<DeleteCategoryStrategy>({QStringLiteral("d1")});
        // The variable still holds d100, the uid at the bottom of the chain, so an empty result
        // shows that the delete reached the last level.
        QVERIFY(!bench.user()->find_category_by_id(parent));
        bench.run<CreateCategoryStrategy>({parent, QStringLiteral("C"), QStringLiteral("Again")});
        QCOMPARE(bench.category(parent)->get_depth(), 2);
        // The second argument limits the search to the tree below that category. The uid is now
        // under C, so starting at G finds nothing.
        QVERIFY(!bench.user()->find_category_by_id(parent, bench.category(QStringLiteral("G"))));
        QCOMPARE(bench.user()->find_category_by_id(parent, bench.category(QStringLiteral("C"))),
                 bench.category(parent));
    }

    // A leaf has no children to delete, so there are no sub-command frames between its two events.
    // C keeps A, its other child.
    void delete_of_a_leaf() {
        CommandBench bench;
        add_categories(bench);
        bench.run<DeleteCategoryStrategy>({QStringLiteral("B"), QString()});
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeCategoryDelete, events::AfterCategoryDelete}));
        QCOMPARE(child_uids(bench.category(QStringLiteral("C"))), QStringList{QStringLiteral("A")});
    }

    // Each category announces its own delete, then has its children deleted one by one in framed
    // sub-commands, and reports AfterCategoryDelete once they are gone. So A1 is finished before
    // A, and A before its sibling B starts.
    void delete_takes_the_subtree_depth_first() {
        CommandBench bench;
        add_categories(bench);
        const auto c = bench.category(QStringLiteral("C"));
        bench.run<DeleteCategoryStrategy>({QStringLiteral("C")}, ALICE, at_minute(9),
                                          Value(QStringLiteral("ui")));
        QCOMPARE(bench.trace(), (QStringList{
                                    "BeforeCategoryDelete C",
                                    "BeforeMessageProcessed DeleteCategory",
                                    "BeforeCategoryDelete A",
                                    "BeforeMessageProcessed DeleteCategory",
                                    "BeforeCategoryDelete A1",
                                    "AfterCategoryDelete A1",
                                    "AfterMessageProcessed DeleteCategory",
                                    "AfterCategoryDelete A",
                                    "AfterMessageProcessed DeleteCategory",
                                    "BeforeMessageProcessed DeleteCategory",
                                    "BeforeCategoryDelete B",
                                    "AfterCategoryDelete B",
                                    "AfterMessageProcessed DeleteCategory",
                                    "AfterCategoryDelete C",
                                }));
        // The carry reaches C's own events and the frames of its direct children only.
        QList<int> carried;
        for (int i = 0; i < bench.recorder.calls.size(); ++i)
            if (bench.payload(i).contains(u"carry"))
                carried.append(i);
        // Events 1 and 8 frame A, 9 and 12 frame B. Events 3 and 6 around A1 come from A's delete,
        // which was itself started without a carry and has none to pass on.
        QCOMPARE(carried, (QList<int>{0, 1, 8, 9, 12, 13}));
        QVERIFY(!bench.user()->find_category_by_id(QStringLiteral("A1")));
        QVERIFY(!bench.category(QStringLiteral("#root"))->contains(QStringLiteral("C")));
        QCOMPARE(bench.category(QStringLiteral("#root"))->get_last_modified_date(), at_minute(9));
        // The removed category keeps its parent link.
        QCOMPARE(c->get_parent(), std::shared_ptr<AbstractDataItem>(bench.category("#root")));
    }

    // w1 has two categories inside the deleted subtree and one outside it. Only G is left, which
    // shows that deleting C detaches items from its descendants too; w2 had just B and ends up
    // with none.
    void delete_detaches_the_work_items() {
        CommandBench bench;
        add_categories(bench);
        bench.given<CreateBacklogStrategy>({QStringLiteral("b"), QStringLiteral("B")});
        bench.given<CreateWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("b"),
                                             QStringLiteral("One"), QStringLiteral("A;A1;G")});
        bench.given<CreateWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("b"),
                                             QStringLiteral("Two"), QStringLiteral("B")});
        const auto w1 = bench.workitem(QStringLiteral("w1"), QStringLiteral("b"));
        const auto w2 = bench.workitem(QStringLiteral("w2"), QStringLiteral("b"));
        bench.run<DeleteCategoryStrategy>({QStringLiteral("C")});
        QCOMPARE(CommandBench::uids_of(w1->get_categories().values()),
                 QStringList{QStringLiteral("G")});
        QVERIFY(w2->get_categories().is_empty());
    }

    void rename() {
        CommandBench bench;
        add_categories(bench);
        bench.run<RenameCategoryStrategy>({QStringLiteral("A1"), QStringLiteral("cat a1")}, ALICE,
                                          at_minute(9));
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeCategoryRename, events::AfterCategoryRename}));
        QCOMPARE(bench.payload(0).keys(),
                 (QStringList{"category", "old_name", "new_name", "event"}));
        QCOMPARE(bench.payload(1).at(u"old_name").to_string(), QStringLiteral("Cat A1"));
        QCOMPARE(bench.category(QStringLiteral("A1"))->get_name(), QStringLiteral("cat a1"));
        QCOMPARE(bench.category(QStringLiteral("C"))->get_last_modified_date(), at_minute(9));

        // A built-in category other than the root can be renamed.
        bench.run<RenameCategoryStrategy>(
            {QStringLiteral("#workitem_groups"), QStringLiteral("Groups")});
        QCOMPARE(bench.category(QStringLiteral("#workitem_groups"))->get_name(),
                 QStringLiteral("Groups"));
    }

    // "Cat A" is already the name, so the command returns without events or an exception. The dump
    // must equal the earlier one, although the command came with a later time.
    void rename_to_the_same_name_changes_nothing() {
        CommandBench bench;
        add_categories(bench);
        const QString tree_before = bench.tenant->dump();
        bench.run<RenameCategoryStrategy>({QStringLiteral("A"), QStringLiteral("Cat A")}, ALICE,
                                          at_minute(9));
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    void reorder_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("order");
        // The index refers to the list with the moved category still in it: in ABCD place 3 is
        // before D, so B to 3 gives ACBD, and B to 4 is the end.
        QTest::newRow("B to 3") << "B"
                                << "3"
                                << "ACBD";
        QTest::newRow("B to 4") << "B"
                                << "4"
                                << "ACDB";
        QTest::newRow("B past the end") << "B"
                                        << "40"
                                        << "ACDB";
        QTest::newRow("C to 0") << "C"
                                << "0"
                                << "CABD";
        QTest::newRow("B to its own place") << "B"
                                            << "1"
                                            << "ABCD";
        QTest::newRow("B to the next place") << "B"
                                             << "2"
                                             << "ABCD";
        // Negative values count in the list without the moved category: D taken out leaves ABC,
        // and one place before its end gives ABDC.
        QTest::newRow("D to -1") << "D"
                                 << "-1"
                                 << "ABDC";
    }
    void reorder() {
        QFETCH(QString, uid);
        QFETCH(QString, index);
        QFETCH(QString, order);
        CommandBench bench;
        bench.given<CreateUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER);
        bench.given<CreateCategoryStrategy>(
            {QStringLiteral("P"), QStringLiteral("#root"), QStringLiteral("P")});
        for (const char* child : {"A", "B", "C", "D"})
            bench.given<CreateCategoryStrategy>(
                {QString::fromLatin1(child), QStringLiteral("P"), QString::fromLatin1(child)});
        bench.run<ReorderCategoryStrategy>({uid, index}, ALICE, at_minute(9));
        // The pair of events comes for a move to the same place too, where a rename to the same
        // name would be silent.
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeCategoryReorder, events::AfterCategoryReorder}));
        QCOMPARE(bench.payload(0).at(u"new_index").to_int(), index.toLongLong());
        QCOMPARE(child_uids(bench.category(QStringLiteral("P"))).join(QString()), order);
        // The moved category itself gets the new date, unlike a moved backlog, which keeps its old
        // one.
        QCOMPARE(bench.category(uid)->get_last_modified_date(), at_minute(9));
    }

    void reorder_index_must_be_a_whole_number() {
        CommandBench bench;
        QVERIFY_THROWS_EXCEPTION(ValueError,
                                 ReorderCategoryStrategy(1, at_minute(), ALICE,
                                                         {QStringLiteral("A"), QStringLiteral("x")},
                                                         bench.settings));
    }

    // Duplicates collapse and pieces are kept exactly as written. An empty text gives no entries,
    // yet a separator at the end adds an empty one: "a;b;" has the pieces a, b and "".
    void parse_categories_data() {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QStringList>("uids");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "a" << QStringList{"a"};
        QTest::newRow("repeated") << "a;b;a" << QStringList{"a", "b"};
        QTest::newRow("trailing separator") << "a;b;" << QStringList{"", "a", "b"};
        QTest::newRow("blanks kept") << " a;b " << QStringList{" a", "b "};
    }
    void parse_categories() {
        QFETCH(QString, param);
        QFETCH(QStringList, uids);
        // The lw:: prefix is needed, because the test method of the same name hides the function.
        // Sorting makes the result comparable whatever order the parser gives back.
        QStringList parsed = lw::parse_categories(param).values();
        parsed.sort();
        QCOMPARE(parsed, uids);
    }

    // An empty message marks a row that should succeed. In the other rows the uids go unused,
    // because the lookup throws before anything is compared.
    void resolve_categories_data() {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QStringList>("uids");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << QStringList{} << "";
        QTest::newRow("two") << "A1;G" << QStringList{"A1", "G"} << "";
        QTest::newRow("the root") << "#root" << QStringList{"#root"} << "";
        QTest::newRow("one missing") << "A;Z;B" << QStringList{} << "No category with id Z found";
        // The empty piece after the separator is looked up as a uid too, hence the two blanks in a
        // row in the message.
        QTest::newRow("empty piece") << "A;" << QStringList{} << "No category with id  found";
        QTest::newRow("another user's") << "N" << QStringList{} << "No category with id N found";
    }
    void resolve_categories() {
        QFETCH(QString, param);
        QFETCH(QStringList, uids);
        QFETCH(QString, message);
        CommandBench bench;
        add_categories(bench);
        bench.given<CreateCategoryStrategy>(
            {QStringLiteral("N"), QStringLiteral("#root"), QStringLiteral("N")}, BOB);
        try {
            QCOMPARE(CommandBench::uids_of(lw::resolve_categories(param, *bench.user()).values()),
                     uids);
            QVERIFY(message.isEmpty());
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The walk goes depth first, each parent ahead of its children. Built-in categories are left
    // out of the list but still descended into, which is how G gets in; Bob, who has built-in ones
    // alone, gets an empty list.
    void custom_categories_are_listed_parents_first() {
        CommandBench bench;
        add_categories(bench);
        QVERIFY(get_custom_categories(*bench.user(BOB)->get_root_category()).isEmpty());
        QStringList listed;
        for (const auto& category : get_custom_categories(*bench.user()->get_root_category()))
            listed.append(category->get_uid());
        // G sits below a built-in category, which comes before C among the root's children.
        QCOMPARE(listed, (QStringList{"G", "C", "A", "A1", "B"}));
        // The category the walk starts from is not part of the result: B is custom but has no
        // children, and A yields just A1.
        QVERIFY(get_custom_categories(*bench.category(QStringLiteral("B"))).isEmpty());
        QCOMPARE(get_custom_categories(*bench.category(QStringLiteral("A"))).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCategoryStrategies)
#include "tst_category_strategies.moc"
