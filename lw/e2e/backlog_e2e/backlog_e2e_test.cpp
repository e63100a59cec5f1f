/*
 * Drives the program through three scenarios that build on one another's data. The first fills an
 * empty program with sample backlogs and leaves chosen work items in known pomodoro states, the
 * second looks those items up by name and checks which actions each state offers, and the third
 * renames some of them. A step sends input and pauses, or hands on a task from window_steps, and
 * the scenario then reads the tables or the current work item and checks them with assert_that.
 * The tables are held in guarded pointers because the program keeps running at each co_await.
 * Sample names, pomodoro counts and the order of the scenarios therefore have to change together.
 */
#include "lw/e2e/backlog_e2e/backlog_e2e_test.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/desktop/application/application.h"
#include "lw/e2e/backlog_e2e/assertions.h"
#include "lw/e2e/window_steps.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/workitem_views/workitem_tableview.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>

namespace lw {

using namespace backlog_e2e;

namespace {

namespace items = action_ids::workitems_table;
namespace backlogs = action_ids::backlogs_table;

/// The current work item of the list; none when no row is current.
std::shared_ptr<Workitem> current_workitem(const QPointer<WorkitemTableView>& table) {
    // The guarded pointer turns null when Qt destroys the table, which can happen while a scenario
    // is suspended.
    if (!table)
        throw Error(QStringLiteral("The work-item list is gone"));
    // The cast gives null both when nothing is current and when the current object is not a
    // Workitem, so callers can't tell the two cases apart.
    return std::dynamic_pointer_cast<Workitem>(table->get_current());
}

/// The current work item, which a check reads; an Error when no row is current.
std::shared_ptr<Workitem> required_workitem(const QPointer<WorkitemTableView>& table) {
    auto workitem = current_workitem(table);
    // Turning null into an Error here lets the scenarios dereference the result directly. A check
    // that expects no current item has to call current_workitem instead.
    if (!workitem)
        throw Error(QStringLiteral("No work item is current in the work-item list"));
    return workitem;
}

/// Types `text` into the in-place editor that has the focus and commits it with Enter, a pause
/// after each: the typed text replaces the old name, which the editor opens selected.
Task<> type_and_commit(AbstractE2eTest* test, QString text) {
    // The text goes to whatever widget has the focus, so the caller must have opened the editor
    // and paused before this runs. The parameter is taken by value because the coroutine outlives
    // the call that started it, and a reference could dangle across the pauses.
    test->type_text(text);
    co_await test->instant_pause();
    window_steps::press(test, Qt::Key_Enter);
    co_await test->instant_pause();
}

// Asks the model and not the view, so a row that the view merely hides is counted too.
int row_count(const QPointer<QAbstractItemView>& table) {
    if (!table)
        throw Error(QStringLiteral("The list is gone"));
    return table->model()->rowCount();
}

/// The sample data of the creation scenario: each backlog with its work items and the number
/// of pomodoros each is created with.
struct SampleWorkitem {
    QString name;
    // May be 0: such a work item is created without pomodoros, a case the later scenarios need.
    int pomodoros;
};
struct SampleBacklog {
    QString name;
    QList<SampleWorkitem> workitems;
};

// The later scenarios find these entries by name and count on their pomodoros, so a change here
// has to be matched there. Five backlogs of three items and one of seven make the twenty-two work
// items.
QList<SampleBacklog> sample_backlogs() {
    // Builds a backlog whose items are named by backlog number and position: n = 5 gives "Workitem
    // 51", "Workitem 52" and "Workitem 53" with 0, 1 and 3 pomodoros. The names stay unique across
    // backlogs, so a lookup by name has one match.
    const auto numbered = [](const QString& backlog, int n) {
        const QString prefix = QStringLiteral("Workitem %1").arg(n);
        return SampleBacklog{backlog, {{prefix + u'1', 0}, {prefix + u'2', 1}, {prefix + u'3', 3}}};
    };
    return {numbered(QStringLiteral("Trip to Italy"), 1),
            numbered(QStringLiteral("House renovation"), 2),
            numbered(QStringLiteral("Long-term stuff"), 3),
            numbered(QStringLiteral("2024-03-12, Tuesday"), 4),
            numbered(QStringLiteral("2024-03-13, Wednesday"), 5),
            {QStringLiteral("2024-03-14, Thursday"),
             {{QStringLiteral("Generate new screenshots"), 2},
              {QStringLiteral("Reply to Brannoc"), 1},
              {QStringLiteral("Slides for the demo"), 3},
              {QStringLiteral("Deprecate StartRest strategy"), 2},
              {QStringLiteral("Auto-seal in the web frontend"), 2},
              {QStringLiteral("Order coffee capsules"), 0},
              {QStringLiteral("Call Tiveld in the afternoon"), 0}}}};
}

} // namespace

BacklogE2eTest::BacklogE2eTest(Application& app)
    : AbstractE2eTest(app), _data_file(TEMP_FILENAME) {}

Params BacklogE2eTest::custom_settings() {
    // The file name is the same constant that _data_file guards, so the program writes to the file
    // that the clean-up deletes. The durations are passed as text in whole seconds, "2" each, and
    // come from the constants that the waiting steps use; changing only one side would make the
    // waits miss the pomodoros.
    return {
        {S::FILEEVENTSOURCE_FILENAME, TEMP_FILENAME},
        {S::APPLICATION_SHOW_TUTORIAL, QStringLiteral("False")},
        {S::APPLICATION_CHECK_UPDATES, QStringLiteral("False")},
        {S::APPLICATION_SHOW_WINDOW_TITLE, QStringLiteral("True")},
        {S::POMODORO_DEFAULT_WORK_DURATION, QString::number(POMODORO_WORK_DURATION.count())},
        {S::POMODORO_DEFAULT_REST_DURATION, QString::number(POMODORO_REST_DURATION.count())},
        {S::APPLICATION_PLAY_ALARM_SOUND, QStringLiteral("False")},
        {S::APPLICATION_PLAY_REST_SOUND, QStringLiteral("False")},
        {S::APPLICATION_PLAY_TICK_SOUND, QStringLiteral("False")},
        {S::APPLICATION_PLAY_NOTIFICATION_SOUND, QStringLiteral("False")},
        {S::LOGGER_FILENAME, QStringLiteral("backlog-e2e.log")},
        {S::LOGGER_LEVEL, QStringLiteral("DEBUG")},
        // The running version: the upgrade check after the start then opens no wizard.
        {S::APPLICATION_LAST_VERSION, get_application().current_version().to_text()},
    };
}

void BacklogE2eTest::setup() {
    // The first scenario expects both lists to be empty, which holds only when no earlier data is
    // loaded.
    _data_file.require_fresh();
}

void BacklogE2eTest::teardown() noexcept {
    // The base class finishes its own clean-up before the file is removed. Since the method is
    // noexcept, an exception escaping from either call would end the program.
    AbstractE2eTest::teardown();
    _data_file.remove();
}

// --- Steps ---

Task<> BacklogE2eTest::_new_backlog(QString name) {
    // This is a plain function that returns the task of the shared step, so the caller's co_await
    // waits on that task directly. Several steps below do the same.
    return window_steps::new_backlog(this, std::move(name));
}

Task<> BacklogE2eTest::_start_pomodoro() {
    return window_steps::press_ctrl_s(this);
}

Task<> BacklogE2eTest::_finish_tracking() {
    // Triggers the action by id instead of sending the shared shortcut, so the step can't start an
    // item by mistake.
    execute_action(action_ids::focus::FINISH_TRACKING);
    co_await instant_pause();
}

Task<> BacklogE2eTest::_wait_pomodoro_complete() {
    // Passes both intervals, since the wait covers the work and the rest that follows it: 2 s and
    // 2 s with the present constants.
    return window_steps::wait_pomodoro_complete(this, POMODORO_WORK_DURATION,
                                                POMODORO_REST_DURATION);
}

Task<> BacklogE2eTest::_wait_mid_pomodoro() {
    // Only the work interval is passed: the scenarios go on to void the pomodoro, which must still
    // be in its work then.
    return window_steps::wait_mid_pomodoro(this, POMODORO_WORK_DURATION);
}

Task<> BacklogE2eTest::_complete_workitem() {
    // The shortcut carries no work item, so the scenarios make the intended one current with
    // _find_workitem first.
    window_steps::press(this, Qt::Key_P, true);
    co_await instant_pause();
}

Task<> BacklogE2eTest::_void_pomodoro() {
    window_steps::press(this, Qt::Key_V, true);
    // The confirmation needs this pause to open, because close_modal sends its key only to windows
    // that are modal at that moment and does nothing when there are none. The second pause lets
    // the dialog close before the next step.
    co_await instant_pause();
    close_modal();
    co_await instant_pause();
}

Task<> BacklogE2eTest::_add_pomodoro() {
    return window_steps::add_pomodoro(this);
}

Task<> BacklogE2eTest::_remove_pomodoro() {
    return window_steps::remove_pomodoro(this);
}

Task<> BacklogE2eTest::_new_workitem(QString name, int pomodoros) {
    return window_steps::new_workitem(this, std::move(name), pomodoros);
}

Task<> BacklogE2eTest::_find_workitem(QString name) {
    return window_steps::find_workitem(this, std::move(name));
}

// The result is the backlog's row. The scenarios check that it is greater than -1 before they rely
// on it, for instance as the row to double-click.
Task<int> BacklogE2eTest::_select_backlog(QString name) {
    return window_steps::select_backlog(this, std::move(name));
}

void BacklogE2eTest::assert_actions_enabled(const QStringList& names) const {
    for (const QString& id : names)
        assert_that(is_action_enabled(id),
                    QStringLiteral("Action ") + id + QStringLiteral(" should be enabled"))
            .is_true();
}

void BacklogE2eTest::assert_actions_disabled(const QStringList& names) const {
    for (const QString& id : names)
        assert_that(is_action_enabled(id),
                    QStringLiteral("Action ") + id + QStringLiteral(" should be disabled"))
            .is_false();
}

// --- The scenarios ---

LW_E2E_TEST(BacklogE2eTest, test_01_create_backlogs) {
    info(QStringLiteral("General checks"));
    assert_that(window()->windowTitle()).is_equal_to("Larkwell");
    // Both tables are looked up once and reused after many suspensions, and row_count checks the
    // guarded pointer at each use.
    const QPointer<QAbstractItemView> backlogs_table = window_steps::backlogs_table(this);
    assert_that(row_count(backlogs_table)).is_equal_to(0);
    const QPointer<QAbstractItemView> workitems_table = window_steps::workitems_table(this);
    assert_that(row_count(workitems_table)).is_equal_to(0);

    info(QStringLiteral("Create a bunch of test backlogs and fill them with workitems"));
    // The list lives in the coroutine's frame and is not changed, so the loops' references stay
    // valid while the steps are suspended.
    const QList<SampleBacklog> backlogs = sample_backlogs();
    for (const SampleBacklog& backlog : backlogs) {
        co_await _new_backlog(backlog.name);
        for (const SampleWorkitem& workitem : backlog.workitems)
            co_await _new_workitem(workitem.name, workitem.pomodoros);
        // The list shows the work items of the backlog made last, and only those.
        assert_that(row_count(workitems_table)).is_equal_to(backlog.workitems.size());
    }
    assert_that(row_count(backlogs_table)).is_equal_to(backlogs.size());

    info(QStringLiteral("Complete pomodoros and workitems"));
    // Three pomodoros run to their end; the work item stays running.
    co_await _find_workitem(QStringLiteral("Generate new screenshots"));
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();
    // The item was created with two pomodoros and both are used up by now, so a third has to be
    // added before the next start. That leaves three used ones, the state that test_02 expects of
    // this item.
    co_await _add_pomodoro();
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();

    // The fourth pomodoro of the day is followed by a long break, which only stopping ends; the
    // next one is voided in its work, and the work item completed.
    co_await _find_workitem(QStringLiteral("Reply to Brannoc"));
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();
    // The wait above covers only the usual work and rest, so the long break is still on and has to
    // be stopped before another pomodoro can start.
    co_await _finish_tracking();
    // This item was created with a single pomodoro, which has just been used.
    co_await _add_pomodoro();
    co_await _start_pomodoro();
    co_await _wait_mid_pomodoro();
    co_await _void_pomodoro();
    co_await _complete_workitem();

    // A voided pomodoro is new again, so the second start takes the same one.
    co_await _find_workitem(QStringLiteral("Slides for the demo"));
    co_await _start_pomodoro();
    co_await _wait_mid_pomodoro();
    co_await _void_pomodoro();
    co_await _start_pomodoro();
    co_await _wait_mid_pomodoro();
    co_await _void_pomodoro();
    co_await _complete_workitem();

    // Completed without ever being started.
    co_await _find_workitem(QStringLiteral("Order coffee capsules"));
    // This item and the next were created with 0 pomodoros, so completing an item is also tried
    // where there is nothing to run.
    co_await _complete_workitem();
    co_await _find_workitem(QStringLiteral("Call Tiveld in the afternoon"));
    co_await _complete_workitem();
}

LW_E2E_TEST(BacklogE2eTest, test_02_actions_visibility) {
    const QPointer<WorkitemTableView> workitems_table = window_steps::workitems_table(this);
    const auto assert_backlog_actions_enabled = [this](bool new_from_incomplete) {
        assert_actions_enabled({backlogs::NEW_BACKLOG, backlogs::RENAME_BACKLOG,
                                backlogs::DELETE_BACKLOG, items::NEW_ITEM, items::HIDE_COMPLETED});
        // Passing false leaves this action unchecked; it does not expect the action to be
        // disabled.
        if (new_from_incomplete)
            assert_actions_enabled({backlogs::NEW_BACKLOG_FROM_INCOMPLETE});
    };

    info(QStringLiteral("Check actions on a new workitem with available pomodoros"));
    co_await _find_workitem(QStringLiteral("Deprecate StartRest strategy"));
    std::shared_ptr<Workitem> workitem = required_workitem(workitems_table);
    // The steps don't check their own effect, so the name confirms that the lookup really made
    // this item current before its actions are judged.
    assert_that(workitem->get_name()).is_equal_to("Deprecate StartRest strategy");
    assert_that(workitem->size()).is_equal_to(2);
    for (const auto& p : workitem->values())
        assert_that(p->is_startable()).is_true();
    assert_backlog_actions_enabled(true);
    // Removing a pomodoro is available here because the item still has unused ones; the two states
    // that follow have none, and there it must be disabled.
    assert_actions_enabled({items::RENAME_ITEM, items::DELETE_ITEM, items::START_ITEM,
                            items::COMPLETE_ITEM, items::ADD_POMODORO, items::REMOVE_POMODORO});
    assert_actions_disabled({action_ids::focus::VOID_POMODORO});

    info(QStringLiteral("Check actions on a new workitem without any pomodoros"));
    co_await _find_workitem(QStringLiteral("Workitem 51"));
    workitem = required_workitem(workitems_table);
    assert_that(workitem->get_name()).is_equal_to("Workitem 51");
    assert_that(workitem->size()).is_equal_to(0);
    assert_backlog_actions_enabled(true);
    // An item with no pomodoros at all can still be started, unlike the next one, whose pomodoros
    // are all used.
    assert_actions_enabled({items::RENAME_ITEM, items::DELETE_ITEM, items::COMPLETE_ITEM,
                            items::ADD_POMODORO, items::START_ITEM});
    assert_actions_disabled({items::REMOVE_POMODORO, action_ids::focus::VOID_POMODORO});

    info(QStringLiteral("Check actions on a new workitem without available pomodoros"));
    co_await _find_workitem(QStringLiteral("Generate new screenshots"));
    workitem = required_workitem(workitems_table);
    assert_that(workitem->get_name()).is_equal_to("Generate new screenshots");
    // Two pomodoros from the sample data and one added in test_01, each run to its end.
    assert_that(workitem->size()).is_equal_to(3);
    for (const auto& p : workitem->values())
        assert_that(p->is_startable()).is_false();
    assert_backlog_actions_enabled(true);
    assert_actions_enabled(
        {items::RENAME_ITEM, items::DELETE_ITEM, items::COMPLETE_ITEM, items::ADD_POMODORO});
    assert_actions_disabled(
        {items::REMOVE_POMODORO, items::START_ITEM, action_ids::focus::VOID_POMODORO});

    info(QStringLiteral("Check actions on a completed workitem, even with available pomodoros"));
    co_await _find_workitem(QStringLiteral("Slides for the demo"));
    workitem = required_workitem(workitems_table);
    assert_that(workitem->get_name()).is_equal_to("Slides for the demo");
    assert_that(workitem->size()).is_equal_to(3);
    // Started and voided twice, then completed: a voided pomodoro is new again, so all three
    // are still startable.
    int can_start = 0;
    for (const auto& p : workitem->values())
        if (p->is_startable())
            ++can_start;
    assert_that(can_start).is_equal_to(3);
    assert_backlog_actions_enabled(true);
    // Completion outweighs the three startable pomodoros: of the actions on the item itself, only
    // deletion is left.
    assert_actions_enabled({items::DELETE_ITEM});
    assert_actions_disabled({items::ADD_POMODORO, items::COMPLETE_ITEM, items::RENAME_ITEM,
                             items::REMOVE_POMODORO, items::START_ITEM,
                             action_ids::focus::VOID_POMODORO});

    info(QStringLiteral("Select another backlog to unselect a workitem"));
    const int backlog_index = co_await _select_backlog(QStringLiteral("Trip to Italy"));
    assert_that(backlog_index).is_greater_than(-1);
    // Reads the item through current_workitem, since null is the expected result here and
    // required_workitem would throw.
    assert_that(current_workitem(workitems_table),
                QStringLiteral("Selecting another backlog should deselect workitem"))
        .is_none();
    assert_backlog_actions_enabled(true);
    // With no current item, the actions that need one are off, while adding a new item stays
    // enabled because it needs only the backlog.
    assert_actions_disabled({items::DELETE_ITEM, items::ADD_POMODORO, items::COMPLETE_ITEM,
                             items::RENAME_ITEM, items::REMOVE_POMODORO, items::START_ITEM,
                             action_ids::focus::VOID_POMODORO});

    info(QStringLiteral("Start a workitem to check actions visibility"));
    co_await _find_workitem(QStringLiteral("Workitem 13"));
    co_await _start_pomodoro();
    co_await _wait_mid_pomodoro();
    assert_backlog_actions_enabled(true);
    // The item was created with three pomodoros. One is running and two are still new, so removal
    // stays available, whereas a second start does not.
    assert_actions_enabled({items::DELETE_ITEM, items::ADD_POMODORO, items::COMPLETE_ITEM,
                            items::RENAME_ITEM, items::REMOVE_POMODORO,
                            action_ids::focus::VOID_POMODORO});
    assert_actions_disabled({items::START_ITEM});

    info(QStringLiteral("Void pomodoro to reset the state"));
    // Without this the pomodoro could still be running when the rename scenario begins.
    co_await _void_pomodoro();
}

LW_E2E_TEST(BacklogE2eTest, test_03_renames) {
    const QPointer<QAbstractItemView> backlogs_table = window_steps::backlogs_table(this);
    const QPointer<WorkitemTableView> workitems_table = window_steps::workitems_table(this);

    info(QStringLiteral("Rename backlog"));
    int backlog_index = co_await _select_backlog(QStringLiteral("Long-term stuff"));
    assert_that(backlog_index).is_greater_than(-1);
    keypress(Qt::Key_R, true, backlogs_table);
    // The editor has to open and take the focus first, because type_and_commit types into the
    // focused widget.
    co_await instant_pause();
    co_await type_and_commit(this, QStringLiteral("Long-term items"));
    // Finding the backlog under its new name is the proof that the rename worked; the fresh row is
    // also the one that gets double-clicked next.
    backlog_index = co_await _select_backlog(QStringLiteral("Long-term items"));
    assert_that(backlog_index, QStringLiteral("Backlog rename via Ctrl+R")).is_greater_than(-1);

    // No separate pause is needed before typing, as the double-click operation ends with one of
    // its own.
    co_await mouse_doubleclick_row(backlogs_table, backlog_index);
    co_await type_and_commit(this, QStringLiteral("Long-term tasks"));
    backlog_index = co_await _select_backlog(QStringLiteral("Long-term tasks"));
    assert_that(backlog_index, QStringLiteral("Backlog rename via double-click"))
        .is_greater_than(-1);

    info(QStringLiteral("Rename workitem"));
    // The item belongs to the third sample backlog, which has just been renamed twice, so this
    // also shows that its items are still found.
    co_await _find_workitem(QStringLiteral("Workitem 32"));
    keypress(Qt::Key_F6, false, workitems_table);
    co_await instant_pause();
    co_await type_and_commit(this, QStringLiteral("Rename 32"));
    assert_that(required_workitem(workitems_table)->get_name(),
                QStringLiteral("Workitem rename via F6"))
        .is_equal_to("Rename 32");

    // The table is dereferenced directly in the next statement, and it may have been destroyed
    // during the waits above.
    if (!workitems_table)
        throw Error(QStringLiteral("The work-item list is gone"));
    // The row comes from the current index because _find_workitem returns none. The click goes to
    // column 1, the cell whose editor changes the name.
    co_await mouse_doubleclick_row(workitems_table.get(), workitems_table->currentIndex().row(), 1);
    co_await type_and_commit(this, QStringLiteral("Update 32"));
    assert_that(required_workitem(workitems_table)->get_name(),
                QStringLiteral("Workitem rename via double-click"))
        .is_equal_to("Update 32");
}

QList<E2eTestCase> BacklogE2eTest::test_cases() const {
    // The order matters: test_02 needs the used, voided and completed pomodoros that test_01
    // leaves behind, and test_03 needs its backlogs and items.
    return {LW_E2E_CASE(BacklogE2eTest, test_01_create_backlogs),
            LW_E2E_CASE(BacklogE2eTest, test_02_actions_visibility),
            LW_E2E_CASE(BacklogE2eTest, test_03_renames)};
}

} // namespace lw
