// The guard of the Qt-level tests: a question that no answer was queued for fails the test
// function that asked it, naming the question, and never waits for a click.

#include <QProcess>
#include <QtTest>

// Each row runs a separate probe program, because a test function that fails inside this process
// would count as a failure of this test too.
class TestPromptGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The columns give the probe function to run, whether it must fail, and the text its output
    // must then contain. The queued rows leave that text empty, and it is not looked at.
    void a_question_without_an_answer_fails_the_test_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("named");
        QTest::newRow("queued box") << "queued_box" << false << "";
        QTest::newRow("queued path and line") << "queued_path_and_line" << false << "";
        QTest::newRow("box") << "unexpected_box" << true << "\"Surprise\": nobody queued this";
        QTest::newRow("file") << "unexpected_path" << true << "\"Save the log\": /tmp/start.txt";
        QTest::newRow("line") << "unexpected_line" << true << "\"Confirmation\": Type \"delete\"";
    }
    void a_question_without_an_answer_fails_the_test() {
        QFETCH(QString, function);
        QFETCH(bool, fails);
        QFETCH(QString, named);
        QProcess probe;
        // One readAll then returns both output streams, wherever the probe writes its messages.
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(LW_PROMPT_GUARD_PROBE), {function});
        QVERIFY(probe.waitForFinished(60000));
        const QString output = QString::fromUtf8(probe.readAll());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        // A QtTest program exits with the number of failed functions, so zero means that
        // everything passed.
        QVERIFY2((probe.exitCode() != 0) == fails, qPrintable(output));
        // For the "box" row this gives "FAIL!  : ProbeTest::unexpected_box()".
        const QString verdict = (fails ? QStringLiteral("FAIL!  : ProbeTest::")
                                       : QStringLiteral("PASS   : ProbeTest::")) +
                                function + QStringLiteral("()");
        QVERIFY2(output.contains(verdict), qPrintable(output));
        if (fails)
            QVERIFY2(output.contains(named), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestPromptGuard)
#include "tst_prompt_guard.moc"
