/*
 * Checks that a handler lives no longer than the object that owns it. An owner carries an anchor,
 * and handlers refer to it; when the owner ends, its subscriptions leave the emitter and calls
 * already queued do nothing. The same templates run for a core object and for a QObject, whose
 * anchors are tied in different ways. Other cases cover reused addresses, copies, owners that
 * outlive the emitter, and owners ending while another thread emits.
 */
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/events/anchor.h"

#include "tests/support/test_support.h"

#include <QObject>
#include <QTest>

#include <atomic>
#include <new>
#include <thread>

using namespace lw;
using lw::test::QueuedInvoker;

namespace {

const QStringList kEvents = {events::TimerWorkStart, events::TimerWorkComplete};

class Emitter : public AbstractEventEmitter {
public:
    static constexpr ClassName<Emitter> CLASS_NAME{u"Emitter"};
    explicit Emitter(CallbackInvoker invoker = invoke_direct)
        : AbstractEventEmitter(kEvents, std::move(invoker)) {}
};

/// Counts the calls its handlers receive in a counter that outlives it.
struct Counting {
    int* calls;
    void on_event(const Params&) { ++*calls; }
};

/// An owner that subscribes in its constructor, where no shared pointer to it exists yet: a
/// core object (`Anchored`) or a QObject, whose anchor is tied to its destruction.
template <class Base> class Owner : public Base, public Counting {
public:
    // Both bases are complete before the body subscribes, so the counter pointer is set by then. A
    // null emitter means no subscription, for tests that make their own.
    Owner(AbstractEventEmitter* emitter, int* calls) : Counting{calls} {
        if (emitter)
            emitter->on(events::TimerWorkStart, handler());
    }
    // Builds a new handler on each call; as object and name agree, the emitter takes it for the
    // same one.
    Handler handler() { return Handler::method(this, "on_event", &Owner::on_event); }
};
using CoreOwner = Owner<Anchored>;
using QtOwner = Owner<QObject>;

struct NoAnchor {};

static_assert(AnchorOwner<CoreOwner>);
// A const QObject can own handlers too, so reaching its anchor must not need a mutable object.
static_assert(AnchorOwner<const QtOwner>);
static_assert(AnchorOwner<Emitter>);
static_assert(!AnchorOwner<NoAnchor>); // Handler::method(&no_anchor, ...) does not compile

/// Storage that holds one owner after another at the same address.
template <class T> class Slot {
public:
    // The caller must pair make() with destroy(), because the slot has no destructor that would
    // end the object.
    template <class... Args> T* make(Args&&... args) {
        return new (_bytes) T(std::forward<Args>(args)...);
    }
    // std::launder is needed to reach the object living in the bytes now, as an earlier one may
    // have lived there. The destructor is called by hand since the storage is not from the heap.
    void destroy() { std::launder(reinterpret_cast<T*>(_bytes))->~T(); }

private:
    alignas(T) unsigned char _bytes[sizeof(T)];
};

} // namespace

class TestAnchor : public QObject {
    Q_OBJECT

    template <class T> void run_queued_handler_of_a_dead_owner() {
        QueuedInvoker queue;
        auto e = make_emitter<Emitter>(queue.invoker());
        int calls = 0;
        auto owner = std::make_unique<T>(e.get(), &calls);
        Params p;
        e->_emit(events::TimerWorkStart, p);
        QCOMPARE(queue.pending(), 1);
        // The owner ends between the emission and the delivery, with its call still in the queue.
        owner.reset();
        // The queued entry is still run and counted, hence 1, but it finds its owner gone and the
        // counter stays at 0.
        QCOMPARE(queue.run_all(), 1);
        QCOMPARE(calls, 0);
        // The subscription made in the constructor ended with the owner.
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
    }

