// The self-test report's text forms that CI tools read: dates, durations, escaping, the layout of
// the edge cases and of the per-test outcome elements (the whole file of a run is pinned by the
// runner's golden-file test).

#include "lw/core/base/errors.h"
#include "lw/e2e/e2e_report.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using lw::E2eReport;

namespace {

// QByteArray rather than QString, because the layout tests compare the bytes of to_xml(). Each
// expected document starts with it, so the single quotes and the line feed after the declaration
// are fixed too.
const QByteArray DECLARATION = "<?xml version='1.0' encoding='utf-8'?>\n";

// Starting point of the layout rows: a suite with one test case, no output and no outcome. The
// timestamp is a fixed text, so the expected bytes do not depend on the clock.
E2eReport one_test_report() {
    E2eReport report(QStringLiteral("lw.e2e.abstract_e2e_test.Probe"),
                     QStringLiteral("2026-03-05T09:15:00"));
    // The number 12 comes out as the line="12" attribute of the test case.
    report.add_test_case(QStringLiteral("test_01_a"), 12);
    return report;
}

} // namespace

// addColumn and QFETCH move values through Qt's meta-type system, so the function type is declared
// to it here, ahead of its use as a column in layout_data().
Q_DECLARE_METATYPE(std::function<void(E2eReport&)>)

