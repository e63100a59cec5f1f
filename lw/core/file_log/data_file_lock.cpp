#include "lw/core/file_log/data_file_lock.h"

#include "lw/core/base/log.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/file_log_internal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

namespace lw {

namespace {

const Logger& log() {
    return file_log_detail::source_log();
}

/// The data file's full path with links resolved, also when it does not exist yet.
QString full_path(const QString& data_file) {
    const QFileInfo info(data_file);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

} // namespace

DataFileLock::DataFileLock(const QString& data_file, const QString& fallback_folder) {
    // A new data file's folder is made by the start, after the lock: made now, it holds the lock
    // as it will for every later process.
    QDir().mkpath(QFileInfo(data_file).absolutePath());
    Outcome outcome = _try(data_file + QStringLiteral(".lock"));
    if (outcome == Outcome::Failed || outcome == Outcome::Elsewhere)
        outcome = _try(fallback_lock_file(data_file, fallback_folder));
    if (outcome == Outcome::Failed || outcome == Outcome::Elsewhere) {
        log().info(QStringLiteral("No lock could be made for the data file %1: another Larkwell "
                                  "process that opens it is not told of this one")
                       .arg(QDir::toNativeSeparators(data_file)));
        _lock.reset();
        _lock_file.clear();
    }
}

DataFileLock::~DataFileLock() = default;

DataFileLock::Outcome DataFileLock::_try(const QString& lock_file) {
    const QFileInfo info(lock_file);
    if (info.exists() && !info.isFile()) {
        // A folder makes the lock fail at once; a named pipe or a device would block the open
        // that reads the lock, and with it the start, for good.
        if (!info.isDir() && _problem.isEmpty()) {
            _problem =
                QStringLiteral("%1, where Larkwell marks the data file as open, is not a regular "
                               "file (a named pipe, a socket or a device), so Larkwell does not "
                               "open it. Delete it: Larkwell makes a regular file there at its "
                               "next start.")
                    .arg(QDir::toNativeSeparators(lock_file));
            log().warning(_problem);
        }
        _lock.reset();
        return Outcome::Failed;
    }
    _lock = std::make_unique<QLockFile>(lock_file);
    // Held for the life of the source: only a lock whose process is gone is stale, never one
    // that is merely old.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0)) {
        _held = true;
        _lock_file = lock_file;
        return Outcome::Held;
    }
    if (_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        if (!_lock->getLockInfo(&pid, &host, &application)) {
            LW_DEBUG(log(), QStringLiteral("The lock %1 of the data file cannot be read")
                                .arg(QDir::toNativeSeparators(lock_file)));
            return Outcome::Failed;
        }
        if (host.isEmpty() || host == QSysInfo::machineHostName()) {
            // This process's own earlier source of the same file, whose release waits for the
            // end of its replay, is no other process.
            if (pid != QCoreApplication::applicationPid())
                _other_process = pid;
            _lock_file = lock_file;
            return Outcome::HeldHere;
        }
        log().info(QStringLiteral("The lock %1 of the data file was made on another computer")
                       .arg(QDir::toNativeSeparators(lock_file)));
        return Outcome::Elsewhere;
    }
    LW_DEBUG(log(), QStringLiteral("Could not make the lock %1 of the data file (error %2)")
                        .arg(QDir::toNativeSeparators(lock_file))
                        .arg(int(_lock->error())));
    return Outcome::Failed;
}

QString DataFileLock::default_fallback_folder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString DataFileLock::fallback_lock_file(const QString& data_file, const QString& folder) {
    const QByteArray hash =
        QCryptographicHash::hash(full_path(data_file).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(folder).filePath(QStringLiteral("larkwell-data-file-") + QString::fromLatin1(hash) +
                                 QStringLiteral(".lock"));
}

// --- The file source's lock ---

void FileEventSource::lock_data_file(const QString& fallback_folder) {
    _lock = std::make_unique<DataFileLock>(_get_filename(), fallback_folder);
}

QString FileEventSource::get_lock_problem() const {
    return _lock ? _lock->problem() : QString();
}

QString FileEventSource::get_shared_file_warning() const {
    if (!_lock || _lock->other_process() == 0 || _is_watch_changes())
        return {};
    return QStringLiteral(
               "Another Larkwell process on this computer (process %1) has the data file %2 "
               "open, and \"Watch changes\" is off here: this process does not take up the "
               "changes of the other. Changes made in both may conflict, and those that conflict "
               "are dropped at the next start. Quit one of them, or turn \"Watch changes\" on "
               "here (Settings > Connection), then quit the other process or restart it so that "
               "it follows the file too (a process of another profile, such as --testing, "
               "follows it once \"Watch changes\" is on in its own Settings).")
        .arg(_lock->other_process())
        .arg(QDir::toNativeSeparators(_get_filename()));
}

} // namespace lw
