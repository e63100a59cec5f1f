/*
 * Tests Heartbeat, which pings a connected source periodically and announces WentOnline and
 * WentOffline from the answers. Time stands still unless a test moves it: advance() shifts the
 * fake clock, and FakeTimer::fire() runs a tick separately, so a test does both to play a period.
 * FakeHolder announces a new FakeSource, the source's begin_reading() leads to the first ping, and
 * pong() delivers an answer. The fixture calls handlers directly, so their effects can be checked
 * on the next line. The heartbeat is built with a period of 3000 ms and a threshold of 500 ms.
 */
#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/qt/connectivity/heartbeat.h"
#include "tests/support/test_support.h"

#include <QtTest>

using namespace lw;
using lw::test::LogCapture;
using lw::test::Recorder;

namespace {

const Timestamp kStart = Timestamp::from_utc(2026, 12, 16, 9, 0);
// handler_count() returns a pair of counts; zero in both means that nobody listens to the event.
const std::pair<qsizetype, qsizetype> kNoHandlers{0, 0};
const QString AfterSourceChanged = QStringLiteral("AfterSourceChanged");

// Works in whole microseconds and cuts off the rest. 500.001 ms becomes 500001 µs, one step above
// the 500 ms threshold, which is the finest difference the boundary tests can use.
TimeSpan ms(double value) {
    return TimeSpan::from_microseconds(qint64(value * 1000.0));
}

// A timer that fires only when the test says so.
class FakeTimer : public AbstractTimer {
public:
    // A new schedule replaces the former one, as there is a single slot for the callback. The
    // counter lets a test tell a restarted period from one that simply went on.
    void schedule(double ms, Callback callback, std::optional<Params> params, bool once) override {
        _callback = std::move(callback);
        _params = std::move(params);
        interval = ms;
        this->once = once;
        active = true;
        ++schedules;
    }
    void cancel() override { active = false; }
    // Firing does not move the clock, so the test has to advance it first. Firing an idle timer
    // throws, which exposes a test that expects a tick where none is due.
    void fire() {
        if (!active)
            throw std::logic_error("the fake timer is not scheduled");
        // Cleared before the callback runs, so that a callback which schedules again leaves the
        // timer active.
        if (once)
            active = false;
        _callback(_params, Clock::current().now());
    }

    double interval = 0;
    bool once = false;
    bool active = false;
    int schedules = 0;

private:
    Callback _callback;
    std::optional<Params> _params;
};

// A source that can (or cannot) connect: numbered pings, pongs on demand.
class FakeSource : public AbstractEventEmitter, public HeartbeatSource {
public:
    static constexpr ClassName<FakeSource> CLASS_NAME{u"FakeSource"};

    explicit FakeSource(bool connectable)
        : AbstractEventEmitter({events::SourceMessagesRequested, events::PongReceived},
                               invoke_direct),
          _connectable(connectable) {}

    bool can_connect() const override { return _connectable; }
    std::optional<QString> send_ping() override {
        // Throws before a ping is recorded, so a failed attempt uses up no number: after ping-1
        // and two failures the next successful ping is ping-2.
        if (failing)
            throw Error(QStringLiteral("connection closed"));
        pings << QStringLiteral("ping-%1").arg(pings.size() + 1);
        return pings.last();
    }
    // Forwards to the emitter's implementation. The qualified name matters, since a plain on()
    // would call this override again; the same goes for unsubscribe().
    void on(const QString& pattern, const Handler& callback, bool last = false) override {
        AbstractEventEmitter::on(pattern, callback, last);
    }
    void unsubscribe(const Handler& callback) override {
        AbstractEventEmitter::unsubscribe(callback);
    }

    void begin_reading() {
        Params none;
        _emit(events::SourceMessagesRequested, none);
    }
    void pong(const QString& uid) {
        Params params{{QStringLiteral("uid"), uid}};
        _emit(events::PongReceived, params);
    }
    // Needs at least one ping sent, because last() must not be called on an empty list.
    void answer_last_ping() { pong(pings.last()); }

    QStringList pings;
    bool failing = false;

private:
    bool _connectable;
};

class FakeHolder : public AbstractEventEmitter, public HeartbeatSourceHolder {
public:
    static constexpr ClassName<FakeHolder> CLASS_NAME{u"FakeHolder"};

