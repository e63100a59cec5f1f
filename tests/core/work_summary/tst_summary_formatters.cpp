/*
 * Runs fixed summaries through the work summary's formatters and compares the joined text exactly
 * with what is expected. A script makes the calls in their order (header, week, day, work items,
 * footer) and returns the pieces joined. A data row pairs a script with a format and a text, so
 * one script serves several formats, and the test slot creates a fresh formatter for each row. The
 * Org header contains the current date, so tests that check it put a fake clock in place first.
 * Smaller tests cover durations, the plain description of an item and names with special
 * characters.
 */
#include "lw/core/base/clock.h"
#include "lw/core/work_summary/formatter.h"

#include <QTest>

#include <functional>

using namespace lw;

namespace {

/// The calls of one summary, made on the formatter in order; the joined result.
using Script = std::function<QString(Formatter&)>;

} // namespace

// Types that travel through test columns are declared to Qt's meta-type system. The macro has to
// stand at global scope, which is why the unnamed namespace is closed before these lines and
// opened again after them.
Q_DECLARE_METATYPE(lw::SummaryFormat)
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(std::optional<lw::TimeSpan>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// The comma in the week's name matters: it makes the CSV rows below expect this field in quotes,
// while the date next to it stays bare.
const QString W10 = QStringLiteral("2024, Week 10");
const QString D05 = QStringLiteral("2024-03-05");

// Takes a double so that a test can pass parts of a second, such as 1499.9, and negative times.
TimeSpan seconds(double s) {
    return TimeSpan::from_seconds_f(s);
}

// Each call is a statement of its own: the operands of one "+" chain may be evaluated in any
// order, and these calls must come in the order of the summary.

QString empty_summary(Formatter& f) {
    // The first flag of the header stands for durations, the second for backlogs. The scripts
    // below pass each work item the values that its header has announced.
    QString out = f.header(true, true);
    return out + f.footer();
}

/// One week, one day, one work item with a duration and two backlogs.
QString one_of_each(Formatter& f) {
    // The result of each call is kept, the footer's too, so the comparison does not depend on
    // which call hands out a given piece of text.
    QString out = f.header(true, true);
    out += f.week(W10);
    out += f.day(D05);
    out += f.workitem(QStringLiteral("Write docs"), seconds(3000),
                      QStringList{QStringLiteral("Home"), QStringLiteral("Work")});
    return out + f.footer();
}

/// Neither durations nor backlogs.
QString bare(Formatter& f) {
    QString out = f.header(false, false);
    out += f.week(W10);
    out += f.day(D05);
    // Duration and backlogs are left out of the call, not passed as empty values. JSON then
    // expects neither key in the item.
    out += f.workitem(QStringLiteral("Write docs"));
    return out + f.footer();
}

/// Backlogs without durations: an empty set, then one name.
QString backlogs_only(Formatter& f) {
    QString out = f.header(false, true);
    out += f.week(W10);
    out += f.day(D05);
    // An empty list is not the same as no list. For this item JSON expects `"backlogs": []`, the
    // table an empty cell and CSV an empty field, while Markdown and XML add nothing.
    out += f.workitem(QStringLiteral("Write docs"), std::nullopt, QStringList{});
    out += f.workitem(QStringLiteral("Review plan"), std::nullopt,
                      QStringList{QStringLiteral("Work")});
    return out + f.footer();
}

/// Durations without backlogs, over two weeks, the first with two days.
QString two_weeks(Formatter& f) {
    QString out = f.header(true, false);
    // The later week and the later day come first, and the expected texts keep the order of the
    // calls. A formatter that sorted its keys would put Week 10 before Week 11 and fail the JSON
    // row.
    out += f.week(QStringLiteral("2024, Week 11"));
    out += f.day(QStringLiteral("2024-03-12"));
    out += f.workitem(QStringLiteral("A"), seconds(5100));
    out += f.workitem(QStringLiteral("B"), seconds(0));
    out += f.day(QStringLiteral("2024-03-11"));
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit, and gives "1 day, 1:01:01". The 172800
    // further down is exactly two days, for the plural and a time part of zero.
    out += f.workitem(QStringLiteral("C"), seconds(90061));
    out += f.week(W10);
    out += f.day(D05);
    out += f.workitem(QStringLiteral("D"), seconds(172800));
    return out + f.footer();
}

/// A week without days and a day without work items.
QString hollow(Formatter& f) {
    QString out = f.header(false, false);
    // The next week starts while this one has no day yet, so the formatter must close an empty
    // week properly. The day below is left empty in the same way, just before the footer.
    out += f.week(QStringLiteral("2024, Week 11"));
    out += f.week(W10);
    out += f.day(D05);
    return out + f.footer();
}

/// Names with a bar, a backslash before a bar, a line break and a CR LF; a backlog with a bar.
QString bars(Formatter& f) {
    QString out = f.header(true, true);
    out += f.week(W10);
    out += f.day(D05);
    out += f.workitem(QStringLiteral("Plan | trip"), seconds(60), QStringList{"R|D", "Home"});
    // The name is a\|b \server once C++ has read the literal. Its first backslash stands before a
    // bar and its second does not, and the file form of the Markdown table treats the two
    // differently.
    out += f.workitem(QStringLiteral("a\\|b \\server"), seconds(60), QStringList{});
    out += f.workitem(QStringLiteral("two\nlines\r\nthree"), seconds(60),
                      QStringList{QStringLiteral("x\ny")});
    return out + f.footer();
}

/// Work whose times run backwards (a clock set back): a minute and a half, and two days.
QString backwards(Formatter& f) {
    QString out = f.header(true, false);
    out += f.week(W10);
    out += f.day(D05);
    out += f.workitem(QStringLiteral("A"), seconds(-90));
    // This is -172830 seconds, more than two days below zero, so the days part is tested as well
    // as the time of day. Both items are expected as 0:00:00.
    out += f.workitem(QStringLiteral("B"), seconds(-2 * 86400 - 30));
    return out + f.footer();
}

// The date in this text must agree with the fake clock set in summary(); change both together.
const QString ORG_HEAD = QStringLiteral(
    "#+title:  Work Summary\n#+author: Larkwell\n#+date:   2024-03-07\n\n* Work summary\n");

} // namespace

