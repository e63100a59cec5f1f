#pragma once

#include "lw/core/file_log/abstract_filesystem_watcher.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QList>

#include <memory>

namespace lw {

/// The desktop `AbstractFilesystemWatcher` on one Qt file-system watcher (files only). Names are
/// kept exactly as given. Qt stops watching a file that is gone; its entry stays, and nothing is
/// reported for that name until it is watched again. Reports and callbacks run on the thread
/// that created the watcher (the GUI thread); a callback that throws ends that one report (the
/// failure goes to the global exception handler).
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
    qsizetype callback_count(const QString& filename) const {
        return _connections.value(filename).size();
    }

private:
    void _on_file_change(const QString& filename);

    std::unique_ptr<QFileSystemWatcher> _watcher;
    QHash<QString, QList<Callback>> _connections;
};

} // namespace lw
