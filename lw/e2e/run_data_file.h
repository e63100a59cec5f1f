#pragma once

#include <QString>

namespace lw {

/// The data file of one self-test run, a path relative to the working directory. A run works
/// on a file of its own: one that is there already when the run starts belongs to somebody else
/// (a run that never reached its clean-up, or a file a person put there), and the program
/// replays it as the run's data. So such a run must not start (`require_fresh` in the
/// self-test's set-up), and its clean-up leaves the file alone; the clean-up deletes only a
/// file that this run created, and never throws, since it runs after the event loop, where an
/// escaping error would reach the start-up guard.
///
/// Make it while the self-test is constructed, before the first source opens the file.
class RunDataFile {
public:
    /// Looks now whether anything (a file, a folder, a link) is at `path`.
    explicit RunDataFile(QString path);

    const QString& path() const { return _path; }
    /// Whether something was at the path when this object was made.
    bool existed_before() const { return _existed_before; }

    /// An Error naming the file, when it was there before the run; nothing otherwise.
    void require_fresh() const;

    /// Deletes the file when this run created it: logs what happened, never throws. A file
    /// that was there before is left alone, and a missing file or a failed deletion is a
    /// warning in the log.
    void remove() const noexcept;

private:
    QString _path;
    bool _existed_before;
};

} // namespace lw
