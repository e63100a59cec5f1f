#pragma once

#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/timer/abstract_timer.h"
#include "lw/core/base/timestamp.h"

#include <QString>

#include <memory>
#include <optional>

namespace lw {

/// What the heartbeat needs of an event source: whether it talks to a server, a ping, and the
/// subscription to its `PongReceived` {uid} and `SourceMessagesRequested`. The real sources
/// satisfy it through a thin adapter.
class HeartbeatSource {
public:
    virtual ~HeartbeatSource() = default;
    virtual bool can_connect() const = 0;
    /// Sends a ping at once and returns its uid, a new non-empty text for each ping (or no
    /// value); throws when the source cannot ping.
    virtual std::optional<QString> send_ping() = 0;
    virtual void on(const QString& event_pattern, const Handler& callback, bool last = false) = 0;
    virtual void unsubscribe(const Handler& callback) = 0;

protected:
    HeartbeatSource() = default;
    HeartbeatSource(const HeartbeatSource&) = default;
    HeartbeatSource& operator=(const HeartbeatSource&) = default;
};

/// What the heartbeat needs of the event-source holder: the settings' callback invoker, the
/// current source, and the subscription to its "AfterSourceChanged" {source}.
class HeartbeatSourceHolder {
public:
    virtual ~HeartbeatSourceHolder() = default;
    /// The settings' `invoke_callback`, which every emitter of the program uses.
    virtual CallbackInvoker callback_invoker() const = 0;
    /// The current source, or null before the first one or when it offers no heartbeat view.
    virtual std::shared_ptr<HeartbeatSource> get_source() const = 0;
    /// The heartbeat's view of the `source` value of an `AfterSourceChanged` payload.
    virtual std::shared_ptr<HeartbeatSource> source_of(const Value& source) const = 0;
    virtual void on(const QString& event_pattern, const Handler& callback, bool last = false) = 0;
    virtual void unsubscribe(const Handler& callback) = 0;

protected:
    HeartbeatSourceHolder() = default;
    HeartbeatSourceHolder(const HeartbeatSourceHolder&) = default;
    HeartbeatSourceHolder& operator=(const HeartbeatSourceHolder&) = default;
};

/// Tells whether the server behind the current event source answers. For a source that can
/// connect it pings at once when the source starts reading its messages and then every
/// `every_ms`, matches each `PongReceived` against the last ping and announces `WentOnline`
/// {ping} and `WentOffline` {after, last_received}. For any other source it does nothing.
/// Create it with `make_emitter<Heartbeat>(...)`; everything runs on the GUI thread.
class Heartbeat : public AbstractEventEmitter {
public:
    static constexpr ClassName<Heartbeat> CLASS_NAME{u"Heartbeat"};

    /// `timer` drives the periodic pings; a QtTimer named "Heartbeat" when none is given.
    Heartbeat(std::shared_ptr<HeartbeatSourceHolder> source_holder, int every_ms, int threshold_ms,
              std::shared_ptr<AbstractTimer> timer = nullptr);
    ~Heartbeat() override;

    bool is_online() const { return _state == State::Online; }
    bool is_offline() const { return _state == State::Offline; }
    /// Round trip of the latest pong that matched the last ping, in ms; -1 since the reset.
    double get_last_ping() const { return _last_ping_ms; }
    /// Stops the pings; the state and the records stay.
    void stop();

    /// "unknown", "online" or "offline".
    QString state_text() const;

    // Handlers, public for their subscriptions.
    void _on_source_changed(const Params& params);
    void start(const Params& params);
    void _on_pong(const Params& params);
    void _send_ping(const std::optional<Params>& params, std::optional<Timestamp> when);

private:
    enum class State { Unknown, Online, Offline };

    void _reset();

    std::shared_ptr<AbstractTimer> _timer;
    std::shared_ptr<HeartbeatSourceHolder> _source_holder;
    State _state = State::Unknown;
    std::optional<QString> _last_sent_uid;
    QString _last_received_uid;
    OptTimestamp _last_sent_time;
    OptTimestamp _last_received_time;
    int _threshold_ms;
    int _every_ms;
    double _last_ping_ms = -1;
};

} // namespace lw
