// The drag-and-drop base of the list models: the drop placeholder row, the drop arithmetic, the
// drag payload, drops of another model's rows, and renames by editing a name cell.

#include "lw/qt/item_models/abstract_drop_model.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/stub_item.h"

#include "tests/qt/item_models/model_fixture.h"

#include <QMimeData>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

/// A drop model over backlogs in their stored order, two cells a row (the name, then the uid):
/// it records what the base asks of it.
class TestDropModel : public AbstractDropModel {
public:
    // One reorder request as the base passed it on. The two indexes differ when a row moves down:
    // row 1 dragged to row 3 is recorded as to_index 4 and raw_index 3, while row 2 dragged up to
    // row 0 gives 0 and 0.
    struct Call {
        // Insert position counted with the dragged row still in its old place, hence one more than
        // raw_index for a move down.
        int to_index;
        // The row on which the placeholder stood at the drop.
        int raw_index;
        QString uid;
    };

    using AbstractDropModel::AbstractDropModel;

    // Replaces all rows, building them with the same item_for_object() that gives a row its real
    // cells back after a drag. The order of the list passed in becomes the row order.
    void show(const QList<std::shared_ptr<Backlog>>& backlogs) {
        removeRows(0, rowCount());
        for (const auto& b : backlogs)
            appendRow(item_for_object(b));
    }

    QString get_primary_type() const override { return mime_types::BACKLOG; }
    std::optional<QString> get_secondary_type() const override { return secondary; }
    // Throws before anything is recorded, so with fail_reorder set the list of calls stays empty.
    // Nothing is reordered in the data here; the rows show only what the base did by itself.
    void reorder(int to_index, int raw_index, const QString& uid) override {
        if (fail_reorder)
            throw ValueError(QStringLiteral("Backlog \"%1\" not found").arg(uid));
        reorders.append({to_index, raw_index, uid});
    }
    // Records target and uid as one text, for example "C<w1" for work item w1 dropped onto backlog
    // C. The result is set by the test, to see that the base hands it on as the result of the
    // drop.
    bool adopt_foreign_item(const ItemPtr& target, const QString& uid) override {
        adopted << (target ? target->get_uid() : QStringLiteral("-")) + u'<' + uid;
        return adopt_result;
    }
    // Makes the real cells of a row; the model that receives them owns them. The object has to be
    // a Backlog, since the cast result is used without a check.
    QList<QStandardItem*> item_for_object(const ItemPtr& obj) override {
        auto backlog = std::dynamic_pointer_cast<Backlog>(obj);
        auto* title = new QStandardItem(backlog->get_name());
        title->setData(object_variant(obj), OBJECT_ROLE);
        title->setData(kinds::TITLE, KIND_ROLE);
        title->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                        Qt::ItemIsEditable);
        // Blue marks a real title cell. A placeholder is grey, so a test that finds blue after a
        // drop or a restore knows that the cell was made here again.
        title->setData(QColor(Qt::blue), Qt::ForegroundRole);
        auto* uid = new QStandardItem(obj->get_uid());
        uid->setData(object_variant(obj), OBJECT_ROLE);
        uid->setData(QStringLiteral("info"), KIND_ROLE);
        // Neither draggable nor editable, unlike the title.
        uid->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        return {title, uid};
    }

    std::optional<QString> secondary;
    bool adopt_result = true;
    bool fail_reorder = false;
    QList<Call> reorders;
    QStringList adopted;
};

/// The rows as uids, a placeholder row marked with "*".
QStringList layout(const QStandardItemModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex cell = model.index(row, 0);
        // Needs an object in the first cell of every row, the placeholder included: a placeholder
        // made from backlog B gives "B*".
        out << object_of(cell)->get_uid() +
                   (cell.data(KIND_ROLE).toString() == kinds::DROP ? QStringLiteral("*")
                                                                   : QString());
    }
    return out;
}

// A payload made by hand, as if the drag had begun in another model: mimeData() of the model under
// test is not called, so that model knows of no drag.
std::unique_ptr<QMimeData> payload(const QString& type, const QString& uid) {
    auto data = std::make_unique<QMimeData>();
    data->setData(type, uid.toLatin1());
    return data;
}

} // namespace

