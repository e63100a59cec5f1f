/*
 * Finds files beside the data file whose names carry the rewrite prefix and a numeric stamp, and
 * removes those whose stamp is old enough. Age is judged from the name alone, not from the file's
 * own times, and removal goes through the caller's file operations.
 */
#include "lw/core/file_log/rewrite_leftovers.h"

#include "lw/core/base/log.h"
#include "lw/core/file_log/data_file.h"

#include <QDir>
#include <QFileInfo>

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.file_event_source"));
    return logger;
}

} // namespace

QStringList remove_rewrite_leftovers(DataFileOps& ops, const QString& path, qint64 now_ms) {
    const QFileInfo data_file(path);
    const QString prefix = data_file.fileName() + QStringLiteral("-new-");
    QStringList report;
    const QFileInfoList candidates =
        data_file.dir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& candidate : candidates) {
        const QString stamp_text = candidate.fileName().mid(prefix.size());
        // An empty stamp is refused here, and so are signs and spaces, which `toLongLong` alone
        // would accept.
        bool digits = !stamp_text.isEmpty();
        for (const QChar c : stamp_text)
            digits = digits && c >= u'0' && c <= u'9';
        bool ok = false;
        const qint64 stamp = digits ? stamp_text.toLongLong(&ok) : 0;
        // A stamp too large for 64 bits leaves `ok` false and the file stays. With `now_ms`
        // 10000000, stamp 6400000 is exactly an hour old and stays, while 6399999 goes; a stamp in
        // the future gives a negative age and stays too.
        if (!ok || now_ms - stamp <= REWRITE_LEFTOVER_AGE_MS)
            continue;
        const QString name = QDir::toNativeSeparators(candidate.filePath());
        // One failure does not end the pass: the remaining candidates are still tried, and the
        // report names only what was removed.
        if (!ops.remove(candidate.filePath())) {
            log().warning(QStringLiteral("Could not remove %1, left by an interrupted rewrite of "
                                         "the data file")
                              .arg(name));
            continue;
        }
        log().info(QStringLiteral("Removed %1, left by an interrupted rewrite of the data file")
                       .arg(name));
        report.append(QStringLiteral("Removed %1, the unfinished new file of a rewrite of the "
                                     "data file that was interrupted more than an hour ago")
                          .arg(name));
    }
    return report;
}

} // namespace lw
