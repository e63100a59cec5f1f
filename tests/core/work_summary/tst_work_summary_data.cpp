/*
 * Checks the data side of the work summary: filing work from a tree into a DayMap, choosing days
 * by period name, printing them, and the helpers for week keys, format names, stored options and
 * file URLs. The extraction tests build a tree through SummaryFixture and compare the lines that
 * listing() makes of the result, while the formatting tests fill a DayMap by hand. Qt Test pairs a
 * slot with the one of the same name plus _data, and QFETCH finds columns by name, so either has
 * to be renamed in both places.
 */
#include "lw/core/work_summary/work_summary.h"

#include "tests/core/work_summary/summary_fixture.h"

#include <QTest>

// Table columns carry these types inside a QVariant, which needs the declaration; the macro
// specialises a Qt template, so it stays at global scope.
Q_DECLARE_METATYPE(lw::SummaryFormat)
Q_DECLARE_METATYPE(lw::SummaryOptions)

using namespace lw;
using lw::test::SummaryFixture;

namespace {

Timestamp utc(int month, int day, int hour, int minute = 0) {
    return Timestamp::from_utc(2024, month, day, hour, minute);
}

/// "date name seconds backlog|backlog" per entry, dates in order, names in the day's order.
QStringList listing(const DayMap& days) {
    QStringList out;
    for (const auto& [date, work] : days)
        for (const QString& name : work.names) {
            const DayEntry& entry = work.entries[name];
            // Date and name go in through one arg call, but the later calls replace the lowest
            // marker left in the text, so a name must not hold a percent sign followed by a digit.
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(date.toString(Qt::ISODate), name)
                       .arg(entry.spent.total_seconds())
                       .arg(entry.backlogs.join(u'|'));
        }
    return out;
}

QDate date(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

class TestWorkSummaryData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_tree_gives_no_days() {
        SummaryFixture f;
        QVERIFY(extract_day_map(*f.source).empty());
    }

    // Work is filed under the local date of the instant in the clock's zone.
    void local_date_of_each_instant_data() {
        QTest::addColumn<int>("offset_hours");
        QTest::addColumn<QStringList>("days");
        // A pomodoro finished at 22:30 UTC on the 5th, another at 03:00 UTC on the 7th.
        QTest::newRow("UTC") << 0
                             << QStringList{"2024-03-05 Late 1500 Work",
                                            "2024-03-07 Early 1500 Work"};
        // At +2 hours the end at 22:30 UTC on the 5th is 00:30 on the 6th, while 03:00 on the 7th
        // becomes 05:00 on the same day.
        QTest::newRow("two hours east: the evening is the next day")
            << 2 << QStringList{"2024-03-06 Late 1500 Work", "2024-03-07 Early 1500 Work"};
        QTest::newRow("five hours west: the early hours are the day before")
            << -5 << QStringList{"2024-03-05 Late 1500 Work", "2024-03-06 Early 1500 Work"};
    }
    void local_date_of_each_instant() {
        QFETCH(int, offset_hours);
        QFETCH(QStringList, days);
        SummaryFixture f(QTimeZone(offset_hours * 3600));
        f.backlog("b", "Work", utc(3, 1, 8));
        f.workitem("late", "b", "Late", utc(3, 1, 8));
        f.workitem("early", "b", "Early", utc(3, 1, 8));
        // The times passed are starts: with 1500 seconds of work and 300 of rest, 22:00 ends at
        // 22:30 and 02:30 ends at 03:00.
        f.finished_pomodoro("late", utc(3, 5, 22));
        f.finished_pomodoro("early", utc(3, 7, 2, 30));
        QCOMPARE(listing(extract_day_map(*f.source)), days);
    }

    // One tree holds the cases side by side, so the expected list also pins how they merge: on
    // each day, items of one name become one line, with their seconds added up and each backlog
    // name given once.
    void what_counts_and_where() {
        SummaryFixture f;
        f.backlog("w", "Work", utc(3, 1, 8));
        f.backlog("h", "Home", utc(3, 1, 8));
        f.backlog("w2", "Work", utc(3, 1, 8));
        // Completed without any finished pomodoro: listed with no time.
        f.workitem("plan", "w", "Plan", utc(3, 1, 9));
        f.complete("plan", utc(3, 4, 10));
        // Finished pomodoros on two dates, never completed.
        f.workitem("docs", "w", "Docs", utc(3, 1, 9));
        f.finished_pomodoro("docs", utc(3, 4, 11));
        // The 600 is the work time in place of the usual 1500, so Docs on the 4th adds up to 1500
        // + 600 = 2100 seconds; the 60 is not counted.
        f.finished_pomodoro("docs", utc(3, 4, 12), 600, 60);
        f.finished_pomodoro("docs", utc(3, 5, 11));
        // The same name in two backlogs, and in a third backlog also named "Work".
        f.workitem("mail1", "h", "Mail", utc(3, 1, 9));
        f.workitem("mail2", "w", "Mail", utc(3, 1, 9));
        f.workitem("mail3", "w2", "Mail", utc(3, 1, 9));
        f.finished_pomodoro("mail1", utc(3, 5, 13));
        f.finished_pomodoro("mail2", utc(3, 5, 14));
        // Three times 1500 gives Mail its 4500 seconds, and the two backlogs called Work show as
        // one in "Home|Work".
        f.finished_pomodoro("mail3", utc(3, 5, 15));
        // The canceled work item is listed on its last change.
        f.workitem("drop", "h", "Dropped", utc(3, 1, 9));
        f.complete("drop", utc(3, 5, 15, 45), "canceled");
        // A pomodoro left resting adds nothing (the last command: a later one would ring it
        // through to its end).
        f.workitem("rest", "h", "Resting", utc(3, 1, 9));
        f.run<AddPomodoroStrategy>({"rest", "1"}, utc(3, 5, 16));
        f.run<StartTimerStrategy>({"rest", "1500", "300"}, utc(3, 5, 16));
        // 16:25 is 1500 seconds after the start, so this ring ends the work and leaves the
        // 300-second rest open.
        f.ring(utc(3, 5, 16, 25));

        QCOMPARE(listing(extract_day_map(*f.source)).join(u'\n'),
                 QStringList({"2024-03-04 Plan 0 Work", "2024-03-04 Docs 2100 Work",
                              "2024-03-05 Docs 1500 Work", "2024-03-05 Mail 4500 Home|Work",
                              "2024-03-05 Dropped 0 Home"})
                     .join(u'\n'));
    }

    // A pomodoro whose work runs backwards (a clock set back) counts for no time, and takes
    // nothing off the item's other work that day.
    void work_that_runs_backwards_counts_for_no_time() {
        SummaryFixture f;
        f.backlog("b", "Work", utc(3, 1, 8));
        f.workitem("w", "b", "Back", utc(3, 1, 8));
        f.finished_pomodoro("w", utc(3, 5, 9));
        // Work of -90 seconds on the same day must leave the total at 1500, not 1410.
        f.finished_pomodoro("w", utc(3, 5, 11), -90, 300);
        const DayMap days = extract_day_map(*f.source);
        QCOMPARE(listing(days), QStringList{"2024-03-05 Back 1500 Work"});
        // Alone on the 6th, the same negative span still puts the item on that day's list, with 0
        // seconds and not -90.
        f.finished_pomodoro("w", utc(3, 6, 11), -90, 300);
        QCOMPARE(listing(extract_day_map(*f.source)),
                 (QStringList{"2024-03-05 Back 1500 Work", "2024-03-06 Back 0 Work"}));
    }

    void periods_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // The days from `first` to `last` are selected, the day before and after are not.
        QTest::newRow("today") << "Today" << date("2024-03-06") << date("2024-03-06")
                               << date("2024-03-06");
        QTest::newRow("yesterday across a month")
            << "Yesterday" << date("2024-03-01") << date("2024-02-29") << date("2024-02-29");
        QTest::newRow("last working day on a Sunday")
            << "Last working day (Mon - Fri)" << date("2024-03-10") << date("2024-03-08")
            << date("2024-03-08");
        QTest::newRow("last working day on a Saturday")
            << "Last working day (Mon - Fri)" << date("2024-03-09") << date("2024-03-08")
            << date("2024-03-08");
        // A weekday counts as its own last working day: Monday the 11th selects itself and not the
        // Friday before.
        QTest::newRow("last working day on a Monday")
            << "Last working day (Mon - Fri)" << date("2024-03-11") << date("2024-03-11")
            << date("2024-03-11");
        QTest::newRow("this week in ISO week 1")
            << "This week" << date("2021-01-06") << date("2021-01-04") << date("2021-01-10");
        QTest::newRow("previous week across the year")
            << "Previous week" << date("2021-01-06") << date("2020-12-28") << date("2021-01-03");
        QTest::newRow("previous week on a Monday")
            << "Previous week" << date("2024-03-11") << date("2024-03-04") << date("2024-03-10");
        // On a Sunday the day six days back is still in the current week.
        QTest::newRow("previous week on a Sunday")
            << "Previous week" << date("2024-03-17") << date("2024-03-04") << date("2024-03-10");
    }
    void periods() {
        QFETCH(QString, period);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // Trying one day beyond each end fixes both edges; the loop alone would also pass for a
        // period that selects everything.
        QVERIFY(!period_selects(period, first.addDays(-1), today));
        for (QDate d = first; d <= last; d = d.addDays(1))
            QVERIFY2(period_selects(period, d, today), qPrintable(d.toString(Qt::ISODate)));
        QVERIFY(!period_selects(period, last.addDays(1), today));
    }

