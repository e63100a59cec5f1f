// The category list's model: the children of one parent category, their title and info cells,
// the category events of the shown parent's children, and reordering by dragging.

#include "lw/core/base/text.h"
#include "lw/qt/item_models/category_model.h"
#include "lw/qt/item_models/category_title.h"
#include "lw/qt/item_models/item_kinds.h"

#include "tests/qt/item_models/model_fixture.h"

#include <QIcon>
#include <QMimeData>
#include <QtTest>

using namespace lw;
using namespace lw::test;

// Runs category commands through a fixture and checks what a CategoryModel makes of them: its
// rows, its cell data and the signals a spy records. QtTest calls init and cleanup around each
// test function and each data row, so no state passes from one to the next. Tests that need
// children first call open_with_four, which sets the shared parent and drops the signals of
// loading, so the spy then holds what the test itself caused. Where the written commands matter, a
// SourceRecorder is attached after that setup.
class TestCategoryModel : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelFixture> f;
    std::unique_ptr<CategoryModel> model;
    // Checks the model's consistency on its signals and reports a breach as a failure of the
    // running test, even where the test asserts nothing about it.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSpy> spy;
    std::shared_ptr<Category> parent;

    /// A user-made category P under the root with the children A, B, C, D, shown.
    void open_with_four() {
        f->open();
        parent = f->category(QStringLiteral("P"), QStringLiteral("#root"));
        for (const char* uid : {"A", "B", "C", "D"})
            f->category(QString::fromLatin1(uid), QStringLiteral("P"));
        // Loaded after the children exist, so the four rows come from load and not from create
        // events.
        model->load(parent);
        spy->take();
    }

    // The order held by the category itself, read without the model, so comparing the two shows
    // whether they agree. Needs open_with_four first, as parent is null until then.
    QStringList stored() const { return parent->keys(); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ModelFixture>();
        model = std::make_unique<CategoryModel>(nullptr, f->holder);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        spy = std::make_unique<ModelSpy>(model.get());
    }
    // Takes things down in reverse order: the spy and the tester watch the model, and the model
    // was built on the fixture's holder, so each goes before what it uses.
    void cleanup() {
        spy.reset();
        tester.reset();
        model.reset();
        parent.reset();
        f.reset();
    }

    void a_new_model_has_two_columns_with_empty_headers_and_no_rows() {
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 2);
        // The header items must exist, not merely be blank: horizontalHeaderItem returns null for
        // a column without one, and this line would dereference it.
        QCOMPARE(model->horizontalHeaderItem(0)->text(), QString());
        QCOMPARE(model->horizontalHeaderItem(1)->text(), QString());
        QVERIFY(!model->get_parent_category());
        QCOMPARE(model->mimeTypes(), QStringList{"application/larkwell.category.id"});
    }

    void loading_lists_the_children_in_order() {
        open_with_four();
        QCOMPARE(row_uids(*model, 0), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(row_uids(*model, 1), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(row_kinds(*model, 0), (QStringList{"title", "title", "title", "title"}));
        QCOMPARE(row_kinds(*model, 1), (QStringList{"info", "info", "info", "info"}));
        QCOMPARE(model->get_parent_category(), parent);
        // A second load of the same parent has to replace the rows; appending would give eight.
        model->load(parent);
        QCOMPARE(row_uids(*model), (QStringList{"A", "B", "C", "D"}));
        // A has no children, so the list is empty while a parent is still set, unlike the state
        // after load(nullptr) below.
        model->load(f->me()->find_category_by_id(QStringLiteral("A")));
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->get_parent_category()->get_uid(), "A");
        model->load(nullptr);
        QCOMPARE(model->rowCount(), 0);
        // The columns outlive the emptying. QStandardItemModel::clear() would drop them too.
        QCOMPARE(model->columnCount(), 2);
        QVERIFY(!model->get_parent_category());
    }

    void system_titles_are_plain_and_the_users_italic() {
        f->open();
        const auto root = f->me()->get_root_category();
        const auto mine = f->category(QStringLiteral("mine"), QStringLiteral("#root"));
        model->load(root);
        // The root also holds system categories, so the count is taken from it; the category just
        // created comes last.
        QCOMPARE(model->rowCount(), int(root->size()));
        const QModelIndex system = model->index(0, 0);
        QVERIFY(object_of<Category>(system)->is_system());
        // An unset font role also converts to a default QFont, so this holds whether the model
        // sets a plain font or none.
        QCOMPARE(system.data(Qt::FontRole).value<QFont>(), QFont());
        const QModelIndex own = model->index(model->rowCount() - 1, 0);
        QCOMPARE(object_of<Category>(own), mine);
        QFont italic;
        italic.setItalic(true);
        QCOMPARE(own.data(Qt::FontRole).value<QFont>(), italic);
        for (const QModelIndex& title : {system, own}) {
            QCOMPARE(title.data().toString(), object_of<Category>(title)->get_name());
            QCOMPARE(title.data(Qt::ToolTipRole).toString(),
                     text::as_rich_text(object_of<Category>(title)->get_name()));
            // An exact match: titles carry no ItemIsDropEnabled, and system titles are as editable
            // and draggable as the user's.
            QCOMPARE(model->flags(title), Qt::ItemIsSelectable | Qt::ItemIsEnabled |
                                              Qt::ItemIsDragEnabled | Qt::ItemIsEditable);
        }
    }

    void every_info_cell_has_the_icon_and_more() {
        open_with_four();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex info = model->index(row, 1);
            QCOMPARE(object_of(info)->get_uid(), object_of(model->index(row, 0))->get_uid());
            QCOMPARE(info.data(Qt::ToolTipRole).toString(), "More...");
            QVERIFY(!info.data(Qt::DecorationRole).value<QIcon>().isNull());
            QCOMPARE(model->flags(info), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            // Invalid, not just an empty string: the info cell must hold no display value at all.
            QVERIFY(!info.data(Qt::DisplayRole).isValid());
            QVERIFY(!info.data(AUX_ROLE).isValid());
        }
    }

    void a_created_child_of_the_shown_parent_is_appended_data() {
        QTest::addColumn<QString>("parent_uid");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a child of the shown parent") << "P" << QStringList{"A", "B", "C", "D", "E"};
        QTest::newRow("a grandchild") << "A" << QStringList{"A", "B", "C", "D"};
        QTest::newRow("a child of the root") << "#root" << QStringList{"A", "B", "C", "D"};
    }
    void a_created_child_of_the_shown_parent_is_appended() {
        QFETCH(QString, parent_uid);
        QFETCH(QStringList, rows);
        open_with_four();
        f->category(QStringLiteral("E"), parent_uid);
        QCOMPARE(row_uids(*model), rows);
        // Index 4 is the place after rows 0 to 3, and the whole row arrives in a single insertion.
        const QStringList appended{"rowsAboutToBeInserted 4 4", "rowsInserted 4 4"};
        // Five expected rows mean that E belongs to the shown parent; in the other cases the list
        // must not signal any structural change.
        QCOMPARE(spy->take_structure(), rows.size() == 5 ? appended : QStringList());
    }

    void nothing_is_followed_while_no_parent_is_shown() {
        open_with_four();
        model->load(nullptr);
        spy->take();
        f->category(QStringLiteral("E"), QStringLiteral("P"));
        // A was on show until load(nullptr), so this catches a model that goes on following its
        // former rows.
        f->run<RenameCategoryStrategy>({QStringLiteral("A"), QStringLiteral("Renamed")});
        f->run<ReorderCategoryStrategy>({QStringLiteral("A"), QStringLiteral("3")});
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(spy->take(), QStringList{});
    }

    void a_deleted_child_loses_exactly_its_row() {
        open_with_four();
        f->category(QStringLiteral("A1"), QStringLiteral("A"));
        f->run<DeleteCategoryStrategy>({QStringLiteral("B")});
        QCOMPARE(row_uids(*model), (QStringList{"A", "C", "D"}));
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 1 1", "rowsRemoved 1 1"}));
        // A grandchild's deletion is no row of this list.
        f->run<DeleteCategoryStrategy>({QStringLiteral("A1")});
        QCOMPARE(row_uids(*model), (QStringList{"A", "C", "D"}));
    }

    void deleting_the_shown_parent_removes_its_children_one_by_one() {
        open_with_four();
        f->run<DeleteCategoryStrategy>({QStringLiteral("P")});
        QCOMPARE(model->rowCount(), 0);
        // The children go first to last: A leaves row 0, B moves up into it, and so on, giving
        // four removals at row 0.
        QCOMPARE(
            spy->take_structure(),
            (QStringList{"rowsAboutToBeRemoved 0 0", "rowsRemoved 0 0", "rowsAboutToBeRemoved 0 0",
                         "rowsRemoved 0 0", "rowsAboutToBeRemoved 0 0", "rowsRemoved 0 0",
                         "rowsAboutToBeRemoved 0 0", "rowsRemoved 0 0"}));
    }

    void a_renamed_child_shows_its_new_name_in_place() {
        open_with_four();
        SourceRecorder rec(*f->source);
        f->run<RenameCategoryStrategy>({QStringLiteral("C"), QStringLiteral("Chores")});
        QCOMPARE(column_texts(*model),
                 (QStringList{"Category A", "Category B", "Chores", "Category D"}));
        QCOMPARE(model->index(2, 0).data(Qt::ToolTipRole).toString(),
                 text::as_rich_text(u"Chores"));
        // Showing the new name must not count as an edit. Setting a title's text can itself run a
        // rename, as the next test shows, and that would record a second command here.
        QCOMPARE(rec.persisted(), QStringList{"RenameCategory(C, Chores)"});
        // Both signals are for the title cell, whose text and tooltip change; the info cell in
        // column 1 gets none.
        QCOMPARE(spy->take(), (QStringList{"dataChanged 2,0 2,0", "dataChanged 2,0 2,0"}));
    }

    void editing_a_title_renames_the_category() {
        open_with_four();
        SourceRecorder rec(*f->source);
        model->item(0, 0)->setText(QStringLiteral("Alpha"));
        QCOMPARE(rec.persisted(), QStringList{"RenameCategory(A, Alpha)"});
        QCOMPARE(f->me()->find_category_by_id(QStringLiteral("A"))->get_name(), "Alpha");
    }

    // The index names a gap in the list as it was before the move. B to 3 means before D, so once
    // B has left row 1 it lands on row 2; B to 2 is the gap right after B, which changes nothing.
    // Indexes out of range end at the nearest end: 10 puts A last, -10 puts C first. For A, -1
    // means before the last row, D.
    void an_outside_reorder_moves_the_row_by_the_command_rule_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("new_index");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("B to 3") << "B" << 3 << QStringList{"A", "C", "B", "D"};
        QTest::newRow("D to 0") << "D" << 0 << QStringList{"D", "A", "B", "C"};
        QTest::newRow("B to 2: unchanged") << "B" << 2 << QStringList{"A", "B", "C", "D"};
        QTest::newRow("A past the last row goes last")
            << "A" << 10 << QStringList{"B", "C", "D", "A"};
        QTest::newRow("A at -1 counts back from the end")
            << "A" << -1 << QStringList{"B", "C", "A", "D"};
        QTest::newRow("C at -10 goes first") << "C" << -10 << QStringList{"C", "A", "B", "D"};
    }
    void an_outside_reorder_moves_the_row_by_the_command_rule() {
        QFETCH(QString, uid);
        QFETCH(int, new_index);
        QFETCH(QStringList, rows);
        open_with_four();
        f->run<ReorderCategoryStrategy>({uid, QString::number(new_index)});
        QCOMPARE(row_uids(*model), rows);
        QCOMPARE(row_uids(*model), stored());
        // Title and info cells must travel together, or a column would end up with the wrong kind
        // of cell.
        QCOMPARE(row_kinds(*model, 1), (QStringList{"info", "info", "info", "info"}));
    }

    void a_reorder_that_a_drop_started_moves_nothing() {
        open_with_four();
        // The "ui" value marks a reorder begun by a drop, whose rows the drag has already
        // arranged. Without it this command would give B, C, D, A; with it the model must stay
        // silent.
        f->run<ReorderCategoryStrategy>({QStringLiteral("A"), QStringLiteral("4")},
                                        Value(QStringLiteral("ui")));
        QCOMPARE(row_uids(*model), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(spy->take(), QStringList{});
    }

    void a_drag_executes_the_reorder_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("rows");
        // Dropping downwards sends the gap after the target: row 3 becomes index 4, and B, taken
        // out of row 1, ends on row 3. Dropping upwards sends the target's own index, as with 0
        // below.
        QTest::newRow("row 1 onto row 3")
            << 1 << 3 << "ReorderCategory(B, 4)" << QStringList{"A", "C", "D", "B"};
        QTest::newRow("row 3 onto row 0")
            << 3 << 0 << "ReorderCategory(D, 0)" << QStringList{"D", "A", "B", "C"};
    }
    void a_drag_executes_the_reorder() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, command);
        QFETCH(QStringList, rows);
        open_with_four();
        SourceRecorder rec(*f->source);
        // mimeData hands ownership to its caller, hence the unique_ptr. It is also the call that
        // tells the model which row is dragged, so it comes before dragging() is used.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
        QCOMPARE(data->data(mime_types::CATEGORY),
                 object_of(model->index(from, 0))->get_uid().toLatin1());
        model->move_drop_placeholder(model->dragging());
        model->move_drop_placeholder(model->index(to, 0));
        // Row and column -1 with a valid index is how Qt reports a drop directly on an item.
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(to, 0)));
        QCOMPARE(rec.persisted(), QStringList{command});
        // The row has moved exactly once: the reorder event that follows the drop must not shift
        // it again.
        QCOMPARE(row_uids(*model), rows);
        QCOMPARE(stored(), rows);
        QCOMPARE(row_kinds(*model, 0), (QStringList{"title", "title", "title", "title"}));
        QCOMPARE(row_kinds(*model, 1), (QStringList{"info", "info", "info", "info"}));
    }

    void a_source_change_empties_the_list_and_follows_the_new_source() {
        open_with_four();
        // Opening again replaces the source. The parent member still refers to the old one's
        // category, so a new P is created and loaded below.
        f->open();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->get_parent_category());
        const auto p = f->category(QStringLiteral("P"), QStringLiteral("#root"));
        model->load(p);
        f->category(QStringLiteral("X"), QStringLiteral("P"));
        QCOMPARE(row_uids(*model), QStringList{"X"});
    }

    void a_model_made_after_its_source_follows_it_at_once() {
        open_with_four();
        // The source is already in place, so no source change will arrive to make this model
        // subscribe; it has to do so when constructed. Row E below proves that it did.
        CategoryModel late(nullptr, f->holder);
        QAbstractItemModelTester late_tester(
            &late, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(late.rowCount(), 0);
        late.load(parent);
        f->category(QStringLiteral("E"), QStringLiteral("P"));
        QCOMPARE(row_uids(late), (QStringList{"A", "B", "C", "D", "E"}));
    }
};

// Supplies main with the application object that the model's icons and fonts need. The class has
// Q_OBJECT inside a .cpp file, so its moc output is included after it.
QTEST_MAIN(TestCategoryModel)
#include "tst_category_model.moc"
