// The summary's CSV, JSON and XML read back by real readers (Python's csv module, jq,
// xmllint), and its Markdown by Qt's own reader, which the window uses to show it rendered.

#include "lw/core/base/json.h"
#include "lw/core/work_summary/work_summary.h"

#include "tests/core/work_summary/markdown_table.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QXmlStreamReader>

using namespace lw;
using json::Json;

namespace {

// A malformed literal would give an invalid QDate without any error, so the dates passed in have
// to be full ISO ones such as "2024-03-05".
QDate date(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

/// One row of what the summary holds: week, day, work item, duration, backlogs.
struct Row {
    QString week;
    QString day;
    QString title;
    // The time as the summary prints it, with days split off: 90061 seconds are 86400 + 3661,
    // hence "1 day, 1:01:01".
    QString duration;
    // Bare names in the order they were assigned, without the quotes or separators a format puts
    // around them; empty when the item has none.
    QStringList backlogs;
};

/// Work with names that each format must escape or quote: double quotes, commas, ampersands,
/// angle brackets, apostrophes, non-ASCII.
DayMap awkward_days() {
    // Each DayEntry reference is finished with before the next entry() call, so nothing here
    // relies on one surviving a later insertion. "Plain" gets no time and two items get no
    // backlogs, which covers the zero and empty cases too.
    DayMap days;
    DayEntry& talk =
        days[date("2024-03-05")].entry(QStringLiteral("Say \"hi\", then <leave> & go"));
    talk.spent = TimeSpan::from_seconds(1500);
    talk.backlogs = {QStringLiteral("R&D <core>"), QString::fromUtf8("Zo\u00eb's \"team\", east")};
    DayEntry& cafe =
        days[date("2024-03-05")].entry(QString::fromUtf8("Caf\u00e9, cr\u00e8me \U0001F600"));
    cafe.spent = TimeSpan::from_seconds(90061);
    DayEntry& plain = days[date("2024-03-04")].entry(QStringLiteral("Plain"));
    plain.backlogs = {QStringLiteral("Ops")};
    days[date("2024-02-27")].entry(QStringLiteral("Last week")).spent = TimeSpan::from_seconds(60);
    return days;
}

// The same data as awkward_days(), in the order the readers must return it: later weeks and later
// days first, but items of one day as they were added, so "Say" precedes "Café". A change to
// either function needs the matching change in the other.
QList<Row> awkward_rows() {
    const QString w10 = QStringLiteral("2024, Week 10");
    return {{w10,
             "2024-03-05",
             "Say \"hi\", then <leave> & go",
             "0:25:00",
             {"R&D <core>", QString::fromUtf8("Zo\u00eb's \"team\", east")}},
            {w10,
             "2024-03-05",
             QString::fromUtf8("Caf\u00e9, cr\u00e8me \U0001F600"),
             "1 day, 1:01:01",
             {}},
            {w10, "2024-03-04", "Plain", "0:00:00", {"Ops"}},
            {"2024, Week 09", "2024-02-27", "Last week", "0:01:00", {}}};
}

// Every format is made from the same days and the same fixed dates, so one set of expected rows
// serves JSON, XML and CSV alike, and the result does not vary with the day the test runs.
QString summary(const QString& format) {
    return format_summary(awkward_days(), QStringLiteral("Everything"), format, true, true,
                          date("2024-03-06"));
}

// Prefers the copy in /usr/bin and falls back to a search of PATH. The result is empty when
// neither has the program, which run() turns into an exception.
QString tool(const QString& name) {
    const QString system = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(name) : system;
}

/// The standard output of `program` with `arguments`; fails the test when it does not succeed.
QByteArray run(const QString& program, const QStringList& arguments) {
    const QString path = tool(program);
    if (path.isEmpty())
        throw std::runtime_error(program.toStdString() + " is not installed (scripts/setup.sh)");
    QProcess process;
    // The arguments go to the program as a list, with no shell between, so the quotes, bars and
    // dollar signs in the jq filter and the Python code arrive unchanged.
    process.start(path, arguments);
    // The wait comes first because exit status and code mean something only once the process has
    // ended. It gives up after 30 seconds, and a program that could not start ends up here as
    // well.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

// The text is written as UTF-8 with its line ends untouched, as the file is not opened in text
// mode. The QFile closes when the function returns, so the content is flushed before a reader
// opens the path. An existing file of that name is replaced.
QString write(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write the sample");
    return path;
}

/// The summary in `format` written to the file `name`, read by `program` given `arguments` and
/// the file's path, which prints JSON.
Json read_back(const QTemporaryDir& dir, const QString& name, const QString& format,
               const QString& program, QStringList arguments) {
    // The path goes last: jq expects its file after the filter, and Python sees it as sys.argv[1]
    // after the -c code.
    arguments << write(dir, name, summary(format));
    return json::parse(QString::fromUtf8(run(program, arguments)));
}

QString xpath(const QString& file, const QString& expression) {
    QString out = QString::fromUtf8(
        run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}));
    // xmllint may end its output with a newline that is not part of the value. Just one is
    // removed, so that the result compares exactly with the expected text.
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

/// The blocks of a Markdown text as Qt reads it: "h<level> text", "li text" or "p text".
QStringList markdown_blocks(const QString& markdown) {
    QTextDocument document;
    document.setMarkdown(markdown);
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blocks without text carry nothing to compare and would otherwise appear as bare "p "
        // entries.
        if (block.text().isEmpty())
            continue;
        const int level = block.blockFormat().headingLevel();
        // The heading level is 0 for anything but a heading, so headings are told apart first,
        // then list items, then plain paragraphs. The + binds tighter than <<, so prefix and text
        // form a single entry: "## 2024, Week 10" becomes "h2 2024, Week 10".
        out << (level > 0          ? QStringLiteral("h%1 ").arg(level)
                : block.textList() ? QStringLiteral("li ")
                                   : QStringLiteral("p ")) +
                   block.text();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, after initTestCase(). Those that need a file share one
// temporary directory and use different file names in it, so no test depends on what another
// wrote.
class TestSummaryReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here stops the run before the other slots, which would have nowhere to write their
    // samples.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // The filter flattens the nested weeks and days into one array per item. jq's to_entries keeps
    // the keys in file order, so the order of weeks is tested too: sorted keys would put "2024,
    // Week 09" before "2024, Week 10".
    void json_read_by_jq() {
        const Json read = read_back(
            _dir, QStringLiteral("s.json"), QStringLiteral("JSON"), QStringLiteral("jq"),
            {QStringLiteral("-c"),
             QStringLiteral("[.weeks | to_entries[] | .key as $w | .value | to_entries[] | "
                            ".key as $d | .value[] | [$w, $d, .title, .duration, .backlogs]]")});
        Json expected = Json::array();
        for (const Row& row : awkward_rows()) {
            // Starts as an array so that an item without backlogs is expected as [] rather than
            // null.
            Json names = Json::array();
            for (const QString& name : row.backlogs)
                names.push_back(name.toStdString());
            expected.push_back(
                Json::array({row.week.toStdString(), row.day.toStdString(), row.title.toStdString(),
                             row.duration.toStdString(), names}));
        }
        // Both sides pass through the same dump, so jq's own spacing and escaping play no part in
        // the comparison.
        QCOMPARE(json::dump(read), json::dump(expected));
    }

    void xml_read_by_xmllint() {
        const QString file = write(_dir, QStringLiteral("s.xml"), summary(QStringLiteral("XML")));
        // The output is of no interest: run() throws if xmllint finds the file not well-formed.
        run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        const QList<Row> rows = awkward_rows();
        // The loop below looks up only the expected rows, so surplus items would go unnoticed
        // without this count.
        QCOMPARE(xpath(file, QStringLiteral("count(//item)")), QString::number(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            // XPath counts from 1, and the parentheses make it count over the whole document.
            // Without them, //item[1] would match the first item of every day: "Say", "Plain" and
            // "Last week" together.
            const QString item = QStringLiteral("(//item)[%1]").arg(i + 1);
            const Row& row = rows[i];
            // The week is an attribute two levels above the item and the day one level above, so
            // these two checks also prove that the item sits under the right parents.
            QCOMPARE(xpath(file, "string(" + item + "/../../@name)"), row.week);
            QCOMPARE(xpath(file, "string(" + item + "/../@date)"), row.day);
            QCOMPARE(xpath(file, "string(" + item + "/@title)"), row.title);
            QCOMPARE(xpath(file, "string(" + item + "/@duration)"), row.duration);
            QCOMPARE(xpath(file, "count(" + item + "/backlogs/backlog)"),
                     QString::number(row.backlogs.size()));
            // Does nothing for an item without backlogs; the count of 0 just above has then
            // already covered it.
            for (int j = 0; j < row.backlogs.size(); ++j)
                QCOMPARE(xpath(file, QStringLiteral("string((%1/backlogs/backlog)[%2]/@title)")
                                         .arg(item)
                                         .arg(j + 1)),
                         row.backlogs[j]);
        }
    }

    // XML 1.0 allows neither most control characters nor U+FFFE and U+FFFF, not even as
    // references: a name holding one is written with U+FFFD in its place, and every reader
    // takes the file, the rest of the name intact. The non-ASCII text shows that the
    // declaration names an encoding that expat (Python's reader) knows.
    void xml_with_forbidden_characters_read_by_every_reader() {
        QString name = QString::fromUtf8("Caf\u00e9 \u2713 \U0001F600 [");
        QString expected = name;
        QList<char16_t> forbidden;
        // Tab, line feed and carriage return are the three control characters XML 1.0 allows,
        // which leaves 29 of these 32 as forbidden.
        for (char16_t c = 0; c < 0x20; ++c)
            if (c != u'\t' && c != u'\n' && c != u'\r')
                forbidden << c;
        // The last two are halves of a surrogate pair, which are not characters when they stand
        // alone.
        forbidden << 0xFFFE << 0xFFFF << 0xD800 << 0xDC00;
        for (const char16_t c : forbidden) {
            // The "x" shows that the text between replacements survives, and it keeps the
            // surrogates apart: 0xD800 directly followed by 0xDC00 would be the valid character
            // U+10000.
            name += QChar(c) + QStringLiteral("x");
            expected += QChar(QChar::ReplacementCharacter) + QStringLiteral("x");
        }
        // A parser turns a raw tab in an attribute into a space, so the tab comes back only if it
        // was written as a character reference.
        name += QStringLiteral("] tab\tend");
        expected += QStringLiteral("] tab\tend");
        DayMap days;
        DayEntry& entry = days[date("2024-03-05")].entry(name);
        // The name serves as item title and as backlog title, which is why the readers below must
        // find it twice.
        entry.backlogs = {name};
        const QString text = format_summary(days, QStringLiteral("Everything"),
                                            QStringLiteral("XML"), true, true, date("2024-03-06"));
        const QString file = write(_dir, QStringLiteral("forbidden.xml"), text);

        run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        QCOMPARE(xpath(file, QStringLiteral("string(//item/@title)")), expected);

        // json.dumps escapes non-ASCII by default, so what Python prints does not depend on the
        // locale's encoding.
        const Json read = json::parse(QString::fromUtf8(
            run(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import json, sys, xml.etree.ElementTree as ET\n"
                                "root = ET.parse(sys.argv[1]).getroot()\n"
                                "print(json.dumps([e.get('title') for e in root.iter() "
                                "if e.get('title') is not None]))"),
                 file})));
        QCOMPARE(json::dump(read),
                 json::dump(Json::array({expected.toStdString(), expected.toStdString()})));

        // This reader gets the string itself, not the file, so the encoding is not involved here.
        QXmlStreamReader reader(text);
        QStringList titles;
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement &&
                reader.attributes().hasAttribute(QStringLiteral("title")))
                titles << reader.attributes().value(QStringLiteral("title")).toString();
        // atEnd() is also true after an error, so the loop ends on broken XML too. Checking this
        // before the titles reports the parser's message instead of a list that is too short.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(titles, (QStringList{expected, expected}));
    }

