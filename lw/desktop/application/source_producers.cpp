/*
 * Builds the factory's two kinds of source, one on a data file and one in memory, and answers
 * later questions about a source it is given. Both kinds leave inside a threaded wrapper, so the
 * questions first look through that wrapper to the source within. One lookup recurses to a class
 * name; the other loops to the file source that holds the sharing and lock texts, which stay empty
 * when there is none.
 */
#include "lw/desktop/application/source_producers.h"

#include "lw/core/file_log/file_event_source.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/qt/adapters/qt_filesystem_watcher.h"
#include "lw/qt/adapters/threaded_event_source.h"

namespace lw {

void register_source_producers(EventSourceFactory& factory, ReplayFailureHandler* app) {
    factory.register_producer(
        QStringLiteral("local"),
        [app](const SettingsPtr& settings, const CryptographPtr& cryptograph,
              const std::shared_ptr<Tenant>& root) -> SourcePtr {
            auto watcher = std::make_shared<QtFilesystemWatcher>();
            auto file_source = make_emitter<FileEventSource>(settings, cryptograph, root, watcher);
            // Called while the concrete file source is still at hand; the factory's caller
            // receives just the wrapper around it.
            file_source->lock_data_file(DataFileLock::default_fallback_folder());
            return make_emitter<ThreadedEventSource>(file_source, app, nullptr);
        });
    factory.register_producer(
        QStringLiteral("ephemeral"),
        [app](const SettingsPtr& settings, const CryptographPtr& cryptograph,
              const std::shared_ptr<Tenant>& root) -> SourcePtr {
            auto memory_source = make_emitter<EphemeralEventSource>(settings, cryptograph, root);
            return make_emitter<ThreadedEventSource>(memory_source, app, nullptr);
        });
}

QString delivering_source_class(const SourcePtr& source) {
    if (!source)
        return {};
    if (const auto* threaded = dynamic_cast<const ThreadedEventSource*>(source.get()))
        return delivering_source_class(threaded->get_wrapped());
    return source->class_name();
}

namespace {

const FileEventSource* file_source_of(const SourcePtr& source) {
    AbstractEventSource* inner = source.get();
    // A null source ends the loop at once, since dynamic_cast of a null pointer yields null, so
    // the callers need no check of their own.
    while (const auto* threaded = dynamic_cast<const ThreadedEventSource*>(inner))
        inner = threaded->get_wrapped().get();
    return dynamic_cast<const FileEventSource*>(inner);
}

} // namespace

QString shared_file_warning(const SourcePtr& source) {
    const FileEventSource* file_source = file_source_of(source);
    return file_source ? file_source->get_shared_file_warning() : QString();
}

QString data_file_lock_problem(const SourcePtr& source) {
    const FileEventSource* file_source = file_source_of(source);
    return file_source ? file_source->get_lock_problem() : QString();
}

} // namespace lw
