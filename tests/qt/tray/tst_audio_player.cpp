// The audio player on a fake back end: the choice of the output device, the volume curve, the
// rebuild on audio settings, and which sound plays on which timer event (the outcome table), with
// the notification's and the rest music's one-shot follow-ups.

#include "tests/qt/tray/fake_audio.h"

#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/qt/adapters/audio_module.h"
#include "lw/qt/tray/audio_player.h"

#include "tests/core/timer/timer_fixture.h"

#include <QAudio>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace lw;
using namespace lw::test;

namespace {

// The files the player is expected to pick when the sound file settings are left alone; only
// audio_setting_changes sets another one.
const QString TICK = QStringLiteral("qrc:/sound/tick.m4a");
const QString KNOCK = QStringLiteral("qrc:/sound/knock.m4a");
const QString BELL = QStringLiteral("qrc:/sound/bell.m4a");
const QString REST = QStringLiteral("qrc:/sound/Velunna.m4a");

// Turns a volume setting in percent into the linear volume a player gets. The percentage is read
// on the logarithmic scale, so 0 stays 0 and 100 stays 1, but 50 becomes about 0.151.
float linear(double percent) {
    return QAudio::convertVolume(float(percent / 100), QAudio::LogarithmicVolumeScale,
                                 QAudio::LinearVolumeScale);
}

// Delivers what is queued on the event loop without running it. The second call is needed because
// a plain sendPostedEvents() leaves deferred deletes waiting; it comes last so that objects
// released by the first call go too.
void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test, and each data row, gets a new bench, fake back end and parent object from init(). The
// test then sets what must be known at construction, calls make(), drives the timer through the
// bench and compares playing() with a string built by sound(). Both strings have the same layout,
// so file, device, volume and loop count are checked in one comparison.
class TestAudioPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;
    // Shared with the player, so that a test can read its counters and trace, and change `loaded`
    // or `devices` before make().
    std::shared_ptr<FakeAudioBackend> backend;
    // Owns the player under test; resetting it is how cleanup() destroys the player.
    std::unique_ptr<QObject> parent;
    // Not owned here: it dangles once `parent` is reset and is valid again only after the next
    // construction.
    AudioPlayer* audio = nullptr;

    /// The player built now, on a loaded source with "w1" (two normal) and "w2" (a tracker).
    void make(bool with_timer = true) {
        // The player is built before the source, so that it already listens to the holder when the
        // data is replayed.
        audio = new AudioPlayer(parent.get(), b->holder, b->settings,
                                with_timer ? b->pomodoro_timer : nullptr, backend);
        b->new_source();
        b->plan();
    }
    // The cast holds only for players made by the fake back end. It gives null when the player has
    // none, so callers check first where that can happen.
    FakeMediaPlayer* player() const { return static_cast<FakeMediaPlayer*>(audio->player()); }
    /// What plays now: "<file> on <device> at <volume> x<loops>", or "silence".
    QString playing() const {
        // No player and a stopped player both read as silence; tests that must tell them apart
        // also look at audio->player().
        FakeMediaPlayer* p = player();
        if (!p || !p->playing)
            return QStringLiteral("silence");
        // File and device go in with one two-argument arg(), so a percent sign in the file name
        // cannot be taken for a later placeholder.
        return QStringLiteral("%1 on %2 at %3 x%4")
            .arg(p->source, p->device)
            .arg(double(p->volume), 0, 'f', 3)
            .arg(p->loops);
    }
    // The string playing() gives for a volume setting in percent: "50" is put through linear() and
    // printed with three decimals as 0.151. Keep the format the same as in playing(), or every
    // comparison fails.
    static QString sound(const QString& file, const QString& volume, int loops,
                         const QString& device = QStringLiteral("speakers")) {
        return QStringLiteral("%1 on %2 at %3 x%4")
            .arg(file, device)
            .arg(double(linear(volume.toDouble())), 0, 'f', 3)
            .arg(loops);
    }
    // Starts "w1" with the given rest in seconds; "0" makes it a long break. With the default,
    // work ends at second 1500 and the rest at 1800.
    void start(const QString& rest = QStringLiteral("300")) {
        b->start_planned(QStringLiteral("w1"), rest);
    }

private Q_SLOTS:
    void init() {
        b = std::make_unique<TimerBench>();
        backend = std::make_shared<FakeAudioBackend>();
        parent = std::make_unique<QObject>();
    }
    // The order matters: the player goes first, while the holder, settings and timer it was given
    // still exist, and its deferred deletes are delivered before the bench is released.
    void cleanup() {
        parent.reset();
        flush();
        b.reset();
    }

