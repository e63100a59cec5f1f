#include "lw/qt/tray/audio_backend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>

namespace lw {
namespace {

/// A QMediaPlayer with its own QAudioOutput. The destructor stops the player and detaches the
/// output before both go, so that no pipeline is left behind.
class QtMediaPlayer final : public MediaPlayer {
public:
    explicit QtMediaPlayer(const QAudioDevice& device)
        : _output(std::make_unique<QAudioOutput>(device)),
          _player(std::make_unique<QMediaPlayer>()) {
        _player->setAudioOutput(_output.get());
        connect(_player.get(), &QMediaPlayer::mediaStatusChanged, this,
                &MediaPlayer::media_status_changed);
        connect(_player.get(), &QMediaPlayer::seekableChanged, this,
                &MediaPlayer::seekable_changed);
    }
    ~QtMediaPlayer() override {
        _player->stop();
        _player->setAudioOutput(nullptr);
    }

    void stop() override { _player->stop(); }
    bool is_playing() const override {
        return _player->playbackState() == QMediaPlayer::PlayingState;
    }
    void set_volume(float linear_volume) override { _output->setVolume(linear_volume); }
    void set_source(const QUrl& source) override { _player->setSource(source); }
    void set_loops(int loops) override { _player->setLoops(loops); }
    void play() override { _player->play(); }
    qint64 duration() const override { return _player->duration(); }
    void set_position(qint64 ms) override { _player->setPosition(ms); }

private:
    std::unique_ptr<QAudioOutput> _output;
    std::unique_ptr<QMediaPlayer> _player;
};

} // namespace

QList<AudioDevice> QtAudioBackend::audio_outputs() const {
    QList<AudioDevice> out;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        out.append({QString::fromUtf8(device.id()), device.description(), device.isDefault()});
    return out;
}

std::unique_ptr<MediaPlayer> QtAudioBackend::create_player(const AudioDevice& device) {
    for (const QAudioDevice& present : QMediaDevices::audioOutputs())
        if (QString::fromUtf8(present.id()) == device.id)
            return std::make_unique<QtMediaPlayer>(present);
    return std::make_unique<QtMediaPlayer>(QMediaDevices::defaultAudioOutput());
}

} // namespace lw
