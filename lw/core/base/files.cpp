#include "lw/core/base/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace lw {
namespace {

std::filesystem::path fs_path(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

/// The absolute path with "." and ".." gone and the links of its existing part resolved; the
/// name as it is when even that fails.
std::filesystem::path resolved(const QString& name) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fs_path(name), error);
    if (error)
        return fs_path(name);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

} // namespace

bool same_file(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    std::error_code error;
    // False without an error when only one of them exists.
    const bool same = std::filesystem::equivalent(fs_path(a), fs_path(b), error);
    if (!error)
        return same;
    return resolved(a) == resolved(b);
}

QString log_file_of(const QString& setting) {
    if (QFileInfo(setting).isDir())
        return QDir(setting).absoluteFilePath(QStringLiteral("larkwell.log"));
    return setting;
}

QString rotated_log_path(const QString& path) {
    return path + QStringLiteral(".1");
}

bool log_writes_to(const QString& log_setting, const QString& file) {
    const QString log_file = log_file_of(log_setting);
    return same_file(log_file, file) || same_file(rotated_log_path(log_file), file);
}

std::optional<QString> make_folders(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(fs_path(path), error);
    if (!error)
        return std::nullopt;
    // An existing folder is no failure, though the call may say so for a trailing separator.
    if (QFileInfo(path).isDir())
        return std::nullopt;
    return QString::fromLocal8Bit(error.message());
}

std::optional<QString> log_file_problem(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (const auto cause = make_folders(folder))
        return QStringLiteral("the folder %1 cannot be created (%2)")
            .arg(QDir::toNativeSeparators(folder), *cause);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QStringLiteral("it cannot be opened for appending (%1)").arg(file.errorString());
    return std::nullopt;
}

bool write_all(QIODevice& device, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return true;
}

} // namespace lw
