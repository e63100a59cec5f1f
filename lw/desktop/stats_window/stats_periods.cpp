// The calendar arithmetic of the statistics window: snapping, period lengths, navigation steps,
// the shown windows and their buckets.

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/desktop/stats_window/stats_window.h"

#include <QLocale>

#include <optional>

namespace lw {

namespace {

constexpr qint64 kDay = 86400;

[[noreturn]] void unexpected(const QString& period) {
    throw ValueError(QStringLiteral("Unexpected period: ") + period);
}

/// `date` and `time` in the fixed offset of `like`.
QDateTime at_offset_of(const QDateTime& like, QDate date, QTime time) {
    return QDateTime(date, time, Qt::OffsetFromUTC, like.offsetFromUtc());
}

QDate last_day_of_month(QDate date) {
    return QDate(date.year(), date.month(), date.daysInMonth());
}

TimeSpan seconds(qint64 s) {
    return TimeSpan::from_seconds(s);
}

QDateTime shifted(const QDateTime& date, TimeSpan by) {
    return date.addMSecs(by.microseconds() / 1000);
}

/// The first instant at which the clocks of `zone` show `date` and `time`: of two instants that
/// show it (a change of offset repeats an hour), the earlier; when a change of offset skips it,
/// the first instant after the change.
Timestamp first_instant_at(QDate date, QTime time, const QTimeZone& zone) {
    const QDateTime wall(date, time, Qt::UTC); // the clock's fields, read as if in UTC
    std::optional<QDateTime> first;
    std::optional<QDateTime> with_earlier_offset;
    for (const int days : {-1, 1}) {
        const QDateTime instant = wall.addSecs(-zone.offsetFromUtc(wall.addDays(days)));
        if (days < 0)
            with_earlier_offset = instant;
        const QDateTime local = instant.toTimeZone(zone);
        if (local.date() == date && local.time() == time && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return Timestamp::from_qdatetime(*first);
    // Read with the offset in force before the change, the time falls after it.
    const QTimeZone::OffsetData change = zone.previousTransition(with_earlier_offset->addSecs(1));
    if (change.atUtc.isValid())
        return Timestamp::from_qdatetime(change.atUtc);
    return Timestamp::from_qdatetime(*with_earlier_offset);
}

/// The first instant of `date` in `zone`; after a change of offset that skips midnight, the
/// first instant of the day that exists.
Timestamp local_midnight(QDate date, const QTimeZone& zone) {
    return first_instant_at(date, QTime(0, 0), zone);
}

QDateTime in_zone(Timestamp when, const QTimeZone& zone) {
    return when.to_local(zone);
}

const QStringList& weekday_names() {
    static const QStringList names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return names;
}

const QStringList& month_names() {
    static const QStringList names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return names;
}

QString subtext(const QDateTime& start, const QDateTime& last_minute) {
    return QStringLiteral("Average over ") + StatsWindow::_format_date(start) +
           QStringLiteral(" to ") + StatsWindow::_format_date(last_minute);
}

} // namespace

QDateTime StatsWindow::_drop_time(const QDateTime& date, const QString& period, bool start) {
    const QDate day = date.date();
    if (period == u"week" || period == u"month")
        return at_offset_of(date, day, start ? QTime(0, 0, 0) : QTime(23, 59, 59));
    if (period == u"year")
        return at_offset_of(date, last_day_of_month(day),
                            start ? QTime(0, 0, 0) : QTime(23, 59, 59));
    if (period == u"day")
        return at_offset_of(date, day, QTime(date.time().hour(), start ? 0 : 59, 0));
    if (period == u"month6")
        return at_offset_of(date, last_day_of_month(day), QTime(0, 0, 0));
    unexpected(period);
}

TimeSpan StatsWindow::_time_delta_for_period(const QString& period, const QDateTime& date,
                                             bool left) {
    const QDateTime base = _drop_time(date, period, true);
    const int sign = left ? -1 : 1;
    if (period == u"week")
        return seconds(sign * 7 * kDay);
    if (period == u"day")
        return seconds(sign * kDay);
    if (period == u"year" || period == u"month") {
        // QDate cuts the day down to the target month's length (29 February to 28 February).
        const QDate target =
            period == u"year" ? base.date().addYears(sign) : base.date().addMonths(sign);
        return seconds(base.secsTo(at_offset_of(base, target, QTime(base.time().hour(), 0, 0))));
    }
    if (period == u"month6") {
        TimeSpan sum;
        for (int i = 0; i < 6; ++i)
            sum += _time_delta_for_period(QStringLiteral("month"), shifted(base, sum), left);
        return sum;
    }
    unexpected(period);
}

TimeSpan StatsWindow::_substep_delta_for_period(const QString& period, const QDateTime& date,
                                                bool left) {
    if (period == u"week")
        return _time_delta_for_period(QStringLiteral("day"), date, left);
    if (period == u"year" || period == u"month6")
        return _time_delta_for_period(QStringLiteral("month"), date, left);
    if (period == u"day")
        return seconds((left ? -6 : 6) * 3600);
    if (period == u"month")
        return _time_delta_for_period(QStringLiteral("week"), date, left);
    unexpected(period);
}

QString StatsWindow::_format_date(const QDateTime& date) {
    // The month's abbreviation is English whatever the user's locale, as the chart's labels are.
    return QLocale::c().toString(date, QStringLiteral("dd MMM yyyy, HH:mm"));
}

QDateTime StatsWindow::_local_now(Timestamp now, const QTimeZone& zone) {
    const QDateTime local = now.to_local(zone);
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, local.offsetFromUtc());
}

StatsSpan StatsWindow::_span_for_period(const QString& period, const QDateTime& to,
                                        const QTimeZone& zone) {
    StatsSpan span;
    span.period = period;
    const QDate last = to.date();
    QDate first;
    if (period == u"day") {
        // The 24 local hours that end with the hour of `to`, read on the local clock of the day
        // shown: a day with a change of offset spans 23 or 25 hours, and each pomodoro goes
        // under the hour its own local time shows.
        const QDateTime last_hour(to.date(), QTime(to.time().hour(), 0));
        const QDateTime after = last_hour.addSecs(3600);
        span.start = first_instant_at(after.date().addDays(-1), after.time(), zone);
        span.end = first_instant_at(after.date(), after.time(), zone);
        span._end_hour = to.time().hour();
        for (int i = 1; i <= 24; ++i)
            span.labels << QString::number((span._end_hour + i) % 24);
        span.subtext = subtext(in_zone(span.start, zone), in_zone(span.end - seconds(60), zone));
        return span;
    }
    QDate after; // the day after the span's last day
    if (period == u"week") {
        first = last.addDays(-6);
        after = last.addDays(1);
        for (QDate d = first; d <= last; d = d.addDays(1))
            span.labels << weekday_names().at(d.dayOfWeek() - 1);
    } else if (period == u"month") {
        // One bucket per day of the window, named by its day of the month: a window over a
        // short month has no bucket for a day that month lacks.
        first = last.addMonths(-1).addDays(1);
        after = last.addDays(1);
        for (QDate d = first; d <= last; d = d.addDays(1))
            span.labels << QString::number(d.day());
    } else if (period == u"month6") {
        const QDate back =
            shifted(_drop_time(to, period, true), _time_delta_for_period(period, to, true)).date();
        first = back.addDays(1 - back.dayOfWeek());
        after = last.addDays(8 - last.dayOfWeek());
        for (QDate monday = first; monday < after; monday = monday.addDays(7))
            span.labels << QString::number(monday.weekNumber());
    } else if (period == u"year") {
        const QDate month(last.year(), last.month(), 1);
        first = month.addMonths(-11);
        after = month.addMonths(1);
        span._first_month = first.year() * 12 + first.month() - 1;
        for (QDate m = first; m < after; m = m.addMonths(1))
            span.labels << month_names().at(m.month() - 1);
    } else {
        unexpected(period);
    }
    span._first_day = first;
    span.start = local_midnight(first, zone);
    span.end = local_midnight(after, zone);
    span.subtext = subtext(in_zone(span.start, zone), in_zone(span.end - seconds(60), zone));
    return span;
}

int StatsSpan::bucket_of(Timestamp when, const Clock& clock) const {
    if (when < start || when >= end)
        return -1;
    int index = -1;
    if (period == u"day") {
        // The hour that the local clock showed then; the last bucket is the hour of the end.
        const int hour = when.to_local(clock.time_zone()).time().hour();
        index = (hour - _end_hour - 1 + 48) % 24;
    } else if (period == u"year") {
        const QDate date = clock.local_date(when);
        index = date.year() * 12 + date.month() - 1 - _first_month;
    } else {
        const QDate date = clock.local_date(when);
        if (period == u"month6")
            index = int((date.toJulianDay() - _first_day.toJulianDay()) / 7);
        else
            index = int(date.toJulianDay() - _first_day.toJulianDay());
    }
    return index >= 0 && index < labels.size() ? index : -1;
}

} // namespace lw
