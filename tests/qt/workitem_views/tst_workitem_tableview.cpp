/*
 * Checks the work item table: its columns, placeholders, delegates, row heights and header rows,
 * the rules that enable its actions, and the commands those actions run. Each test builds the view
 * on a fresh bench, opens a source, shows a backlog or tag, and then acts through actions,
 * commands or settings. Results are read from the view, the data and the recorded prompts, errors
 * and model signals. Commands and callbacks may wait in the bench's queue, so tests drain it
 * before they look at what an action has done. An answer to a prompt has to be prepared before the
 * action that asks for it.
 */
#include "lw/qt/workitem_views/workitem_tableview.h"

#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/qt/delegates/pomodoro_delegate.h"
#include "lw/qt/delegates/workitem_state_delegate.h"
#include "lw/qt/delegates/workitem_text_delegate.h"

#include "tests/qt/workitem_views/views_fixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using namespace lw;
using namespace lw::test;
namespace wa = lw::action_ids::workitems_table;

namespace {

using Change = std::function<void(lw::test::ViewsBench&, lw::WorkitemTableView&)>;

// The three placeholder texts are compared word for word: this one stands for a source that has
// not finished loading.
const QString kLoading = QStringLiteral("Loading, please wait...");
// Shown when a source is loaded but nothing is selected to list.
const QString kUpstream = QStringLiteral("\u2190 Select a backlog or tag.");
// Also shown for a tag, and for a backlog whose items are all hidden, as the visible rows count
// here and not the stored items.
const QString kEmpty = QStringLiteral(
    "The selected backlog is empty.\nCreate the first workitem by pressing Ins key.");

/// The seven actions that follow the current row, in a fixed order.
const QStringList kSelectionActions{wa::DELETE_ITEM,  wa::RENAME_ITEM,  wa::COMPLETE_ITEM,
                                    wa::RESTORE_ITEM, wa::ADD_POMODORO, wa::REMOVE_POMODORO,
                                    wa::START_ITEM};

/// Whether an in-place editor is open in the view.
bool is_editing(const QAbstractItemView& view) {
    // Qt makes the editors of an item view children of its viewport, so an open title editor can
    // be found there as a line edit.
    return !view.viewport()->findChildren<QLineEdit*>().isEmpty();
}

// Keeps the order of the list, so a comparison checks order as well as membership.
template <class T> QStringList uids_of(const QList<std::shared_ptr<T>>& items) {
    QStringList out;
    for (const auto& item : items)
        out << item->get_uid();
    return out;
}

} // namespace

// Only the bench is kept between the methods; the view, its window, the actions and the spy are
// reached through it. A new one for each data row keeps settings and selections from leaking into
// the next.
class TestWorkitemTableView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewsBench> x;

    /// A loaded source with the backlog "b1" shown.
    std::shared_ptr<Backlog> shown_backlog() {
        // The tests create the view before they call this, so that showing the backlog reaches an
        // existing view.
        x->open();
        auto backlog = x->backlog(QStringLiteral("b1"));
        x->show(backlog);
        return backlog;
    }
    /// Which of the seven selection actions are shown (each shown one is also enabled).
    QStringList shown_actions() const {
        // The names come in the fixed order of the list above, not in that of the menu, so
        // expected lists must use the same order: delete, rename, complete, restore, add, remove,
        // start.
        QStringList out;
        for (const QString& id : kSelectionActions) {
            QAction* a = x->action(id);
            // A mismatch is returned as a list with one message, which equals no expected list.
            // The comparison in the calling test then fails and prints the message.
            if (a->isVisible() != a->isEnabled())
                return {QStringLiteral("visible and enabled differ for ") + id};
            // Drops the part up to the first dot, so an id ending in ".deleteItem" is listed as
            // "deleteItem".
            if (a->isVisible())
                out << id.section(u'.', 1);
        }
        return out;
    }

