#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QString>

namespace lw {

class EventSourceFactory;
class ReplayFailureHandler;

/// Registers the producers "local" (a `FileEventSource` with a new `QtFilesystemWatcher`, which
/// locks its data file as the program's own, with this user's runtime folder as the lock's
/// fallback) and
/// "ephemeral" (an `EphemeralEventSource`), each returning its source wrapped in a new
/// `ThreadedEventSource` that reports replay failures to `app`.
void register_source_producers(EventSourceFactory& factory, ReplayFailureHandler* app);

/// The class whose events a source delivers: the wrapped source's for a `ThreadedEventSource`,
/// else the source's own. The integration executor keys its commands by it.
QString delivering_source_class(const SourcePtr& source);

/// What the user risks while another Larkwell process of this computer has the data file of
/// `source` (a file source, wrapped or not) open and `source` does not follow changes (its
/// `FileEventSource::get_shared_file_warning`); empty otherwise and for other sources.
QString shared_file_warning(const SourcePtr& source);
/// Why the lock of the data file of `source` (a file source, wrapped or not) was not used and
/// what to do (its `FileEventSource::get_lock_problem`); empty otherwise and for other sources.
QString data_file_lock_problem(const SourcePtr& source);

} // namespace lw
