#pragma once

#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/base/value.h"

#include <QEvent>
#include <QObject>

#include <functional>

namespace lw {

/// Runs `fn(kwargs)` later on the GUI thread. Callable from any thread, the GUI thread
/// included; it never runs `fn` itself, so an emitter's handlers run after the emitting code has
/// returned to the event loop. Calls run one at a time, in posting order across all threads. A
/// failure of `fn` goes to the global exception handler and later calls still run.
///
/// Its signature is that of a `CallbackInvoker`, so it serves as the settings' invoker as it is.
void invoke_in_main_thread(const Handler& fn, const Params& kwargs = {});

/// The same queue for a call without named arguments (a deferred write, a reported failure).
void post_to_main_thread(std::function<void()> fn);

/// Creates the receiver on the calling thread, which must be the thread that will run the GUI
/// event loop. Done on first use otherwise; call it early in `main` to make the choice explicit.
void init_main_thread_invoker();

/// The event that carries one posted call; the receiver runs it on delivery.
class InvokeEvent : public QEvent {
public:
    static QEvent::Type event_type();

    explicit InvokeEvent(std::function<void()> call)
        : QEvent(event_type()), _call(std::move(call)) {}

    void run() const { _call(); }

private:
    std::function<void()> _call;
};

/// The one receiver on the GUI thread; it has no parent, children, timers or properties and
/// never changes thread.
class Invoker : public QObject {
    Q_OBJECT
public:
    Invoker() = default;
    bool event(QEvent* e) override;
};

} // namespace lw
