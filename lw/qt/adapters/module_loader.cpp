/*
 * Tries a list of paths for a plug-in and keeps the outcome of that single attempt, good or bad.
 * The mutex makes concurrent first callers wait for one result, and `_tried` marks it as final. A
 * failure is therefore remembered as well: a module file that appears later is not picked up by
 * the same loader.
 */
#include "lw/qt/adapters/module_loader.h"

#include "lw/core/base/log.h"
#include "lw/qt/adapters/first_frame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPluginLoader>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.module_loader"));
    return log;
}

} // namespace

QStringList ModuleLoader::default_candidates(const Kind& kind) {
    const QDir here(QCoreApplication::applicationDirPath());
    QStringList out{
        here.filePath(kind.file_name),
        QDir::cleanPath(here.filePath(QStringLiteral("../lib/larkwell/") + kind.file_name))};
    if (!kind.build_path.isEmpty() && !out.contains(kind.build_path))
        out.append(kind.build_path);
    return out;
}

// `kind` is copied, not moved, because `default_candidates` reads it in the same argument list,
// whose evaluation order is unspecified.
ModuleLoader::ModuleLoader(Kind kind, QObject* parent)
    : ModuleLoader(kind, default_candidates(kind), parent) {}

ModuleLoader::ModuleLoader(Kind kind, QStringList candidates, QObject* parent)
    : QObject(parent), _kind(std::move(kind)), _candidates(std::move(candidates)) {}

ModuleLoader::~ModuleLoader() = default;

QObject* ModuleLoader::load() {
    {
        QMutexLocker lock(&_mutex);
        if (_tried.load(std::memory_order_acquire))
            return _root;

        QString failure;
        for (const QString& path : _candidates) {
            if (!QFileInfo::exists(path))
                continue;
            // Nothing unloads a module: it stays loaded for the process's life.
            auto plugin = std::make_unique<QPluginLoader>(path);
            QObject* root = plugin->instance();
            // A plug-in that loads but lacks the interface is passed over, and the search goes on.
            if (root && root->qt_metacast(_kind.iid)) {
                _plugin = std::move(plugin);
                _root = root;
                logger().info(QStringLiteral("The %1 was loaded from %2").arg(_kind.name, path));
                break;
            }
            // Overwritten by each rejected file, so the last one's reason is reported; it stays
            // empty when no candidate exists.
            failure = root ? QStringLiteral("%1 is not Larkwell's %2").arg(path, _kind.name)
                           : plugin->errorString();
        }
        if (!_root) {
            if (failure.isEmpty())
                failure =
                    QStringLiteral("it is not at %1").arg(_candidates.join(QStringLiteral(", ")));
            _failure = QStringLiteral("the %1 could not be loaded (%2)").arg(_kind.name, failure);
            logger().warning(_kind.without + QStringLiteral(": ") + _failure);
        }
        // Stored after `_root` and `_failure` are final, since `is_loaded` reads it without the
        // mutex.
        _tried.store(true, std::memory_order_release);
    }
    // Outside the lock: a receiver may ask for the module again.
    Q_EMIT loaded();
    return _root;
}

QString ModuleLoader::failure() const {
    QMutexLocker lock(&_mutex);
    return _failure;
}

void ModuleLoader::load_when_idle() {
    // The flag is not atomic and is never reset, so one idle call is queued at most.
    if (is_loaded() || _waiting_for_idle)
        return;
    _waiting_for_idle = true;
    on_idle_turn(this, [this] { load(); });
}

} // namespace lw
