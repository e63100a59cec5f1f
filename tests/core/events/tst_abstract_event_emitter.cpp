/*
 * Checks how an event emitter picks events by pattern, orders and removes handlers, and passes
 * parameters on. Handlers sit per event in two tiers, and handler_count gives the sizes of both as
 * a pair, the last tier second. An emission walks the first tier and then the last one, handing
 * each call to the invoker, which may run it at once or queue it. Further cases cover muting,
 * errors, debug lines, the lifetime of an emitter held by its own handler, and subscribing while
 * another thread emits.
 */
#include "lw/core/events/abstract_event_emitter.h"

#include "tests/support/test_support.h"

#include <QTest>

#include <thread>

using namespace lw;
using lw::test::LogCapture;
using lw::test::Recorder;

namespace {

const QStringList kTimerEvents = {events::TimerWorkStart, events::TimerWorkComplete,
                                  events::TimerRestComplete};
const QStringList kWorkitemEvents = {events::BeforeWorkitemCreate, events::AfterWorkitemCreate,
                                     events::AfterWorkitemRename, events::AfterPomodoroAdd};

// Takes the allowed events and the invoker from the test, so one class serves direct and queued
// delivery.
class Emitter : public AbstractEventEmitter {
public:
    static constexpr ClassName<Emitter> CLASS_NAME{u"Emitter"};

    explicit Emitter(const QStringList& allowed, CallbackInvoker invoker = invoke_direct)
        : AbstractEventEmitter(allowed, std::move(invoker)) {}
};

// Being Anchored lets it own method handlers. It records the "event" entry that the emission adds
// to the parameters.
struct Listener : Anchored {
    QStringList seen;
    void on_event(const Params& p) { seen << p.value(u"event").to_string(); }
};

} // namespace

