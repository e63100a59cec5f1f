// The work-item model following the event source: single rows added, removed and refreshed in
// place for work-item, pomodoro and category events, the ghost row a drag out of the list
// leaves, and the reloads that a change of the grouping needs.

#include "lw/core/base/text.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/tag.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/qt/workitem_model/workitem_pomodoro.h"

#include "tests/qt/workitem_model/workitem_model_fixture.h"

#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Empties the row's cells as the table view does after dragging the row out with the move
/// action: every role of every cell is cleared.
void leave_ghost(QStandardItemModel& model, int row) {
    // The row itself stays and the column count does not change, so the model still holds it, but
    // no cell carries a uid any more. rows() shows such a row as "~".
    for (int column = 0; column < model.columnCount(); ++column) {
        const QModelIndex cell = model.index(row, column);
        // keys() returns a list of its own, taken before the first setData(), so clearing roles
        // inside the loop does not disturb the iteration.
        for (int role : model.itemData(cell).keys())
            model.setData(cell, QVariant(), role);
    }
}

} // namespace

// Runs commands against the event source and checks how the model's rows, cells and signals
// answer, without telling the model about the change itself. Most tests start from flat() or
// grouped(), run one or more strategies and compare rows(). The fixture's spy records the model's
// signals and its loaded counter tells a reload from a change of single rows. Exact expectations
// on either depend on show_backlog() leaving both empty, and on tests discarding what their later
// set-up adds.
class TestWorkitemModelEvents : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkitemModelFixture> x;

    /// Backlog "b" with w1, w2, w3, shown ungrouped.
    void flat() {
        // Nothing is shown until show_backlog(), so the three work items do not arrive as rows
        // through creation events; they come from a single load.
        x->open();
        for (const char* uid : {"w1", "w2", "w3"})
            x->workitem(QString::fromLatin1(uid));
        x->show_backlog();
    }
    /// Backlog "b" grouped by S (children A, B): u1 uncategorized, a1 in A, b1 in B.
    void grouped() {
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("A"), QStringLiteral("S"));
        x->f.category(QStringLiteral("B"), QStringLiteral("S"));
        for (const char* uid : {"u1", "a1", "b1"})
            x->workitem(QString::fromLatin1(uid));
        // u1 is left out on purpose: it gives the grouped list a row above the first header, which
        // the insertion tests need.
        x->categorize(QStringLiteral("a1"), QString(), QStringLiteral("A"));
        x->categorize(QStringLiteral("b1"), QString(), QStringLiteral("B"));
        // The selection has to come before show_backlog(). A change of the selected category is
        // itself a reload, and made afterwards it would be counted in loaded, where tests such as
        // the reordering one expect exactly 1.
        x->select_category(QStringLiteral("S"));
        x->show_backlog();
        // This pins the row numbers used by the tests: u1 is 0, the headers of A and B are 1 and
        // 3, a1 is 2 and b1 is 4.
        QCOMPARE(x->rows(), (QStringList{"u1", "[A]", "a1", "[B]", "b1"}));
    }
    /// Shows the tag "t" (of a new work item "t1" of backlog "b").
    void show_tag() {
        // The tag comes from the "#t" in the title, so the work item must exist before find_tag()
        // is asked for it.
        x->workitem(QStringLiteral("t1"), QStringLiteral("Tagged #t"));
        // This goes straight to load() and counts as one, so a caller that counts loads has to
        // clear loaded afterwards.
        x->model.load(x->f.source->find_tag(QStringLiteral("t")));
        QCOMPARE(x->rows(), QStringList{"t1"});
    }
    QString text(int row, int column) const {
        return x->model.index(row, column).data().toString();
    }

