#pragma once

// What the import wizard's tests share: a source holder over a data file or over the in-memory
// source (wrapped as the application wraps it), the work items of a source as text, files, and
// (with `CaughtErrors`) what reaches the global exception handler.

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/adapters/threaded_event_source.h"

#include "tests/support/caught_errors.h"

#include <QFile>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace lw::test {

/// "backlog: work item" for every work item of the source, in order, with " [state]" for a
/// sealed one.
inline QStringList items_of(const AbstractEventSource& source) {
    QStringList out;
    for (const auto& workitem : source.workitems())
        out << workitem->get_parent()->get_name() + QStringLiteral(": ") + workitem->get_name() +
                   (workitem->is_sealed() ? QStringLiteral(" [") + workitem->get_state() + u']'
                                          : QString());
    return out;
}

inline void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

/// Adds `line` and a line feed at the end of the file at `path`.
inline void append_line(const QString& path, const QString& line) {
    QFile file(path);
    const QByteArray bytes = line.toUtf8() + '\n';
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot append to " + path.toStdString());
}

/// Settings, a cryptograph and a holder whose factory makes data-file sources ("local", on
/// `data_file`) and in-memory ones ("ephemeral": already replayed, inside the threaded wrapper
/// the application puts around every source). The first source is requested and started.
struct HolderFixture {
    std::shared_ptr<MockSettings> settings;
    CryptographPtr cryptograph;
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;

    /// `ops`: the file operations of the data-file sources (the standard ones when null).
    HolderFixture(const QString& data_file, bool memory, bool encrypted,
                  std::shared_ptr<DataFileOps> ops = nullptr) {
        settings = make_emitter<MockSettings>(data_file, std::nullopt,
                                              memory ? QStringLiteral("ephemeral")
                                                     : QStringLiteral("local"));
        if (encrypted) {
            settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
            cryptograph = std::make_shared<FernetCryptograph>(*settings);
        } else {
            cryptograph = std::make_shared<NoCryptograph>(*settings);
        }
        factory.register_producer(QStringLiteral("local"),
                                  [ops](const SettingsPtr& s, const CryptographPtr& c,
                                        const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      return make_emitter<FileEventSource>(s, c, root, nullptr,
                                                                           std::nullopt, ops);
                                  });
        factory.register_producer(QStringLiteral("ephemeral"),
                                  [](const SettingsPtr& s, const CryptographPtr& c,
                                     const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      auto inner = make_emitter<EphemeralEventSource>(s, c, root);
                                      inner->start();
                                      return make_emitter<ThreadedEventSource>(
                                          inner, nullptr, ThreadedEventSource::EncryptionGate());
                                  });
        holder = make_emitter<EventSourceHolder>(settings, cryptograph, &factory);
        const SourcePtr first = holder->request_new_source();
        if (!memory)
            first->start();
    }
};

} // namespace lw::test
