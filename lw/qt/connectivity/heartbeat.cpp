#include "lw/qt/connectivity/heartbeat.h"

#include "lw/core/base/clock.h"
#include "lw/core/events/events.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/qt/adapters/qt_timer.h"

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.heartbeat"));
    return log;
}

// The holder's announcement of a new, not yet started source.
const QString& after_source_changed() {
    static const QString name = QStringLiteral("AfterSourceChanged");
    return name;
}

double ms_between(Timestamp from, Timestamp to) {
    return double((to - from).microseconds()) / 1000.0;
}

QString uid_of(const Params& params) {
    const Value v = params.value(u"uid");
    return v.kind() == Value::Kind::String ? v.to_string() : QString();
}

} // namespace

Heartbeat::Heartbeat(std::shared_ptr<HeartbeatSourceHolder> source_holder, int every_ms,
                     int threshold_ms, std::shared_ptr<AbstractTimer> timer)
    : AbstractEventEmitter({events::WentOnline, events::WentOffline},
                           source_holder->callback_invoker()),
      _timer(timer ? std::move(timer) : std::make_shared<QtTimer>(QStringLiteral("Heartbeat"))),
      _source_holder(std::move(source_holder)), _threshold_ms(threshold_ms), _every_ms(every_ms) {
    _reset();
    _source_holder->on(after_source_changed(),
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &Heartbeat::_on_source_changed));
}

// Its handlers and the ping timer's callback carry this object's anchor: a call that arrives
// after the heartbeat is gone does nothing, and its subscriptions end with it.
Heartbeat::~Heartbeat() {
    _timer->cancel();
}

QString Heartbeat::state_text() const {
    switch (_state) {
    case State::Online:
        return QStringLiteral("online");
    case State::Offline:
        return QStringLiteral("offline");
    case State::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void Heartbeat::stop() {
    _timer->cancel();
}

void Heartbeat::_reset() {
    _timer->cancel();
    _state = State::Unknown;
    _last_ping_ms = -1;
    _last_sent_uid = QString();
    _last_received_uid.clear();
    _last_sent_time.reset();
    _last_received_time.reset();
}

void Heartbeat::_on_source_changed(const Params& params) {
    _reset();
    auto source = _source_holder->source_of(params.value(u"source"));
    if (!source || !source->can_connect())
        return;
    source->on(events::PongReceived,
               Handler::method(this, QStringLiteral("_on_pong"), &Heartbeat::_on_pong));
    source->on(events::SourceMessagesRequested,
               Handler::method(this, QStringLiteral("start"), &Heartbeat::start));
}

void Heartbeat::start(const Params&) {
    // A start queued for a source that has since been replaced by one that cannot connect
    // must not leave a timer running.
    auto source = _source_holder->get_source();
    if (!source || !source->can_connect())
        return;
    _send_ping(std::nullopt, std::nullopt);
    _timer->schedule(_every_ms,
                     anchored(this,
                              [this](const std::optional<Params>& params, Timestamp when) {
                                  _send_ping(params, when);
                              }),
                     std::nullopt, false);
}

void Heartbeat::_send_ping(const std::optional<Params>&, std::optional<Timestamp>) {
    const Timestamp now = Clock::current().now();
    // Between the closing of a source and the announcement of the next one the holder may hold
    // a closed source or one that cannot ping: that tick is skipped rather than reported.
    auto source = _source_holder->get_source();
    if (!source || !source->can_connect()) {
        LW_DEBUG(logger(), QStringLiteral("No source that can connect, skipping the ping"));
        return;
    }
    if (_last_sent_time && !is_offline()) {
        const double diff_ms = ms_between(*_last_sent_time, now);
        const bool answered = _last_sent_uid && *_last_sent_uid == _last_received_uid;
        if (diff_ms > _threshold_ms && !answered) {
            _state = State::Offline;
            Params params{{QStringLiteral("after"), diff_ms},
                          {QStringLiteral("last_received"), _last_received_time}};
            _emit(events::WentOffline, params);
        }
    }
    try {
        _last_sent_uid = source->send_ping();
    } catch (const std::exception& e) {
        // Counted as a ping that no pong can answer, so the next tick goes offline.
        logger().warning(QStringLiteral("Cannot send a ping: ") + QString::fromUtf8(e.what()));
        _last_sent_uid.reset();
    }
    LW_DEBUG(logger(),
             QStringLiteral(" -> Ping ") + _last_sent_uid.value_or(QStringLiteral("None")));
    _last_sent_time = now;
}

void Heartbeat::_on_pong(const Params& params) {
    const Timestamp now = Clock::current().now();
    const QString uid = uid_of(params);
    // Before the first ping there is nothing to measure against, so even a pong whose empty
    // uid equals the cleared record is unexpected.
    if (_last_sent_time && _last_sent_uid && uid == *_last_sent_uid) {
        const double diff_ms = ms_between(*_last_sent_time, now);
        _last_ping_ms = diff_ms;
        LW_DEBUG(logger(), QStringLiteral(" <- Pong ") + uid + QStringLiteral(" with ") +
                               text::float_repr(diff_ms) + QStringLiteral("ms delay"));
        if (!is_online() && diff_ms <= _threshold_ms) {
            _state = State::Online;
            Params event{{QStringLiteral("ping"), diff_ms}};
            _emit(events::WentOnline, event);
        }
    } else {
        logger().warning(QStringLiteral("Received unexpected pong ") + uid);
    }
    _last_received_uid = uid;
    _last_received_time = now;
}

} // namespace lw
