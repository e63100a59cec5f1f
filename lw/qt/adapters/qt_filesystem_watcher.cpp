#include "lw/qt/adapters/qt_filesystem_watcher.h"

#include "lw/qt/adapters/exception_handler.h"

#include <QFileInfo>

namespace lw {

QtFilesystemWatcher::QtFilesystemWatcher() : _watcher(std::make_unique<QFileSystemWatcher>()) {
    QObject::connect(_watcher.get(), &QFileSystemWatcher::fileChanged, _watcher.get(),
                     [this](const QString& path) { _on_file_change(path); });
    QObject::connect(_watcher.get(), &QFileSystemWatcher::directoryChanged, _watcher.get(),
                     [this](const QString& path) { _on_folder_change(path); });
}

QtFilesystemWatcher::~QtFilesystemWatcher() = default;

void QtFilesystemWatcher::watch(const QString& filename, Callback callback) {
    // A missing or already watched file is accepted without a word, as the interface promises.
    _follow(filename);
    _connections[filename].append(std::move(callback));
}

void QtFilesystemWatcher::unwatch(const QString& filename) {
    if (!_connections.contains(filename))
        return;
    if (_watcher->files().contains(filename))
        _watcher->removePath(filename);
    _stop_awaiting(filename);
    _connections.remove(filename);
}

void QtFilesystemWatcher::unwatch_all() {
    const QStringList paths = _watcher->files() + _watcher->directories();
    if (!paths.isEmpty())
        _watcher->removePaths(paths);
    _awaited.clear();
    _connections.clear();
}

void QtFilesystemWatcher::_follow(const QString& filename) {
    if (_watcher->files().contains(filename))
        return;
    if (_watcher->addPath(filename)) {
        _stop_awaiting(filename);
        return;
    }
    if (_awaited.contains(filename))
        return;
    const QString folder = QFileInfo(filename).absolutePath();
    if (!_watcher->directories().contains(folder) && !_watcher->addPath(folder))
        return; // no folder either: only a new watch finds the file
    _awaited.insert(filename, folder);
    // Written anew while the folder was not watched yet.
    if (QFileInfo::exists(filename) && _watcher->addPath(filename))
        _stop_awaiting(filename);
}

void QtFilesystemWatcher::_stop_awaiting(const QString& filename) {
    const auto it = _awaited.constFind(filename);
    if (it == _awaited.cend())
        return;
    const QString folder = it.value();
    _awaited.erase(it);
    for (auto other = _awaited.cbegin(); other != _awaited.cend(); ++other)
        if (other.value() == folder)
            return;
    _watcher->removePath(folder);
}

void QtFilesystemWatcher::_on_file_change(const QString& filename) {
    if (!_connections.contains(filename))
        return;
    // Qt watches the file, not the path: a file moved over it (a sync tool's new copy) or
    // written anew after a removal is another file. The one now at the path is watched before
    // anyone reads it, so that its next change is seen too (also while the old one is still
    // open somewhere, and so still watched).
    if (_watcher->files().contains(filename))
        _watcher->removePath(filename);
    _follow(filename);
    _report(filename);
}

void QtFilesystemWatcher::_on_folder_change(const QString& folder) {
    QStringList appeared;
    for (auto it = _awaited.cbegin(); it != _awaited.cend(); ++it)
        if (it.value() == folder && QFileInfo::exists(it.key()))
            appeared.append(it.key());
    for (const QString& filename : appeared) {
        if (!_connections.contains(filename))
            continue; // unwatched by a callback of this report
        _follow(filename);
        if (!_awaited.contains(filename))
            _report(filename);
    }
}

void QtFilesystemWatcher::_report(const QString& filename) {
    // A copy: a callback may unwatch or watch again while the report is being delivered.
    const QList<Callback> callbacks = _connections.value(filename);
    run_guarded([&] {
        for (const Callback& callback : callbacks)
            callback(filename);
    });
}

} // namespace lw
