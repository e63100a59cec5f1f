#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QString>

namespace lw {

class EventSourceFactory;
class ReplayFailureHandler;

/// Registers the producers "local" (a `FileEventSource` with a new `QtFilesystemWatcher`) and
/// "ephemeral" (an `EphemeralEventSource`), each returning its source wrapped in a new
/// `ThreadedEventSource` that reports replay failures to `app`.
void register_source_producers(EventSourceFactory& factory, ReplayFailureHandler* app);

/// The class whose events a source delivers: the wrapped source's for a `ThreadedEventSource`,
/// else the source's own. The integration executor keys its commands by it.
QString delivering_source_class(const SourcePtr& source);

} // namespace lw
