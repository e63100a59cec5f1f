#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QString>

namespace lw {

/// An import that could not read a single command from its file (a wrong key, a file of
/// another format): nothing of the file was imported.
class ImportError : public Error {
public:
    static constexpr ClassName<ImportError> CLASS_NAME{u"ImportError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// Refuses, before anything is imported, a data file that the import could not read: one that
/// does not exist or cannot be read (IoError naming it), and one whose first encrypted line the
/// source's cryptograph cannot decrypt, because end-to-end encryption is off here or uses
/// another passphrase (UndecryptableLineError).
void check_import(const AbstractEventSource& source, const QString& filename);

/// Reads a file in the data-file line format (an export, or a copy of a data file) into
/// `source`. Classic (`merge` false): every command of the file is executed and persisted under
/// the identity of the source's current user, numbered after the source's last command and
/// keeping its time; the file's own user creations are skipped, and the current user is created
/// first when the source lacks it. Merge (`merge` true): the file is first read, the classic
/// way, into a scratch in-memory source that shares the target's cryptograph, and then only
/// what the target lacks and the newer names are added to it (`merge_strategies`).
///
/// `start_callback(line count)`, `progress_callback(commands handed over, line count)` at
/// every multiple of max(1, line count / 100), and `completion_callback` with the line count
/// (classic) or the number of merge commands handled (merge). Errors of single lines are
/// logged and skipped with `ignore_errors`, else they end the import; an error that ends the
/// import reaches the caller, with the target unmuted and no completion. A file of which no
/// command could be read ends with an `ImportError` naming the first line's problem.
void import_(AbstractEventSource& source, const QString& filename, bool ignore_errors, bool merge,
             const StartCallback& start_callback, const ProgressCallback& progress_callback,
             const CompletionCallback& completion_callback);

/// The classic import (see `import_`).
void import_classic(AbstractEventSource& source, const QString& filename, bool ignore_errors,
                    const StartCallback& start_callback, const ProgressCallback& progress_callback,
                    const CompletionCallback& completion_callback);

/// Executes and persists on `existing_source`, muted, every command of
/// `merge_strategies(existing_source, new_source's tree)`; a failing command is logged
/// ("Error while importing data, ignoring: ...") and skipped with `ignore_errors`, else it ends
/// the merge. Then closes `new_source` and calls `completion_callback` with the number of
/// commands handled.
void _merge_sources(AbstractEventSource& existing_source, const SourcePtr& new_source,
                    bool ignore_errors, const CompletionCallback& completion_callback);

} // namespace lw
