// The work-item model's structure and loading: rows of a backlog or a tag, grouping under the
// children of the selected category, hidden completed items, fonts, the settings it follows and
// the source change.

#include "lw/core/domain/tag.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/qt/workitem_model/category_item.h"

#include "tests/qt/workitem_model/workitem_model_fixture.h"

#include <QtTest>

using namespace lw;
using namespace lw::test;

// Builds backlogs, tags and categories through the fixture, loads them into the model and checks
// the resulting rows, cell roles and number of loads. rows() gives a work item as its uid and a
// header as the category's uid in brackets, so structure can be compared as one list. Tests that
// look at the signals of a load call load() directly, while those that look at what happens
// afterwards use show_backlog(), which leaves the spy and the loaded counter empty. Each test gets
// a fresh fixture, and the source-change test builds its own with a queue.
class TestWorkitemModelLoading : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkitemModelFixture> x;

    /// The selected category S with the children A and B, A's child A1, and the work items
    /// w1 (none), w2 (B), w3 (A and B), w4 (A1 only), w5 (S itself), in that order.
    void grouped_backlog() {
        // This does not load the backlog; the caller does. Selecting S at the end already counts
        // as a reload even with nothing shown, so a test that counts loads clears the counter
        // first.
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("A"), QStringLiteral("S"));
        x->f.category(QStringLiteral("B"), QStringLiteral("S"));
        x->f.category(QStringLiteral("A1"), QStringLiteral("A"));
        for (const char* uid : {"w1", "w2", "w3", "w4", "w5"})
            x->workitem(QString::fromLatin1(uid));
        x->categorize(QStringLiteral("w2"), QString(), QStringLiteral("B"));
        // Membership in two children of S tests which group wins; w4 and w5 below test the
        // categories that are not direct children.
        x->categorize(QStringLiteral("w3"), QString(), QStringLiteral("A;B"));
        x->categorize(QStringLiteral("w4"), QString(), QStringLiteral("A1"));
        x->categorize(QStringLiteral("w5"), QString(), QStringLiteral("S"));
        x->select_category(QStringLiteral("S"));
    }

