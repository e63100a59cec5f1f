#pragma once

#include "lw/core/base/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>

namespace lw {

/// The self-test's report in the JUnit style, built in memory while the tests run and written
/// once: one "testsuite" holding one "testcase" per test method, each with one "system-out" of
/// the lines the test recorded, after the element of its outcome when it did not pass ("error",
/// "failure" or "skipped", with the message), which CI tools show per test. Attributes keep the
/// order in which they were first set; setting one again replaces its value in place. CI tools
/// read the file, so its bytes are pinned by a golden-file test.
class E2eReport {
public:
    /// The file that every suite and test case names: the runner's own source.
    static const QString SOURCE_FILE;
    /// The "classname" of every test case, and the prefix of the suite's name.
    static const QString CLASS_NAME;

    using Attributes = QList<std::pair<QString, QString>>;

    /// How a test case did not pass: the name of its element.
    enum class Outcome { Error, Failure, Skipped };

    struct TestCase {
        Attributes attributes;
        QString system_out;
        /// None for a test that passed (or has not ended yet).
        std::optional<std::pair<Outcome, QString>> outcome;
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
    /// Gives the first test case named `test` the element of `outcome` with `message`, unless
    /// it has one: the first outcome of a test stays. Nothing when there is no such test.
    void set_outcome(const QString& test, Outcome outcome, const QString& message);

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
