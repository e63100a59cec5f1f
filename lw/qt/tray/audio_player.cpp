/*
 * Chooses which sound fits the timer's state and plays it on the configured output device. Source
 * events, timer notifications and setting changes arrive as handlers; these check the switches and
 * the timer, stop the current sound and call `_start_sound`. That method builds a new player
 * through `_reset`, then sets volume, file and loops before playing. Since there is one player at
 * a time, a notification replaces the ticking and has to bring it back when it ends.
 * `_outputs_asked` separates "no device found" from "devices not looked up yet", so that loading
 * the audio can wait for the first sound.
 */
#include "lw/qt/tray/audio_player.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/first_frame.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.audio_player"));
    return logger;
}

const QString TIMER_WORK_COMPLETE = QStringLiteral("TimerWorkComplete");
const QString TIMER_REST_COMPLETE = QStringLiteral("TimerRestComplete");

/// A volume slider's position (0.0 to 1.0, on a logarithmic scale) as the linear factor an
/// output takes: the curve of Qt Multimedia's QAudio::convertVolume, so that a percentage in the
/// settings sounds as loud as it always has.
float linear_volume(float logarithmic) {
    constexpr float log100 = 4.60517018599f;
    const float v = std::max(0.0f, logarithmic);
    // Half way on the slider gives -ln(0.5) / 4.605, about 0.15. At 0.99 the curve reaches 1, so
    // the cut above it makes no jump and keeps the logarithm away from zero.
    return v > 0.99f ? 1.0f : -std::log(1 - v) / log100;
}

bool has_rest(const Pomodoro& pomodoro) {
    // Only normal pomodoros have a rest duration; asking another type fails.
    return pomodoro.get_type() == POMODORO_TYPE_NORMAL && pomodoro.get_rest_duration() > 0;
}

} // namespace

const QStringList& AudioPlayer::audio_settings() {
    // `_on_setting_changed` ignores keys that are not in this list, so a new sound setting must be
    // added here to take effect on a sound already playing.
    static const QStringList keys{
        S::APPLICATION_PLAY_ALARM_SOUND,
        S::APPLICATION_ALARM_SOUND_FILE,
        S::APPLICATION_ALARM_SOUND_VOLUME,
        S::APPLICATION_PLAY_REST_SOUND,
        S::APPLICATION_REST_SOUND_FILE,
        S::APPLICATION_REST_SOUND_VOLUME,
        S::APPLICATION_PLAY_TICK_SOUND,
        S::APPLICATION_TICK_SOUND_FILE,
        S::APPLICATION_TICK_SOUND_VOLUME,
        S::APPLICATION_PLAY_NOTIFICATION_SOUND,
        S::APPLICATION_NOTIFICATION_SOUND_FILE,
        S::APPLICATION_NOTIFICATION_SOUND_VOLUME,
        S::APPLICATION_AUDIO_OUTPUT,
    };
    return keys;
}

AudioPlayer::AudioPlayer(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder,
                         std::shared_ptr<AbstractSettings> settings,
                         std::shared_ptr<PomodoroTimer> timer,
                         std::shared_ptr<AudioBackend> backend)
    : QObject(parent),
      _backend(backend ? std::move(backend) : std::make_shared<ModuleAudioBackend>()),
      _settings(std::move(settings)) {
    // A backend still to be loaded is left alone: the first sound builds the player.
    if (_backend->is_loaded())
        _reset();
    source_holder->on(
        events::AfterSourceChanged,
        Handler::method(this, QStringLiteral("_on_source_changed"), [this](const Params& p) {
            _on_source_changed(AbstractEventSource::source_of(p.value(u"source")));
        }));
    _settings->on(events::AfterSettingsChanged,
                  Handler::method(this, QStringLiteral("_on_setting_changed"),
                                  &AudioPlayer::_on_setting_changed));
    if (timer)
        timer->on(PomodoroTimer::TimerNotification,
                  Handler::method(this, QStringLiteral("_play_notification_audio"),
                                  [this](const Params&) { _play_notification_audio(); }));
}

AudioPlayer::~AudioPlayer() = default;