// Qt Test runs init() and cleanup() around each test, and for a data-driven test around each data
// row. A `_data` slot runs before init(), when the members below are still null, so it must use
// plain values and not the fixture or the model.
class TestAbstractDropModel : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelFixture> f;
    // The tester and the spy below are built on a raw pointer to this model, so they have to go
    // first; cleanup() sees to that order.
    std::unique_ptr<TestDropModel> model;
    // Checks the model's consistency whenever it signals a change and fails the running test on a
    // violation, so each test here also checks the signals around its row moves.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSpy> spy;

    /// The drag as the view drives it: the drag start (mimeData of the row's title), the drag
    /// entering (the placeholder made from `dragging`) and one move per hovered row (-1: below
    /// the last row). Returns the drag payload.
    std::unique_ptr<QMimeData> drag(int from, const QList<int>& hovers) {
        // mimeData() does two things: it returns a payload that the caller owns, and it makes the
        // model remember the row as dragging(), on which the next line relies.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
        model->move_drop_placeholder(model->dragging());
        // A hovered row counts in the layout left by the hover before it. With B dragged from row
        // 1 and hovers 2, 2, the first goes over C and gives A, C, B*, D; the second then meets
        // the placeholder itself.
        for (int row : hovers)
            model->move_drop_placeholder(row < 0 ? QModelIndex() : model->index(row, 0));
        return data;
    }

