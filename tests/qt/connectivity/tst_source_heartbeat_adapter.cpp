/*
 * Checks that a Heartbeat pings the event source its holder currently has, reached through a
 * HolderHeartbeatAdapter although the source sits inside a ThreadedEventSource. init() registers a
 * producer that wraps either a PingableSource or a plain in-memory source, and
 * request_new_source() makes the holder build one. Time is driven by hand: FakeClock sets the
 * instant and FakeTimer delivers the ticks, so no test waits. The last two tests examine the
 * adapters alone, without a Heartbeat.
 */
#include "lw/core/base/clock.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/desktop/connectivity/desktop_strategies.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "lw/qt/connectivity/heartbeat.h"
#include "lw/qt/connectivity/source_heartbeat_adapter.h"
#include "tests/support/test_support.h"

#include <QtTest>

using namespace lw;

namespace {

const Timestamp kStart = Timestamp::from_utc(2026, 12, 16, 9, 0);

// A timer that fires only when the test says so.
class FakeTimer : public AbstractTimer {
public:
    // The delay is ignored, since fire() decides when a tick happens. A further call replaces the
    // callback and parameters of the one before.
    void schedule(double, Callback callback, std::optional<Params> params, bool once) override {
        _callback = std::move(callback);
        _params = std::move(params);
        _once = once;
        active = true;
    }
    void cancel() override { active = false; }
    void fire() {
        // Throwing here keeps a test from ticking a heartbeat that has never started or has been
        // cancelled.
        if (!active)
            throw std::logic_error("the fake timer is not scheduled");
        // Cleared before the callback runs, because the callback may schedule the timer again;
        // clearing it afterwards would undo that.
        if (_once)
            active = false;
        _callback(_params, Clock::current().now());
    }
    bool active = false;

private:
    Callback _callback;
    std::optional<Params> _params;
    bool _once = false;
};

/// An in-memory source that talks to a pretend server: numbered pings, and pongs that arrive
/// as the server's Pong command.
class PingableSource : public EphemeralEventSource {
public:
    static constexpr ClassName<PingableSource> CLASS_NAME{u"PingableSource"};

    using EphemeralEventSource::EphemeralEventSource;

    // This answer is what sets the class apart for the heartbeat; the test with a plain
    // EphemeralEventSource shows the other case.
    bool can_connect() const override { return true; }
    std::optional<QString> send_ping() override {
        // Numbered from the list's size before the append, so the first identifier is ping-1.
        pings << QStringLiteral("ping-%1").arg(pings.size() + 1);
        return pings.last();
    }
    // Pass the identifier of a ping already sent. The answer bears the current clock's time, so
    // advance the clock first to let time pass between ping and pong.
    void pong(const QString& uid) {
        execute_prepared_strategy(
            std::make_shared<PongStrategy>(0, Clock::current().now(), LOCAL_USER_IDENTITY,
                                           QStringList{uid, QString()}, get_settings()));
    }

    QStringList pings;
};

} // namespace

class TestSourceHeartbeatAdapter : public QObject {
    Q_OBJECT

    std::shared_ptr<MockSettings> _settings;
    // The holder keeps a pointer to this factory, so the factory is declared first and destroyed
    // after it.
    EventSourceFactory _factory;
    std::shared_ptr<EventSourceHolder> _holder;
    std::shared_ptr<FakeTimer> _timer;
    // Read when the producer runs, not when it is registered, so a test can still change it until
    // it calls request_new_source().
    bool _connectable = true;

    // Requires that the holder already has a threaded source. The result is null if the wrapped
    // source is not a PingableSource.
    std::shared_ptr<PingableSource> current_wrapped() const {
        auto threaded = std::dynamic_pointer_cast<ThreadedEventSource>(_holder->get_source());
        return std::dynamic_pointer_cast<PingableSource>(threaded->get_wrapped());
    }

private Q_SLOTS:
    void init() {
        _settings =
            make_emitter<MockSettings>(std::nullopt, std::nullopt, QStringLiteral("ephemeral"));
        auto crypto = std::make_shared<NoCryptograph>(*_settings);
        _factory.register_producer(
            QStringLiteral("ephemeral"),
            [this](const SettingsPtr& settings, const CryptographPtr& cryptograph,
                   const std::shared_ptr<Tenant>& root) -> SourcePtr {
                SourcePtr wrapped =
                    _connectable
                        ? SourcePtr(make_emitter<PingableSource>(settings, cryptograph, root))
                        : SourcePtr(
                              make_emitter<EphemeralEventSource>(settings, cryptograph, root));
                return make_emitter<ThreadedEventSource>(wrapped, nullptr, nullptr);
            });
        _holder = make_emitter<EventSourceHolder>(_settings, crypto, &_factory);
        _timer = std::make_shared<FakeTimer>();
        _connectable = true;
    }

