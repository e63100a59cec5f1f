#include "lw/core/base/write_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <sys/statvfs.h>
#endif

namespace lw {

QString write_failure_cause(const QString& file) {
    const QString path = QFileInfo(file).absoluteFilePath();
    // The nearest entry of the path that exists: the file, or the folder where the missing
    // part of the path would be made.
    QString existing = path;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        existing = parent;
    }
    const QFileInfo found(existing);
    const bool file_exists = existing == path;
    if (file_exists && found.isDir())
        return QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(path));
    if (!file_exists && !found.isDir())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(existing));
    const QString folder = file_exists ? found.absolutePath() : existing;

#ifndef Q_OS_WIN
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(folder).constData(), &volume) == 0) {
        if (volume.f_flag & ST_RDONLY)
            return QStringLiteral("the volume that holds it is read-only");
        // A file is saved as a new copy beside the old one: it needs room for all of it.
        const qint64 block = volume.f_frsize ? qint64(volume.f_frsize) : 4096;
        const qint64 room = qint64(volume.f_bavail) * block;
        if (room < (file_exists ? found.size() : 0) + block)
            return QStringLiteral("the volume that holds it is full");
    }
#endif

    if (file_exists) {
        QFile existing_file(path);
        if (!existing_file.open(QIODevice::ReadWrite))
            return existing_file.errorString();
    }
    QTemporaryFile beside(QDir(folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!beside.open())
        return beside.errorString();
    return {};
}

} // namespace lw