    // A name that matches no period acts like "Everything", so an unknown name widens the summary
    // instead of emptying it.
    void everything_and_unknown_names_select_every_day() {
        for (const QString& name : {QStringLiteral("Everything"), QStringLiteral("Next year")})
            QVERIFY(period_selects(name, date("1999-01-01"), date("2024-03-06")));
    }

    // The year in the key is that of the ISO week, which is set by the week's Thursday. Monday
    // 2024-12-30 goes with Thursday 2025-01-02, hence week 1 of 2025; Sunday 2021-01-03 goes with
    // Thursday 2020-12-31, hence week 53 of 2020.
    void week_keys_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("key");
        QTest::newRow("leading zero") << date("2024-02-01") << "2024, Week 05";
        QTest::newRow("two digits") << date("2025-03-20") << "2025, Week 12";
        QTest::newRow("end of December in the next ISO year")
            << date("2024-12-30") << "2025, Week 01";
        QTest::newRow("start of January in the previous ISO year")
            << date("2021-01-03") << "2020, Week 53";
    }
    void week_keys() {
        QFETCH(QDate, day);
        QFETCH(QString, key);
        QCOMPARE(week_key(day), key);
    }

    // The days go in out of order and print from the newest down. The headings follow the ISO
    // week, so 30 and 31 December 2024 stand under "2025, Week 01" beside 2 January. Names within
    // a day keep the order of their entry() calls, so "Second" comes after the item added before
    // it.
    void summary_groups_newest_first() {
        DayMap days;
        for (const char* d : {"2024-12-30", "2025-01-02", "2024-12-23", "2024-12-31"})
            days[date(d)].entry(QStringLiteral("Item ") + QLatin1String(d));
        days[date("2024-12-31")].entry(QStringLiteral("Second"));
        QCOMPARE(format_summary(days, "Everything", "Plaintext", false, false, date("2025-01-02")),
                 QStringLiteral("\n*** 2025, Week 01 ***\n\n2025-01-02\n\nItem 2025-01-02\n\n"
                                "2024-12-31\n\nItem 2024-12-31\nSecond\n\n2024-12-30\n\n"
                                "Item 2024-12-30\n\n*** 2024, Week 52 ***\n\n2024-12-23\n\n"
                                "Item 2024-12-23\n"));
    }

    // The week key holds a comma, so CSV quotes it. The backlog text itself has quotes around
    // Work, which CSV doubles inside its own pair, giving three on each side; 1500 seconds print
    // as 0:25:00.
    void summary_passes_values_only_when_asked_data() {
        QTest::addColumn<bool>("durations");
        QTest::addColumn<bool>("backlogs");
        QTest::addColumn<QString>("row");
        QTest::newRow("neither") << false << false << "\"2024, Week 10\",2024-03-05,Docs\r\n";
        QTest::newRow("backlogs") << false << true
                                  << "\"2024, Week 10\",2024-03-05,Docs,\"\"\"Work\"\"\"\r\n";
        QTest::newRow("both") << true << true
                              << "\"2024, Week 10\",2024-03-05,Docs,0:25:00,\"\"\"Work\"\"\"\r\n";
    }
    void summary_passes_values_only_when_asked() {
        QFETCH(bool, durations);
        QFETCH(bool, backlogs);
        QFETCH(QString, row);
        DayMap days;
        DayEntry& entry = days[date("2024-03-05")].entry(QStringLiteral("Docs"));
        entry.spent = TimeSpan::from_seconds(1500);
        entry.backlogs = QStringList{QStringLiteral("Work")};
        const QString text =
            format_summary(days, "Everything", "CSV", durations, backlogs, date("2024-03-06"));
        // Two line ends mean a header and one data row.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 2);
        QVERIFY2(text.endsWith(row), qPrintable(text));
    }

    void nothing_selected_gives_header_and_footer() {
        DayMap days;
        days[date("2024-03-05")].entry(QStringLiteral("Docs"));
        // The one entry lies on the 5th and "Today" is the 6th, so the map has content but the
        // selection is empty; the second check starts from an empty map. Both still print the
        // frame of the format.
        QCOMPARE(format_summary(days, "Today", "JSON", false, false, date("2024-03-06")),
                 QStringLiteral("{\n  \"weeks\": {}\n}"));
        QCOMPARE(format_summary({}, "Everything", "Markdown", true, true, date("2024-03-06")),
                 QStringLiteral("# Work summary\n"));
    }

    void format_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SummaryFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("rendered");
        using F = SummaryFormat;
        QTest::newRow("Markdown") << "Markdown" << F::Markdown << "md" << false;
        QTest::newRow("Markdown table") << "Markdown table" << F::MarkdownTable << "md" << false;
        QTest::newRow("Org") << "Emacs Org Mode" << F::OrgMode << "org" << false;
        QTest::newRow("Formatted") << "Formatted" << F::Markdown << "md" << true;
        QTest::newRow("Formatted table") << "Formatted table" << F::MarkdownTable << "md" << true;
        QTest::newRow("Plaintext") << "Plaintext" << F::Plaintext << "txt" << false;
        QTest::newRow("CSV") << "CSV" << F::Csv << "csv" << false;
        QTest::newRow("JSON") << "JSON" << F::Json << "json" << false;
        QTest::newRow("XML") << "XML" << F::Xml << "xml" << false;
        QTest::newRow("no current entry") << "" << F::Plaintext << "txt" << false;
    }
    void format_names() {
        QFETCH(QString, name);
        QFETCH(SummaryFormat, format);
        QFETCH(QString, extension);
        QFETCH(bool, rendered);
        QCOMPARE(summary_format_of(name), format);
        QCOMPARE(summary_file_extension(name), extension);
        QCOMPARE(is_rendered_format(name), rendered);
        // The empty name falls back to Plaintext without being one of the offered names, so the
        // list check skips it.
        if (!name.isEmpty())
            QVERIFY(summary_format_names().contains(name));
    }

    // Bad members and bad text are told apart: a member of the wrong type quietly takes its
    // default, while text that is not a JSON object also sets the problem message.
    void options_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<SummaryOptions>("options");
        QTest::addColumn<bool>("problem");
        QTest::newRow("default") << "{}" << SummaryOptions{} << false;
        QTest::newRow("all four")
            << R"({"format": 3, "period": 5, "durations": true, "backlogs": true})"
            << SummaryOptions{3, 5, true, true} << false;
        QTest::newRow("extra member ignored")
            << R"({"period": 2, "zoom": 9})" << SummaryOptions{0, 2, false, false} << false;
        QTest::newRow("outside the lists")
            << R"({"format": 99, "period": -1})" << SummaryOptions{99, -1, false, false} << false;
        // 99 and -1 are kept as stored in the row above, but 99999999999 does not fit a 32-bit int
        // and -7 lies below -1, and both come out as -1.
        QTest::newRow("far outside") << R"({"format": 99999999999, "period": -7})"
                                     << SummaryOptions{-1, -1, false, false} << false;
        QTest::newRow("wrong types take defaults")
            << R"({"format": "3", "period": 1.5, "durations": 1, "backlogs": null})"
            << SummaryOptions{} << false;
        QTest::newRow("not JSON") << "{format: 3" << SummaryOptions{} << true;
        QTest::newRow("not an object") << "[3, 1]" << SummaryOptions{} << true;
        QTest::newRow("empty text") << "" << SummaryOptions{} << true;
    }
    void options() {
        QFETCH(QString, stored);
        QFETCH(SummaryOptions, options);
        QFETCH(bool, problem);
        QString why;
        QCOMPARE(parse_summary_options(stored, &why), options);
        QCOMPARE(!why.isEmpty(), problem);
    }

    // The whole text is compared, so member order and spacing are part of the stored form, and
    // numbers such as 7 or -1 are written unchanged.
    void options_written_form() {
        QCOMPARE(
            summary_options_text({7, -1, true, false}),
            QStringLiteral(R"({"format": 7, "period": -1, "durations": true, "backlogs": false})"));
    }

    // ASCII letters, digits, slashes and the marks - . _ ~ stay; the other characters in the first
    // three rows become percent codes of their UTF-8 bytes, so U+00EB gives %C3%AB. A drive path
    // gets an extra slash in front, keeps its colon and has its backslashes turned round.
    void file_urls_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "/tmp/work-summary.md"
                               << "file:///tmp/work-summary.md";
        QTest::newRow("blank, hash, plus, percent") << "/tmp/a b#c+d%e.csv"
                                                    << "file:///tmp/a%20b%23c%2Bd%25e.csv";
        QTest::newRow("non-ASCII as UTF-8 bytes")
            << QString::fromUtf8("/home/Zo\u00eb/r\u00e9sum\u00e9~x_y.txt")
            << "file:///home/Zo%C3%AB/r%C3%A9sum%C3%A9~x_y.txt";
        QTest::newRow("drive letter") << "C:\\Users\\me\\s.md"
                                      << "file:///C:/Users/me/s.md";
    }
    void file_urls() {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(file_url_text(path), url);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow the class,
// because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkSummaryData)
#include "tst_work_summary_data.moc"
