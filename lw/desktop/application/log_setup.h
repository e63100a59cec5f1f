#pragma once

#include "lw/core/base/files.h"
#include "lw/core/base/log.h"

#include <QString>

namespace lw {

/// Where records go: the root level first, then each destination's own level.
struct LogPlan {
    LogLevel root = LogLevel::Warning;
    LogLevel file = LogLevel::Warning;
    LogLevel console = LogLevel::Warning;
    /// The log file to append to.
    QString file_path;
    /// The size past which the log file is rotated: it becomes `file_path` + ".1" (replacing
    /// the older one) and a new file is begun.
    qint64 max_bytes = DEFAULT_MAX_BYTES;

    static constexpr qint64 DEFAULT_MAX_BYTES = 10 * 1024 * 1024;
};

/// The plan for `Logger.level` and `Logger.filename`: with `debug` every level is DEBUG, else
/// the root and the file take `level_text` and standard output shows warnings and above. A
/// filename that names an existing folder means "larkwell.log" inside it, as an absolute path.
/// A ValueError, naming the setting, for a level that is not a level name, before anything else
/// is looked at.
LogPlan plan_logging(bool debug, const QString& level_text, const QString& filename);

/// Installs the plan as the process-wide level and sink: creates the file's folder with its
/// parents, opens the file for appending (never truncated), readable by its owner only (the
/// log quotes data: names of work items), closes the previous log file, and writes every
/// record whole to the file and to standard output at their levels. The file never grows past
/// `max_bytes` but by one record: a file that would is rotated (at start too). An IoError,
/// naming the file or folder and the system's cause, when the folder or the file cannot be
/// made; the levels are set by then, and the previous destinations stay as they were.
void install_logging(const LogPlan& plan);

/// Installs the plan without its file, for a start whose log file cannot be opened: the records
/// of the file's level go to the standard error stream (and not to standard output as well);
/// the previous destinations are closed.
void install_logging_without_file(const LogPlan& plan);

/// The versions text's inputs, separate so that tests can give platform details of their own.
struct VersionsInfo {
    QString program;     // the running version's text
    QString qt;          // the Qt library's version
    QString qt_platform; // the windowing platform's name
    QString runtime;     // "C++ runtime: <compiler and standard library>"
    QString os_name;     // the operating system's name, release and version, in one text
    QString sandbox;     // the packaging sandbox's name, or "None"
    QString kernel;      // system-release-version-machine
};

/// The details of this process and platform.
VersionsInfo current_versions_info(const QString& program_version);

/// Six lines, each ending with a line break: "- Larkwell: ", "- Qt: <v> (<platform>)",
/// "- <runtime>", "- Platform: ", "- Sandbox: ", "- Kernel: ", with every "#" followed by a
/// blank.
QString versions_text(const VersionsInfo& info);

} // namespace lw