    template <class T> void run_new_owner_at_a_dead_owners_address() {
        QueuedInvoker queue;
        auto e = make_emitter<Emitter>(queue.invoker());
        int old_calls = 0, new_calls = 0;
        Slot<T> slot;
        T* old_owner = slot.make(nullptr, &old_calls);
        const Handler stale = old_owner->handler();
        e->on(events::TimerWorkStart, stale);
        Params p;
        e->_emit(events::TimerWorkStart, p); // queued for the old owner
        // Ends the owner but not its memory, so the next object is built at the same address.
        slot.destroy();

        T* new_owner = slot.make(nullptr, &new_calls);
        // Without equal addresses the rest would prove nothing, as the handlers would differ
        // anyway.
        QCOMPARE(static_cast<void*>(new_owner), static_cast<void*>(old_owner));
        const Handler fresh = new_owner->handler();
        // Object address and method name are now the same for both, so the difference must come
        // from the anchor.
        QVERIFY(!(stale == fresh));
        QVERIFY(stale.is_owner_gone());

        // The stale entry neither blocks the new subscription nor is taken for it.
        e->on(events::TimerWorkStart, stale); // as if left behind by the old owner
        e->on(events::TimerWorkStart, fresh);
        e->unsubscribe(stale);
        // Just the fresh handler is left: removing the stale one must not take it along.
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 1);
        QCOMPARE(queue.run_all(), 1); // the old owner's queued call
        e->_emit(events::TimerWorkStart, p);
        QCOMPARE(queue.run_all(), 1);
        // Two queued calls were run. The first belonged to the dead owner and reached neither
        // counter; the second reached the new owner once.
        QCOMPARE(old_calls, 0);
        QCOMPARE(new_calls, 1);
        slot.destroy();
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
    }

    template <class T> void run_one_entry_per_handler_and_unsubscribe() {
        auto e = make_emitter<Emitter>();
        int calls = 0;
        T owner(nullptr, &calls);
        e->on("*", owner.handler());
        e->on("*", owner.handler()); // a fresh handler of the same method: the same entry
        QCOMPARE(e->handler_count(events::TimerWorkStart), std::make_pair(1ll, 0ll));
        e->on("*", owner.handler(), true); // the other tier is another entry
        QCOMPARE(e->handler_count(events::TimerWorkStart), std::make_pair(1ll, 1ll));
        // One call clears both tiers and both events, while unsubscribe_one below touches the
        // named event alone.
        e->unsubscribe(owner.handler());
        QCOMPARE(e->handler_count(events::TimerWorkStart), std::make_pair(0ll, 0ll));
        e->on("*", owner.handler());
        e->unsubscribe_one(owner.handler(), events::TimerWorkStart);
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
        QCOMPARE(e->handler_count(events::TimerWorkComplete).first, 1);
        Params p;
        e->_emit(events::TimerWorkComplete, p);
        // Subscribing again after a removal works, and the entry left for the other event is
        // called once.
        QCOMPARE(calls, 1);
    }

    template <class T> void run_owner_outliving_its_emitter() {
        int calls = 0;
        auto e = make_emitter<Emitter>();
        const std::weak_ptr<Emitter> weak = e;
        T owner(e.get(), &calls);
        // The weak pointer shows that a subscription does not hold the emitter. The owner itself
        // ends at the close of the function, when there is no emitter left to tell.
        e.reset(); // the owner's end must neither keep it alive nor reach it afterwards
        QVERIFY(weak.expired());
    }

