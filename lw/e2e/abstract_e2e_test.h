#pragma once

// The self-test runner of the end-to-end mode (`--e2e`): the base of the scenarios, which run as
// suspendable tasks on the GUI thread and drive the program's real windows from inside the
// process, and the report they leave in "test-results/".

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/value.h"
#include "lw/desktop/application/self_test.h"
#include "lw/e2e/e2e_report.h"
#include "lw/e2e/task.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;

namespace lw {

class AbstractE2eTest;
class Application;
class Screenshot;
namespace window_steps {
class ActivationStandIn;
}

/// From `start()` to the first step of the run.
inline constexpr std::chrono::milliseconds STARTUP_DURATION{1000};
/// The pause unit of the driving operations.
inline constexpr std::chrono::milliseconds INSTANT_DURATION{100};
/// How long the run waits at its first step for the program's window to become active.
inline constexpr std::chrono::milliseconds ACTIVE_WINDOW_WAIT{10000};
/// How long a shown window may stay inactive at the first step before the runner activates it
/// itself: no window manager does it (a bare X server).
inline constexpr std::chrono::milliseconds WINDOW_ACTIVATION_WAIT{1000};
/// How long the run then waits for the current data source to finish its replay: the tests
/// drive the lists, which refuse commands while the data loads.
inline constexpr std::chrono::milliseconds DATA_LOAD_WAIT{30000};
/// The default watchdog of one test (`AbstractE2eTest::test_time_limit`).
inline constexpr std::chrono::milliseconds TEST_TIME_LIMIT{120000};
/// The process's exit code when a test erred or was skipped, or the run could not run: apart
/// from 0 (passed), 1 (aborted at a start-up question), 2 (fatal start-up) and 3 (another
/// instance).
inline constexpr int E2E_FAILED_EXIT_CODE = 4;

/// The screenshot galleries (HTML pages that show every screenshot of a run side by side).
inline const QString WINDOW_GALLERY_FILENAME =
    QStringLiteral("test-results/screenshots-window.html");
inline const QString WINDOW_BORDER_GALLERY_FILENAME =
    QStringLiteral("test-results/screenshots-window-border.html");
inline const QString FULLSCREEN_GALLERY_FILENAME =
    QStringLiteral("test-results/screenshots-full.html");

/// The logger of the runner, its report and its driving operations ("lw.e2e.abstract_e2e_test").
const Logger& e2e_logger();

/// What a test raises when its watchdog gave up on it: the test's next suspension throws it.
class E2eTimeoutError : public Error {
public:
    using Error::Error;
    static constexpr ClassName<E2eTimeoutError> CLASS_NAME{u"E2eTimeoutError"};
    QString class_name() const override { return CLASS_NAME.text(); }
};

/// One test method of a scenario: its name ("test_" and a two-digit number first), the line of
/// the scenario's source at which its definition begins, and its body. Written by
/// `LW_E2E_TEST` at the definition and listed with `LW_E2E_CASE` (see the macros below).
struct E2eTestCase {
    QString name;
    int line = 0;
    std::function<Task<>(AbstractE2eTest&)> body;

    template <class Scenario, Task<> (Scenario::*Method)()>
    static E2eTestCase of(QString name, int line) {
        return {std::move(name), line, [](AbstractE2eTest& test) -> Task<> {
                    return (static_cast<Scenario&>(test).*Method)();
                }};
    }
};

/// The base of the self-test scenarios. A scenario declares its class name, overrides
/// `custom_settings`, `setup`, `teardown` (calling the base's first) and `test_cases`, and
/// defines its test methods with `LW_E2E_TEST`. It is made by `make_e2e_test<Scenario>(app)`:
/// construction, then `initialize()`, which calls the scenario's overrides (a base constructor
/// cannot).
///
/// The run: `start()` arms a 1 s timer; its first tick runs `_run()` once: it waits (at most
/// `ACTIVE_WINDOW_WAIT`) for the active window, activating a shown one itself where nothing
/// else does (`WINDOW_ACTIVATION_WAIT`), calls `setup()`, builds the report, awaits the tests one
/// at a time in the order of their names (each under a watchdog), writes the report, closes the
/// window and makes the event loop return with the run's exit code. Every failure leaves the report
/// that is possible (a run that never started: every test skipped) and a non-zero exit code. GUI
/// thread only; the object lives until the process ends.
class AbstractE2eTest : public SelfTest {
public:
    explicit AbstractE2eTest(Application& app);
    ~AbstractE2eTest() override;
    AbstractE2eTest(const AbstractE2eTest&) = delete;
    AbstractE2eTest& operator=(const AbstractE2eTest&) = delete;

    /// The second step of the construction: hands `custom_settings()` to the application's
    /// settings in one call and lists the tests (`_get_test_cases`). An Error when a test's name
    /// does not begin with "test_" or two tests share a name.
    void initialize();

    /// The scenario's class name, as the report's suite names it: its `CLASS_NAME`.
    virtual QString class_name() const = 0;

