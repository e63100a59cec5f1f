#pragma once

#include "lw/core/base/timestamp.h"

#include <QDate>
#include <QTimeZone>

#include <atomic>
#include <mutex>
#include <optional>

namespace lw {

/// The one seam through which the program reads the time. Production code asks
/// `Clock::current()`; tests install a `FakeClock` with `ClockOverride`.
class Clock {
public:
    virtual ~Clock() = default;
    /// The current instant, UTC, to the microsecond.
    virtual Timestamp now() const = 0;
    /// The user's local time zone.
    virtual QTimeZone time_zone() const = 0;

    /// The local calendar date of an instant in this clock's time zone.
    QDate local_date(Timestamp when) const;
    /// Today's local date.
    QDate today() const { return local_date(now()); }

    static const Clock& current();
    static const Clock& system();
    /// Makes the system clock read the system's time zone again (after the user changed it).
    static void refresh_system_time_zone();

private:
    friend class ClockOverride;
    static std::atomic<const Clock*> s_current;

    /// The stretch of time around the last instant asked about in which the zone's offset does
    /// not change: most questions fall into it, and answering them then takes no time-zone
    /// lookup.
    struct OffsetSpan {
        QTimeZone zone;
        qint64 from_us;
        qint64 until_us;
        qint64 offset_seconds;
    };
    mutable std::mutex _span_mutex;
    mutable std::optional<OffsetSpan> _span;
};

/// The machine's clock. Its time zone is read from the system once and kept: reading it
/// costs a file check, and the replay asks for it at every timer change.
class SystemClock final : public Clock {
public:
    Timestamp now() const override;
    QTimeZone time_zone() const override;
    /// Reads the system's time zone again on the next request (after the user changed it).
    void refresh_time_zone();

private:
    mutable std::mutex _mutex;
    mutable std::optional<QTimeZone> _zone;
};

/// A clock that stands still until told to move; safe to read from any thread.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Timestamp now = Timestamp::from_microseconds(0),
                       QTimeZone zone = QTimeZone::utc())
        : _now(now.microseconds()), _zone(std::move(zone)) {}

    Timestamp now() const override { return Timestamp::from_microseconds(_now.load()); }
    QTimeZone time_zone() const override { return _zone; }

    void set(Timestamp when) { _now.store(when.microseconds()); }
    void advance(TimeSpan by) { _now.fetch_add(by.microseconds()); }
    void set_time_zone(QTimeZone zone) { _zone = std::move(zone); }

private:
    std::atomic<qint64> _now;
    QTimeZone _zone;
};

/// Installs a clock as `Clock::current()` for its lifetime (tests only).
class ClockOverride {
public:
    explicit ClockOverride(const Clock& clock) : _previous(Clock::s_current.exchange(&clock)) {}
    ~ClockOverride() { Clock::s_current.store(_previous); }
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    const Clock* _previous;
};

} // namespace lw
