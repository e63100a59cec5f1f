#include "lw/core/import_export/data_export.h"

#include "lw/core/base/files.h"
#include "lw/core/base/log.h"
#include "lw/core/commands/strategy_registry.h"
#include "lw/core/file_log/compressed_strategies.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.import_export"));
    return log;
}

/// The bytes that the export file gathers before it writes them.
constexpr qsizetype kExportChunk = 16 * 1024;

/// Lets the clone of a finished or failed export go: its handlers (which hold it) and its file
/// watch end.
void let_go(AbstractEventSource& another) {
    another.cancel(QStringLiteral("*"));
    another.disconnect();
}

/// Runs `write`; a failure discards the file and lets the clone go before it passes on, so
/// that no later line is written and the failure is reported once.
template <class Fn>
void ending_on_failure(AbstractEventSource& another, ExportFile& export_file, Fn&& write) {
    try {
        write();
    } catch (...) {
        export_file.discard();
        let_go(another);
        throw;
    }
}

/// Runs a handler's `work`; what it throws goes to `failure_callback` when there is one.
template <class Fn> void handing_failure(const FailureCallback& failure_callback, Fn&& work) {
    try {
        work();
    } catch (...) {
        if (!failure_callback)
            throw;
        failure_callback(std::current_exception());
    }
}

} // namespace

LineSerializerPtr create_export_serializer(const AbstractEventSource& source, bool encrypt) {
    const SettingsPtr settings = source.get_settings();
    CryptographPtr cryptograph = source.get_cryptograph();
    if (!encrypt)
        cryptograph = std::make_shared<NoCryptograph>(*settings);
    return std::make_shared<SimpleSerializer>(settings, cryptograph, line_lookup(STRATEGIES()));
}

std::optional<QString> program_file_at(const AbstractEventSource& source, const QString& path) {
    // The file the source has open: after a reset of the settings the setting may name another.
    // The one the settings name: a source opened since then reads it.
    const SettingsPtr settings = source.get_settings();
    if (source.names_data_file(path) || same_file(path, settings->get(S::FILEEVENTSOURCE_FILENAME)))
        return QStringLiteral("data file");
    if (log_writes_to(settings->get(S::LOGGER_FILENAME), path))
        return QStringLiteral("log file");
    return std::nullopt;
}

qint64 check_export(const AbstractEventSource& source, const QString& filename, bool compress) {
    if (const auto file = program_file_at(source, filename))
        throw ExportRefusedError(
            QStringLiteral("Cannot export to %1: it is the %2. Choose another file.")
                .arg(filename, *file));
    const qint64 total = source.get_estimated_count();
    if (!compress && !source.has_history())
        throw ExportRefusedError(QStringLiteral(
            "This data is kept in memory only and has no history to export. Check \"Compress "
            "data (delete detailed history)\" to export the data itself."));
    return total;
}

ExportFile::ExportFile(const QString& filename_)
    : filename(filename_), file(std::make_unique<QSaveFile>(filename_)) {
    if (QFileInfo(filename).isDir())
        throw IoError(
            QStringLiteral("Cannot write the export file %1: it is a directory").arg(filename));
    // Unbuffered, with a buffer of our own: Qt's buffer cuts a write short on a full disk and
    // then reports "Unknown error"; writing on through `write_all` gets the system's cause.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        throw IoError(QStringLiteral("Cannot write the export file %1: %2")
                          .arg(filename, file->errorString()));
    // The temporary file takes the mode of the file it replaces, or the umask's; the export may
    // hold decrypted data.
    if (!file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file->errorString();
        discard();
        throw IoError(
            QStringLiteral("Cannot protect the export file %1: %2").arg(filename, reason));
    }
}

ExportFile::~ExportFile() = default;

void ExportFile::write_line(const QString& line) {
    if (finished)
        return;
    pending += (line + u'\n').toUtf8();
    if (pending.size() >= kExportChunk)
        _write_pending();
}

void ExportFile::_write_pending() {
    if (!write_all(*file, pending)) {
        const QString reason = file->errorString();
        discard();
        throw IoError(QStringLiteral("Cannot write the export file %1: %2").arg(filename, reason));
    }
    pending.clear();
}

