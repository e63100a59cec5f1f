#include "lw/qt/adapters/qt_filesystem_watcher.h"

#include "lw/qt/adapters/exception_handler.h"

namespace lw {

QtFilesystemWatcher::QtFilesystemWatcher() : _watcher(std::make_unique<QFileSystemWatcher>()) {
    QObject::connect(_watcher.get(), &QFileSystemWatcher::fileChanged, _watcher.get(),
                     [this](const QString& path) { _on_file_change(path); });
}

QtFilesystemWatcher::~QtFilesystemWatcher() = default;

void QtFilesystemWatcher::watch(const QString& filename, Callback callback) {
    // A missing or already watched file is accepted without a word, as the interface promises.
    _watcher->addPath(filename);
    _connections[filename].append(std::move(callback));
}

void QtFilesystemWatcher::unwatch(const QString& filename) {
    if (!_connections.contains(filename))
        return;
    if (_watcher->files().contains(filename))
        _watcher->removePath(filename);
    _connections.remove(filename);
}

void QtFilesystemWatcher::unwatch_all() {
    const QStringList files = _watcher->files();
    if (!files.isEmpty())
        _watcher->removePaths(files);
    _connections.clear();
}

void QtFilesystemWatcher::_on_file_change(const QString& filename) {
    // A copy: a callback may unwatch or watch again while the report is being delivered.
    const QList<Callback> callbacks = _connections.value(filename);
    run_guarded([&] {
        for (const Callback& callback : callbacks)
            callback(filename);
    });
}

} // namespace lw
