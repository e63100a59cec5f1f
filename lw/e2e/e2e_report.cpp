/*
 * Collects the results of a test run in memory and turns them into XML in one pass. A report
 * starts with the suite's attributes; test cases are appended to it, and the later setters look a
 * case up by name, so a case must be added before anything is recorded for it. to_xml reads this
 * state without changing it, and write saves the same bytes to disk. Recorded lines are joined
 * with plain line feeds, which become the platform's line ending when the XML is made.
 */
#include "lw/e2e/e2e_report.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"

#include <QDateTime>
#include <QSaveFile>

namespace lw {
namespace {

#ifdef Q_OS_WIN
const QString NEWLINE = QStringLiteral("\r\n");
#else
const QString NEWLINE = QStringLiteral("\n");
#endif

/// Character data in the file: the line feeds of the output become the platform's line ends.
QString escape_text(const QString& text) {
    QString out = text::xml_escape_text(text);
    // The replacement runs on the escaped text, so the carriage returns it brings in do not pass
    // through the escaping.
    if (NEWLINE != u"\n")
        out.replace(u'\n', NEWLINE);
    return out;
}

// The closing bracket is left to the caller, who picks an empty element or one with content.
// Values are escaped, but the tag and the attribute names go in as they are, so they must be valid
// XML names.
QString open_tag(const QString& tag, const E2eReport::Attributes& attributes) {
    QString out = u'<' + tag;
    for (const auto& [name, value] : attributes)
        out += u' ' + name + QStringLiteral("=\"") + text::xml_escape_attribute(value) + u'"';
    return out;
}

QString outcome_tag(E2eReport::Outcome outcome) {
    switch (outcome) {
    case E2eReport::Outcome::Error:
        return QStringLiteral("error");
    case E2eReport::Outcome::Failure:
        return QStringLiteral("failure");
    case E2eReport::Outcome::Skipped:
        return QStringLiteral("skipped");
    }
    return QStringLiteral("error");
}

void set_attribute(E2eReport::Attributes& attributes, const QString& name, const QString& value) {
    for (auto& entry : attributes) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    attributes.append({name, value});
}

} // namespace

const QString E2eReport::SOURCE_FILE = QStringLiteral("lw/e2e/abstract_e2e_test.cpp");
const QString E2eReport::CLASS_NAME = QStringLiteral("lw.e2e.abstract_e2e_test");

E2eReport::E2eReport(const QString& suite_name, const QString& timestamp)
    : _suite{{QStringLiteral("name"), suite_name},
             {QStringLiteral("file"), SOURCE_FILE},
             {QStringLiteral("timestamp"), timestamp}} {}

void E2eReport::add_test_case(const QString& name, int line) {
    _cases.append(TestCase{{{QStringLiteral("classname"), CLASS_NAME},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("file"), SOURCE_FILE},
                            {QStringLiteral("line"), QString::number(line)}},
                           QString(),
                           std::nullopt});
}

// The pointer leads into _cases and may dangle once a case is appended, so use it at once and do
// not keep it. Matching goes by the current name attribute: changing that through
// set_test_attribute changes what later calls find.
E2eReport::TestCase* E2eReport::find(const QString& test) {
    for (TestCase& test_case : _cases)
        for (const auto& [name, value] : test_case.attributes)
            if (name == u"name" && value == test)
                return &test_case;
    return nullptr;
}

void E2eReport::set_test_attribute(const QString& test, const QString& name, const QString& value) {
    if (TestCase* test_case = find(test))
        set_attribute(test_case->attributes, name, value);
}

void E2eReport::append_output(const QString& test, const QString& line) {
    TestCase* test_case = find(test);
    if (!test_case)
        return;
    // The lines a, empty, b give a, two line feeds and b: the separator depends on the text so
    // far, not on a count of lines.
    if (!test_case->system_out.isEmpty())
        test_case->system_out += u'\n';
    test_case->system_out += line;
}

void E2eReport::set_outcome(const QString& test, Outcome outcome, const QString& message) {
    TestCase* test_case = find(test);
    if (test_case && !test_case->outcome)
        test_case->outcome = std::pair(outcome, message);
}

void E2eReport::set_suite_attribute(const QString& name, const QString& value) {
    set_attribute(_suite, name, value);
}

QByteArray E2eReport::to_xml() const {
    QString out = QStringLiteral("<?xml version='1.0' encoding='utf-8'?>") + NEWLINE;
    if (_cases.isEmpty()) {
        out += open_tag(QStringLiteral("testsuite"), _suite) + QStringLiteral(" />");
        return out.toUtf8();
    }
    out += open_tag(QStringLiteral("testsuite"), _suite) + u'>' + NEWLINE;
    for (const TestCase& test_case : _cases) {
        out += QStringLiteral("    ") + open_tag(QStringLiteral("testcase"), test_case.attributes) +
               u'>' + NEWLINE;
        if (test_case.outcome) {
            const auto& [outcome, message] = *test_case.outcome;
            out += QStringLiteral("        ") +
                   open_tag(outcome_tag(outcome), {{QStringLiteral("message"), message}}) +
                   QStringLiteral(" />") + NEWLINE;
        }
        out += QStringLiteral("        ");
        if (test_case.system_out.isEmpty())
            out += QStringLiteral("<system-out />");
        else
            out += QStringLiteral("<system-out>") + escape_text(test_case.system_out) +
                   QStringLiteral("</system-out>");
        out += NEWLINE + QStringLiteral("    </testcase>") + NEWLINE;
    }
    out += QStringLiteral("</testsuite>");
    return out.toUtf8();
}

void E2eReport::write(const QString& path) const {
    // Written whole under a name of its own and then renamed: a reader never sees half a report.
    QSaveFile file(path);
    const QByteArray bytes = to_xml();
    // The checks stop at the first failure, so commit is reached only after a full write. Without
    // it QSaveFile drops its temporary file, and a report already at the path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw IoError(
            QStringLiteral("Cannot write the test report %1: %2").arg(path, file.errorString()));
}

QString local_time_text(Timestamp when, const QTimeZone& zone) {
    const QDateTime local = when.to_local(zone);
    QString out = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // QDateTime counts in milliseconds, so the fraction comes from the timestamp itself. It is
    // padded to six digits: 1500 microseconds become .001500, where .1500 would read as 150
    // milliseconds.
    const int micros = when.microsecond();
    if (micros != 0)
        out += u'.' + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
    return out;
}

QString duration_text(double seconds) {
    return text::float_repr(seconds);
}

} // namespace lw