void ExportFile::commit() {
    if (finished)
        return;
    _write_pending();
    finished = true;
    if (!file->commit())
        throw IoError(QStringLiteral("Cannot save the export file %1: %2")
                          .arg(filename, file->errorString()));
}

void ExportFile::discard() {
    if (finished)
        return;
    finished = true;
    pending.clear();
    file->cancelWriting();
    file.reset(); // removes the temporary file
}

void _export_message_processed(const AbstractEventSource& source, AbstractEventSource& another,
                               ExportFile& export_file, const ProgressCallback& progress_callback,
                               qint64 every, const AbstractStrategy& strategy,
                               const LineSerializer& export_serializer) {
    if (export_file.finished)
        return;
    ending_on_failure(another, export_file,
                      [&] { export_file.write_line(export_serializer.serialize(strategy)); });
    const qint64 done = another.get_estimated_count();
    if (done % every != 0)
        return;
    const qint64 total = source.get_estimated_count();
    if (progress_callback)
        progress_callback(done, total);
    LW_DEBUG(logger(), QStringLiteral(" - ") + QString::number(done) + QStringLiteral(" out of ") +
                           QString::number(total));
}

void _export_completed(const AbstractEventSource&, AbstractEventSource& another,
                       ExportFile& export_file, const CompletionCallback& completion_callback) {
    if (export_file.finished)
        return;
    // The clone has done its work, whether or not the file can be saved.
    let_go(another);
    export_file.commit();
    if (completion_callback)
        completion_callback(another.get_estimated_count());
}

void _export_compressed(const AbstractEventSource& source, AbstractEventSource& another,
                        ExportFile& export_file, const CompletionCallback& completion_callback,
                        const LineSerializer& export_serializer) {
    if (export_file.finished)
        return;
    ending_on_failure(another, export_file, [&] {
        StrategySequence sequence = compressed_strategies(source);
        while (const StrategyPtr strategy = sequence.next())
            export_file.write_line(export_serializer.serialize(*strategy));
    });
    _export_completed(source, another, export_file, completion_callback);
}

void export_(AbstractEventSource& source, const QString& filename,
             const std::shared_ptr<Tenant>& new_root, bool encrypt, bool compress,
             const StartCallback& start_callback, const ProgressCallback& progress_callback,
             const CompletionCallback& completion_callback,
             const FailureCallback& failure_callback) {
    const qint64 total = check_export(source, filename, compress);
    const LineSerializerPtr export_serializer = create_export_serializer(source, encrypt);
    const SourcePtr another = source.clone(new_root);
    const qint64 every = std::max<qint64>(1, total / 100);
    ExportFilePtr export_file;
    try {
        export_file = std::make_shared<ExportFile>(filename);
    } catch (...) {
        let_go(*another);
        throw;
    }
    // The handlers hold the source through a shared pointer when one exists, so that a
    // deferred delivery still finds it.
    const SourcePtr held = source.weak_from_this().lock();
    AbstractEventSource* origin = &source;

    if (compress) {
        another->on(events::SourceMessagesProcessed,
                    Handler(QStringLiteral("export compressed"),
                            [held, origin, another, export_file, completion_callback,
                             export_serializer, failure_callback](const Params&) {
                                handing_failure(failure_callback, [&] {
                                    _export_compressed(*origin, *another, *export_file,
                                                       completion_callback, *export_serializer);
                                });
                            }));
    } else {
        another->on(events::AfterMessageProcessed,
                    Handler(QStringLiteral("export message processed"),
                            [held, origin, another, export_file, progress_callback, every,
                             export_serializer, failure_callback](const Params& params) {
                                if (params.value(u"auto").to_bool())
                                    return;
                                handing_failure(failure_callback, [&] {
                                    _export_message_processed(
                                        *origin, *another, *export_file, progress_callback, every,
                                        *framed_strategy(params), *export_serializer);
                                });
                            }));
        another->on(events::SourceMessagesProcessed,
                    Handler(QStringLiteral("export completed"), [held, origin, another, export_file,
                                                                 completion_callback,
                                                                 failure_callback](const Params&) {
                        handing_failure(failure_callback, [&] {
                            _export_completed(*origin, *another, *export_file, completion_callback);
                        });
                    }));
    }
    if (start_callback)
        start_callback(total);
    try {
        another->start(false);
    } catch (...) {
        export_file->discard();
        let_go(*another);
        throw;
    }
}

} // namespace lw