    // The base class is initialised first and takes a copy of the invoker, so moving it into the
    // member afterwards is fine.
    explicit FakeHolder(CallbackInvoker invoker)
        : AbstractEventEmitter({QStringLiteral("BeforeSourceChanged"), AfterSourceChanged},
                               invoker),
          _invoker(std::move(invoker)) {}

    CallbackInvoker callback_invoker() const override { return _invoker; }
    std::shared_ptr<HeartbeatSource> get_source() const override { return current; }
    // Unpacks the same shared_ptr<FakeSource> type that change_source() puts into the event; the
    // two have to change together. A none value means there is no source.
    std::shared_ptr<HeartbeatSource> source_of(const Value& source) const override {
        return source.is_none() ? nullptr : source.object<std::shared_ptr<FakeSource>>();
    }
    void on(const QString& pattern, const Handler& callback, bool last = false) override {
        AbstractEventEmitter::on(pattern, callback, last);
    }
    void unsubscribe(const Handler& callback) override {
        AbstractEventEmitter::unsubscribe(callback);
    }

    std::shared_ptr<FakeSource> change_source(bool connectable) {
        if (current)
            current->cancel(QStringLiteral("*")); // as closing the old source does
        // Set before the event goes out, so a handler that asks get_source() during the
        // announcement already sees the new source.
        current = std::make_shared<FakeSource>(connectable);
        Params params{{QStringLiteral("source"), Value::object(current)}};
        _emit(AfterSourceChanged, params);
        return current;
    }

    // Public so that a test can swap the source without any announcement.
    std::shared_ptr<FakeSource> current;

private:
    CallbackInvoker _invoker;
};

} // namespace

class TestHeartbeat : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> _clock;
    // Refers to the fake clock above, so it has to be released before it.
    std::unique_ptr<ClockOverride> _clock_override;
    std::shared_ptr<FakeHolder> _holder;
    std::shared_ptr<FakeTimer> _timer;
    std::shared_ptr<Heartbeat> _heartbeat;
    Recorder _events;

    void advance(double milliseconds) { _clock->advance(ms(milliseconds)); }

    // A connectable source that has started reading: the first ping is out.
    std::shared_ptr<FakeSource> started_source() {
        auto source = _holder->change_source(true);
        source->begin_reading();
        return source;
    }

    // Every heartbeat state in one line, for table-like comparisons.
    QString state() const { return _heartbeat->state_text(); }