private Q_SLOTS:
    void a_queued_handler_of_a_dead_core_owner_is_dropped() {
        run_queued_handler_of_a_dead_owner<CoreOwner>();
    }
    void a_queued_handler_of_a_dead_qobject_owner_is_dropped() {
        run_queued_handler_of_a_dead_owner<QtOwner>();
    }

    void a_new_core_owner_at_a_dead_owners_address() {
        run_new_owner_at_a_dead_owners_address<CoreOwner>();
    }
    void a_new_qobject_at_a_dead_owners_address() {
        run_new_owner_at_a_dead_owners_address<QtOwner>();
    }

    void one_entry_per_handler_and_unsubscribe_for_a_core_owner() {
        run_one_entry_per_handler_and_unsubscribe<CoreOwner>();
    }
    void one_entry_per_handler_and_unsubscribe_for_a_qobject_owner() {
        run_one_entry_per_handler_and_unsubscribe<QtOwner>();
    }

    void a_core_owner_outlives_its_emitter() { run_owner_outliving_its_emitter<CoreOwner>(); }
    void a_qobject_owner_outlives_its_emitter() { run_owner_outliving_its_emitter<QtOwner>(); }

    // Blocking the owner's signals must not keep its end from reaching the emitter.
    void a_qobject_with_blocked_signals_still_ends() {
        auto e = make_emitter<Emitter>();
        int calls = 0;
        auto owner = std::make_unique<QtOwner>(e.get(), &calls);
        owner->blockSignals(true);
        owner.reset();
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
    }

    void a_child_qobject_ends_with_its_parent() {
        auto e = make_emitter<Emitter>();
        int calls = 0;
        auto parent = std::make_unique<QObject>();
        auto* child = new QtOwner(e.get(), &calls);
        // The parent now owns the child and deletes it in its own destructor, so the test must not
        // delete it.
        child->setParent(parent.get());
        parent.reset();
        Params p;
        e->_emit(events::TimerWorkStart, p);
        QCOMPARE(calls, 0);
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
    }

    // Uses the core owner, since a QObject cannot be copied. The copy gets an anchor of its own;
    // with a shared one, its end at the close of the block would remove the original's
    // subscription.
    void a_copy_of_an_owner_is_another_owner() {
        auto e = make_emitter<Emitter>();
        int calls = 0;
        CoreOwner original(nullptr, &calls);
        e->on(events::TimerWorkStart, original.handler());
        {
            const CoreOwner copy = original;
            QVERIFY(!(copy.anchor().ref() == original.anchor().ref()));
        }
        Params p;
        e->_emit(events::TimerWorkStart, p);
        QCOMPARE(calls, 1); // the copy's end took nothing of the original's
    }

    // The wrapper stays callable after the owner's end but then does nothing: 2 is added, 3 is
    // not, and the counter remains 2.
    void anchored_callbacks_run_only_while_the_owner_lives() {
        int calls = 0;
        auto owner = std::make_unique<QtOwner>(nullptr, &calls);
        const std::function<void(int)> add = anchored(owner.get(), [&calls](int n) { calls += n; });
        add(2);
        owner.reset();
        add(3);
        QCOMPARE(calls, 2);
    }

    // A null anchor means that no owner is tracked, which differs from an owner that is gone; such
    // a handler runs whenever it is called.
    void handlers_of_no_owner_are_never_dropped() {
        int calls = 0;
        const Handler plain(QStringLiteral("free"), [&](const Params&) { ++calls; });
        QVERIFY(plain.owner_anchor().is_null());
        QVERIFY(!plain.is_owner_gone());
        plain(Params());
        QCOMPARE(calls, 1);
    }

    // Owners end on one thread while another thread emits; the handler lists and the
    // anchors' notes are the only shared state (run it under the thread sanitizer too).
    void owners_end_while_another_thread_emits() {
        auto e = make_emitter<Emitter>();
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::thread emitter_thread([&] {
            while (!stop.load()) {
                Params p;
                e->_emit(events::TimerWorkStart, p);
            }
        });
        for (int i = 0; i < 500; ++i) {
            // The null counter is never used, because the handlers below count through their own
            // lambda. Both owners end with each round of the loop and take their subscriptions
            // along.
            CoreOwner core(nullptr, nullptr);
            QObject qt;
            e->on(events::TimerWorkStart,
                  Handler::method(&core, "count", [&calls](const Params&) { ++calls; }));
            e->on(events::TimerWorkStart,
                  Handler::method(&qt, "count", [&calls](const Params&) { ++calls; }));
        }
        stop.store(true);
        emitter_thread.join();
        // After 500 rounds with two owners each, none of the 1000 subscriptions may be left. The
        // other thread has been joined by now, so nothing changes the list during the check.
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
    }
};

QTEST_GUILESS_MAIN(TestAnchor)
#include "tst_anchor.moc"