private Q_SLOTS:
    void init() { x = std::make_unique<WorkitemModelFixture>(); }
    void cleanup() { x.reset(); }

    void a_new_model_has_three_columns_and_reads_its_settings() {
        QCOMPARE(x->model.rowCount(), 0);
        QCOMPARE(x->model.columnCount(), 3);
        for (int column = 0; column < 3; ++column)
            QCOMPARE(x->model.horizontalHeaderItem(column)->text(), QString());
        QCOMPARE(x->model.get_row_height(), 30);
        QVERIFY(!x->model.is_hiding_completed());
        QVERIFY(!x->model.is_category_selected());
        QVERIFY(!x->model.get_backlog_or_tag());
        QCOMPARE(x->model.get_primary_type(), "application/larkwell.workitem.id");
        QCOMPARE(x->model.mimeTypes(), QStringList{"application/larkwell.workitem.id"});

        // Settings hold text, so the flag and the number are given as strings that the model has
        // to convert.
        x->f.settings->set({{S::APPLICATION_HIDE_COMPLETED, QStringLiteral("True")},
                            {S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("S")},
                            {S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("44")}});
        // A second model on the same source is needed because the values are read at construction.
        // It reports a selected category although no category S exists: the flag reflects the
        // setting, not a lookup.
        WorkitemModel other(nullptr, x->f.holder);
        QVERIFY(other.is_hiding_completed());
        QVERIFY(other.is_category_selected());
        QCOMPARE(other.get_row_height(), 44);
    }

    void loading_nothing_leaves_no_rows_and_says_so() {
        x->model.load(nullptr);
        QCOMPARE(x->model.rowCount(), 0);
        // The columns must survive the emptying, since the view and the row code rely on three of
        // them.
        QCOMPARE(x->model.columnCount(), 3);
        // Even an empty load is announced, so a listener can react to the list having gone.
        QCOMPARE(x->loaded.count(), 1);
    }

    void a_backlog_without_work_items_gives_no_rows() {
        x->open();
        // Drops any loads that opening the source may have counted.
        x->loaded.clear();
        x->model.load(x->backlog);
        QCOMPARE(x->model.rowCount(), 0);
        QCOMPARE(x->loaded.count(), 1);
        QCOMPARE(x->model.get_backlog_or_tag(), ItemPtr(x->backlog));
    }

    void a_backlog_gives_one_row_per_work_item_in_order() {
        x->open();
        for (const char* uid : {"w1", "w2", "w3"})
            x->workitem(QString::fromLatin1(uid));
        // Uses load() and not show_backlog(), which would discard the insertion signals checked at
        // the end.
        x->model.load(x->backlog);
        QCOMPARE(x->rows(), (QStringList{"w1", "w2", "w3"}));
        QCOMPARE(row_kinds(x->model, 0), (QStringList{"planned", "planned", "planned"}));
        QCOMPARE(row_kinds(x->model, 1), (QStringList{"title", "title", "title"}));
        QCOMPARE(row_kinds(x->model, 2), (QStringList{"pomodoro", "pomodoro", "pomodoro"}));
        // All three cells of a row carry the uid, so a work item can be identified from an index
        // in whichever column.
        for (int column = 0; column < 3; ++column)
            QCOMPARE(row_uids(x->model, column), (QStringList{"w1", "w2", "w3"}));
        // Rows are appended one at a time, each with its own pair of signals, and nothing is
        // removed because the model was empty before.
        QCOMPARE(x->spy.take_structure(),
                 (QStringList{"rowsAboutToBeInserted 0 0", "rowsInserted 0 0",
                              "rowsAboutToBeInserted 1 1", "rowsInserted 1 1",
                              "rowsAboutToBeInserted 2 2", "rowsInserted 2 2"}));
    }

    void a_tag_lists_its_work_items_least_recently_changed_first() {
        x->open();
        x->workitem(QStringLiteral("w1"), QStringLiteral("First #t"));
        x->workitem(QStringLiteral("w2"), QStringLiteral("Second #t"));
        x->workitem(QStringLiteral("w3"), QStringLiteral("Third #t"));
        x->workitem(QStringLiteral("w4"), QStringLiteral("Untagged"));
        // The clock is moved so that the changes get distinct times. w3 keeps its creation time,
        // w1 changes 60 seconds later and w2 60 seconds after that, which gives the order w3, w1,
        // w2.
        x->f.clock.advance(TimeSpan::from_seconds(60));
        x->f.run<RenameWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("First again #t")});
        x->f.clock.advance(TimeSpan::from_seconds(60));
        // Adding a pomodoro counts as a change to the work item, just as a rename does.
        x->f.run<AddPomodoroStrategy>({QStringLiteral("w2"), QStringLiteral("1")});
        const auto tag = x->f.source->find_tag(QStringLiteral("t"));
        QVERIFY(tag);
        // Grouping never applies to a tag.
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("A"), QStringLiteral("S"));
        x->select_category(QStringLiteral("S"));
        x->model.load(tag);
        QCOMPARE(x->rows(), (QStringList{"w3", "w1", "w2"}));
        // The selection is still set, but while a tag is shown the model gives no category to
        // group by. The two calls answer different questions and must not be swapped.
        QVERIFY(x->model.is_category_selected());
        QVERIFY(!x->model.get_selected_category());
    }

    void grouping_follows_the_selected_categorys_children() {
        grouped_backlog();
        x->loaded.clear();
        x->model.load(x->backlog);
        // Only direct children of S form groups. w4 is in the grandchild A1 and w5 in S itself, so
        // both stay ungrouped next to w1. w3 is in A and B but gets a single row, under A, the
        // first child that matches.
        QCOMPARE(x->rows(), (QStringList{"w1", "w4", "w5", "[A]", "w3", "[B]", "w2"}));
        QCOMPARE(x->loaded.count(), 1);
        // A header row: the category cell and two stubs, none with flags.
        const int header = 3;
        QCOMPARE(x->model.index(header, 0).data().toString(), "Category A");
        QCOMPARE(x->model.index(header, 0).data(CATEGORY_NAME_ROLE).toString(), "Category A");
        QCOMPARE(x->model.index(header, 1).data(KIND_ROLE).toString(), "stub");
        QCOMPARE(x->model.index(header, 2).data(KIND_ROLE).toString(), "stub");
        // With no flags at all a header cannot be selected, edited or dragged like a work item.
        for (int column = 0; column < 3; ++column)
            QCOMPARE(x->model.flags(x->model.index(header, column)), Qt::NoItemFlags);
        QFont bold;
        bold.setBold(true);
        QCOMPARE(x->model.index(header, 0).data(Qt::FontRole).value<QFont>(), bold);
    }

    void groups_follow_the_child_order_not_the_uids() {
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        // zeta is created before alpha, so the child order is the reverse of the alphabetical one
        // and the two cannot be confused.
        x->f.category(QStringLiteral("zeta"), QStringLiteral("S"));
        x->f.category(QStringLiteral("alpha"), QStringLiteral("S"));
        x->workitem(QStringLiteral("w1"));
        x->categorize(QStringLiteral("w1"), QString(), QStringLiteral("alpha;zeta"));
        x->select_category(QStringLiteral("S"));
        x->model.load(x->backlog);
        // w1 names alpha first, yet it lands under zeta: the order of the children decides, not
        // the order in the work item's own list. alpha keeps an empty group.
        QCOMPARE(x->rows(), (QStringList{"[zeta]", "w1", "[alpha]"}));
    }

    void children_without_work_items_still_get_headers() {
        x->open();
        x->workitem(QStringLiteral("w1"));
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("A"), QStringLiteral("S"));
        x->f.category(QStringLiteral("B"), QStringLiteral("S"));
        x->select_category(QStringLiteral("S"));
        x->model.load(x->backlog);
        QCOMPARE(x->rows(), (QStringList{"w1", "[A]", "[B]"}));
    }

    void flat_lists_for_a_selection_that_cannot_group_data() {
        QTest::addColumn<QString>("selected");
        QTest::newRow("a category without children") << "S";
        QTest::newRow("a uid that names no category") << "nope";
        QTest::newRow("no category") << "";
    }
    void flat_lists_for_a_selection_that_cannot_group() {
        QFETCH(QString, selected);
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->workitem(QStringLiteral("w1"));
        x->workitem(QStringLiteral("w2"));
        // w2 is in the selected category itself, which makes no group, so it must stay in its
        // plain place after w1.
        x->categorize(QStringLiteral("w2"), QString(), QStringLiteral("S"));
        x->select_category(selected);
        x->model.load(x->backlog);
        QCOMPARE(x->rows(), (QStringList{"w1", "w2"}));
        QCOMPARE(x->model.is_category_selected(), !selected.isEmpty());
        // For "nope" the flag is true and yet no category is found, so a caller has to check the
        // pointer even when a category counts as selected.
        QVERIFY(!x->model.get_selected_category() || selected == "S");
    }

    void hidden_completed_items_have_no_rows_at_all() {
        grouped_backlog();
        x->complete(QStringLiteral("w2"));
        x->complete(QStringLiteral("w1"));
        x->model.load(x->backlog);
        // While completed items are shown, they keep their places within their groups.
        QCOMPARE(x->rows(), (QStringList{"w1", "w4", "w5", "[A]", "w3", "[B]", "w2"}));
        x->loaded.clear();
        // hide_completed() reloads by itself; no further load() is needed, and the counter shows
        // exactly one.
        x->model.hide_completed(true);
        QCOMPARE(x->loaded.count(), 1);
        QVERIFY(x->model.is_hiding_completed());
        // B's group keeps its header with no rows under it.
        QCOMPARE(x->rows(), (QStringList{"w4", "w5", "[A]", "w3", "[B]"}));
        // Seven rows less w1 and w2. The hidden items are left out of the model, not merely hidden
        // in the view, so row numbers shift.
        QCOMPARE(x->model.rowCount(), 5);
        x->model.hide_completed(false);
        QCOMPARE(x->model.rowCount(), 7);
    }

    void fonts_tell_sealed_items_and_headers() {
        x->open();
        x->workitem(QStringLiteral("new"));
        x->workitem(QStringLiteral("running"));
        x->workitem(QStringLiteral("done"));
        x->f.run<AddPomodoroStrategy>({QStringLiteral("running"), QStringLiteral("1")});
        x->f.run<StartTimerStrategy>({QStringLiteral("running"), QStringLiteral("1500"),
                                      QStringLiteral("300")});
        x->complete(QStringLiteral("done"));
        x->model.load(x->backlog);
        QFont struck;
        struck.setStrikeOut(true);
        // Rows 0, 1 and 2 are new, running and done. A running item looks like a new one; the
        // strike-out marks the completed one.
        for (int column = 0; column < 2; ++column) {
            QCOMPARE(x->model.index(0, column).data(Qt::FontRole).value<QFont>(), QFont());
            QCOMPARE(x->model.index(1, column).data(Qt::FontRole).value<QFont>(), QFont());
            QCOMPARE(x->model.index(2, column).data(Qt::FontRole).value<QFont>(), struck);
        }
        // The pomodoro cell sets no font of its own, not even for a completed work item.
        QVERIFY(!x->model.index(2, 2).data(Qt::FontRole).isValid());
    }

    void a_row_height_change_alone_reloads_nothing() {
        x->open();
        x->workitem(QStringLiteral("w1"));
        x->f.run<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("2")});
        x->show_backlog();
        x->f.settings->set({{S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("40")}});
        QCOMPARE(x->model.get_row_height(), 40);
        QCOMPARE(x->loaded.count(), 0);
        QCOMPARE(x->spy.take(), QStringList{});
        // The existing cell keeps the size it was built with: two pomodoros at height 30 give 60
        // by 30. Nothing is resized until the cell is refreshed.
        QCOMPARE(x->model.index(0, 2).data(Qt::SizeHintRole).toSize(), QSize(60, 30));
        // Rows built afterwards take the new height.
        x->workitem(QStringLiteral("w2"));
        x->f.run<AddPomodoroStrategy>({QStringLiteral("w2"), QStringLiteral("1")});
        // One pomodoro at the new height gives 40 by 40.
        QCOMPARE(x->model.index(1, 2).data(Qt::SizeHintRole).toSize(), QSize(40, 40));
    }

    void both_keys_store_the_height_before_the_reload() {
        x->open();
        x->workitem(QStringLiteral("w1"));
        x->f.run<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("2")});
        x->show_backlog();
        // The uid names no category, so the list stays flat and w1 remains row 0, but the changed
        // key still forces a reload.
        x->f.settings->set({{S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("nope")},
                            {S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("40")}});
        QCOMPARE(x->loaded.count(), 1);
        // Two pomodoros at height 40 give 80 by 40. Had the reload run before the new height was
        // stored, the cell would have come out as 60 by 30.
        QCOMPARE(x->model.index(0, 2).data(Qt::SizeHintRole).toSize(), QSize(80, 40));
    }

    void a_selected_category_change_reloads_even_when_nothing_is_shown() {
        x->open();
        x->loaded.clear();
        x->select_category(QStringLiteral("S"));
        QCOMPARE(x->model.rowCount(), 0);
        QCOMPARE(x->loaded.count(), 1);
        // Also for the same value again.
        x->f.settings->set({{S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("S")}}, true);
        QCOMPARE(x->loaded.count(), 2);
    }

    void the_hide_setting_itself_is_not_followed() {
        x->open();
        x->workitem(QStringLiteral("w1"));
        x->complete(QStringLiteral("w1"));
        x->show_backlog();
        // The setting is read when a model is constructed; after that, hide_completed() is what
        // changes the state, so the completed w1 keeps its row.
        x->f.settings->set({{S::APPLICATION_HIDE_COMPLETED, QStringLiteral("True")}});
        QVERIFY(!x->model.is_hiding_completed());
        QCOMPARE(x->rows(), QStringList{"w1"});
    }

    void repaint_refreshes_only_the_pomodoro_cell() {
        x->open();
        x->workitem(QStringLiteral("w1"));
        x->workitem(QStringLiteral("w2"));
        x->show_backlog();
        // A change that no event announced, as a running tracker's time.
        (*x->backlog)[QStringLiteral("w1")]->add_pomodoro(1, 1500, 300, POMODORO_TYPE_NORMAL,
                                                          x->f.clock.now());
        // Until this call the cell is out of date, because the pomodoro was added to the object
        // directly and not by a command.
        x->model.repaint_workitem(*(*x->backlog)[QStringLiteral("w1")]);
        QCOMPARE(x->model.index(0, 2).data().toString(), "[ ]");
        // One repaint sends three signals, all for the pomodoro cell of row 0. The title cell and
        // the row of w2 are left alone.
        QCOMPARE(x->spy.take(), (QStringList{"dataChanged 0,2 0,2", "dataChanged 0,2 0,2",
                                             "dataChanged 0,2 0,2"}));
        // A work item without a row: nothing.
        x->f.backlog(QStringLiteral("c"));
        // The work item is in a backlog that is not shown, so the model finds no row for it and
        // must do nothing.
        const auto elsewhere = x->f.workitem(QStringLiteral("c"), QStringLiteral("w3"));
        x->spy.take();
        x->model.repaint_workitem(*elsewhere);
        QCOMPARE(x->spy.take(), QStringList{});
    }

    void a_source_change_empties_the_model_and_loads_nothing_before_the_replay() {
        // The queue holds back the source's notifications until run_all(), which makes the moment
        // before the handler runs visible. It is declared before the fixture that uses it, so it
        // is destroyed after it.
        QueuedInvoker queue;
        WorkitemModelFixture q(&queue);
        q.f.request();
        queue.run_all();
        q.f.source->start();
        queue.run_all();
        q.backlog = q.f.backlog(QStringLiteral("b"));
        q.f.workitem(QStringLiteral("b"), QStringLiteral("w1"));
        queue.run_all();
        q.model.load(q.backlog);
        QCOMPARE(q.rows(), QStringList{"w1"});
        q.loaded.clear();
        // A new source: the handler empties the model (when it runs) and reads nothing.
        q.f.request();
        // The handler is still waiting in the queue, so the old row is in place.
        QCOMPARE(q.rows(), QStringList{"w1"});
        queue.run_all();
        QCOMPARE(q.model.rowCount(), 0);
        // The model must also let go of the old source's backlog, or later events would be matched
        // against data that is no longer current.
        QVERIFY(!q.model.get_backlog_or_tag());
        // The single load counted is the emptying itself; a read of the new source's data would
        // have added another.
        QCOMPARE(q.loaded.count(), 1);
    }
};

QTEST_MAIN(TestWorkitemModelLoading)
#include "tst_workitem_model_loading.moc"
