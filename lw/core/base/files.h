#pragma once

#include <QString>

namespace lw {

/// Whether two paths name one file. Where both exist: the same file by device and inode, so that
/// hard and symbolic links count. Otherwise: the same absolute path once the working folder,
/// "." and "..", and the links among the folders that exist are resolved. False when either
/// path is empty.
bool same_file(const QString& a, const QString& b);

/// The log file that the log setting `setting` makes: "larkwell.log" inside it, as an absolute
/// path, when it names an existing folder; else the setting itself.
QString log_file_of(const QString& setting);

/// The one older log file that rotation keeps beside the log file `path`; rotation replaces it.
QString rotated_log_path(const QString& path);

/// Whether the log, set to `log_setting`, would write over `file`: `file` is the log file or the
/// older one that rotation replaces.
bool log_writes_to(const QString& log_setting, const QString& file);

} // namespace lw
