// The statistics window's calendar arithmetic, without a window: snapping, period lengths,
// navigation steps, and the shown windows with their bucket labels, across month ends, year
// ends, an ISO year of 53 weeks and changes of the UTC offset.

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/desktop/stats_window/stats_window.h"

#include <QSet>
#include <QTest>

using namespace lw;

namespace {

// Used where a test needs some valid zone but no expected value depends on it, as in the refusal
// of an unknown period. The rows of `spans_data` name their zones as text instead, so that the
// zone can vary from row to row.
const QTimeZone PARIS("Europe/Paris");

/// A local date-time at a fixed offset, written "2024-03-15 14:37:12.500 +01:00".
QDateTime at(const QString& text) {
    // The text splits at its spaces into date, time and offset, so the offset is the third section
    // and has to be separated by exactly one space.
    const QString offset = text.section(u' ', 2, 2);
    // The sign is read apart from the digits and applied to hours and minutes together: "-05:00"
    // gives -1 * (5 * 3600 + 0) = -18000 seconds. Parsing "-00" as a number would lose the sign.
    const int sign = offset.startsWith(u'-') ? -1 : 1;
    const int seconds = sign * (offset.mid(1, 2).toInt() * 3600 + offset.mid(4, 2).toInt() * 60);
    const QString stamp = text.section(u' ', 0, 1);
    // Milliseconds are optional in the rows: "14:37:12.500" matches this first format, while
    // "08:00:00" fails it and is parsed by the second attempt below.
    QDateTime local = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!local.isValid())
        local = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A mistyped row ends the whole test program here, rather than passing an invalid date on to a
    // comparison that could mislead.
    if (!local.isValid())
        qFatal("bad date-time %s", qPrintable(text));
    // Parsing yields a value in the machine's own time zone. Taking just its date and time and
    // attaching the written offset keeps the wall time of the text, whatever zone the test runs
    // in.
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, seconds);
}

// The reverse of `at`, except that milliseconds are written even when zero, which is why expected
// values in the rows end in ".000". An offset of -18000 seconds comes out as "-05:00": the sign is
// chosen first, then hours and minutes are taken from the absolute value and padded to two digits.
QString text_of(const QDateTime& date) {
    const int offset = date.offsetFromUtc();
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" %1%2:%3")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Integer division cuts toward zero, so a span of 31 days and an hour would also read as 31. A
// caller that needs whole days must check the remainder itself, as `time_delta` does.
qint64 days(TimeSpan span) {
    return span.microseconds() / 86'400'000'000LL;
}

/// The instant of a local wall time in `zone`, as UTC text.
QString utc_text(Timestamp when) {
    return when.to_text();
}

} // namespace

