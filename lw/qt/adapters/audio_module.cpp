#include "lw/qt/adapters/audio_module.h"

#include "lw/core/base/log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QTimer>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.audio_module"));
    return log;
}

const QString MODULE_FILE = QStringLiteral("larkwell-audio.so");

} // namespace

AudioModuleLoader& AudioModuleLoader::instance() {
    static AudioModuleLoader* loader = new AudioModuleLoader(default_candidates());
    return *loader;
}

QStringList AudioModuleLoader::default_candidates() {
    const QDir here(QCoreApplication::applicationDirPath());
    QStringList out{
        here.filePath(MODULE_FILE),
        QDir::cleanPath(here.filePath(QStringLiteral("../lib/larkwell/") + MODULE_FILE))};
#ifdef LW_AUDIO_MODULE_BUILD_PATH
    const QString built = QStringLiteral(LW_AUDIO_MODULE_BUILD_PATH);
    if (!out.contains(built))
        out.append(built);
#endif
    return out;
}

AudioModuleLoader::AudioModuleLoader(QStringList candidates, QObject* parent)
    : QObject(parent), _candidates(std::move(candidates)) {}

AudioModuleLoader::~AudioModuleLoader() = default;

AudioModule* AudioModuleLoader::module() {
    if (_tried)
        return _module;
    _tried = true;

    QString failure;
    for (const QString& path : _candidates) {
        if (!QFileInfo::exists(path))
            continue;
        // The loader object is left alive: the module stays loaded for the process's life.
        auto* plugin = new QPluginLoader(path, this);
        QObject* root = plugin->instance();
        _module = qobject_cast<AudioModule*>(root);
        if (_module) {
            logger().info(QStringLiteral("Audio module loaded from %1").arg(path));
            break;
        }
        failure = root ? QStringLiteral("%1 is not Larkwell's audio module").arg(path)
                       : plugin->errorString();
        plugin->deleteLater();
    }
    if (!_module) {
        if (failure.isEmpty())
            failure = QStringLiteral("it is not at %1").arg(_candidates.join(QStringLiteral(", ")));
        logger().warning(
            QStringLiteral("No sound: the audio module could not be loaded (%1)").arg(failure));
    }
    Q_EMIT loaded();
    return _module;
}

void AudioModuleLoader::load_when_idle() {
    if (_tried || _waiting_for_idle)
        return;
    _waiting_for_idle = true;
    connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
        [this] { QTimer::singleShot(0, this, [this] { module(); }); }, Qt::SingleShotConnection);
}

} // namespace lw
