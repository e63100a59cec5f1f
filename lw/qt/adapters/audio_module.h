#pragma once

#include "lw/qt/adapters/audio_module_interface.h"
#include "lw/qt/adapters/module_loader.h"

namespace lw {

/// Loads the audio module ("larkwell-audio.so"), once. When it cannot be loaded, the program has
/// no sound: "No sound: the audio module could not be loaded (...)".
class AudioModuleLoader : public ModuleLoader {
    Q_OBJECT

public:
    /// The program's loader, looking in `default_candidates()`.
    static AudioModuleLoader& instance();
    static const Kind& kind();
    /// The paths tried, in order.
    static QStringList default_candidates() { return ModuleLoader::default_candidates(kind()); }

    explicit AudioModuleLoader(QStringList candidates, QObject* parent = nullptr)
        : ModuleLoader(kind(), std::move(candidates), parent) {}

    /// The module, loaded on the first call; null when it cannot be loaded.
    AudioModule* module() { return ModuleLoader::module<AudioModule>(); }
};

} // namespace lw