private Q_SLOTS:
    void init() { x = std::make_unique<WorkitemModelFixture>(); }
    // Destroying the fixture here matters for the order: init() alone would build the next fixture
    // before the assignment released the old one. Qt Test calls both around each data row too, so
    // rows share no state.
    void cleanup() { x.reset(); }

    // --- Work items ---

    void a_created_work_item_is_added_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("backlog");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("flat: last") << false << "b" << QStringList{"w1", "w2", "w3", "new"};
        QTest::newRow("flat, another backlog: nothing")
            << false << "c" << QStringList{"w1", "w2", "w3"};
        // The new row takes the place of the first header: "[A]" stood at row 1, so "new" becomes
        // row 1 and everything from the header on moves down by one.
        QTest::newRow("grouped: before the first header")
            << true << "b" << QStringList{"u1", "new", "[A]", "a1", "[B]", "b1"};
    }
    void a_created_work_item_is_added() {
        QFETCH(bool, group);
        QFETCH(QString, backlog);
        QFETCH(QStringList, rows);
        group ? grouped() : flat();
        // Made for every data row, so that the set-up is the same whether or not the new work item
        // goes to "c".
        x->f.backlog(QStringLiteral("c"));
        x->spy.take();
        x->workitem(QStringLiteral("new"), QString(), backlog);
        QCOMPARE(x->rows(), rows);
        // No load was counted, so the row was inserted singly; a rebuilt list could have shown the
        // same rows.
        QCOMPARE(x->loaded.count(), 0);
    }

    void a_created_work_item_goes_last_while_no_header_stands() {
        x->open();
        x->workitem(QStringLiteral("w1"));
        // S is selected but has no children, so the list has no header to insert before and the
        // end of the list is the right place.
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->select_category(QStringLiteral("S"));
        x->show_backlog();
        x->workitem(QStringLiteral("w2"));
        QCOMPARE(x->rows(), (QStringList{"w1", "w2"}));
        // One insertion at row 1 is all that is recorded; the row of w1 came with show_backlog(),
        // which leaves the spy empty.
        QCOMPARE(x->spy.take_structure(),
                 (QStringList{"rowsAboutToBeInserted 1 1", "rowsInserted 1 1"}));
    }

    void a_tag_view_follows_names() {
        x->open();
        x->f.backlog(QStringLiteral("c"));
        x->workitem(QStringLiteral("w1"), QStringLiteral("One #t"));
        x->workitem(QStringLiteral("w2"), QStringLiteral("Two"));
        x->model.load(x->f.source->find_tag(QStringLiteral("t")));
        QCOMPARE(x->rows(), QStringList{"w1"});
        // A tag view spans backlogs: w3 belongs to "c" and w1 to "b", yet both are listed.
        x->workitem(QStringLiteral("w3"), QStringLiteral("Three #t"), QStringLiteral("c"));
        QCOMPARE(x->rows(), (QStringList{"w1", "w3"}));
        // Gaining the tag by a rename appends the row, so w2 stands after w3 although it was
        // created earlier.
        x->f.run<RenameWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("Two #t")});
        QCOMPARE(x->rows(), (QStringList{"w1", "w3", "w2"}));
        // "#T" and "#t" are the same tag, so this rename neither drops nor moves the row and just
        // refreshes its title.
        x->f.run<RenameWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("Two #T now")});
        QCOMPARE(x->rows(), (QStringList{"w1", "w3", "w2"}));
        QCOMPARE(text(2, 1), "Two #T now");
        // Losing the tag removes the row at once. The tag itself lives on, since w2 and w3 still
        // carry it.
        x->f.run<RenameWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("One")});
        QCOMPARE(x->rows(), (QStringList{"w3", "w2"}));
    }

    void a_rename_refreshes_the_row_in_place_and_commands_nothing_more() {
        flat();
        // Created after flat(), so the commands that built the backlog are not in the record.
        SourceRecorder rec(*x->f.source);
        x->f.run<RenameWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("Renamed #x")});
        QCOMPARE(x->rows(), (QStringList{"w1", "w2", "w3"}));
        QCOMPARE(text(1, 1), "Renamed #x");
        QCOMPARE(x->model.index(1, 1).data(Qt::ToolTipRole).toString(),
                 text::as_rich_text(u"Renamed #x"));
        // Setting a title cell's text is also how a user's edit arrives, and that runs a rename. A
        // single entry here proves that the refresh of the cell was not taken for an edit and sent
        // back as a second command.
        QCOMPARE(rec.persisted(), QStringList{"RenameWorkitem(w2, Renamed #x)"});
        // No row was removed and inserted again, which the unchanged order of rows() alone would
        // not show.
        QCOMPARE(x->spy.take_structure(), QStringList{});
    }

    void editing_a_title_renames_the_work_item() {
        flat();
        SourceRecorder rec(*x->f.source);
        // Column 1 is the title. Changing the item's text directly takes the place of the view's
        // editor.
        x->model.item(2, 1)->setText(QStringLiteral("Edited"));
        QCOMPARE(rec.persisted(), QStringList{"RenameWorkitem(w3, Edited)"});
        // Edits of the other cells rename nothing.
        x->model.item(2, 0)->setText(QStringLiteral("x"));
        x->model.item(2, 2)->setText(QStringLiteral("x"));
        // persisted() returns the whole record each time and does not drain it, so the same single
        // entry means that the two edits above added nothing.
        QCOMPARE(rec.persisted(), QStringList{"RenameWorkitem(w3, Edited)"});
    }

    void a_deleted_work_item_loses_its_row() {
        flat();
        x->f.run<DeleteWorkitemStrategy>({QStringLiteral("w2")});
        QCOMPARE(x->rows(), (QStringList{"w1", "w3"}));
        QCOMPARE(x->spy.take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 1 1", "rowsRemoved 1 1"}));
    }

    void deleting_a_hidden_work_item_removes_a_ghost_or_nothing_data() {
        QTest::addColumn<bool>("ghost");
        QTest::newRow("a ghost row") << true;
        QTest::newRow("no ghost row") << false;
    }
    void deleting_a_hidden_work_item_removes_a_ghost_or_nothing() {
        QFETCH(bool, ghost);
        flat();
        x->complete(QStringLiteral("w2"));
        x->model.hide_completed(true);
        QCOMPARE(x->rows(), (QStringList{"w1", "w3"}));
        // The ghost is made from w1's row, not from w2's. A ghost has lost its uid, so when the
        // event's work item has no row of its own, the model takes out the ghost, whichever work
        // item it once showed: "~", "w3" becomes "w3".
        if (ghost)
            leave_ghost(x->model, 0);
        x->f.run<DeleteWorkitemStrategy>({QStringLiteral("w2")});
        QCOMPARE(x->rows(), (ghost ? QStringList{"w3"} : QStringList{"w1", "w3"}));
    }

    void completing_and_restoring_refresh_or_hide_the_row() {
        grouped();
        // Completed items are still shown at this point, so the row stays and changes its look;
        // the second half of the test repeats the step with hiding switched on.
        x->complete(QStringLiteral("a1"));
        QCOMPARE(x->rows(), (QStringList{"u1", "[A]", "a1", "[B]", "b1"}));
        QFont struck;
        struck.setStrikeOut(true);
        QCOMPARE(x->model.index(2, 0).data(Qt::FontRole).value<QFont>(), struck);
        QCOMPARE(x->model.index(2, 1).data(Qt::FontRole).value<QFont>(), struck);
        // A completed work item's title cannot be edited, and the restore below must give the flag
        // back along with the font.
        QVERIFY(!(x->model.flags(x->model.index(2, 1)) & Qt::ItemIsEditable));
        QVERIFY(
            x->model.index(2, 2).data(Qt::ToolTipRole).toString().contains("Marked completed at"));
        x->f.run<RestoreWorkitemStrategy>({QStringLiteral("a1")});
        QCOMPARE(x->model.index(2, 1).data(Qt::FontRole).value<QFont>(), QFont());
        QVERIFY(x->model.flags(x->model.index(2, 1)) & Qt::ItemIsEditable);

        // Done while a1 is restored, so the reload keeps its row and the removal that follows is
        // the work of the completion event.
        x->model.hide_completed(true);
        x->complete(QStringLiteral("a1"));
        // The header of A stays although its last row has gone, just as a load leaves headers over
        // empty groups.
        QCOMPARE(x->rows(), (QStringList{"u1", "[A]", "[B]", "b1"}));
        // Restored while hidden: it comes back with the next load only.
        x->f.run<RestoreWorkitemStrategy>({QStringLiteral("a1")});
        QCOMPARE(x->rows(), (QStringList{"u1", "[A]", "[B]", "b1"}));
        x->model.load(x->backlog);
        QCOMPARE(x->rows(), (QStringList{"u1", "[A]", "a1", "[B]", "b1"}));
    }

    void pomodoro_events_refresh_the_pomodoro_cell_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("marks");
        QTest::newRow("added") << QStringList{"add"} << "[ ]";
        // Two are added and one is removed, so one mark is left.
        QTest::newRow("removed") << QStringList{"add", "add", "remove"} << "[ ]";
        QTest::newRow("started") << QStringList{"add", "start"} << "[#]";
        QTest::newRow("rest started") << QStringList{"add", "start", "ring"} << "[#]";
        // The first ring ends the work period and begins the rest, which still shows "[#]"; the
        // second ends the rest and turns the mark into "[v]".
        QTest::newRow("finished") << QStringList{"add", "start", "ring", "ring"} << "[v]";
        QTest::newRow("voided") << QStringList{"add", "start", "void"} << "[ ]";
        QTest::newRow("interrupted") << QStringList{"add", "start", "interrupt"} << "[#]";
    }
    void pomodoro_events_refresh_the_pomodoro_cell() {
        QFETCH(QStringList, steps);
        QFETCH(QString, marks);
        flat();
        const QString w = QStringLiteral("w2");
        for (const QString& step : steps) {
            if (step == "add")
                x->f.run<AddPomodoroStrategy>({w, QStringLiteral("1")});
            else if (step == "remove")
                x->f.run<RemovePomodoroStrategy>({w, QStringLiteral("1")});
            else if (step == "start")
                x->f.run<StartTimerStrategy>({w, QStringLiteral("1500"), QStringLiteral("300")});
            else if (step == "ring")
                x->f.source->execute<TimerRingInternalStrategy>({}, false);
            else if (step == "void")
                x->f.run<VoidPomodoroStrategy>({w});
            else if (step == "interrupt")
                x->f.run<AddInterruptionStrategy>({w, QStringLiteral("Phone")});
        }
        QCOMPARE(text(1, 2), marks);
        const auto workitem = (*x->backlog)[w];
        // The expected tooltip is computed from the work item as it is now, after the last step,
        // so a cell left over from an earlier step would fail.
        QCOMPARE(x->model.index(1, 2).data(Qt::ToolTipRole).toString(),
                 text::as_rich_text(pomodoro_tooltip(*workitem)));
        // Voiding counts as an interruption just like an explicit one. One pomodoro is 30 wide at
        // row height 30, and an interruption adds a quarter in integer division: 1 * 30 / 4 is 7,
        // giving 37 by 30.
        const int interruptions = steps.contains("interrupt") || steps.contains("void") ? 1 : 0;
        QCOMPARE(x->model.index(1, 2).data(Qt::SizeHintRole).toSize(),
                 QSize(30 + interruptions * 30 / 4, 30));
        // A running work item keeps the font of a new one.
        QCOMPARE(x->model.index(1, 1).data(Qt::FontRole).value<QFont>(), QFont());
        QCOMPARE(x->rows(), (QStringList{"w1", "w2", "w3"}));
    }

    void pomodoro_events_of_work_items_not_shown_change_nothing() {
        flat();
        x->f.backlog(QStringLiteral("c"));
        x->workitem(QStringLiteral("other"), QString(), QStringLiteral("c"));
        // Creating the backlog and its work item is set-up; from here on the spy holds the
        // pomodoro events' effects alone.
        x->spy.take();
        x->f.run<AddPomodoroStrategy>({QStringLiteral("other"), QStringLiteral("1")});
        x->f.run<StartTimerStrategy>(
            {QStringLiteral("other"), QStringLiteral("1500"), QStringLiteral("300")});
        // take() includes dataChanged, unlike take_structure(), so this also rules out a needless
        // refresh of a cell.
        QCOMPARE(x->spy.take(), QStringList{});
    }

    void dragging_a_work_item_to_another_backlog_loses_exactly_one_row_data() {
        QTest::addColumn<bool>("ghost_first");
        QTest::newRow("the move event first") << false;
        QTest::newRow("the emptied row first") << true;
    }
    void dragging_a_work_item_to_another_backlog_loses_exactly_one_row() {
        QFETCH(bool, ghost_first);
        flat();
        x->f.backlog(QStringLiteral("c"));
        // The view's emptying of the row and the move event can come in either order. With the
        // event first, w2's row is found by its uid; with the emptying first, that uid is gone and
        // the "~" row has to be recognized as the one to remove.
        if (ghost_first)
            leave_ghost(x->model, 1);
        QCOMPARE(x->rows(),
                 (ghost_first ? QStringList{"w1", "~", "w3"} : QStringList{"w1", "w2", "w3"}));
        x->f.run<MoveWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("c")});
        // w1 and w3 both remain, so neither order removes a second row.
        QCOMPARE(x->rows(), (QStringList{"w1", "w3"}));
    }

    void a_work_item_moved_in_joins_the_ungrouped_rows() {
        grouped();
        x->f.backlog(QStringLiteral("c"));
        x->workitem(QStringLiteral("in"), QString(), QStringLiteral("c"));
        x->categorize(QStringLiteral("in"), QString(), QStringLiteral("B"));
        x->f.run<MoveWorkitemStrategy>({QStringLiteral("in"), QStringLiteral("b")});
        // Although the work item is in B, its row joins those above the first header. A full load
        // would list it under "[B]", so the place differs until the next load.
        QCOMPARE(x->rows(), (QStringList{"u1", "in", "[A]", "a1", "[B]", "b1"}));
    }

    void a_move_while_nothing_is_shown_does_nothing() {
        x->open();
        x->f.backlog(QStringLiteral("c"));
        x->workitem(QStringLiteral("w1"));
        // Loading null detaches the model from the backlog, while the source goes on sending
        // events to it.
        x->model.load(nullptr);
        x->spy.take();
        x->f.run<MoveWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("c")});
        QCOMPARE(x->model.rowCount(), 0);
        QCOMPARE(x->spy.take(), QStringList{});
        // The handler must cope with having no backlog or tag; an error raised inside it would be
        // found here.
        QVERIFY(x->f.failures.isEmpty());
    }

    // --- Categories ---

    void a_new_child_of_the_selected_category_gets_a_header_at_the_end() {
        grouped();
        x->f.category(QStringLiteral("C"), QStringLiteral("S"));
        QCOMPARE(x->rows(), (QStringList{"u1", "[A]", "a1", "[B]", "b1", "[C]"}));
        // The category cell fills column 0 of the header row; stubs fill the other two, so that
        // the row has a cell in each column.
        QCOMPARE(row_kinds(x->model, 1).last(), "stub");
        QCOMPARE(row_kinds(x->model, 2).last(), "stub");
        // The header row is reported as changed over a valid range.
        QCOMPARE(x->spy.take(), (QStringList{"rowsAboutToBeInserted 5 5", "rowsInserted 5 5",
                                             "dataChanged 5,0 5,2"}));
        QCOMPARE(x->loaded.count(), 0);
        // A grandchild, or any category while a tag is shown, adds nothing.
        x->f.category(QStringLiteral("A2"), QStringLiteral("A"));
        QCOMPARE(x->model.rowCount(), 6);
        // S stays selected while the tag is shown, so it is the tag, not a lost selection, that
        // keeps D from getting a header.
        show_tag();
        x->f.category(QStringLiteral("D"), QStringLiteral("S"));
        QCOMPARE(x->rows(), QStringList{"t1"});
    }

    void renaming_a_header_category_updates_its_header_only() {
        grouped();
        x->f.run<RenameCategoryStrategy>({QStringLiteral("B"), QStringLiteral("Bravo")});
        QCOMPARE(text(3, 0), "Bravo");
        QCOMPARE(x->model.index(3, 0).data(CATEGORY_NAME_ROLE).toString(), "Bravo");
        // The uid in AUX_ROLE must survive the rename, because the displayed name can no longer
        // identify the header.
        QCOMPARE(x->model.index(3, 0).data(AUX_ROLE).toString(), "B");
        QCOMPARE(text(1, 0), "Category A");
        x->spy.take();
        // S is the selected category and has no header of its own, so its new name appears nowhere
        // in the list.
        x->f.run<RenameCategoryStrategy>({QStringLiteral("S"), QStringLiteral("Other")});
        QCOMPARE(x->spy.take(), QStringList{});
    }

    void reordering_or_deleting_a_header_category_reloads_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("reorder") << "reorder" << QStringList{"u1", "[B]", "b1", "[A]", "a1"};
        QTest::newRow("delete") << "delete" << QStringList{"u1", "a1", "[B]", "b1"};
    }
    void reordering_or_deleting_a_header_category_reloads() {
        QFETCH(QString, change);
        QFETCH(QStringList, rows);
        grouped();
        if (change == "reorder")
            x->f.run<ReorderCategoryStrategy>({QStringLiteral("B"), QStringLiteral("0")});
        else
            x->f.run<DeleteCategoryStrategy>({QStringLiteral("A")});
        // Moving B to position 0 swaps the two groups. Deleting A leaves a1 without a group, and
        // it joins u1 above the remaining header.
        QCOMPARE(x->rows(), rows);
        QCOMPARE(x->loaded.count(), 1);
    }

    void deleting_the_selected_category_clears_the_grouping_data() {
        QTest::addColumn<bool>("tag_shown");
        QTest::newRow("a backlog shown") << false;
        QTest::newRow("a tag shown") << true;
    }
    void deleting_the_selected_category_clears_the_grouping() {
        QFETCH(bool, tag_shown);
        grouped();
        if (tag_shown)
            show_tag();
        // show_tag() has just loaded the tag, and that load must not be counted below.
        x->loaded.clear();
        x->f.run<DeleteCategoryStrategy>({QStringLiteral("S")});
        // The stored setting is checked as well as the model's flag, because a new model takes its
        // selection from the settings.
        QCOMPARE(x->f.settings->get(S::APPLICATION_SELECTED_CATEGORY), QString());
        QVERIFY(!x->model.is_category_selected());
        if (!tag_shown) {
            // Once per deleted child, then once ungrouped.
            QCOMPARE(x->loaded.count(), 3);
            // Without groups the rows are back in the backlog's own order.
            QCOMPARE(x->rows(), (QStringList{"u1", "a1", "b1"}));
        } else {
            // The deleted children have no headers in a tag view and cause no reload; the one load
            // counted comes from the cleared selection.
            QCOMPARE(x->loaded.count(), 1);
            QCOMPARE(x->rows(), QStringList{"t1"});
        }
    }
};

// Supplies main(). The .moc file is included after it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestWorkitemModelEvents)
#include "tst_workitem_model_events.moc"
