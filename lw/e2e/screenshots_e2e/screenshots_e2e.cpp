/*
 * Drives the running application through a fixed tour and takes a named screenshot at each stop.
 * The run settings prepare short pomodoros and a temporary data file, `setup` clears old
 * galleries, and one test then runs two legs in order, the second using work items the first has
 * made. Steps are coroutines that send keys, clicks, commands or settings and then pause so that
 * the event loop can act on them. Each picture goes through `_shoot`, which first checks that the
 * active window is the expected one, so a step that went astray ends the tour with an error
 * instead of a wrong picture.
 */
#include "lw/e2e/screenshots_e2e/screenshots_e2e.h"

#include "lw/core/base/clock.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/workitem.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/config_wizard/config_wizard.h"
#include "lw/desktop/export_wizard/export_wizard.h"
#include "lw/desktop/import_wizard/import_wizard.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/e2e/galleries.h"
#include "lw/e2e/screenshots_e2e/sample_statistics.h"
#include "lw/e2e/test_utils.h"
#include "lw/e2e/window_steps.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/workitem_views/workitem_tableview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace lw {

using namespace screenshots_e2e;
using namespace std::chrono_literals;

namespace {

const Logger& log() {
    // A function-local static, so the logger is built at the first call and not during static
    // initialisation.
    static const Logger logger(QStringLiteral("lw.e2e.screenshots_e2e"));
    return logger;
}

/// The child of the active window (a dialog) of class `T` named `name`; an Error naming it when
/// there is none, so that a missing widget ends the tour where it is first needed.
template <class T> T* dialog_child(AbstractE2eTest& test, const QString& name) {
    // The search covers nested children too, and both the type and the object name have to match.
    if (T* found = test.window()->findChild<T*>(name))
        return found;
    throw Error(QStringLiteral("The active window has no %1 named \"%2\"")
                    .arg(QString::fromLatin1(T::staticMetaObject.className()), name));
}

/// The work items named exactly `name`, in the source's order.
QList<std::shared_ptr<Workitem>> workitems_named(const AbstractEventSource& source,
                                                 const QString& name) {
    // The list holds shared pointers of its own, so callers can run commands and suspend while
    // they walk it, even if the source's own collection changes meanwhile.
    QList<std::shared_ptr<Workitem>> out;
    for (const std::shared_ptr<Workitem>& w : source.workitems())
        if (w->get_name() == name)
            out.append(w);
    return out;
}

/// The sample work items: title, pomodoros and category, in the order they are made.
struct SampleWorkitem {
    const char* title;
    // The first leg relies on these counts: it starts as many pomodoros as are planned and adds
    // one before going further. With 0 the work item is used for plain time tracking.
    int pomodoros;
    // Becomes the default-category setting while `_new_workitem` makes the work item.
    const char* category;
};
constexpr SampleWorkitem kSampleWorkitems[] = {
    {"Generate new screenshots for #Larkwell", 2, "#wg_123_1"},
    {"Reply to Brannoc", 1, "#wg_123_3"},
    {"Slides for #Larkwell demo", 3, "#wg_123_2"},
    {"#Larkwell: Deprecate StartRest strategy", 2, "#wg_123_2"},
    {"#Larkwell: Auto-seal in the web frontend", 2, "#wg_123_3"},
    {"#Followup: Call Tiveld in the afternoon", 0, "#wg_123_3"},
};
// "2024-03-13, Wednesday" has to stay equal to `SAMPLE_STATS_BACKLOG`; without a backlog of that
// name `_generate_pomodoros_for_stats` adds nothing and the statistics shots lack their sample
// year.
constexpr const char* kSampleBacklogs[] = {
    "Trip to Italy",       "House renovation",      "Long-term stuff",
    "2024-03-12, Tuesday", "2024-03-13, Wednesday", "2024-03-14, Thursday",
};
const QString kGroupingCategory = QStringLiteral("#wg_123");
// This title and the next repeat entries of `kSampleWorkitems`. `workitems_named` compares whole
// names, so a change in one place has to be made in the other as well.
const QString kSlides = QStringLiteral("Slides for #Larkwell demo");
const QString kScreenshotsItem = QStringLiteral("Generate new screenshots for #Larkwell");

} // namespace

// The guarded file is the one `run_settings` names as the source's data file. The two must agree,
// or `setup` and `teardown` would look after a file the run does not use.
ScreenshotE2eTest::ScreenshotE2eTest(Application& app)
    : AbstractE2eTest(app), _data_file(TEMP_FILENAME) {}