private Q_SLOTS:
    // Runs before each test and each data row, so no state carries over. The clock override comes
    // before the heartbeat is built, and the recorder subscribes last, to a heartbeat that has not
    // announced anything yet.
    void init() {
        _clock = std::make_unique<FakeClock>(kStart);
        _clock_override = std::make_unique<ClockOverride>(*_clock);
        _holder = make_emitter<FakeHolder>(invoke_direct);
        _timer = std::make_shared<FakeTimer>();
        _heartbeat = make_emitter<Heartbeat>(_holder, 3000, 500, _timer);
        _events = Recorder();
        _heartbeat->on(QStringLiteral("*"), _events.handler());
    }
    // Takes things down in reverse: the heartbeat before the holder and timer it uses, and the
    // override before its clock.
    void cleanup() {
        _heartbeat.reset();
        _holder.reset();
        _timer.reset();
        _clock_override.reset();
        _clock.reset();
    }

    void registers_its_two_events() {
        QCOMPARE(_heartbeat->allowed_events(), (QStringList{"WentOnline", "WentOffline"}));
        QCOMPARE(_heartbeat->class_name(), QStringLiteral("Heartbeat"));
    }

    void ignores_a_source_that_cannot_connect() {
        auto source = _holder->change_source(false);
        // The heartbeat does not even subscribe to such a source, so begin_reading() below reaches
        // nobody.
        QCOMPARE(source->handler_count(events::SourceMessagesRequested), kNoHandlers);
        QCOMPARE(source->handler_count(events::PongReceived), kNoHandlers);
        source->begin_reading();
        QCOMPARE(state(), QStringLiteral("unknown"));
        QVERIFY(!_heartbeat->is_online() && !_heartbeat->is_offline());
        QVERIFY(!_timer->active);
        QCOMPARE(source->pings, QStringList());
    }

    void pings_when_the_source_starts_reading_then_every_period() {
        auto source = _holder->change_source(true);
        // Announcing a source is not enough to start pinging; the first ping waits until the
        // source begins to read.
        QCOMPARE(source->pings, QStringList());
        QVERIFY(!_timer->active);
        source->begin_reading();
        QCOMPARE(source->pings, QStringList{"ping-1"});
        QVERIFY(_timer->active);
        QCOMPARE(_timer->interval, 3000.0);
        QVERIFY(!_timer->once);
        advance(3000);
        source->answer_last_ping(); // late, but before the next tick
        _timer->fire();
        QCOMPARE(source->pings, (QStringList{"ping-1", "ping-2"}));
        // The answer took 3000 ms, too long to go online, but it did arrive, so the tick does not
        // go offline either.
        QCOMPARE(_events.events(), QStringList());
    }

    void goes_online_within_the_threshold_data() {
        QTest::addColumn<double>("round_trip");
        QTest::addColumn<bool>("online");
        QTest::newRow("fast") << 20.0 << true;
        QTest::newRow("exactly the threshold") << 500.0 << true;
        QTest::newRow("just over the threshold") << 500.001 << false;
    }
    void goes_online_within_the_threshold() {
        QFETCH(double, round_trip);
        QFETCH(bool, online);
        auto source = started_source();
        advance(round_trip);
        source->answer_last_ping();
        QCOMPARE(_heartbeat->is_online(), online);
        // The delay is recorded even when it is too long to count as online.
        QCOMPARE(_heartbeat->get_last_ping(), round_trip);
        if (online) {
            QCOMPARE(_events.events(), QStringList{"WentOnline"});
            QCOMPARE(_events.calls[0].params.at(u"ping").to_double(), round_trip);
        } else {
            QCOMPARE(state(), QStringLiteral("unknown"));
            QCOMPARE(_events.events(), QStringList());
        }
    }

    // In time from the start: ping-1 at 0 is answered at 100, ping-2 goes out at 3000 and is still
    // open at 6000. That tick goes offline with after = 3000 and last_received = 100, and sends
    // ping-3. The tick at 9000 sends ping-4, whose answer at 9120 gives a delay of 120.
    void goes_offline_when_a_ping_stays_unanswered() {
        auto source = started_source();
        advance(100);
        source->answer_last_ping();
        const Timestamp answered_at = _clock->now();
        advance(2900);
        _timer->fire(); // ping-1 answered: ping-2
        advance(3000);
        _timer->fire(); // ping-2 unanswered
        QVERIFY(_heartbeat->is_offline());
        QCOMPARE(_events.events(), (QStringList{"WentOnline", "WentOffline"}));
        // Refers into the recorded calls, so it is read before another event is added to them.
        const Params& offline = _events.calls[1].params;
        QCOMPARE(offline.at(u"after").to_double(), 3000.0);
        QCOMPARE(offline.at(u"last_received").to_timestamp(), answered_at);
        // The emitter adds "event" to the parameters by itself, after those the heartbeat
        // supplies.
        QCOMPARE(offline.keys(), (QStringList{"after", "last_received", "event"}));
        QCOMPARE(source->pings.size(), 3); // a ping goes out in the tick that went offline

        // Further silent ticks announce nothing; the first timely answer goes online again.
        advance(3000);
        _timer->fire();
        QCOMPARE(_events.events().size(), 2);
        advance(120);
        source->answer_last_ping();
        QCOMPARE(_events.events(), (QStringList{"WentOnline", "WentOffline", "WentOnline"}));
        QCOMPARE(_events.calls[2].params.at(u"ping").to_double(), 120.0);
    }

    // The key is present with a none value, so a handler can read last_received without first
    // checking that it exists.
    void offline_without_any_pong_has_no_last_received() {
        started_source();
        advance(3000);
        _timer->fire();
        QCOMPARE(_events.events(), QStringList{"WentOffline"});
        QVERIFY(_events.calls[0].params.at(u"last_received").is_none());
    }

    void offline_test_is_strictly_over_the_threshold_data() {
        QTest::addColumn<double>("since_ping");
        QTest::addColumn<bool>("offline");
        QTest::newRow("exactly the threshold") << 500.0 << false;
        QTest::newRow("just over") << 500.001 << true;
    }
    // A second start stands in for a tick at a freely chosen moment, because it makes the same
    // offline test before pinging. With 500 ms open the state stays as it was; with 500.001 ms it
    // turns offline.
    void offline_test_is_strictly_over_the_threshold() {
        QFETCH(double, since_ping);
        QFETCH(bool, offline);
        auto source = started_source();
        advance(since_ping);
        source->begin_reading(); // a second start: an extra ping, with the offline test
        QCOMPARE(_heartbeat->is_offline(), offline);
        QCOMPARE(source->pings.size(), 2);
        QCOMPARE(_timer->schedules, 2); // the period restarts
    }

    // An answer after 800 ms is over the threshold, so it does not bring the heartbeat online, yet
    // it settles the ping. The tick at 3000 therefore finds nothing open and the state stays
    // unknown.
    void a_late_pong_neither_goes_online_nor_offline() {
        auto source = started_source();
        advance(800);
        source->answer_last_ping();
        advance(2200);
        _timer->fire();
        QCOMPARE(state(), QStringLiteral("unknown"));
        QCOMPARE(_events.events(), QStringList());
        QCOMPARE(_heartbeat->get_last_ping(), 800.0);
    }

    void an_older_pong_is_unexpected() {
        auto source = started_source();
        advance(3000);
        _timer->fire(); // ping-1 unanswered: offline
        // Drops the WentOffline from the tick above, so the final check sees just what the old
        // pong caused.
        _events.calls.clear();
        LogCapture log(LogLevel::Warning);
        advance(10);
        // Arrives 10 ms after ping-2 was sent. If the uid were ignored, this would pass as a fast
        // answer and bring the heartbeat online.
        source->pong(QStringLiteral("ping-1"));
        QCOMPARE(log.messages(), QStringList{"Received unexpected pong ping-1"});
        QVERIFY(_heartbeat->is_offline());
        QCOMPARE(_heartbeat->get_last_ping(), -1.0);
        QCOMPARE(_events.events(), QStringList());
    }

    // A repeated answer to ping-1 does not settle ping-2. Ping-2 goes out at 3000, the duplicate
    // comes at 3050, and the tick at 6000 still finds ping-2 open.
    void an_older_pong_makes_the_next_tick_go_offline() {
        auto source = started_source();
        advance(50);
        source->answer_last_ping(); // online
        advance(2950);
        _timer->fire(); // ping-2
        advance(50);
        LogCapture log(LogLevel::Warning);
        source->pong(QStringLiteral("ping-1")); // a duplicate of the old answer
        advance(2950);
        _timer->fire();
        QVERIFY(_heartbeat->is_offline());
        QCOMPARE(_events.events(), (QStringList{"WentOnline", "WentOffline"}));
    }

    // With no ping out there is no uid to expect, and an empty uid must not be taken as matching
    // that absence.
    void an_empty_pong_before_the_first_ping_is_unexpected() {
        auto source = _holder->change_source(true);
        LogCapture log(LogLevel::Warning);
        source->pong(QString());
        QCOMPARE(log.messages(), QStringList{"Received unexpected pong "});
        QCOMPARE(state(), QStringLiteral("unknown"));
        QCOMPARE(_heartbeat->get_last_ping(), -1.0);
        QCOMPARE(_events.events(), QStringList());
    }

    // Changing the source goes from online to unknown silently: WentOffline is kept for missing
    // answers. The last delay returns to -1 and the timer stops until the new source starts to
    // read.
    void a_source_change_resets_without_an_event() {
        auto source = started_source();
        advance(10);
        source->answer_last_ping();
        QVERIFY(_heartbeat->is_online());
        auto next = _holder->change_source(true);
        QCOMPARE(state(), QStringLiteral("unknown"));
        QCOMPARE(_heartbeat->get_last_ping(), -1.0);
        QVERIFY(!_timer->active);
        QCOMPARE(_events.events(), QStringList{"WentOnline"});
        next->begin_reading();
        QCOMPARE(next->pings, QStringList{"ping-1"});
        QVERIFY(_timer->active);
    }

    // The failing ping at 3000 leaves the heartbeat online, since ping-1 had been answered. The
    // tick at 6000 treats the failed one as unanswered and goes offline. At 9000 sending works
    // again, and the answer 30 ms later brings it back online.
    void a_failing_ping_is_logged_and_counts_as_unanswered() {
        auto source = started_source();
        advance(10);
        source->answer_last_ping(); // online
        advance(2990);
        source->failing = true;
        LogCapture log(LogLevel::Warning);
        _timer->fire(); // ping-1 answered; the new ping fails
        // Checked before the next tick, which fails to send as well and adds a second warning.
        QCOMPARE(log.messages(), QStringList{"Cannot send a ping: connection closed"});
        QVERIFY(_heartbeat->is_online());
        advance(3000);
        _timer->fire(); // the failed ping was never answered
        QVERIFY(_heartbeat->is_offline());
        QCOMPARE(_events.events(), (QStringList{"WentOnline", "WentOffline"}));
        QVERIFY(_timer->active); // it keeps trying
        source->failing = false;
        advance(3000);
        _timer->fire();
        advance(30);
        source->answer_last_ping();
        QVERIFY(_heartbeat->is_online());
    }

    void a_failing_first_ping_still_starts_the_period() {
        auto source = _holder->change_source(true);
        source->failing = true;
        LogCapture log(LogLevel::Warning);
        source->begin_reading();
        QVERIFY(_timer->active);
        advance(3000);
        _timer->fire();
        QVERIFY(_heartbeat->is_offline());
        // One warning per failed attempt: the start at 0 and the tick at 3000.
        QCOMPARE(log.messages().size(), 2);
    }

    // Ping-1 has been open for 3000 ms, so a normal tick would go offline. The tick looks at the
    // holder's current source first and does nothing if that one cannot connect or, after the
    // reset, if there is none.
    void skips_the_tick_while_no_source_can_connect() {
        started_source();
        // The source was closed and the next one cannot connect, but the holder's announcement
        // has not reached the heartbeat yet.
        _holder->current = std::make_shared<FakeSource>(false);
        advance(3000);
        LogCapture log(LogLevel::Warning);
        _timer->fire();
        QCOMPARE(log.messages(), QStringList());
        QCOMPARE(state(), QStringLiteral("unknown"));
        _holder->current.reset();
        _timer->fire();
        QCOMPARE(log.messages(), QStringList());
        QCOMPARE(_events.events(), QStringList());
    }

    void a_queued_start_for_a_replaced_source_runs_no_timer() {
        auto source = _holder->change_source(true);
        // The source's start announcement was queued, and the source has been replaced by one
        // that cannot connect before the call runs.
        _holder->change_source(false);
        // Called directly to play the queued announcement. start() has to go by the source the
        // holder has now, not by the one that made the announcement.
        _heartbeat->start(Params());
        QVERIFY(!_timer->active);
        QCOMPARE(source->pings, QStringList());
    }

    // Builds its own holder, timer and heartbeat, because the fixture's invoker runs handlers at
    // once. Here the source change waits in the queue while the heartbeat is destroyed, and the
    // queued call must cope with that.
    void handlers_queued_after_destruction_do_nothing() {
        test::QueuedInvoker queue;
        auto holder = make_emitter<FakeHolder>(queue.invoker());
        auto timer = std::make_shared<FakeTimer>();
        auto heartbeat = make_emitter<Heartbeat>(holder, 3000, 500, timer);
        holder->change_source(true);
        heartbeat.reset();
        QCOMPARE(queue.run_all(), 1); // the queued source change reaches nobody
        QCOMPARE(holder->handler_count(AfterSourceChanged), kNoHandlers);
    }

    void debug_lines_name_pings_and_pongs() {
        // Capturing starts before the source does, since the first ping is logged as soon as
        // reading begins.
        LogCapture log(LogLevel::Debug);
        auto source = started_source();
        advance(12.5);
        source->answer_last_ping();
        QVERIFY(log.messages().contains(" -> Ping ping-1"));
        QVERIFY(log.messages().contains(" <- Pong ping-1 with 12.5ms delay"));
    }
};

QTEST_GUILESS_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
