#pragma once

// An audio back end without sound devices: players that only note what they were told, and a
// device list that tests set.

#include "lw/qt/tray/audio_backend.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace lw::test {

/// A player that notes its state; `finish()` and `report_seekable()` play the media's signals.
class FakeMediaPlayer final : public MediaPlayer {
public:
    FakeMediaPlayer(QString device, int number, QStringList& trace)
        : device(std::move(device)), number(number), _trace(trace) {}
    ~FakeMediaPlayer() override { _trace << QStringLiteral("#%1 released").arg(number); }

    void stop() override {
        if (playing)
            _trace << QStringLiteral("#%1 stop").arg(number);
        playing = false;
    }
    bool is_playing() const override { return playing; }
    void set_volume(float v) override { volume = v; }
    void set_source(const QUrl& s) override { source = s.toString(); }
    void set_loops(int l) override { loops = l; }
    void play() override {
        playing = true;
        _trace << QStringLiteral("#%1 play %2").arg(number).arg(source);
    }
    qint64 duration() const override { return duration_ms; }
    void set_position(qint64 ms) override { position = ms; }

    void finish() {
        playing = false;
        Q_EMIT media_status_changed(MediaStatus::EndOfMedia);
    }
    void report_seekable(bool seekable) { Q_EMIT seekable_changed(seekable); }

    QString device;
    int number;
    bool playing = false;
    float volume = -1;
    QString source;
    int loops = 0;
    qint64 duration_ms = 300000;
    qint64 position = 0;

private:
    QStringList& _trace;
};

class FakeAudioBackend final : public AudioBackend {
public:
    QList<AudioDevice> audio_outputs() const override {
        loaded = true;
        return devices;
    }
    std::unique_ptr<MediaPlayer> create_player(const AudioDevice& device) override {
        auto player = std::make_unique<FakeMediaPlayer>(device.id, ++made, trace);
        last = player.get();
        return player;
    }

    bool is_loaded() const override { return loaded; }
    void load_when_idle() override { ++idle_load_requests; }

    /// False: a backend still to be loaded, which the first listing of the devices loads.
    mutable bool loaded = true;
    int idle_load_requests = 0;
    QList<AudioDevice> devices{{QStringLiteral("speakers"), QStringLiteral("Speakers"), true},
                               {QStringLiteral("usb:1"), QStringLiteral("Headset"), false}};
    int made = 0;
    QPointer<FakeMediaPlayer> last;
    QStringList trace;
};

} // namespace lw::test