// The old source's sound is stopped first, as the new source's state may call for a different one
// or none. A null source leaves the player silent and makes `_current_timer` return null.
void AudioPlayer::_on_source_changed(const SourcePtr& source) {
    if (_audio_player && _audio_player->is_playing())
        _audio_player->stop();
    if (source) {
        source->on(
            events::SourceMessagesProcessed,
            Handler::method(this, QStringLiteral("_start_what_is_needed"), [this](const Params&) {
                if (_backend->is_loaded()) {
                    _start_what_is_needed();
                    return;
                }
                // The audio is made ready once the data is shown (after the first frame, where
                // the source is requested), if nothing loaded it yet; the sound that the data
                // wants (a pomodoro running at the start) waits for it, so that loading it
                // holds up neither the other views of the data nor their drawing.
                _backend->load_when_idle();
                // Keeps the source that is current when the messages were processed, to recognise
                // a switch to another one during the wait.
                on_idle_turn(this, [this, source = _source] {
                    // Out of the event loop: a failure goes to the global handler.
                    run_guarded([&] {
                        // Things may have changed before the idle turn: another source, a source
                        // that is no longer ready, or a sound that an event has already started.
                        // In these cases the delayed start is dropped, so it does not interrupt or
                        // restart anything.
                        if (_source == source && source->get_state() == SourceState::Ready &&
                            !(_audio_player && _audio_player->is_playing()))
                            _start_what_is_needed();
                    });
                });
            }));
        // The pattern covers the completion of both work and rest; the `event` parameter tells the
        // handler which of them happened.
        source->on(QStringLiteral("Timer*Complete"),
                   Handler::method(this, QStringLiteral("_play_completion_audio"),
                                   [this](const Params& p) {
                                       _play_completion_audio(p.value(u"event").to_string(),
                                                              p.at(u"pomodoro").item<Pomodoro>());
                                   }));
        source->on(events::TimerWorkStart,
                   Handler::method(this, QStringLiteral("_start_ticking"),
                                   [this](const Params&) { _start_ticking(); }));
    }
    _source = source;
}

void AudioPlayer::_on_setting_changed(const Params& params) {
    const Value new_values = params.value(u"new_values");
    if (new_values.kind() != Value::Kind::Map)
        return;
    // The whole batch is examined before acting, so a change of several audio settings at once
    // restarts the sound a single time.
    bool concerns_audio = false;
    for (const auto& [key, value] : new_values.to_map())
        concerns_audio = concerns_audio || audio_settings().contains(key);
    if (!concerns_audio)
        return;
    _stop();
    // If the devices were not asked for yet, a changed setting alone does not load the audio. The
    // call below still may, when the timer's state needs a sound.
    if (_outputs_asked)
        _reset();
    _start_what_is_needed();
}

void AudioPlayer::_release_player() {
    // The replaced player may be the one whose signal is being delivered: it goes later.
    if (MediaPlayer* old = _audio_player.release()) {
        // `release()` has already emptied `_audio_player`, so if `stop()` reports a status at
        // once, the notification's handler sees no player and does not start the ticking.
        // Disconnecting then cuts off later reports until the event loop deletes the object.
        old->stop();
        old->disconnect(this);
        old->deleteLater();
    }
}

void AudioPlayer::_reset() {
    // The devices first: loading the backend may give the setting its default.
    const QList<AudioDevice> devices = _backend->audio_outputs();
    _outputs_asked = true;
    const QString wanted = _settings->get(S::APPLICATION_AUDIO_OUTPUT);
    std::optional<AudioDevice> chosen;
    std::optional<AudioDevice> fallback;
    // An exact match ends the search; until then the default device is remembered. With devices A
    // and B, B being the default, a wanted A gives A, while an unknown id gives B. With neither a
    // match nor a default, no player is created.
    for (const AudioDevice& device : devices) {
        if (device.id == wanted) {
            chosen = device;
            break;
        }
        if (device.is_default)
            fallback = device;
    }
    if (!chosen && fallback) {
        chosen = fallback;
        log().info(QStringLiteral("The previously selected audio device %1 is not available "
                                  "anymore, switching to default %2")
                       .arg(wanted, fallback->id));
    }
    // The old player is released even when no device was chosen, so `_audio_player` is null
    // afterwards and never refers to a device that has gone.
    _release_player();
    if (chosen)
        _audio_player = _backend->create_player(*chosen);
}

void AudioPlayer::_set_volume(const QString& setting) {
    if (!_audio_player)
        return;
    const QString text = _settings->get(setting);
    bool ok = false;
    const int percent = text.trimmed().toInt(&ok);
    // Only whole numbers pass, so "50.5" throws. In `_start_sound` this happens before the source
    // is set, and nothing plays.
    if (!ok)
        throw ValueError(
            QStringLiteral("The volume %1 is not a number: %2").arg(setting, text::excerpt(text)));
    // A setting of "50" becomes 0.5 and then a factor of about 0.15, so the debug line below
    // reports 15%, the linear factor and not the setting.
    const float volume = linear_volume(float(percent / 100.0));
    _audio_player->set_volume(volume);
    LW_DEBUG(log(), QStringLiteral("Volume is set to %1%").arg(int(volume * 100)));
}