    void connectable_source_goes_online_through_the_wrapper() {
        FakeClock clock(kStart);
        ClockOverride use(clock);
        // Created while the holder has no source yet, so the heartbeat has to attach itself when
        // one appears.
        auto heartbeat = make_emitter<Heartbeat>(std::make_shared<HolderHeartbeatAdapter>(_holder),
                                                 3000, 500, _timer);
        lw::test::Recorder went;
        heartbeat->on(QStringLiteral("Went*"), went.handler());

        _holder->request_new_source();
        auto wrapped = current_wrapped();
        QCOMPARE(wrapped->handler_count(events::PongReceived).first, 1);
        // The replay's first event starts the pings (the test starts the wrapped source on its
        // own thread: these settings call handlers at once).
        wrapped->start();
        QCOMPARE(wrapped->pings, QStringList{QStringLiteral("ping-1")});
        QVERIFY(_timer->active);

        clock.advance(TimeSpan::from_seconds(0.1));
        wrapped->pong(QStringLiteral("ping-1"));
        QVERIFY(heartbeat->is_online());
        QCOMPARE(went.events(), QStringList{events::WentOnline});

        // Unanswered pings take it offline.
        clock.advance(TimeSpan::from_seconds(3));
        // Traced from 9:00:00: ping-1 is answered at 0.1 s, the ticks come at 3.1 s and 6.1 s, and
        // by the second one a later ping has gone three seconds without a pong.
        _timer->fire();
        clock.advance(TimeSpan::from_seconds(3));
        _timer->fire();
        QVERIFY(heartbeat->is_offline());
        // The first ping and two ticks make three, so going offline does not end the pinging.
        QCOMPARE(wrapped->pings.size(), 3);
    }

    void source_that_cannot_connect_is_left_alone() {
        _connectable = false;
        auto heartbeat = make_emitter<Heartbeat>(std::make_shared<HolderHeartbeatAdapter>(_holder),
                                                 3000, 500, _timer);
        _holder->request_new_source();
        auto threaded = std::dynamic_pointer_cast<ThreadedEventSource>(_holder->get_source());
        // No pong handler is attached, and so starting the source below neither schedules the
        // timer nor changes the state.
        QCOMPARE(threaded->get_wrapped()->handler_count(events::PongReceived).first, 0);
        threaded->get_wrapped()->start();
        QVERIFY(!_timer->active);
        QVERIFY(!heartbeat->is_online());
    }

    void one_view_per_current_source() {
        HolderHeartbeatAdapter adapter(_holder);
        QVERIFY(!adapter.get_source());
        _holder->request_new_source();
        const auto first = adapter.get_source();
        QVERIFY(first);
        // Asking again for the same source returns the same view, and source_of() finds that view
        // from the source value as well.
        QCOMPARE(adapter.get_source(), first);
        QCOMPARE(adapter.source_of(AbstractEventSource::source_value(_holder->get_source())),
                 first);
        QVERIFY(!adapter.source_of(Value()));
        _holder->request_new_source();
        // The old view is still held by first, so the new one cannot happen to share its address.
        QVERIFY(adapter.get_source() != first);
    }

    void view_of_a_closed_source() {
        std::shared_ptr<SourceHeartbeatAdapter> view;
        {
            // Lives only in this block. The view must not keep it alive, or the checks after the
            // block would still reach a working source.
            auto source = make_emitter<PingableSource>(
                _settings, std::make_shared<NoCryptograph>(*_settings), Tenant::create(_settings));
            view = std::make_shared<SourceHeartbeatAdapter>(source);
            QVERIFY(view->can_connect());
            QCOMPARE(view->send_ping(), std::optional<QString>(QStringLiteral("ping-1")));
        }
        QVERIFY(!view->can_connect());
        // With the source gone, can_connect() simply answers false, whereas a ping is an error.
        // Unsubscribing stays silent, so cleaning up late does no harm.
        QVERIFY_THROWS_EXCEPTION(Error, view->send_ping());
        view->unsubscribe(Handler(QStringLiteral("x"), [](const Params&) {})); // no failure
    }
};

QTEST_MAIN(TestSourceHeartbeatAdapter)
#include "tst_source_heartbeat_adapter.moc"