    // An empty `device` column means that no player is expected at all.
    void device_choice_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QList<AudioDevice>>("devices");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("messages");
        const QList<AudioDevice> two{{"speakers", "Speakers", true}, {"usb:1", "Headset", false}};
        // The placeholder is filled per row with the configured id. The message names the default
        // by its id, not by its display name.
        const QString switched = QStringLiteral(
            "The previously selected audio device %1 is not available anymore, switching to "
            "default speakers");
        QTest::newRow("configured device present") << "usb:1" << two << "usb:1" << QStringList{};
        QTest::newRow("the default chosen by id")
            << "speakers" << two << "speakers" << QStringList{};
        QTest::newRow("#none: the default")
            << "#none" << two << "speakers" << QStringList{switched.arg("#none")};
        QTest::newRow("absent device: the default")
            << "hdmi" << two << "speakers" << QStringList{switched.arg("hdmi")};
        QTest::newRow("no device at all")
            << "speakers" << QList<AudioDevice>{} << QString() << QStringList{};
        // Without a default there is nothing to switch to, so no message is expected either.
        QTest::newRow("none matches, no default")
            << "hdmi" << QList<AudioDevice>{{"usb:1", "Headset", false}} << QString()
            << QStringList{};
        // Both devices claim to be the default; "b" is expected because it comes later in the
        // list.
        QTest::newRow("the last default wins")
            << "hdmi" << QList<AudioDevice>{{"a", "A", true}, {"b", "B", true}} << "b"
            << QStringList{"The previously selected audio device hdmi is not available anymore, "
                           "switching to default b"};
    }
    void device_choice() {
        QFETCH(QString, setting);
        QFETCH(QList<AudioDevice>, devices);
        QFETCH(QString, device);
        QFETCH(QStringList, messages);
        // Devices and setting have to be in place before make(), since the choice is made while
        // the player is built. The capture starts after the setting is stored, and its whole list
        // is compared, so an extra message also fails the row.
        backend->devices = devices;
        b->set(S::APPLICATION_AUDIO_OUTPUT, setting);
        LogCapture capture(LogLevel::Info);
        make();
        QCOMPARE(capture.messages(), messages);
        if (device.isEmpty()) {
            QVERIFY(!audio->player());
            // Silence everywhere, and nothing fails.
            audio->_set_volume(S::APPLICATION_TICK_SOUND_VOLUME);
            start();
            // Second 1801 is past the end of the work and of the rest, so the ticking,
            // notification, music and alarm paths all run without a player.
            b->run_until(day_at(1801));
            audio->_start_what_is_needed();
            QVERIFY(!audio->player());
            return;
        }
        QCOMPARE(player()->device, device);
        QVERIFY(!player()->playing);
    }

    void volume_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<float>("volume");
        QTest::addColumn<QString>("message");
        QTest::newRow("silence") << "0" << 0.0f << "Volume is set to 0%";
        QTest::newRow("full") << "100" << 1.0f << "Volume is set to 100%";
        // The percentage in the message is the linear volume cut to an integer: 0.1505 * 100 gives
        // 15, not 50.
        QTest::newRow("half on the log scale")
            << "50" << linear(50)
            << QStringLiteral("Volume is set to %1%").arg(int(linear(50) * 100));
    }
    void volume() {
        QFETCH(QString, value);
        QFETCH(float, volume);
        QFETCH(QString, message);
        make();
        b->set(S::APPLICATION_TICK_SOUND_VOLUME, value);
        // Started after the setting change, so the message has to come from the direct call below.
        LogCapture capture;
        audio->_set_volume(S::APPLICATION_TICK_SOUND_VOLUME);
        QCOMPARE(player()->volume, volume);
        QVERIFY2(capture.messages().contains(message), qPrintable(capture.messages().join('\n')));
        QVERIFY(linear(50) < 0.5f); // the curve is not the identity
    }

    // Storing the bad value has to get through while nothing is running; the exception is expected
    // from the direct call that converts it.
    void volume_that_is_no_number_fails() {
        make();
        b->set(S::APPLICATION_TICK_SOUND_VOLUME, QStringLiteral("loud"));
        QVERIFY_THROWS_EXCEPTION(ValueError, audio->_set_volume(S::APPLICATION_TICK_SOUND_VOLUME));
    }

    void work_start_ticks() {
        make();
        start();
        QCOMPARE(playing(), sound(TICK, "50", LOOP_FOREVER));
    }

    void backend_to_be_loaded_is_loaded_by_the_first_sound() {
        // Has to be set before make(), or the player would find the devices during construction.
        backend->loaded = false;
        make();
        // Neither the construction, the replay nor an audio setting asks for the devices; the
        // end of the replay asks for the load when the loop is idle.
        b->set(S::APPLICATION_TICK_SOUND_VOLUME, "40");
        QVERIFY(!backend->loaded);
        // The single request comes from the one replay that make() runs; the event loop has not
        // been idle since, so the load itself is still pending.
        QCOMPARE(backend->idle_load_requests, 1);
        QVERIFY(!audio->player());
        // A sound that is wanted now does not wait for the idle load: the start loads the back end
        // at once, and the volume of 40 stored earlier is applied.
        start();
        QVERIFY(backend->loaded);
        QCOMPARE(playing(), sound(TICK, "40", LOOP_FOREVER));
    }

    void missing_audio_module_plays_nothing_and_warns_once() {
        auto* loader =
            new AudioModuleLoader({QStringLiteral("/nonexistent/larkwell-audio.so")}, parent.get());
        // This test uses the real module back end instead of the fake one. The helpers player()
        // and playing() cast to the fake player, so only audio->player() may be used here.
        backend.reset();
        LogCapture capture(LogLevel::Warning);
        audio = new AudioPlayer(parent.get(), b->holder, b->settings, b->pomodoro_timer,
                                std::make_shared<ModuleAudioBackend>(loader));
        b->new_source();
        b->plan();
        QVERIFY(capture.messages().isEmpty()); // nothing loaded before a sound is wanted
        start();
        // By second 1590 several sounds have been wanted, yet the comparison below allows a single
        // warning for all of them.
        b->run_until(day_at(1590)); // the work's end and the rest music
        QVERIFY(!audio->player());
        QCOMPARE(capture.messages(),
                 QStringList{"No sound: the audio module could not be loaded (it is not at "
                             "/nonexistent/larkwell-audio.so)"});
    }

    // `event` is how the pomodoro is left: "work" runs to the end of the work, "rest" to the end
    // of the rest, "void" voids it while working. `rest` is in seconds, "0" being a long break.
    void completion_outcomes_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("alarm_on");
        QTest::addColumn<QString>("rest_on");
        QTest::addColumn<QString>("result");
        const QString music = sound(REST, "66", 1);
        const QString alarm = sound(BELL, "100", 1);
        // With both sounds on, the music replaces the alarm at the end of the work.
        QTest::newRow("work done, rest, both on") << "work"
                                                  << "300"
                                                  << "True"
                                                  << "True" << music;
        QTest::newRow("work done, rest, alarm off") << "work"
                                                    << "300"
                                                    << "False"
                                                    << "True" << music;
        QTest::newRow("work done, music off") << "work"
                                              << "300"
                                              << "True"
                                              << "False" << alarm;
        QTest::newRow("work done, both off") << "work"
                                             << "300"
                                             << "False"
                                             << "False"
                                             << "silence";
        // A long break has no rest music, even with the music on, so the alarm sounds instead.
        QTest::newRow("work done, long break") << "work"
                                               << "0"
                                               << "True"
                                               << "True" << alarm;
        QTest::newRow("work done, long break, alarm off") << "work"
                                                          << "0"
                                                          << "False"
                                                          << "True"
                                                          << "silence";
        QTest::newRow("rest done") << "rest"
                                   << "300"
                                   << "True"
                                   << "True" << alarm;
        QTest::newRow("rest done, alarm off") << "rest"
                                              << "300"
                                              << "False"
                                              << "True"
                                              << "silence";
        // The setting is compared with the exact text "True", so the lower-case spelling counts as
        // off.
        QTest::newRow("not exactly True is off") << "rest"
                                                 << "300"
                                                 << "true"
                                                 << "True"
                                                 << "silence";
        QTest::newRow("voided: the alarm") << "void"
                                           << "300"
                                           << "True"
                                           << "True" << alarm;
    }
    void completion_outcomes() {
        QFETCH(QString, event);
        QFETCH(QString, rest);
        QFETCH(QString, alarm_on);
        QFETCH(QString, rest_on);
        QFETCH(QString, result);
        make();
        b->set(S::APPLICATION_PLAY_ALARM_SOUND, alarm_on);
        b->set(S::APPLICATION_PLAY_REST_SOUND, rest_on);
        start(rest);
        QCOMPARE(playing(), sound(TICK, "50", LOOP_FOREVER));
        if (event == "void") {
            b->source->execute<VoidPomodoroStrategy>({"w1"});
            b->queue.run_all();
        } else {
            // The work ends at 1500 and the 300 seconds of rest at 1800. The notification on the
            // way is never finished here, so it does not restart the ticking, and the trace below
            // holds one play of the tick file.
            b->run_until(day_at(event == "work" ? 1500 : 1800));
        }
        QCOMPARE(playing(), result);
        // The alarm and the music never play together, and the ticking has stopped.
        QCOMPARE(backend->trace.filter(" play ").filter(TICK).size(), 1);
    }

    // The seek waits for the player to report that it is seekable, and is then queued rather than
    // done inside the signal. The target is the time already rested: 1590 - 1500 = 90 seconds, or
    // 90000 ms.
    void rest_music_is_positioned_once_seekable() {
        make();
        start();
        b->run_until(day_at(1500));
        // Started 90 seconds into the rest (a restart).
        b->clock.set(day_at(1590));
        LogCapture capture;
        audio->_start_what_is_needed();
        QCOMPARE(playing(), sound(REST, "66", 1));
        player()->report_seekable(true);
        QCOMPARE(player()->position, 0); // not inside the emission
        // A second report before the queued seek has run must not add another one.
        player()->report_seekable(true);
        flush();
        QCOMPARE(player()->position, 90000);
        QCOMPARE(capture.messages().filter("seekableChanged").size(), 2);
        QVERIFY(capture.messages().contains("Connected to seekableChanged"));
        QVERIFY(capture.messages().contains("Disconnected from seekableChanged"));
        // The matching messages are joined, so a second seek would make the text longer and fail
        // the comparison.
        QCOMPARE(capture.messages().filter("Will seek to").join(""),
                 QStringLiteral("Will seek to 90000ms"));
    }

    void rest_music_not_positioned_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("seekable");
        // The rest is 90000 ms old and the track lasts 60000 ms, so the target lies past its end.
        QTest::newRow("track shorter than the rest so far") << qint64(60000) << true;
        // The track is long enough for 90000 ms here; only the missing seekability prevents the
        // seek.
        QTest::newRow("not seekable") << qint64(300000) << false;
    }
    void rest_music_not_positioned() {
        QFETCH(qint64, duration);
        QFETCH(bool, seekable);
        make();
        start();
        b->run_until(day_at(1500));
        b->clock.set(day_at(1590));
        audio->_start_what_is_needed();
        // The duration has to be known before the report, because the report is what triggers the
        // decision to seek.
        player()->duration_ms = duration;
        player()->report_seekable(seekable);
        flush();
        player()->report_seekable(true); // only the first report counts
        flush();
        QCOMPARE(player()->position, 0);
        // Without a seek the music still plays, from its beginning.
        QVERIFY(player()->playing);
    }

    void notification_interrupts_the_ticking() {
        make();
        start();
        b->run_until(day_at(1499)); // the notification came 60 s before the end
        QCOMPARE(playing(), sound(KNOCK, "100", 1));
        // finish() stands for the end of the media; as the pomodoro is still in work, the ticking
        // starts again.
        player()->finish();
        QCOMPARE(playing(), sound(TICK, "50", LOOP_FOREVER));
        // A second end of media changes nothing: the connection is gone.
        const int made = backend->made;
        player()->finish();
        QCOMPARE(backend->made, made);
    }

    void notification_end_while_not_working_starts_nothing() {
        make();
        // Voiding sounds the alarm when it is on; it is off here so that silence follows.
        b->set(S::APPLICATION_PLAY_ALARM_SOUND, "False");
        start();
        audio->_play_notification_audio();
        QCOMPARE(playing(), sound(KNOCK, "100", 1));
        QPointer<FakeMediaPlayer> knock(player());
        b->source->execute<VoidPomodoroStrategy>({"w1"});
        b->queue.run_all();
        QCOMPARE(playing(), "silence");
        // The stopped knock is still the current player, so a late end of media can reach the
        // follow-up that would resume the ticking.
        QCOMPARE(player(), knock.data());
        const int made = backend->made;
        knock->finish();
        // A resumed sound would need a new player, so an unchanged count shows that nothing was
        // started.
        QCOMPARE(backend->made, made);
        QCOMPARE(playing(), "silence");
    }

    // Each row has one reason to skip the notification, with the other two conditions met.
    void notification_skipped_data() {
        QTest::addColumn<QString>("workitem");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("setting");
        QTest::newRow("tracker") << "w2"
                                 << "300"
                                 << "True";
        QTest::newRow("long break") << "w1"
                                    << "0"
                                    << "True";
        QTest::newRow("sound off") << "w1"
                                   << "300"
                                   << "False";
    }
    void notification_skipped() {
        QFETCH(QString, workitem);
        QFETCH(QString, rest);
        QFETCH(QString, setting);
        make();
        b->set(S::APPLICATION_PLAY_NOTIFICATION_SOUND, setting);
        b->start_planned(workitem, rest);
        // Whatever the row plays after the start, silence included, has to be left as it is.
        const QString before = playing();
        audio->_play_notification_audio();
        QCOMPARE(playing(), before);
    }

    // The ticking follows the source's events and works without a timer; the notification depends
    // on the timer, so the tick is still playing at second 1499, when the knock would otherwise
    // have replaced it.
    void without_a_timer_no_notification() {
        make(false);
        start();
        b->run_until(day_at(1499));
        QCOMPARE(playing(), sound(TICK, "50", LOOP_FOREVER));
    }

    void tick_off_leaves_the_alarm_playing() {
        make();
        start();
        b->run_until(day_at(1801)); // the alarm after the rest
        QCOMPARE(playing(), sound(BELL, "100", 1));
        b->set(S::APPLICATION_PLAY_TICK_SOUND, "False");
        QCOMPARE(playing(), "silence"); // a setting change stops and rebuilds
        // The completion is reported directly to get the alarm back after the rebuild silenced it.
        // The start that follows, with ticking off, must not cut it short.
        audio->_play_completion_audio("TimerRestComplete", b->pomodoro("w1"));
        start();
        QCOMPARE(playing(), sound(BELL, "100", 1));
    }

    void audio_setting_changes_data() {
        // `rebuilds` counts the players made by the change: one for the rebuild and one more if a
        // sound starts again. "Ticking off" therefore makes 1, and a new tick volume makes 2.
        QTest::addColumn<QList<QPair<QString, QString>>>("values");
        QTest::addColumn<int>("rebuilds");
        QTest::addColumn<QString>("result");
        using Values = QList<QPair<QString, QString>>;
        QTest::newRow("other key: nothing")
            << Values{{S::APPLICATION_THEME, "dark"}} << 0 << sound(TICK, "50", LOOP_FOREVER);
        QTest::newRow("tick volume: restarts at the new volume")
            << Values{{S::APPLICATION_TICK_SOUND_VOLUME, "20"}} << 2
            << sound(TICK, "20", LOOP_FOREVER);
        QTest::newRow("two keys at once: handled once")
            << Values{{S::APPLICATION_TICK_SOUND_VOLUME, "20"},
                      {S::APPLICATION_TICK_SOUND_FILE, "file:///t.wav"}}
            << 2 << sound("file:///t.wav", "20", LOOP_FOREVER);
        QTest::newRow("ticking off")
            << Values{{S::APPLICATION_PLAY_TICK_SOUND, "False"}} << 1 << "silence";
        QTest::newRow("device") << Values{{S::APPLICATION_AUDIO_OUTPUT, "usb:1"}} << 2
                                << sound(TICK, "50", LOOP_FOREVER, "usb:1");
    }
    void audio_setting_changes() {
        using Values = QList<QPair<QString, QString>>;
        QFETCH(Values, values);
        QFETCH(int, rebuilds);
        QFETCH(QString, result);
        make();
        start();
        const int made = backend->made;
        Params p;
        for (const auto& [k, v] : values)
            p.set(k, v);
        // All values go in with one call, so two keys arrive as one change and make 2 players, not
        // 4.
        b->settings->set(p);
        b->queue.run_all();
        QCOMPARE(backend->made - made, rebuilds);
        QCOMPARE(playing(), result);
    }

    void unchanged_audio_key_still_counts() {
        make();
        start();
        const int made = backend->made;
        // The value equals the current one; set with the second argument true, it still has to
        // cause the rebuild and the restart of the ticking.
        b->settings->set(Params{{S::APPLICATION_TICK_SOUND_VOLUME, "50"}}, true);
        b->queue.run_all();
        QCOMPARE(backend->made - made, 2);
    }

    void alarm_volume_change_after_the_rest_silences() {
        make();
        start();
        b->run_until(day_at(1801));
        QCOMPARE(playing(), sound(BELL, "100", 1));
        // The rebuild stops the alarm, and with no work or rest running there is nothing to start
        // in its place: a one-shot alarm is not repeated.
        b->set(S::APPLICATION_ALARM_SOUND_VOLUME, "30");
        QCOMPARE(playing(), "silence");
    }

    void replaced_players_are_stopped_and_released() {
        make();
        start();
        QPointer<FakeMediaPlayer> first(player());
        b->set(S::APPLICATION_TICK_SOUND_VOLUME, "20");
        // The release is deferred: after the change the old player is already stopped but still
        // exists, until flush() delivers its delete.
        QVERIFY(first);
        QVERIFY(!first->playing);
        flush();
        QVERIFY(!first);
        // Only the current player is left.
        QCOMPARE(parent->findChildren<FakeMediaPlayer*>().size() +
                     audio->findChildren<FakeMediaPlayer*>().size(),
                 0);
        // The count of 0 above shows that the current player is a child of neither object, so its
        // presence is checked separately.
        QVERIFY(player());
    }

    void source_change_stops_and_resumes_after_replay() {
        make();
        start();
        b->run_until(day_at(1590));
        QCOMPARE(playing(), sound(REST, "66", 1));
        // The data is replayed anew: the music stops, and comes back at the rested position.
        b->next_replay = b->log_with_work_started_at(day_at(0));
        // Requesting the source already stops the music; the data is replayed only by start()
        // below, which is why there is silence in between.
        b->source = b->holder->request_new_source();
        b->queue.run_all();
        QCOMPARE(playing(), "silence");
        b->source->start();
        b->queue.run_all();
        // The replayed pomodoro started at second 0 and the clock stands at 1590, so the player
        // resumes 90 seconds into the rest.
        QCOMPARE(playing(), sound(REST, "66", 1));
        player()->report_seekable(true);
        flush();
        QCOMPARE(player()->position, 90000);
    }

    void sound_of_the_replayed_data_waits_for_the_idle_load_data() {
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("result");
        QTest::newRow("a pomodoro running: ticks") << true << sound(TICK, "50", LOOP_FOREVER);
        QTest::newRow("nothing running: silence, nothing loaded") << false << "silence";
    }
    void sound_of_the_replayed_data_waits_for_the_idle_load() {
        QFETCH(bool, working);
        QFETCH(QString, result);
        backend->loaded = false;
        make();
        // The last entry of the log is the start of the work; without it the replay ends with
        // nothing running.
        QList<StrategyPtr> log = b->log_with_work_started_at(day_at(0));
        if (!working)
            log.removeLast();
        b->next_replay = log;
        b->source = b->holder->request_new_source();
        b->queue.run_all();
        b->source->start();
        b->queue.run_all();
        // The end of the replay loads nothing and plays nothing: the other views come first.
        QVERIFY(!backend->loaded);
        QVERIFY(!audio->player());
        // One request for each replay: the one in make() and the one just run.
        QCOMPARE(backend->idle_load_requests, 2);
        QEventLoop loop;
        // A real event loop has to go idle for the pending load to happen; 50 ms gives it the
        // time.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        // The idle load itself depends on the need for a sound: with nothing running the back end
        // stays unloaded.
        QCOMPARE(backend->loaded, working);
        QCOMPARE(playing(), result);
    }

    void start_what_is_needed_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("result");
        QTest::newRow("idle") << "idle"
                              << "silence";
        QTest::newRow("working") << "working" << sound(TICK, "50", LOOP_FOREVER);
        QTest::newRow("resting") << "resting" << sound(REST, "66", 1);
        QTest::newRow("long break") << "long"
                                    << "silence";
    }
    void start_what_is_needed() {
        QFETCH(QString, state);
        QFETCH(QString, result);
        make();
        if (state != "idle")
            start(state == "long" ? "0" : "300");
        // Second 1510 is 10 seconds past the end of the work, inside the rest or the long break.
        if (state == "resting" || state == "long")
            b->run_until(day_at(1510));
        // Stops what the events have started, so that any sound found afterwards comes from the
        // direct call. The player exists even when idle, as the back end is loaded from the start
        // here.
        audio->player()->stop();
        audio->_start_what_is_needed();
        QCOMPARE(playing(), result);
    }
};

// Supplies main() with the application object that the posted events, timers and event loops above
// need.
QTEST_MAIN(TestAudioPlayer)
#include "tst_audio_player.moc"
