#include "lw/e2e/abstract_e2e_test.h"

#include "lw/core/base/clock.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/application/exception_report.h"
#include "lw/e2e/window_steps.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <utility>

namespace lw {

const Logger& e2e_logger() {
    static const Logger log(QStringLiteral("lw.e2e.abstract_e2e_test"));
    return log;
}

namespace {

const QString REPORT_FOLDER = QStringLiteral("test-results");

QString now_text() {
    const Clock& clock = Clock::current();
    return local_time_text(clock.now(), clock.time_zone());
}

/// The message and trace of whatever a test let out.
std::pair<QString, QString> describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        const ExceptionInfo info = describe_exception(error);
        return {info.message, info.trace};
    } catch (...) {
        return {QStringLiteral("Unknown failure"), QStringLiteral("Unknown failure\n")};
    }
}

/// Asks `ready` at once and then after each instant, until it holds or `limit` has passed.
Task<> poll_until(std::function<bool()> ready, std::chrono::milliseconds limit) {
    for (auto waited = std::chrono::milliseconds(0); !ready() && waited < limit;
         waited += INSTANT_DURATION)
        co_await pause(INSTANT_DURATION);
}

} // namespace

/// The test that runs now. Its suspensions and its watchdog meet here: the watchdog ends a
/// pending suspension at once, so that the test unwinds with `E2eTimeoutError`.
struct AbstractE2eTest::RunningTest {
    QString name;
    std::coroutine_handle<> suspended;
    quint64 suspension = 0;         // which suspension `suspended` is, against stale resume timers
    std::coroutine_handle<> waiter; // the run task, waiting for the end
    bool done = false;
    bool timed_out = false;
    std::exception_ptr failure;
};

class AbstractE2eTest::Suspension {
public:
    Suspension(std::shared_ptr<RunningTest> running, std::chrono::milliseconds duration,
               QObject* context)
        : _running(std::move(running)), _duration(duration), _context(context) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        const quint64 id = ++_running->suspension;
        _running->suspended = handle;
        QTimer::singleShot(_duration, _context, [running = _running, id] {
            if (running->suspension != id || !running->suspended)
                return; // the watchdog has resumed it already
            std::exchange(running->suspended, {}).resume();
        });
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<RunningTest> _running;
    std::chrono::milliseconds _duration;
    QObject* _context;
};

