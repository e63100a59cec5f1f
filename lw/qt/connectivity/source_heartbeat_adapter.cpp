/*
 * Passes the heartbeat's calls on to a real event source and to the holder of the current one. The
 * source adapter locks its weak pointer anew in every call, so each call either has a live source
 * for its whole length or takes its own path for a missing one. The holder adapter turns sources
 * into heartbeat views through `_view_of`, whose cache keeps a view's identity stable between
 * calls.
 */
#include "lw/qt/connectivity/source_heartbeat_adapter.h"

#include "lw/core/settings/abstract_settings.h"

namespace lw {

SourceHeartbeatAdapter::SourceHeartbeatAdapter(const SourcePtr& source) : _source(source) {}

bool SourceHeartbeatAdapter::can_connect() const {
    const SourcePtr source = _source.lock();
    return source && source->can_connect();
}

std::optional<QString> SourceHeartbeatAdapter::send_ping() {
    const SourcePtr source = _source.lock();
    if (!source)
        throw Error(QStringLiteral("The event source is closed"));
    return source->send_ping();
}

void SourceHeartbeatAdapter::on(const QString& event_pattern, const Handler& callback, bool last) {
    if (const SourcePtr source = _source.lock())
        source->on(event_pattern, callback, last);
}

void SourceHeartbeatAdapter::unsubscribe(const Handler& callback) {
    if (const SourcePtr source = _source.lock())
        source->unsubscribe(callback);
}

HolderHeartbeatAdapter::HolderHeartbeatAdapter(std::shared_ptr<EventSourceHolder> holder)
    : _holder(std::move(holder)) {
    // Checked once here, because the other methods dereference `_holder` without a test.
    if (!_holder)
        throw ValueError(QStringLiteral("The heartbeat needs an event source holder"));
}

CallbackInvoker HolderHeartbeatAdapter::callback_invoker() const {
    return _holder->get_settings()->callback_invoker();
}

std::shared_ptr<HeartbeatSource> HolderHeartbeatAdapter::get_source() const {
    return _view_of(_holder->get_source());
}

std::shared_ptr<HeartbeatSource> HolderHeartbeatAdapter::source_of(const Value& source) const {
    return _view_of(AbstractEventSource::source_of(source));
}

void HolderHeartbeatAdapter::on(const QString& event_pattern, const Handler& callback, bool last) {
    _holder->on(event_pattern, callback, last);
}

void HolderHeartbeatAdapter::unsubscribe(const Handler& callback) {
    _holder->unsubscribe(callback);
}

std::shared_ptr<HeartbeatSource> HolderHeartbeatAdapter::_view_of(const SourcePtr& source) const {
    if (!source)
        return nullptr;
    // An expired `_viewed` locks to null and `source` is not null here, so a new source at a freed
    // one's address cannot be taken for it.
    if (_view && _viewed.lock() == source)
        return _view;
    _view = std::make_shared<SourceHeartbeatAdapter>(source);
    _viewed = source;
    return _view;
}

} // namespace lw
