// The audio module: Qt Multimedia's devices and players behind `AudioModule`.

#include "lw/qt/adapters/audio_module_interface.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace lw {
namespace {

// Statuses are cast and loop counts passed on unchanged further down, so these values must equal
// Qt's; a mismatch stops the build here.
static_assert(LOOP_FOREVER == QMediaPlayer::Infinite);
static_assert(int(MediaStatus::NoMedia) == QMediaPlayer::NoMedia);
static_assert(int(MediaStatus::EndOfMedia) == QMediaPlayer::EndOfMedia);
static_assert(int(MediaStatus::InvalidMedia) == QMediaPlayer::InvalidMedia);

/// A QMediaPlayer with its own QAudioOutput. The destructor stops the player and detaches the
/// output before both go, so that no pipeline is left behind; the listener hears nothing of it.
class QtMediaPlayer final : public AudioModulePlayer {
public:
    QtMediaPlayer(const QAudioDevice& device, Listener listener)
        : _output(std::make_unique<QAudioOutput>(device)),
          _player(std::make_unique<QMediaPlayer>()) {
        _player->setAudioOutput(_output.get());
        if (listener.media_status_changed)
            QObject::connect(
                _player.get(), &QMediaPlayer::mediaStatusChanged, _player.get(),
                [report = listener.media_status_changed](QMediaPlayer::MediaStatus status) {
                    report(static_cast<MediaStatus>(status));
                });
        // As with the status signal, an empty function is not connected, because calling it when
        // the signal fired would throw std::bad_function_call.
        if (listener.seekable_changed)
            QObject::connect(_player.get(), &QMediaPlayer::seekableChanged, _player.get(),
                             listener.seekable_changed);
    }
    ~QtMediaPlayer() override {
        // Comes before stop(), which can emit signals itself: the listener must not be called
        // while its player is being destroyed.
        QObject::disconnect(_player.get(), nullptr, nullptr, nullptr);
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
    // Declared before the player so that it is destroyed after it; the player holds a plain
    // pointer to this output and does not own it.
    std::unique_ptr<QAudioOutput> _output;
    std::unique_ptr<QMediaPlayer> _player;
};

} // namespace

class QtAudioModule final : public QObject, public AudioModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LW_AUDIO_MODULE_IID)
    Q_INTERFACES(lw::AudioModule)

public:
    // The id is the device's byte id decoded as UTF-8. create_player decodes it the same way to
    // compare, so the two must change together or saved ids would stop matching.
    QList<AudioDevice> audio_outputs() const override {
        QList<AudioDevice> out;
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            out.append({QString::fromUtf8(device.id()), device.description(), device.isDefault()});
        return out;
    }

    // Looks the id up among the devices present at the time of the call. If none matches, for
    // example because the headset was unplugged, the player gets the default output, and the
    // caller is not told of the substitution.
    std::unique_ptr<AudioModulePlayer>
    create_player(const QString& device_id, AudioModulePlayer::Listener listener) override {
        for (const QAudioDevice& present : QMediaDevices::audioOutputs())
            if (QString::fromUtf8(present.id()) == device_id)
                return std::make_unique<QtMediaPlayer>(present, std::move(listener));
        return std::make_unique<QtMediaPlayer>(QMediaDevices::defaultAudioOutput(),
                                               std::move(listener));
    }
};

} // namespace lw

#include "qt_audio_module.moc"
