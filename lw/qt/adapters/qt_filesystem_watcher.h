#pragma once

#include "lw/core/file_log/abstract_filesystem_watcher.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QList>

#include <memory>

namespace lw {

/// The desktop `AbstractFilesystemWatcher` on one Qt file-system watcher. Names are kept exactly
/// as given. A watched path stays watched until it is unwatched, whatever happens to its file:
/// Qt lets go of a file that is replaced (a sync tool moves a new copy over it) or removed, so
/// after every report the file now at the path is watched again; while there is none, its folder
/// is watched instead, and the file that appears there is watched and reported. Reports and
/// callbacks run on the thread that created the watcher (the GUI thread); a callback that throws
/// ends that one report (the failure goes to the global exception handler).
class QtFilesystemWatcher : public AbstractFilesystemWatcher {
public:
    QtFilesystemWatcher();
    ~QtFilesystemWatcher() override;
    QtFilesystemWatcher(const QtFilesystemWatcher&) = delete;
    QtFilesystemWatcher& operator=(const QtFilesystemWatcher&) = delete;

    void watch(const QString& filename, Callback callback) override;
    void unwatch(const QString& filename) override;
    void unwatch_all() override;

    /// The paths the Qt watcher watches right now (for tests and diagnostics).
    QStringList watched_files() const { return _watcher->files(); }
    /// The folders watched for a file that is missing right now.
    QStringList watched_folders() const { return _watcher->directories(); }
    qsizetype callback_count(const QString& filename) const {
        return _connections.value(filename).size();
    }

private:
    void _on_file_change(const QString& filename);
    void _on_folder_change(const QString& folder);
    /// Has the Qt watcher watch the file at `filename`, or its folder while there is none.
    void _follow(const QString& filename);
    void _stop_awaiting(const QString& filename);
    void _report(const QString& filename);

    std::unique_ptr<QFileSystemWatcher> _watcher;
    QHash<QString, QList<Callback>> _connections;
    /// Watched paths without a file at present, with the folder watched for each.
    QHash<QString, QString> _awaited;
};

} // namespace lw