class TestSummaryFormatters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void duration_data() {
        QTest::addColumn<double>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00:00";
        // 1499.9 is cut to 1499, which is 24 minutes and 59 seconds. Rounding would give 1500 and
        // the text 0:25:00.
        QTest::newRow("fraction cut, not rounded") << 1499.9 << "0:24:59";
        QTest::newRow("hours without leading zero") << 5100.0 << "1:25:00";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        // The cut must come before the days are split off: rounded up, this value would be 86400
        // and read as a whole day.
        QTest::newRow("last second of a day") << 86399.99 << "23:59:59";
        QTest::newRow("one day") << 90061.0 << "1 day, 1:01:01";
        QTest::newRow("two days") << 172800.0 << "2 days, 0:00:00";
        QTest::newRow("backwards: no time") << -90.0 << "0:00:00";
        // Half a second below zero tests the edge next to zero, where rounding down to -1 would
        // bring in a negative second.
        QTest::newRow("backwards by a fraction") << -0.5 << "0:00:00";
        QTest::newRow("backwards by days") << -2.0 * 86400 - 30 << "0:00:00";
    }
    void duration() {
        QFETCH(double, secs);
        QFETCH(QString, text);
        QCOMPARE(_format_duration(seconds(secs)), text);
    }

    void plain_description_data() {
        // Both values are optional, and a missing one is a case of its own: no duration leaves the
        // time out, whereas a duration of zero is written as 0:00:00.
        QTest::addColumn<std::optional<TimeSpan>>("duration");
        QTest::addColumn<std::optional<QStringList>>("backlogs");
        QTest::addColumn<QString>("text");
        QTest::newRow("name alone")
            << std::optional<TimeSpan>() << std::optional<QStringList>() << "Write docs";
        QTest::newRow("one backlog")
            << std::optional(seconds(5100)) << std::optional(QStringList{"Work"})
            << "Write docs: 1:25:00, in backlog \"Work\"";
        // The names are expected in the order given, Work before Home, so the description must not
        // sort them. The word before them turns plural with the second name.
        QTest::newRow("two backlogs")
            << std::optional(seconds(3000)) << std::optional(QStringList{"Work", "Home"})
            << "Write docs: 0:50:00, in backlogs \"Work\", \"Home\"";
        QTest::newRow("empty set adds nothing")
            << std::optional<TimeSpan>() << std::optional(QStringList{}) << "Write docs";
        QTest::newRow("zero time is still written")
            << std::optional(seconds(0)) << std::optional<QStringList>() << "Write docs: 0:00:00";
    }
    void plain_description() {
        QFETCH(std::optional<TimeSpan>, duration);
        QFETCH(std::optional<QStringList>, backlogs);
        QFETCH(QString, text);
        // The description is called on the class itself, so it needs no header call and no clock.
        QCOMPARE(Formatter::workitem_plaintext(QStringLiteral("Write docs"), duration, backlogs),
                 text);
    }

    // Rows are named format/script. The function is wrapped in Script(...) because a cell must
    // have exactly the type declared for its column, and a bare function name would not.
    void summary_data() {
        QTest::addColumn<SummaryFormat>("format");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("text");
        using F = SummaryFormat;

        QTest::newRow("markdown/empty")
            << F::Markdown << Script(empty_summary) << "# Work summary\n";
        QTest::newRow("markdown/one") << F::Markdown << Script(one_of_each)
                                      << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n"
                                         " - Write docs: 0:50:00, in backlogs \"Home\", \"Work\"\n";
        QTest::newRow("markdown/bare")
            << F::Markdown << Script(bare)
            << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n - Write docs\n";
        QTest::newRow("markdown/backlogs only")
            << F::Markdown << Script(backlogs_only)
            << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n - Write docs\n"
               " - Review plan, in backlog \"Work\"\n";
        // Empty lines belong around headings, not between items: B follows A directly, and the day
        // heading after B brings the empty line before it.
        QTest::newRow("markdown/two weeks")
            << F::Markdown << Script(two_weeks)
            << "# Work summary\n\n## 2024, Week 11\n\n### 2024-03-12\n\n - A: 1:25:00\n"
               " - B: 0:00:00\n\n### 2024-03-11\n\n - C: 1 day, 1:01:01\n\n## 2024, Week 10\n\n"
               "### 2024-03-05\n\n - D: 2 days, 0:00:00\n";

        // A name is written as it is: the Markdown list does not escape it.
        QTest::newRow("markdown/bars") << F::Markdown << Script(bars)
                                       << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n"
                                          " - Plan | trip: 0:01:00, in backlogs \"R|D\", \"Home\"\n"
                                          " - a\\|b \\server: 0:01:00\n"
                                          " - two\nlines\r\nthree: 0:01:00, in backlog \"x\ny\"\n";
        QTest::newRow("markdown/backwards")
            << F::Markdown << Script(backwards)
            << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n"
               " - A: 0:00:00\n - B: 0:00:00\n";

        // The constant is the whole expected text, so with no weeks the footer must add nothing to
        // the header.
        QTest::newRow("org/empty") << F::OrgMode << Script(empty_summary) << ORG_HEAD;
        QTest::newRow("org/one") << F::OrgMode << Script(one_of_each)
                                 << ORG_HEAD +
                                        "** 2024, Week 10\n*** 2024-03-05\n"
                                        "- Write docs: 0:50:00, in backlogs \"Home\", \"Work\"\n";
        QTest::newRow("org/two weeks")
            << F::OrgMode << Script(two_weeks)
            << ORG_HEAD + "** 2024, Week 11\n*** 2024-03-12\n- A: 1:25:00\n- B: 0:00:00\n"
                          "*** 2024-03-11\n- C: 1 day, 1:01:01\n** 2024, Week 10\n"
                          "*** 2024-03-05\n- D: 2 days, 0:00:00\n";

        // The heading row and the line under it come even without any items, and the two header
        // flags alone decide which columns there are.
        QTest::newRow("table/empty")
            << F::MarkdownTable << Script(empty_summary)
            << "| Week number | Date | Work item | Time spent | Backlogs |\n"
               "| ----------- | ---- | --------- | ---------- | -------- |\n";
        QTest::newRow("table/one")
            << F::MarkdownTable << Script(one_of_each)
            << "| Week number | Date | Work item | Time spent | Backlogs |\n"
               "| ----------- | ---- | --------- | ---------- | -------- |\n"
               "| 2024, Week 10 | 2024-03-05 | Write docs | 0:50:00 | Home, Work |\n";
        QTest::newRow("table/bare") << F::MarkdownTable << Script(bare)
                                    << "| Week number | Date | Work item |\n"
                                       "| ----------- | ---- | --------- |\n"
                                       "| 2024, Week 10 | 2024-03-05 | Write docs |\n";
        // The first item has an empty list of backlogs. Its cell is still written, as two blanks
        // between bars, so that the row has as many columns as the heading.
        QTest::newRow("table/backlogs only")
            << F::MarkdownTable << Script(backlogs_only)
            << "| Week number | Date | Work item | Backlogs |\n"
               "| ----------- | ---- | --------- | -------- |\n"
               "| 2024, Week 10 | 2024-03-05 | Write docs |  |\n"
               "| 2024, Week 10 | 2024-03-05 | Review plan | Work |\n";
        // Rows repeat week and date, which the work item call does not receive. The formatter must
        // remember them from the latest week and day calls: C takes 2024-03-11, and D takes the
        // new week as well.
        QTest::newRow("table/two weeks")
            << F::MarkdownTable << Script(two_weeks)
            << "| Week number | Date | Work item | Time spent |\n"
               "| ----------- | ---- | --------- | ---------- |\n"
               "| 2024, Week 11 | 2024-03-12 | A | 1:25:00 |\n"
               "| 2024, Week 11 | 2024-03-12 | B | 0:00:00 |\n"
               "| 2024, Week 11 | 2024-03-11 | C | 1 day, 1:01:01 |\n"
               "| 2024, Week 10 | 2024-03-05 | D | 2 days, 0:00:00 |\n";

        // In a cell a bar is escaped (and the backslashes before it doubled, which would
        // otherwise escape each other), a line break is a blank: the row keeps its columns.
        QTest::newRow("table/bars")
            << F::MarkdownTable << Script(bars)
            << "| Week number | Date | Work item | Time spent | Backlogs |\n"
               "| ----------- | ---- | --------- | ---------- | -------- |\n"
               "| 2024, Week 10 | 2024-03-05 | Plan \\| trip | 0:01:00 | R\\|D, Home |\n"
               "| 2024, Week 10 | 2024-03-05 | a\\\\\\|b \\server | 0:01:00 |  |\n"
               "| 2024, Week 10 | 2024-03-05 | two lines three | 0:01:00 | x y |\n";
        QTest::newRow("table/backwards") << F::MarkdownTable << Script(backwards)
                                         << "| Week number | Date | Work item | Time spent |\n"
                                            "| ----------- | ---- | --------- | ---------- |\n"
                                            "| 2024, Week 10 | 2024-03-05 | A | 0:00:00 |\n"
                                            "| 2024, Week 10 | 2024-03-05 | B | 0:00:00 |\n";

        // Nothing at all is written for an empty summary. In the next row the text begins with a
        // line break, which comes with the week and not with the header.
        QTest::newRow("plain/empty") << F::Plaintext << Script(empty_summary) << "";
        QTest::newRow("plain/one") << F::Plaintext << Script(one_of_each)
                                   << "\n*** 2024, Week 10 ***\n\n2024-03-05\n\n"
                                      "Write docs: 0:50:00, in backlogs \"Home\", \"Work\"\n";
        QTest::newRow("plain/two weeks")
            << F::Plaintext << Script(two_weeks)
            << "\n*** 2024, Week 11 ***\n\n2024-03-12\n\nA: 1:25:00\nB: 0:00:00\n\n2024-03-11\n\n"
               "C: 1 day, 1:01:01\n\n*** 2024, Week 10 ***\n\n2024-03-05\n\nD: 2 days, 0:00:00\n";

        QTest::newRow("plain/backwards") << F::Plaintext << Script(backwards)
                                         << "\n*** 2024, Week 10 ***\n\n2024-03-05\n\n"
                                            "A: 0:00:00\nB: 0:00:00\n";

        // CSV lines end in CR LF, the heading line included, unlike the plain line feeds of the
        // formats above.
        QTest::newRow("csv/empty") << F::Csv << Script(empty_summary)
                                   << "Week number,Date,Work item,Time spent,Backlogs\r\n";
        // The backlogs field holds the text "Home", "Work" with its own quotes. Quoting the field
        // doubles each of them and adds an outer pair, hence three quotes at both ends.
        QTest::newRow("csv/one")
            << F::Csv << Script(one_of_each)
            << "Week number,Date,Work item,Time spent,Backlogs\r\n"
               "\"2024, Week 10\",2024-03-05,Write docs,0:50:00,\"\"\"Home\"\", \"\"Work\"\"\"\r\n";
        QTest::newRow("csv/bare") << F::Csv << Script(bare)
                                  << "Week number,Date,Work item\r\n"
                                     "\"2024, Week 10\",2024-03-05,Write docs\r\n";
        // The first item's line ends in a comma: the empty field is written with nothing in it,
        // not even quotes.
        QTest::newRow("csv/backlogs only")
            << F::Csv << Script(backlogs_only)
            << "Week number,Date,Work item,Backlogs\r\n"
               "\"2024, Week 10\",2024-03-05,Write docs,\r\n"
               "\"2024, Week 10\",2024-03-05,Review plan,\"\"\"Work\"\"\"\r\n";
        // A duration is quoted when it reaches a day, because "1 day, 1:01:01" contains a comma;
        // 1:25:00 stays bare.
        QTest::newRow("csv/two weeks") << F::Csv << Script(two_weeks)
                                       << "Week number,Date,Work item,Time spent\r\n"
                                          "\"2024, Week 11\",2024-03-12,A,1:25:00\r\n"
                                          "\"2024, Week 11\",2024-03-12,B,0:00:00\r\n"
                                          "\"2024, Week 11\",2024-03-11,C,\"1 day, 1:01:01\"\r\n"
                                          "\"2024, Week 10\",2024-03-05,D,\"2 days, 0:00:00\"\r\n";

        QTest::newRow("csv/backwards") << F::Csv << Script(backwards)
                                       << "Week number,Date,Work item,Time spent\r\n"
                                          "\"2024, Week 10\",2024-03-05,A,0:00:00\r\n"
                                          "\"2024, Week 10\",2024-03-05,B,0:00:00\r\n";

        // The "weeks" object is present even when it is empty, and no line break follows the
        // closing brace.
        QTest::newRow("json/empty") << F::Json << Script(empty_summary) << "{\n  \"weeks\": {}\n}";
        // Line breaks and indentation inside a raw string are part of the expected text, so these
        // lines must not be indented along with the code around them.
        QTest::newRow("json/one") << F::Json << Script(one_of_each) << R"({
  "weeks": {
    "2024, Week 10": {
      "2024-03-05": [
        {
          "title": "Write docs",
          "duration": "0:50:00",
          "backlogs": [
            "Home",
            "Work"
          ]
        }
      ]
    }
  }
})";
        QTest::newRow("json/bare") << F::Json << Script(bare) << R"({
  "weeks": {
    "2024, Week 10": {
      "2024-03-05": [
        {
          "title": "Write docs"
        }
      ]
    }
  }
})";
        QTest::newRow("json/backlogs only") << F::Json << Script(backlogs_only) << R"({
  "weeks": {
    "2024, Week 10": {
      "2024-03-05": [
        {
          "title": "Write docs",
          "backlogs": []
        },
        {
          "title": "Review plan",
          "backlogs": [
            "Work"
          ]
        }
      ]
    }
  }
})";
        // The keys stand in the order of the calls, Week 11 before Week 10 and title before
        // duration. A JSON object type that sorts its keys cannot produce this.
        QTest::newRow("json/two weeks") << F::Json << Script(two_weeks) << R"({
  "weeks": {
    "2024, Week 11": {
      "2024-03-12": [
        {
          "title": "A",
          "duration": "1:25:00"
        },
        {
          "title": "B",
          "duration": "0:00:00"
        }
      ],
      "2024-03-11": [
        {
          "title": "C",
          "duration": "1 day, 1:01:01"
        }
      ]
    },
    "2024, Week 10": {
      "2024-03-05": [
        {
          "title": "D",
          "duration": "2 days, 0:00:00"
        }
      ]
    }
  }
})";
        // A week without days is an empty object, a day without items an empty array: the kind of
        // the empty value still tells the two levels apart.
        QTest::newRow("json/hollow") << F::Json << Script(hollow) << R"({
  "weeks": {
    "2024, Week 11": {},
    "2024, Week 10": {
      "2024-03-05": []
    }
  }
})";

        // The declaration uses single quotes, the attributes elsewhere double ones. An element
        // without children closes itself, with a blank before the slash, and no line break ends
        // the text.
        QTest::newRow("xml/empty") << F::Xml << Script(empty_summary)
                                   << "<?xml version='1.0' encoding='UTF-8'?>\n<weeks />";
        QTest::newRow("xml/one") << F::Xml << Script(one_of_each)
                                 << R"(<?xml version='1.0' encoding='UTF-8'?>