// Values are strings, as the settings store them, booleans being "True" and "False". The work and
// rest durations come from the same constants the waiting steps use, so changing a constant moves
// the timer and the waits together.
Params screenshots_e2e::run_settings() {
    // The callback runs echo with one argument, the words and the new backlog's uid together.
    const QString callbacks = QStringLiteral(
        R"({"FileEventSource.AfterBacklogCreate": "echo \"Created backlog {backlog.get_uid()}\""})");
    return Params{
        {S::FILEEVENTSOURCE_FILENAME, TEMP_FILENAME},
        {S::APPLICATION_SHOW_TUTORIAL, QStringLiteral("False")},
        {S::APPLICATION_SHOW_WINDOW_TITLE, QStringLiteral("False")},
        {S::APPLICATION_CHECK_UPDATES, QStringLiteral("False")},
        {S::POMODORO_LONG_BREAK_ALGORITHM, QStringLiteral("never")},
        {S::POMODORO_DEFAULT_WORK_DURATION, QString::number(POMODORO_WORK_DURATION.count())},
        {S::POMODORO_DEFAULT_REST_DURATION, QString::number(POMODORO_REST_DURATION.count())},
        {S::APPLICATION_PLAY_ALARM_SOUND, QStringLiteral("False")},
        {S::APPLICATION_PLAY_REST_SOUND, QStringLiteral("False")},
        {S::APPLICATION_PLAY_TICK_SOUND, QStringLiteral("False")},
        {S::APPLICATION_PLAY_NOTIFICATION_SOUND, QStringLiteral("False")},
        // the backlog self-test's log file, on purpose: one log for both runs
        {S::LOGGER_FILENAME, QStringLiteral("backlog-e2e.log")},
        {S::LOGGER_LEVEL, QStringLiteral("DEBUG")},
        {S::APPLICATION_WINDOW_HEIGHT, QStringLiteral("680")},
        {S::APPLICATION_WINDOW_SPLITTER_WIDTH, QStringLiteral("260")},
        {S::APPLICATION_WINDOW_WIDTH, QStringLiteral("820")},
        {S::APPLICATION_THEME, QStringLiteral("mixed")},
        {S::APPLICATION_TRAY_ICON_FLAVOR, QStringLiteral("thin-dark")},
        // the default: this start counts as the first after an upgrade, so the first-run
        // wizard opens for the tour's first shots
        {S::APPLICATION_LAST_VERSION, QStringLiteral("0.0.1")},
        {S::INTEGRATION_CALLBACKS, callbacks},
        {S::APPLICATION_SHOW_CLICK_HERE_HINT, QStringLiteral("True")},
        {S::APPLICATION_FONT_MAIN_SIZE, QStringLiteral("10")},
        {S::APPLICATION_FONT_HEADER_FAMILY, QStringLiteral("Segoe UI Light")},
    };
}

void screenshots_e2e::delete_galleries() {
    for (const Gallery& gallery : Gallery::all()) {
        // A gallery that was not written yet is no error; a file that exists but cannot be removed
        // is, and it stops the run before the first shot.
        if (!QFileInfo(gallery.filename).isFile())
            continue;
        QFile file(gallery.filename);
        if (!file.remove())
            throw IoError(
                QStringLiteral("Cannot delete %1: %2").arg(gallery.filename, file.errorString()));
    }
}

namespace {

/// What names a window in an error: its class, object name and title.
QString described(const QWidget* window) {
    // No active window at all is a case `check_shot_window` has to report, so null gets a word of
    // its own.
    if (!window)
        return QStringLiteral("none");
    return QStringLiteral("%1 \"%2\" titled \"%3\"")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName(),
             window->windowTitle());
}

/// Each window told by what only it is or holds. The focus pane and the rest screen's widget
/// are children of the main window while they are not shown elsewhere, so the main window holds
/// them too.
struct TourWindowKind {
    const char* name;
    // A plain function pointer: the lambdas in `kind_of` capture nothing and convert to it. The
    // window is passed by reference, so the caller rules out null first.
    bool (*is)(const QWidget& window);
};

