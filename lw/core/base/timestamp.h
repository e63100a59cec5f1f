#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <compare>
#include <limits>
#include <optional>

namespace lw {

/// A signed time span with microsecond resolution (durations between instants, elapsed times).
/// Durations that the data model keeps as seconds are plain doubles; this type is for spans
/// computed from timestamps.
class TimeSpan {
public:
    constexpr TimeSpan() = default;
    static constexpr TimeSpan from_microseconds(qint64 us) { return TimeSpan(us); }
    static constexpr TimeSpan from_seconds(qint64 s) { return TimeSpan(s * 1'000'000); }
    /// Seconds as a float, held to the nearest microsecond (halves to even).
    static TimeSpan from_seconds_f(double seconds);

    constexpr qint64 microseconds() const { return _us; }
    /// The span in seconds as a float (microseconds / 10^6).
    double total_seconds() const { return double(_us) / 1e6; }

    /// "H:MM:SS", ".ffffff" when the microseconds are not zero, prefixed by "N day(s), " when the
    /// whole number of days (rounded down) is not zero: "1 day, 1:00:00", "-1 day, 23:59:59".
    QString to_text() const;

    constexpr auto operator<=>(const TimeSpan&) const = default;
    constexpr TimeSpan operator+(TimeSpan o) const { return TimeSpan(_us + o._us); }
    constexpr TimeSpan operator-(TimeSpan o) const { return TimeSpan(_us - o._us); }
    constexpr TimeSpan operator-() const { return TimeSpan(-_us); }
    TimeSpan& operator+=(TimeSpan o) {
        _us += o._us;
        return *this;
    }

private:
    constexpr explicit TimeSpan(qint64 us) : _us(us) {}
    qint64 _us = 0;
};

/// A UTC instant with microsecond precision: microseconds since 1970-01-01 00:00:00 UTC.
/// QDateTime keeps only milliseconds, so the data file's six digits live here.
class Timestamp {
public:
    constexpr Timestamp() = default;
    static constexpr Timestamp from_microseconds(qint64 us) { return Timestamp(us); }
    static Timestamp from_qdatetime(const QDateTime& dt);
    /// A UTC date and time of day; microseconds default to zero.
    static Timestamp from_utc(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int microsecond = 0);
    /// Reads the ISO 8601 forms the program writes: "YYYY-MM-DD HH:MM:SS[.ffffff]+00:00"
    /// (also with "T" for the blank, 3 or 6 fraction digits, any "+HH:MM"/"-HH:MM" offset or
    /// "Z"). Returns nothing for any other text, and for an instant that `to_text` could not
    /// write back (see `is_writable`).
    static std::optional<Timestamp> from_iso_text(QStringView text);

    /// The first and the last instant of the years 1 to 9999 in UTC: the instants that
    /// `to_text` writes in the form that `from_iso_text` reads.
    static Timestamp earliest_writable();
    static Timestamp latest_writable();
    bool is_writable() const;

    constexpr qint64 microseconds() const { return _us; }
    /// The microseconds within the second (0..999999).
    int microsecond() const;

    /// "YYYY-MM-DD HH:MM:SS[.ffffff]+00:00", the fraction only when it is not zero.
    QString to_text() const;
    /// The same instant as a QDateTime in UTC (milliseconds, truncated).
    QDateTime to_qdatetime() const;
    /// The same instant in a given zone (milliseconds, truncated).
    QDateTime to_local(const QTimeZone& zone) const;

    constexpr auto operator<=>(const Timestamp&) const = default;
    constexpr Timestamp operator+(TimeSpan s) const { return Timestamp(_us + s.microseconds()); }
    constexpr Timestamp operator-(TimeSpan s) const { return Timestamp(_us - s.microseconds()); }
    constexpr TimeSpan operator-(Timestamp o) const {
        return TimeSpan::from_microseconds(_us - o._us);
    }

private:
    constexpr explicit Timestamp(qint64 us) : _us(us) {}
    qint64 _us = 0;
};

/// An absent or present instant; absent prints as "None".
using OptTimestamp = std::optional<Timestamp>;

/// An optional instant in the room of one, for objects kept by the hundred thousand: the
/// earliest representable instant, which no clock or data file gives, stands for none. It
/// reads and writes as an `OptTimestamp`.
class PackedOptTimestamp {
public:
    constexpr PackedOptTimestamp() = default;
    constexpr PackedOptTimestamp(Timestamp t) : _us(t.microseconds()) {}
    constexpr PackedOptTimestamp(const OptTimestamp& t) : _us(t ? t->microseconds() : kNone) {}
    constexpr operator OptTimestamp() const {
        return has_value() ? OptTimestamp(Timestamp::from_microseconds(_us)) : std::nullopt;
    }
    constexpr bool has_value() const { return _us != kNone; }
    constexpr explicit operator bool() const { return has_value(); }
    /// The instant; only when there is one.
    constexpr Timestamp operator*() const { return Timestamp::from_microseconds(_us); }

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    qint64 _us = kNone;
};
QString to_text(const OptTimestamp& t);

} // namespace lw