// Calls the calendar functions on the `StatsWindow` class itself, with dates written as text. A
// slot whose name ends in `_data` fills the table for the slot of the same name without that
// ending, which Qt Test then runs once per row. The names and types in `QFETCH` must therefore
// match the columns, or the test aborts at run time.
class TestStatsPeriods : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With `start` true a date is snapped to the beginning of its unit, with false to the end. The
    // unit is the hour for "day" and the calendar day for "week" and "month", while "year" and
    // "month6" first move to the last day of the date's month.
    void drop_time_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("expected");
        const QString d = QStringLiteral("2024-03-15 14:37:12.500 +01:00");
        QTest::newRow("day start") << d << "day" << true << "2024-03-15 14:00:00.000 +01:00";
        // The end of an hour is its last minute with the seconds at zero, 14:59:00, unlike the
        // ends of days below, which go to 23:59:59. In both cases the milliseconds are cleared.
        QTest::newRow("day end at :59:00")
            << d << "day" << false << "2024-03-15 14:59:00.000 +01:00";
        QTest::newRow("week start") << d << "week" << true << "2024-03-15 00:00:00.000 +01:00";
        QTest::newRow("week end") << d << "week" << false << "2024-03-15 23:59:59.000 +01:00";
        QTest::newRow("month start") << d << "month" << true << "2024-03-15 00:00:00.000 +01:00";
        QTest::newRow("month end") << d << "month" << false << "2024-03-15 23:59:59.000 +01:00";
        // Even the start moves forward to the month's last day: 15 March becomes 31 March at
        // midnight, not 1 March. Start and end differ just in the time of day.
        QTest::newRow("year start: last day")
            << d << "year" << true << "2024-03-31 00:00:00.000 +01:00";
        QTest::newRow("year end") << d << "year" << false << "2024-03-31 23:59:59.000 +01:00";
        QTest::newRow("month6 start") << d << "month6" << true << "2024-03-31 00:00:00.000 +01:00";
        // For "month6" the flag makes no difference: both calls give midnight at the beginning of
        // the month's last day. `spans_data` feeds such a midnight in and still expects that whole
        // day inside the window.
        QTest::newRow("month6 end is its start")
            << d << "month6" << false << "2024-03-31 00:00:00.000 +01:00";
        // The last day depends on the year: 10 February goes to the 29th in 2024 and to the 28th
        // in 2023, in the next row.
        QTest::newRow("year in a leap February")
            << "2024-02-10 08:00:00 +01:00"
            << "year" << false << "2024-02-29 23:59:59.000 +01:00";
        QTest::newRow("year in a common February")
            << "2023-02-10 08:00:00 -05:00"
            << "year" << false << "2023-02-28 23:59:59.000 -05:00";
        // Paris is back at +01:00 by this evening, yet the result stays at +02:00. The function
        // receives no zone, so the offset that came with the date is the one it can keep.
        QTest::newRow("offset kept, not the zone's")
            << "2024-10-27 23:30:00 +02:00"
            << "week" << true << "2024-10-27 00:00:00.000 +02:00";
    }
    void drop_time() {
        QFETCH(QString, date);
        QFETCH(QString, period);
        QFETCH(bool, start);
        QFETCH(QString, expected);
        // Text is compared instead of the date-times because `QDateTime` equality looks at the
        // instant: 14:00 +01:00 equals 13:00 +00:00, so a wrong offset could pass unnoticed.
        QCOMPARE(text_of(StatsWindow::_drop_time(at(date), period, start)), expected);
    }

    // Expected lengths are signed whole days, negative when `left` is true. Months differ in
    // length, so the result depends on the date and on the direction, and a step back need not
    // undo a step forward.
    void time_delta_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("left");
        QTest::addColumn<qint64>("days");
        // A target month that is too short cuts the day: 31 March goes back to 29 February, 31
        // days earlier, and not to an overflowed date in March.
        QTest::newRow("month back from 31 March: 29 February")
            << "month"
            << "2024-03-31 12:00:00 +01:00" << true << qint64(-31);
        QTest::newRow("month forward from 31 March: 30 April")
            << "month"
            << "2024-03-31 12:00:00 +01:00" << false << qint64(30);
        QTest::newRow("month forward from 31 January: 29 February")
            << "month"
            << "2024-01-31 12:00:00 +01:00" << false << qint64(29);
        QTest::newRow("month back from 28 February 2023")
            << "month"
            << "2023-02-28 12:00:00 +01:00" << true << qint64(-31);
        QTest::newRow("month back across the year end")
            << "month"
            << "2024-01-15 12:00:00 +01:00" << true << qint64(-31);
        QTest::newRow("year back in March 2024")
            << "year"
            << "2024-03-05 12:00:00 +01:00" << true << qint64(-366);
        QTest::newRow("year forward in March 2024")
            << "year"
            << "2024-03-05 12:00:00 +01:00" << false << qint64(365);
        // The length is measured between month ends, not from the given day. From 29 February 2024
        // back to 28 February 2023 is 366 days, whereas 5 February to 5 February would give 365.
        QTest::newRow("year back from 29 February")
            << "year"
            << "2024-02-05 12:00:00 +01:00" << true << qint64(-366);
        // Forward from 29 February 2024 the target is 28 February 2025, 365 days on. Counting from
        // the 5th would give 366, so this row too tells the two ways of counting apart.
        QTest::newRow("year forward from 29 February")
            << "year"
            << "2024-02-05 12:00:00 +01:00" << false << qint64(365);
        QTest::newRow("year back in January 2024")
            << "year"
            << "2024-01-05 12:00:00 +01:00" << true << qint64(-365);
        QTest::newRow("year forward in January 2024")
            << "year"
            << "2024-01-05 12:00:00 +01:00" << false << qint64(366);
        // The 184 days are six single-month steps from 31 March, with the day staying cut once a
        // month has cut it: 29 February, 29 January, 29 December, 29 November, 29 October, 29
        // September, or 31 + 31 + 31 + 30 + 31 + 30. One jump to 30 September would give 183.
        QTest::newRow("month6 back in March 2024")
            << "month6"
            << "2024-03-15 12:00:00 +01:00" << true << qint64(-184);
        // Stepping from 31 January passes 31 December and 30 November and ends on 30 July, 185
        // days back. A single jump to 31 July would be 184.
        QTest::newRow("month6 back in January 2024")
            << "month6"
            << "2024-01-15 12:00:00 +01:00" << true << qint64(-185);
        QTest::newRow("month6 forward in March 2024")
            << "month6"
            << "2024-03-15 12:00:00 +01:00" << false << qint64(183);
        // Steps are multiples of 24 hours and take no account of a zone's clock change, so a week
        // that holds one is still exactly seven days.
        QTest::newRow("week back across a change of offset")
            << "week"
            << "2024-03-31 12:00:00 +02:00" << true << qint64(-7);
        QTest::newRow("day forward") << "day"
                                     << "2024-10-27 01:00:00 +02:00" << false << qint64(1);
    }
    void time_delta() {
        QFETCH(QString, period);
        QFETCH(QString, date);
        QFETCH(bool, left);
        QFETCH(qint64, days);
        const TimeSpan delta = StatsWindow::_time_delta_for_period(period, at(date), left);
        // This comes before the comparison of days because `days` drops any remainder. Without it,
        // a result that is off by an hour could still match the expected count.
        QCOMPARE(delta.microseconds() % 86'400'000'000LL, 0);
        // The leading `::` is required: the local variable `days` made by `QFETCH` hides the
        // helper function of the same name.
        QCOMPARE(::days(delta), days);
    }

    // The finer navigation step: six hours for "day", one day for "week", seven days for "month"
    // and one calendar month for "year" and "month6". Seconds are the unit here since six hours is
    // not a whole number of days.
    void substep_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("left");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("day: 6 hours back")
            << "day"
            << "2024-03-15 14:59:00 +01:00" << true << qint64(-6 * 3600);
        QTest::newRow("week: a day") << "week"
                                     << "2024-03-15 23:59:59 +01:00" << false << qint64(86400);
        QTest::newRow("month: a week")
            << "month"
            << "2024-03-15 23:59:59 +01:00" << true << qint64(-7 * 86400);
        // The calendar month is cut like the full period steps: 31 March back to 29 February makes
        // 31 days.
        QTest::newRow("year: a month, cut to February")
            << "year"
            << "2024-03-31 23:59:59 +01:00" << true << qint64(-31 * 86400);
        QTest::newRow("month6: a month forward from 31 December")
            << "month6"
            << "2023-12-31 00:00:00 +01:00" << false << qint64(31 * 86400);
    }
    void substep() {
        QFETCH(QString, period);
        QFETCH(QString, date);
        QFETCH(bool, left);
        QFETCH(qint64, seconds);
        // Comparing in microseconds loses nothing to rounding. The product needs 64 bits, which
        // the type of `seconds` provides: six hours is 21,600,000,000 microseconds, beyond a
        // 32-bit integer.
        QCOMPARE(StatsWindow::_substep_delta_for_period(period, at(date), left).microseconds(),
                 seconds * 1'000'000);
    }

    // All four functions that take a period name must throw `Error` with the same text for a name
    // they do not know, instead of falling back to some default period.
    void an_unknown_period_is_refused() {
        const QDateTime d = at(QStringLiteral("2024-03-15 14:37:12 +01:00"));
        const QString expected = QStringLiteral("Unexpected period: quarter");
        // Runs a call and returns the message of the `Error` it throws. If nothing is thrown the
        // result is an empty string, which cannot equal the expected text, so a missing refusal
        // fails the comparison. Exceptions of other types are not caught here.
        const auto message = [](auto&& call) {
            try {
                call();
            } catch (const Error& e) {
                return e.message();
            }
            return QString();
        };
        QCOMPARE(message([&] { StatsWindow::_drop_time(d, QStringLiteral("quarter"), true); }),
                 expected);
        QCOMPARE(message([&] {
                     StatsWindow::_time_delta_for_period(QStringLiteral("quarter"), d, true);
                 }),
                 expected);
        QCOMPARE(message([&] {
                     StatsWindow::_substep_delta_for_period(QStringLiteral("quarter"), d, true);
                 }),
                 expected);
        QCOMPARE(
            message([&] { StatsWindow::_span_for_period(QStringLiteral("quarter"), d, PARIS); }),
            expected);
    }

    void format_date() {
        // Seconds are dropped, not rounded, so 09:07:59 shows as 09:07, and the -03:00 offset does
        // not shift the time. The day keeps its leading zero.
        QCOMPARE(StatsWindow::_format_date(at(QStringLiteral("2024-03-05 09:07:59 -03:00"))),
                 QStringLiteral("05 Mar 2024, 09:07"));
    }

    // The Day view puts each pomodoro under the hour that the local clock showed when it was
    // counted, whatever offset the window's end carries (the one of the day it was taken from
    // the clock): the hours of a day with a change of offset are those of that day's clock.
    void day_buckets_by_local_hour_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("moments"); // UTC
        QTest::addColumn<QStringList>("hours");   // the label of each moment's bucket, or "-"
        // Europe/Berlin: summer time from 2026-03-29 01:00 UTC to 2026-10-25 01:00 UTC.
        QTest::newRow("a summer day seen from winter")
            << "2026-07-15 23:59:00 +01:00"
            << QStringList{"2026-07-15 07:30:00", "2026-07-14 22:10:00", "2026-07-15 21:50:00",
                           "2026-07-14 21:59:00", "2026-07-15 22:00:00"}
            << QStringList{"9", "0", "23", "-", "-"};
        // The local day lasts 23 hours: 00:59 UTC is 01:59 and one minute later the clock shows
        // 03:00. The label "2" still exists, but its bucket receives nothing.
        QTest::newRow("the spring change: no hour 2")
            << "2026-03-29 23:59:00 +01:00"
            << QStringList{"2026-03-29 01:00:00", "2026-03-29 01:40:00", "2026-03-29 00:59:00",
                           "2026-03-28 23:00:00", "2026-03-29 21:59:00", "2026-03-29 22:00:00",
                           "2026-03-28 22:59:00"}
            << QStringList{"3", "3", "1", "0", "23", "-", "-"};
        // The local day lasts 25 hours. 00:30 UTC and 01:30 UTC both read 02:30 on the clock,
        // before and after the change, so they share one bucket.
        QTest::newRow("the autumn change: hour 2 twice")
            << "2026-10-25 23:59:00 +01:00"
            << QStringList{"2026-10-24 22:20:00", "2026-10-25 00:30:00", "2026-10-25 01:30:00",
                           "2026-10-25 22:59:00", "2026-10-24 21:59:00", "2026-10-25 23:00:00"}
            << QStringList{"0", "2", "2", "23", "-", "-"};
        // On this date Berlin is still at +02:00, so the day ends at 22:00 UTC. Applying the
        // +01:00 written in `to` would put the end at 23:00 UTC and wrongly let 22:20 in.
        QTest::newRow("the day before the autumn change ends at its local midnight")
            << "2026-10-24 23:59:00 +01:00"
            << QStringList{"2026-10-24 21:30:00", "2026-10-24 22:20:00"} << QStringList{"23", "-"};
        // The window runs from 12:00 local on the 28th, which is 11:00 UTC, to 12:00 local on the
        // 29th, which is 10:00 UTC. The end is exclusive, so the moment at exactly 10:00 falls
        // outside.
        QTest::newRow("a window across the spring change, ending in winter's offset")
            << "2026-03-29 11:59:00 +01:00"
            << QStringList{"2026-03-28 11:00:00", "2026-03-29 09:30:00", "2026-03-29 10:00:00",
                           "2026-03-28 10:59:00"}
            << QStringList{"12", "11", "-", "-"};
    }
    void day_buckets_by_local_hour() {
        QFETCH(QString, to);
        QFETCH(QStringList, moments);
        QFETCH(QStringList, hours);
        const QTimeZone berlin("Europe/Berlin");
        const StatsSpan span = StatsWindow::_span_for_period(QStringLiteral("day"), at(to), berlin);
        // `bucket_of` is given a clock along with the moment. This one carries the Berlin zone, so
        // the result does not depend on the machine's zone.
        const FakeClock clock(span.start, berlin);
        // There are 24 labels even when the day has 23 or 25 hours, because the buckets stand for
        // hours on the clock face and not for elapsed hours.
        QCOMPARE(span.labels.size(), 24);
        QStringList seen;
        for (const QString& moment : moments) {
            QDateTime utc = QDateTime::fromString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Setting the zone keeps the digits and declares them to be UTC. A conversion would
            // shift them by the machine's own offset.
            utc.setTimeZone(QTimeZone::utc());
            const int bucket = span.bucket_of(Timestamp::from_qdatetime(utc), clock);
            // A negative bucket means that the moment lies outside the window. It has to be tested
            // before the lookup, since `at` needs a valid index.
            seen << (bucket < 0 ? QStringLiteral("-") : span.labels.at(bucket));
        }
        QCOMPARE(seen, hours);
    }

    // The shown windows: [start, end) in UTC, the labels oldest first, the subtext. `to` is
    // what the window keeps (the clock snapped to the period's end, or stepped).
    void spans_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("subtext");
        const QString paris = QStringLiteral("Europe/Paris");
        QTest::newRow("day") << paris << "day"
                             << "2024-03-15 14:59:00 +01:00"
                             << "2024-03-14 14:00:00+00:00"
                             << "2024-03-15 14:00:00+00:00"
                             << "15 16 17 18 19 20 21 22 23 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"
                             << "Average over 14 Mar 2024, 15:00 to 15 Mar 2024, 14:59";
        // From 11:00 +01:00 to 11:00 +02:00 is 23 hours, yet the labels still run through all 24
        // hours, including the 2 that the clock skips.
        QTest::newRow("day over a change of offset: 23 hours of local time")
            << paris << "day"
            << "2024-03-31 10:59:00 +02:00"
            << "2024-03-30 10:00:00+00:00"
            << "2024-03-31 09:00:00+00:00"
            << "11 12 13 14 15 16 17 18 19 20 21 22 23 0 1 2 3 4 5 6 7 8 9 10"
            << "Average over 30 Mar 2024, 11:00 to 31 Mar 2024, 10:59";
        QTest::newRow("day over the autumn change: 25 hours")
            << paris << "day"
            << "2024-10-27 10:59:00 +01:00"
            << "2024-10-26 09:00:00+00:00"
            << "2024-10-27 10:00:00+00:00"
            << "11 12 13 14 15 16 17 18 19 20 21 22 23 0 1 2 3 4 5 6 7 8 9 10"
            << "Average over 26 Oct 2024, 11:00 to 27 Oct 2024, 10:59";
        // The date and time of `to` count, but not its offset: 23:59 is read as Paris summer time,
        // so the window ends at 22:00 UTC and not 23:00.
        QTest::newRow("a summer day seen from winter: its own offset")
            << paris << "day"
            << "2024-07-10 23:59:00 +01:00"
            << "2024-07-09 22:00:00+00:00"
            << "2024-07-10 22:00:00+00:00"
            << "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23"
            << "Average over 10 Jul 2024, 00:00 to 10 Jul 2024, 23:59";
        QTest::newRow("day across the year end")
            << paris << "day"
            << "2025-01-01 01:59:00 +01:00"
            << "2024-12-31 01:00:00+00:00"
            << "2025-01-01 01:00:00+00:00"
            << "2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 0 1"
            << "Average over 31 Dec 2024, 02:00 to 01 Jan 2025, 01:59";
        QTest::newRow("week") << paris << "week"
                              << "2024-03-15 23:59:59 +01:00"
                              << "2024-03-08 23:00:00+00:00"
                              << "2024-03-15 23:00:00+00:00"
                              << "Sat Sun Mon Tue Wed Thu Fri"
                              << "Average over 09 Mar 2024, 00:00 to 15 Mar 2024, 23:59";
        // Both ends are local midnights, the first at +01:00 and the last at +02:00, so the week
        // is 167 hours long. Subtracting seven times 24 hours from the end would start it an hour
        // early.
        QTest::newRow("week over the spring change: local midnights")
            << paris << "week"
            << "2024-03-31 23:59:59 +02:00"
            << "2024-03-24 23:00:00+00:00"
            << "2024-03-31 22:00:00+00:00"
            << "Mon Tue Wed Thu Fri Sat Sun"
            << "Average over 25 Mar 2024, 00:00 to 31 Mar 2024, 23:59";
        QTest::newRow("week over the autumn change")
            << paris << "week"
            << "2024-10-29 23:59:59 +01:00"
            << "2024-10-22 22:00:00+00:00"
            << "2024-10-29 23:00:00+00:00"
            << "Wed Thu Fri Sat Sun Mon Tue"
            << "Average over 23 Oct 2024, 00:00 to 29 Oct 2024, 23:59";
        QTest::newRow("week across the year end")
            << "UTC"
            << "week"
            << "2025-01-02 23:59:59 +00:00"
            << "2024-12-27 00:00:00+00:00"
            << "2025-01-03 00:00:00+00:00"
            << "Fri Sat Sun Mon Tue Wed Thu"
            << "Average over 27 Dec 2024, 00:00 to 02 Jan 2025, 23:59";
        // "month": one bucket per day of the window, none for a day that its months lack.
        QTest::newRow("month across February of a leap year")
            << paris << "month"
            << "2024-03-15 23:59:59 +01:00"
            << "2024-02-15 23:00:00+00:00"
            << "2024-03-15 23:00:00+00:00"
            << "16 17 18 19 20 21 22 23 24 25 26 27 28 29 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"
            << "Average over 16 Feb 2024, 00:00 to 15 Mar 2024, 23:59";
        QTest::newRow("month across February")
            << "UTC"
            << "month"
            << "2023-03-15 23:59:59 +00:00"
            << "2023-02-16 00:00:00+00:00"
            << "2023-03-16 00:00:00+00:00"
            << "16 17 18 19 20 21 22 23 24 25 26 27 28 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"
            << "Average over 16 Feb 2023, 00:00 to 15 Mar 2023, 23:59";
        QTest::newRow("month across a month of 30 days")
            << "UTC"
            << "month"
            << "2026-12-17 23:59:59 +00:00"
            << "2026-11-18 00:00:00+00:00"
            << "2026-12-18 00:00:00+00:00"
            << "18 19 20 21 22 23 24 25 26 27 28 29 30 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"
            << "Average over 18 Nov 2026, 00:00 to 17 Dec 2026, 23:59";
        QTest::newRow("month ending on the first after the 29th of February")
            << "UTC"
            << "month"
            << "2024-03-01 23:59:59 +00:00"
            << "2024-02-02 00:00:00+00:00"
            << "2024-03-02 00:00:00+00:00"
            << "2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 1"
            << "Average over 02 Feb 2024, 00:00 to 01 Mar 2024, 23:59";
        // One month back from 30 March is cut to 28 February, and the window starts the day after,
        // on 1 March. That leaves 30 buckets with no day number repeated.
        QTest::newRow("month ending on the 30th after a short February: the whole March so far")
            << "UTC"
            << "month"
            << "2023-03-30 23:59:59 +00:00"
            << "2023-03-01 00:00:00+00:00"
            << "2023-03-31 00:00:00+00:00"
            << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30"
            << "Average over 01 Mar 2023, 00:00 to 30 Mar 2023, 23:59";
        QTest::newRow("month on a month's last day")
            << paris << "month"
            << "2024-03-31 23:59:59 +02:00"
            << "2024-02-29 23:00:00+00:00"
            << "2024-03-31 22:00:00+00:00"
            << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31"
            << "Average over 01 Mar 2024, 00:00 to 31 Mar 2024, 23:59";
        QTest::newRow("month across the year end")
            << "UTC"
            << "month"
            << "2025-01-10 23:59:59 +00:00"
            << "2024-12-11 00:00:00+00:00"
            << "2025-01-11 00:00:00+00:00"
            << "11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 1 2 3 4 5 6 7 8 9 10"
            << "Average over 11 Dec 2024, 00:00 to 10 Jan 2025, 23:59";
        // The window covers 27 whole weeks, from Monday 25 September to Sunday 31 March: weeks 39
        // to 52 and then 1 to 13. Although `to` is midnight at the start of 31 March, that day is
        // included in full.
        QTest::newRow("month6: whole ISO weeks, no week 53 in 2023")
            << paris << "month6"
            << "2024-03-31 00:00:00 +01:00"
            << "2023-09-24 22:00:00+00:00"
            << "2024-03-31 22:00:00+00:00"
            << "39 40 41 42 43 44 45 46 47 48 49 50 51 52 1 2 3 4 5 6 7 8 9 10 11 12 13"
            << "Average over 25 Sep 2023, 00:00 to 31 Mar 2024, 23:59";
        // Week 53 of 2020 gets a bucket of its own between 52 and 1, and the count is again 27:
        // weeks 31 to 53 and then 1 to 4.
        QTest::newRow("month6 over an ISO year of 53 weeks")
            << "UTC"
            << "month6"
            << "2021-01-31 00:00:00 +00:00"
            << "2020-07-27 00:00:00+00:00"
            << "2021-02-01 00:00:00+00:00"
            << "31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 1 2 3 4"
            << "Average over 27 Jul 2020, 00:00 to 31 Jan 2021, 23:59";
        QTest::newRow("month6 ending mid-week")
            << "UTC"
            << "month6"
            << "2024-06-30 00:00:00 +00:00"
            << "2023-12-25 00:00:00+00:00"
            << "2024-07-01 00:00:00+00:00"
            << "52 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26"
            << "Average over 25 Dec 2023, 00:00 to 30 Jun 2024, 23:59";
        QTest::newRow("year") << paris << "year"
                              << "2024-03-31 23:59:59 +01:00"
                              << "2023-03-31 22:00:00+00:00"
                              << "2024-03-31 22:00:00+00:00"
                              << "Apr May Jun Jul Aug Sep Oct Nov Dec Jan Feb Mar"
                              << "Average over 01 Apr 2023, 00:00 to 31 Mar 2024, 23:59";
        // Steps that pass through February can leave `to` short of the month's end. The window
        // still closes after 31 March, so its first and last buckets are complete months.
        QTest::newRow("year after stepping to 29 March: still whole months")
            << paris << "year"
            << "2024-03-29 23:59:59 +01:00"
            << "2023-03-31 22:00:00+00:00"
            << "2024-03-31 22:00:00+00:00"
            << "Apr May Jun Jul Aug Sep Oct Nov Dec Jan Feb Mar"
            << "Average over 01 Apr 2023, 00:00 to 31 Mar 2024, 23:59";
        QTest::newRow("year ending in December")
            << "UTC"
            << "year"
            << "2024-12-31 23:59:59 +00:00"
            << "2024-01-01 00:00:00+00:00"
            << "2025-01-01 00:00:00+00:00"
            << "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec"
            << "Average over 01 Jan 2024, 00:00 to 31 Dec 2024, 23:59";
        // The clocks in São Paulo jump from 00:00 to 01:00 on 4 November 2018, so the exclusive
        // end is that day's 01:00 -02:00, which is 03:00 UTC.
        QTest::newRow("a midnight that does not exist: the day's first instant")
            << "America/Sao_Paulo"
            << "week"
            << "2018-11-03 23:59:59 -03:00"
            << "2018-10-28 03:00:00+00:00"
            << "2018-11-04 03:00:00+00:00"
            << "Sun Mon Tue Wed Thu Fri Sat"
            << "Average over 28 Oct 2018, 00:00 to 03 Nov 2018, 23:59";
    }
    void spans() {
        QFETCH(QString, zone);
        QFETCH(QString, period);
        QFETCH(QString, to);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, labels);
        QFETCH(QString, subtext);
        const QTimeZone tz(zone.toUtf8());
        // A zone that the system's time zone data lacks is reported here, before it can show up as
        // a puzzling difference in the results.
        QVERIFY(tz.isValid());
        const StatsSpan span = StatsWindow::_span_for_period(period, at(to), tz);
        QCOMPARE(utc_text(span.start), start);
        QCOMPARE(utc_text(span.end), end);
        QCOMPARE(span.labels.join(u' '), labels);
        // Labels must be unique within a window, or two buckets could not be told apart by name.
        // The set shrinks below the list's size as soon as one repeats.
        QCOMPARE(QSet<QString>(span.labels.begin(), span.labels.end()).size(), span.labels.size());
        QCOMPARE(span.subtext, subtext);
        if (period == u"month") {
            // Each day's noon lands in the bucket named by its day, one day after another.
            const FakeClock clock(span.start, tz);
            // The date must be taken in the window's zone: a start of 23:00 UTC on 15 February is
            // already 16 February in Paris, and the UTC date would put the walk one day behind the
            // labels.
            QDate day = span.start.to_local(tz).date();
            for (int bucket = 0; bucket < span.labels.size(); ++bucket, day = day.addDays(1)) {
                // Noon lies well away from the clock changes in these zones, which happen at
                // night, so the local time exists once and belongs clearly to its day.
                const Timestamp noon = Timestamp::from_qdatetime(QDateTime(day, QTime(12, 0), tz));
                QCOMPARE(span.bucket_of(noon, clock), bucket);
                QCOMPARE(span.labels.at(bucket), QString::number(day.day()));
            }
            // After the loop `day` is the day following the last label, and its local midnight
            // must be the exclusive end. Starting at 16 February 2024, 29 labels lead to 16 March,
            // so no day of the window is left without a bucket.
            QCOMPARE(Timestamp::from_qdatetime(QDateTime(day, QTime(0, 0), tz)), span.end);
        }
    }
};

// Starts a `QCoreApplication` without GUI support, so the test runs without a display, but tests
// in this class must not create widgets.
QTEST_GUILESS_MAIN(TestStatsPeriods)
#include "tst_stats_periods.moc"