private Q_SLOTS:
    void init() { x = std::make_unique<ViewsBench>(); }
    void cleanup() { x.reset(); }

    // --- Construction, sources and upstreams ---

    void a_list_of_three_columns() {
        // No source is opened here, so this is the state right after construction: the loading
        // text and none of the selection actions.
        auto* view = x->make_view();
        QCOMPARE(view->objectName(), QStringLiteral("workitems_table"));
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
        QCOMPARE(view->horizontalHeader()->sectionSize(0), 16);
        QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
        QStringList menu;
        for (QAction* a : view->menu()->actions())
            menu << a->objectName();
        // The object names of the menu's actions are the action ids, which lets the order of the
        // context menu be checked without its texts.
        QCOMPARE(menu, (QStringList{wa::NEW_ITEM, wa::RENAME_ITEM, wa::DELETE_ITEM, wa::START_ITEM,
                                    wa::ADD_POMODORO, wa::REMOVE_POMODORO, wa::HIDE_COMPLETED,
                                    wa::COMPLETE_ITEM, wa::RESTORE_ITEM}));
        QCOMPARE(shown_actions(), QStringList());
        QCOMPARE(view->current_placeholder(), kLoading);
    }

    // Without a timer the view logs one line about missing updates and otherwise works as usual.
    void the_timer_is_optional_data() {
        QTest::addColumn<bool>("with_timer");
        QTest::addColumn<int>("lines");
        QTest::newRow("with a timer") << true << 0;
        QTest::newRow("without") << false << 1;
    }
    void the_timer_is_optional() {
        QFETCH(bool, with_timer);
        QFETCH(int, lines);
        // Has to exist before the view is made, since the message is logged during construction.
        LogCapture logs;
        x->make_view(with_timer);
        QCOMPARE(logs.messages()
                     .filter(QStringLiteral("WorkitemTableView will not update automatically on "
                                            "timer ticks"))
                     .size(),
                 lines);
        // New rows come from the source's events, so they must arrive with or without a timer.
        shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        QCOMPARE(x->rows(), QStringList{QStringLiteral("w1")});
    }

    void a_new_source_shows_loading_then_asks_for_an_upstream() {
        auto* view = x->make_view();
        auto backlog = shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->pick(QStringLiteral("w1"));
        // The starting state has a current row and an enabled action, so the checks below see a
        // real change and not a state that was there from the beginning.
        QVERIFY(x->action(wa::NEW_ITEM)->isEnabled());

        x->b.holder->close_current_source();
        x->b.source = x->b.holder->request_new_source();
        x->b.queue.run_all();
        QCOMPARE(view->current_placeholder(), kLoading);
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(!view->currentIndex().isValid());
        // The action for new items is greyed out but stays visible, unlike the actions for the
        // current row, which are hidden when they do not apply.
        QVERIFY(!x->action(wa::NEW_ITEM)->isEnabled());
        QVERIFY(x->action(wa::NEW_ITEM)->isVisible());
        x->b.source->start();
        x->b.queue.run_all();
        QCOMPARE(view->current_placeholder(), kUpstream);
        QCOMPARE(shown_actions(), QStringList());
    }

    // Creating needs a backlog as parent. A tag lists items of various backlogs, so it leaves the
    // action disabled, though its empty list shows the same placeholder as a backlog's.
    void new_items_only_in_a_backlog_data() {
        QTest::addColumn<QString>("upstream");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("backlog") << "backlog" << true << kEmpty;
        QTest::newRow("tag") << "tag" << false << kEmpty;
        QTest::newRow("none") << "none" << false << kUpstream;
    }
    void new_items_only_in_a_backlog() {
        QFETCH(QString, upstream);
        QFETCH(bool, enabled);
        QFETCH(QString, placeholder);
        auto* view = x->make_view();
        x->open();
        auto backlog = x->backlog(QStringLiteral("b1"));
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"), QStringLiteral("Fix #bug"));
        // The only item is completed and then hidden, so both the backlog and the tag hold an item
        // but show no row.
        x->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("finished")});
        x->action(wa::HIDE_COMPLETED)->setChecked(true);
        x->b.queue.run_all();
        // Stays null in the "none" row, which is how the bench is told to show nothing.
        ItemPtr shown;
        if (upstream == u"backlog")
            shown = backlog;
        else if (upstream == u"tag")
            shown = x->me()->get_tags()->get(QStringLiteral("bug"));
        x->show(shown);
        QCOMPARE(x->action(wa::NEW_ITEM)->isEnabled(), enabled);
        QCOMPARE(view->current_placeholder(), placeholder);
    }

    // --- Columns, delegates and spans ---

    void delegates_follow_the_tags_feature_and_the_theme() {
        // Set before the view is made, so the first delegates are chosen for a list without tags:
        // only the pomodoro column gets one, the other two use the view's default.
        x->set(S::APPLICATION_FEATURE_TAGS, QStringLiteral("False"));
        auto* view = x->make_view();
        shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        QVERIFY(!view->itemDelegateForColumn(0));
        QVERIFY(!view->itemDelegateForColumn(1));
        auto* pomodoros = qobject_cast<PomodoroDelegate*>(view->itemDelegateForColumn(2));
        QVERIFY(pomodoros);
        // Fixed heights go with plain titles, and the row height setting then applies at once.
        // With tags on, rows must fit wrapped contents, so the mode changes to sizing by contents.
        QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        x->set(S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("41"));
        QCOMPARE(view->rowHeight(0), 41);

        // Switching the feature on a living view has to install delegates for all three columns,
        // with the colour and icon folder of the present theme.
        x->set(S::APPLICATION_FEATURE_TAGS, QStringLiteral("True"));
        auto* state = qobject_cast<WorkitemStateDelegate*>(view->itemDelegateForColumn(0));
        QVERIFY(state);
        QCOMPARE(state->text_color(), QStringLiteral("#101010"));
        QVERIFY(state->marker_path().contains(QStringLiteral("/dark/")));
        QVERIFY(qobject_cast<WorkitemTextDelegate*>(view->itemDelegateForColumn(1)));
        QVERIFY(view->itemDelegateForColumn(2) != pomodoros);
        QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);

        // Hiding completed items is no reason for new delegates; a new theme is.
        QAbstractItemDelegate* before = view->itemDelegateForColumn(0);
        x->set(S::APPLICATION_HIDE_COMPLETED, QStringLiteral("True"));
        QCOMPARE(view->itemDelegateForColumn(0), before);
        // The variables change before the setting does, because the setting's event is what makes
        // the new delegates, and they take colour and icon path at that moment.
        x->application->variables[QStringLiteral("ICON_THEME")] = QStringLiteral("light");
        x->application->variables[QStringLiteral("TABLE_TEXT_COLOR")] = QStringLiteral("#eeeeee");
        x->set(S::APPLICATION_THEME, QStringLiteral("light"));
        state = qobject_cast<WorkitemStateDelegate*>(view->itemDelegateForColumn(0));
        QVERIFY(state && state != before);
        QCOMPARE(state->text_color(), QStringLiteral("#eeeeee"));
        QVERIFY(state->marker_path().contains(QStringLiteral("/light/")));
    }

    /// Rows sized to their contents: Qt asks for every row's height after any change, which
    /// once measured every row on each pomodoro event or drag step. Only a changed row, or every
    /// row after a change of the columns, is measured again.
    void rows_are_measured_again_only_when_they_change_data() {
        // Each row carries a function as its data, so one test body can run very different changes
        // under the same count.
        QTest::addColumn<Change>("change");
        // Rows measured again: a changed row at most once per cell, as its cells change one
        // after the other (three columns).
        QTest::addColumn<int>("at_most");
        QTest::newRow("a pomodoro added") << Change([](ViewsBench& x, WorkitemTableView&) {
            x.run<AddPomodoroStrategy>({QStringLiteral("w5"), QStringLiteral("1")});
        }) << 3;
        QTest::newRow("a rename") << Change([](ViewsBench& x, WorkitemTableView&) {
            x.run<RenameWorkitemStrategy>({QStringLiteral("w3"), QStringLiteral("Other")});
        }) << 3;
        // The new row has to be measured once; the twelve rows already there keep their heights.
        QTest::newRow("a new work item") << Change([](ViewsBench& x, WorkitemTableView&) {
            x.workitem(QStringLiteral("b1"), QStringLiteral("w99"));
        }) << 1;
        // The removed row needs no height, and the others only move up, so nothing may be
        // measured.
        QTest::newRow("a work item deleted") << Change([](ViewsBench& x, WorkitemTableView&) {
            x.run<DeleteWorkitemStrategy>({QStringLiteral("w4")});
        }) << 0;
        // Another column width can wrap titles differently, so each of the twelve rows may be
        // measured once more.
        QTest::newRow("a column's width") << Change([](ViewsBench&, WorkitemTableView& view) {
            view.horizontalHeader()->resizeSection(0, 30);
        }) << 12;
        // Shows that the forced request for all heights is by itself answered from the kept ones.
        QTest::newRow("nothing") << Change([](ViewsBench&, WorkitemTableView&) {}) << 0;
    }
    // The view counts its measurements; the test notes the count, makes the change, lets Qt ask
    // for each row's height and compares the difference with the limit. Afterwards it checks that
    // the kept heights are still right, as a cache that is never refreshed would pass the count
    // alone.
    void rows_are_measured_again_only_when_they_change() {
        QFETCH(Change, change);
        QFETCH(int, at_most);
        x->set(S::APPLICATION_FEATURE_TAGS, QStringLiteral("True"));
        auto* view = x->make_view();
        shown_backlog();
        // The tags repeat in threes: item 4 becomes "Item 4 #tag1", since 4 % 3 is 1.
        for (int i = 0; i < 12; ++i)
            x->workitem(QStringLiteral("b1"), QStringLiteral("w%1").arg(i),
                        QStringLiteral("Item %1 #tag%2").arg(i).arg(i % 3));
        // The widest pomodoro strip: one more pomodoro elsewhere keeps the columns' widths.
        x->run<AddPomodoroStrategy>({QStringLiteral("w0"), QStringLiteral("6")});
        x->window.resize(400, 300);
        x->window.show();
        // Heights are worked out during layout, so the window has to be on screen and its events
        // processed before the count is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&x->window));
        QCoreApplication::processEvents();
        const qint64 before = view->rows_measured();
        // Proves that the counter moves at all: each of the twelve rows has been measured at least
        // once. Otherwise a limit of 0 would be met by a counter that stands still.
        QVERIFY(before >= 12);

        change(*x, *view);
        // Lets the layout work posted by the change happen before the heights are asked for, so
        // that its measurements are included in the difference.
        QCoreApplication::processEvents();
        // What Qt does after a row is inserted or removed, or a column resized: asks every row.
        QMetaObject::invokeMethod(view->verticalHeader(), "resizeSections");
        const qint64 measured = view->rows_measured() - before;
        QVERIFY2(measured <= at_most, qPrintable(QString::number(measured)));
        // The kept heights are those a new measurement gives.
        QList<int> heights;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            heights << view->rowHeight(row);
        // Widening the column by one and narrowing it again restores the width, but each step
        // discards the kept heights. With column 0 at 16 it goes to 17 and back, so the heights
        // compared below are freshly measured at the old width.
        view->horizontalHeader()->resizeSection(0, view->columnWidth(0) + 1);
        view->horizontalHeader()->resizeSection(0, view->columnWidth(0) - 1);
        QCoreApplication::processEvents();
        for (int row = 0; row < view->model()->rowCount(); ++row)
            QCOMPARE(view->rowHeight(row), heights.at(row));
    }

    // A header row shows one name across all three columns, while item rows keep separate cells.
    // Spans belong to positions in the view, so they have to be renewed when a load changes what
    // stands in a row.
    void header_rows_span_the_row_while_grouped() {
        auto* view = x->make_view();
        auto backlog = shown_backlog();
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"));
        x->category(QStringLiteral("c1"), QStringLiteral("g"));
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->workitem(QStringLiteral("b1"), QStringLiteral("w2"));
        x->run<UpdateWorkitemCategoriesStrategy>(
            {QStringLiteral("w2"), QString(), QStringLiteral("c1")});
        QCOMPARE(view->columnSpan(0, 0), 1);

        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("g"));
        // Items without a group come first, then each header in brackets with its items below.
        QCOMPARE(x->rows(), (QStringList{"w1", "[c1]", "w2"}));
        QCOMPARE(view->columnSpan(0, 0), 1);
        QCOMPARE(view->columnSpan(1, 0), 3);
        QCOMPARE(view->columnSpan(2, 0), 1);

        x->set(S::APPLICATION_SELECTED_CATEGORY, QString());
        QCOMPARE(x->rows(), (QStringList{"w1", "w2"}));
        // Row 1 was the header "[c1]" and now holds "w2". A span left behind would stretch the
        // first cell over the title and the pomodoros.
        QCOMPARE(view->columnSpan(1, 0), 1);
    }

    // Covers headers that arrive as single inserted rows. Here no load sets the spans anew, so the
    // view must react to the insertion.
    void a_header_row_added_without_a_load_spans_the_row() {
        x->set(S::APPLICATION_FEATURE_TAGS, QStringLiteral("True"));
        auto* view = x->make_view();
        shown_backlog();
        // Long enough that the name would wrap in a narrow cell of a 400 pixel wide window, which
        // makes a missing span visible as a taller row.
        const QString name = QStringLiteral("Errands for the whole week");
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"));
        x->category(QStringLiteral("c1"), QStringLiteral("g"), name);
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("g"));
        x->window.resize(400, 300);
        x->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&x->window));

        // A group made while the list is grouped: its header row comes without a load.
        x->category(QStringLiteral("c2"), QStringLiteral("g"), name + u'!');
        QCoreApplication::processEvents();
        QCOMPARE(x->rows(), (QStringList{"w1", "[c1]", "[c2]"}));
        QCOMPARE(view->columnSpan(2, 0), 3);
        // Its name on one line, as that of the header the load made.
        QCOMPARE(view->rowHeight(2), view->rowHeight(1));
        // A work item added above the headers leaves them spanning.
        x->workitem(QStringLiteral("b1"), QStringLiteral("w2"));
        // The new item goes in at row 1 and pushes the headers from rows 1 and 2 to rows 2 and 3.
        // The spans have to move along, and row 1 must end up with single cells.
        QCOMPARE(x->rows(), (QStringList{"w1", "w2", "[c1]", "[c2]"}));
        QCOMPARE(view->columnSpan(2, 0), 3);
        QCOMPARE(view->columnSpan(3, 0), 3);
        QCOMPARE(view->columnSpan(1, 0), 1);
    }

    // --- Enabling rules ---

    void the_selection_actions_follow_the_work_item_data() {
        // Each row names one of the items built by the test and the actions it should show, first
        // with an idle timer and then with a working one.
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("timer_runs");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("new without pomodoros")
            << "empty" << false
            << QStringList{"deleteItem", "renameItem", "completeItem", "addPomodoro", "startItem"};
        QTest::newRow("new with pomodoros to start")
            << "planned" << false << QStringList{"deleteItem",  "renameItem",     "completeItem",
                                                 "addPomodoro", "removePomodoro", "startItem"};
        // A finished pomodoro can be neither removed nor started again, so only adding is left of
        // the pomodoro actions.
        QTest::newRow("every pomodoro finished")
            << "done" << false
            << QStringList{"deleteItem", "renameItem", "completeItem", "addPomodoro"};
        // A tracker can be started but takes no further pomodoros, so adding and removing are both
        // hidden.
        QTest::newRow("tracker") << "tracker" << false
                                 << QStringList{"deleteItem", "renameItem", "completeItem",
                                                "startItem"};
        // A sealed item can only be deleted or restored.
        QTest::newRow("sealed") << "sealed" << false << QStringList{"deleteItem", "restoreItem"};
        // While the timer works no second item can be started, so the same item loses just its
        // start action.
        QTest::newRow("new with pomodoros, timer working")
            << "planned" << true
            << QStringList{"deleteItem", "renameItem", "completeItem", "addPomodoro",
                           "removePomodoro"};
        QTest::newRow("tracker, timer working")
            << "tracker" << true << QStringList{"deleteItem", "renameItem", "completeItem"};
    }
    // All items are built in each row, whichever is picked, so the rows differ only in the current
    // item and the timer.
    void the_selection_actions_follow_the_work_item() {
        QFETCH(QString, uid);
        QFETCH(bool, timer_runs);
        QFETCH(QStringList, shown);
        x->make_view();
        shown_backlog();
        for (const char* name : {"empty", "planned", "done", "tracker", "sealed", "other"})
            x->workitem(QStringLiteral("b1"), QString::fromLatin1(name));
        x->run<AddPomodoroStrategy>({QStringLiteral("planned"), QStringLiteral("2")});
        x->run<AddPomodoroStrategy>({QStringLiteral("other"), QStringLiteral("1")});
        x->run<AddPomodoroStrategy>(
            {QStringLiteral("tracker"), QStringLiteral("1"), POMODORO_TYPE_TRACKER});
        x->run<AddPomodoroStrategy>({QStringLiteral("done"), QStringLiteral("1")});
        // Runs the pomodoro of "done" through work and rest, so that it is really finished and not
        // merely marked.
        x->b.start(QStringLiteral("done"), QStringLiteral("1"), QStringLiteral("1"));
        x->b.queue.run_all();
        x->b.run_until(x->b.clock.now() + TimeSpan::from_seconds(5));
        // If the timer were still busy here, the start action would be hidden for every item and
        // the rows with an idle timer would fail for the wrong reason.
        QVERIFY(x->b.timer_data()->is_idling());
        x->run<CompleteWorkitemStrategy>({QStringLiteral("sealed"), QStringLiteral("finished")});

        // Picked before the timer starts, so in the working rows the new state has to come from
        // the timer's event and not from a change of the selection.
        x->pick(uid);
        if (timer_runs) {
            // The timer's start refreshes the actions of the current row: another item works.
            x->b.start(QStringLiteral("other"));
            x->b.queue.run_all();
        }
        QCOMPARE(shown_actions(), shown);
        QVERIFY(x->action(wa::HIDE_COMPLETED)->isEnabled());
    }

    // The rules are worked out by a function that takes the timer's state as a callable. With no
    // item there is nothing to start, so the callable must not be asked, and all seven actions
    // come back disabled.
    void the_free_function_reads_the_timer_only_for_the_start_rule() {
        int asked = 0;
        // Answers true and counts, so a needless question shows up in the number.
        const auto states = workitem_action_states(nullptr, [&] {
            ++asked;
            return true;
        });
        QCOMPARE(asked, 0);
        QCOMPARE(states.size(), 7);
        for (const auto& [name, enabled] : states)
            QVERIFY2(!enabled, qPrintable(name));
    }

    // The item is picked once, at the start. Later changes of its actions can only come from the
    // pomodoro events, some of which do not name the item they belong to.
    void pomodoro_events_without_a_work_item_refresh_the_current_row() {
        x->make_view();
        shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->run<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("1")});
        x->pick(QStringLiteral("w1"));
        x->b.start(QStringLiteral("w1"), QStringLiteral("1"), QStringLiteral("1"));
        x->b.queue.run_all();
        // The one pomodoro is running: it can be neither started again nor removed.
        QVERIFY(!x->action(wa::START_ITEM)->isVisible());
        QVERIFY(x->action(wa::REMOVE_POMODORO)->isVisible() == false);
        // The rest start and the completion name only the pomodoro.
        x->b.run_until(x->b.clock.now() + TimeSpan::from_seconds(5));
        // After completion the item has a finished pomodoro and none left to start, so adding
        // returns nothing but "addPomodoro" to the pomodoro actions.
        QCOMPARE(shown_actions(),
                 (QStringList{"deleteItem", "renameItem", "completeItem", "addPomodoro"}));
    }

    // --- Creating ---

    void creating_a_work_item_data() {
        // The first column is the setting for new items: "ask" opens a popup of groups, "none"
        // leaves the item without one, and a uid names the group directly.
        QTest::addColumn<QString>("default_category");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("popup");
        QTest::addColumn<QStringList>("categories");
        // With no scheme selected there are no groups on show to choose from, so nothing is asked.
        QTest::newRow("ask, no grouping") << "ask" << false << "" << false << QStringList();
        QTest::newRow("ask, the second child")
            << "ask" << true << "new-item-category-c2" << true << QStringList{"c2"};
        QTest::newRow("ask, uncategorized")
            << "ask" << true << "new-item-uncategorized" << true << QStringList();
        // Dismissing the popup does not cancel the creation; the item is made and stays without a
        // group.
        QTest::newRow("ask, dismissed") << "ask" << true << "" << true << QStringList();
        QTest::newRow("none") << "none" << true << "" << false << QStringList();
        // The given group is used without a popup, although the list is grouped.
        QTest::newRow("a category uid") << "c3" << true << "" << false << QStringList{"c3"};
    }
    // Triggers the action as a user would, with the popup's answer prepared, then checks the
    // created item, its groups, the entries offered and the state of the view.
    void creating_a_work_item() {
        QFETCH(QString, default_category);
        QFETCH(bool, grouped);
        QFETCH(QString, choice);
        QFETCH(bool, popup);
        QFETCH(QStringList, categories);
        auto* view = x->make_view();
        auto backlog = shown_backlog();
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"));
        x->category(QStringLiteral("c1"), QStringLiteral("g"), QStringLiteral("One (first)"));
        x->category(QStringLiteral("c2"), QStringLiteral("g"), QStringLiteral("Two"));
        x->category(QStringLiteral("c3"), QStringLiteral("g"), QStringLiteral("Three"));
        x->set(S::APPLICATION_DEFAULT_WORKITEM_CATEGORY, default_category);
        if (grouped)
            x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("g"));
        // Prepared only where a popup is expected, so that no answer is left waiting in the other
        // rows.
        if (popup)
            Prompts::set_next_menu_choice(choice);

        x->action(wa::NEW_ITEM)->trigger();
        x->b.queue.run_all();

        QVERIFY2(x->errors.isEmpty(), qPrintable(x->errors.join(u'\n')));
        QCOMPARE(backlog->size(), 1);
        const auto workitem = backlog->values().first();
        QCOMPARE(workitem->get_name(), QStringLiteral("Do something"));
        QCOMPARE(uids_of(workitem->get_categories().values()), categories);
        QCOMPARE(Prompts::menus().size(), popup ? 1 : 0);
        if (popup)
            QCOMPARE(Prompts::menus().first(),
                     (QStringList{"new-item-uncategorized", "new-item-category-c1",
                                  "new-item-category-c2", "new-item-category-c3"}));
        // The row is selected and its title is being edited, in its final group.
        QCOMPARE(object_of(view->currentIndex()), ItemPtr(workitem));
        // Column 1 holds the title, which is the cell that gets the editor.
        QCOMPARE(view->currentIndex().column(), 1);
        QVERIFY(is_editing(*view));
    }

    // The expected points follow from QRect::center(), which lies half a pixel up and left for
    // even sizes: a width of 400 from 0 gives 199, not 200.
    void the_group_popup_opens_centred_over_the_list_data() {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QPoint>("position");
        // The centre is (199, 149), and half of the menu is (50, 30), which leaves (149, 119).
        QTest::newRow("even sizes") << QRect(0, 0, 400, 300) << QSize(100, 60) << QPoint(149, 119);
        // The centre is (209, 169) and half of the menu is 50.5 by 30.5. That gives 158.5 and
        // 138.5, whose fractions are dropped: (158, 138). Halving the menu in whole numbers first
        // would give 159 and 139.
        QTest::newRow("odd menu") << QRect(10, 20, 400, 300) << QSize(101, 61) << QPoint(158, 138);
        // A menu larger than the list starts outside it: 49 - 150.5 is -101.5 and 19 - 50.5 is
        // -31.5. The fractions are dropped towards zero, giving -101 and -31, and the result is
        // not moved back into the list.
        QTest::newRow("menu wider than the list")
            << QRect(0, 0, 100, 40) << QSize(301, 101) << QPoint(-101, -31);
    }
    void the_group_popup_opens_centred_over_the_list() {
        QFETCH(QRect, geometry);
        QFETCH(QSize, menu);
        QFETCH(QPoint, position);
        QCOMPARE(centered_popup_position(geometry, menu), position);
    }

    // Checks the whole path, from the view's place in its window to the screen position handed to
    // the popup. The view is moved off the corner so that a forgotten offset would show.
    void the_group_popup_is_placed_over_the_list() {
        auto* view = x->make_view();
        view->setGeometry(30, 40, 400, 300);
        shown_backlog();
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"));
        x->category(QStringLiteral("c1"), QStringLiteral("g"), QStringLiteral("Soon (this week)"));
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("g"));
        // An empty choice dismisses the popup; its position has been recorded by then.
        Prompts::set_next_menu_choice(QString());
        x->view->create_workitem();
        x->b.queue.run_all();
        // The same entries laid out in a menu of their own give the size that was centred.
        QMenu same;
        // The texts must match the popup's exactly, as they decide its width. The group "Soon
        // (this week)" appears under its short name, without the part in brackets.
        same.addAction(QStringLiteral("&0 Uncategorized"));
        same.addAction(QStringLiteral("&1 Soon"));
        same.adjustSize();
        // The list's rectangle is relative to the window, so the centred point is mapped to the
        // screen from the window and not from the view. The list has one position, so the popup
        // opened once.
        QCOMPARE(Prompts::menu_positions(),
                 QList<QPoint>{x->window.mapToGlobal(
                     centered_popup_position(QRect(30, 40, 400, 300), same.size()))});
    }

    // The index counts from 0 and the shown number from 1, as "0" belongs to the uncategorized
    // entry. The "&" makes the digit after it the key for the entry.
    void group_entries_are_numbered_by_short_name_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0 << "Urgent"
                               << "&1 Urgent";
        // From the tenth group on only the first digit follows the "&" directly: "&10 Later"
        // answers to 1, as the first group does.
        QTest::newRow("tenth") << 9 << "Later"
                               << "&10 Later";
    }
    void group_entries_are_numbered_by_short_name() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(new_item_category_text(index, name), text);
    }

    // "Do something" and "Do something 1" are both taken, so the new item gets the next free
    // number, 2.
    void new_names_are_unique_in_the_backlog() {
        x->make_view();
        auto backlog = shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"), QStringLiteral("Do something"));
        x->workitem(QStringLiteral("b1"), QStringLiteral("w2"), QStringLiteral("Do something 1"));
        x->view->create_workitem();
        x->b.queue.run_all();
        QCOMPARE(backlog->names().last(), QStringLiteral("Do something 2"));
    }

    // The two situations have messages of their own, since a tag is something shown but still no
    // parent for a new item.
    void creating_needs_a_backlog_data() {
        QTest::addColumn<bool>("tag");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing shown")
            << false << "Trying to create a workitem while there's no backlog nor tag selected";
        QTest::newRow("a tag shown")
            << true << "Trying to create a workitem directly in a tag -- shouldn't be possible";
    }
    // Calls the method directly, because the action is disabled in both situations and would not
    // run it.
    void creating_needs_a_backlog() {
        QFETCH(bool, tag);
        QFETCH(QString, message);
        x->make_view();
        x->open();
        x->backlog(QStringLiteral("b1"));
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"), QStringLiteral("Fix #bug"));
        if (tag)
            x->show(x->me()->get_tags()->get(QStringLiteral("bug")));
        try {
            x->view->create_workitem();
            // Reached only when nothing was thrown, in which case the test ends here as failed.
            QFAIL("no failure");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        x->b.queue.run_all();
        // The queue has been drained, so a creation that was posted before the error would be
        // visible as a second item.
        QCOMPARE(x->b.source->find_workitem(QStringLiteral("w1"))->get_parent()->size(), 1);
    }

    // The group is given to the item after it has been created. When that second step fails, the
    // item must stay, the error must be reported once, and no editor opens.
    void a_failing_category_keeps_the_new_item_without_a_group() {
        auto* view = x->make_view();
        auto backlog = shown_backlog();
        x->set(S::APPLICATION_DEFAULT_WORKITEM_CATEGORY, QStringLiteral("nowhere"));
        x->action(wa::NEW_ITEM)->trigger();
        x->b.queue.run_all();
        QCOMPARE(x->errors, QStringList{QStringLiteral("No category with id nowhere found")});
        QCOMPARE(backlog->size(), 1);
        QCOMPARE(backlog->values().first()->get_categories().size(), 0);
        QVERIFY(!is_editing(*view));
    }

    // --- Editing, deleting, starting, completing, restoring, pomodoros ---

    void renaming_edits_the_current_cell() {
        // The same test covers both cases: with no current row the method throws, and with one it
        // opens the editor in place. The name itself is not changed here.
        auto* view = x->make_view();
        shown_backlog();
        try {
            view->rename_selected_workitem();
            QFAIL("no failure");
        } catch (const Error& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Trying to rename a workitem, while there's none selected"));
        }
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->pick(QStringLiteral("w1"));
        x->action(wa::RENAME_ITEM)->trigger();
        QVERIFY(is_editing(*view));
        QVERIFY(x->errors.isEmpty());
    }

    // Only the answer differs between the rows; the question must be asked, and with the same
    // text, in both.
    void deleting_asks_first_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("ok") << PromptButton::Ok << true;
        QTest::newRow("cancel") << PromptButton::Cancel << false;
    }
    void deleting_asks_first() {
        QFETCH(PromptButton, answer);
        QFETCH(bool, deleted);
        x->make_view();
        auto backlog = shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"), QStringLiteral("Write it"));
        x->pick(QStringLiteral("w1"));
        // The prompt is asked while the action runs, so the answer has to be waiting already.
        Prompts::set_next_answer(answer);
        x->action(wa::DELETE_ITEM)->trigger();
        x->b.queue.run_all();
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record asked = Prompts::history().first();
        QCOMPARE(asked.icon, PromptIcon::Warning);
        QCOMPARE(asked.title, QStringLiteral("Confirmation"));
        QCOMPARE(asked.text,
                 QStringLiteral("Are you sure you want to delete workitem 'Write it'?"));
        QCOMPARE(asked.buttons, PromptButton::Ok | PromptButton::Cancel);
        // The data and the shown rows are checked separately, as the view could drop a row without
        // the item being deleted, or keep it afterwards.
        QCOMPARE(backlog->size(), deleted ? 0 : 1);
        QCOMPARE(x->rows().size(), deleted ? 0 : 1);
    }

    // Each operation names itself in its message, so the texts also show that the right method was
    // called.
    void operations_without_a_current_row_fail_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete") << "delete"
                                << "Trying to delete a workitem, while there's none selected";
        QTest::newRow("start") << "start"
                               << "Trying to start a workitem, while there's none selected";
        QTest::newRow("complete") << "complete"
                                  << "Trying to complete a workitem, while there's none selected";
        QTest::newRow("restore") << "restore"
                                 << "Trying to restore a workitem, while there's none selected";
        QTest::newRow("add") << "add"
                             << "Trying to add pomodoro to a workitem, while there's none selected";
        QTest::newRow("remove")
            << "remove"
            << "Trying to remove pomodoro from a workitem, while there's none selected";
    }
    // The actions are hidden without a current row, so the methods are called directly, and each
    // has to refuse by itself.
    void operations_without_a_current_row_fail() {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        auto* view = x->make_view();
        shown_backlog();
        // Maps the names in the data to the methods. A name that is missing here would give a null
        // member pointer, so new rows need an entry in this table too.
        const QHash<QString, void (WorkitemTableView::*)()> operations{
            {QStringLiteral("delete"), &WorkitemTableView::delete_selected_workitem},
            {QStringLiteral("start"), &WorkitemTableView::start_selected_workitem},
            {QStringLiteral("complete"), &WorkitemTableView::complete_selected_workitem},
            {QStringLiteral("restore"), &WorkitemTableView::restore_selected_workitem},
            {QStringLiteral("add"), &WorkitemTableView::add_pomodoro},
            {QStringLiteral("remove"), &WorkitemTableView::remove_pomodoro}};
        try {
            (view->*operations.value(operation))();
            QFAIL("no failure");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        // Deleting and completing can ask for confirmation; the check for a current row has to
        // come before the question.
        QVERIFY(Prompts::history().isEmpty());
    }

    // Follows one item through its life: two pomodoros added, one removed, the other started, then
    // the item completed and restored. Each step relies on the one before, so the order is fixed.
    void pomodoros_starting_and_restoring_go_through_commands() {
        x->make_view();
        auto backlog = shown_backlog();
        auto w1 = x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->pick(QStringLiteral("w1"));
        x->action(wa::ADD_POMODORO)->trigger();
        x->action(wa::ADD_POMODORO)->trigger();
        x->b.queue.run_all();
        QCOMPARE(w1->size(), 2);
        // The action adds pomodoros of the normal type; trackers come about in another way.
        QCOMPARE(w1->values().first()->get_type(), POMODORO_TYPE_NORMAL);
        x->action(wa::REMOVE_POMODORO)->trigger();
        x->b.queue.run_all();
        QCOMPARE(w1->size(), 1);
        x->action(wa::START_ITEM)->trigger();
        x->b.queue.run_all();
        QVERIFY(w1->has_running_pomodoro());
        QVERIFY(!x->action(wa::START_ITEM)->isVisible());

        // Restoring an unsealed work item does nothing; a sealed one is reopened.
        x->view->restore_selected_workitem();
        QVERIFY(x->errors.isEmpty());
        // The pomodoro started above is still running, so completing the item asks whether it may
        // be voided.
        Prompts::set_next_answer(PromptButton::Ok);
        x->action(wa::COMPLETE_ITEM)->trigger();
        x->b.queue.run_all();
        QVERIFY(w1->is_sealed());
        QCOMPARE(shown_actions(), (QStringList{"deleteItem", "restoreItem"}));
        x->action(wa::RESTORE_ITEM)->trigger();
        x->b.queue.run_all();
        QVERIFY(!w1->is_sealed());
        QVERIFY(x->errors.isEmpty());
    }

    // A question is asked only when a normal pomodoro would be lost. A running tracker has nothing
    // to void, so its item is completed without one.
    void completing_asks_only_when_it_voids_a_pomodoro_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("start");
        QTest::addColumn<PromptButton>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("completed");
        QTest::newRow("nothing runs") << "w1" << false << PromptButton::Ok << false << true;
        QTest::newRow("a running pomodoro, ok") << "w1" << true << PromptButton::Ok << true << true;
        QTest::newRow("a running pomodoro, cancel")
            << "w1" << true << PromptButton::Cancel << true << false;
        QTest::newRow("a running tracker") << "w2" << true << PromptButton::Ok << false << true;
    }
    void completing_asks_only_when_it_voids_a_pomodoro() {
        QFETCH(QString, uid);
        QFETCH(bool, start);
        QFETCH(PromptButton, answer);
        QFETCH(bool, asked);
        QFETCH(bool, completed);
        x->make_view();
        x->open();
        // Sets up the backlog "b1" with the normal item "w1", named "Write", and the item "w2",
        // which is started as a tracker.
        x->b.plan();
        x->show(x->me()->get(QStringLiteral("b1")));
        x->pick(uid);
        if (start) {
            x->action(wa::START_ITEM)->trigger();
            x->b.queue.run_all();
        }
        // Also prepared in the rows that expect no question; whether it was needed is read from
        // the history of prompts.
        Prompts::set_next_answer(answer);
        x->action(wa::COMPLETE_ITEM)->trigger();
        x->b.queue.run_all();
        QCOMPARE(Prompts::history().size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(Prompts::history().first().text,
                     QStringLiteral("Are you sure you want to complete workitem 'Write'? This "
                                    "will void current pomodoro."));
            QCOMPARE(Prompts::history().first().title, QStringLiteral("Confirmation"));
        }
        // Only a refusal keeps the item open, so this differs from whether a question was asked.
        QCOMPARE(x->b.workitem(uid)->is_sealed(), completed);
        QVERIFY(x->errors.isEmpty());
    }

    // --- Hiding completed items ---

    void the_toggle_starts_from_the_setting_data() {
        // Just the exact text "True" counts as checked; "true" in lower case is taken as off.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("other") << "true" << false;
    }
    void the_toggle_starts_from_the_setting() {
        QFETCH(QString, value);
        QFETCH(bool, checked);
        x->set(S::APPLICATION_HIDE_COMPLETED, value);
        // The actions are defined anew after the setting was stored, so their starting state must
        // come from the stored value and not from a later event.
        Actions actions(&x->window, x->b.settings);
        WorkitemTableView::define_actions(actions);
        QCOMPARE(actions[wa::HIDE_COMPLETED]->isChecked(), checked);
        QVERIFY(actions[wa::HIDE_COMPLETED]->isCheckable());
    }

    // Goes both ways: checking the action hides the completed item and stores "True", and
    // unchecking brings it back in its old place and stores "False".
    void hiding_completed_items_reloads_and_is_stored() {
        auto* view = x->make_view();
        shown_backlog();
        x->workitem(QStringLiteral("b1"), QStringLiteral("w1"));
        x->workitem(QStringLiteral("b1"), QStringLiteral("w2"));
        x->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("finished")});
        // Empties the spy, so that the signals of the setup above are not counted with those of
        // the reload.
        x->spy->take();
        x->action(wa::HIDE_COMPLETED)->setChecked(true);
        QCOMPARE(x->rows(), QStringList{QStringLiteral("w2")});
        // The signals tell a full reload from the removal of one row: both old rows, 0 to 1, go
        // first, and then the one remaining item is inserted as row 0.
        QCOMPARE(x->spy->take(), (QStringList{"rowsAboutToBeRemoved 0 1", "rowsRemoved 0 1",
                                              "rowsAboutToBeInserted 0 0", "rowsInserted 0 0"}));
        x->b.queue.run_all();
        QCOMPARE(x->b.settings->get(S::APPLICATION_HIDE_COMPLETED), QStringLiteral("True"));
        x->action(wa::HIDE_COMPLETED)->setChecked(false);
        x->b.queue.run_all();
        QCOMPARE(x->rows(), (QStringList{"w1", "w2"}));
        QCOMPARE(x->b.settings->get(S::APPLICATION_HIDE_COMPLETED), QStringLiteral("False"));
        QVERIFY(view->model()->rowCount() == 2);
    }

    // --- Tick counters ---

    void trackers_are_refreshed_every_tenth_tick_data() {
        // The counter is the number of ticks the timer reports. Multiples of ten, 0 included,
        // refresh a running tracker; 1 and 9 do not.
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("0") << 0 << "w2"
                           << "b1" << true;
        QTest::newRow("10") << 10 << "w2"
                            << "b1" << true;
        QTest::newRow("20") << 20 << "w2"
                            << "b1" << true;
        QTest::newRow("1") << 1 << "w2"
                           << "b1" << false;
        QTest::newRow("9") << 9 << "w2"
                           << "b1" << false;
        // The counter is right, but the running item has a normal pomodoro, and only trackers are
        // redrawn on ticks.
        QTest::newRow("a normal pomodoro") << 10 << "w1"
                                           << "b1" << false;
        // The running tracker is not among the rows shown, so there is no cell to refresh.
        QTest::newRow("another backlog") << 10 << "w2"
                                         << "b2" << false;
        // The tag lists the running tracker itself, yet the refresh is limited to a shown backlog.
        QTest::newRow("a tag") << 10 << "w2"
                               << "tag" << false;
    }
    // Calls the tick handler directly with a chosen counter, so no test has to wait for ten real
    // ticks, and then reads from the spy what the model reported.
    void trackers_are_refreshed_every_tenth_tick() {
        QFETCH(int, counter);
        QFETCH(QString, running);
        QFETCH(QString, shown);
        QFETCH(bool, refreshed);
        auto* view = x->make_view();
        x->open();
        x->b.plan();
        // The new title puts "w2" under the tag "time", which the row for a tag needs as its
        // upstream.
        x->run<RenameWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("Track #time")});
        x->backlog(QStringLiteral("b2"));
        // A tracker is started without durations, through the command itself; the normal pomodoro
        // goes through the bench's helper.
        if (running == u"w2")
            x->b.source->execute<StartTimerStrategy>({running});
        else
            x->b.start(running);
        x->b.queue.run_all();
        x->show(shown == u"tag" ? ItemPtr(x->me()->get_tags()->get(QStringLiteral("time")))
                                : ItemPtr(x->me()->get(shown)));
        // The tracker's time has moved on since its cell was last drawn.
        x->b.clock.set(x->b.clock.now() + TimeSpan::from_seconds(3725));
        // Drops the signals caused by the setup and by showing the upstream, so that what follows
        // comes from the tick alone.
        x->spy->take();
        view->_on_tick(Params{{QStringLiteral("timer"), x->b.timer_data()},
                              {QStringLiteral("counter"), counter}});
        const QStringList signals_seen = x->spy->take();
        QCOMPARE(!signals_seen.isEmpty(), refreshed);
        // Just one cell may change: row 1 is "w2" and column 2 its pomodoros. When no refresh is
        // expected the list is empty and the loop checks nothing, which is why emptiness is
        // compared first.
        for (const QString& seen : signals_seen)
            QCOMPARE(seen, QStringLiteral("dataChanged 1,2 1,2"));
    }
};

QTEST_MAIN(TestWorkitemTableView)
#include "tst_workitem_tableview.moc"
