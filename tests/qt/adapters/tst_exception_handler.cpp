#include "lw/core/base/errors.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/settings/settings_values.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "tests/support/test_support.h"

#include <QtTest>

#include <stdexcept>

using namespace lw;

Q_DECLARE_METATYPE(std::exception_ptr)

class TestExceptionHandler : public QObject {
    Q_OBJECT

    ExceptionHandler _previous;

private Q_SLOTS:
    void init() { _previous = set_exception_handler({}); }
    void cleanup() { set_exception_handler(_previous); }

    // Until the application installs its handler, a failure is logged with its type's name.
    void the_default_handler_logs_the_type_name_and_the_message_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("line");
        QTest::newRow("program error")
            << std::make_exception_ptr(ValueError(QStringLiteral("Bad value")))
            << "ERROR lw.qt.exception_handler: Unhandled failure: ValueError: Bad value";
        QTest::newRow("standard exception")
            << std::make_exception_ptr(std::out_of_range("index 3"))
            << "ERROR lw.qt.exception_handler: Unhandled failure: out_of_range: index 3";
        QTest::newRow("anything else")
            << std::make_exception_ptr(42)
            << "ERROR lw.qt.exception_handler: Unhandled failure: Error: Unknown failure";
    }
    void the_default_handler_logs_the_type_name_and_the_message() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, line);
        test::LogCapture log;
        report_exception(failure);
        QCOMPARE(log.lines(), QStringList{line});
    }

    // A change that the data could not take for a reason the user can end (a full disk, data
    // that cannot be decrypted), and each change refused after it, gets a box of its own that
    // says what happened and what to do, with no bug report; so does a file that the system
    // refused (the data file at the start, and any file elsewhere). A failure through a fault of
    // the program reaches the handler, which offers one; so does a refusal for a rule of the
    // data.
    void conditions_are_told_as_such_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("title"); // empty: the handler gets it
        QTest::addColumn<QString>("box");
        const QString unsaved = QStringLiteral("Change not saved");
        QTest::newRow("the data file could not take the change")
            << std::make_exception_ptr(UnwrittenChangeError(QStringLiteral("No space left.")))
            << unsaved << "Your change was not saved.\n\nNo space left.";
        QTest::newRow("a change after that")
            << std::make_exception_ptr(LogUnwritableError(QStringLiteral("An earlier one.")))
            << unsaved << "Your change was not saved.\n\nAn earlier one.";
        QTest::newRow("the data cannot be decrypted")
            << std::make_exception_ptr(ChangesRefusedError(QStringLiteral("Wrong key."))) << unsaved
            << "Your change was not saved.\n\nWrong key.";
        QTest::newRow("the data file could not be read at the start")
            << std::make_exception_ptr(LogUnavailableError(
                   QStringLiteral("The data could not be loaded: Could not open the data file "
                                  "/d/data.txt for reading: Permission denied. Restart.")))
            << "Cannot use the data file"
            << "The data could not be loaded: Could not open the data file /d/data.txt for "
               "reading: Permission denied. Restart.";
        const QString advice = QStringLiteral(
            "\n\nCheck that the file is where it should be, that it is a regular file that "
            "Larkwell may read and write, and that its disk is neither full nor read-only; then "
            "try again.");
        QTest::newRow("a file the system refused")
            << std::make_exception_ptr(IoError(QStringLiteral(
                   "Could not replace the data file /d/data.txt: No space left on device")))
            << "Cannot use the file"
            << "Could not replace the data file /d/data.txt: No space left on device." + advice;
        QTest::newRow("a file of the wrong kind")
            << std::make_exception_ptr(
                   IsADirectoryError(QStringLiteral("/d is a directory. Expected a filename.")))
            << "Cannot use the file"
            << "/d is a directory. Expected a filename." + advice;
        QTest::newRow("a setting that cannot be used")
            << std::make_exception_ptr(SettingValueError(QStringLiteral("Set it in Settings.")))
            << "Setting cannot be used"
            << "Set it in Settings.";
        QTest::newRow("a change that failed half-way")
            << std::make_exception_ptr(UnsavedChangeError(QStringLiteral("Half done.")))
            << QString() << QString();
        QTest::newRow("a change after that one")
            << std::make_exception_ptr(SourceFailedError(QStringLiteral("Half done."))) << QString()
            << QString();
        QTest::newRow("a rule of the data")
            << std::make_exception_ptr(PermissionError(QStringLiteral("Not yours"))) << QString()
            << QString();
        QTest::newRow("anything else")
            << std::make_exception_ptr(std::runtime_error("file")) << QString() << QString();
    }
    void conditions_are_told_as_such() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, title);
        QFETCH(QString, box);
        QString handled;
        set_exception_handler([&](const std::exception& e) { handled = exception_type_name(e); });
        Prompts::clear();
        if (!box.isEmpty())
            Prompts::set_next_answer(PromptButton::Ok);
        report_exception(failure);
        // A condition's box is posted: the failure may come from inside another component's
        // work, where no box's event loop may run.
        QVERIFY(Prompts::history().isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Prompts::pending_answers(), 0);
        if (box.isEmpty()) {
            QVERIFY(Prompts::history().isEmpty());
            QVERIFY(!handled.isEmpty());
            return;
        }
        QVERIFY2(handled.isEmpty(), qPrintable(handled));
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record told = Prompts::history().first();
        QCOMPARE(told.title, title);
        QCOMPARE(told.icon, PromptIcon::Warning);
        QCOMPARE(told.buttons, PromptButton::Ok);
        QCOMPARE(told.text, box);
    }

    void an_installed_handler_gets_the_failure() {
        QString seen;
        set_exception_handler([&](const std::exception& e) {
            seen = exception_type_name(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        });
        report_exception(std::make_exception_ptr(PermissionError(QStringLiteral("Not yours"))));
        QCOMPARE(seen, QStringLiteral("PermissionError: Not yours"));
    }
};

QTEST_MAIN(TestExceptionHandler)
#include "tst_exception_handler.moc"
