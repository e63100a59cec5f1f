#include "lw/core/base/clock.h"

#include <QDateTime>

#include <chrono>
#include <limits>

namespace lw {

std::atomic<const Clock*> Clock::s_current{nullptr};

namespace {
SystemClock& system_clock() {
    static SystemClock clock;
    return clock;
}
} // namespace

const Clock& Clock::system() {
    return system_clock();
}

void Clock::refresh_system_time_zone() {
    system_clock().refresh_time_zone();
}

const Clock& Clock::current() {
    const Clock* clock = s_current.load();
    return clock ? *clock : system();
}

namespace {

constexpr qint64 kJulianDayOfEpoch = 2440588;

qint64 floor_div(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QDate date_at_offset(qint64 utc_us, qint64 offset_seconds) {
    const qint64 local_seconds = floor_div(utc_us, 1'000'000) + offset_seconds;
    return QDate::fromJulianDay(floor_div(local_seconds, 86400) + kJulianDayOfEpoch);
}

} // namespace

QDate Clock::local_date(Timestamp when) const {
    const QTimeZone zone = time_zone();
    const qint64 us = when.microseconds();
    {
        const std::lock_guard lock(_span_mutex);
        if (_span && _span->zone == zone && _span->from_us <= us && us < _span->until_us)
            return date_at_offset(us, _span->offset_seconds);
    }
    const QDate date = when.to_local(zone).date();
    // Remember the span between the transitions around this instant. A zone that knows no
    // transitions is cached only when it has no daylight time, so its offset never changes.
    const bool transitions = zone.hasTransitions();
    if (!zone.isValid() || (!transitions && zone.hasDaylightTime()))
        return date;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(floor_div(us, 1000), Qt::UTC);
    const qint64 offset = zone.offsetFromUtc(at);
    if (date_at_offset(us, offset) != date)
        return date; // not a plain offset (cannot happen with a sane zone): no shortcut
    qint64 from = std::numeric_limits<qint64>::min();
    qint64 until = std::numeric_limits<qint64>::max();
    if (transitions) {
        // The last change at or before this instant, and the first one after it.
        const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = zone.nextTransition(at);
        if (previous.atUtc.isValid())
            from = previous.atUtc.toMSecsSinceEpoch() * 1000;
        if (next.atUtc.isValid())
            until = next.atUtc.toMSecsSinceEpoch() * 1000;
    }
    const std::lock_guard lock(_span_mutex);
    _span = OffsetSpan{zone, from, until, offset};
    return date;
}

Timestamp SystemClock::now() const {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return Timestamp::from_microseconds(us);
}

QTimeZone SystemClock::time_zone() const {
    const std::lock_guard lock(_mutex);
    if (!_zone)
        _zone = QTimeZone::systemTimeZone();
    return *_zone;
}

void SystemClock::refresh_time_zone() {
    const std::lock_guard lock(_mutex);
    _zone.reset();
}

} // namespace lw
