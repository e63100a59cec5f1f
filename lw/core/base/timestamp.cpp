/*
 * Does the microsecond arithmetic behind TimeSpan and Timestamp and converts both to text. Each
 * holds one signed 64-bit count, which floored division splits into whole days and a non-negative
 * rest, so counts below zero take the same path as the others. Two inverse conversions link day
 * numbers and calendar dates. Parsing goes from fixed character positions to a day number, a time
 * of day and an offset, and its result must lie in the writable range.
 */
#include "lw/core/base/timestamp.h"

#include <cmath>
#include <cstring>

namespace lw {
namespace {

constexpr qint64 kUsPerSecond = 1'000'000;
constexpr qint64 kUsPerDay = 86'400 * kUsPerSecond;

// C++ division truncates toward zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: floorDiv(-1, 1000) is -1, not 0. For a positive b, a - q * b then lies in
// 0..b-1.
constexpr qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 from a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 4
    // * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// The instants a data-file line can hold: the years 1 to 9999 in UTC.
constexpr qint64 kEarliestWritableUs = daysFromCivil(1, 1, 1) * kUsPerDay;
constexpr qint64 kLatestWritableUs = (daysFromCivil(9999, 12, 31) + 1) * kUsPerDay - 1;

struct Civil {
    qint64 y;
    unsigned m, d;
};

// Undoes daysFromCivil. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, hence month 1 and day
// 1; the March-based year 1969 is then raised to 1970 because the month is January or February.
Civil civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

void appendPadded(QString& out, qint64 value, int width) {
    out += QString::number(value).rightJustified(width, u'0');
}

// Reads exactly `n` ASCII digits at `pos`; -1 when they are not there.
Q_ALWAYS_INLINE int digits(QStringView s, qsizetype pos, int n) {
    if (pos + n > s.size())
        return -1;
    const char16_t* p = s.utf16() + pos;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned d = unsigned(p[i]) - u'0';
        if (d > 9)
            return -1;
        v = v * 10 + int(d);
    }
    return v;
}

} // namespace

TimeSpan TimeSpan::from_seconds_f(double seconds) {
    // std::nearbyint rounds halves to even in the default rounding mode.
    return TimeSpan(qint64(std::nearbyint(seconds * 1e6)));
}

QString TimeSpan::to_text() const {
    // Only the day part can be negative: minus one second gives days -1 and a rest of 86399
    // seconds.
    const qint64 days = floorDiv(_us, kUsPerDay);
    const qint64 rest = _us - days * kUsPerDay;
    const qint64 secs = rest / kUsPerSecond;
    const qint64 us = rest % kUsPerSecond;
    QString out;
    if (days != 0) {
        out += QString::number(days);
        out += (days == 1 || days == -1) ? QStringLiteral(" day, ") : QStringLiteral(" days, ");
    }
    out += QString::number(secs / 3600);
    out += u':';
    appendPadded(out, (secs / 60) % 60, 2);
    out += u':';
    appendPadded(out, secs % 60, 2);
    if (us != 0) {
        out += u'.';
        appendPadded(out, us, 6);
    }
    return out;
}

Timestamp Timestamp::from_qdatetime(const QDateTime& dt) {
    return Timestamp(dt.toMSecsSinceEpoch() * 1000);
}

Timestamp Timestamp::from_utc(int year, int month, int day, int hour, int minute, int second,
                              int microsecond) {
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    return Timestamp(days * kUsPerDay +
                     (qint64(hour) * 3600 + minute * 60 + second) * kUsPerSecond + microsecond);
}

