/*
 * Puts the audio module's devices and players behind the `AudioBackend` interface. Each request
 * for devices or a player asks the loader for the module first and gives an empty list or null
 * when there is none. A player that the module creates is wrapped in an object that forwards the
 * calls and turns the module's two callbacks into Qt signals.
 */
#include "lw/qt/tray/audio_backend.h"

#include "lw/qt/adapters/audio_module.h"

namespace lw {
namespace {

/// The module's player, reporting through the signals of `MediaPlayer`.
class ModuleMediaPlayer final : public MediaPlayer {
public:
    // The callbacks capture `this`, so the wrapper must own the module's player and stay at one
    // address. A report made while the player is being created reaches no slot, since nobody can
    // have connected yet.
    ModuleMediaPlayer(AudioModule& module, const QString& device_id)
        : _player(module.create_player(
              device_id, {[this](MediaStatus status) { Q_EMIT media_status_changed(status); },
                          [this](bool seekable) { Q_EMIT seekable_changed(seekable); }})) {}

    void stop() override { _player->stop(); }
    bool is_playing() const override { return _player->is_playing(); }
    void set_volume(float linear_volume) override { _player->set_volume(linear_volume); }
    void set_source(const QUrl& source) override { _player->set_source(source); }
    void set_loops(int loops) override { _player->set_loops(loops); }
    void play() override { _player->play(); }
    qint64 duration() const override { return _player->duration(); }
    void set_position(qint64 ms) override { _player->set_position(ms); }

private:
    std::unique_ptr<AudioModulePlayer> _player;
};

} // namespace

ModuleAudioBackend::ModuleAudioBackend(AudioModuleLoader* loader)
    : _loader(loader ? loader : &AudioModuleLoader::instance()) {}

QList<AudioDevice> ModuleAudioBackend::audio_outputs() const {
    AudioModule* module = _loader->module();
    return module ? module->audio_outputs() : QList<AudioDevice>{};
}

std::unique_ptr<MediaPlayer> ModuleAudioBackend::create_player(const AudioDevice& device) {
    AudioModule* module = _loader->module();
    if (!module)
        return nullptr;
    return std::make_unique<ModuleMediaPlayer>(*module, device.id);
}

bool ModuleAudioBackend::is_loaded() const {
    return _loader->is_loaded();
}

void ModuleAudioBackend::load_when_idle() {
    _loader->load_when_idle();
}

} // namespace lw
