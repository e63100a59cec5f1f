#pragma once

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/connectivity/heartbeat.h"

#include <memory>

namespace lw {

/// The heartbeat's view of a real event source. It does not keep the source alive: once the
/// source is gone it cannot connect, and a ping fails.
class SourceHeartbeatAdapter final : public HeartbeatSource {
public:
    explicit SourceHeartbeatAdapter(const SourcePtr& source);

    bool can_connect() const override;
    std::optional<QString> send_ping() override;
    void on(const QString& event_pattern, const Handler& callback, bool last = false) override;
    void unsubscribe(const Handler& callback) override;

    SourcePtr get_source() const { return _source.lock(); }

private:
    std::weak_ptr<AbstractEventSource> _source;
};

/// The heartbeat's view of the program's `EventSourceHolder`. It hands out one view per source
/// (the same object for as long as that source is current), so the heartbeat can tell the
/// source it subscribed to.
class HolderHeartbeatAdapter final : public HeartbeatSourceHolder {
public:
    explicit HolderHeartbeatAdapter(std::shared_ptr<EventSourceHolder> holder);

    CallbackInvoker callback_invoker() const override;
    std::shared_ptr<HeartbeatSource> get_source() const override;
    std::shared_ptr<HeartbeatSource> source_of(const Value& source) const override;
    void on(const QString& event_pattern, const Handler& callback, bool last = false) override;
    void unsubscribe(const Handler& callback) override;

private:
    std::shared_ptr<HeartbeatSource> _view_of(const SourcePtr& source) const;

    std::shared_ptr<EventSourceHolder> _holder;
    mutable std::weak_ptr<AbstractEventSource> _viewed;
    mutable std::shared_ptr<SourceHeartbeatAdapter> _view;
};

} // namespace lw
