/*
 * Supplies the time and the local time zone through a replaceable current clock, with one
 * process-wide system clock standing in while none is set and its zone cached until a refresh.
 */
#include "lw/core/clock.h"

#include <QDateTime>

#include <chrono>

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

QDate Clock::local_date(Timestamp when) const {
    return when.to_local(time_zone()).date();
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

// Only empties the cache; the next time_zone call looks the zone up again, under the same lock.
void SystemClock::refresh_time_zone() {
    const std::lock_guard lock(_mutex);
    _zone.reset();
}

} // namespace lw
