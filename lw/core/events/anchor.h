#pragma once

#include <QString>

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

class QObject;

namespace lw {

class AbstractEventEmitter;
class Anchor;

namespace detail {
struct AnchorState;
struct AnchorAccess;
} // namespace detail

/// A weak reference to an owner's `Anchor`, carried by every call made for that owner and run
/// later: event handlers, calls posted to the GUI thread, timer and file-watcher callbacks. It
/// tells whether the owner still lives; it never keeps the owner alive.
///
/// Two references are equal when they refer to the same anchor. A reference to an anchor that
/// has ended stays a reference to that anchor: it never equals the anchor of an object made
/// later at the same address. A default-constructed reference refers to no owner (a call made
/// for no object, which is never dropped).
class AnchorRef {
public:
    AnchorRef() = default;

    /// True when the reference refers to no owner.
    bool is_null() const {
        const std::weak_ptr<detail::AnchorState> none;
        return !_state.owner_before(none) && !none.owner_before(_state);
    }
    /// True while the owner lives (false for a null reference).
    bool is_alive() const { return !_state.expired(); }
    /// True once the owner is gone: a call made for it must be dropped.
    bool is_ended() const { return !is_alive() && !is_null(); }

    bool operator==(const AnchorRef& other) const {
        return !_state.owner_before(other._state) && !other._state.owner_before(_state);
    }

private:
    friend struct detail::AnchorAccess;
    explicit AnchorRef(std::weak_ptr<detail::AnchorState> state) : _state(std::move(state)) {}

    std::weak_ptr<detail::AnchorState> _state;
};

/// The liveness of one owner of deferred calls, held by the owner (as a member or through
/// `Anchored`) and ended when the owner is destroyed. From then on every call made for the owner
/// is dropped by whatever runs it, and every event subscription the owner made ends: the anchor
/// remembers the emitters its owner subscribed to (weakly: an emitter that is gone first is
/// skipped) and removes the owner's handlers from those still alive.
///
/// A copy is a new anchor: copying an owner makes another owner. The owner is destroyed on the
/// thread that runs its deferred calls (the GUI thread, for everything that subscribes to
/// events), so a call never starts while its owner is being destroyed.
class Anchor {
public:
    Anchor();
    ~Anchor();
    Anchor(const Anchor&) : Anchor() {}
    Anchor& operator=(const Anchor&) { return *this; }

    AnchorRef ref() const;

private:
    std::shared_ptr<detail::AnchorState> _state;
};

/// The anchor of a QObject: made on first use, ended when the object is destroyed (when it
/// emits `destroyed`). The same object always gets the same anchor.
AnchorRef qobject_anchor(const QObject* object);

/// A small base that gives a core class its anchor: `anchor()` is what `Handler::method`,
/// `anchored` and `post_to_main_thread` look for. The anchor ends when this base part is
/// destroyed, after the derived class's destructor and members.
class Anchored {
public:
    const Anchor& anchor() const { return _anchor; }

protected:
    Anchored() = default;
    ~Anchored() = default;
    Anchored(const Anchored&) = default;
    Anchored& operator=(const Anchored&) = default;

private:
    Anchor _anchor;
};

/// An owner with an anchor of its own (`Anchored`, an emitter, or a class with `anchor()`).
template <class T>
concept HasAnchor = requires(const T& owner) {
    { owner.anchor() } -> std::same_as<const Anchor&>;
};

/// What may own deferred calls: a class with an anchor of its own, or a QObject.
template <class T>
concept AnchorOwner =
    HasAnchor<std::remove_cv_t<T>> || std::is_base_of_v<QObject, std::remove_cv_t<T>>;

/// The anchor of an owner of deferred calls: its own `anchor()` when it has one, otherwise, for
/// a QObject, the one tied to its destruction. Any other owner does not compile.
template <class T> AnchorRef anchor_of(const T* owner) {
    static_assert(AnchorOwner<T>,
                  "An owner of deferred calls needs an anchor: make it a QObject, derive it from "
                  "lw::Anchored, or give it `const Anchor& anchor() const`");
    if constexpr (HasAnchor<std::remove_cv_t<T>>)
        return owner->anchor().ref();
    else if constexpr (std::is_base_of_v<QObject, std::remove_cv_t<T>>)
        return qobject_anchor(owner);
    else
        return AnchorRef(); // not reached: the assertion above fails
}

/// `fn` made for `owner`: the returned callable does nothing once the owner is gone. For timer
/// and file-watcher callbacks and other calls that run later than they were arranged.
template <class T, class Fn> auto anchored(T* owner, Fn fn) {
    return [owner_anchor = anchor_of(owner), fn = std::move(fn)](auto&&... args) {
        if (!owner_anchor.is_ended())
            fn(std::forward<decltype(args)>(args)...);
    };
}

/// Notes that the owner of `owner_anchor` subscribed a handler named `handler_name` to
/// `emitter`, whose own anchor is `emitter_anchor`; called by `AbstractEventEmitter::on`.
void track_subscription(const AnchorRef& owner_anchor, AbstractEventEmitter* emitter,
                        const AnchorRef& emitter_anchor, const QString& handler_name);
/// Forgets that note again: the handler left every event of the emitter of `emitter_anchor`.
void forget_subscription(const AnchorRef& owner_anchor, const AnchorRef& emitter_anchor,
                         const QString& handler_name);

} // namespace lw