    // With newline='' Python leaves line ends to the csv module, and the encoding is named so that
    // the locale cannot change how the file is read.
    void csv_read_by_python() {
        const Json read = read_back(
            _dir, QStringLiteral("s.csv"), QStringLiteral("CSV"), QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                            "    print(json.dumps(list(csv.reader(f))))")});
        Json expected = Json::array(
            {Json::array({"Week number", "Date", "Work item", "Time spent", "Backlogs"})});
        for (const Row& row : awkward_rows()) {
            // All backlogs share one cell, each name in quotes and joined by ", ". Quotes inside a
            // name are not doubled at this level: once the CSV quoting is undone, the cell reads
            // "R&D <core>", "Zoë's "team", east".
            QStringList quoted;
            for (const QString& name : row.backlogs)
                quoted << u'"' + name + u'"';
            expected.push_back(Json::array({row.week.toStdString(), row.day.toStdString(),
                                            row.title.toStdString(), row.duration.toStdString(),
                                            quoted.join(QStringLiteral(", ")).toStdString()}));
        }
        QCOMPARE(json::dump(read), json::dump(expected));
    }

    void markdown_read_by_qt() {
        DayMap days;
        DayEntry& docs = days[date("2024-03-05")].entry(QStringLiteral("Write docs"));
        docs.spent = TimeSpan::from_seconds(1500);
        docs.backlogs = {QStringLiteral("Home"), QStringLiteral("Work")};
        days[date("2024-03-05")].entry(QStringLiteral("Review plan"));
        days[date("2024-03-04")].entry(QStringLiteral("Call Bob"));
        days[date("2024-02-27")].entry(QStringLiteral("Old task"));
        const QString text =
            format_summary(days, QStringLiteral("Everything"), QStringLiteral("Markdown"), true,
                           true, date("2024-03-06"));
        // The title, weeks and days take heading levels 1, 2 and 3, and an item without backlogs
        // ends after its time.
        QCOMPARE(markdown_blocks(text),
                 (QStringList{"h1 Work summary", "h2 2024, Week 10", "h3 2024-03-05",
                              "li Write docs: 0:25:00, in backlogs \"Home\", \"Work\"",
                              "li Review plan: 0:00:00", "h3 2024-03-04", "li Call Bob: 0:00:00",
                              "h2 2024, Week 09", "h3 2024-02-27", "li Old task: 0:00:00"}));

        // The table repeats week and day on every row, and its backlog names are joined without
        // the quotes that the list form puts around them.
        QTextDocument table_document;
        table_document.setMarkdown(format_summary(days, QStringLiteral("Everything"),
                                                  QStringLiteral("Markdown table"), true, true,
                                                  date("2024-03-06")));
        QCOMPARE(test::table_cells(table_document),
                 (QList<QStringList>{
                     {"Week number", "Date", "Work item", "Time spent", "Backlogs"},
                     {"2024, Week 10", "2024-03-05", "Write docs", "0:25:00", "Home, Work"},
                     {"2024, Week 10", "2024-03-05", "Review plan", "0:00:00", ""},
                     {"2024, Week 10", "2024-03-04", "Call Bob", "0:00:00", ""},
                     {"2024, Week 09", "2024-02-27", "Old task", "0:00:00", ""}}));
    }

    // A bar in a name, or a backslash before one, stays in its cell of the saved table: every
    // row keeps the head's five columns, the time under "Time spent", the backlogs under
    // "Backlogs".
    void markdown_table_keeps_names_to_their_cells() {
        DayMap days;
        DayEntry& trip = days[date("2024-03-05")].entry(QStringLiteral("Plan | trip"));
        trip.spent = TimeSpan::from_seconds(1500);
        // In C++ source "a\\|b" is the name a\|b. A backslash before a bar is the hard case, since
        // Markdown reads that pair as an escaped bar and would drop the backslash.
        trip.backlogs = {QStringLiteral("R|D"), QStringLiteral("a\\|b")};
        // This name holds two backslashes before its first bar and ends in another, right beside
        // the bar that closes the cell.
        days[date("2024-03-05")].entry(QStringLiteral("a\\\\|b |")).spent =
            TimeSpan::from_seconds(60);
        QTextDocument document;
        document.setMarkdown(format_summary(days, QStringLiteral("Everything"),
                                            QStringLiteral("Markdown table"), true, true,
                                            date("2024-03-06")));
        QCOMPARE(test::table_cells(document),
                 (QList<QStringList>{
                     {"Week number", "Date", "Work item", "Time spent", "Backlogs"},
                     {"2024, Week 10", "2024-03-05", "Plan | trip", "0:25:00", "R|D, a\\|b"},
                     {"2024, Week 10", "2024-03-05", "a\\\\|b |", "0:01:00", ""}}));
    }

private:
    // Created with the test object and deleted along with its files when that object is destroyed.
    QTemporaryDir _dir;
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, and
// the generated code needs its full definition first.
QTEST_MAIN(TestSummaryReaders)
#include "tst_summary_readers.moc"
