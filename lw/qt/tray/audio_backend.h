#pragma once

#include "lw/qt/adapters/audio_module_interface.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace lw {

class AudioModuleLoader;

/// One media player playing on one output device, with the output's volume: the pair that the
/// audio player builds anew for every sound. Dropping the unique pointer stops the player,
/// detaches the output and releases both. The module's player, with its reports as signals.
class MediaPlayer : public QObject, public AudioModulePlayer {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void media_status_changed(lw::MediaStatus status);
    void seekable_changed(bool seekable);
};

/// The platform's audio: the output devices present and a player on one of them. The program
/// uses the audio module (`ModuleAudioBackend`); tests give a fake that needs no sound device.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// The output devices present, in the platform's order.
    virtual QList<AudioDevice> audio_outputs() const = 0;
    /// A new, silent player on `device`, without a source; null when there is no sound.
    virtual std::unique_ptr<MediaPlayer> create_player(const AudioDevice& device) = 0;
    /// False while the platform's audio is still to be loaded: the first call of
    /// `audio_outputs` or `create_player` then loads it.
    virtual bool is_loaded() const { return true; }
    /// Loads the platform's audio when it costs the user no wait: on the event loop's next idle
    /// turn, unless something loads it before.
    virtual void load_when_idle() {}

protected:
    AudioBackend() = default;
    AudioBackend(const AudioBackend&) = default;
    AudioBackend& operator=(const AudioBackend&) = default;
};

/// The audio module's devices and players, through the loader. Without the module there are no
/// output devices.
class ModuleAudioBackend final : public AudioBackend {
public:
    /// `loader` null means the program's (`AudioModuleLoader::instance()`).
    explicit ModuleAudioBackend(AudioModuleLoader* loader = nullptr);

    QList<AudioDevice> audio_outputs() const override;
    std::unique_ptr<MediaPlayer> create_player(const AudioDevice& device) override;
    bool is_loaded() const override;
    void load_when_idle() override;

private:
    AudioModuleLoader* _loader;
};

} // namespace lw
