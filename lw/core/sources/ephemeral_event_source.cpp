/*
 * Runs an event source whose record is a list of text entries in memory. Construction ends the
 * loading state at once, so commands can be taken without a start. `start` goes back into loading,
 * records and executes one opening command, and ends in either the loaded or the failed state.
 * Later commands reach the same list through `_append`, which `dump` reads and `disconnect`
 * empties.
 */
#include "lw/core/sources/ephemeral_event_source.h"

#include "lw/core/base/log.h"
#include "lw/core/commands/strategy_registry.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/simple_serializer.h"

#include <exception>

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.ephemeral_event_source"));
    return logger;
}

} // namespace

EphemeralEventSource::EphemeralEventSource(SettingsPtr settings, CryptographPtr cryptograph,
                                           std::shared_ptr<Tenant> root)
    : AbstractEventSource(
          std::make_shared<SimpleSerializer>(settings, cryptograph, line_lookup(STRATEGIES())),
          settings, cryptograph),
      _data(std::move(root)) {
    // The given tree is all there is: commands are welcome before any start.
    _end_loading();
}

QString EphemeralEventSource::get_name() const {
    return QStringLiteral("Ephemeral");
}

void EphemeralEventSource::start(bool mute_events) {
    LW_DEBUG(log(), QStringLiteral("Ephemeral event source -- starting. Muting events -- %1")
                        .arg(mute_events ? QStringLiteral("True") : QStringLiteral("False")));
    _begin_loading();
    try {
        Params requested;
        _emit(events::SourceMessagesRequested, requested);
        // Muting begins after SourceMessagesRequested and ends before SourceMessagesProcessed, so
        // it covers the opening command's own events but neither announcement.
        if (mute_events)
            mute();
        const StrategyPtr opening = get_init_strategy(_emit_fn());
        // Recorded directly, not through `_append`, and before execution: the entry stays in the
        // list even when executing the command throws.
        _content.append(opening->to_text());
        _process_strategy(opening, false, false);
        if (mute_events)
            unmute();
    } catch (...) {
        // The exception is held so that its text can go into the failed state first and the caller
        // still receives the same exception.
        const std::exception_ptr failure = std::current_exception();
        _fail_loading(QStringLiteral("The data could not be loaded: %1").arg(error_text(failure)));
        std::rethrow_exception(failure);
    }
    // Loading ends before the announcement, so the source is already out of its loading state when
    // SourceMessagesProcessed is emitted.
    _end_loading();
    Params processed = source_params();
    _emit(events::SourceMessagesProcessed, processed);
}

std::shared_ptr<AbstractEventSource> EphemeralEventSource::clone(
    const std::shared_ptr<Tenant>& new_root,
    const std::optional<QList<StrategyPtr>>& /*existing_strategies*/) const {
    // The recorded entries are not handed over: the clone's list starts empty.
    return make_emitter<EphemeralEventSource>(_settings, _cryptograph, new_root);
}

void EphemeralEventSource::disconnect() {
    _content.clear();
}

std::optional<QString> EphemeralEventSource::send_ping() {
    throw Error(QStringLiteral("EphemeralEventSource does not support send_ping()"));
}

std::pair<QStringList, std::optional<QString>> EphemeralEventSource::repair() {
    return {QStringList(), std::nullopt};
}

void EphemeralEventSource::dump() const {
    for (const QString& entry : _content)
        log().debug(entry);
}

void EphemeralEventSource::_append(const QList<StrategyPtr>& strategies) {
    for (const StrategyPtr& strategy : strategies)
        _content.append(strategy->to_text());
}

} // namespace lw
