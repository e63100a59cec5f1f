// The holder of the current event source: requests, closes, the source-change events, and the
// swap as the application drives it with a deferred invoker.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Checks how a holder replaces its current event source and what its listeners hear. A request
// reads the source type from the settings, looks up a producer in the factory, announces
// BeforeSourceChanged with the old source, runs the producer over a new tenant, and announces
// AfterSourceChanged with the new one. The holder neither starts the new source nor closes the old
// one; its user does both, in the order close, request, start. The last test wires that cycle to
// settings events whose handlers run later from a queue.
SourcePtr make_list_source(const SettingsPtr& settings, const CryptographPtr& cryptograph,
                           const std::shared_ptr<Tenant>& root) {
    auto source = make_emitter<ListSource>(settings, root, cryptograph);
    source->replay = {source->get_init_strategy()};
    return source;
}

// Adapts the constructor to the producer signature. Mind the argument order: the cryptograph
// precedes the root here, while ListSource takes the root first.
SourcePtr make_ephemeral(const SettingsPtr& settings, const CryptographPtr& cryptograph,
                         const std::shared_ptr<Tenant>& root) {
    return make_emitter<EphemeralEventSource>(settings, cryptograph, root);
}

// Unpacks the source from a recorded event. Use it only where a source is expected: for the first
// BeforeSourceChanged the parameter is none.
SourcePtr source_in(const Recorder::Call& call) {
    return AbstractEventSource::source_of(call.params.at(u"source"));
}

} // namespace