class TestAbstractEventEmitter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A pattern must match from the beginning of a name but may stop before its end. A star stands
    // for any run of characters, and other characters keep their meaning as a regular expression.
    void patterns_data() {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("subscribed");
        QTest::newRow("star") << kTimerEvents << "*" << kTimerEvents;
        // An empty pattern matches at the start of any name, so it works like a star.
        QTest::newRow("empty") << kTimerEvents << "" << kTimerEvents;
        QTest::newRow("exact") << kTimerEvents << "TimerWorkStart"
                               << QStringList{events::TimerWorkStart};
        QTest::newRow("infix star")
            << kTimerEvents << "Timer*Complete"
            << QStringList{events::TimerWorkComplete, events::TimerRestComplete};
        // No event here begins with "Workitem"; the word comes after "Before" or "After", so
        // nothing matches.
        QTest::newRow("middle of a name") << kWorkitemEvents << "Workitem*" << QStringList{};
        QTest::newRow("After prefix")
            << kWorkitemEvents << "AfterWorkitem*"
            << QStringList{events::AfterWorkitemCreate, events::AfterWorkitemRename};
        // The end is open: "TimerWork" takes both the start and the complete event, but not
        // TimerRestComplete.
        QTest::newRow("a name's beginning")
            << kTimerEvents << "TimerWork"
            << QStringList{events::TimerWorkStart, events::TimerWorkComplete};
        QTest::newRow("leading star")
            << kTimerEvents << "*Complete"
            << QStringList{events::TimerWorkComplete, events::TimerRestComplete};
        QTest::newRow("pieces in their order")
            << kWorkitemEvents << "*Workitem*Create"
            << QStringList{events::BeforeWorkitemCreate, events::AfterWorkitemCreate};
        QTest::newRow("pieces out of order")
            << kWorkitemEvents << "*Create*Workitem" << QStringList{};
        // The dot matches the single character "W", so this behaves like "TimerWork".
        QTest::newRow("dot keeps its meaning")
            << kTimerEvents << "Timer.ork"
            << QStringList{events::TimerWorkStart, events::TimerWorkComplete};
    }
    void patterns() {
        QFETCH(QStringList, allowed);
        QFETCH(QString, pattern);
        QFETCH(QStringList, subscribed);
        auto e = make_emitter<Emitter>(allowed);
        Recorder r;
        e->on(pattern, r.handler());
        QStringList got;
        for (const QString& ev : allowed)
            if (e->handler_count(ev).first == 1)
                got << ev;
        QCOMPARE(got, subscribed);
    }

    void invalid_pattern_changes_nothing() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        Recorder r;
        // An unclosed bracket is no valid expression. The error comes before any event gets the
        // handler, and cancel and unsubscribe_one refuse a bad pattern in the same way.
        QVERIFY_THROWS_EXCEPTION(PatternError, e->on("Timer(", r.handler()));
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
        QVERIFY_THROWS_EXCEPTION(PatternError, e->cancel("["));
        QVERIFY_THROWS_EXCEPTION(PatternError, e->unsubscribe_one(r.handler(), "["));
    }

    void tiers_and_duplicates() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        QStringList order;
        const Handler a("a", [&](const Params&) { order << "a"; });
        const Handler b("b", [&](const Params&) { order << "b"; });
        const Handler c("c", [&](const Params&) { order << "c"; });
        e->on("*", a, true); // last tier, before the others subscribed
        e->on("*", b);
        e->on("*", b); // same tier again: one entry
        e->on("*", c);
        e->on("*", c, true); // both tiers: two calls, the second after the first tier
        Params p;
        e->_emit(events::TimerWorkStart, p);
        // The first tier runs in subscription order, b then c; the last tier follows with a then
        // c, although a was subscribed before the rest.
        QCOMPARE(order, QStringList({"b", "c", "a", "c"}));
    }

    // Two handlers are the same when both the object and the method name agree. Removing the one
    // of the first listener therefore leaves the second, which has the same method name.
    void method_handlers_compare_by_object_and_name() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        Listener one, two;
        e->on("*", Handler::method(&one, "on_event", &Listener::on_event));
        e->on("*", Handler::method(&two, "on_event", &Listener::on_event));
        // A fresh reference to the same method of the same object removes it.
        e->unsubscribe(Handler::method(&one, "on_event", &Listener::on_event));
        Params p;
        e->_emit(events::TimerWorkStart, p);
        QVERIFY(one.seen.isEmpty());
        QCOMPARE(two.seen, QStringList{events::TimerWorkStart});
        // Removing a handler that is not subscribed is no error.
        e->unsubscribe(Handler::method(&one, "on_event", &Listener::on_event));
    }

    void cancel_and_unsubscribe_one() {
        auto e = make_emitter<Emitter>(kWorkitemEvents);
        Recorder r;
        e->on("*", r.handler());
        e->on("*", r.handler(), true);
        // cancel names no handler and clears both tiers of the matching events.
        e->cancel("AfterWorkitem*");
        QCOMPARE(e->handler_count(events::AfterWorkitemCreate), std::make_pair(0ll, 0ll));
        QCOMPARE(e->handler_count(events::AfterWorkitemRename), std::make_pair(0ll, 0ll));
        QCOMPARE(e->handler_count(events::BeforeWorkitemCreate), std::make_pair(1ll, 1ll));
        // This removes one handler, again from both tiers, on matching events alone;
        // AfterPomodoroAdd matched neither pattern and keeps its two entries.
        e->unsubscribe_one(r.handler(), "Before*");
        QCOMPARE(e->handler_count(events::BeforeWorkitemCreate), std::make_pair(0ll, 0ll));
        QCOMPARE(e->handler_count(events::AfterPomodoroAdd), std::make_pair(1ll, 1ll));
    }

    // A handler may hold the last reference to its emitter (a source's handler that names the
    // source): however it leaves, the emitter ends after its own lock and walk, not inside them.
    void a_handler_may_hold_the_last_reference_to_its_emitter_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("unsubscribe") << "unsubscribe";
        QTest::newRow("unsubscribe_one") << "unsubscribe_one";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("its owner ends") << "owner ends";
    }
    void a_handler_may_hold_the_last_reference_to_its_emitter() {
        QFETCH(QString, way);
        auto owner = std::make_unique<Listener>();
        std::weak_ptr<Emitter> weak;
        {
            auto e = make_emitter<Emitter>(kTimerEvents);
            weak = e;
            // The lambda holds a strong reference to the emitter that stores it. Once the block
            // ends, that cycle alone keeps the emitter alive. The name need not be a real method,
            // as it serves for identity.
            e->on("*", Handler::method(owner.get(), "keeps_its_emitter", [e](const Params&) {}));
        }
        // A raw pointer is taken on purpose: the locked pointer ends with this statement, and
        // keeping it would be a further reference that stops the emitter from ending.
        Emitter* emitter = weak.lock().get();
        QVERIFY(emitter);
        // The same handler by identity, without a reference of its own.
        const Handler same =
            Handler::method(owner.get(), "keeps_its_emitter", [](const Params&) {});
        if (way == "unsubscribe")
            emitter->unsubscribe(same);
        else if (way == "unsubscribe_one")
            emitter->unsubscribe_one(same, "*");
        else if (way == "cancel")
            emitter->cancel("*");
        else
            owner.reset();
        QVERIFY(weak.expired());
    }

    void mute() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        Recorder r;
        e->on("*", r.handler());
        // Capturing starts after the subscription, whose own debug line would otherwise be in the
        // list compared below.
        LogCapture log;
        e->mute();
        e->mute();
        Params muted;
        e->_emit(events::TimerWorkStart, muted);
        QVERIFY(r.calls.isEmpty());
        // A muted emission leaves the caller's parameters untouched, so not even the event name is
        // added.
        QVERIFY(!muted.contains(u"event"));
        QCOMPARE(log.messages(), QStringList({"Muting events", "Muting events"}));
        e->unmute(); // no counting: one unmute undoes two mutes
        QVERIFY(!e->_is_muted());
        Params p;
        e->_emit(events::TimerWorkComplete, p);
        QCOMPARE(r.events(), QStringList{events::TimerWorkComplete});
    }

    void carry_and_event_entries() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        Recorder r;
        e->on("*", r.handler());
        Params with{{"carry", "old"}};
        // The third argument replaces a "carry" entry already in the parameters: the handler sees
        // "new". The event name is written into the caller's own object, as the next check shows.
        e->_emit(events::TimerWorkStart, with, Value("new"));
        QCOMPARE(with.value(u"event").to_string(), events::TimerWorkStart);
        QCOMPARE(r.calls[0].params.value(u"carry").to_string(), QString("new"));
        Params without;
        e->_emit(events::TimerWorkStart, without);
        // Without that argument no "carry" entry is made up, not even an empty one.
        QVERIFY(!r.calls[1].params.contains(u"carry"));
        QVERIFY(without.contains(u"event"));
    }

    // The name is looked up first, so an event outside the allowed list throws without a single
    // call. The message must contain the name, which is why the exception is caught by hand.
    void unknown_event_fails_before_any_handler() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        Recorder r;
        e->on("*", r.handler());
        Params p;
        try {
            e->_emit(events::WentOnline, p);
            QFAIL("no error");
        } catch (const LookupError& err) {
            QVERIFY(err.message().contains(events::WentOnline));
        }
        QVERIFY(r.calls.isEmpty());
    }

    // The exception leaves _emit, and the handlers still to come are skipped, in the same tier as
    // well as in the last one.
    void failing_handler_stops_the_emission() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        int later = 0;
        e->on("*", Handler("boom", [](const Params&) { throw ValueError("boom"); }));
        e->on("*", Handler("later", [&](const Params&) { ++later; }));
        e->on("*", Handler("last", [&](const Params&) { ++later; }), true);
        Params p;
        QVERIFY_THROWS_EXCEPTION(ValueError, e->_emit(events::TimerWorkStart, p));
        QCOMPARE(later, 0);
    }

    void queued_invoker_copies_the_parameters() {
        test::QueuedInvoker queue;
        auto e = make_emitter<Emitter>(kTimerEvents, queue.invoker());
        Recorder r;
        e->on("*", r.handler());
        Params p{{"n", 1}};
        e->_emit(events::TimerWorkStart, p);
        // Changed after the emission but before the queue runs. The handler must still see n = 1,
        // so the queued call needs its own copy of the parameters.
        p.set("n", 2);
        QVERIFY(r.calls.isEmpty());
        QCOMPARE(queue.run_all(), 1);
        QCOMPARE(r.calls[0].params.value(u"n").to_int(), qint64(1));
    }

    // Five lines are expected: two subscriptions, one for each handler about to be called, and one
    // for the emission, which comes after the handler lines.
    void debug_lines() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        Listener l;
        LogCapture log;
        e->on("TimerWorkStart", Handler::method(&l, "on_event", &Listener::on_event));
        e->on("TimerWorkStart", Handler("fn", [](const Params&) {}), true);
        Params p{{"Source.password!", "hunter2"}};
        e->_emit(events::TimerWorkStart, p);
        // The object's address, written as a decimal number, tells listeners of the same class
        // apart in the log.
        const QString id = QString::number(quintptr(&l));
        const QStringList m = log.messages();
        QCOMPARE(m.size(), 5);
        QCOMPARE(m[0], " # Listener[" + id + "].on_event subscribed to Emitter.TimerWorkStart");
        QCOMPARE(m[1], " # Function fn subscribed to Emitter.TimerWorkStart as the LAST handler");
        QVERIFY(m[2].startsWith(" ! Listener[" + id + "].on_event({"));
        // The value stored under a password key must not reach the log, though the handler's other
        // details do.
        QVERIFY(!m[2].contains("hunter2"));
        QVERIFY(m[3].startsWith(" ! Function fn({"));
        QCOMPARE(m[4], QString(" < Emitter._emit(TimerWorkStart)"));
    }

    void no_debug_text_when_debug_is_off() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        // At this level neither subscribing nor emitting may leave a line.
        LogCapture log(LogLevel::Info);
        e->on("*", Handler("fn", [](const Params&) {}));
        Params p;
        e->_emit(events::TimerWorkStart, p);
        QVERIFY(log.lines().isEmpty());
    }

    // One thread emits without pause while the other adds and removes 2000 handlers. The number of
    // calls depends on timing and is not checked; what counts is that the lists survive and end up
    // empty.
    void subscribing_while_another_thread_emits() {
        auto e = make_emitter<Emitter>(kTimerEvents);
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        std::thread emitter_thread([&] {
            while (!stop.load()) {
                Params p;
                e->_emit(events::TimerWorkStart, p);
            }
        });
        for (int i = 0; i < 2000; ++i) {
            // The number as a name gives each round a handler with an identity of its own.
            const Handler h(QString::number(i), [&](const Params&) { ++calls; });
            e->on("*", h);
            e->unsubscribe(h);
        }
        // The loop ends only through this flag, so it must be set before join(), and join() must
        // come before the counters leave scope.
        stop.store(true);
        emitter_thread.join();
        QCOMPARE(e->handler_count(events::TimerWorkStart).first, 0);
    }
};

QTEST_GUILESS_MAIN(TestAbstractEventEmitter)
#include "tst_abstract_event_emitter.moc"
