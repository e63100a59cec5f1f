// The self-test mode as the program runs it, each start a child process in a home of its own:
// the run's outcome is the exit code, the clean-up runs after the event loop, and a start that
// fails before the window exits with 2 without a box, leaving an all-skipped report.

#include "tests/desktop/application/child_home.h"

#include <QXmlStreamReader>
#include <QtTest>

using lw::test::Home;
using lw::test::Run;

namespace {

Run run_driver(const Home& home, const QString& mode) {
    QProcess process;
    process.setProcessEnvironment(
        home.env({{QStringLiteral("LW_E2E_DRIVER"), mode},
                  {QStringLiteral("LW_PROMPT_HISTORY"), QStringLiteral("1")}}));
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(LW_E2E_DRIVER), {QStringLiteral("--e2e")});
    Run result;
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

/// The suite's attributes, and the output of its one test case.
QMap<QString, QString> read_report(const Home& home) {
    QFile file(QDir(home.path())
                   .filePath(QStringLiteral(
                       "test-results/TEST-lw.e2e.abstract_e2e_test.DriverE2eTest.xml")));
    QMap<QString, QString> found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == u"testsuite")
            for (const auto& attribute : xml.attributes())
                found[attribute.name().toString()] = attribute.value().toString();
        else if (xml.name() == u"system-out")
            found[QStringLiteral("out")] = xml.readElementText();
    }
    return found;
}

} // namespace

class TestE2eStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_run_ends_the_program_with_its_outcome_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errors");
        QTest::newRow("the test passes: 0") << "pass" << 0 << "0";
        QTest::newRow("the test raises: neither 0 nor a start-up code") << "error" << 4 << "1";
    }
    void a_run_ends_the_program_with_its_outcome() {
        QFETCH(QString, mode);
        QFETCH(int, code);
        QFETCH(QString, errors);
        Home home(QStringLiteral(LW_E2E_DRIVER));
        const Run run = run_driver(home, mode);
        QVERIFY2(run.code == code, qPrintable(run.out + run.err));
        const QMap<QString, QString> report = read_report(home);
        QCOMPARE(report.value(QStringLiteral("tests")), QStringLiteral("1"));
        QCOMPARE(report.value(QStringLiteral("errors")), errors);
        QCOMPARE(report.value(QStringLiteral("skipped")), QStringLiteral("0"));
        QVERIFY2(report.value(QStringLiteral("out")).startsWith(QStringLiteral("window=")),
                 qPrintable(report.value(QStringLiteral("out"))));
        // The clean-up ran once the event loop had returned, with the application still there.
        QFile marker(QDir(home.path()).filePath(QStringLiteral("teardown-ran")));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("running"));
        QCOMPARE(run.prompts().filter(QStringLiteral("error")), QStringList());
    }

    void a_start_that_fails_before_the_window_exits_2_without_a_box() {
        Home home(QStringLiteral(LW_E2E_DRIVER));
        const Run run = run_driver(home, QStringLiteral("fail-start"));
        QCOMPARE(run.code, 2);
        QVERIFY2((run.out + run.err).contains(QStringLiteral("FATAL: Exception on startup")),
                 qPrintable(run.out + run.err));
        QCOMPARE(run.prompts(), QStringList());
        const QMap<QString, QString> report = read_report(home);
        QCOMPARE(report.value(QStringLiteral("tests")), QStringLiteral("1"));
        QCOMPARE(report.value(QStringLiteral("skipped")), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestE2eStartup)
#include "tst_e2e_startup.moc"
