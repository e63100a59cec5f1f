#pragma once

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/qt/tray/audio_backend.h"

#include <QObject>
#include <QString>

#include <memory>

namespace lw {

class EventSourceHolder;
class Pomodoro;
class PomodoroTimer;
class TimerData;

/// The program's four sounds: ticking while the user works, a notification shortly before work
/// ends, an alarm when work or rest is over, and rest music during the rest of a normal
/// pomodoro, each with its own switch, file and volume in the settings.
///
/// It holds one media player at a time, built anew on the configured output device for every
/// sound and after every change of an audio setting; the replaced one is stopped, its output
/// detached, and both released. After a source's replay and after an audio setting changed it
/// brings back what the timer state needs: the ticking, or the rest music at the position already
/// rested. A backend that is still to be loaded is not asked for its devices until the first
/// sound (the program's start does not wait for the platform's audio). It changes no data. GUI
/// thread only.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    /// The 13 settings whose change rebuilds the player.
    static const QStringList& audio_settings();

    /// `timer` may be null, which a caller must say: no notification sound then. `backend` null
    /// means the audio module.
    AudioPlayer(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder,
                std::shared_ptr<AbstractSettings> settings, std::shared_ptr<PomodoroTimer> timer,
                std::shared_ptr<AudioBackend> backend = nullptr);
    ~AudioPlayer() override;

    /// The current player; null when no output device can be used, or none was needed yet.
    MediaPlayer* player() const { return _audio_player.get(); }

    // Handlers, public for their subscriptions and for tests.
    void _on_source_changed(const SourcePtr& source);
    void _on_setting_changed(const Params& params);
    void _reset();
    void _set_volume(const QString& setting);
    void _play_notification_audio();
    void _play_completion_audio(const QString& event, const std::shared_ptr<Pomodoro>& pomodoro);
    void _start_ticking();
    void _start_rest_sound(const std::shared_ptr<Pomodoro>& pomodoro);
    void _seek_when_ready(qint64 elapsed_ms = 0);
    /// The current user's timer in the source, or null when there is no source or the data
    /// holds no current user (logged: an empty state, which the source's report explains).
    std::shared_ptr<TimerData> _current_timer() const;
    void _start_what_is_needed();

private:
    /// Steps 2 to 8 of every start: a new player, the volume, the file and the loops; `extra`
    /// runs after the loops and before play. False when there is no player to play on.
    bool _start_sound(const QString& volume_key, const QString& file_key, int loops,
                      const std::function<void()>& extra = {});
    bool _is_on(const QString& key) const;
    /// A sound can be tried: there is a player, or the devices were not asked for yet.
    bool _may_play() const;
    void _stop();
    void _release_player();

    std::shared_ptr<AudioBackend> _backend;
    std::unique_ptr<MediaPlayer> _audio_player;
    std::shared_ptr<AbstractSettings> _settings;
    SourcePtr _source;
    bool _outputs_asked = false;
};

} // namespace lw
