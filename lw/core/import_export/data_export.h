#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSaveFile;

namespace lw {

class Tenant;

/// An export refused before anything was written: its file is one that the export reads, or
/// the source has no history that the export could write.
class ExportRefusedError : public Error {
public:
    static constexpr ClassName<ExportRefusedError> CLASS_NAME{u"ExportRefusedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// The callbacks of the long operations of the core: the total before the work, progress
/// whenever the count reaches a multiple of the step, and the final count.
using StartCallback = std::function<void(qint64 total)>;
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;
using CompletionCallback = std::function<void(qint64 count)>;
/// Hands over a failure that ends a long operation after its call has returned.
using FailureCallback = std::function<void(std::exception_ptr error)>;

/// The serializer that export writes with and import reads with: the data-file line format on
/// the source's settings, with the source's own cryptograph when `encrypt` is true (lines of
/// encryptable commands come out encrypted exactly when it is enabled, and "+" lines read back
/// are decrypted with it), else with a pass-through cryptograph (every line plain; a "+" line
/// read with it is bad syntax).
LineSerializerPtr create_export_serializer(const AbstractEventSource& source, bool encrypt = false);

/// What the file at `path` is to the program when writing there would destroy it: "data file"
/// when it is the data file that `source` reads or the one that its settings name now
/// (`FileEventSource.filename`), "log file" when the log that its settings set now
/// (`Logger.filename`) writes to it or to its rotated copy; the same file by any path, links
/// included. Nothing otherwise. Read at each call: the settings may have changed since the
/// source opened.
std::optional<QString> program_file_at(const AbstractEventSource& source, const QString& path);

/// Refuses, before anything is opened or written, an export that must not run:
/// - a destination that is the data file or the log file (`program_file_at`):
///   `ExportRefusedError`;
/// - a source whose data is still loading: reading its count throws `SourceLoadingError`;
/// - a full-history export of a source without a history (`has_history` false): its clone
///   would write nothing but its opening command: `ExportRefusedError`.
/// Returns the source's executed-command count, the export's total.
qint64 check_export(const AbstractEventSource& source, const QString& filename, bool compress);

/// The export file while an export writes it: a temporary file beside the destination that
/// replaces the destination only when the export completes, and is deleted when it fails.
/// It is readable and writable by its owner only, as the data file is, from before its first
/// line: a plain export of an encrypted data file holds the decrypted data.
struct ExportFile {
    explicit ExportFile(const QString& filename);
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    /// Writes one line and a line end (gathered, and written in chunks); an IoError, with the
    /// system's cause, when a write fails (the written part is then discarded: the export is
    /// over).
    void write_line(const QString& line);
    /// Writes the lines still gathered and renames the file over the destination; an IoError
    /// when that fails.
    void commit();
    /// Drops what was written; the destination stays as it was.
    void discard();

    QString filename;
    std::unique_ptr<QSaveFile> file;
    /// Lines not written yet.
    QByteArray pending;
    bool finished = false;

private:
    void _write_pending();
};
using ExportFilePtr = std::shared_ptr<ExportFile>;

/// Writes the data of `source` to `filename` in the data-file line format, one command per
/// line: every non-automatic command that a clone of the source (over `new_root`) executes
/// while it replays the source's log, in replay order, or, with `compress`, the minimal command
/// list of the source's present tree, numbered from 1. Plain or encrypted as
/// `create_export_serializer(source, encrypt)` writes.
///
/// `start_callback(N)` comes before the replay with the source's executed-command count N;
/// `progress_callback(clone count, N)` whenever the clone's count is a multiple of
/// max(1, N / 100) (not with `compress`); `completion_callback(clone count)` once the file is
/// complete. With an invoker that defers handlers, writing and completion happen after this
/// call returns: the caller waits for the completion callback.
///
/// `check_export` refuses what must not be exported before anything is opened; the start total
/// is the count it returns. The lines go to a temporary file that replaces the destination only
/// when the export completes; a failed export leaves the destination as it was. A failure of
/// the replay reaches the caller; no completion follows. The first line that cannot be written
/// ends the export for good: the temporary file is discarded, the clone let go, the error
/// raised once (to the invoker that ran the handler, or to `failure_callback` when one is
/// given), and no completion follows.
void export_(AbstractEventSource& source, const QString& filename,
             const std::shared_ptr<Tenant>& new_root, bool encrypt, bool compress,
             const StartCallback& start_callback, const ProgressCallback& progress_callback,
             const CompletionCallback& completion_callback,
             const FailureCallback& failure_callback = {});

/// Writes one command that the clone executed, then reports progress when the clone's count
/// is a multiple of `every` (and logs " - <clone count> out of <source count>" at debug level).
/// A failed write lets the clone go and passes the error on.
void _export_message_processed(const AbstractEventSource& source, AbstractEventSource& another,
                               ExportFile& export_file, const ProgressCallback& progress_callback,
                               qint64 every, const AbstractStrategy& strategy,
                               const LineSerializer& export_serializer);
/// Makes the file complete (renames it over the destination), lets the clone go, then calls
/// `completion_callback` with the clone's executed-command count.
void _export_completed(const AbstractEventSource& source, AbstractEventSource& another,
                       ExportFile& export_file, const CompletionCallback& completion_callback);
/// Writes the compressed command list of `source`, then completes the export. A failed write
/// lets the clone go and passes the error on.
void _export_compressed(const AbstractEventSource& source, AbstractEventSource& another,
                        ExportFile& export_file, const CompletionCallback& completion_callback,
                        const LineSerializer& export_serializer);

} // namespace lw