std::optional<Timestamp> Timestamp::from_iso_text(QStringView s) {
    // YYYY-MM-DD?HH:MM:SS[.fff[fff]][(+|-)HH:MM|Z]
    if (s.size() < 19)
        return std::nullopt;
    // A data file holds the times of one day by the hundred, so the date last read on this
    // thread is compared whole first.
    struct LastDate {
        char16_t text[10] = {u'1', u'9', u'7', u'0', u'-', u'0', u'1', u'-', u'0', u'1'};
        qint64 days = 0;
    };
    thread_local LastDate last;
    qint64 days;
    // The length check above covers the ten units compared. A hit skips the date checks, so only a
    // date that passed them may be stored; the starting text 1970-01-01 matches its day number 0.
    if (std::memcmp(s.utf16(), last.text, sizeof last.text) == 0) {
        days = last.days;
    } else {
        const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
        if (y < 0 || mo < 1 || mo > 12 || d < 1 || s[4] != u'-' || s[7] != u'-')
            return std::nullopt;
        static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        // The table gives February 29 days, so the 29th needs the leap test as well: 1900-02-29
        // fails, 2000-02-29 passes.
        if (d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap))
            return std::nullopt;
        days = daysFromCivil(y, unsigned(mo), unsigned(d));
        std::memcpy(last.text, s.utf16(), sizeof last.text);
        last.days = days;
    }
    if (s[10] != u' ' && s[10] != u'T')
        return std::nullopt;
    const int h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59 || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    qsizetype pos = 19;
    int us = 0;
    if (pos < s.size() && s[pos] == u'.') {
        // Six digits are tried before three, since three would also match the start of six. Four
        // or five digits match as three and then fail below, where the zone must follow at once.
        if (const int f6 = digits(s, pos + 1, 6); f6 >= 0) {
            us = f6;
            pos += 7;
        } else if (const int f3 = digits(s, pos + 1, 3); f3 >= 0) {
            us = f3 * 1000;
            pos += 4;
        } else {
            return std::nullopt;
        }
    }
    qint64 offsetSeconds = 0;
    if (pos < s.size() && s[pos] == u'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        const int oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
        // The order matters: om >= 0 proves that the text reaches pos + 5, so s[pos + 3] is read
        // only after that.
        if (oh < 0 || om < 0 || s[pos + 3] != u':' || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (qint64(oh) * 3600 + om * 60) * (s[pos] == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt; // a naive time is not an instant
    }
    if (pos != s.size())
        return std::nullopt;
    const qint64 local_us =
        days * kUsPerDay + (qint64(h) * 3600 + mi * 60 + se) * kUsPerSecond + us;
    // Local time is UTC plus the offset, so the offset is subtracted: 01:30+02:00 is 23:30 UTC on
    // the day before.
    const Timestamp utc(local_us - offsetSeconds * kUsPerSecond);
    // Tested after the offset is applied, since that can cross the limit: 0001-01-01
    // 00:00:00+01:00 falls in year 0 and is refused.
    if (!utc.is_writable())
        return std::nullopt;
    return utc;
}

Timestamp Timestamp::earliest_writable() {
    return Timestamp(kEarliestWritableUs);
}

Timestamp Timestamp::latest_writable() {
    return Timestamp(kLatestWritableUs);
}

bool Timestamp::is_writable() const {
    return _us >= kEarliestWritableUs && _us <= kLatestWritableUs;
}

int Timestamp::microsecond() const {
    return int(_us - floorDiv(_us, kUsPerSecond) * kUsPerSecond);
}

QString Timestamp::to_text() const {
    const qint64 days = floorDiv(_us, kUsPerDay);
    const qint64 rest = _us - days * kUsPerDay;
    const Civil c = civilFromDays(days);
    const qint64 secs = rest / kUsPerSecond;
    const qint64 us = rest % kUsPerSecond;
    QString out;
    out.reserve(32);
    appendPadded(out, c.y, 4);
    out += u'-';
    appendPadded(out, c.m, 2);
    out += u'-';
    appendPadded(out, c.d, 2);
    out += u' ';
    appendPadded(out, secs / 3600, 2);
    out += u':';
    appendPadded(out, (secs / 60) % 60, 2);
    out += u':';
    appendPadded(out, secs % 60, 2);
    if (us != 0) {
        out += u'.';
        appendPadded(out, us, 6);
    }
    out += QStringLiteral("+00:00");
    return out;
}

QDateTime Timestamp::to_qdatetime() const {
    // Floored, so one microsecond before 1970 becomes millisecond -1, not 0.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(_us, 1000), QTimeZone::utc());
}

QDateTime Timestamp::to_local(const QTimeZone& zone) const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(_us, 1000), zone);
}

QString to_text(const OptTimestamp& t) {
    return t ? t->to_text() : QStringLiteral("None");
}

} // namespace lw