class AbstractE2eTest::TestEnd {
public:
    explicit TestEnd(std::shared_ptr<RunningTest> running) : _running(std::move(running)) {}
    bool await_ready() const noexcept { return _running->done || _running->timed_out; }
    void await_suspend(std::coroutine_handle<> handle) { _running->waiter = handle; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<RunningTest> _running;
};

// --- Construction ---

AbstractE2eTest::AbstractE2eTest(Application& app) : _app(&app) {
    // The scenarios read back what the program asked (`Prompts::history`).
    qputenv("LW_PROMPT_HISTORY", "1");
    // Each tick asks for a run task, which begins on a later turn of the event loop; the task
    // itself stops the timer and runs only once.
    QObject::connect(&_timer, &QTimer::timeout, &_timer,
                     [this] { QTimer::singleShot(0, &_timer, [this] { _run(); }); });
}

AbstractE2eTest::~AbstractE2eTest() {
    // A start that failed before the event loop: the run never began, and its report says so.
    if (!_finished && !_suite_name.isEmpty()) {
        _skip_reason = QStringLiteral("The program ended before the run began");
        _write_report_noexcept();
    }
}

void AbstractE2eTest::initialize() {
    _app->get_settings()->set(custom_settings());
    _initialized = false;
    _seq = _get_test_cases();
    // Named last: a scenario whose tests cannot be listed leaves no report that would pass for
    // one of no tests.
    _suite_name = E2eReport::CLASS_NAME + u'.' + class_name();
}

Params AbstractE2eTest::custom_settings() {
    return {};
}

void AbstractE2eTest::setup() {}

void AbstractE2eTest::teardown() noexcept {
    _write_report_noexcept();
}

QList<E2eTestCase> AbstractE2eTest::test_cases() const {
    return {};
}

QList<E2eTestCase> AbstractE2eTest::_get_test_cases() const {
    QList<E2eTestCase> cases = test_cases();
    QSet<QString> names;
    for (const E2eTestCase& test : cases) {
        if (!test.name.startsWith(u"test_"))
            throw ValueError(QStringLiteral("The self-test %1 has a test that is not named "
                                            "test_...: %2")
                                 .arg(class_name(), test.name));
        if (names.contains(test.name))
            throw ValueError(
                QStringLiteral("The self-test %1 lists %2 twice").arg(class_name(), test.name));
        names.insert(test.name);
    }
    std::sort(cases.begin(), cases.end(),
              [](const E2eTestCase& a, const E2eTestCase& b) { return a.name < b.name; });
    return cases;
}

void AbstractE2eTest::start() {
    // Made now, to see the order in which the windows show; it acts only once the run finds
    // that no window manager does.
    _activation_stand_in = std::make_unique<window_steps::ActivationStandIn>();
    _timer.start(STARTUP_DURATION);
}

void AbstractE2eTest::set_monotonic_clock(std::function<std::chrono::microseconds()> clock) {
    _monotonic_clock = std::move(clock);
}

std::chrono::microseconds AbstractE2eTest::_monotonic_now() const {
    if (_monotonic_clock)
        return _monotonic_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

Application& AbstractE2eTest::get_application() const {
    return *_app;
}

// --- The run ---

Task<> AbstractE2eTest::_run() {
    // Started without anyone awaiting it: what it let out would be dropped unseen.
    try {
        co_await _run_steps();
    } catch (...) {
        e2e_logger().error(QStringLiteral("The self-test run failed\n") +
                           describe(std::current_exception()).second);
        _abandon_run(QStringLiteral("The self-test run failed"), QApplication::activeWindow());
    }
}

Task<> AbstractE2eTest::_run_steps() {
    _timer.stop();
    if (_initialized)
        co_return;
    _initialized = true;

    // The window may not be active yet on a slow start; it is waited for, not forever. Without
    // a window manager (a bare X server, as under xvfb-run) nothing activates it: once a shown
    // window has stayed inactive for a while, the runner activates it and stands in for the
    // window manager for the rest of the run.
    QPointer<QWidget> window;
    int polls_since_activation = 0;
    const int polls_per_activation =
        int(std::max<qint64>(1, _activation_wait.count() / INSTANT_DURATION.count()));
    co_await poll_until(
        [this, &window, &polls_since_activation, polls_per_activation] {
            window = QApplication::activeWindow();
            if (window)
                return true;
            if (++polls_since_activation < polls_per_activation || !_activation_stand_in)
                return false;
            polls_since_activation = 0;
            const bool first = !_activation_stand_in->is_acting();
            if (_activation_stand_in->take_over() && first)
                e2e_logger().info(
                    QStringLiteral("No window manager activates the windows: the self-test does"));
            return false;
        },
        _active_window_wait);
    if (_finished)
        co_return;
    if (!window) {
        _abandon_run(QStringLiteral("No active window after %1 ms: the tests cannot run")
                         .arg(_active_window_wait.count()),
                     nullptr);
        co_return;
    }

    // On a slow start the first tick comes as soon as the event loop runs, which can be before
    // the replay of the data file has ended; a key pressed then is refused or lost.
    SourcePtr source;
    co_await poll_until(
        [this, &source] {
            source = _app->get_source_holder()->get_source();
            return source && source->get_state() != SourceState::Loading &&
                   source->get_state() != SourceState::NotStarted;
        },
        DATA_LOAD_WAIT);
    if (_finished)
        co_return;
    if (!source || source->get_state() != SourceState::Ready) {
        _abandon_run(
            source && source->get_state() == SourceState::Failed
                ? QStringLiteral("The data could not be loaded: the tests cannot run: ") +
                      source->get_failure()
                : QStringLiteral("The data was not loaded after %1 ms: the tests cannot run")
                      .arg(DATA_LOAD_WAIT.count()),
            window);
        co_return;
    }

    try {
        setup();
    } catch (...) {
        const auto [message, trace] = describe(std::current_exception());
        e2e_logger().error(QStringLiteral("The set-up failed, no test runs\n") + trace);
        _abandon_run(QStringLiteral("The set-up failed: ") + message, window);
        co_return;
    }

    _tests = int(_seq.size());
    _skipped = _tests;
    _failures = 0;
    _errors = 0;
    _start_monotonic = _monotonic_now();
    try {
        init_log();
    } catch (...) {
        const auto [message, trace] = describe(std::current_exception());
        _abandon_run(QStringLiteral("The report cannot be begun, no test runs: ") + message,
                     window);
        co_return;
    }

    std::exception_ptr left; // what ended the test loop early
    for (const E2eTestCase& test : _seq) {
        if (_finished)
            break; // the event loop has returned and the clean-up has run: nothing starts now
        const Timestamp method_start = Clock::current().now();
        const auto method_start_monotonic = _monotonic_now();
        try {
            _current_method = test.name;
            _in_test = true;
            _current_test_erred = false;
            _update_log_for_method(QStringLiteral("timestamp"),
                                   local_time_text(method_start, Clock::current().time_zone()));
            const std::exception_ptr raised = (co_await _run_one(test)).failure;
            if (raised) {
                try {
                    std::rethrow_exception(raised);
                } catch (const std::exception& e) {
                    error(e);
                } catch (...) {
                    error(Error(QStringLiteral("Unknown failure")));
                }
            }
        } catch (...) {
            left = std::current_exception();
        }
        try {
            --_skipped;
            const auto elapsed = _monotonic_now() - method_start_monotonic;
            const double seconds = std::max(double(elapsed.count()) / 1e6, 0.0001);
            _update_log_for_method(QStringLiteral("time"), duration_text(seconds));
        } catch (...) {
            if (!left)
                left = std::current_exception();
        }
        _in_test = false;
        if (left)
            break;
    }

    if (_finished)
        co_return;
    _completed = !left;
    const bool passed = _errors == 0 && _skipped == 0 && _failures == 0;
    e2e_logger().debug(QStringLiteral("*** E2e tests completed ") +
                       (passed ? QStringLiteral("successfully") : QStringLiteral("with errors")) +
                       QStringLiteral(" ***"));
    if (left) {
        const auto [message, trace] = describe(left);
        e2e_logger().error(QStringLiteral("The run ended early\n") + trace);
        _skip_reason = QStringLiteral("The run ended early: ") + message;
    }
    _write_report_noexcept();
    e2e_logger().debug(QStringLiteral("Do whatever it takes to exit"));
    if (window)
        window->close();
    e2e_logger().debug(QStringLiteral(" - Closed the window"));
    QCoreApplication::exit(exit_code());
    e2e_logger().debug(QStringLiteral(" - Exited Qt"));
}

Task<AbstractE2eTest::TestOutcome> AbstractE2eTest::_run_one(E2eTestCase test) {
    auto running = std::make_shared<RunningTest>();
    running->name = test.name;
    _running = running;
    const auto limit = test_time_limit();
    QTimer::singleShot(limit, &_timer, [this, weak = std::weak_ptr<RunningTest>(running)] {
        if (auto r = weak.lock())
            _on_watchdog(r);
    });
    _run_body(running, this, std::move(test));
    co_await TestEnd(running);
    if (_running == running)
        _running.reset();
    if (running->timed_out && (!running->done || !running->failure))
        co_return TestOutcome{std::make_exception_ptr(E2eTimeoutError(
            QStringLiteral("The test did not end within %1 ms").arg(limit.count())))};
    co_return TestOutcome{running->failure};
}

Task<> AbstractE2eTest::_run_body(std::shared_ptr<RunningTest> running, AbstractE2eTest* self,
                                  E2eTestCase test) {
    try {
        co_await test.body(*self);
    } catch (...) {
        running->failure = std::current_exception();
    }
    running->done = true;
    // The run task goes on from a turn of its own, not from inside the test's last step.
    if (auto waiter = std::exchange(running->waiter, {}))
        QTimer::singleShot(0, &self->_timer, [waiter] { waiter.resume(); });
}

void AbstractE2eTest::_on_watchdog(const std::shared_ptr<RunningTest>& running) {
    if (running->done || running->timed_out)
        return;
    running->timed_out = true;
    e2e_logger().error(QStringLiteral("The test %1 did not end within %2 ms")
                           .arg(running->name)
                           .arg(test_time_limit().count()));
    // A test waiting in one of our suspensions ends now, with E2eTimeoutError.
    if (auto suspended = std::exchange(running->suspended, {}))
        suspended.resume();
    // One that waits for anything else, or blocks, is given up: the run goes on without it.
    if (!running->done)
        if (auto waiter = std::exchange(running->waiter, {}))
            QTimer::singleShot(0, &_timer, [waiter] { waiter.resume(); });
}

Task<> AbstractE2eTest::suspend_for(std::chrono::milliseconds duration) {
    std::shared_ptr<RunningTest> running = _running;
    if (!running || running->suspended) {
        // Outside a test (or a second wait of the same test at once): a plain pause.
        co_await pause(duration);
        co_return;
    }
    if (!running->timed_out)
        co_await Suspension(running, duration, &_timer);
    if (running->timed_out)
        throw E2eTimeoutError(QStringLiteral("The test %1 was stopped by its watchdog after %2 ms")
                                  .arg(running->name)
                                  .arg(test_time_limit().count()));
}

void AbstractE2eTest::_abandon_run(const QString& why, QWidget* window) {
    e2e_logger().error(why);
    _failed_outside_tests = true;
    _skip_reason = why;
    _write_report_noexcept();
    if (window)
        window->close();
    QCoreApplication::exit(exit_code());
}

int AbstractE2eTest::finish() noexcept {
    if (!_finished) {
        _finished = true;
        teardown();
    }
    return exit_code();
}

int AbstractE2eTest::exit_code() const {
    const bool passed = _completed && _report_written && !_failed_outside_tests && _errors == 0 &&
                        _skipped == 0 && _failures == 0;
    return passed ? 0 : E2E_FAILED_EXIT_CODE;
}

// --- Recording ---

void AbstractE2eTest::info(const QString& txt) {
    e2e_logger().info(QStringLiteral("INFO: ") + _current_method + QStringLiteral(": ") + txt);
    _append_to_system_out_for_method(txt);
}

void AbstractE2eTest::error(const std::exception& e) {
    const ExceptionInfo described = describe_exception(e);
    e2e_logger().error(QStringLiteral("ERROR: ") + _current_method + u'\n' + described.trace);
    _append_to_system_out_for_method(QStringLiteral("ERROR: ") + described.message);
    _count_error(described.message);
}

void AbstractE2eTest::on_exception(const std::exception& error) {
    const ExceptionInfo described = describe_exception(error);
    info(QStringLiteral("Exception: ") + described.trace);
    _count_error(described.message);
}

void AbstractE2eTest::_count_error(const QString& message) {
    if (!_in_test) {
        // Nothing runs that it could belong to; it still fails the run.
        _failed_outside_tests = true;
        return;
    }
    if (!_current_test_erred) {
        _current_test_erred = true;
        ++_errors;
        // The report names the first error; the test's output holds them all.
        if (_log_xml)
            _log_xml->set_outcome(_current_method, E2eReport::Outcome::Error, message);
    }
}

// --- Report ---

void AbstractE2eTest::init_log() {
    if (_suite_name.isEmpty())
        _suite_name = E2eReport::CLASS_NAME + u'.' + class_name();
    const QString& suite = _suite_name;
    if (!QFileInfo::exists(REPORT_FOLDER) && !QDir().mkdir(REPORT_FOLDER))
        throw IoError(QStringLiteral("Cannot create the folder %1 in %2")
                          .arg(REPORT_FOLDER, QDir::currentPath()));
    _log_filename = REPORT_FOLDER + QStringLiteral("/TEST-") + suite + QStringLiteral(".xml");
    e2e_logger().debug(QStringLiteral("Creating a log file ") + *_log_filename);
    _log_xml.emplace(suite, now_text());
    for (const E2eTestCase& test : _seq)
        _log_xml->add_test_case(test.name, test.line);
}

void AbstractE2eTest::close_log() {
    if (!_log_xml || !_log_filename)
        return;
    e2e_logger().debug(QStringLiteral("Saving file ") + *_log_filename);
    // The tests run in order and each completed one leaves the count of skipped ones: those not
    // completed are the last `_skipped` (one that erred keeps its error).
    for (qsizetype i = std::max<qsizetype>(0, _seq.size() - _skipped); i < _seq.size(); ++i)
        _log_xml->set_outcome(_seq[i].name, E2eReport::Outcome::Skipped, _skip_reason);
    const double seconds = double((_monotonic_now() - _start_monotonic).count()) / 1e6;
    _log_xml->set_suite_attribute(QStringLiteral("tests"), QString::number(_tests));
    _log_xml->set_suite_attribute(QStringLiteral("time"), duration_text(seconds));
    _log_xml->set_suite_attribute(QStringLiteral("failures"), QString::number(_failures));
    _log_xml->set_suite_attribute(QStringLiteral("errors"), QString::number(_errors));
    _log_xml->set_suite_attribute(QStringLiteral("skipped"), QString::number(_skipped));
    _log_xml->write(*_log_filename);
    _log_filename.reset();
    _log_xml.reset();
    _report_written = true;
}

void AbstractE2eTest::_update_log_for_method(const QString& name, const QString& value) {
    if (_log_xml)
        _log_xml->set_test_attribute(_current_method, name, value);
}

void AbstractE2eTest::_append_to_system_out_for_method(const QString& line) {
    if (_log_xml)
        _log_xml->append_output(_current_method, line);
}

void AbstractE2eTest::_write_report_noexcept() noexcept {
    if (_report_written)
        return;
    try {
        if (!_log_xml) {
            // The run never began its tests: every test is reported skipped.
            _tests = int(_seq.size());
            _skipped = _tests;
            _start_monotonic = _monotonic_now();
            init_log();
        }
        close_log();
    } catch (...) {
        _failed_outside_tests = true;
        try {
            e2e_logger().error(QStringLiteral("The test report could not be written\n") +
                               describe(std::current_exception()).second);
        } catch (...) {
            // Logging failed too: nothing more can be said.
        }
    }
}

} // namespace lw
