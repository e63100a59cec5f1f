// The self-test runner on a small window, with a scenario of three tests whose middle one does
// what each row asks: the outcome in the report's counters, outputs and per-test elements, the
// exit code, what the runner does when it cannot run or when nothing activates its window; the
// report as a whole against its golden file; the test registration.

#include "lw/core/base/clock.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/e2e/abstract_e2e_test.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/desktop/application/testing_application.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

enum class Subject {
    Pass,
    Check,
    Error,
    Unhandled,
    Hang,
    HangElsewhere,
    Quit,
    SetupFails,
    WindowCloses,
    DialogCloses
};

/// The probe's window when the run starts: active, shown but not active (no window manager
/// activated it), or not shown.
enum class Shown { Active, Inactive, Hidden };

/// What a fluent assertion raises.
struct CheckFailed : std::logic_error {
    using std::logic_error::logic_error;
};

class ProbeE2eTest final : public lw::AbstractE2eTest {
public:
    static constexpr lw::ClassName<ProbeE2eTest> CLASS_NAME{u"ProbeE2eTest"};
    using AbstractE2eTest::AbstractE2eTest;
    QString class_name() const override { return CLASS_NAME.text(); }

    lw::Params custom_settings() override {
        return {{QStringLiteral("Pomodoro.default_work_duration"), QStringLiteral("2")}};
    }
    void setup() override {
        info(QStringLiteral("setting up"));
        if (subject == Subject::SetupFails)
            throw lw::IoError(QStringLiteral("Cannot delete the old galleries"));
    }
    void teardown() noexcept override {
        AbstractE2eTest::teardown();
        ++teardowns;
    }
    std::chrono::milliseconds test_time_limit() const override { return 400ms; }

    lw::Task<> test_01_first();
    lw::Task<> test_02_subject();
    lw::Task<> test_10_last();

    static inline Subject subject = Subject::Pass;
    int teardowns = 0;
    bool subject_ended = false;

protected:
    QList<lw::E2eTestCase> test_cases() const override;
};

const int FIRST_LINE = __LINE__ + 1;
LW_E2E_TEST(ProbeE2eTest, test_01_first) {
    info(QStringLiteral("first <line> & more"));
    co_return;
}

const int SUBJECT_LINE = __LINE__ + 1;
LW_E2E_TEST(ProbeE2eTest, test_02_subject) {
    switch (subject) {
    case Subject::Pass:
        info(QStringLiteral("passed"));
        co_await suspend_for(20ms);
        break;
    case Subject::Check:
        co_await suspend_for(20ms);
        throw CheckFailed("expected 3 rows, got 2");
    case Subject::Error:
        throw lw::LookupError(QStringLiteral("No action named nothing"));
    case Subject::Unhandled:
        // Two failures in the program's own handlers while the test waits: one error.
        for (const char* what : {"boom 1", "boom 2"})
            QTimer::singleShot(0, qApp, [what] {
                lw::run_guarded([what] { throw lw::Error(QString::fromLatin1(what)); });
            });
        co_await suspend_for(100ms);
        info(QStringLiteral("still running"));
        break;
    case Subject::Hang:
        co_await suspend_for(std::chrono::hours(1));
        info(QStringLiteral("never"));
        break;
    case Subject::HangElsewhere:
        // A wait that the watchdog cannot end: the run goes on without the test.
        co_await lw::pause(1500ms);
        info(QStringLiteral("too late"));
        break;
    case Subject::Quit:
        // The user quits the program while the test runs.
        QCoreApplication::exit(0);
        co_await suspend_for(200ms);
        break;
    case Subject::SetupFails:
        break;
    case Subject::WindowCloses: {
        // Another window shows and closes: which window is active afterwards.
        QWidget other;
        other.show();
        co_await suspend_for(100ms);
        other.hide();
        co_await suspend_for(200ms);
        const QWidget* active = QApplication::activeWindow();
        info(active ? active->objectName() : QStringLiteral("none"));
        break;
    }
    case Subject::DialogCloses: {
        // A dialog of the window shows and is finished, as the first-run wizard is.
        QDialog dialog(QApplication::activeWindow());
        dialog.setObjectName(QStringLiteral("dialog"));
        dialog.show();
        co_await suspend_for(100ms);
        const QWidget* before = QApplication::activeWindow();
        dialog.accept();
        co_await suspend_for(200ms);
        const QWidget* after = QApplication::activeWindow();
        info((before ? before->objectName() : QStringLiteral("none")) + QStringLiteral(", then ") +
             (after ? after->objectName() : QStringLiteral("none")));
        break;
    }
    }
    subject_ended = true;
}

