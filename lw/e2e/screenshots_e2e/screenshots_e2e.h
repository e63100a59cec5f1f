#pragma once

#include "lw/e2e/abstract_e2e_test.h"
#include "lw/e2e/run_data_file.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

namespace lw {

namespace screenshots_e2e {
/// The run's data file, relative to the working directory.
inline const QString TEMP_FILENAME = QStringLiteral("./screenshots-e2e.txt");
/// The work and rest of the run's pomodoros: written into the settings, and the waits of the
/// steps are reckoned from them.
inline constexpr std::chrono::seconds POMODORO_WORK_DURATION{3};
inline constexpr std::chrono::seconds POMODORO_REST_DURATION{3};
/// The watchdog of the tour, well below the time limit of its CI run (scripts/run-self-test.sh).
inline constexpr std::chrono::milliseconds TOUR_TIME_LIMIT{360'000};

/// The run's 23 settings, in a fixed order (`ScreenshotE2eTest::custom_settings`).
Params run_settings();
/// Deletes the three galleries of an earlier run, each where it is a regular file; anything
/// else in "test-results/" stays. An IoError when an existing gallery cannot be deleted.
void delete_galleries();

/// The windows that the tour's window shots show.
enum class TourWindow {
    Main,
    Focus,
    Rest,
    FirstRun,
    About,
    Statistics,
    Settings,
    Groups,
    Import,
    Export,
    WorkSummary
};
/// Passes when `active` is the window that the shot `shot` means to show; otherwise an Error
/// that names the shot, that window and the active one (or says that none is active).
void check_shot_window(const QString& shot, TourWindow expected, const QWidget* active);
} // namespace screenshots_e2e

/// The screenshot self-test (`--e2e --screenshots`): a scripted tour of the running program that
/// fills it with sample data (a year of statistics among it), opens its windows, dialogs and
/// wizards and takes 29 named screenshots, with the three galleries that show them. Its one
/// test is `test_01_screenshots`; it checks little beyond the steps themselves: before each
/// window shot, that the active window is the one the shot means to show.
class ScreenshotE2eTest : public AbstractE2eTest {
public:
    static constexpr ClassName<ScreenshotE2eTest> CLASS_NAME{u"ScreenshotE2eTest"};
    QString class_name() const override { return CLASS_NAME.text(); }

    explicit ScreenshotE2eTest(Application& app);

    /// The run's 23 settings, in a fixed order.
    Params custom_settings() override;
    /// Refuses a run whose data file was there before it; deletes the galleries of an earlier
    /// run (other files in "test-results/" stay).
    void setup() override;
    /// The base's clean-up, then the data file, when this run created it. Never throws.
    void teardown() noexcept override;
    /// The tour is one long test: about 80 s of paced waits, and more than as much again under
    /// the sanitizers on a busy machine.
    std::chrono::milliseconds test_time_limit() const override {
        return screenshots_e2e::TOUR_TIME_LIMIT;
    }

    // --- Steps ---
    Task<> _new_backlog(QString name);
    Task<> _start_pomodoro();
    Task<> _wait_pomodoro_complete();
    Task<> _wait_mid_pomodoro();
    Task<> _wait_end_of_work();
    Task<> _wait_long_pomodoro();
    /// Completes every work item named `name` by command, a pause after each.
    Task<> _complete_workitem(QString name);
    /// Voids the running pomodoro of every work item named `name` by command.
    Task<> _void_pomodoro(QString name);
    Task<> _stop_tracking();
    Task<> _add_pomodoro();
    Task<> _remove_pomodoro();
    /// A new work item in the shown backlog, with `pomodoros` pomodoros; with a `category` (the
    /// empty text counts as one) it is filed there, and new work items ask for theirs again
    /// afterwards.
    Task<> _new_workitem(QString name, int pomodoros = 0,
                         std::optional<QString> category = std::nullopt);
    Task<> _find_workitem(QString name);
    /// Clicks the first backlog row named `name`; its index, or -1 when none is.
    Task<int> _select_backlog(QString name);
    /// Clicks the tag button of `name` (any letter case); a LookupError when there is none.
    Task<> _select_tag(QString name);
    /// Groups the work-item list by the category `uid` ("": no grouping).
    Task<bool> _select_category(QString uid = QString());

    // --- The test ---
    Task<> test_01_screenshots();

    /// A year of sample pomodoros on a work item "Huge" of the backlog "2024-03-13, Wednesday",
    /// straight into the current source's tree (`add_sample_statistics`).
    void _generate_pomodoros_for_stats();

protected:
    QList<E2eTestCase> test_cases() const override;

private:
    /// Headless (the offscreen platform) nothing hands the activation back when a window
    /// closes; on a bare X server only the runner's stand-in for a window manager does, once it
    /// has taken over (`window_steps::ActivationStandIn`). When no window is active, the window
    /// a user would click (`window_steps::window_to_activate`) is activated, and a pause lets it
    /// land.
    Task<> _reactivate_main_window();
    /// Escape to the active window (a dialog or wizard closes without saving), a pause, and the
    /// main window active again.
    Task<> _close_with_escape();
    /// The shot `name` of `shows`, checked first to be the active window
    /// (`check_shot_window`).
    void _shoot(screenshots_e2e::TourWindow shows, const QString& name);
    Task<> _first_leg();
    Task<> _second_leg();

    RunDataFile _data_file;
};

} // namespace lw
