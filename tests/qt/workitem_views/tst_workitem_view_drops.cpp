// Reordering and regrouping work items by dragging rows within the real list view: a drop
// becomes commands on the source, and a drag of work items that did not start in this view is
// no reorder. Also the context menu, which offers the shared actions.

#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"

#include "tests/core/sources/source_fixture.h"
#include "tests/qt/actions/view_fixture.h"
#include "tests/qt/workitem_views/views_fixture.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QtTest>

using namespace lw;
using namespace lw::test;
namespace wa = lw::action_ids::workitems_table;

namespace {

// The MIME type tells the view what kind of row is being dragged. Only the work item type leads to
// a reorder in these tests; the backlog type is the contrast.
const QString kWorkitemType = QStringLiteral("application/larkwell.workitem.id");
const QString kBacklogType = QStringLiteral("application/larkwell.backlog.id");

} // namespace

class TestWorkitemViewDrops : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewsBench> x;
    // Made anew in init() and not deleted here; cleanup() only nulls it once the bench is gone.
    DragView* view = nullptr;
    std::unique_ptr<SourceRecorder> commands;

    // Takes the point from column 1 of the row, in the viewport coordinates that visualRect()
    // uses. A group heading occupies a row too, so it counts in `row`.
    QPoint row_centre(int row) const {
        return view->visualRect(view->model()->index(row, 1)).center();
    }
    /// Drags the row `from` of this view onto the row `to` and drops it there.
    bool drag_and_drop(int from, int to, const QString& uid) {
        // The enter event lands on the source row and the move event on the target, as in a real
        // drag. The flag is cleared by hand afterwards, so that a later drag is not taken for one
        // begun in this view.
        view->start_drag_of(from);
        send_drag<QDragEnterEvent>(*view, kWorkitemType, row_centre(from), uid);
        send_drag<QDragMoveEvent>(*view, kWorkitemType, row_centre(to), uid);
        const bool dropped = send_drag<QDropEvent>(*view, kWorkitemType, row_centre(to), uid);
        view->set_drag_started_here(false);
        // The drop's result is kept before the queue runs; running the queue here lets callers
        // compare commands and rows as soon as this returns.
        x->b.queue.run_all();
        return dropped;
    }
    // Opens the source and fills backlog "b1" in the order given. An empty list leaves the backlog
    // empty, for tests that must create categories before the work items.
    std::shared_ptr<Backlog> open_with(const QStringList& uids) {
        x->open();
        auto backlog = x->backlog(QStringLiteral("b1"));
        for (const QString& uid : uids)
            x->workitem(QStringLiteral("b1"), uid);
        return backlog;
    }
    // The recorder starts only after the backlog is shown, so the commands that set up the data do
    // not appear in persisted().
    void show(const std::shared_ptr<Backlog>& backlog) {
        x->show(backlog);
        commands = std::make_unique<SourceRecorder>(*x->b.source);
    }

