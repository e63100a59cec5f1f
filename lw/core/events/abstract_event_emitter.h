#pragma once

#include "lw/core/base/class_name.h"
#include "lw/core/base/type_name.h"
#include "lw/core/base/value.h"
#include "lw/core/events/anchor.h"
#include "lw/core/events/events.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace lw {

/// An event handler: a callable that takes the event's parameters, with an identity that makes
/// "the same method of the same object" comparable. Two handlers are equal when they were made
/// for the same owner (by its anchor; none for free functions) and have the same name.
///
/// A handler made for an owner carries the owner's anchor (anchor.h) and does nothing once the
/// owner is gone, whoever runs it and however late; an owner's subscriptions end when it is
/// destroyed. An owner is a QObject or a class with an anchor (`Anchored`, every emitter);
/// anything else does not compile.
class Handler {
public:
    using Fn = std::function<void(const Params&)>;

    Handler() = default;
    /// A free function or lambda, identified by its name alone.
    Handler(QString name, Fn fn) : _name(std::move(name)), _fn(std::move(fn)) {}

    /// A method of an object: `Handler::method(this, "on_tick", &Timer::on_tick)`.
    template <class T, class C>
        requires std::is_base_of_v<C, T>
    static Handler method(T* owner, QString name, void (C::*member)(const Params&)) {
        return method(owner, std::move(name),
                      [owner, member](const Params& p) { (owner->*member)(p); });
    }
    /// Any callable that stands for a method of `owner` (a lambda that captures it).
    template <class T> static Handler method(T* owner, QString name, Fn fn) {
        Handler h = for_anchor(anchor_of(owner), std::move(name), std::move(fn));
        h._owner = owner;
        if constexpr (std::is_polymorphic_v<T>)
            h._owner_class = class_name_of(typeid(*owner));
        else
            h._owner_class = class_name_of(typeid(T));
        return h;
    }
    /// A handler of the owner of `owner` (null: of no owner), known by its anchor alone.
    static Handler for_anchor(AnchorRef owner, QString name, Fn fn) {
        Handler h(std::move(name), std::move(fn));
        h._owner_anchor = std::move(owner);
        return h;
    }

    /// Calls the function, unless the handler's owner is gone.
    void operator()(const Params& params) const {
        if (!_owner_anchor.is_ended())
            _fn(params);
    }
    const QString& name() const { return _name; }
    const AnchorRef& owner_anchor() const { return _owner_anchor; }
    /// Made for an owner that no longer exists: every invoker drops the call.
    bool is_owner_gone() const { return _owner_anchor.is_ended(); }
    bool operator==(const Handler& other) const {
        return _owner_anchor == other._owner_anchor && _name == other._name;
    }

    /// "Class[12345].name" for a method (the number is the object's address in decimal),
    /// "Function name" for anything else.
    QString display_text() const;

private:
    AnchorRef _owner_anchor;
    const void* _owner = nullptr; // for display_text only
    QString _owner_class;
    QString _name;
    Fn _fn;
};

/// Decides when and on which thread a handler runs; `params` must be copied if the call is
/// deferred, and a call whose handler's owner is gone by then is dropped (calling the handler
/// does that by itself). The desktop posts every call to the GUI thread; in-memory settings
/// call at once.
using CallbackInvoker = std::function<void(const Handler& handler, const Params& params)>;

/// The invoker that calls the handler at once, on the emitting thread.
void invoke_direct(const Handler& handler, const Params& params);

/// Base of every producer of events. The allowed events are fixed at construction; handlers
/// subscribe by pattern ("*" stands for any characters, matched from the start of the name) in
/// two tiers, the second ("last") running after all of the first.
///
/// Registration is the last step of construction and needs the most-derived class's name, which
/// a base constructor cannot see: every emitter class declares its own `CLASS_NAME` (see
/// `ClassName`), and emitters are created with `make_emitter<T>(...)`, or registered with
/// `register_emitter(*emitter)` right after constructing one that is owned otherwise. Both read
/// `T`'s own constant; a class that declares none does not compile there.
///
/// Handler lists may change on one thread while another thread emits: each list is an
/// immutable snapshot swapped under the emitter's mutex, and no lock is held while a handler
/// (or the invoker) runs.
///
/// An emitter is `Anchored`: handlers it makes for itself carry its anchor, and the anchors of
/// its subscribers refer to it weakly through that anchor.
class AbstractEventEmitter : public Anchored {
public:
    static constexpr ClassName<AbstractEventEmitter> CLASS_NAME{u"AbstractEventEmitter"};

    AbstractEventEmitter(const QStringList& allowed_events, CallbackInvoker callback_invoker);
    virtual ~AbstractEventEmitter();
    AbstractEventEmitter(const AbstractEventEmitter&) = delete;
    AbstractEventEmitter& operator=(const AbstractEventEmitter&) = delete;

    /// Records every allowed event in the event registry under the class name `class_name`,
    /// once; `make_emitter` and `register_emitter` pass the class's own constant.
    void register_events(const QString& class_name);

    /// The name it registered under (its class's `CLASS_NAME`), as registry keys and log lines
    /// show it; "AbstractEventEmitter" until then.
    const QString& class_name() const { return _class_name; }
    const QStringList& allowed_events() const { return _allowed_events; }

    virtual void on(const QString& event_pattern, const Handler& callback, bool last = false);
    virtual void cancel(const QString& event_pattern);
    virtual void unsubscribe(const Handler& callback);
    virtual void unsubscribe_one(const Handler& callback, const QString& event_pattern);
    virtual void unmute();
    virtual void mute();

    /// Announces an event: adds `event` (and `carry`, when given) to the caller's map and hands
    /// each handler, first tier then last, to the invoker. A LookupError naming the event when
    /// it is not allowed. Dropped while muted.
    void _emit(const QString& event, Params& params, const Value& carry = Value());
    bool _is_muted() const { return _muted.load(); }

    /// The number of handlers of one event in each tier (for tests and diagnostics).
    std::pair<qsizetype, qsizetype> handler_count(const QString& event) const;

    /// Removes `callback` from this emitter's own lists, as the base `unsubscribe` does; the
    /// anchor of a handler's owner calls it when the owner is destroyed.
    void _remove_handler(const Handler& callback);

protected:
    CallbackInvoker _callback_invoker;

private:
    using HandlerList = std::shared_ptr<const QList<Handler>>;
    struct Slot {
        HandlerList first;
        HandlerList last;
    };

    QList<qsizetype> matching(const QString& event_pattern) const;

    std::atomic<bool> _muted{false};
    QStringList _allowed_events;
    QHash<QString, qsizetype> _index; // event name -> position in _slots; fixed after construction
    mutable QMutex _mutex;            // guards the list pointers in _slots
    QList<Slot> _slots;
    QString _class_name = CLASS_NAME.text(); // set by register_events()
    bool _registered = false;
};

/// Registers the events of an emitter of class `T` under `T`'s own `CLASS_NAME`, for an emitter
/// that is not made by `make_emitter` (one that Qt owns): call it right after construction.
template <class T> void register_emitter(T& emitter) {
    static_assert(std::is_base_of_v<AbstractEventEmitter, T>);
    emitter.register_events(own_class_name<T>());
}

/// Constructs an emitter and registers its events, so that registry keys carry the class's own
/// name and the registry hook sees a complete object.
template <class T, class... Args> std::shared_ptr<T> make_emitter(Args&&... args) {
    auto emitter = std::make_shared<T>(std::forward<Args>(args)...);
    register_emitter(*emitter);
    return emitter;
}

} // namespace lw
