#pragma once

#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QString>

#include <memory>

namespace lw {

namespace events {
/// Emitted by the source holder only: {source: the source being replaced, none at first}.
inline const QString BeforeSourceChanged = QStringLiteral("BeforeSourceChanged");
/// Emitted by the source holder only: {source: the new, unstarted source}.
inline const QString AfterSourceChanged = QStringLiteral("AfterSourceChanged");
} // namespace events

class EventSourceFactory;

/// Owns the program's current event source and replaces it on request: a source of the type
/// that `Source.type` names, made by the process-wide `EventSourceFactory` over a new `Tenant`,
/// announced by BeforeSourceChanged and AfterSourceChanged {source}. It neither watches the
/// settings nor starts sources: the application closes the current source before a change
/// that needs a new one and requests the new one after it, and its AfterSourceChanged handler
/// starts it. Handlers run through the settings' invoker (with the desktop's, after
/// `request_new_source` has returned, so `get_source()` already gives the new source).
///
/// The payload's `source` is a `SourcePtr`; read it with `AbstractEventSource::source_of`.
/// Create the holder with `make_emitter<EventSourceHolder>(...)`; it runs on the GUI thread.
class EventSourceHolder : public AbstractEventEmitter {
public:
    static constexpr ClassName<EventSourceHolder> CLASS_NAME{u"EventSourceHolder"};

    /// `factory` is the registry to ask; the process-wide one when null (tests give their own).
    EventSourceHolder(SettingsPtr settings, CryptographPtr cryptograph,
                      EventSourceFactory* factory = nullptr);

    /// Cancels every handler of the current source, then disconnects it; the holder keeps it
    /// until a request succeeds. Nothing when there is no source; emits nothing.
    void close_current_source();
    /// Makes, stores and announces a new source of the configured type and returns it,
    /// unstarted. An Error "Source type <type> not supported", before any event, when no
    /// producer is registered for the type. A failing producer: BeforeSourceChanged was emitted,
    /// AfterSourceChanged is not, and the current source stays. The previous source is not
    /// closed here.
    SourcePtr request_new_source();
    SourcePtr get_source() const { return _source; }
    /// Whether `source`, as an event's payload names it, is the current source or the one it
    /// wraps: compare through here, never with `get_source()` directly.
    bool is_current(const SourcePtr& source) const {
        return source && _source && _source->is_or_wraps(*source);
    }
    const SettingsPtr& get_settings() const { return _settings; }
    const CryptographPtr& get_cryptograph() const { return _cryptograph; }

private:
    EventSourceFactory& _factory() const;

    SettingsPtr _settings;
    CryptographPtr _cryptograph;
    SourcePtr _source;
    EventSourceFactory* _own_factory;
};

} // namespace lw
