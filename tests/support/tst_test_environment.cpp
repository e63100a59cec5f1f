// A test executable run by hand, without the variables that its CTest registration sets, sets
// them itself; what the environment sets wins. This executable runs itself as that child.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>

namespace {

const char* const PRINT = "--print-environment";

// Starts this same executable with the print flag and returns what it prints. A child that fails
// to start, crashes, exits with nonzero or outlasts 60 seconds yields an error text instead, which
// then shows up in the caller's comparison.
QString run_child(const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(PRINT)});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return QStringLiteral("the child failed: ") +
               QString::fromLocal8Bit(child.readAllStandardError());
    return QString::fromLocal8Bit(child.readAllStandardOutput());
}

} // namespace

class TestTestEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_run_by_hand_gets_the_registration_values_data() {
        QTest::addColumn<QString>("data");    // empty: left out of the environment
        QTest::addColumn<QString>("history"); // empty: left out of the environment
        QTest::addColumn<QString>("seen");
        // The parent's own value is the one expected from a child that gets none.
        const QString registered = qEnvironmentVariable("LW_TEST_DATA");
        QTest::newRow("neither set") << ""
                                     << "" << registered + "\n1\n";
        // Values unlike the defaults, so an overwrite by the child's startup code would show.
        QTest::newRow("both set") << "/elsewhere"
                                  << "0"
                                  << "/elsewhere\n0\n";
    }
    void a_run_by_hand_gets_the_registration_values() {
        QFETCH(QString, data);
        QFETCH(QString, history);
        QFETCH(QString, seen);
        QVERIFY(!qEnvironmentVariable("LW_TEST_DATA").isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This process has both variables set by now and a child would inherit them, so they are
        // removed before the row's values go in.
        environment.remove(QStringLiteral("LW_TEST_DATA"));
        environment.remove(QStringLiteral("LW_PROMPT_HISTORY"));
        if (!data.isEmpty())
            environment.insert(QStringLiteral("LW_TEST_DATA"), data);
        if (!history.isEmpty())
            environment.insert(QStringLiteral("LW_PROMPT_HISTORY"), history);
        QCOMPARE(run_child(environment), seen);
    }
};

int main(int argc, char** argv) {
    // The child ends here, before any test runs; otherwise it would start children of its own. The
    // defaults are already in place, as a static initializer sets them before `main`.
    if (argc == 2 && qstrcmp(argv[1], PRINT) == 0) {
        std::printf("%s\n%s\n", qgetenv("LW_TEST_DATA").constData(),
                    qgetenv("LW_PROMPT_HISTORY").constData());
        return 0;
    }
    // The application object must exist before the tests, since `run_child` asks it for the
    // executable's path.
    QCoreApplication app(argc, argv);
    TestTestEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_test_environment.moc"