private Q_SLOTS:
    void init() {
        x = std::make_unique<ViewsBench>();
        view = new DragView(&x->window, x->application.get(), x->b.holder, x->b.pomodoro_timer,
                            *x->actions);
        x->attach(view);
    }
    void cleanup() {
        // The recorder was built on a reference to the bench's source, so it has to go before the
        // bench does.
        commands.reset();
        x.reset();
        view = nullptr;
    }

    void a_drag_within_the_list_reorders() {
        auto backlog = open_with({"w1", "w2", "w3"});
        show(backlog);
        QVERIFY(drag_and_drop(0, 2, QStringLiteral("w1")));
        // The new position counts the list as it was before the move: w1 leaves index 0 and goes
        // behind w3 at index 2, which gives 3, the end of the list.
        QCOMPARE(commands->persisted(), QStringList{QStringLiteral("ReorderWorkitem(w1, 3)")});
        QCOMPARE(backlog->keys(), (QStringList{"w2", "w3", "w1"}));
        QCOMPARE(x->rows(), (QStringList{"w2", "w3", "w1"}));
        QVERIFY(x->errors.isEmpty());
    }

    void a_drop_into_another_group_changes_the_category_first() {
        auto backlog = open_with({});
        // "S" is the scheme, and its children H1 and H2 become the group headings. U gets no
        // category and so is listed above both.
        x->category(QStringLiteral("S"), QStringLiteral("#workitem_groups"));
        x->category(QStringLiteral("H1"), QStringLiteral("S"));
        x->category(QStringLiteral("H2"), QStringLiteral("S"));
        for (const char* uid : {"U", "X", "Y"})
            x->workitem(QStringLiteral("b1"), QString::fromLatin1(uid));
        x->run<UpdateWorkitemCategoriesStrategy>(
            {QStringLiteral("X"), QString(), QStringLiteral("H1")});
        x->run<UpdateWorkitemCategoriesStrategy>(
            {QStringLiteral("Y"), QString(), QStringLiteral("H2")});
        // Only the selected scheme groups the rows, so it is chosen before the list is shown.
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("S"));
        show(backlog);
        QCOMPARE(x->rows(), (QStringList{"U", "[H1]", "X", "[H2]", "Y"}));

        // Rows include headings here: row 4 is Y and row 2 is X, while in the backlog they are at
        // positions 2 and 1.
        QVERIFY(drag_and_drop(4, 2, QStringLiteral("Y")));
        // The reorder uses the backlog position, not the view row. Y dropped on X takes X's
        // position 1, so U, X, Y becomes U, Y, X. The category changes from H2 to H1 first.
        QCOMPARE(commands->persisted(),
                 (QStringList{"UpdateWorkitemCategories(Y, H2, H1)", "ReorderWorkitem(Y, 1)"}));
        QCOMPARE(x->rows(), (QStringList{"U", "[H1]", "Y", "X", "[H2]"}));
        // The H1 heading at row 1 must still span three columns after the move; H2 keeps its
        // heading although it has no items left.
        QCOMPARE(view->columnSpan(1, 0), 3);
        QVERIFY(x->errors.isEmpty());
    }

    void drags_that_are_no_reorder_of_this_list_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("started_here");
        QTest::addColumn<bool>("accepted");
        // Work items are refused when the drag did not start here. The other row is accepted as a
        // drag, yet must still leave this list's order alone.
        QTest::newRow("work items dragged from elsewhere") << kWorkitemType << false << false;
        QTest::newRow("another kind of row") << kBacklogType << false << true;
    }
    void drags_that_are_no_reorder_of_this_list() {
        QFETCH(QString, type);
        QFETCH(bool, started_here);
        QFETCH(bool, accepted);
        auto backlog = open_with({"w1", "w2", "w3"});
        show(backlog);
        view->set_drag_started_here(started_here);
        QCOMPARE(send_drag<QDragEnterEvent>(*view, type, row_centre(0), QStringLiteral("w1")),
                 accepted);
        QCOMPARE(send_drag<QDragMoveEvent>(*view, type, row_centre(2), QStringLiteral("w1")),
                 accepted);
        // The drop's own result is not compared; what counts is that no command was recorded and
        // that backlog and view keep their order.
        send_drag<QDropEvent>(*view, type, row_centre(2), QStringLiteral("w1"));
        x->b.queue.run_all();
        QCOMPARE(commands->persisted(), QStringList());
        QCOMPARE(backlog->keys(), (QStringList{"w1", "w2", "w3"}));
        QCOMPARE(x->rows(), (QStringList{"w1", "w2", "w3"}));
    }

    void the_context_menu_offers_the_shared_actions() {
        auto backlog = open_with({"w1"});
        show(backlog);
        x->pick(QStringLiteral("w1"));
        // The answer has to be set before the signal is emitted, because the menu consumes it when
        // it opens.
        Prompts::set_next_menu_choice(wa::ADD_POMODORO);
        Q_EMIT view->customContextMenuRequested(row_centre(0));
        x->b.queue.run_all();
        // The recorded entries include hidden actions: the restore action is listed here, though
        // choosing it below has no effect.
        QCOMPARE(Prompts::menus(),
                 (QList<QStringList>{{wa::NEW_ITEM, wa::RENAME_ITEM, wa::DELETE_ITEM,
                                      wa::START_ITEM, wa::ADD_POMODORO, wa::REMOVE_POMODORO,
                                      wa::HIDE_COMPLETED, wa::COMPLETE_ITEM, wa::RESTORE_ITEM}}));
        QCOMPARE(x->b.source->find_workitem(QStringLiteral("w1"))->size(), 1);
        // A hidden action cannot be chosen from it.
        Prompts::set_next_menu_choice(wa::RESTORE_ITEM);
        Q_EMIT view->customContextMenuRequested(row_centre(0));
        x->b.queue.run_all();
        // The second menu adds nothing, so the one command from the first choice is still all
        // there is.
        QCOMPARE(commands->persisted(), QStringList{QStringLiteral("AddPomodoro(w1, 1, normal)")});
    }
};

QTEST_MAIN(TestWorkitemViewDrops)
#include "tst_workitem_view_drops.moc"
