#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <optional>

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

/// Makes the folder `path` with its missing parents. Nothing when it is there or was made;
/// otherwise the system's cause ("Read-only file system", "Not a directory" where a file
/// stands in the way).
std::optional<QString> make_folders(const QString& path);

/// Whether a log could be appended to the file `path`: makes its folder and opens it for
/// appending as the log does (a missing file is created, readable by its owner only). Nothing
/// when it can; otherwise what failed and the system's cause, as a clause to follow the file's
/// name ("the folder /x cannot be created (Not a directory)").
std::optional<QString> log_file_problem(const QString& path);

/// Writes all of `bytes` to `device`; false when a write fails, with `device.errorString()`
/// naming the system's cause. A file that takes only a part of a write (a full disk, a file
/// size limit) answers with a short count and sets no error (its error text would be "Unknown
/// error"), so the rest is written on: that write gets the cause ("No space left on device").
bool write_all(QIODevice& device, QByteArrayView bytes);

} // namespace lw
