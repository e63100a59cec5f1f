#pragma once

// The program's sound goes through Qt Multimedia, which with its sound server's client costs a
// start tens of milliseconds of library loading and a connection. It lives in a module of its
// own ("larkwell-audio.so", lw/qt/audio_module) that the program loads at run time, after the
// first frame or when a sound first plays. The module sees this header only: plain interfaces
// whose code is all inline, so that it needs nothing of the program, only Qt and its own code.

#include <QList>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace lw {

/// An audio output device as the audio player chooses among them: its id as text (UTF-8 of
/// QAudioDevice::id, the form that `Application.audio_output` stores), its description and
/// whether the system marks it as its default output.
struct AudioDevice {
    QString id;
    QString description;
    bool is_default = false;
};

/// What a player's media is doing: Qt Multimedia's statuses, in its order.
enum class MediaStatus {
    NoMedia,
    LoadingMedia,
    LoadedMedia,
    StalledMedia,
    BufferingMedia,
    BufferedMedia,
    EndOfMedia,
    InvalidMedia,
};

/// The number of plays that means "until stopped".
inline constexpr int LOOP_FOREVER = -1;

/// One media player on one output device, as the module makes it. Dropping it stops the player,
/// detaches the output and releases both.
class AudioModulePlayer {
public:
    /// What the player reports, called on the GUI thread; never after the player is dropped.
    struct Listener {
        std::function<void(MediaStatus)> media_status_changed;
        std::function<void(bool)> seekable_changed;
    };

    virtual ~AudioModulePlayer() = default;
    virtual void stop() = 0;
    virtual bool is_playing() const = 0;
    /// The output's volume, linear, 0.0 to 1.0.
    virtual void set_volume(float linear_volume) = 0;
    virtual void set_source(const QUrl& source) = 0;
    /// A number of plays, or LOOP_FOREVER.
    virtual void set_loops(int loops) = 0;
    virtual void play() = 0;
    /// Milliseconds; 0 while unknown.
    virtual qint64 duration() const = 0;
    virtual void set_position(qint64 ms) = 0;

protected:
    AudioModulePlayer() = default;
    AudioModulePlayer(const AudioModulePlayer&) = default;
    AudioModulePlayer& operator=(const AudioModulePlayer&) = default;
};

/// The module's entry: its plugin object implements this.
class AudioModule {
public:
    virtual ~AudioModule() = default;
    /// The output devices present, in the platform's order.
    virtual QList<AudioDevice> audio_outputs() const = 0;
    /// A new, silent player on the device with `device_id`, or on the default output when no
    /// such device is present.
    virtual std::unique_ptr<AudioModulePlayer>
    create_player(const QString& device_id, AudioModulePlayer::Listener listener) = 0;

protected:
    AudioModule() = default;
    AudioModule(const AudioModule&) = default;
    AudioModule& operator=(const AudioModule&) = default;
};

} // namespace lw

#define LW_AUDIO_MODULE_IID "org.larkwell.AudioModule/1"
Q_DECLARE_INTERFACE(lw::AudioModule, LW_AUDIO_MODULE_IID)