// Maps a stop of the tour to the test that recognises its window. The switch has no default label,
// so a compiler that checks enum switches can point out an enumerator without a case.
TourWindowKind kind_of(TourWindow which) {
    using window_steps::holds_backlog_list;
    switch (which) {
    case TourWindow::Main:
        return {"main window", [](const QWidget& w) { return holds_backlog_list(&w); }};
    case TourWindow::Focus:
        // The backlog list is ruled out first, because the main window may hold a focus pane as
        // well. `findChild` looks at descendants and not at the window itself, so the pane has to
        // sit inside the window tested.
        return {"focus window", [](const QWidget& w) {
                    return !holds_backlog_list(&w) && w.findChild<FocusWidget*>() != nullptr;
                }};
    case TourWindow::Rest:
        // Same scheme as for the focus window, with the rest screen's widget found by its object
        // name.
        return {"rest screen", [](const QWidget& w) {
                    return !holds_backlog_list(&w) &&
                           w.findChild<QWidget*>(QStringLiteral("fullscreenWidget")) != nullptr;
                }};
    case TourWindow::FirstRun:
        return {"first-run wizard",
                [](const QWidget& w) { return qobject_cast<const ConfigWizard*>(&w) != nullptr; }};
    case TourWindow::About:
        // The object name "Dialog" is too general to tell this window by, so the website link
        // inside it is required too.
        return {"about window", [](const QWidget& w) {
                    return w.objectName() == u"Dialog" &&
                           w.findChild<QWidget*>(QStringLiteral("linkWebsite")) != nullptr;
                }};
    case TourWindow::Statistics:
        return {"statistics window",
                [](const QWidget& w) { return w.objectName() == u"StatsWindow"; }};
    case TourWindow::Settings:
        return {"settings dialog", [](const QWidget& w) {
                    return qobject_cast<const SettingsDialog*>(&w) != nullptr;
                }};
    case TourWindow::Groups:
        return {"Groups window",
                [](const QWidget& w) { return w.objectName() == u"CategoriesWindow"; }};
    case TourWindow::Import:
        return {"import wizard",
                [](const QWidget& w) { return qobject_cast<const ImportWizard*>(&w) != nullptr; }};
    case TourWindow::Export:
        return {"export wizard",
                [](const QWidget& w) { return qobject_cast<const ExportWizard*>(&w) != nullptr; }};
    case TourWindow::WorkSummary:
        return {"work summary window",
                [](const QWidget& w) { return w.objectName() == u"WorkSummaryWindow"; }};
    }
    // Reached only with a value that matches none of the cases, such as a number cast to the enum.
    throw ValueError(QStringLiteral("No such window of the tour"));
}

} // namespace

// Takes the active window as an argument instead of asking Qt for it, so the check depends on
// nothing but its parameters. Null counts as the wrong window.
void screenshots_e2e::check_shot_window(const QString& shot, TourWindow expected,
                                        const QWidget* active) {
    const TourWindowKind kind = kind_of(expected);
    // The null test has to come first, since the next operand dereferences the pointer.
    if (active && kind.is(*active))
        return;
    throw Error(QStringLiteral("The shot %1 is of the %2, but the active window is %3")
                    .arg(shot, QString::fromLatin1(kind.name), described(active)));
}

Params ScreenshotE2eTest::custom_settings() {
    return run_settings();
}

void ScreenshotE2eTest::setup() {
    // A data file that was there before holds somebody else's data, which the program has
    // just loaded as the run's: no test runs on it, and the clean-up leaves it alone.
    _data_file.require_fresh();
    // Comes after the data file check: if that throws, the pictures of an earlier run are still
    // there.
    delete_galleries();
}

// Being noexcept, it would end the program if an exception got out. The base class finishes its
// own teardown before the data file is removed.
void ScreenshotE2eTest::teardown() noexcept {
    AbstractE2eTest::teardown();
    _data_file.remove();
}

// --- Steps ---
// The keyboard, selection and waiting steps are the ones both self-tests share.

Task<> ScreenshotE2eTest::_new_backlog(QString name) {
    // Not a coroutine itself: it hands back the shared step's task, and the caller awaits that one
    // directly. Most one-line steps below work the same way.
    return window_steps::new_backlog(this, std::move(name));
}

Task<> ScreenshotE2eTest::_start_pomodoro() {
    // The same shortcut also serves `_stop_tracking`, so what the key does depends on whether a
    // timer is running.
    return window_steps::press_ctrl_s(this);
}

Task<> ScreenshotE2eTest::_wait_pomodoro_complete() {
    // Gets both durations, as this wait has to outlast the work and the rest interval;
    // `_wait_mid_pomodoro` needs the work duration alone.
    return window_steps::wait_pomodoro_complete(this, POMODORO_WORK_DURATION,
                                                POMODORO_REST_DURATION);
}

Task<> ScreenshotE2eTest::_wait_mid_pomodoro() {
    return window_steps::wait_mid_pomodoro(this, POMODORO_WORK_DURATION);
}

Task<> ScreenshotE2eTest::_wait_end_of_work() {
    // into the rest interval by the margin, and well before its end
    return suspend_for(POMODORO_WORK_DURATION + window_steps::TIMING_MARGIN);
}

Task<> ScreenshotE2eTest::_wait_long_pomodoro() {
    // A fixed time that does not follow the pomodoro constants, used while time is tracked on a
    // work item without pomodoros.
    return suspend_for(15s);
}

// The name is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference could dangle once the step is suspended.
Task<> ScreenshotE2eTest::_complete_workitem(QString name) {
    // Held in a local for the whole step, so the source stays alive across the pauses below.
    const SourcePtr source = get_application().get_source_holder()->get_source();
    for (const std::shared_ptr<Workitem>& w : workitems_named(*source, name)) {
        // Run as a command, without the keyboard, so neither the selection nor the focus matters.
        // If several work items share the name, each is completed; if none has it, the step does
        // nothing.
        source->execute<CompleteWorkitemStrategy>({w->get_uid(), QStringLiteral("finished")});
        co_await instant_pause();
    }
}