const int LAST_LINE = __LINE__ + 1;
LW_E2E_TEST(ProbeE2eTest, test_10_last) {
    info(QStringLiteral("last"));
    co_return;
}

QList<lw::E2eTestCase> ProbeE2eTest::test_cases() const {
    return {LW_E2E_CASE(ProbeE2eTest, test_10_last), LW_E2E_CASE(ProbeE2eTest, test_01_first),
            LW_E2E_CASE(ProbeE2eTest, test_02_subject)};
}

/// A scenario whose table is given by the test.
class TableE2eTest final : public lw::AbstractE2eTest {
public:
    static constexpr lw::ClassName<TableE2eTest> CLASS_NAME{u"TableE2eTest"};
    using AbstractE2eTest::AbstractE2eTest;
    QString class_name() const override { return CLASS_NAME.text(); }
    QStringList names;
    QList<lw::E2eTestCase> cases() const { return _get_test_cases(); }

protected:
    QList<lw::E2eTestCase> test_cases() const override {
        QList<lw::E2eTestCase> out;
        for (const QString& name : names)
            out.append({name, 1, [](lw::AbstractE2eTest&) -> lw::Task<> { co_return; }});
        return out;
    }
};

struct Report {
    QMap<QString, QString> suite;
    /// Attributes; "out" for the system-out text; "outcome" for the outcome element, its name,
    /// ": " and its message.
    QList<QMap<QString, QString>> cases;
};

Report read_report(const QString& path) {
    QFile file(path);
    Report report;
    if (!file.open(QIODevice::ReadOnly))
        return report;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        QMap<QString, QString> attributes;
        for (const auto& attribute : xml.attributes())
            attributes[attribute.name().toString()] = attribute.value().toString();
        if (xml.name() == u"testsuite")
            report.suite = attributes;
        else if (xml.name() == u"testcase")
            report.cases.append(attributes);
        else if (xml.name() == u"system-out")
            report.cases.last()[QStringLiteral("out")] = xml.readElementText();
        else if (xml.name() == u"error" || xml.name() == u"failure" || xml.name() == u"skipped")
            report.cases.last()[QStringLiteral("outcome")] =
                xml.name().toString() + QStringLiteral(": ") +
                attributes.value(QStringLiteral("message"));
    }
    return report;
}

const QString REPORT =
    QStringLiteral("test-results/TEST-lw.e2e.abstract_e2e_test.ProbeE2eTest.xml");

} // namespace

class TestAbstractE2eTest : public QObject {
    Q_OBJECT

    lw::Application& _app;
    QTemporaryDir _work;

    lw::Application& app() { return _app; }

    std::unique_ptr<ProbeE2eTest> make_probe() {
        std::unique_ptr<lw::SelfTest> made = lw::make_e2e_test<ProbeE2eTest>(app());
        // As the application does: the values are stored before anything reads them.
        app().get_qt_settings()->flush_queued_writes();
        return std::unique_ptr<ProbeE2eTest>(static_cast<ProbeE2eTest*>(made.release()));
    }

    /// Starts the run and serves the event loop until the run asks it to return.
    static void run(ProbeE2eTest& probe) {
        const lw::ExceptionHandler previous = lw::set_exception_handler(
            [&probe](const std::exception& error) { probe.on_exception(error); });
        // The application's own loop, as in the program (a QEventLoop would not start again
        // after an exit request).
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-100); });
        guard.start(20000);
        probe.start();
        const int code = QApplication::exec();
        lw::set_exception_handler(previous);
        QVERIFY2(code != -100, "the run never ended");
    }

