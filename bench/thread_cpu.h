#pragma once

#include <ctime>

namespace bench {

/// The processor time of the calling thread, in seconds: other work on a busy machine inflates
/// it less than the clock.
inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace bench