Task<> ScreenshotE2eTest::_void_pomodoro(QString name) {
    const SourcePtr source = get_application().get_source_holder()->get_source();
    for (const std::shared_ptr<Workitem>& w : workitems_named(*source, name)) {
        // The voiding reason is recorded before the timer is stopped. Only this first command
        // names the work item; the stop command takes no parameters.
        source->execute<AddInterruptionStrategy>({w->get_uid(), VOIDED_REASON});
        source->execute<StopTimerStrategy>({});
        co_await instant_pause();
    }
}

Task<> ScreenshotE2eTest::_stop_tracking() {
    return window_steps::press_ctrl_s(this);
}

Task<> ScreenshotE2eTest::_add_pomodoro() {
    return window_steps::add_pomodoro(this);
}

Task<> ScreenshotE2eTest::_remove_pomodoro() {
    return window_steps::remove_pomodoro(this);
}

Task<> ScreenshotE2eTest::_new_workitem(QString name, int pomodoros,
                                        std::optional<QString> category) {
    const auto settings = get_application().get_settings();
    // With a category the new work item is filed there without the category menu; after it,
    // new work items ask again, whatever the setting held before.
    if (category) {
        // Set before the work item is made, as it is read during that step. The pause gives the
        // change time to take effect.
        settings->set({{S::APPLICATION_DEFAULT_WORKITEM_CATEGORY, *category}});
        co_await instant_pause();
    }
    co_await window_steps::new_workitem(this, name, pomodoros);
    if (category) {
        // A fixed value, not the earlier one. If making the work item throws, this line is not
        // reached and the category stays as the default.
        settings->set({{S::APPLICATION_DEFAULT_WORKITEM_CATEGORY, QStringLiteral("ask")}});
        co_await instant_pause();
    }
}

Task<> ScreenshotE2eTest::_find_workitem(QString name) {
    return window_steps::find_workitem(this, std::move(name));
}

Task<int> ScreenshotE2eTest::_select_backlog(QString name) {
    return window_steps::select_backlog(this, std::move(name));
}

// Looks the button up in the main window, whichever window is active. "Larkwell" becomes the
// object name "#larkwell"; an unknown tag throws instead of leaving the selection as it was.
Task<> ScreenshotE2eTest::_select_tag(QString name) {
    // The tag strip names each button "#" and the tag's uid, its word in lower case.
    const QString button_name = u'#' + name.toLower();
    auto* button = window_steps::main_window(this)->findChild<QPushButton*>(button_name);
    if (!button)
        throw LookupError(QStringLiteral("The tag strip has no button %1").arg(button_name));
    button->click();
    co_return;
}

Task<bool> ScreenshotE2eTest::_select_category(QString uid) {
    // The choice is made through the setting alone: nothing checks that the category exists, and
    // the result is true in any case. Callers pause afterwards to let the views follow.
    get_application().get_settings()->set({{S::APPLICATION_SELECTED_CATEGORY, uid}});
    co_return true;
}

void ScreenshotE2eTest::_generate_pomodoros_for_stats() {
    const SourcePtr source = get_application().get_source_holder()->get_source();
    const Clock& clock = Clock::current();
    // The clock gives both the moment the sample year is counted back from and the zone its start
    // times are read in.
    const int made =
        add_sample_statistics(*source, &test_utils::random, clock.now(), clock.time_zone());
    // A count of 0 is only logged; the tour goes on, and the statistics shots then show no sample
    // data.
    log().debug(QStringLiteral("Sample statistics on %1 work item(s)").arg(made));
}

// --- The tour ---

