#pragma once

#include <QString>
#include <QStringList>

namespace lw {

class DataFileOps;

/// How old a rewrite's new file must be before it is taken for the leftover of a rewrite that
/// was killed: another program on a shared data file may be rewriting it right now, and its new
/// file is then young.
constexpr qint64 REWRITE_LEFTOVER_AGE_MS = 3600 * 1000;

/// Removes the files that rewrites of the data file `path` left beside it when they were killed
/// half-way: "<path>-new-<stamp>", whose stamp (milliseconds since the epoch, as the writer
/// named it) lies more than `REWRITE_LEFTOVER_AGE_MS` before `now_ms`. Younger ones, and names
/// of any other form, stay. Returns one report line per file removed; a file that cannot be
/// removed is logged and stays.
QStringList remove_rewrite_leftovers(DataFileOps& ops, const QString& path, qint64 now_ms);

} // namespace lw
