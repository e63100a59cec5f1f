#include "lw/core/clock.h"

#include <QDateTime>

#include <chrono>

namespace lw {

std::atomic<const Clock*> Clock::s_current{nullptr};

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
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
    return QTimeZone::systemTimeZone();
}

} // namespace lw
