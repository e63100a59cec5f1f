/*
 * Settles in the constructor whether the data file belongs to this run, and lets that one answer
 * steer the rest. require_fresh refuses to go on when something was at the path already, and
 * remove deletes only when nothing was. The path is resolved anew at each use, so a relative one
 * needs an unchanged working directory throughout.
 */
#include "lw/e2e/run_data_file.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.e2e.run_data_file"));
    return logger;
}

/// A dangling link counts as something there: the source would write through it.
bool anything_at(const QString& path) {
    // exists() follows links and is false for one whose target is missing, so isSymLink() has to
    // cover that case.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// The second member is computed from the first, which relies on _path being declared before
// _existed_before in the class.
RunDataFile::RunDataFile(QString path)
    : _path(std::move(path)), _existed_before(anything_at(_path)) {}

void RunDataFile::require_fresh() const {
    if (_existed_before)
        throw Error(QStringLiteral("The self-test's data file %1 was there before the run "
                                   "started; the self-test does not run over data that is not "
                                   "its own, and leaves the file as it is. Move or delete it, "
                                   "then run the self-test again.")
                        .arg(QDir::toNativeSeparators(QFileInfo(_path).absoluteFilePath())));
}

void RunDataFile::remove() const noexcept {
    try {
        if (_existed_before) {
            log().info(QStringLiteral("Left the data file %1 alone: it was there before the run")
                           .arg(_path));
            return;
        }
        if (!anything_at(_path)) {
            log().warning(QStringLiteral("The data file %1 is not there to be deleted").arg(_path));
            return;
        }
        QFile file(_path);
        if (file.remove())
            log().debug(QStringLiteral("Deleted the data file %1").arg(_path));
        else
            log().warning(QStringLiteral("Could not delete the data file %1: %2")
                              .arg(_path, file.errorString()));
    } catch (...) {
        // Only the logging itself can fail here (memory); nothing is left to tell.
    }
}

} // namespace lw
