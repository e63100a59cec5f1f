#pragma once

#include "lw/e2e/abstract_e2e_test.h"
#include "lw/e2e/run_data_file.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace lw {

namespace backlog_e2e {
/// The self-test's data file, relative to the working directory.
inline const QString TEMP_FILENAME = QStringLiteral("./backlog-e2e.txt");
/// The work and rest intervals of the self-test's pomodoros; its waits follow them.
inline constexpr std::chrono::seconds POMODORO_WORK_DURATION{2};
inline constexpr std::chrono::seconds POMODORO_REST_DURATION{2};
} // namespace backlog_e2e

/// The backlog self-test (`--e2e`): drives the real main window through the actions' default
/// shortcuts, typed text and clicks, in three scenarios that share one running program and one
/// data file: it creates six backlogs with twenty-two work items and runs some of them through
/// pomodoros, checks which actions are available in six states of the work-item list, and
/// renames a backlog and a work item by shortcut and by double-click.
///
/// It runs only over a data file of its own: when "./backlog-e2e.txt" is there before the run,
/// the set-up refuses to start (every test skipped) and the clean-up leaves the file alone.
class BacklogE2eTest final : public AbstractE2eTest {
public:
    static constexpr ClassName<BacklogE2eTest> CLASS_NAME{u"BacklogE2eTest"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// Looks whether the data file is there before the program's source opens it.
    explicit BacklogE2eTest(Application& app);

    /// The thirteen settings of the run: its data file and log, short pomodoros, no sounds, no
    /// tutorial, no release check, the window title shown, and the running version as the last
    /// one, so that no upgrade wizard opens.
    Params custom_settings() override;
    /// Refuses a data file that was there before the run.
    void setup() override;
    /// Writes the report if the run did not, then deletes the data file that the run created.
    void teardown() noexcept override;

    // --- Steps: the user's keys and clicks, a pause after each; none checks its effect ---
    Task<> _new_backlog(QString name);
    Task<> _start_pomodoro();
    /// Stop Tracking Time, triggered by its id (it shares Ctrl+S with Start Item).
    Task<> _finish_tracking();
    Task<> _wait_pomodoro_complete();
    Task<> _wait_mid_pomodoro();
    Task<> _complete_workitem();
    /// Ctrl+V, then Enter to the confirmation.
    Task<> _void_pomodoro();
    Task<> _add_pomodoro();
    Task<> _remove_pomodoro();
    Task<> _new_workitem(QString name, int pomodoros = 0);
    Task<> _find_workitem(QString name);
    Task<int> _select_backlog(QString name);
    /// Checks, in list order, that each action is visible and enabled; the first that is not
    /// fails with "Action <id> should be enabled".
    void assert_actions_enabled(const QStringList& names) const;
    /// Checks, in list order, that no action is both visible and enabled; the first that is
    /// fails with "Action <id> should be disabled".
    void assert_actions_disabled(const QStringList& names) const;

    // --- The scenarios ---
    Task<> test_01_create_backlogs();
    Task<> test_02_actions_visibility();
    Task<> test_03_renames();

protected:
    QList<E2eTestCase> test_cases() const override;

private:
    RunDataFile _data_file;
};

} // namespace lw
