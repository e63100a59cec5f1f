/*
 * Lets a coroutine wait on a timer without blocking the event loop.
 */
#include "lw/e2e/task.h"

#include <QCoroTimer>

namespace lw {

Task<> pause(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

} // namespace lw