<weeks>
  <week name="2024, Week 10">
    <day date="2024-03-05">
      <item title="Write docs" duration="0:50:00">
        <backlogs>
          <backlog title="Home" />
          <backlog title="Work" />
        </backlogs>
      </item>
    </day>
  </week>
</weeks>)";
        // The empty list of the first item leaves no trace here: there is no empty backlogs
        // element, whereas JSON writes an empty array for the same call.
        QTest::newRow("xml/backlogs only")
            << F::Xml << Script(backlogs_only) << R"(<?xml version='1.0' encoding='UTF-8'?>
<weeks>
  <week name="2024, Week 10">
    <day date="2024-03-05">
      <item title="Write docs" />
      <item title="Review plan">
        <backlogs>
          <backlog title="Work" />
        </backlogs>
      </item>
    </day>
  </week>
</weeks>)";
        QTest::newRow("xml/two weeks")
            << F::Xml << Script(two_weeks) << R"(<?xml version='1.0' encoding='UTF-8'?>
<weeks>
  <week name="2024, Week 11">
    <day date="2024-03-12">
      <item title="A" duration="1:25:00" />
      <item title="B" duration="0:00:00" />
    </day>
    <day date="2024-03-11">
      <item title="C" duration="1 day, 1:01:01" />
    </day>
  </week>
  <week name="2024, Week 10">
    <day date="2024-03-05">
      <item title="D" duration="2 days, 0:00:00" />
    </day>
  </week>
