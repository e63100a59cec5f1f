#pragma once

#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>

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

/// One media player playing on one output device, with the output's volume: the pair that the
/// audio player builds anew for every sound. Dropping the unique pointer stops the player,
/// detaches the output and releases both.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void stop() = 0;
    virtual bool is_playing() const = 0;
    /// The output's volume, linear, 0.0 to 1.0.
    virtual void set_volume(float linear_volume) = 0;
    virtual void set_source(const QUrl& source) = 0;
    /// A number of plays, or QMediaPlayer::Infinite.
    virtual void set_loops(int loops) = 0;
    virtual void play() = 0;
    /// Milliseconds; 0 while unknown.
    virtual qint64 duration() const = 0;
    virtual void set_position(qint64 ms) = 0;

Q_SIGNALS:
    void media_status_changed(QMediaPlayer::MediaStatus status);
    void seekable_changed(bool seekable);
};

/// The platform's audio: the output devices present and a player on one of them. The program
/// uses Qt Multimedia (`QtAudioBackend`); tests give a fake that needs no sound device.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// The output devices present, in the platform's order.
    virtual QList<AudioDevice> audio_outputs() const = 0;
    /// A new, silent player on `device`, without a source.
    virtual std::unique_ptr<MediaPlayer> create_player(const AudioDevice& device) = 0;

protected:
    AudioBackend() = default;
    AudioBackend(const AudioBackend&) = default;
    AudioBackend& operator=(const AudioBackend&) = default;
};

/// Qt Multimedia: QMediaDevices, QMediaPlayer and QAudioOutput.
class QtAudioBackend final : public AudioBackend {
public:
    QList<AudioDevice> audio_outputs() const override;
    std::unique_ptr<MediaPlayer> create_player(const AudioDevice& device) override;
};

} // namespace lw