Task<> ScreenshotE2eTest::_reactivate_main_window() {
    // A window that has just closed may still count as active until it is gone.
    if (const QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        co_return;
    // Null means that there is no window to bring forward. The step then returns quietly, and the
    // next `_shoot` reports the problem if no window has become active.
    QWidget* target = window_steps::window_to_activate();
    if (!target)
        co_return;
    window_steps::activate(target);
    co_await instant_pause();
}

// The check and the picture follow each other without a suspension, so the event loop does not run
// between them in this function.
void ScreenshotE2eTest::_shoot(TourWindow shows, const QString& name) {
    check_shot_window(name, shows, QApplication::activeWindow());
    take_screenshot(name);
}

// The pause after the key lets the window process its closing; asking for the active window at
// once could still find the old one visible and skip the reactivation.
Task<> ScreenshotE2eTest::_close_with_escape() {
    window_steps::press(this, Qt::Key_Escape);
    co_await instant_pause();
    co_await _reactivate_main_window();
}

// Both legs form a single test because the second one works with the first one's backlogs and work
// items, among them the "Slides" item, which is left unfinished on purpose for it.
LW_E2E_TEST(ScreenshotE2eTest, test_01_screenshots) {
    co_await _first_leg();
    co_await _second_leg();
}

QList<E2eTestCase> ScreenshotE2eTest::test_cases() const {
    return {LW_E2E_CASE(ScreenshotE2eTest, test_01_screenshots)};
}

// The order matters throughout: the wizard has to go before the main window can be shot, the
// backlogs come before the statistics, and the work items are filled before the grouping and tag
// shots.
Task<> ScreenshotE2eTest::_first_leg() {
    const auto settings = get_application().get_settings();

    // The first-run wizard, opened about a second after start, with its live previews.
    co_await instant_pause();
    // Three waits in a row give the wizard time to open and its previews time to run before the
    // first shot.
    for (int i = 0; i < 3; ++i)
        co_await _wait_mid_pomodoro();
    _shoot(TourWindow::FirstRun, QStringLiteral("26-focus-window-types"));
    // The first page is no commit page, so its commit button is hidden; a click still
    // advances, as Next does.
    click_button(std::nullopt, QStringLiteral("qt_wizard_commit"));
    co_await instant_pause();
    _shoot(TourWindow::FirstRun, QStringLiteral("27-tray-icon-types"));
    click_button(std::nullopt, QStringLiteral("qt_wizard_finish"));
    co_await instant_pause();
    // With the wizard closed, no window may be active; the steps that follow act on the active
    // one.
    co_await _reactivate_main_window();

    // The main window and the about window.
    settings->set({{S::APPLICATION_SHOW_CLICK_HERE_HINT, QStringLiteral("False")}});
    co_await instant_pause();
    window();
    center_window();
    execute_action(action_ids::application::ABOUT);
    co_await instant_pause();
    _shoot(TourWindow::About, QStringLiteral("32-about"));
    co_await _close_with_escape();

    // Backlogs and statistics.
    for (const char* name : kSampleBacklogs)
        co_await _new_backlog(QString::fromUtf8(name));
    // Has to follow the loop above, which makes the backlog the samples go to, and precede the
    // statistics window, which reads the tree when it draws.
    _generate_pomodoros_for_stats();
    co_await instant_pause();
    window_steps::press(this, Qt::Key_F9);
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    _shoot(TourWindow::Statistics, QStringLiteral("13-stats-week"));
    // The window stays open for the three shots; the keys switch it from week to month and then to
    // year.
    window_steps::press(this, Qt::Key_M, true);
    co_await instant_pause();
    _shoot(TourWindow::Statistics, QStringLiteral("14-stats-month"));
    window_steps::press(this, Qt::Key_Y, true);
    co_await instant_pause();
    _shoot(TourWindow::Statistics, QStringLiteral("15-stats-year"));
    co_await _close_with_escape();

    // The settings dialog: none of its edits is saved (Escape closes it).
    settings->set({{S::POMODORO_LONG_BREAK_ALGORITHM, QStringLiteral("simple")},
                   {S::POMODORO_START_NEXT_AUTOMATICALLY, QStringLiteral("True")}});
    // Both settings were changed directly and not in the dialog, so the Escape that discards the
    // dialog's edits does not undo them. They are set again after the dialog has closed.
    co_await instant_pause();
    window_steps::press(this, Qt::Key_F10);
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    // Kept for the tab changes below. The pointer is good as long as the dialog stays open, which
    // is until the Escape after the integration shot.
    auto* settings_tabs = dialog_child<QTabWidget>(*this, QStringLiteral("settings_tabs"));
    // Tabs are chosen by position, counted from 0, so this is the third one. A page inserted or
    // moved in the dialog shifts the numbers used here and below.
    settings_tabs->setCurrentIndex(2);
    co_await instant_pause();
    dialog_child<QLineEdit>(*this, QStringLiteral("FileEventSource.filename-edit"))->selectAll();
    co_await instant_pause();
    _shoot(TourWindow::Settings, QStringLiteral("03-settings-connection-offline"));
    settings_tabs->setCurrentIndex(1);
    co_await instant_pause();
    // `dialog_child` finds the widget even on a page that is not showing, as it searches the
    // children of the whole dialog.
    auto* series_check =
        dialog_child<QCheckBox>(*this, QStringLiteral("Pomodoro.start_next_automatically"));
    series_check->setChecked(true);
    co_await instant_pause();
    _shoot(TourWindow::Settings, QStringLiteral("04-settings-long-breaks"));
    // Unticked once the shot is taken, as is the rest sound further down. The alarm sound box
    // stays ticked until Escape drops the edits.
    series_check->setChecked(false);
    co_await instant_pause();
    settings_tabs->setCurrentIndex(5);
    co_await instant_pause();
    dialog_child<QCheckBox>(*this, QStringLiteral("Application.play_alarm_sound"))
        ->setChecked(true);
    co_await instant_pause();
    auto* rest_sound_check =
        dialog_child<QCheckBox>(*this, QStringLiteral("Application.play_rest_sound"));
    rest_sound_check->setChecked(true);
    co_await instant_pause();
    dialog_child<QLineEdit>(*this, QStringLiteral("Application.alarm_sound_file-edit"))
        ->selectAll();
    co_await instant_pause();
    _shoot(TourWindow::Settings, QStringLiteral("07-settings-audio"));
    rest_sound_check->setChecked(false);
    co_await instant_pause();
    settings_tabs->setCurrentIndex(6);
    // The integration page is shot at a fixed width. The window is centred again after a pause,
    // once the new width has taken effect.
    window()->setFixedWidth(800);
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    // Rows count from 0, so this highlights the seventh callback.
    dialog_child<QTableWidget>(*this, QStringLiteral("Integration.callbacks"))->selectRow(6);
    co_await instant_pause();
    _shoot(TourWindow::Settings, QStringLiteral("21-settings-integration"));
    co_await _close_with_escape();
    // Undoes the direct change made before the dialog was opened. "never" is the value from
    // `run_settings`, so the pomodoros below run without long breaks and do not start one another.
    settings->set({{S::POMODORO_LONG_BREAK_ALGORITHM, QStringLiteral("never")},
                   {S::POMODORO_START_NEXT_AUTOMATICALLY, QStringLiteral("False")}});
    co_await instant_pause();

    // Work items and pomodoros.
    co_await _select_category(kGroupingCategory);
    co_await instant_pause();
    // Made while the grouping category is selected; each work item goes to the category in its
    // table row.
    for (const SampleWorkitem& item : kSampleWorkitems)
        co_await _new_workitem(QString::fromUtf8(item.title), item.pomodoros,
                               QString::fromUtf8(item.category));
    // Called without an argument, it goes back to the default category before the searches and
    // timers begin.
    co_await _select_category();
    co_await instant_pause();
    // This work item has two pomodoros planned. Both are run, then a third is added and run.
    co_await _find_workitem(kScreenshotsItem);
    co_await _start_pomodoro();
    center_window();
    co_await instant_pause();
    // Taken right after the start, while the work interval runs and the focus window is the active
    // one.
    _shoot(TourWindow::Focus, QStringLiteral("02-pomodoro"));
    co_await _wait_pomodoro_complete();
    center_window();
    co_await instant_pause();
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();
    co_await _add_pomodoro();
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();

    const QString reply = QStringLiteral("Reply to Brannoc");
    // One pomodoro is planned here, so the second one has to be added before it can be started.
    co_await _find_workitem(reply);
    co_await _start_pomodoro();
    co_await _wait_pomodoro_complete();
    co_await _add_pomodoro();
    co_await _start_pomodoro();
    // Waits for the end of work and not for the whole pomodoro: the rest screen has to be up for
    // the shot.
    co_await _wait_end_of_work();
    _shoot(TourWindow::Rest, QStringLiteral("28-fullscreen-break"));
    co_await _wait_end_of_work();
    // Comes after a second wait of the same length, which starts once the rest screen has been
    // shot.
    co_await _complete_workitem(reply);
    co_await longer_pause();

    // Tracking time on a work item without pomodoros, ended by command.
    co_await _find_workitem(QStringLiteral("#Followup: Call Tiveld in the afternoon"));
    co_await _start_pomodoro();
    co_await _wait_long_pomodoro();
    get_application().get_source_holder()->get_source()->execute<StopTimerStrategy>({});
    co_await longer_pause();

    const QString coffee = QStringLiteral("Order coffee capsules");
    co_await _new_workitem(coffee);
    co_await _find_workitem(coffee);
    // Completed without a timer ever having been started for it, unlike the other work items
    // finished in the tour.
    co_await _complete_workitem(coffee);

    // Three pomodoros are planned for this work item. One is started and voided halfway, and the
    // work item is not completed, so the second leg can start another on it.
    co_await _find_workitem(kSlides);
    co_await _start_pomodoro();
    co_await _wait_mid_pomodoro();
    co_await _void_pomodoro(kSlides);

    // Grouping, the Groups window and tags.
    co_await _select_category(kGroupingCategory);
    co_await instant_pause();
    // Taken while the grouping category is selected; the selection is reset before the Groups
    // window is opened.
    _shoot(TourWindow::Main, QStringLiteral("29-category-selected"));
    co_await instant_pause();
    co_await _select_category();
    co_await instant_pause();
    window_steps::press(this, Qt::Key_F5);
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    _shoot(TourWindow::Groups, QStringLiteral("30-categories"));
    co_await instant_pause();
    // Also brings the main window back to the front, which the tag shot needs.
    co_await _close_with_escape();
    co_await _select_tag(QStringLiteral("Larkwell"));
    co_await instant_pause();
    _shoot(TourWindow::Main, QStringLiteral("20-tags"));
    co_await instant_pause();
    // The search selects the work item's backlog, which clears the tag.
    co_await _find_workitem(kSlides);
    co_await instant_pause();
}

// Needs what the first leg leaves behind: the sample backlogs, the unfinished "Slides" work item
// and no running timer. Appearance settings changed for the long pomodoro are put back; those of
// the closing theme shots are not.
Task<> ScreenshotE2eTest::_second_leg() {
    const auto settings = get_application().get_settings();
    // A `QPointer` turns null when its widget is destroyed. The tables are used much later, after
    // many suspensions, when a plain pointer could dangle; hence the checks before each use.
    QPointer<BacklogTableView> backlogs_table = window_steps::backlogs_table(this);
    QPointer<WorkitemTableView> workitems_table = window_steps::workitems_table(this);

    // A long pomodoro, started 670 s ago, in three looks.
    const QString old_value_work = settings->get(S::POMODORO_DEFAULT_WORK_DURATION);
    // This value, the one above and the five below are read before the first change and written
    // back together after the voided pomodoro. A further setting changed for these shots needs an
    // entry in both places.
    const QString old_value_rest = settings->get(S::POMODORO_DEFAULT_REST_DURATION);
    const QString old_value_style = settings->get(S::APPLICATION_TIMER_UI_MODE);
    const QString old_value_theme = settings->get(S::APPLICATION_THEME);
    const QString old_focus_flavor = settings->get(S::APPLICATION_FOCUS_FLAVOR);
    const QString old_gradient = settings->get(S::APPLICATION_EYECANDY_GRADIENT);
    const QString old_eyecandy_type = settings->get(S::APPLICATION_EYECANDY_TYPE);
    // 1500 and 300 seconds, 25 and 5 minutes, replace the tour's short durations. The timer
    // started below is given the same numbers.
    settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("1500")},
                   {S::POMODORO_DEFAULT_REST_DURATION, QStringLiteral("300")},
                   {S::APPLICATION_TIMER_UI_MODE, QStringLiteral("keep")},
                   {S::APPLICATION_THEME, QStringLiteral("light")},
                   {S::APPLICATION_EYECANDY_GRADIENT, QStringLiteral("OverSun")}});
    co_await _select_category(kGroupingCategory);
    co_await instant_pause();

    const SourcePtr source = get_application().get_source_holder()->get_source();
    // The last of that name, as the user's list would show it.
    QString workitem_id;
    // Each match overwrites the one before, so the last uid remains.
    for (const std::shared_ptr<Workitem>& w : workitems_named(*source, kSlides))
        workitem_id = w->get_uid();
    // Not persisted: no line in the data file, and its number is neither checked nor kept.
    source->execute_prepared_strategy(std::make_shared<StartTimerStrategy>(
        1, Clock::current().now() - TimeSpan::from_seconds(670), LOCAL_USER_IDENTITY,
        QStringList{workitem_id, QStringLiteral("1500"), QStringLiteral("300")}, settings));
    // Four waits let the window settle after the changes of theme, gradient and category; with 830
    // seconds remaining at the start, the timer has time to spare.
    for (int i = 0; i < 4; ++i)
        co_await _wait_mid_pomodoro();
    _shoot(TourWindow::Main, QStringLiteral("18-main-light"));

    // The timer keeps running across the three looks; only settings change between the shots. The
    // longer pause gives the new theme time to be applied before each picture.
    settings->set({{S::APPLICATION_THEME, QStringLiteral("dark")},
                   {S::APPLICATION_EYECANDY_GRADIENT, old_gradient}});
    co_await longer_pause();
    _shoot(TourWindow::Main, QStringLiteral("19-main-dark"));
    settings->set({{S::APPLICATION_FOCUS_FLAVOR, QStringLiteral("classic")},
                   {S::APPLICATION_EYECANDY_TYPE, QStringLiteral("default")},
                   {S::APPLICATION_THEME, QStringLiteral("desert")}});
    co_await longer_pause();
    _shoot(TourWindow::Main, QStringLiteral("31-classic-focus-flavor"));

    // The long pomodoro has to be ended by hand, as it would otherwise run on for minutes. It is
    // voided before its work item is completed.
    co_await _void_pomodoro(kSlides);
    co_await _complete_workitem(kSlides);
    // Restored only after the timer has stopped, so the short durations apply to pomodoros started
    // from here on.
    settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, old_value_work},
                   {S::POMODORO_DEFAULT_REST_DURATION, old_value_rest},
                   {S::APPLICATION_TIMER_UI_MODE, old_value_style},
                   {S::APPLICATION_THEME, old_value_theme},
                   {S::APPLICATION_EYECANDY_TYPE, old_eyecandy_type},
                   {S::APPLICATION_EYECANDY_GRADIENT, old_gradient},
                   {S::APPLICATION_FOCUS_FLAVOR, old_focus_flavor}});
    co_await longer_pause();

    // The two context menus, popped up without waiting for a choice and closed unused, and the
    // shortcut editor.
    co_await _find_workitem(kScreenshotsItem);
    // Tested here because the steps since the table was looked up suspended many times.
    if (!backlogs_table)
        throw LookupError(QStringLiteral("The backlog list is gone"));
    backlogs_table->menu()->popup(backlogs_table->mapToGlobal(QPoint(100, 300)));
    co_await instant_pause();
    // An open menu is Qt's active popup and not its active window, so the check still expects the
    // main window although the menu is showing.
    _shoot(TourWindow::Main, QStringLiteral("01-backlog"));
    // Tested again, since the table may have been destroyed during the pause.
    if (backlogs_table)
        backlogs_table->menu()->close();
    window_steps::press(this, Qt::Key_F10);
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    // The twelfth action registered, "Reddit", which has no default shortcut.
    dialog_child<QComboBox>(*this, QStringLiteral("Application.shortcuts-list"))
        ->setCurrentIndex(11);
    co_await instant_pause();
    if (!workitems_table)
        throw LookupError(QStringLiteral("The work-item list is gone"));
    // The menu belongs to the main window's work-item list but is opened while the settings dialog
    // is active, so one picture shows both, and the check below expects the dialog.
    workitems_table->menu()->popup(workitems_table->mapToGlobal(QPoint(400, 20)));
    co_await instant_pause();
    _shoot(TourWindow::Settings, QStringLiteral("06-shortcuts"));
    // The menu is closed before Escape is sent, so that the key goes to the dialog.
    if (workitems_table)
        workitems_table->menu()->close();
    co_await _close_with_escape();

    // The import wizard for three sources; nothing is imported.
    const QString import_pages[] = {QStringLiteral("23-import-file"),
                                    QStringLiteral("24-import-CSV"),
                                    QStringLiteral("25-import-GitHub")};
    // The wizard is opened afresh in each pass. The first keeps the preselected source and also
    // shoots the opening page, the second picks CSV and the third GitHub; `import_pages` is in the
    // same order.
    for (int i = 0; i < 3; ++i) {
        window_steps::press(this, Qt::Key_I, true);
        co_await instant_pause();
        center_window();
        co_await instant_pause();
        if (i == 0)
            _shoot(TourWindow::Import, QStringLiteral("11-import"));
        else
            check_radiobutton(true, i == 1 ? QStringLiteral("Import from CSV")
                                           : QStringLiteral("Import from GitHub"));
        co_await instant_pause();
        // Moves on to the page for the chosen source, which is the one shot. Escape then leaves
        // the wizard before anything is imported.
        click_button(std::nullopt, QStringLiteral("qt_wizard_commit"));
        co_await instant_pause();
        _shoot(TourWindow::Import, import_pages[i]);
        co_await _close_with_escape();
    }

    // The export wizard on its second page, and the work summary where it opens.
    window_steps::press(this, Qt::Key_E, true);
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    // Enter presses the wizard's default button, which leads to the second page.
    window_steps::press(this, Qt::Key_Enter);
    co_await instant_pause();
    _shoot(TourWindow::Export, QStringLiteral("12-export"));
    co_await _close_with_escape();
    window_steps::press(this, Qt::Key_F3);
    // Not centred, unlike the other windows opened by key; the longer pause lets it finish
    // opening.
    co_await longer_pause();
    _shoot(TourWindow::WorkSummary, QStringLiteral("16-work-summary"));
    co_await _close_with_escape();

    // Themes, and last a customised compact window; none of it is put back.
    settings->set({{S::APPLICATION_THEME, QStringLiteral("dark")},
                   {S::APPLICATION_EYECANDY_TYPE, QStringLiteral("default")}});
    // The theme shots show the main window, which `_close_with_escape` has just brought back.
    co_await longer_pause();
    _shoot(TourWindow::Main, QStringLiteral("08-dark-theme"));
    settings->set({{S::APPLICATION_THEME, QStringLiteral("light")}});
    co_await longer_pause();
    _shoot(TourWindow::Main, QStringLiteral("09-light-theme"));
    settings->set({{S::APPLICATION_THEME, QStringLiteral("dark")},
                   {S::APPLICATION_EYECANDY_TYPE, QStringLiteral("image")},
                   {S::APPLICATION_EYECANDY_IMAGE, QStringLiteral(":/img/bg.jpg")},
                   {S::APPLICATION_SHOW_TOOLBAR, QStringLiteral("True")},
                   {S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("False")},
                   {S::APPLICATION_SHOW_LEFT_TOOLBAR, QStringLiteral("False")}});
    // Several parts of the window change at once here, so the longer pause comes before the key
    // and the resize.
    co_await longer_pause();
    window_steps::press(this, Qt::Key_B, true);
    co_await instant_pause();
    // Shrunk only after the toolbar settings have been applied, then centred at its new size for
    // the last shot.
    window()->resize(QSize(400, 400));
    co_await instant_pause();
    center_window();
    co_await instant_pause();
    _shoot(TourWindow::Main, QStringLiteral("10-customized"));
}

} // namespace lw
