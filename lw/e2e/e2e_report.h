#pragma once

#include "lw/core/base/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <utility>

namespace lw {

/// The self-test's report in the JUnit style, built in memory while the tests run and written
/// once: one "testsuite" holding one "testcase" per test method, each with one "system-out" of
/// the lines the test recorded. Attributes keep the order in which they were first set; setting
/// one again replaces its value in place. CI tools read the file, so its bytes are pinned by a
/// golden-file test.
class E2eReport {
public:
    /// The file that every suite and test case names: the runner's own source.
    static const QString SOURCE_FILE;
    /// The "classname" of every test case, and the prefix of the suite's name.
    static const QString CLASS_NAME;

    using Attributes = QList<std::pair<QString, QString>>;

    struct TestCase {
        Attributes attributes;
        QString system_out;
    };

    /// A suite named `suite_name` ("lw.e2e.abstract_e2e_test.<scenario class>") begun at
    /// `timestamp` (the text of `local_time_text`).
    E2eReport(const QString& suite_name, const QString& timestamp);

    /// Appends a test case with its four fixed attributes and an empty output.
    void add_test_case(const QString& name, int line);
    /// Sets an attribute of the first test case named `test`; nothing when there is none.
    void set_test_attribute(const QString& test, const QString& name, const QString& value);
    /// Adds one line to the output of the first test case named `test`: joined to the lines
    /// before by one line feed, so an empty first line leaves no trace.
    void append_output(const QString& test, const QString& line);
    void set_suite_attribute(const QString& name, const QString& value);

    const Attributes& suite_attributes() const { return _suite; }
    const QList<TestCase>& test_cases() const { return _cases; }

    /// The file's bytes: UTF-8, the declaration, one element per line indented by four spaces a
    /// level, the outputs unchanged, the platform's line ending, no line ending at the end.
    QByteArray to_xml() const;
    /// Writes `to_xml()` to `path`, replacing the file; an IoError naming the path on failure.
    void write(const QString& path) const;

private:
    TestCase* find(const QString& test);

    Attributes _suite;
    QList<TestCase> _cases;
};

/// "YYYY-MM-DDTHH:MM:SS" in `zone`, then "." and six digits of microseconds unless they are 0.
QString local_time_text(Timestamp when, const QTimeZone& zone);

/// Seconds in the shortest form that reads back the same ("2.0", "0.0001", "5e-05").
QString duration_text(double seconds);

} // namespace lw
