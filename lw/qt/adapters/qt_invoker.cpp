#include "lw/qt/adapters/qt_invoker.h"

#include "lw/qt/adapters/exception_handler.h"

#include <QCoreApplication>

#include <atomic>

namespace lw {
namespace {

// Qt's event queue already orders a post and its delivery, but with locks that the thread
// sanitizer cannot see; this counter states the same order in a form it understands.
std::atomic<quint64> s_handoff{0};

Invoker* receiver() {
    // Created once and never deleted: posted calls may arrive until the process ends.
    static Invoker* const instance = [] {
        auto* invoker = new Invoker();
        // A first use from a worker thread must still deliver on the GUI thread.
        if (auto* app = QCoreApplication::instance(); app && invoker->thread() != app->thread())
            invoker->moveToThread(app->thread());
        return invoker;
    }();
    return instance;
}

} // namespace

QEvent::Type InvokeEvent::event_type() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

InvokeEvent::~InvokeEvent() {
    s_handoff.load(std::memory_order_acquire);
}

bool Invoker::event(QEvent* e) {
    s_handoff.load(std::memory_order_acquire);
    if (e->type() != InvokeEvent::event_type())
        return QObject::event(e);
    run_guarded([e] { static_cast<InvokeEvent*>(e)->run(); });
    return true;
}

void init_main_thread_invoker() {
    InvokeEvent::event_type();
    receiver();
}

void invoke_in_main_thread(const Handler& fn, const Params& kwargs) {
    // The event holds its own copies, so the caller's map may change right after.
    post_to_main_thread(fn.owner_anchor(), [fn, kwargs] { fn(kwargs); });
}

void post_to_main_thread(std::function<void()> fn) {
    post_to_main_thread(AnchorRef(), std::move(fn));
}

void post_to_main_thread(const AnchorRef& owner, std::function<void()> fn) {
    auto* event = new InvokeEvent(owner, std::move(fn));
    s_handoff.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(receiver(), event, Qt::NormalEventPriority);
}

} // namespace lw