    // --- Hooks of a scenario ---
    /// The settings that the tests need; the base has none. Called once, by `initialize()`.
    virtual Params custom_settings();
    /// Prepares output before the first test; the base does nothing. An error here ends the run
    /// before the first test (every test skipped).
    virtual void setup();
    /// Runs once after the event loop has returned: the base writes the report when the run did
    /// not. A scenario calls the base first, then cleans up. It logs what fails; it never throws.
    virtual void teardown() noexcept;
    /// The watchdog of each test: a test still running after this long is recorded as an error
    /// (`E2eTimeoutError`) and the run goes on.
    virtual std::chrono::milliseconds test_time_limit() const { return TEST_TIME_LIMIT; }

    // --- SelfTest ---
    /// Starts the start-up timer (`STARTUP_DURATION`) and the stand-in for a window manager.
    void start() override;
    /// An unhandled failure: "Exception: " and its report go to `info`; during a test it counts
    /// once as that test's error, outside one it fails the run.
    void on_exception(const std::exception& error) override;
    /// `teardown()` once, then `exit_code()`.
    int finish() noexcept override;

    /// 0 when the run got to its end and every test passed; otherwise `E2E_FAILED_EXIT_CODE`.
    int exit_code() const;

    // --- Recording ---
    /// Logs "INFO: <test>: <txt>" and adds `txt` as a line of the current test's output.
    void info(const QString& txt);
    /// Logs "ERROR: <test>" with the error's trace, adds "ERROR: <message>" to the current test's
    /// output and counts the test as erred (once per test; the report's error element of the
    /// test says the first message).
    void error(const std::exception& e);

    // --- Report ---
    /// Builds the report in memory (one test case per test) and fixes its file name, creating
    /// "test-results" when missing. Writes no file.
    void init_log();
    /// Completes the suite's counters, marks the tests that did not complete as skipped (with
    /// the reason the run ended) and writes the file; then the report is closed, and a second
    /// call does nothing. An IoError when the file cannot be written.
    void close_log();
    void _update_log_for_method(const QString& name, const QString& value);
    void _append_to_system_out_for_method(const QString& line);

    // --- Waiting ---
    /// Suspends the running test for `duration` while the event loop goes on. Every wait of a
    /// scenario goes through here (the pauses do): when the test's watchdog gives up on it, the
    /// suspension ends at once with `E2eTimeoutError`.
    Task<> suspend_for(std::chrono::milliseconds duration);
    /// `suspend_for(INSTANT_DURATION)`.
    Task<> instant_pause();
    /// Five instant pauses.
    Task<> longer_pause();

    // --- Driving (the receivers get the events as from a user) ---
    /// The centre of a cell's visual rectangle, in the view's viewport coordinates.
    QPoint _get_row_position(QAbstractItemView* widget, int row, int col) const;
    /// A left click at the centre of a cell (`mouse_click`).
    Task<> mouse_click_row(QPointer<QAbstractItemView> widget, int row, int col = 0);
    /// A double click at the centre of a cell (`mouse_doubleclick`).
    Task<> mouse_doubleclick_row(QPointer<QAbstractItemView> widget, int row, int col = 0);
    /// Focus-in, pause, press, pause, release, pause, each event handed synchronously to the
    /// widget (the keyboard focus does not move).
    Task<> mouse_click(QPointer<QWidget> widget, QPoint pos, bool left_button = true);
    /// One left double-click event handed to the widget, then a pause.
    Task<> mouse_doubleclick(QPointer<QWidget> widget, QPoint pos = QPoint(5, 5));
    /// Posts one key press (Control when `ctrl`) to `widget`, or to the focus widget.
    void keypress(int key, bool ctrl = false, QObject* widget = nullptr);
    /// Posts Enter (`ok`) or Escape to every modal window.
    void close_modal(bool ok = true);
    /// Posts one key press carrying the whole `text` to the focus widget.
    void type_text(const QString& text);
    QWidget* get_focused() const;
    Application& get_application() const;
    /// The active window, remembered; when none is active, the remembered one; otherwise an
    /// Error "Cannot find active window".
    QWidget* window();
    /// Clicks every button of the active window whose text is `text` or object name is `name`.
    void click_button(const std::optional<QString>& text = std::nullopt,
                      const std::optional<QString>& name = std::nullopt);
    /// Sets every matching check box of the active window to `checked`.
    void check_checkbox(bool checked = true, const std::optional<QString>& text = std::nullopt,
                        const std::optional<QString>& name = std::nullopt);
    /// Sets every matching radio button of the active window to `checked`.
    void check_radiobutton(bool checked = true, const std::optional<QString>& text = std::nullopt,
                           const std::optional<QString>& name = std::nullopt);
    /// Triggers the registered action `name` (an id of `lw/qt/actions/action_ids.h`).
    void execute_action(const QString& name);
    /// Whether the registered action `name` is visible and enabled.
    bool is_action_enabled(const QString& name) const;

    // --- Screenshots ---
    /// The window's own grab, the full screen and a line in each of the three galleries, all
    /// named after `name`.
    void take_screenshot(const QString& name);
    /// Moves the active window to the centre of the primary screen.
    void center_window();