class TestEventSourceHolder : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    CryptographPtr cryptograph;
    // Qt Test runs all the slots on one object, so this member outlives each test and init() has
    // to reset it.
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    Recorder rec;

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings(QStringLiteral("local"));
        cryptograph = std::make_shared<NoCryptograph>(*settings);
        // Assigning an empty factory drops what an earlier test registered, such as "broken", and
        // keeps the member's address, which the holder receives below.
        factory = EventSourceFactory();
        factory.register_producer("local", make_list_source);
        factory.register_producer("ephemeral", make_ephemeral);
        holder = make_emitter<EventSourceHolder>(settings, cryptograph, &factory);
        // The recorder is shared between tests too, so the calls of the previous one are dropped
        // before it listens to the new holder.
        rec.calls.clear();
        holder->on("*", rec.handler());
    }
    void cleanup() {
        // The holder goes first, since it was built on the settings, the cryptograph and the
        // factory pointer.
        holder.reset();
        cryptograph.reset();
        settings.reset();
        use_clock.reset();
    }

    void a_new_holder_has_no_source() {
        QVERIFY(!holder->get_source());
        // Closing without a source does nothing and emits nothing, so callers need not check
        // first.
        holder->close_current_source();
        QVERIFY(rec.calls.isEmpty());
        QCOMPARE(holder->get_settings(), std::static_pointer_cast<AbstractSettings>(settings));
    }

    void the_first_request_announces_a_new_unstarted_source() {
        const SourcePtr source = holder->request_new_source();
        QVERIFY(std::dynamic_pointer_cast<ListSource>(source));
        QCOMPARE(holder->get_source(), source);
        // The producer has prepared a replay, but nothing has run it: the tenant checked below
        // still has a single user.
        QCOMPARE(source->get_state(), SourceState::NotStarted);
        QCOMPARE(rec.events(), (QStringList{"BeforeSourceChanged", "AfterSourceChanged"}));
        // BeforeSourceChanged carries the source being replaced, and on a first request there is
        // none.
        QVERIFY(rec.calls[0].params.at(u"source").is_none());
        QCOMPARE(source_in(rec.calls[1]), source);
        // Over a fresh tenant of the holder's settings, with the holder's cryptograph.
        QCOMPARE(source->get_data()->size(), 1);
        QCOMPARE(source->get_data()->get_settings(),
                 std::static_pointer_cast<AbstractSettings>(settings));
        QCOMPARE(source->get_cryptograph(), cryptograph);
    }

    void the_debug_lines_name_the_type_and_no_secret() {
        // Puts a recognisable passphrase in the settings, so that the search at the end would find
        // it if any line printed it.
        settings->set({{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("TopSecretPassphrase")}});
        LogCapture logs;
        holder->request_new_source();
        const QStringList m = logs.messages().filter("EventSourceHolder: ");
        QCOMPARE(m.size(), 3);
        QCOMPARE(m[0], "EventSourceHolder: Recreating event source of type local");
        // Compared by its beginning only, because the line ends with a description of the
        // cryptograph.
        QVERIFY(m[1].startsWith("EventSourceHolder: About to create new source using producer "
                                "for \"local\" with cryptograph "));
        QCOMPARE(m[2], "EventSourceHolder: Source object created. You need to start it yourself!");
        // Searches every captured line, not just the three of the holder.
        QVERIFY(!logs.lines().join('\n').contains("TopSecretPassphrase"));
    }

    void a_type_without_a_producer_is_refused_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("websocket") << "websocket";
        QTest::newRow("hosted-main") << "hosted-main";
        QTest::newRow("hosted-alt") << "hosted-alt";
    }
    void a_type_without_a_producer_is_refused() {
        QFETCH(QString, type);
        // A working source is installed first, to show that a refused request leaves it in place.
        const SourcePtr old = holder->request_new_source();
        rec.calls.clear();
        settings->set({{S::SOURCE_TYPE, type}});
        try {
            holder->request_new_source();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Source type " + type + " not supported");
        }
        // The type is checked before anything is announced, so listeners hear nothing of the
        // refusal. A producer that throws is different: BeforeSourceChanged has gone out by then.
        QVERIFY(rec.calls.isEmpty());
        QCOMPARE(holder->get_source(), old);
    }

    void closing_cancels_and_disconnects_but_keeps_the_source() {
        const auto source = std::dynamic_pointer_cast<ListSource>(holder->request_new_source());
        Recorder listener;
        source->on("*", listener.handler());
        // Registers in the second way as well, so that both numbers of each handler count have
        // something to lose when the source is closed.
        source->on("After*", listener.handler("last"), true);
        holder->close_current_source();
        for (const QString& event : source->allowed_events())
            QCOMPARE(source->handler_count(event), (std::pair<qsizetype, qsizetype>(0, 0)));
        QCOMPARE(source->disconnects, 1);
        QCOMPARE(holder->get_source(), std::static_pointer_cast<AbstractEventSource>(source));
        // These two events come from the request; the close itself adds none.
        QCOMPARE(rec.events(), (QStringList{"BeforeSourceChanged", "AfterSourceChanged"}));
        // A second close is allowed and disconnects the same source again, since the holder has
        // kept it.
        holder->close_current_source();
        QCOMPARE(source->disconnects, 2);
    }

    void each_request_makes_a_new_source_over_a_new_tree() {
        const SourcePtr first = holder->request_new_source();
        Recorder listener;
        first->on("*", listener.handler());
        const SourcePtr second = holder->request_new_source();
        QVERIFY(first != second);
        QVERIFY(first->get_data() != second->get_data());
        QCOMPARE(first->get_settings(), second->get_settings());
        QCOMPARE(first->get_cryptograph(), second->get_cryptograph());
        // Without a close, the old source keeps its handlers and its log.
        QCOMPARE(first->handler_count("AfterMessageProcessed").first, 1);
        QCOMPARE(std::dynamic_pointer_cast<ListSource>(first)->disconnects, 0);
        // Calls 0 and 1 belong to the first request. Of the second pair, call 2 carries the source
        // being replaced and call 3 the new one.
        QCOMPARE(source_in(rec.calls[2]), first);
        QCOMPARE(source_in(rec.calls[3]), second);
    }

    void a_failing_producer_keeps_the_current_source() {
        const SourcePtr old = holder->request_new_source();
        // Registering after the holder was built still works, because the holder uses this factory
        // through a pointer.
        factory.register_producer("broken",
                                  [](const SettingsPtr&, const CryptographPtr&,
                                     const std::shared_ptr<Tenant>&) -> SourcePtr {
                                      throw IoError("Cannot open the data file");
                                  });
        settings->set({{S::SOURCE_TYPE, QStringLiteral("broken")}});
        rec.calls.clear();
        QVERIFY_THROWS_EXCEPTION(IoError, holder->request_new_source());
        // BeforeSourceChanged went out before the producer threw, and no AfterSourceChanged
        // follows. A listener must not count on the two arriving as a pair.
        QCOMPARE(rec.events(), QStringList{"BeforeSourceChanged"});
        QCOMPARE(holder->get_source(), old);
    }

    void the_process_wide_factory_serves_by_default() {
        // The shared factory is separate from the member one, so it needs its own registration
        // before a holder without a factory argument can find the type.
        EventSourceFactory::get_event_source_factory().register_producer("ephemeral",
                                                                         make_ephemeral);
        settings->set({{S::SOURCE_TYPE, QStringLiteral("ephemeral")}});
        auto own = make_emitter<EventSourceHolder>(settings, cryptograph);
        QVERIFY(std::dynamic_pointer_cast<EphemeralEventSource>(own->request_new_source()));
    }

    // The application's cycle with the desktop's deferred delivery: a settings change closes the
    // source before it is stored and requests a new one after; the new source is started by the
    // handler of AfterSourceChanged; handlers run later, in emission order.
    void the_swap_with_a_deferred_invoker() {
        // Holds the handler calls until run_all(). It is declared first so that it outlives the
        // settings built on it.
        QueuedInvoker queue;
        auto deferred = make_emitter<DeferredSettings>(queue);
        deferred->set({{S::SOURCE_TYPE, QStringLiteral("ephemeral")}});
        // Empties the queue before the holder exists, so that the count of 2 below covers the
        // first request alone.
        queue.run_all();
        auto h = make_emitter<EventSourceHolder>(
            deferred, std::make_shared<NoCryptograph>(*deferred), &factory);

        QStringList seen;
        h->on(events::BeforeSourceChanged, Handler("before", [&](const Params& p) {
                  const SourcePtr old = AbstractEventSource::source_of(p.at(u"source"));
                  // Delivery is late, so when this handler runs the swap is already done: the
                  // holder has the new source and only the event still carries the old one.
                  seen << QStringLiteral("before: old %1, current is new %2")
                              .arg(old ? "source" : "none")
                              .arg(h->get_source() != old ? "yes" : "no");
              }));
        h->on(events::AfterSourceChanged, Handler("start", [&](const Params& p) {
                  const SourcePtr source = AbstractEventSource::source_of(p.at(u"source"));
                  seen << QStringLiteral("after: current %1").arg(h->get_source() == source);
                  // Starting here, and not in the code that requested the source, makes each
                  // replacement start by the same path.
                  source->start();
              }));
        deferred->on(events::BeforeSettingsChanged,
                     Handler("close", [&](const Params&) { h->close_current_source(); }));
        deferred->on(events::AfterSettingsChanged,
                     Handler("request", [&](const Params&) { h->request_new_source(); }));

        const SourcePtr first = h->request_new_source();
        QVERIFY(seen.isEmpty());
        // One call for each of the two holder handlers; the request itself ran neither.
        QCOMPARE(queue.run_all(), 2);
        QCOMPARE(seen, (QStringList{"before: old none, current is new yes", "after: current 1"}));
        QCOMPARE(first->get_state(), SourceState::Ready);

        // A change that reached memory but not the log leaves the source refusing commands...
        LogCapture quiet(LogLevel::Critical);
        first->execute<CreateBacklogStrategy>({"b1", "Work"});
        // This command fails after its change was made, and from then on the source rejects even a
        // valid command with SourceFailedError.
        QVERIFY_THROWS_EXCEPTION(UnsavedChangeError, first->execute<BreakAfterEventStrategy>({}));
        QVERIFY_THROWS_EXCEPTION(SourceFailedError,
                                 first->execute<CreateBacklogStrategy>({"b2", "Home"}));
        // Gives the old source a handler to lose; without it the count of 0 checked below would
        // prove nothing.
        Recorder old_listener;
        first->on("*", old_listener.handler());

        // ... until the close-and-request cycle replaces it.
        seen.clear();
        // Queues the close and request handlers. Nothing else is called by hand for the swap.
        deferred->set({{S::SOURCE_IGNORE_ERRORS, QStringLiteral("False")}});
        QCOMPARE(h->get_source(), first); // nothing has run yet
        // The request handler queues further calls while the queue is running, and the same run
        // delivers them: close, request, the two holder handlers and the start.
        queue.run_all();
        QCOMPARE(first->handler_count("AfterMessageProcessed").first, 0);
        const SourcePtr second = h->get_source();
        QVERIFY(second != first);
        QCOMPARE(seen, (QStringList{"before: old source, current is new yes", "after: current 1"}));
        QCOMPARE(second->get_state(), SourceState::Ready);
        // The new source picked up the changed setting.
        QVERIFY(!second->ignores_errors());
        // The command that the failed source refused now goes through on its replacement.
        second->execute<CreateBacklogStrategy>({"b2", "Home"});
        QVERIFY(second->find_backlog("b2"));
        QVERIFY(!second->find_backlog("b1")); // the unsaved change did not survive
    }
};

QTEST_GUILESS_MAIN(TestEventSourceHolder)
#include "tst_event_source_holder.moc"