private Q_SLOTS:
    // The source must be started before the backlogs are made, as the commands run on it. The
    // tester is attached before the rows go in and so checks their insertion too; the spy comes
    // last and starts with an empty record.
    void init() {
        f = std::make_unique<ModelFixture>();
        f->open();
        model = std::make_unique<TestDropModel>(2, nullptr, f->holder);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->show({f->backlog("A"), f->backlog("B"), f->backlog("C"), f->backlog("D")});
        spy = std::make_unique<ModelSpy>(model.get());
    }
    // Takes things down in the reverse order of init(): the observers before the model they watch,
    // and the model before the fixture whose holder it was given.
    void cleanup() {
        spy.reset();
        tester.reset();
        model.reset();
        f.reset();
    }

    // Before any mimeData() call there is no dragged row. Moving is the one action offered on both
    // sides, so a drag never means a copy.
    void a_new_model_is_empty_with_its_columns() {
        TestDropModel fresh(3, nullptr, f->holder);
        QCOMPARE(fresh.rowCount(), 0);
        QCOMPARE(fresh.columnCount(), 3);
        QVERIFY(!fresh.dragging().has_value());
        QCOMPARE(fresh.supportedDropActions(), Qt::MoveAction);
        QCOMPARE(fresh.supportedDragActions(), Qt::MoveAction);
    }

    // Expected rows are written as layout() gives them, with "*" on the placeholder. The number of
    // rows stays at four in each case, since the placeholder takes the place of the dragged row
    // and is not added to it.
    void the_placeholder_follows_the_hovered_row_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("hovers");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("drag enters: the dragged row turns grey where it stands")
            << 1 << QList<int>{} << QStringList{"A", "B*", "C", "D"};
        QTest::newRow("down over the last row")
            << 1 << QList<int>{3} << QStringList{"A", "C", "D", "B*"};
        QTest::newRow("up over the first row")
            << 2 << QList<int>{0} << QStringList{"C*", "A", "B", "D"};
        QTest::newRow("below the last row: stays")
            << 1 << QList<int>{-1} << QStringList{"A", "B*", "C", "D"};
        QTest::newRow("over its own placeholder: stays")
            << 1 << QList<int>{2, 2} << QStringList{"A", "C", "B*", "D"};
        // A over row 2 gives B, C, A*, D; row 0 is then B, and hovering it puts the placeholder
        // back at the top.
        QTest::newRow("there and back again")
            << 0 << QList<int>{2, 0} << QStringList{"A*", "B", "C", "D"};
    }
    // Besides the layout, this checks that find_placeholder_row() agrees with the position of the
    // starred uid.
    void the_placeholder_follows_the_hovered_row() {
        QFETCH(int, from);
        QFETCH(QList<int>, hovers);
        QFETCH(QStringList, rows);
        drag(from, hovers);
        QCOMPARE(layout(*model), rows);
        // Still the same number of rows, one of them the placeholder.
        QCOMPARE(model->find_placeholder_row(), int(rows.indexOf(QRegularExpression(".\\*"))));
    }

    void making_and_moving_the_placeholder_signals_in_order() {
        // Two columns mean two cells to replace, and each replacement gives one pair of layout
        // signals. No row is removed or inserted, so the row count is steady when the drag enters.
        const auto data = drag(1, {});
        // Each cell of the row is replaced in place.
        QCOMPARE(spy->take_structure(), (QStringList{"layoutAboutToBeChanged", "layoutChanged",
                                                     "layoutAboutToBeChanged", "layoutChanged"}));
        // The insert position counts after the removal: B* leaves row 1, the rest is A, C, D, and
        // row 3 is then the end.
        model->move_drop_placeholder(model->index(3, 0));
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 1 1", "rowsRemoved 1 1",
                              "rowsAboutToBeInserted 3 3", "rowsInserted 3 3"}));
        // Nothing for a hover that changes nothing.
        model->move_drop_placeholder(QModelIndex());
        // Row 3 now holds the placeholder. Hovering its second column counts as hovering the
        // placeholder, just as its first column would.
        model->move_drop_placeholder(model->index(3, 1));
        // take() also covers data changes, which take_structure() leaves out, so this shows that
        // the cells were not even written again.
        QCOMPARE(spy->take(), QStringList{});
    }

    void placeholder_cells_copy_object_and_text_in_grey() {
        // The returned payload is dropped at once; the placeholder stays because the model keeps
        // it, not the payload.
        drag(2, {0});
        for (int column = 0; column < 2; ++column) {
            const QModelIndex cell = model->index(0, column);
            QCOMPARE(cell.data(KIND_ROLE).toString(), "drop");
            QCOMPARE(object_of(cell)->get_uid(), "C");
            // The row where the drag began, copied into both cells. The placeholder itself stands
            // at row 0 by now.
            QCOMPARE(cell.data(AUX_ROLE).toInt(), 2);
            QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
            // No drag and no edit flag, but the drop flag, which the real cells of this model
            // lack: during a drag the placeholder is the place to drop on.
            QCOMPARE(model->flags(cell),
                     Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
            QVERIFY(!cell.data(Qt::FontRole).isValid());
        }
        QCOMPARE(model->index(0, 0).data().toString(), "Backlog C");
        QCOMPARE(model->index(0, 1).data().toString(), "C");
    }

    void only_placeholder_cells_take_drops_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("can_drop");
        QTest::newRow("placeholder title") << 0 << 0 << true;
        QTest::newRow("placeholder second cell") << 0 << 1 << true;
        QTest::newRow("ordinary row") << 1 << 0 << false;
        QTest::newRow("below the rows") << -1 << -1 << false;
    }
    // Dragging C over row 0 gives C*, A, B, D, so row 1 is the ordinary row A.
    void only_placeholder_cells_take_drops() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, can_drop);
        const auto data = drag(2, {0});
        const QModelIndex where = row < 0 ? QModelIndex() : model->index(row, column);
        // Qt passes row and column as -1 when the pointer is on an item, and names that item by
        // the parent index; the answer therefore hangs on `where`.
        QCOMPARE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, where), can_drop);
    }

    // The call column reads "to_index raw_index uid". Moving down adds one to the first number: A
    // from row 0 to row 1 gives "2 1 A", because A is still counted at its old place. Moving up
    // leaves both equal: D from row 3 to row 2 gives "2 2 D".
    void a_drop_turns_the_placeholder_into_a_row_and_reorders_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("hovers");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("row 1 down to row 3")
            << 1 << QList<int>{3} << true << "4 3 B" << QStringList{"A", "C", "D", "B"};
        QTest::newRow("row 2 up to row 0")
            << 2 << QList<int>{0} << true << "0 0 C" << QStringList{"C", "A", "B", "D"};
        QTest::newRow("row 0 down one") << 0 << QList<int>{1} << true << "2 1 A"
                                        << QStringList{"B", "A", "C", "D"};
        QTest::newRow("row 3 up one") << 3 << QList<int>{2} << true << "2 2 D"
                                      << QStringList{"A", "B", "D", "C"};
        // Over row 3 the layout is A, C, D, B*; row 1 is then C, and hovering it brings B* back to
        // where it started. With nothing to reorder, the drop answers false.
        QTest::newRow("back onto its own row: no command")
            << 1 << QList<int>{3, 1} << false << "" << QStringList{"A", "B", "C", "D"};
    }
    void a_drop_turns_the_placeholder_into_a_row_and_reorders() {
        QFETCH(int, from);
        QFETCH(QList<int>, hovers);
        QFETCH(bool, taken);
        QFETCH(QString, call);
        QFETCH(QStringList, rows);
        const auto data = drag(from, hovers);
        // Drops on the placeholder wherever the hovers have left it, as the view does when the
        // pointer is released over it.
        const QModelIndex where = model->index(model->find_placeholder_row(), 0);
        QCOMPARE(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, where), taken);
        QCOMPARE(layout(*model), rows);
        QStringList calls;
        for (const auto& c : model->reorders)
            calls << QStringLiteral("%1 %2 %3").arg(c.to_index).arg(c.raw_index).arg(c.uid);
        QCOMPARE(calls, call.isEmpty() ? QStringList{} : QStringList{call});
        // The row is a normal row again: real cells in both columns.
        const int row = int(rows.indexOf(QString(QChar(u'A' + from))));
        // The backlogs are named by their starting rows, so `from` gives the letter: 2 is "C",
        // found at row 0 after the move up. Kind and colour then show that the grey cells were
        // replaced.
        QCOMPARE(model->index(row, 0).data(KIND_ROLE).toString(), "title");
        QCOMPARE(model->index(row, 1).data(KIND_ROLE).toString(), "info");
        QCOMPARE(model->index(row, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        QVERIFY(model->flags(model->index(row, 0)) & Qt::ItemIsDragEnabled);
    }

    void the_drop_logs_what_arrived() {
        LogCapture logs;
        const auto data = drag(1, {3});
        // The two numbers differ on purpose: the log text gives the row argument first, here 7,
        // and then the row of the index dropped on, here 3.
        model->dropMimeData(data.get(), Qt::MoveAction, 7, -1, model->index(3, 0));
        QVERIFY(logs.messages().contains("Dropping ['application/larkwell.backlog.id'] at 7 / 3"));
    }

    // The drag was a proper one of the model's own type, but the invalid index names no row. The
    // dragged row goes back to row 1, and no reorder is asked for.
    void a_drop_below_the_rows_restores_the_order() {
        LogCapture logs;
        const auto data = drag(1, {3});
        QVERIFY(!model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QCOMPARE(layout(*model), (QStringList{"A", "B", "C", "D"}));
        QVERIFY(model->reorders.isEmpty());
        QVERIFY(logs.messages().contains(
            "Dropping something unexpected -- restoring original order, just in case"));
    }

    // The payload has the right type and a known uid, yet `other` has neither a remembered drag
    // nor a placeholder, so there is no row to move. The refusal must leave its rows and the
    // subclass untouched.
    void a_drop_of_the_own_type_that_no_drag_of_this_model_started_is_refused() {
        TestDropModel other(2, nullptr, f->holder);
        QAbstractItemModelTester other_tester(&other,
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        other.show(f->me()->values());
        const auto data = payload(mime_types::BACKLOG, QStringLiteral("A"));
        QVERIFY(!other.dropMimeData(data.get(), Qt::MoveAction, -1, -1, other.index(2, 0)));
        QVERIFY(other.reorders.isEmpty());
        QCOMPARE(layout(other), (QStringList{"A", "B", "C", "D"}));
    }

    void leaving_the_view_puts_the_row_back_with_new_cells() {
        drag(1, {3});
        spy->take();
        // Returns the row to which the dragged one was put back, which is where the drag had
        // begun.
        QCOMPARE(model->restore_order(), std::optional<int>(1));
        QCOMPARE(layout(*model), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(model->index(1, 0).data(KIND_ROLE).toString(), "title");
        QCOMPARE(model->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        // The move back is a removal at row 3 and an insertion at row 1, with the new cells
        // already in the inserted row, so no layout signals appear.
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 3 3", "rowsRemoved 3 3",
                              "rowsAboutToBeInserted 1 1", "rowsInserted 1 1"}));
        // Coming back starts again from the restored order.
        model->move_drop_placeholder(model->dragging());
        QCOMPARE(layout(*model), (QStringList{"A", "B*", "C", "D"}));
    }

    // Both calls may come when no drag is running, for instance on leaving the view, and must then
    // be silent: no result, no signal.
    void without_a_placeholder_restore_and_dissolve_change_nothing() {
        QCOMPARE(model->restore_order(), std::nullopt);
        model->move_drop_placeholder(std::nullopt);
        QCOMPARE(layout(*model), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(spy->take(), QStringList{});
    }

    void rows_removed_during_the_drag_never_lose_the_dragged_row() {
        drag(3, {});
        // Leaves C and D*. The drag began at row 3, which no longer exists: without the
        // placeholder one row remains, so the dragged row goes to the end, row 1, and that is the
        // number returned.
        model->removeRows(0, 2);
        QCOMPARE(model->restore_order(), std::optional<int>(1));
        QCOMPARE(layout(*model), (QStringList{"C", "D"}));
        // A stale index from before the removal makes no placeholder and adds no row.
        model->move_drop_placeholder(model->dragging());
        QCOMPARE(layout(*model), (QStringList{"C", "D"}));
    }

    // The secondary type is set between the two calls, so the list has to be worked out on each
    // call and not kept from the first.
    void mime_types_list_the_primary_type_first() {
        QCOMPARE(model->mimeTypes(), QStringList{"application/larkwell.backlog.id"});
        model->secondary = mime_types::WORKITEM;
        QCOMPARE(model->mimeTypes(), (QStringList{"application/larkwell.backlog.id",
                                                  "application/larkwell.workitem.id"}));
    }

    // Starting a drag only remembers the row. The placeholder appears later, on the first
    // move_drop_placeholder(), so the rows are unchanged here.
    void the_drag_payload_is_the_uid_under_the_primary_type() {
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(2, 0)}));
        QVERIFY(data);
        QCOMPARE(data->formats(), QStringList{"application/larkwell.backlog.id"});
        QCOMPARE(data->data(mime_types::BACKLOG), QByteArray("C"));
        QCOMPARE(model->dragging(), std::optional<QModelIndex>(model->index(2, 0)));
        QCOMPARE(layout(*model), (QStringList{"A", "B", "C", "D"}));
    }

    void a_drag_of_other_than_one_row_is_reported_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
    }
    void a_drag_of_other_than_one_row_is_reported() {
        QFETCH(int, count);
        QModelIndexList indexes;
        for (int i = 0; i < count; ++i)
            indexes << model->index(i, 0);
        // The error does not leave mimeData(): the caller gets null and the message goes to the
        // global exception handler, which the fixture collects in `failures`.
        QCOMPARE(model->mimeData(indexes), nullptr);
        QCOMPARE(f->failures,
                 QStringList{QStringLiteral("Unexpected number of rows to move: %1").arg(count)});
        QVERIFY(!model->dragging().has_value());
    }

    void a_foreign_row_dropped_onto_a_row_goes_to_the_subclass_data() {
        QTest::addColumn<bool>("adopt_result");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    // Row 2 is an ordinary row, C, and no placeholder exists. A payload of the secondary type
    // takes this path, where the subclass alone decides and the rows stay as they are.
    void a_foreign_row_dropped_onto_a_row_goes_to_the_subclass() {
        QFETCH(bool, adopt_result);
        model->secondary = mime_types::WORKITEM;
        model->adopt_result = adopt_result;
        const auto data = payload(mime_types::WORKITEM, QStringLiteral("w1"));
        QCOMPARE(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(2, 0)),
                 adopt_result);
        QCOMPARE(model->adopted, QStringList{"C<w1"});
        QCOMPARE(layout(*model), (QStringList{"A", "B", "C", "D"}));
        QVERIFY(model->reorders.isEmpty());
    }

    // `secondary` is empty unless a test sets it. The drop is then turned down before
    // adopt_foreign_item() is asked.
    void a_foreign_row_is_refused_without_a_secondary_type() {
        const auto data = payload(mime_types::WORKITEM, QStringLiteral("w1"));
        QVERIFY(!model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
        QVERIFY(model->adopted.isEmpty());
    }

    void a_failing_reorder_is_reported_and_refuses_the_drop() {
        model->fail_reorder = true;
        const auto data = drag(0, {2});
        // By the time reorder() throws, the placeholder has become a real row again. The exception
        // ends in the handler, the drop answers false, and A stays at row 2, where it was dropped,
        // not at its old row.
        QVERIFY(!model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
        QCOMPARE(f->failures, QStringList{"Backlog \"A\" not found"});
        // No placeholder is left behind.
        QCOMPARE(layout(*model), (QStringList{"B", "C", "A", "D"}));
    }

    // The commands column holds what the source persisted, and an empty list means that no command
    // ran. Blanks at the ends count as part of the name, so " Backlog B " differs from "Backlog B"
    // and is a rename.
    void editing_a_title_renames_through_the_command_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("name");
        QTest::newRow("a new name") << "Errands" << QStringList{"RenameBacklog(B, Errands)"}
                                    << "Errands";
        QTest::newRow("a line feed becomes a blank, a carriage return goes")
            << "Two\r\nwords" << QStringList{"RenameBacklog(B, Two words)"} << "Two words";
        QTest::newRow("the same name: nothing") << "Backlog B" << QStringList{} << "Backlog B";
        QTest::newRow("no trimming") << " Backlog B " << QStringList{"RenameBacklog(B,  Backlog B )"}
                                     << " Backlog B ";
    }
    void editing_a_title_renames_through_the_command() {
        QFETCH(QString, typed);
        QFETCH(QStringList, commands);
        QFETCH(QString, name);
        SourceRecorder rec(*f->source);
        // Wires the model as an owner would: a changed item goes to handle_rename(), together with
        // the factory for the command to run.
        connect(model.get(), &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
            model->handle_rename(item, strategy_factory<RenameBacklogStrategy>());
        });
        // Setting the text emits itemChanged, so the whole rename has run by the time this line
        // returns.
        model->item(1, 0)->setText(typed);
        QCOMPARE(rec.persisted(), commands);
        QCOMPARE((*f->me())[QStringLiteral("B")]->get_name(), name);
        QVERIFY(Prompts::history().isEmpty());
    }

    // Three cells that must not rename: the second column untouched, the same cell after a change
    // of its text, and the first column while it is a placeholder. The last still shows the
    // backlog's name, but its kind is "drop" and not "title".
    void changes_of_other_cells_rename_nothing() {
        SourceRecorder rec(*f->source);
        model->handle_rename(model->item(1, 1), strategy_factory<RenameBacklogStrategy>());
        model->item(1, 1)->setText(QStringLiteral("changed"));
        model->handle_rename(model->item(1, 1), strategy_factory<RenameBacklogStrategy>());
        drag(1, {});
        model->handle_rename(model->item(1, 0), strategy_factory<RenameBacklogStrategy>());
        QVERIFY(rec.persisted().isEmpty());
    }

    void a_refused_rename_restores_the_name_and_warns() {
        LogCapture logs(LogLevel::Error);
        // The answer has to be set beforehand, because the fixture makes a prompt without one fail
        // the test.
        Prompts::set_next_answer(PromptButton::Ok);
        QStandardItem* title = model->item(1, 0);
        title->setText(QStringLiteral("Errands"));
        model->handle_rename(title, strategy_factory<RefuseStrategy>());
        // Delivers what was posted to the event loop, so that a warning put off until then is in
        // the history before it is read.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(title->text(), "Backlog B");
        // The log names the old and the new name, followed by the reason. The prompt below shows
        // the reason alone.
        QCOMPARE(logs.messages(),
                 QStringList{"Failed to rename Backlog B to Errands: Precondition does not hold"});
        const auto prompts = Prompts::history();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].icon, PromptIcon::Warning);
        QCOMPARE(prompts[0].title, "Cannot rename");
        QCOMPARE(prompts[0].text, "Precondition does not hold");
        QCOMPARE(prompts[0].buttons, PromptButtons(PromptButton::Ok));
    }

    // Having no flags at all, the cell can be neither selected, edited, dragged nor dropped on;
    // having no object, it stands for nothing.
    void a_stub_is_an_empty_cell_without_flags() {
        StubItem stub;
        QCOMPARE(stub.data(KIND_ROLE).toString(), "stub");
        QCOMPARE(stub.flags(), Qt::NoItemFlags);
        QVERIFY(stub.text().isEmpty());
        QVERIFY(!stub.data(OBJECT_ROLE).isValid());
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the generated .moc has to be included after
// it.
QTEST_MAIN(TestAbstractDropModel)
#include "tst_abstract_drop_model.moc"
