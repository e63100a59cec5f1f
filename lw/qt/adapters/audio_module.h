#pragma once

#include "lw/qt/adapters/audio_module_interface.h"

#include <QObject>
#include <QStringList>

namespace lw {

/// Finds and loads the audio module, once. GUI thread only.
///
/// The module is looked for next to the executable (the build tree and `make run` put it there),
/// then in "../lib/larkwell" beside it (an install), then where this build made it. When none can
/// be loaded, one warning says so and the program has no sound.
class AudioModuleLoader : public QObject {
    Q_OBJECT

public:
    /// The program's loader, looking in `default_candidates()`.
    static AudioModuleLoader& instance();
    /// The paths tried, in order.
    static QStringList default_candidates();

    explicit AudioModuleLoader(QStringList candidates, QObject* parent = nullptr);
    ~AudioModuleLoader() override;

    /// The module, loaded on the first call; null when it cannot be loaded.
    AudioModule* module();
    /// Whether loading was tried (whatever came of it): `module()` costs nothing more.
    bool is_loaded() const { return _tried; }
    /// Loads the module on the event loop's next turn with nothing else to do, unless something
    /// loads it before.
    void load_when_idle();

Q_SIGNALS:
    /// The one attempt to load has been made; `module()` tells whether it succeeded.
    void loaded();

private:
    QStringList _candidates;
    AudioModule* _module = nullptr;
    bool _tried = false;
    bool _waiting_for_idle = false;
};

} // namespace lw
