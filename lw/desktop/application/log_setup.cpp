#include "lw/desktop/application/log_setup.h"

#include "lw/core/base/errors.h"
#include "lw/core/settings/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QtGlobal>

#include <cstdio>
#include <memory>

#include <QGuiApplication>

namespace lw {
namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// Takes the rights of everyone but the owner from an existing file (best effort: the log is
/// written all the same).
void keep_to_owner(QFile& file) {
    const QFileDevice::Permissions rights = file.permissions();
    const QFileDevice::Permissions owner_only =
        rights & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (rights != owner_only)
        file.setPermissions(owner_only);
}

/// Opens the log file for appending, created readable by its owner only; an existing one loses
/// the rights of others too. Null with `error` set when it cannot be opened.
std::unique_ptr<QFile> open_log(const QString& path, QString& error) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnly)) {
        error = file->errorString();
        return nullptr;
    }
    keep_to_owner(*file);
    return file;
}

/// Moves the log file to its rotated name, replacing the older one.
void rotate(const QString& path) {
    const QString older = rotated_log_path(path);
    QFile::remove(older);
    QFile moved(path);
    if (moved.rename(older))
        keep_to_owner(moved);
}

/// The destinations of one set-up. The sink is copied out of the logger's lock and may still run
/// on another thread after the next set-up, so it holds its destinations itself.
struct Destinations {
    QMutex mutex;
    std::unique_ptr<QFile> file;
    QString path;
    qint64 size = 0;
    qint64 max_bytes = LogPlan::DEFAULT_MAX_BYTES;
    LogLevel file_level = LogLevel::Warning;
    LogLevel console_level = LogLevel::Warning;
    /// No file: the records of the file's level go to the standard error stream instead.
    bool to_standard_error = false;

    void write(const LogRecord& record) {
        const QByteArray line = format_log_record(record).toUtf8() + '\n';
        QMutexLocker lock(&mutex);
        if (to_standard_error && int(record.level) >= int(file_level)) {
            // Once on a terminal: not on standard output as well.
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
            return;
        }
        if (file && int(record.level) >= int(file_level)) {
            if (size > 0 && size + line.size() > max_bytes) {
                file->close();
                rotate(path);
                QString error;
                file = open_log(path, error);
                size = 0;
            }
            if (file) {
                const qint64 written = file->write(line);
                file->flush();
                if (written > 0)
                    size += written;
            }
        }
        if (int(record.level) >= int(console_level)) {
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
    }

    void close() {
        QMutexLocker lock(&mutex);
        if (file)
            file->close();
        file.reset();
    }
};

std::shared_ptr<Destinations>& current_destinations() {
    static std::shared_ptr<Destinations> destinations;
    return destinations;
}

} // namespace

LogPlan plan_logging(bool debug, const QString& level_text, const QString& filename) {
    const std::optional<LogLevel> level = log_level_from_name(level_text);
    if (!level)
        throw ValueError(QStringLiteral("The setting Logger.level is not a log level: %1. Use "
                                        "DEBUG, INFO, WARNING, ERROR or CRITICAL.")
                             .arg(level_text));
    LogPlan plan;
    plan.root = debug ? LogLevel::Debug : *level;
    plan.file = plan.root;
    plan.console = debug ? LogLevel::Debug : LogLevel::Warning;
    plan.file_path = log_file_of(filename);
    return plan;
}

void install_logging(const LogPlan& plan) {
    Logger::set_level(plan.root);
    auto& destinations = current_destinations();

    // The new file is opened before anything is let go: a log that cannot be written keeps the
    // previous destinations, at the new levels.
    std::unique_ptr<QFile> file;
    const QString folder = QFileInfo(plan.file_path).absolutePath();
    QString error;
    if (const auto cause = make_folders(folder)) {
        error = QStringLiteral("Cannot create the folder %1 of the log file: %2")
                    .arg(QDir::toNativeSeparators(folder), *cause);
    } else {
        if (QFileInfo(plan.file_path).size() >= plan.max_bytes)
            rotate(plan.file_path);
        QString reason;
        file = open_log(plan.file_path, reason);
        if (!file)
            error = QStringLiteral("Cannot open the log file %1: %2")
                        .arg(QDir::toNativeSeparators(plan.file_path), reason);
    }
    if (!file) {
        if (destinations) {
            QMutexLocker lock(&destinations->mutex);
            destinations->file_level = plan.file;
            destinations->console_level = plan.console;
        }
        throw IoError(error);
    }

    auto fresh = std::make_shared<Destinations>();
    fresh->file_level = plan.file;
    fresh->console_level = plan.console;
    fresh->path = plan.file_path;
    fresh->max_bytes = plan.max_bytes;
    fresh->size = file->size();
    fresh->file = std::move(file);
    if (destinations)
        destinations->close();
    destinations = fresh;
    Logger::set_sink([fresh](const LogRecord& record) { fresh->write(record); });
}

void install_logging_without_file(const LogPlan& plan) {
    Logger::set_level(plan.root);
    auto fresh = std::make_shared<Destinations>();
    fresh->file_level = plan.file;
    fresh->console_level = plan.console;
    fresh->to_standard_error = true;
    auto& destinations = current_destinations();
    if (destinations)
        destinations->close();
    destinations = fresh;
    Logger::set_sink([fresh](const LogRecord& record) { fresh->write(record); });
}

VersionsInfo current_versions_info(const QString& program_version) {
    VersionsInfo info;
    info.program = program_version;
    info.qt = QString::fromLatin1(qVersion());
    info.qt_platform = QGuiApplication::platformName();
#if defined(__clang__)
    info.runtime = QStringLiteral("C++: clang %1").arg(QStringLiteral(__clang_version__));
#elif defined(__GNUC__)
    info.runtime = QStringLiteral("C++: GCC %1").arg(QStringLiteral(__VERSION__));
#else
    info.runtime = QStringLiteral("C++: %1").arg(__cplusplus);
#endif
    info.os_name =
        QStringLiteral("%1 %2 %3")
            .arg(QSysInfo::productType(), QSysInfo::kernelVersion(), QSysInfo::productVersion());
    info.sandbox = get_sandbox_type().value_or(QStringLiteral("None"));
    info.kernel = QStringLiteral("%1-%2-%3-%4")
                      .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                           QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
    return info;
}

QString versions_text(const VersionsInfo& info) {
    QString text;
    text += QStringLiteral("- Larkwell: ") + info.program + u'\n';
    text += QStringLiteral("- Qt: ") + info.qt + QStringLiteral(" (") + info.qt_platform +
            QStringLiteral(")\n");
    text += QStringLiteral("- ") + info.runtime + u'\n';
    text += QStringLiteral("- Platform: ") + info.os_name + u'\n';
    text += QStringLiteral("- Sandbox: ") + info.sandbox + u'\n';
    text += QStringLiteral("- Kernel: ") + info.kernel + u'\n';
    text.replace(u'#', QStringLiteral("# "));
    return text;
}

} // namespace lw
