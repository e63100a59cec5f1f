#include "lw/core/base/errors.h"
#include "lw/qt/adapters/exception_handler.h"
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

    void an_installed_handler_gets_the_failure() {
        QString seen;
        set_exception_handler([&](const std::exception& e) {
            seen = exception_type_name(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        });
        report_exception(std::make_exception_ptr(PermissionError(QStringLiteral("Not yours"))));
        QCOMPARE(seen, QStringLiteral("PermissionError: Not yours"));
    }
};

QTEST_GUILESS_MAIN(TestExceptionHandler)
#include "tst_exception_handler.moc"