</weeks>)";
        QTest::newRow("xml/hollow")
            << F::Xml << Script(hollow) << R"(<?xml version='1.0' encoding='UTF-8'?>
<weeks>
  <week name="2024, Week 11" />
  <week name="2024, Week 10">
    <day date="2024-03-05" />
  </week>
</weeks>)";
    }
    void summary() {
        QFETCH(SummaryFormat, format);
        QFETCH(Script, script);
        QFETCH(QString, text);
        // Noon on 2024-03-07 gives the date in ORG_HEAD. The clock is declared before the
        // override, so it is destroyed after it and outlives its use.
        FakeClock clock(Timestamp::from_utc(2024, 3, 7, 12));
        ClockOverride use(clock);
        const auto formatter = Formatter::create(format);
        QCOMPARE(script(*formatter), text);
    }

    // For a view that renders the Markdown, every name is escaped to show as typed (what Qt
    // shows of it is tested with the window); the rest is written as for a file.
    void for_a_view_data() {
        QTest::addColumn<SummaryFormat>("format");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("text");
        using F = SummaryFormat;
        // Here each backslash is doubled and each bar gets one in front, so a\|b \server becomes
        // a\\\|b \\server. Line breaks turn into blanks, with CR LF as a single blank: "two lines
        // three".
        QTest::newRow("markdown/bars")
            << F::Markdown << Script(bars)
            << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n"
               " - Plan \\| trip: 0:01:00, in backlogs \"R\\|D\", \"Home\"\n"
               " - a\\\\\\|b \\\\server: 0:01:00\n"
               " - two lines three: 0:01:00, in backlog \"x y\"\n";
        // Nothing in these names needs escaping, and the text equals the one for a file. The
        // quotes, colons and dates that the formatter adds stay unescaped.
        QTest::newRow("markdown/one") << F::Markdown << Script(one_of_each)
                                      << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-05\n\n"
                                         " - Write docs: 0:50:00, in backlogs \"Home\", \"Work\"\n";
        // Compared with the table for a file, the one difference is the backslash before "server":
        // it is doubled here and left single there.
        QTest::newRow("table/bars")
            << F::MarkdownTable << Script(bars)
            << "| Week number | Date | Work item | Time spent | Backlogs |\n"
               "| ----------- | ---- | --------- | ---------- | -------- |\n"
               "| 2024, Week 10 | 2024-03-05 | Plan \\| trip | 0:01:00 | R\\|D, Home |\n"
               "| 2024, Week 10 | 2024-03-05 | a\\\\\\|b \\\\server | 0:01:00 |  |\n"
               "| 2024, Week 10 | 2024-03-05 | two lines three | 0:01:00 | x y |\n";
        QTest::newRow("plain text is written as for a file")
            << F::Plaintext << Script(bars)
            << "\n*** 2024, Week 10 ***\n\n2024-03-05\n\n"
               "Plan | trip: 0:01:00, in backlogs \"R|D\", \"Home\"\n"
               "a\\|b \\server: 0:01:00\n"
               "two\nlines\r\nthree: 0:01:00, in backlog \"x\ny\"\n";
    }
    void for_a_view() {
        QFETCH(SummaryFormat, format);
        QFETCH(Script, script);
        QFETCH(QString, text);
        // No fake clock is set, since no row of this test writes the current date. A row for Org
        // mode would need one.
        QCOMPARE(script(*Formatter::create(format, SummaryUse::Rendered)), text);
    }

    // Names with characters that mean something in a format: the Markdown table keeps a name to
    // its cell, CSV, JSON and XML escape, the other formats write it unchanged.
    void escaping_data() {
        QTest::addColumn<SummaryFormat>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        using F = SummaryFormat;
        // Quotes, a comma, angle brackets, an ampersand, apostrophes, a letter beyond ASCII, three
        // kinds of white space and Markdown signs share one name, so a single row per format shows
        // what it does with each.
        const QString tricky = QString::fromUtf8("a \"b\", <c> & 'd'\u00e9\n\t\r|*#");
        QTest::newRow("markdown inserts unchanged")
            << F::Markdown << tricky << " - " + tricky + "\n";
        // The line feed and the carriage return each become a blank, while the tab between them
        // stays, hence blank, tab, blank before the escaped bar.
        QTest::newRow("markdown table keeps the name to its cell")
            << F::MarkdownTable << tricky
            << QString::fromUtf8("| a \"b\", <c> & 'd'\u00e9 \t \\|*# |\n");
        // The expected field is worked out from the name: the quotes are doubled in a copy,
        // because replace() changes the string it is called on. The line breaks stay inside the
        // quoted field as they are.
        QTest::newRow("csv quotes and doubles")
            << F::Csv << tricky
            << "\"" + QString(tricky).replace(u'"', QStringLiteral("\"\"")) + "\"\r\n";
        // A semicolon, a blank and an apostrophe are no reason to quote a field.
        QTest::newRow("csv leaves a plain name alone") << F::Csv << "x;y z'"
                                                       << "x;y z'\r\n";
        QTest::newRow("json escapes, ASCII only")
            << F::Json << tricky << "\"title\": \"a \\\"b\\\", <c> & 'd'\\u00e9\\n\\t\\r|*#\"";
        QTest::newRow("json beyond the BMP") << F::Json << QString::fromUtf8("\U0001F600\u007f")
                                             << "\"title\": \"\\ud83d\\ude00\\u007f\"";
        // Line feed, tab and carriage return are written as character references, because an XML
        // reader turns the raw characters into blanks inside an attribute value.
        QTest::newRow("xml escapes attributes, keeps apostrophes and non-ASCII")
            << F::Xml << tricky
            << QString::fromUtf8("<item title=\"a &quot;b&quot;, &lt;c&gt; &amp; "
                                 "'d'\u00e9&#10;&#09;&#13;|*#\" />");
    }
    void escaping() {
        QFETCH(SummaryFormat, format);
        QFETCH(QString, name);
        QFETCH(QString, written);
        const auto f = Formatter::create(format);
        QString out = f->header(false, false);
        out += f->week(W10);
        out += f->day(D05);
        // The row is also kept on its own, since the CSV check looks at the end of this one line.
        const QString row = f->workitem(name);
        out += row;
        out += f->footer();
        // With both flags off the name is the last CSV field, so the row must end with it and its
        // CR LF. For the other formats the whole output is searched, whichever call produced the
        // text. A failure prints the text that was searched.
        if (format == SummaryFormat::Csv)
            QVERIFY2(row.endsWith(written), qPrintable(row));
        else
            QVERIFY2(out.contains(written), qPrintable(out));
    }

    void org_date_is_the_local_date_of_the_call() {
        // 23:30 UTC is already the next day two hours east of UTC.
        FakeClock clock(Timestamp::from_utc(2024, 3, 7, 23, 30), QTimeZone(2 * 3600));
        ClockOverride use(clock);
        // The time 23:30 plus two hours is 01:30 on the 8th, so a date taken in UTC would give
        // 2024-03-07 and fail. The header alone is enough, as the date is part of it.
        QVERIFY(Formatter::create(SummaryFormat::OrgMode)
                    ->header(false, false)
                    .contains(QStringLiteral("#+date:   2024-03-08\n")));
    }
};

// Text formatting needs no window system, so this main function creates a QCoreApplication and the
// tests run without a display.
QTEST_GUILESS_MAIN(TestSummaryFormatters)
#include "tst_summary_formatters.moc"
