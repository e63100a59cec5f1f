/*
 * Replaces the current event source in a fixed order: check the type, announce the old source,
 * build the new one over a fresh tree, store it, announce it. Closing is a separate call that
 * leaves the old source in place, so the first announcement can still name it.
 */
#include "lw/core/sources/event_source_holder.h"

#include "lw/core/sources/abstract_cryptograph.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/base/log.h"
#include "lw/core/domain/tenant.h"

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.event_source_holder"));
    return logger;
}

} // namespace

// The base is built first, so the invoker takes its plain pointer before `settings` is moved into
// `_settings`, which then keeps that object alive for the holder.
EventSourceHolder::EventSourceHolder(SettingsPtr settings, CryptographPtr cryptograph,
                                     EventSourceFactory* factory)
    : AbstractEventEmitter({events::BeforeSourceChanged, events::AfterSourceChanged},
                           [s = settings.get()](const Handler& handler, const Params& params) {
                               s->invoke_callback(handler, params);
                           }),
      _settings(std::move(settings)), _cryptograph(std::move(cryptograph)), _own_factory(factory) {}

// A registry given to the constructor is not owned and must outlive the holder's requests.
EventSourceFactory& EventSourceHolder::_factory() const {
    return _own_factory ? *_own_factory : EventSourceFactory::get_event_source_factory();
}

void EventSourceHolder::close_current_source() {
    if (!_source)
        return;
    _source->cancel(QStringLiteral("*"));
    _source->disconnect();
}

SourcePtr EventSourceHolder::request_new_source() {
    const QString source_type = _settings->get(S::SOURCE_TYPE);
    LW_DEBUG(
        log(),
        QStringLiteral("EventSourceHolder: Recreating event source of type %1").arg(source_type));
    // Checked before anything is emitted or built. The match is exact: with only "ephemeral"
    // registered, "Ephemeral" ends here.
    if (!_factory().is_valid(source_type))
        throw Error(QStringLiteral("Source type %1 not supported").arg(source_type));

    Params before{{QStringLiteral("source"), AbstractEventSource::source_value(_source)}};
    _emit(events::BeforeSourceChanged, before);

    const SourceProducer producer = _factory().get_producer(source_type);
    LW_DEBUG(log(), QStringLiteral("EventSourceHolder: About to create new source using producer "
                                   "for \"%1\" with cryptograph %2")
                        .arg(source_type,
                             _cryptograph ? _cryptograph->to_text() : QStringLiteral("None")));
    const std::shared_ptr<Tenant> root = Tenant::create(_settings);
    // Kept in a local until it is known to be non-null, so a producer that throws or returns null
    // leaves `_source` as it was.
    SourcePtr made = producer(_settings, _cryptograph, root);
    if (!made)
        throw Error(
            QStringLiteral("The producer of source type %1 made no source").arg(source_type));
    _source = std::move(made);
    LW_DEBUG(
        log(),
        QStringLiteral("EventSourceHolder: Source object created. You need to start it yourself!"));

    // Built after the assignment, so the payload names the new source and a handler that runs at
    // once gets the same one from `get_source()`.
    Params after{{QStringLiteral("source"), AbstractEventSource::source_value(_source)}};
    _emit(events::AfterSourceChanged, after);
    return _source;
}

} // namespace lw