bool AudioPlayer::_may_play() const {
    // After a lookup that gave no player this stays false, and the sound methods return early
    // instead of searching again for every event. A changed audio setting makes
    // `_on_setting_changed` call `_reset`, which looks again.
    return _audio_player || !_outputs_asked;
}

bool AudioPlayer::_is_on(const QString& key) const {
    return _settings->get(key) == QLatin1String("True");
}

void AudioPlayer::_stop() {
    if (_audio_player)
        _audio_player->stop();
}

bool AudioPlayer::_start_sound(const QString& volume_key, const QString& file_key, int loops,
                               const std::function<void()>& extra) {
    // Builds a new player even if one exists, so the device list and the chosen output are current
    // for each sound. Pointers to the previous player must not be used after this call.
    _reset();
    if (!_audio_player)
        return false;
    _set_volume(volume_key);
    _audio_player->set_source(QUrl(_settings->get(file_key)));
    _audio_player->set_loops(loops);
    // Runs on the new player before `play()`, so that connections made here are in place when
    // playback begins to report.
    if (extra)
        extra();
    _audio_player->play();
    return true;
}

// Does not check that work is in progress: the callers do that, or react to the start of work. The
// sound loops until something stops or replaces it.
void AudioPlayer::_start_ticking() {
    if (!_may_play())
        return;
    if (!_is_on(S::APPLICATION_PLAY_TICK_SOUND))
        return;
    _stop();
    _start_sound(S::APPLICATION_TICK_SOUND_VOLUME, S::APPLICATION_TICK_SOUND_FILE, LOOP_FOREVER);
}

void AudioPlayer::_play_notification_audio() {
    // A notification that arrives while a new source loads may not read its tree.
    if (!_source || _source->get_state() == SourceState::NotStarted ||
        _source->get_state() == SourceState::Loading)
        return;
    const std::shared_ptr<TimerData> timer = _current_timer();
    const std::shared_ptr<Pomodoro> pomodoro = timer ? timer->get_running_pomodoro() : nullptr;
    if (!_may_play() || !pomodoro)
        return;
    // The notification is limited to normal pomodoros with a rest to come. Returning before
    // `_stop` leaves the ticking untouched when the notification is switched off.
    if (!has_rest(*pomodoro) || !_is_on(S::APPLICATION_PLAY_NOTIFICATION_SOUND))
        return;
    _stop();
    _start_sound(S::APPLICATION_NOTIFICATION_SOUND_VOLUME, S::APPLICATION_NOTIFICATION_SOUND_FILE,
                 1, [this] {
                     // One-shot: the connection removes itself at the end of the media.
                     auto connection = std::make_shared<QMetaObject::Connection>();
                     *connection = connect(_audio_player.get(), &MediaPlayer::media_status_changed,
                                           this, [this, connection](MediaStatus status) {
                                               // The lambda shares the connection handle with the
                                               // code that made it. Other statuses, such as
                                               // loading, pass by without using up the one-shot
                                               // connection.
                                               if (!_audio_player || !*connection ||
                                                   status != MediaStatus::EndOfMedia)
                                                   return;
                                               disconnect(*connection);
                                               *connection = {};
                                               // The timer is read again because work may have
                                               // ended while the notification played; the ticking
                                               // returns only if work still goes on. Starting it
                                               // replaces the player whose signal is being handled,
                                               // which is why `_release_player` defers the
                                               // deletion.
                                               const std::shared_ptr<TimerData> timer =
                                                   _current_timer();
                                               if (timer && timer->is_working())
                                                   _start_ticking();
                                           });
                 });
}

