#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace lw {

/// The mark that a process of the program has a data file open, held for as long as the object
/// lives: a lock file beside the data file, "<data file>.lock", which a rewrite of the data
/// file (a new file renamed over it) leaves alone. A lock left by a process that is gone is
/// stale and taken over. Where no lock can be made beside the data file (a folder that cannot
/// be written) or the one there was made on another computer (a folder that a sync tool shares),
/// the lock lives in `fallback_folder`, named after the data file's full path. A lock that can
/// be made nowhere tells nothing and stops nothing. Something other than a regular file or a
/// folder in a lock's place is never opened: the other place is tried, and `problem` says so.
class DataFileLock {
public:
    DataFileLock(const QString& data_file, const QString& fallback_folder);
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    /// Whether this object holds the lock.
    bool held() const { return _held; }
    /// The process id of the running process of this computer that holds the lock, or 0.
    qint64 other_process() const { return _other_process; }
    /// The lock file that this object holds or found held; empty when none could be made.
    QString lock_file() const { return _lock_file; }
    /// What the user must know of a lock that was not used because it is not a regular file
    /// (a named pipe, a socket or a device, which opening could block for good), and what to
    /// do; empty when there was none.
    QString problem() const { return _problem; }

    /// This user's runtime folder (the temporary folder where there is none).
    static QString default_fallback_folder();
    /// The lock file of `data_file` in `folder`: one name for every path of the same file.
    static QString fallback_lock_file(const QString& data_file, const QString& folder);

private:
    enum class Outcome { Held, HeldHere, Elsewhere, Failed };
    /// Never opens a lock file that is not a regular file.
    Outcome _try(const QString& lock_file);

    std::unique_ptr<QLockFile> _lock;
    bool _held = false;
    qint64 _other_process = 0;
    QString _lock_file;
    QString _problem;
};

} // namespace lw
