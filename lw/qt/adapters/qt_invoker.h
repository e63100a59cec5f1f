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
/// failure of `fn` goes to the global exception handler and later calls still run. A call whose
/// handler's owner is gone by then is dropped.
///
/// Its signature is that of a `CallbackInvoker`, so it serves as the settings' invoker as it is.
void invoke_in_main_thread(const Handler& fn, const Params& kwargs = {});

/// The same queue for a call made for `owner` (a QObject or an anchored object): dropped when
/// the owner is gone by the time it would run. `post_to_main_thread(this, [this] { ... })`.
void post_to_main_thread(const AnchorRef& owner, std::function<void()> fn);
template <class T> void post_to_main_thread(T* owner, std::function<void()> fn) {
    post_to_main_thread(anchor_of(owner), std::move(fn));
}

/// The same queue for a call made for no object: it holds whatever it needs (a failure to
/// report, a shared pointer to what it works on).
void post_to_main_thread(std::function<void()> fn);

/// Creates the receiver on the calling thread, which must be the thread that will run the GUI
/// event loop. Done on first use otherwise; call it early in `main` to make the choice explicit.
void init_main_thread_invoker();

/// The event that carries one posted call and the anchor of the call's owner (null for a call
/// made for no object); the receiver runs it on delivery unless the owner is gone.
class InvokeEvent : public QEvent {
public:
    static QEvent::Type event_type();

    InvokeEvent(AnchorRef owner, std::function<void()> call)
        : QEvent(event_type()), _owner(std::move(owner)), _call(std::move(call)) {}
    /// Ordered after the post as a delivery is: an event still queued when the application
    /// ends is destroyed unrun, on the GUI thread.
    ~InvokeEvent() override;

    void run() const {
        if (!_owner.is_ended())
            _call();
    }

private:
    AnchorRef _owner;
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