void AudioPlayer::_play_completion_audio(const QString& event,
                                         const std::shared_ptr<Pomodoro>& pomodoro) {
    if (!_may_play())
        return;
    // Ends the ticking or rest music even when both the alarm and the rest sound are switched off.
    _stop();
    const bool alarm_on = _is_on(S::APPLICATION_PLAY_ALARM_SOUND);
    const bool rest_on = _is_on(S::APPLICATION_PLAY_REST_SOUND);
    const bool work_complete = event == TIMER_WORK_COMPLETE;
    // With the alarm on, the end of a rest sounds it. The end of work sounds it if the rest sound
    // is off, or if a normal pomodoro has a rest of 0. With the rest sound on and a rest of 300,
    // the alarm stays silent and the rest music starts below. The type is tested before the
    // duration because other types cannot be asked for it.
    const bool alarm =
        alarm_on && (event == TIMER_REST_COMPLETE || !rest_on ||
                     (work_complete && pomodoro->get_type() == POMODORO_TYPE_NORMAL &&
                      pomodoro->get_rest_duration() == 0));
    if (alarm)
        _start_sound(S::APPLICATION_ALARM_SOUND_VOLUME, S::APPLICATION_ALARM_SOUND_FILE, 1);
    if (work_complete && has_rest(*pomodoro))
        _start_rest_sound(pomodoro);
}

void AudioPlayer::_start_rest_sound(const std::shared_ptr<Pomodoro>& pomodoro) {
    if (!_may_play() || !pomodoro->is_resting())
        return;
    // Seconds become whole milliseconds: 12.3456 s gives 12345.6 and is rounded to 12346. After a
    // replay in the middle of a rest, this is where the music should continue.
    const qint64 elapsed_ms = qint64(
        text::round_half_even(pomodoro->get_elapsed_rest_duration(Clock::current().now()) * 1000));
    // This check must come before `_stop`: with the rest sound off, `_play_completion_audio` may
    // have just started the alarm, which would otherwise be cut off at once.
    if (!_is_on(S::APPLICATION_PLAY_REST_SOUND))
        return;
    _stop();
    _start_sound(S::APPLICATION_REST_SOUND_VOLUME, S::APPLICATION_REST_SOUND_FILE, 1,
                 [this, elapsed_ms] { _seek_when_ready(elapsed_ms); });
}

void AudioPlayer::_seek_when_ready(qint64 elapsed_ms) {
    // A rest that has just begun plays from the start and needs no seek.
    if (elapsed_ms <= 0)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Kept to tell later whether this player is still the current one; the queued call compares
    // the pointer but does not use the object through it.
    MediaPlayer* player = _audio_player.get();
    *connection = connect(
        player, &MediaPlayer::seekable_changed, this,
        [this, connection, elapsed_ms, player](bool is_seekable) {
            // Seek after the emission has returned, from the event loop.
            QMetaObject::invokeMethod(
                this,
                [this, connection, elapsed_ms, player, is_seekable] {
                    // Several reports can be queued before the first is handled. The first one
                    // clears the shared handle, and the rest return here.
                    if (!*connection)
                        return;
                    // The first report handled decides, even if it says the media is not seekable;
                    // there is no second attempt.
                    disconnect(*connection);
                    *connection = {};
                    LW_DEBUG(log(), QStringLiteral("Disconnected from seekableChanged"));
                    if (player != _audio_player.get())
                        return; // replaced meanwhile
                    // The position must lie inside the file. With 180000 ms of music, 60000 ms
                    // elapsed seeks to 60000, while 200000 ms elapsed leaves the music playing
                    // from its beginning.
                    if (is_seekable && _audio_player->duration() > elapsed_ms) {
                        LW_DEBUG(log(), QStringLiteral("Will seek to %1ms").arg(elapsed_ms));
                        _audio_player->set_position(elapsed_ms);
                    }
                },
                Qt::QueuedConnection);
        });
    LW_DEBUG(log(), QStringLiteral("Connected to seekableChanged"));
}

std::shared_ptr<TimerData> AudioPlayer::_current_timer() const {
    if (!_source)
        return nullptr;
    const std::shared_ptr<User> user = _source->get_data()->find_current_user();
    if (!user) {
        // Nothing plays; the source's own report says why.
        log().info(QStringLiteral("AudioPlayer: The data holds no current user, no sound"));
        return nullptr;
    }
    return user->get_timer();
}

// Restores the sound from the timer's state rather than from an event, after a replay or a changed
// setting. When the timer is neither working nor resting, it starts nothing.
void AudioPlayer::_start_what_is_needed() {
    const std::shared_ptr<TimerData> timer = _current_timer();
    if (!timer)
        return;
    const std::shared_ptr<Pomodoro> pomodoro = timer->get_running_pomodoro();
    if (timer->is_working())
        _start_ticking();
    else if (timer->is_resting() && pomodoro && has_rest(*pomodoro))
        _start_rest_sound(pomodoro);
}

} // namespace lw