class TestE2eReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void time_texts_data() {
        QTest::addColumn<qint64>("utc_us");
        QTest::addColumn<int>("offset_s");
        QTest::addColumn<QString>("expected");
        const qint64 base = 1772702100LL * 1000000; // 2026-03-05 09:15:00 UTC
        QTest::newRow("whole second: no fraction") << base << 0 << "2026-03-05T09:15:00";
        // 250000 microseconds is a quarter of a second, yet the trailing zeros stay: a non-zero
        // fraction has all six digits.
        QTest::newRow("six digits of microseconds")
            << base + 250000 << 0 << "2026-03-05T09:15:00.250000";
        QTest::newRow("one microsecond") << base + 1 << 0 << "2026-03-05T09:15:00.000001";
        // The offset of 7200 s moves 09:15 to 11:15. The fraction .999999 must not be rounded up
        // into the next second.
        QTest::newRow("local time, no zone written")
            << base + 999999 << 7200 << "2026-03-05T11:15:00.999999";
        // A negative count has to be split by rounding down: -1 is second -1 plus 999999
        // microseconds. Rounding toward zero would give second 0 and a negative fraction.
        QTest::newRow("before 1970") << -1LL << 0 << "1969-12-31T23:59:59.999999";
    }
    void time_texts() {
        QFETCH(qint64, utc_us);
        QFETCH(int, offset_s);
        QFETCH(QString, expected);
        // The zone is built from a fixed offset in seconds, so the result does not depend on the
        // time zone of the machine running the test.
        QCOMPARE(lw::local_time_text(lw::Timestamp::from_microseconds(utc_us), QTimeZone(offset_s)),
                 expected);
    }

    void duration_texts_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole seconds keep a digit after the point") << 2.0 << "2.0";
        QTest::newRow("the floor of a test") << 0.0001 << "0.0001";
        // The exponent is written with at least two digits, 5e-05 and not 5e-5. Together with the
        // row above, this pins the switch of notation just below 0.0001.
        QTest::newRow("below 0.0001: exponent") << 0.00005 << "5e-05";
        QTest::newRow("microseconds") << 12.345678 << "12.345678";
        QTest::newRow("10^16: exponent") << 1e16 << "1e+16";
    }
    void duration_texts() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(lw::duration_text(seconds), expected);
    }

    // Each row holds a function that changes the report and the complete document expected
    // afterwards. A row therefore also catches unwanted changes elsewhere in the text.
    void layout_data() {
        QTest::addColumn<std::function<void(E2eReport&)>>("change");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray open_suite =
            "<testsuite name=\"lw.e2e.abstract_e2e_test.Probe\" "
            "file=\"lw/e2e/abstract_e2e_test.cpp\" timestamp=\"2026-03-05T09:15:00\">\n";
        const QByteArray open_case = "    <testcase classname=\"lw.e2e.abstract_e2e_test\" "
                                     "name=\"test_01_a\" file=\"lw/e2e/abstract_e2e_test.cpp\" "
                                     "line=\"12\">\n";
        // Begins with the line feed that ends the row's last element, so rows leave it off their
        // own text. Nothing follows the closing suite tag, not even a line feed.
        const QByteArray close = "\n    </testcase>\n</testsuite>";

        QTest::newRow("no output: self-closing, a blank before />")
            << std::function<void(E2eReport&)>([](E2eReport&) {})
            << DECLARATION + open_suite + open_case + "        <system-out />" + close;
        QTest::newRow("text escaped, quotes kept, line feeds joined")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.append_output(QStringLiteral("test_01_a"), QStringLiteral("a < b & \"c\""));
                   r.append_output(QStringLiteral("test_01_a"), QStringLiteral("d > e"));
               })
            << DECLARATION + open_suite + open_case +
                   "        <system-out>a &lt; b &amp; \"c\"\nd &gt; e</system-out>" + close;
        // The line feed is put in front of a new line only when there is text already: "" stays
        // empty, "x" gives "x", and the last "" gives "x" plus a line feed.
        QTest::newRow("an empty first line leaves no trace, a later one does")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.append_output(QStringLiteral("test_01_a"), QString());
                   r.append_output(QStringLiteral("test_01_a"), QStringLiteral("x"));
                   r.append_output(QStringLiteral("test_01_a"), QString());
               })
            << DECLARATION + open_suite + open_case + "        <system-out>x\n</system-out>" +
                   close;
        // "time" is new and goes to the end, while "line" exists and keeps its place, so it is
        // printed first although set second. Carriage return, line feed and tab become character
        // references because an XML parser would turn the bare characters in an attribute into
        // spaces.
        QTest::newRow("attribute escapes; a second set replaces in place")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.set_test_attribute(QStringLiteral("test_01_a"), QStringLiteral("time"),
                                        QStringLiteral("1.0"));
                   r.set_test_attribute(QStringLiteral("test_01_a"), QStringLiteral("line"),
                                        QStringLiteral("\"<&>\"\r\n\t"));
               })
            << DECLARATION + open_suite +
                   "    <testcase classname=\"lw.e2e.abstract_e2e_test\" name=\"test_01_a\" "
                   "file=\"lw/e2e/abstract_e2e_test.cpp\" "
                   "line=\"&quot;&lt;&amp;&gt;&quot;&#13;&#10;&#09;\" time=\"1.0\">\n"
                   "        <system-out />" +
                   close;
        // The output is added before the outcome is set, so the order in the document does not
        // follow the order of the calls. Quotes are escaped in the message attribute, unlike in
        // the output text.
        QTest::newRow("an error: its element before the output, the message escaped")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.append_output(QStringLiteral("test_01_a"), QStringLiteral("ERROR: a < b"));
                   r.set_outcome(QStringLiteral("test_01_a"), E2eReport::Outcome::Error,
                                 QStringLiteral("a < b & \"c\"\nd"));
               })
            << DECLARATION + open_suite + open_case +
                   "        <error message=\"a &lt; b &amp; &quot;c&quot;&#10;d\" />\n"
                   "        <system-out>ERROR: a &lt; b</system-out>" +
                   close;
        QTest::newRow("a failure")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.set_outcome(QStringLiteral("test_01_a"), E2eReport::Outcome::Failure,
                                 QStringLiteral("expected 3"));
               })
            << DECLARATION + open_suite + open_case +
                   "        <failure message=\"expected 3\" />\n        <system-out />" + close;
        // The second set_outcome() call changes neither the kind nor the message: no error element
        // and no "later" appear.
        QTest::newRow("skipped; the first outcome stays")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.set_outcome(QStringLiteral("test_01_a"), E2eReport::Outcome::Skipped,
                                 QStringLiteral("The run ended"));
                   r.set_outcome(QStringLiteral("test_01_a"), E2eReport::Outcome::Error,
                                 QStringLiteral("later"));
               })
            << DECLARATION + open_suite + open_case +
                   "        <skipped message=\"The run ended\" />\n        <system-out />" + close;
        // Covers all three calls that take a test name. None may create a test case or touch
        // test_01_a, so the result equals that of the row without changes.
        QTest::newRow("lines of an unknown test are dropped")
            << std::function<void(E2eReport&)>([](E2eReport& r) {
                   r.append_output(QStringLiteral("test_99"), QStringLiteral("lost"));
                   r.set_test_attribute(QStringLiteral("test_99"), QStringLiteral("time"),
                                        QStringLiteral("1.0"));
                   r.set_outcome(QStringLiteral("test_99"), E2eReport::Outcome::Error,
                                 QStringLiteral("lost"));
               })
            << DECLARATION + open_suite + open_case + "        <system-out />" + close;
    }
    // Builds a new report for each row, so no change carries over to the next one.
    void layout() {
        QFETCH(std::function<void(E2eReport&)>, change);
        QFETCH(QByteArray, expected);
        E2eReport report = one_test_report();
        change(report);
        QCOMPARE(report.to_xml(), expected);
    }

    void a_suite_without_tests_is_one_self_closing_tag() {
        E2eReport report(QStringLiteral("lw.e2e.abstract_e2e_test.Empty"),
                         QStringLiteral("2026-03-05T09:15:00"));
        // Attributes are printed in the order they were first set, so the order of this list
        // decides the order in the expected text.
        for (const char* counter : {"tests", "failures", "errors", "skipped"})
            report.set_suite_attribute(QString::fromLatin1(counter), QStringLiteral("0"));
        report.set_suite_attribute(QStringLiteral("time"), QStringLiteral("5e-05"));
        // The counters were set after "timestamp" but "time" comes where it was first set.
        QCOMPARE(report.to_xml(),
                 DECLARATION + "<testsuite name=\"lw.e2e.abstract_e2e_test.Empty\" "
                               "file=\"lw/e2e/abstract_e2e_test.cpp\" "
                               "timestamp=\"2026-03-05T09:15:00\" tests=\"0\" failures=\"0\" "
                               "errors=\"0\" skipped=\"0\" time=\"5e-05\" />");
    }

    void a_file_that_cannot_be_written_is_an_io_error() {
        QTemporaryDir dir;
        // The temporary directory exists but its "missing" subdirectory does not, which makes the
        // write fail without relying on file permissions.
        const QString path = dir.filePath(QStringLiteral("missing/TEST-x.xml"));
        try {
            one_test_report().write(path);
            QFAIL("no error");
        } catch (const lw::IoError& error) {
            // Only the start of the message is compared, up to and including the path; any text
            // after that is left open.
            QVERIFY2(
                error.message().startsWith(QStringLiteral("Cannot write the test report ") + path),
                qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(path));
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestE2eReport)
#include "tst_e2e_report.moc"
