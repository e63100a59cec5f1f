/*
 * Supplies the program's single audio module loader and the constant description from which its
 * candidate paths are derived.
 */
#include "lw/qt/adapters/audio_module.h"

namespace lw {

AudioModuleLoader& AudioModuleLoader::instance() {
    // Allocated once and never deleted here, so no static destructor runs for it at exit.
    static AudioModuleLoader* loader = new AudioModuleLoader(default_candidates());
    return *loader;
}

const ModuleLoader::Kind& AudioModuleLoader::kind() {
    static const Kind k{QStringLiteral("larkwell-audio.so"), LW_AUDIO_MODULE_IID,
                        QStringLiteral("audio module"), QStringLiteral("No sound"),
#ifdef LW_AUDIO_MODULE_BUILD_PATH
                        QStringLiteral(LW_AUDIO_MODULE_BUILD_PATH)
#else
                        QString()
#endif
    };
    return k;
}

} // namespace lw
