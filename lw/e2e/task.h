#pragma once

// Suspendable tasks on the GUI thread's event loop, for the self-test mode: a test method is a
// task that suspends itself for short pauses while the event loop goes on delivering input,
// paint, timer and posted events.

#include <QCoroTask>

#include <chrono>

namespace lw {

/// A suspendable task; `co_await` on it waits for its end, and an exception thrown inside it
/// arrives at that point. A task that nobody awaits runs to its end on its own.
template <typename T = void> using Task = QCoro::Task<T>;

/// Suspends the awaiting task for `duration`; the event loop runs meanwhile.
Task<> pause(std::chrono::milliseconds duration);

} // namespace lw
