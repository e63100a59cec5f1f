#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/import_export/import_pace.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QList>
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

/// An import without `ignore_errors` that met a line of its file, or a command of its merge
/// step, that it could not apply: it ended there. A line it could not read (bad syntax, not
/// UTF-8) ends it as well as one whose command fails (a work item that the file never created).
class ImportStoppedError : public Error {
public:
    static constexpr ClassName<ImportStoppedError> CLASS_NAME{u"ImportStoppedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// `line`: the file's line, from 1, or 0 for a command of the merge step. `applied`: how
    /// many commands reached the target before it.
    ImportStoppedError(qint64 line, QString reason, qint64 applied);

    qint64 line() const { return _line; }
    /// What was wrong with the line or the command.
    const QString& reason() const { return _reason; }
    /// The commands that reached the target before the import stopped: of the file for a
    /// classic import, of the merge step for a merge (none when a merge stopped while reading
    /// the file, which only fills its scratch copy).
    qint64 applied() const { return _applied; }

private:
    qint64 _line;
    QString _reason;
    qint64 _applied;
};

/// What an import with `ignore_errors` left out.
struct ImportSkips {
    /// How many of the file's numbers `lines` lists at most.
    static constexpr qsizetype LISTED = 5;

    /// Lines of the file skipped: unreadable, or their command failed.
    qint64 line_count = 0;
    /// The first of them, by their numbers in the file (from 1), at most `LISTED`.
    QList<qint64> lines;
    /// Commands of the merge step skipped; they stand for no single line of the file.
    qint64 merge_commands = 0;
    /// Changes that reached the data.
    qint64 applied = 0;

    bool operator==(const ImportSkips&) const = default;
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
/// logged, counted and skipped with `ignore_errors` (the result says which), else they end the
/// import with an `ImportStoppedError`; an error that ends the import reaches the caller, with
/// the target unmuted and no completion. A failure of the source itself (a change that could not
/// be saved, changes refused) is no error of a line: it ends the import as it is. A file of
/// which no command could be read ends with an `ImportError` naming the first line's problem.
/// While the importing user's timer runs, the import is refused before anything is read or
/// written (`TimerRunningError`): the file's timer history would stop it or replace it.
///
/// With a `pace` (made on `source`), the import is paced by it: its appends are synced per
/// batch, and it passes a pause point between two lines and between two merge commands, where
/// the pace may end it (`ImportCancelledError`, or the failure of a sync).
ImportSkips import_(AbstractEventSource& source, const QString& filename, bool ignore_errors,
                    bool merge, const StartCallback& start_callback,
                    const ProgressCallback& progress_callback,
                    const CompletionCallback& completion_callback, ImportPace* pace = nullptr);

/// The classic import (see `import_`), refused as it is while the timer runs.
ImportSkips import_classic(AbstractEventSource& source, const QString& filename, bool ignore_errors,
                           const StartCallback& start_callback,
                           const ProgressCallback& progress_callback,
                           const CompletionCallback& completion_callback,
                           ImportPace* pace = nullptr);

/// Executes and persists on `existing_source`, muted, every command of
/// `merge_strategies(existing_source, new_source's tree)`; a failing command is logged
/// ("Error while importing data, ignoring: ...") and skipped with `ignore_errors`, else it ends
/// the merge with an `ImportStoppedError` of line 0, as does a sequence that stops because a
/// skipped command left out what it needs. Then closes `new_source` and calls
/// `completion_callback` with the number of commands handled. Returns the number of commands
/// skipped.
qint64 _merge_sources(AbstractEventSource& existing_source, const SourcePtr& new_source,
                      bool ignore_errors, const CompletionCallback& completion_callback,
                      ImportPace* pace = nullptr);

} // namespace lw
