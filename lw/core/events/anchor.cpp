#include "lw/core/events/anchor.h"

#include "lw/core/events/abstract_event_emitter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

namespace lw {
namespace detail {

/// What an anchor shares with the references to it: the subscriptions its owner made.
struct AnchorState {
    struct Subscription {
        AbstractEventEmitter* emitter;
        AnchorRef emitter_anchor; // the emitter is used only while this is alive
        QString handler_name;
    };
    QMutex mutex;
    QList<Subscription> subscriptions;
};

struct AnchorAccess {
    static AnchorRef ref(const std::shared_ptr<AnchorState>& state) { return AnchorRef(state); }
    static std::shared_ptr<AnchorState> lock(const AnchorRef& ref) { return ref._state.lock(); }
};

} // namespace detail

using detail::AnchorAccess;
using detail::AnchorState;

namespace {

/// Ends an anchor: references to it report the owner gone from here on, and the owner's
/// handlers leave every emitter that is still alive.
void end(std::shared_ptr<AnchorState> state) {
    if (!state)
        return;
    const AnchorRef owner = AnchorAccess::ref(state);
    QList<AnchorState::Subscription> subscriptions;
    {
        QMutexLocker lock(&state->mutex);
        subscriptions.swap(state->subscriptions);
    }
    state.reset(); // the last strong reference: `owner` has ended
    for (const AnchorState::Subscription& s : subscriptions)
        if (s.emitter_anchor.is_alive())
            s.emitter->_remove_handler(Handler::for_anchor(owner, s.handler_name, {}));
}

struct QObjectAnchors {
    QMutex mutex;
    QHash<const QObject*, std::shared_ptr<AnchorState>> states;
};

QObjectAnchors& qobject_anchors() {
    // Never destroyed: QObjects may still be destroyed during the program's static destruction.
    static auto* const anchors = new QObjectAnchors();
    return *anchors;
}

void end_qobject_anchor(const QObject* object) {
    QObjectAnchors& anchors = qobject_anchors();
    std::shared_ptr<AnchorState> state;
    {
        QMutexLocker lock(&anchors.mutex);
        state = anchors.states.take(object);
    }
    end(std::move(state));
}

} // namespace

Anchor::Anchor() : _state(std::make_shared<AnchorState>()) {}

Anchor::~Anchor() {
    end(std::move(_state));
}

AnchorRef Anchor::ref() const {
    return AnchorAccess::ref(_state);
}

AnchorRef qobject_anchor(const QObject* object) {
    QObjectAnchors& anchors = qobject_anchors();
    std::shared_ptr<AnchorState> state;
    {
        QMutexLocker lock(&anchors.mutex);
        std::shared_ptr<AnchorState>& entry = anchors.states[object];
        if (entry)
            return AnchorAccess::ref(entry);
        entry = std::make_shared<AnchorState>();
        state = entry;
    }
    // `destroyed` is emitted even while the object's signals are blocked, before its memory
    // can be reused: the entry never outlives the object.
    QObject::connect(object, &QObject::destroyed, [object] { end_qobject_anchor(object); });
    return AnchorAccess::ref(state);
}

void track_subscription(const AnchorRef& owner_anchor, AbstractEventEmitter* emitter,
                        const AnchorRef& emitter_anchor, const QString& handler_name) {
    const auto state = AnchorAccess::lock(owner_anchor);
    if (!state)
        return;
    QMutexLocker lock(&state->mutex);
    auto& subscriptions = state->subscriptions;
    // Emitters that are gone are dropped here, so an owner that outlives many sources keeps
    // a short list.
    subscriptions.removeIf(
        [](const AnchorState::Subscription& s) { return !s.emitter_anchor.is_alive(); });
    for (const AnchorState::Subscription& s : subscriptions)
        if (s.emitter_anchor == emitter_anchor && s.handler_name == handler_name)
            return;
    subscriptions.append({emitter, emitter_anchor, handler_name});
}

void forget_subscription(const AnchorRef& owner_anchor, const AnchorRef& emitter_anchor,
                         const QString& handler_name) {
    const auto state = AnchorAccess::lock(owner_anchor);
    if (!state)
        return;
    QMutexLocker lock(&state->mutex);
    state->subscriptions.removeIf([&](const AnchorState::Subscription& s) {
        return s.emitter_anchor == emitter_anchor && s.handler_name == handler_name;
    });
}

} // namespace lw