    // --- Seams for tests ---
    /// The monotonic clock of the durations (microseconds from any origin); steady_clock
    /// unless a test sets one.
    void set_monotonic_clock(std::function<std::chrono::microseconds()> clock);
    /// How long the first step waits for an active window (`ACTIVE_WINDOW_WAIT`).
    void set_active_window_wait(std::chrono::milliseconds wait) { _active_window_wait = wait; }
    /// How long a shown window may stay inactive before the runner activates it
    /// (`WINDOW_ACTIVATION_WAIT`).
    void set_activation_wait(std::chrono::milliseconds wait) { _activation_wait = wait; }
    const QString& current_method() const { return _current_method; }
    int tests() const { return _tests; }
    int failures() const { return _failures; }
    int errors() const { return _errors; }
    int skipped() const { return _skipped; }

protected:
    /// The scenario's tests, in any order (`_get_test_cases` sorts them): one `LW_E2E_CASE` per
    /// test. The base has none.
    virtual QList<E2eTestCase> test_cases() const;

    /// The tests in run order: by name, in ascending order of character codes.
    QList<E2eTestCase> _get_test_cases() const;
    /// The run task; see the class comment. Nothing it raises is lost: a failure of the run
    /// itself is logged and ends the run as one that could not run.
    Task<> _run();

    Application* _app;
    /// The window `window()` found active last; empty once it is destroyed.
    QPointer<QWidget> _main_window;
    /// The screen capture, made at the first screenshot.
    std::shared_ptr<Screenshot> _screenshot;
    QString _current_method = QStringLiteral("N/A");
    bool _initialized = false;
    QList<E2eTestCase> _seq;
    QTimer _timer;
    std::optional<E2eReport> _log_xml;
    std::optional<QString> _log_filename;
    int _tests = 0;
    int _failures = 0;
    int _errors = 0;
    int _skipped = 0;

private:
    struct RunningTest;
    class Suspension;
    class TestEnd;

    Task<> _run_steps();
    std::chrono::microseconds _monotonic_now() const;
    /// Counts the current test as erred, once: the report's error element says `message`.
    void _count_error(const QString& message);
    /// The run could not run or end as it should: what report is possible, then the exit.
    void _abandon_run(const QString& why, QWidget* window);
    /// Writes the report now; logs instead of throwing. Builds an all-skipped one when none was
    /// begun.
    void _write_report_noexcept() noexcept;
    /// What one test let out (null when it passed).
    struct TestOutcome {
        std::exception_ptr failure;
    };
    /// Awaits one test under its watchdog.
    Task<TestOutcome> _run_one(E2eTestCase test);
    static Task<> _run_body(std::shared_ptr<RunningTest> running, AbstractE2eTest* self,
                            E2eTestCase test);
    void _on_watchdog(const std::shared_ptr<RunningTest>& running);

    std::function<std::chrono::microseconds()> _monotonic_clock;
    /// The report's suite name, known from `initialize()` on (the destructor can no longer ask
    /// the scenario).
    QString _suite_name;
    /// When the test loop began, for the report's duration.
    std::chrono::microseconds _start_monotonic{0};
    std::chrono::milliseconds _active_window_wait = ACTIVE_WINDOW_WAIT;
    std::chrono::milliseconds _activation_wait = WINDOW_ACTIVATION_WAIT;
    /// Made by `start()`; it acts when no window manager activated the first window.
    std::unique_ptr<window_steps::ActivationStandIn> _activation_stand_in;
    /// Why the tests that did not complete were skipped, as their report elements say.
    QString _skip_reason = QStringLiteral("The run ended before the test completed");
    bool _report_written = false;
    bool _completed = false;
    bool _failed_outside_tests = false;
    bool _finished = false;
    bool _in_test = false; // from a test's start to its completion step
    bool _current_test_erred = false;
    /// The running test, while one runs: its suspension and whether its watchdog fired.
    std::shared_ptr<RunningTest> _running;
};

/// Makes a scenario in both steps, for the factory in `desktop/main.cpp`.
template <class Scenario> std::unique_ptr<SelfTest> make_e2e_test(Application& app) {
    static_assert(HasOwnClassName<Scenario>, "a scenario declares its CLASS_NAME");
    auto test = std::make_unique<Scenario>(app);
    test->initialize();
    return test;
}

} // namespace lw

/// Begins the definition of the test method `method` of `Class`, a public member declared
/// `lw::Task<> method();`, in the scenario's source file, and remembers the line it begins at:
///
///     LW_E2E_TEST(BacklogE2eTest, test_01_create_backlogs) {
///         co_await instant_pause();
///     }
#define LW_E2E_TEST(Class, method)                                                                 \
    static ::lw::E2eTestCase lw_e2e_case_##Class##_##method() {                                    \
        return ::lw::E2eTestCase::of<Class, &Class::method>(QStringLiteral(#method), __LINE__);    \
    }                                                                                              \
    ::lw::Task<> Class::method()

/// The table entry of a test defined with `LW_E2E_TEST` above it in the same file, for
/// `test_cases()`: `return {LW_E2E_CASE(BacklogE2eTest, test_01_create_backlogs), ...};`
#define LW_E2E_CASE(Class, method) lw_e2e_case_##Class##_##method()
