#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace lw {

/// The one place where failures that nothing caught end up: every posted call, slot, timer
/// callback and pool job hands its exception here instead of letting it cross the Qt event loop.
/// The application shell installs a handler that logs and shows the "Unexpected error" box; until
/// then failures are logged at error level.
using ExceptionHandler = std::function<void(const std::exception& error)>;

/// Replaces the global handler and returns the previous one (an empty handler restores the
/// default). Call it on the GUI thread.
ExceptionHandler set_exception_handler(ExceptionHandler handler);

/// Hands a caught failure to the global handler: at once on the GUI thread, posted to it from
/// any other thread. A failure that is not a `std::exception` is reported as an `lw::Error`.
void report_exception(std::exception_ptr error);

/// Runs `fn` and reports whatever it throws; for Qt slots, event handlers and pool jobs.
template <class Fn> void run_guarded(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        report_exception(std::current_exception());
    }
}

} // namespace lw