public:
    explicit TestAbstractE2eTest(lw::Application& app) : _app(app) {}

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDir::setCurrent(_work.path()));
        // The runs close their window: a quit posted for that must not end the next run's loop.
        app().setQuitOnLastWindowClosed(false);
    }

    void init() { QDir(QStringLiteral("test-results")).removeRecursively(); }

    void outcomes_data() {
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("subject_out");
        QTest::addColumn<bool>("last_ran");
        // The outcome elements of the subject and of the last test ("" for none).
        QTest::addColumn<QString>("subject_outcome");
        QTest::addColumn<QString>("last_outcome");
        const auto active = Shown::Active;
        QTest::newRow("every test passes")
            << Subject::Pass << active << 0 << 0 << 0 << "passed" << true << ""
            << "";
        QTest::newRow("a failed check is an error; the run goes on")
            << Subject::Check << active << 4 << 1 << 0 << "ERROR: expected 3 rows, got 2" << true
            << "error: expected 3 rows, got 2"
            << "";
        QTest::newRow("a raised error")
            << Subject::Error << active << 4 << 1 << 0 << "ERROR: No action named nothing" << true
            << "error: No action named nothing"
            << "";
        QTest::newRow("unhandled failures in the program: one error, the test goes on")
            << Subject::Unhandled << active << 4 << 1 << 0
            << "Exception: Error: boom 1\n\nException: Error: boom 2\n\nstill running" << true
            << "error: boom 1"
            << "";
        QTest::newRow("a hang: the watchdog ends the test; the run goes on")
            << Subject::Hang << active << 4 << 1 << 0
            << "ERROR: The test test_02_subject was stopped by its watchdog after 400 ms" << true
            << "error: The test test_02_subject was stopped by its watchdog after 400 ms"
            << "";
        QTest::newRow("a hang the watchdog cannot end: the run goes on without the test")
            << Subject::HangElsewhere << active << 4 << 1 << 0
            << "ERROR: The test did not end within 400 ms" << true
            << "error: The test did not end within 400 ms"
            << "";
        const QString ended = QStringLiteral("skipped: The run ended before the test completed");
        QTest::newRow("the program quits during a test: the clean-up writes the report")
            << Subject::Quit << active << 4 << 0 << 2 << "" << false << ended << ended;
        const QString setup = QStringLiteral("skipped: The set-up failed: Cannot delete the old "
                                             "galleries");
        QTest::newRow("the set-up fails: no test runs, all skipped")
            << Subject::SetupFails << active << 4 << 0 << 3 << "" << false << setup << setup;
        const QString no_window =
            QStringLiteral("skipped: No active window after 1000 ms: the tests cannot run");
        QTest::newRow("no window shows: no test runs, all skipped")
            << Subject::Pass << Shown::Hidden << 4 << 0 << 3 << "" << false << no_window
            << no_window;
        // (headless, the platform activates each window that shows, as a window manager does)
        QTest::newRow("a window manager: the runner leaves the activation to it")
            << Subject::WindowCloses << active << 0 << 0 << 0 << "none" << true << ""
            << "";
        QTest::newRow("no window manager: the runner activates the window, and again after "
                      "another one closes")
            << Subject::WindowCloses << Shown::Inactive << 0 << 0 << 0 << "probe_window" << true
            << ""
            << "";
        QTest::newRow("no window manager: the activation comes back after a dialog closes")
            << Subject::DialogCloses << Shown::Inactive << 0 << 0 << 0
            << "dialog, then probe_window" << true << ""
            << "";
    }
    void outcomes() {
        QFETCH(Subject, subject);
        QFETCH(Shown, shown);
        QFETCH(int, exit_code);
        QFETCH(int, errors);
        QFETCH(int, skipped);
        QFETCH(QString, subject_out);
        QFETCH(bool, last_ran);
        QFETCH(QString, subject_outcome);
        QFETCH(QString, last_outcome);

        QWidget window;
        window.setObjectName(QStringLiteral("probe_window"));
        if (shown != Shown::Hidden) {
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        if (shown == Shown::Inactive) {
            // Nothing hands the activation back when the active window goes.
            QWidget other;
            other.show();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            other.hide();
            QTRY_VERIFY(!QApplication::activeWindow());
        }
        ProbeE2eTest::subject = subject;
        std::unique_ptr<ProbeE2eTest> probe = make_probe();
        probe->set_active_window_wait(1000ms);
        probe->set_activation_wait(300ms);
        QCOMPARE(app().get_settings()->get(QStringLiteral("Pomodoro.default_work_duration")),
                 QStringLiteral("2"));
        run(*probe);
        const int code = probe->finish();
        if (subject == Subject::Quit || subject == Subject::HangElsewhere)
            QTRY_VERIFY(probe->subject_ended); // the test's frame ends before the runner

        QCOMPARE(code, exit_code);
        QCOMPARE(probe->teardowns, 1);
        QCOMPARE(probe->finish(), exit_code); // the clean-up runs once
        QCOMPARE(probe->teardowns, 1);
        // The run closes the window it ran in; one that the program quit leaves it to the exit.
        QCOMPARE(window.isVisible(), subject == Subject::Quit);

        const Report report = read_report(REPORT);
        QCOMPARE(report.suite.value(QStringLiteral("name")),
                 QStringLiteral("lw.e2e.abstract_e2e_test.ProbeE2eTest"));
        QCOMPARE(report.suite.value(QStringLiteral("tests")), QStringLiteral("3"));
        QCOMPARE(report.suite.value(QStringLiteral("failures")), QStringLiteral("0"));
        QCOMPARE(report.suite.value(QStringLiteral("errors")), QString::number(errors));
        QCOMPARE(report.suite.value(QStringLiteral("skipped")), QString::number(skipped));
        QCOMPARE(report.cases.size(), 3);
        QCOMPARE(report.cases[0].value(QStringLiteral("name")), QStringLiteral("test_01_first"));
        QCOMPARE(report.cases[1].value(QStringLiteral("name")), QStringLiteral("test_02_subject"));
        QCOMPARE(report.cases[1].value(QStringLiteral("line")), QString::number(SUBJECT_LINE));
        QCOMPARE(report.cases[2].value(QStringLiteral("name")), QStringLiteral("test_10_last"));
        QCOMPARE(report.cases[1].value(QStringLiteral("out")), subject_out);
        // A test that ran to its end has its time; the one the program quit in only its start.
        const bool subject_started = subject != Subject::SetupFails && shown != Shown::Hidden;
        QCOMPARE(report.cases[1].contains(QStringLiteral("timestamp")), subject_started);
        QCOMPARE(report.cases[1].contains(QStringLiteral("time")),
                 subject_started && subject != Subject::Quit);
        QCOMPARE(report.cases[2].contains(QStringLiteral("time")), last_ran);
        QCOMPARE(report.cases[2].value(QStringLiteral("out")),
                 last_ran ? QStringLiteral("last") : QString());
        // Each test that did not pass says how in an element of its own.
        QCOMPARE(report.cases[0].value(QStringLiteral("outcome")),
                 subject_started ? QString() : last_outcome);
        QCOMPARE(report.cases[1].value(QStringLiteral("outcome")), subject_outcome);
        QCOMPARE(report.cases[2].value(QStringLiteral("outcome")), last_outcome);
    }

    void the_report_of_a_run_matches_the_golden_file() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Local time two hours ahead of UTC; each reading of the durations' clock is 1.5 s on.
        lw::FakeClock clock(lw::Timestamp::from_utc(2026, 3, 5, 9, 15, 0, 250000), QTimeZone(7200));
        lw::ClockOverride use(clock);
        ProbeE2eTest::subject = Subject::Check;
        std::unique_ptr<ProbeE2eTest> probe = make_probe();
        std::chrono::microseconds monotonic{0};
        probe->set_monotonic_clock([&] {
            monotonic += 1500ms;
            clock.advance(lw::TimeSpan::from_microseconds(1500000));
            return monotonic;
        });
        run(*probe);
        QCOMPARE(probe->finish(), lw::E2E_FAILED_EXIT_CODE);

        QFile written(REPORT);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QFile golden(qEnvironmentVariable("LW_TEST_DATA") + QStringLiteral("/e2e/report.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()),
                 QString::fromUtf8(golden.readAll())
                     .replace(QStringLiteral("@FIRST_LINE@"), QString::number(FIRST_LINE))
                     .replace(QStringLiteral("@SUBJECT_LINE@"), QString::number(SUBJECT_LINE))
                     .replace(QStringLiteral("@LAST_LINE@"), QString::number(LAST_LINE)));
    }

    void recording_outside_a_test() {
        lw::test::LogCapture log;
        std::unique_ptr<ProbeE2eTest> probe = make_probe();
        probe->info(QStringLiteral("from the set-up"));
        QVERIFY(log.messages().contains(QStringLiteral("INFO: N/A: from the set-up")));
        QCOMPARE(probe->exit_code(), lw::E2E_FAILED_EXIT_CODE); // it never ran
        // An unhandled failure that no test can own fails the run.
        probe->on_exception(lw::Error(QStringLiteral("boom")));
        QCOMPARE(probe->errors(), 0);
        QVERIFY(log.messages().contains(QStringLiteral("INFO: N/A: Exception: Error: boom\n")));
    }

    void a_start_that_never_runs_leaves_an_all_skipped_report() {
        // The program failed before its event loop: the runner goes with the application.
        make_probe().reset();
        const Report report = read_report(REPORT);
        QCOMPARE(report.suite.value(QStringLiteral("skipped")), QStringLiteral("3"));
        QCOMPARE(report.cases.size(), 3);
        QVERIFY(!report.cases[0].contains(QStringLiteral("timestamp")));
        for (const auto& test_case : report.cases)
            QCOMPARE(test_case.value(QStringLiteral("outcome")),
                     QStringLiteral("skipped: The program ended before the run began"));
    }

    void a_report_that_cannot_be_written_fails_the_run() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A file where the folder should be.
        QFile blocker(QStringLiteral("test-results"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ProbeE2eTest::subject = Subject::Pass;
        lw::test::LogCapture log;
        std::unique_ptr<ProbeE2eTest> probe = make_probe();
        run(*probe);
        QCOMPARE(probe->finish(), lw::E2E_FAILED_EXIT_CODE);
        QVERIFY(!window.isVisible());
        QVERIFY(
            log.messages().filter(QStringLiteral("The test report could not be written")).size() >=
            1);
        QVERIFY(QFile::remove(QStringLiteral("test-results")));
    }

    void registration_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("error");
        QTest::newRow("by character codes: 10 before 2")
            << QStringList{"test_2_b", "test_10_a", "test_02_c"}
            << QStringList{"test_02_c", "test_10_a", "test_2_b"} << "";
        QTest::newRow("none") << QStringList{} << QStringList{} << "";
        QTest::newRow("a name without test_")
            << QStringList{"test_01", "check_02"} << QStringList{}
            << "The self-test TableE2eTest has a test that is not named test_...: check_02";
        QTest::newRow("listed twice") << QStringList{"test_01", "test_01"} << QStringList{}
                                      << "The self-test TableE2eTest lists test_01 twice";
    }
    void registration() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, order);
        QFETCH(QString, error);
        TableE2eTest table(app());
        table.names = names;
        try {
            QStringList listed;
            for (const lw::E2eTestCase& test : table.cases())
                listed << test.name;
            QVERIFY(error.isEmpty());
            QCOMPARE(listed, order);
        } catch (const lw::ValueError& e) {
            QCOMPARE(e.message(), error);
        }
        table.finish();
    }
};

int main(int argc, char** argv) {
    lw::test::TestingApplication testing(argv[0]);
    testing.app().initialize_source(); // the run waits for its replay to end
    // The log goes to the testing profile's file; the test's own lines to standard output.
    lw::Logger::set_sink(lw::Logger::default_sink());
    int code = 0;
    {
        TestAbstractE2eTest test(testing.app());
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}
#include "tst_abstract_e2e_test.moc"
