/*
 * Exercises QtSettings against a scratch settings folder, a fake keyring and a fake environment.
 * Most tests prepare stored values with store(), build the object with make(), attach a recorder,
 * change something, and call drain() to let the posted writes and announcements run before they
 * check the results. A fresh application name from init() separates the tests, since it names both
 * the settings location and the keyring entry. Boxes are answered through Prompts, where an answer
 * must be queued before the code that asks. cleanup() drains, clears the collected settings
 * objects and puts the global state back.
 */
#include "lw/core/settings/environment.h"
#include "lw/core/events/events.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace lw;

namespace {

/// A credential store under the test's control.
class FakeKeyring : public Keyring {
public:
    bool available = true;
    // Refuses writes while reads and removals go on working, which lets a test separate a failed
    // save from a keyring that is gone.
    bool fail_writes = false;
    /// Locked (and not unlocked at the prompt), or gone, after the start.
    std::optional<KeyringUnusableError::Reason> unusable;
    // Keyed by service and user joined with a slash, so tests can plant or inspect an entry
    // directly, without raising the counters below.
    QHash<QString, QString> entries;
    // Counts writes that were stored. A refused write throws before the increment, so the count
    // stays where it was.
    int writes = 0;
    int calls = 0; // reads, writes and removals

    bool is_available() override { return available; }
    std::optional<QString> read(const QString& service, const QString& user) override {
        check();
        const QString key = service + u'/' + user;
        // A missing entry gives nullopt, while an entry that holds an empty string gives that
        // string; asking contains() first keeps the two apart.
        return entries.contains(key) ? std::optional(entries.value(key)) : std::nullopt;
    }
    void write(const QString& service, const QString& user, const QString& password) override {
        check();
        // The refusal comes before the insert, so a failed write leaves the earlier entry as it
        // was. The tests of failed saves and resets compare against that earlier text.
        if (fail_writes)
            throw KeyringError(QStringLiteral("Could not write to the keyring: refused"));
        entries.insert(service + u'/' + user, password);
        ++writes;
    }
    bool remove(const QString& service, const QString& user) override {
        check();
        return entries.remove(service + u'/' + user) > 0;
    }

private:
    // The common gate of read, write and remove. It counts before it refuses, so calls that fail
    // are counted too; is_available() does not pass through here and is not counted. A store that
    // is not available wins over one that is marked unusable when both are set.
    void check() {
        ++calls;
        if (!available)
            throw KeyringError(QStringLiteral("Could not reach the keyring: no service"));
        if (unusable)
            throw KeyringUnusableError(*unusable);
    }
};

/// Runs every posted call, including the calls that those post.
void drain() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents();
}

// Options are texts of the form value:label, and this keeps the part before the first colon:
// "usb:Headset" gives "usb". A text without a colon is kept whole. The options are reached through
// a pointer, which must not be null.
QStringList option_values(const SettingsOptions& options) {
    QStringList out;
    for (const QString& option : *options)
        out << option.section(u':', 0, 0);
    return out;
}

const QString NO_KEYRING_TEXT = QStringLiteral(
    "Larkwell couldn't detect a compatible keyring for storing credentials. You can try to "
    "install one (for example, on Kubuntu 20.04, this can be fixed by installing gnome-keyring), "
    "or ignore this warning. If you choose to ignore it, the following features will be "
    "disabled:\n\n1. Data sync with Larkwell Cloud,\n2. Data sync with custom Larkwell Server,\n"
    "3. End-to-end data encryption.");

/// One thread that lives on between the calls it runs, as a thread of the pool does, so that
/// it keeps whatever it opened for an earlier read.
class LastingThread {
public:
    LastingThread() : _thread([this] { _run(); }) {}
    // Ends the thread and waits for it. The flag is set under the mutex so that the change cannot
    // fall between the thread's check of its condition and its going to sleep, where the wake-up
    // would be lost.
    ~LastingThread() {
        {
            const std::lock_guard lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    /// Runs `fn` there and waits for its result.
    template <class Fn> auto call(Fn fn) {
        // The packaged task carries the result back through its future, and an exception too:
        // whatever fn throws on the other thread is thrown again in the caller by get().
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        {
            const std::lock_guard lock(_mutex);
            // A std::function needs a target that can be copied and a packaged_task can only be
            // moved, so the slot holds a small lambda that refers to the task. There is one slot,
            // so calls have to come one after the other; a second caller could overwrite a job not
            // yet taken.
            _job = [&task] { task(); };
        }
        _wake.notify_all();
        return result.get();
    }

private:
    void _run() {
        std::unique_lock lock(_mutex);
        for (;;) {
            // The condition is checked before sleeping and after each wake-up, so a job that was
            // set before the thread got here is not missed and a spurious wake-up does nothing.
            _wake.wait(lock, [this] { return _done || _job; });
            // The job is looked at before the end flag, so a job already in the slot still runs
            // when the destructor has set the flag.
            if (_job) {
                // Taking the job out empties the slot while the lock is held. If it stayed there,
                // the wait would find it again and run it a second time.
                std::function<void()> job = std::exchange(_job, nullptr);
                // The job runs without the lock, so the mutex guards the slot and the flag alone
                // and is not held for as long as a job takes.
                lock.unlock();
                job();
                lock.lock();
            } else {
                return;
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::function<void()> _job;
    bool _done = false;
    // Declared last because members are built in order of declaration: the thread starts running
    // _run() at once, and that uses the mutex, the condition variable, the slot and the flag.
    std::thread _thread;
};

// True for the exact value "1". An unset variable reads as an empty string and counts as no
// service, and the test of the real keyring is then skipped.
bool have_secret_service() {
    return qEnvironmentVariable("LW_SECRET_SERVICE") == u"1";
}

} // namespace

class TestQtSettings : public QObject {
    Q_OBJECT

    QTemporaryDir _store_dir;
    // Names the settings file and also serves as the service name of the keyring entry. init()
    // gives it a new value for a test; a test that changes it moves store(), stored() and make()
    // to another location.
    QString _app;
    // Shared with the settings objects through fake_platform(), so a test can take the keyring
    // away or lock it after the settings were built.
    std::shared_ptr<FakeKeyring> _keyring;
    QStringList _failures;
    // The handler from before the test, to be restored in cleanup() because the one set by init()
    // writes into this object.
    ExceptionHandler _previous;
    FakeEnvironment _env;
    std::unique_ptr<EnvironmentOverride> _env_override;
    // Keeps the settings built by make() alive until cleanup() has cleared their stores. A test
    // that wants one of them destroyed earlier has to take it out of this list as well as drop its
    // own pointer.
    QList<std::shared_ptr<QtSettings>> _made;

    /// Writes a value straight into the test store of the current application name.
    void store(const QString& key, const QString& value) {
        // Goes around QtSettings, so nothing is queued and nothing is announced. The local
        // QSettings writes its change out at the latest when it is destroyed at the end of this
        // function, so settings built afterwards find the value.
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("larkwell"),
                    _app);
        s.setValue(key, value);
    }

    QVariant stored(const QString& key) const {
        // Reads the file without the defaults of QtSettings. A key that was not stored gives an
        // invalid QVariant, which is how a test can tell "absent" from "stored with the default
        // value".
        const QSettings s(QSettings::NativeFormat, QSettings::UserScope,
                          QStringLiteral("larkwell"), _app);
        return s.value(key);
    }

    QtSettings::Platform fake_platform() {
        QtSettings::Platform p;
        p.keyring = _keyring;
        p.platform_name = QStringLiteral("offscreen");
        // An empty list by default, so the options do not depend on the sound devices of the
        // machine that runs the tests.
        p.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        return p;
    }

    // Builds settings for the current _app, with the fake platform unless the test passes its own.
    // The object is added to _made after it was built, so a constructor that throws leaves nothing
    // to clean up. Tests that swap the scratch folder call make_emitter directly, because by the
    // time of cleanup() that folder is gone.
    std::shared_ptr<QtSettings> make(std::optional<QtSettings::Platform> platform = std::nullopt) {
        auto settings = make_emitter<QtSettings>(_app, platform ? *platform : fake_platform());
        _made << settings;
        return settings;
    }

private Q_SLOTS:
    void initTestCase() {
        // A failed check in initTestCase() makes QtTest skip the test functions, so none of them
        // runs without a scratch folder.
        QVERIFY(_store_dir.isValid());
        // Never a real user's settings: every store of this test lives in a scratch folder.
        test::use_scratch_settings_store(_store_dir.path());
    }

    void init() {
        // A new random name gives the test an empty settings file and an unused keyring entry,
        // whatever an earlier test left behind.
        _app =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        _keyring = std::make_shared<FakeKeyring>();
        _failures.clear();
        _previous = set_exception_handler(
            [this](const std::exception& e) { _failures << QString::fromUtf8(e.what()); });
        _env = FakeEnvironment();
        _env_override = std::make_unique<EnvironmentOverride>(_env);
        Prompts::clear();
    }

    void cleanup() {
        // Runs what the test left queued before the stores are emptied; a write that ran after the
        // clear would put its value back.
        drain();
        for (const auto& settings : _made)
            settings->clear();
        _made.clear();
        _env_override.reset();
        set_exception_handler(_previous);
        // An answer still waiting means that a box the test expected was not shown. Should this
        // check fail, the function returns here, and the clear in the next init() removes the
        // leftover answer.
        QCOMPARE(Prompts::pending_answers(), 0);
        Prompts::clear();
    }

    // --- Construction, keyring and gates ---

    void with_both_flags_absent_the_keyring_and_remote_sources_are_off() {
        _keyring->available = false;
        auto settings = make();
        QVERIFY(!settings->is_keyring_enabled());
        // The store is missing, yet there is no question: without the keyring feature flag its
        // absence is of no interest. With the flag on, the same situation asks the user, as a
        // later test shows.
        QVERIFY(Prompts::history().isEmpty());
        QCOMPARE(option_values(settings->get_configuration(S::SOURCE_TYPE)),
                 (QStringList{"local", "ephemeral"}));
        for (const QString& key : {S::SOURCE_ENCRYPTION_ENABLED, S::SOURCE_ENCRYPTION_KEY,
                                   S::SOURCE_ENCRYPTION_SEPARATOR})
            QVERIFY2(settings->_get_row(key).visibility == _never_show, qPrintable(key));
        // Reading a secret with the keyring off does not fail; it gives the default.
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY),
                 settings->defaults().value(S::SOURCE_ENCRYPTION_KEY));
    }

    void with_the_keyring_feature_and_a_store_the_keyring_is_on() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        store(S::APPLICATION_FEATURE_CONNECT, QStringLiteral("True"));
        auto settings = make();
        QVERIFY(settings->is_keyring_enabled());
        QVERIFY(Prompts::history().isEmpty());
        QVERIFY(settings->_get_row(S::SOURCE_ENCRYPTION_KEY).visibility != _never_show);
        // The same question as in the test before, now with both feature flags stored: the two
        // remote sources join the list, between the two local ones.
        QCOMPARE(option_values(settings->get_configuration(S::SOURCE_TYPE)),
                 (QStringList{"local", "hosted-main", "websocket", "ephemeral"}));
    }

    void a_missing_store_asks_once_and_ignore_is_remembered() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        _keyring->available = false;
        // Queued before make(), because the box is shown while the settings are being built.
        Prompts::set_next_answer(PromptButton::Ignore);
        test::LogCapture log;
        auto settings = make();
        QVERIFY(!settings->is_keyring_enabled());
        const auto history = Prompts::history();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].icon, PromptIcon::Warning);
        QCOMPARE(history[0].title, QStringLiteral("No keyring"));
        QCOMPARE(history[0].text, NO_KEYRING_TEXT);
        QCOMPARE(history[0].buttons, PromptButton::Ignore | PromptButton::Abort);
        QVERIFY(log.messages().contains(
            "Compatible keyring is not found and the user chose to ignore it. Encryption and "
            "websockets will be disabled."));
        // The answer is saved by a posted write like other changes, so right after construction
        // the old value is still read. After the drain it is "True".
        QCOMPARE(settings->get(S::APPLICATION_IGNORE_KEYRING_ERRORS), QStringLiteral("False"));
        drain();
        QCOMPARE(settings->get(S::APPLICATION_IGNORE_KEYRING_ERRORS), QStringLiteral("True"));

        Prompts::clear();
        // A second start on the same stored values, with the keyring still missing. The remembered
        // answer keeps the box away.
        make();
        QVERIFY(Prompts::history().isEmpty());
    }

    // The flag is compared with the exact text "False". So "false" in lower case and the empty
    // text both count as "ignore", just as "True" does.
    void any_ignore_value_but_false_shows_no_box_data() {
        QTest::addColumn<QString>("ignore");
        QTest::newRow("True") << "True";
        QTest::newRow("lower-case false") << "false";
        QTest::newRow("empty") << "";
    }
    void any_ignore_value_but_false_shows_no_box() {
        QFETCH(QString, ignore);
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        store(S::APPLICATION_IGNORE_KEYRING_ERRORS, ignore);
        _keyring->available = false;
        auto settings = make();
        QVERIFY(!settings->is_keyring_enabled());
        QVERIFY(Prompts::history().isEmpty());
    }

    void abort_requests_an_exit_with_status_1() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        _keyring->available = false;
        Prompts::set_next_answer(PromptButton::Abort);
        test::LogCapture log;
        int code = 0;
        // Caught by hand because the exit status inside the request is checked as well as its
        // type. The code starts at 0, so the comparison with 1 below also fails if no status
        // arrived.
        try {
            make();
            QFAIL("the settings store was built after Abort");
        } catch (const ExitRequest& request) {
            code = request.code;
        }
        QCOMPARE(code, 1);
        QVERIFY(log.lines().contains("ERROR lw.qt.qt_settings: Compatible keyring is not found "
                                     "and the user chose not to ignore it. Exiting."));
        // Nothing was stored: the next start asks again.
        drain();
        // An invalid QVariant means that the key is absent from the file, not that it holds
        // "False".
        QCOMPARE(stored(S::APPLICATION_IGNORE_KEYRING_ERRORS), QVariant());
    }

    void a_remote_source_falls_back_to_local_after_the_posted_write() {
        // Stores the keyring flag but not the one for connecting. That single closed gate is
        // enough to refuse the websocket source, and it accounts for the one announcement expected
        // below.
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        store(S::SOURCE_TYPE, QStringLiteral("websocket"));
        auto settings = make();
        test::Recorder after;
        // The fallback was posted during construction and has not run yet, so a recorder attached
        // now still hears it.
        settings->on(events::AfterSettingsChanged, after.handler());
        QCOMPARE(settings->get(S::SOURCE_TYPE), QStringLiteral("websocket"));
        drain();
        QCOMPARE(settings->get(S::SOURCE_TYPE), QStringLiteral("local"));
        QCOMPARE(after.calls.size(), 1);
        const Params& p = after.calls[0].params;
        QCOMPARE(p.at(u"old_values").to_map().at(S::SOURCE_TYPE).to_string(),
                 QStringLiteral("websocket"));
        QCOMPARE(p.at(u"new_values").to_map().at(S::SOURCE_TYPE).to_string(),
                 QStringLiteral("local"));
    }

    void with_both_gates_closed_the_fallback_is_written_twice() {
        store(S::SOURCE_TYPE, QStringLiteral("hosted-main"));
        auto settings = make();
        test::Recorder after;
        settings->on(events::AfterSettingsChanged, after.handler());
        drain();
        // Neither feature flag is stored here, so the fallback is queued once for each closed
        // gate. Both announcements come, and both name "local" as the new value.
        QCOMPARE(after.calls.size(), 2);
        for (const auto& call : after.calls)
            QCOMPARE(call.params.at(u"new_values").to_map().at(S::SOURCE_TYPE).to_string(),
                     QStringLiteral("local"));
    }

    /// The stored choice of encryption survives a start without the keyring, and the user is
    /// told at every such start.
    void encryption_stays_on_without_the_keyring_and_the_user_is_told() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        store(S::APPLICATION_IGNORE_KEYRING_ERRORS, QStringLiteral("True"));
        store(S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True"));
        // Planted directly in the fake, with the application name as the service. The entry is one
        // JSON object that holds secrets under their setting names.
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"),
                                 QStringLiteral("{\"Source.encryption_key!\": \"k\"}"));
        _keyring->available = false;
        // Two starts on the same stored values. The history is emptied at the top of the round, so
        // a size of 1 means that this start showed its own box; the stored ignore flag keeps the
        // "No keyring" box from adding a second one.
        for (int start = 0; start < 2; ++start) {
            Prompts::clear();
            Prompts::set_next_answer(PromptButton::Ok);
            auto settings = make();
            drain();
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_ENABLED), QStringLiteral("True"));
            QVERIFY(settings->is_encryption_key_unavailable());
            QCOMPARE(Prompts::history().size(), 1);
            QCOMPARE(Prompts::history()[0].title, QStringLiteral("Encrypted data unavailable"));
        }
        // Starting without the keyring must leave the entry alone, or the key would be lost by the
        // time the keyring is back.
        QVERIFY(_keyring->entries.contains(_app + QStringLiteral("/all-secrets")));

        _keyring->available = true;
        auto settings = make();
        QVERIFY(!settings->is_encryption_key_unavailable());
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QStringLiteral("k"));
    }

    void the_platform_name_decides_wayland() {
        auto p = fake_platform();
        p.platform_name = QStringLiteral("wayland");
        QVERIFY(make(p)->is_wayland());
        // The name is compared as a whole: "wayland-egl" begins with the right word and still does
        // not count.
        p.platform_name = QStringLiteral("wayland-egl");
        QVERIFY(!make(p)->is_wayland());
    }

    // --- Reading and writing ---

    void unchanged_values_emit_and_store_nothing() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        // An empty change and a change to the value already in force are both dropped. The key
        // also stays unset, so the default is not copied into the file.
        settings->set({});
        settings->set({{S::POMODORO_DEFAULT_WORK_DURATION,
                        settings->get(S::POMODORO_DEFAULT_WORK_DURATION)}});
        drain();
        QVERIFY(rec.calls.isEmpty());
        QVERIFY(!settings->is_set(S::POMODORO_DEFAULT_WORK_DURATION));
    }

    void a_write_is_seen_only_after_the_event_loop_ran_it() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        const QString old_work = settings->get(S::POMODORO_DEFAULT_WORK_DURATION);
        // Three keys are passed, of which one differs from its present value. That gives the
        // expected sizes below: one key in old_values, three in new_values.
        settings->set(
            {{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("1200")},
             {S::POMODORO_DEFAULT_REST_DURATION, settings->get(S::POMODORO_DEFAULT_REST_DURATION)},
             {S::SOURCE_FULLNAME, settings->get(S::SOURCE_FULLNAME)}});
        // Nothing has been written yet, so the reader still gets the old value and the key does
        // not count as set.
        QCOMPARE(settings->get(S::POMODORO_DEFAULT_WORK_DURATION), old_work);
        QVERIFY(!settings->is_set(S::POMODORO_DEFAULT_WORK_DURATION));
        drain();
        QCOMPARE(settings->get(S::POMODORO_DEFAULT_WORK_DURATION), QStringLiteral("1200"));
        QCOMPARE(rec.events(), (QStringList{"BeforeSettingsChanged", "AfterSettingsChanged"}));
        for (const auto& call : rec.calls) {
            QCOMPARE(call.params.at(u"old_values").to_map().keys(),
                     QStringList{S::POMODORO_DEFAULT_WORK_DURATION});
            QCOMPARE(call.params.at(u"old_values")
                         .to_map()
                         .at(S::POMODORO_DEFAULT_WORK_DURATION)
                         .to_string(),
                     old_work);
            // The new values list what was passed, including the two keys that did not change.
            QCOMPARE(call.params.at(u"new_values").to_map().size(), 3);
        }
        QVERIFY(!settings->is_set(S::SOURCE_FULLNAME)); // unchanged keys are not written
    }

    // Two changes in one turn of the event loop: away from the stored value, then back to it.
    // The second compares against the queued value, not the stored one, so it is not dropped.
    void a_change_back_queued_behind_a_change_away_is_kept() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        const QString stored = settings->get(S::POMODORO_DEFAULT_WORK_DURATION);
        settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("1200")}});
        settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, stored}});
        settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, stored}}); // no change: nothing queued
        drain();
        QCOMPARE(settings->get(S::POMODORO_DEFAULT_WORK_DURATION), stored);
        // Both "before" announcements come ahead of both "after" ones. So calls[1] is the second
        // "before", and its old value is the queued "1200", although "1200" had not been written
        // when the change back was requested.
        QCOMPARE(rec.events(), (QStringList{"BeforeSettingsChanged", "BeforeSettingsChanged",
                                            "AfterSettingsChanged", "AfterSettingsChanged"}));
        QCOMPARE(rec.calls[1].params.at(u"old_values")
                     .to_map()
                     .at(S::POMODORO_DEFAULT_WORK_DURATION)
                     .to_string(),
                 QStringLiteral("1200"));
    }

    void force_fire_announces_and_writes_every_key() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        const QString name = settings->get(S::SOURCE_FULLNAME);
        // The last argument forces the change through although both values equal the present ones.
        // The keys appear in old_values and end up in the file, which is_set() confirms.
        settings->set({{S::SOURCE_FULLNAME, name},
                       {S::APPLICATION_THEME, settings->get(S::APPLICATION_THEME)}},
                      true);
        drain();
        QCOMPARE(rec.events(), (QStringList{"BeforeSettingsChanged", "AfterSettingsChanged"}));
        QCOMPARE(rec.calls[0].params.at(u"old_values").to_map().keys(),
                 (QStringList{S::SOURCE_FULLNAME, S::APPLICATION_THEME}));
        QVERIFY(settings->is_set(S::SOURCE_FULLNAME));
        QVERIFY(settings->is_set(S::APPLICATION_THEME));
    }

    void a_json_text_value_round_trips() {
        auto settings = make();
        // Quotes, commas and semicolons have a meaning of their own in an ini file; an unescaped
        // comma, for one, would turn the value into a list. The text must come back unchanged,
        // also for a QSettings object opened afresh.
        const QString callbacks =
            QStringLiteral("{\"FileEventSource.AfterWorkitemCreate\": \"echo a, b; c\"}");
        settings->set({{S::INTEGRATION_CALLBACKS, callbacks}});
        drain();
        QCOMPARE(settings->get(S::INTEGRATION_CALLBACKS), callbacks);
        QSettings reread(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("larkwell"),
                         _app);
        QCOMPARE(reread.value(S::INTEGRATION_CALLBACKS).toString(), callbacks);
    }

    void an_unknown_key_fails_before_anything_happens() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        QVERIFY_THROWS_EXCEPTION(LookupError, settings->get(QStringLiteral("Nothing.here")));
        QVERIFY_THROWS_EXCEPTION(
            LookupError, settings->set({{QStringLiteral("Nothing.here"), QStringLiteral("x")}}));
        // A number for a setting that holds text is refused by type. Like the unknown key, it
        // throws in the caller and leaves nothing in the queue, which the drain and the empty
        // recorder confirm.
        QVERIFY_THROWS_EXCEPTION(TypeError, settings->set({{S::SOURCE_FULLNAME, 12}}));
        drain();
        QVERIFY(rec.calls.isEmpty());
    }

    void a_worker_thread_reads_the_same_values() {
        auto settings = make();
        settings->set({{S::SOURCE_FULLNAME, QStringLiteral("Ada")}});
        drain();
        QString seen;
        bool set_seen = false;
        std::thread worker([&] {
            seen = settings->get(S::SOURCE_FULLNAME);
            set_seen = settings->is_set(S::SOURCE_FULLNAME);
        });
        worker.join();
        QCOMPARE(seen, QStringLiteral("Ada"));
        QVERIFY(set_seen);
    }

    void a_set_from_a_worker_is_written_on_the_gui_thread() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        std::thread worker([&] { settings->set({{S::SOURCE_FULLNAME, QStringLiteral("Grace")}}); });
        worker.join();
        // The worker has finished and still nothing is stored: set() on another thread leaves the
        // write to the GUI thread, which has not run its queue yet.
        QVERIFY(!settings->is_set(S::SOURCE_FULLNAME));
        drain();
        QCOMPARE(settings->get(S::SOURCE_FULLNAME), QStringLiteral("Grace"));
        QCOMPARE(rec.events(), (QStringList{"BeforeSettingsChanged", "AfterSettingsChanged"}));
    }

    /// A thread that has read before keeps what it opened: it still sees the old value until
    /// the GUI thread has run the write, and then the new one, a removed value and a clear.
    void a_lasting_thread_sees_a_write_only_after_the_gui_thread_ran_it() {
        auto settings = make();
        LastingThread reader;
        // Reads on the lasting thread and returns the value together with is_set(). The pair is
        // needed because a default, a stored value and a stored null differ in one or the other.
        const auto read = [&] {
            return reader.call([&] {
                return std::pair(settings->get_optional(S::SOURCE_FULLNAME),
                                 settings->is_set(S::SOURCE_FULLNAME));
            });
        };
        using Read = std::pair<std::optional<QString>, bool>;
        const std::optional<QString> by_default = settings->get_optional(S::SOURCE_FULLNAME);
        QCOMPARE(read(), Read(by_default, false));

        settings->set({{S::SOURCE_FULLNAME, QStringLiteral("Ada")}});
        QCOMPARE(read(), Read(by_default, false));
        drain();
        QCOMPARE(read(), Read(QStringLiteral("Ada"), true));

        settings->set({{S::SOURCE_FULLNAME, QStringLiteral("Grace")}});
        QCOMPARE(read(), Read(QStringLiteral("Ada"), true));
        drain();
        QCOMPARE(read(), Read(QStringLiteral("Grace"), true));

        // An empty Value is stored as a null. The key counts as set but has no value, so the pair
        // becomes (nullopt, true); after the clear further down it is (default, false).
        settings->set({{S::SOURCE_FULLNAME, Value()}});
        QCOMPARE(read(), Read(QStringLiteral("Grace"), true));
        drain();
        QCOMPARE(read(), Read(std::nullopt, true));

        // Another object of the same location, as a second start or a test writes it.
        store(S::SOURCE_FULLNAME, QStringLiteral("Hedy"));
        QCOMPARE(read(), Read(QStringLiteral("Hedy"), true));

        // The clear needs no drain: it works at once, and the other thread sees the defaults at
        // its next read.
        settings->clear();
        QCOMPARE(read(), Read(by_default, false));
    }

    /// A reset keeps nothing plain; a thread that read before sees the defaults.
    void a_lasting_thread_sees_a_reset() {
        auto settings = make();
        settings->set({{S::SOURCE_FULLNAME, QStringLiteral("Ada")},
                       {S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("60")}});
        drain();
        LastingThread reader;
        const auto work = [&] {
            return reader.call([&] { return settings->get(S::POMODORO_DEFAULT_WORK_DURATION); });
        };
        // Makes the thread read before the reset, so that what it may have opened for this read is
        // in place when the values go away.
        QCOMPARE(work(), QStringLiteral("60"));
        // Takes effect without a drain. The encryption key is the one setting to be kept, so the
        // work duration falls from "60" back to its default "1500" and the name is no longer set.
        settings->clear_keeping({S::SOURCE_ENCRYPTION_KEY});
        QCOMPARE(work(), QStringLiteral("1500"));
        QVERIFY(!reader.call([&] { return settings->is_set(S::SOURCE_FULLNAME); }));
    }

    /// Settings of another location read on the same thread are their own, and settings made
    /// anew for a location that a thread read before are read as they are now.
    void a_lasting_thread_reads_each_location_as_it_is() {
        auto first = make();
        first->set({{S::SOURCE_FULLNAME, QStringLiteral("Ada")}});
        drain();
        const QString first_app = _app;
        // Moves make() to a second location. The first object goes on with the location it was
        // built for.
        _app = first_app + QStringLiteral("-other");
        auto other = make();
        other->set({{S::SOURCE_FULLNAME, QStringLiteral("Grace")}});
        drain();
        QVERIFY(first->location() != other->location());

        LastingThread reader;
        const auto name_in = [&](const std::shared_ptr<QtSettings>& settings) {
            return reader.call([&] { return settings->get(S::SOURCE_FULLNAME); });
        };
        QCOMPARE(name_in(first), QStringLiteral("Ada"));
        QCOMPARE(name_in(other), QStringLiteral("Grace"));

        const QString first_location = first->location();
        // The list holds a reference of its own, so without this line the reset below would not
        // let go of the last one the test has.
        _made.removeOne(first);
        first.reset();
        _app = first_app;
        auto again = make();
        QCOMPARE(again->location(), first_location);
        // A new object for a location that this thread read earlier through the object now gone.
        // It must give the stored name, and the next steps check that it also follows later
        // writes.
        QCOMPARE(name_in(again), QStringLiteral("Ada"));
        again->set({{S::SOURCE_FULLNAME, QStringLiteral("Hedy")}});
        drain();
        QCOMPARE(name_in(again), QStringLiteral("Hedy"));
        QCOMPARE(name_in(other), QStringLiteral("Grace"));
    }

    /// A job on a thread pool, where a replay runs, reads what the GUI thread reads: stored
    /// values, a stored empty value, defaults, and a value a list was stored as.
    void a_pool_thread_reads_what_the_gui_thread_reads() {
        store(S::SOURCE_FULLNAME, QStringLiteral("Ada"));
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope,
                        QStringLiteral("larkwell"), _app);
            // Stored as an empty value: the key is there but has nothing to read, which is
            // expected as (nullopt, true).
            s.setValue(S::POMODORO_DEFAULT_REST_DURATION, QVariant());
            // A list in the file is read as its parts joined by a comma and a space, here "dark,
            // mixed".
            s.setValue(S::APPLICATION_THEME, QStringList{"dark", "mixed"});
        }
        auto settings = make();
        const QStringList keys{S::SOURCE_FULLNAME, S::POMODORO_DEFAULT_REST_DURATION,
                               S::APPLICATION_THEME, S::POMODORO_DEFAULT_WORK_DURATION};
        using Reads = QList<std::pair<std::optional<QString>, bool>>;
        const auto read_all = [&] {
            Reads out;
            for (const QString& key : keys)
                out.append({settings->get_optional(key), settings->is_set(key)});
            return out;
        };
        // The values read on the GUI thread are checked one by one and then serve as the reference
        // for the pool thread.
        const Reads on_gui = read_all();
        QCOMPARE(on_gui.at(0).first, QStringLiteral("Ada"));
        QCOMPARE(on_gui.at(1), Reads::value_type(std::nullopt, true));
        QCOMPARE(on_gui.at(2).first, QStringLiteral("dark, mixed"));
        QCOMPARE(on_gui.at(3), Reads::value_type(QStringLiteral("1500"), false));

        // The job's inputs and its result cross under a std::mutex, never through the pool's
        // own waiting (Qt's futexes, which ThreadSanitizer cannot see): the GUI thread holds the
        // lock until it waits, so the job starts after everything written before; it hands its
        // result back under the lock. The job captures one pointer, which the pool copies with
        // the job; the hand-over outlives the pool, which ends its jobs first.
        struct Handover {
            std::mutex mutex;
            std::condition_variable finished;
            std::function<Reads()> read;
            std::optional<Reads> result;
            std::thread::id thread;
        } handover;
        handover.read = read_all;
        std::thread::id first_thread;
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        for (int round = 0; round < 2; ++round) { // the second round on the same pool thread
            std::unique_lock lock(handover.mutex);
            // Clears the result of the round before; otherwise the wait below would be satisfied
            // at once by old values.
            handover.result.reset();
            pool.start([h = &handover] {
                const std::lock_guard job_lock(h->mutex);
                h->result = h->read();
                h->thread = std::this_thread::get_id();
                h->finished.notify_one();
            });
            // Waiting gives up the lock, and that lets the job begin. The limit of ten seconds
            // turns a job that does not finish into a failed check.
            QVERIFY(handover.finished.wait_for(lock, std::chrono::seconds(10),
                                               [&] { return handover.result.has_value(); }));
            QCOMPARE(*handover.result, on_gui);
            // Remembered in the first round, so the comparison below says something in the second
            // one: the same thread has read again, with whatever it kept from its first read.
            if (round == 0)
                first_thread = handover.thread;
            QVERIFY(handover.thread == first_thread);
        }
    }

    void secrets_while_the_keyring_is_off_are_dropped_with_a_warning() {
        auto settings = make();
        QVERIFY(!settings->is_keyring_enabled());
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        test::LogCapture log(LogLevel::Warning);
        // The announcements still come in their usual pair, but the value is dropped: the password
        // reads as empty, does not count as set and does not reach the keyring. The warning names
        // the key, and the log must not contain the value.
        settings->set({{S::WEBSOCKETEVENTSOURCE_PASSWORD, QStringLiteral("hunter2")}});
        drain();
        QCOMPARE(rec.events(), (QStringList{"BeforeSettingsChanged", "AfterSettingsChanged"}));
        QCOMPARE(log.messages(), QStringList{"Setting encrypted preferences "
                                             "['WebsocketEventSource.password!'], while the "
                                             "keyring is disabled"});
        QVERIFY(!log.lines().join(u'\n').contains(QStringLiteral("hunter2")));
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_PASSWORD), QString());
        QVERIFY(!settings->is_set(S::WEBSOCKETEVENTSOURCE_PASSWORD));
        QVERIFY(_keyring->entries.isEmpty());
    }

    /// A keyring that refuses the write: the source-relevant announcement still comes, with the
    /// values that were actually stored, and the failure is reported after it.
    void a_failed_keyring_write_announces_what_was_stored() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"),
                                 QStringLiteral("{\"Source.encryption_key!\": \"old\"}"));
        auto settings = make();
        test::Recorder after;
        settings->on(events::AfterSettingsChanged, after.handler());
        // Turned on after the settings were built, so the start is ordinary and the refusal hits
        // the save alone.
        _keyring->fail_writes = true;
        // One save with two destinations: the switch goes to the settings file, the passphrase to
        // the keyring. The file takes its part and the keyring refuses.
        settings->set({{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                       {S::SOURCE_ENCRYPTION_KEY, QStringLiteral("new passphrase")}});
        drain();
        QCOMPARE(_failures, QStringList{"Could not write to the keyring: refused"});
        QCOMPARE(after.calls.size(), 1);
        // The announcement gives the stored state and not the requested one: the switch is "True",
        // while the key is still "old" and not "new passphrase".
        const Params stored = after.calls[0].params.at(u"new_values").to_map();
        QCOMPARE(stored.at(S::SOURCE_ENCRYPTION_ENABLED).to_string(), QStringLiteral("True"));
        QCOMPARE(stored.at(S::SOURCE_ENCRYPTION_KEY).to_string(), QStringLiteral("old"));
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QStringLiteral("old"));
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_ENABLED), QStringLiteral("True"));
    }

    void an_entry_that_is_not_json_reaches_the_reader() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        auto settings = make();
        // The broken entry is planted after the start, so the error has to come from this read. It
        // also shows that get() asks the keyring again and does not rely on what was there at the
        // start.
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"), QStringLiteral("not json"));
        QVERIFY_THROWS_EXCEPTION(ValueError, settings->get(S::SOURCE_ENCRYPTION_KEY));
    }

    // --- A settings file that cannot be written ---

    /// A write that the settings file cannot take (its folder is a regular file, for root too)
    /// is refused whole: the announcement carries the values that stayed, the user is told in a
    /// warning box that names the file and the cause, once until a save works again, and the
    /// global handler hears nothing. A save that asks for the outcome is told every time.
    void an_unwritable_settings_file_keeps_the_earlier_values() {
        QTemporaryDir broken;
        // A regular file takes the name of the folder that the settings file needs, so the folder
        // cannot be created. The expected message names this path as the cause.
        QFile blocker(broken.filePath(QStringLiteral("larkwell")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        test::use_scratch_settings_store(broken.path());
        // Puts the common scratch folder back however the test ends, since a failed check returns
        // early. It is declared after the temporary folder and so runs before that folder is
        // deleted.
        const auto back =
            qScopeGuard([this] { test::use_scratch_settings_store(_store_dir.path()); });
        // Not kept for the clean-up's clear, which this file refuses too.
        auto settings = make_emitter<QtSettings>(_app, fake_platform());
        const QString file = settings->location();
        QVERIFY(file.startsWith(broken.path()));
        const QString work = settings->get(S::POMODORO_DEFAULT_WORK_DURATION);
        test::Recorder after;
        settings->on(events::AfterSettingsChanged, after.handler());
        test::LogCapture log(LogLevel::Warning);

        Prompts::set_next_answer(PromptButton::Ok);
        settings->set({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("1200")}});
        drain();
        QVERIFY2(_failures.isEmpty(), qPrintable(_failures.join(u'\n')));
        QCOMPARE(settings->get(S::POMODORO_DEFAULT_WORK_DURATION), work);
        QVERIFY(!settings->is_set(S::POMODORO_DEFAULT_WORK_DURATION));
        QCOMPARE(after.calls.size(), 1);
        // The "after" announcement comes even though nothing was written, with the value that
        // stayed in force in place of the requested "1200".
        QCOMPARE(after.calls[0]
                     .params.at(u"new_values")
                     .to_map()
                     .at(S::POMODORO_DEFAULT_WORK_DURATION)
                     .to_string(),
                 work);
        QCOMPARE(Prompts::history().size(), 1);
        // A copy of the record, so that the checks below work on the first box by itself.
        const Prompts::Record box = Prompts::history()[0];
        QCOMPARE(box.icon, PromptIcon::Warning);
        QCOMPARE(box.title, QStringLiteral("Settings not saved"));
        const QString reason = QStringLiteral("Larkwell could not save the settings in the file ") +
                               QDir::toNativeSeparators(file) + QStringLiteral(": ") +
                               QDir::toNativeSeparators(blocker.fileName()) +
                               QStringLiteral(" is not a folder.");
        QVERIFY2(box.text.startsWith(reason + QStringLiteral("\n\nThese settings keep their "
                                                             "earlier values: "
                                                             "Pomodoro.default_work_duration.")),
                 qPrintable(box.text));
        QCOMPARE(log.messages().size(), 1);

        // Told once: a later write that fails as well is only logged.
        settings->set({{S::APPLICATION_WINDOW_WIDTH, QStringLiteral("901")}});
        drain();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(log.messages().size(), 2);
        QVERIFY(log.messages().last().startsWith(reason));
        QVERIFY(!settings->is_set(S::APPLICATION_WINDOW_WIDTH));

        // A save that waits for its outcome hears that it failed, and the user is told again.
        Prompts::set_next_answer(PromptButton::Ok);
        // This way of saving reports its outcome to the caller. The width was refused just before
        // without a box, yet this failure gets one, which makes two in the history.
        QVERIFY(!settings->set_now({{S::POMODORO_DEFAULT_WORK_DURATION, QStringLiteral("1200")}}));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(settings->get(S::POMODORO_DEFAULT_WORK_DURATION), work);
        QVERIFY(_failures.isEmpty());
        // Values equal to the stored ones need no write, and count as stored.
        QVERIFY(settings->set_now({{S::POMODORO_DEFAULT_WORK_DURATION, work}}));
    }

    /// A failure is told once until a save works again: after a save that worked, the next
    /// failure is told again.
    void a_failure_after_a_save_that_worked_is_told_again() {
        QTemporaryDir dir;
        test::use_scratch_settings_store(dir.path());
        const auto back =
            qScopeGuard([this] { test::use_scratch_settings_store(_store_dir.path()); });
        auto settings = make_emitter<QtSettings>(_app, fake_platform());
        // One round is a save that works followed by one that fails. The size changes from "901"
        // to "902" so that the height in the second round is a real write; a value equal to the
        // stored one needs no write.
        for (const QString& size : {QStringLiteral("901"), QStringLiteral("902")}) {
            settings->set({{S::APPLICATION_WINDOW_HEIGHT, size}});
            drain();
            QCOMPARE(settings->get(S::APPLICATION_WINDOW_HEIGHT), size);
            // Breaks the folder until the end of the round. The next round's height save works
            // again, and that is what allows the second failure to be told.
            const test::BrokenFolder broken(settings->location());
            Prompts::set_next_answer(PromptButton::Ok);
            settings->set({{S::APPLICATION_WINDOW_WIDTH, size}});
            drain();
        }
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(Prompts::history()[1].title, QStringLiteral("Settings not saved"));
        QVERIFY(_failures.isEmpty());
    }

    /// Encryption turned on while the settings file cannot take it: the switch is not stored,
    /// and the passphrase of the same save is not stored either, so the stored state stays
    /// consistent (off, and no new passphrase) for this run and the next start alike.
    void encryption_that_the_file_cannot_take_stores_no_passphrase() {
        QTemporaryDir dir;
        test::use_scratch_settings_store(dir.path());
        const auto back =
            qScopeGuard([this] { test::use_scratch_settings_store(_store_dir.path()); });
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        auto settings = make_emitter<QtSettings>(_app, fake_platform());
        QVERIFY(settings->is_keyring_enabled());
        {
            const test::BrokenFolder broken(settings->location());
            Prompts::set_next_answer(PromptButton::Ok);
            // Asks for the switch and the passphrase in one save, so a refusal by the file must
            // hold back the part meant for the keyring as well. The checks below look at both: no
            // write counted, no entry made.
            QVERIFY(!settings->set_now({{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                                        {S::SOURCE_ENCRYPTION_KEY, QStringLiteral("new pass")}}));
            QCoreApplication::sendPostedEvents();
            QCOMPARE(Prompts::history().size(), 1);
            QCOMPARE(_keyring->writes, 0);
            QVERIFY(_keyring->entries.isEmpty());
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_ENABLED), QStringLiteral("False"));
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QString());
            QVERIFY(_failures.isEmpty());
        }
        // Stands for the next start: a new object on the same file and keyring, after the folder
        // is usable again. It must find the same state that the failed run saw.
        auto next = make_emitter<QtSettings>(_app, fake_platform());
        QVERIFY(next->is_keyring_enabled());
        QCOMPARE(next->get(S::SOURCE_ENCRYPTION_ENABLED), QStringLiteral("False"));
        QCOMPARE(next->get(S::SOURCE_ENCRYPTION_KEY), QString());
        // Once the file takes writes again, the same save stores both.
        QVERIFY(next->set_now({{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                               {S::SOURCE_ENCRYPTION_KEY, QStringLiteral("new pass")}}));
        QCOMPARE(make_emitter<QtSettings>(_app, fake_platform())->get(S::SOURCE_ENCRYPTION_ENABLED),
                 QStringLiteral("True"));
        // Cleared by hand, because objects built directly with make_emitter are not in _made and
        // cleanup() does not know them.
        next->clear();
    }

    /// A reset that the settings file cannot take changes nothing: the keyring entry keeps
    /// every secret, and the file keeps every value.
    void a_reset_that_the_file_cannot_take_changes_nothing() {
        QTemporaryDir dir;
        test::use_scratch_settings_store(dir.path());
        const auto back =
            qScopeGuard([this] { test::use_scratch_settings_store(_store_dir.path()); });
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        store(S::APPLICATION_THEME, QStringLiteral("dark"));
        const QString entry = QStringLiteral("{\"Source.encryption_key!\": \"k\", "
                                             "\"WebsocketEventSource.password!\": \"pw\"}");
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"), entry);
        auto settings = make_emitter<QtSettings>(_app, fake_platform());
        {
            const test::BrokenFolder broken(settings->location());
            // Caught by hand because the text is checked too: it has to name the file first and
            // end by saying that nothing was reset.
            try {
                settings->clear_keeping(S::KEPT_BY_RESET);
                QFAIL("the reset went through");
            } catch (const IoError& error) {
                QVERIFY2(error.message().startsWith(
                             QStringLiteral("Larkwell could not save the settings in the file ") +
                             QDir::toNativeSeparators(settings->location()) + u':'),
                         qPrintable(error.message()));
                QVERIFY(error.message().endsWith(QStringLiteral(" Nothing was reset.")));
            }
            QVERIFY_THROWS_EXCEPTION(IoError, settings->clear());
        }
        // Compared as text and not by its members, so even a rewrite of the entry with the same
        // secrets in another form would show.
        QCOMPARE(_keyring->entries.value(_app + QStringLiteral("/all-secrets")), entry);
        auto next = make_emitter<QtSettings>(_app, fake_platform());
        QCOMPARE(next->get(S::APPLICATION_THEME), QStringLiteral("dark"));
        next->clear();
    }

    /// A reset keeps what it keeps of the keyring entry in one write: when the keyring refuses
    /// it, the entry still holds every secret (never removed first and then not written).
    void a_reset_whose_keyring_write_fails_keeps_the_whole_entry() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        // Two secrets, of which the reset is to keep the encryption key and drop the password.
        // After the successful reset the entry holds the key alone.
        const QString entry = QStringLiteral("{\"Source.encryption_key!\": \"k\", "
                                             "\"WebsocketEventSource.password!\": \"pw\"}");
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"), entry);
        auto settings = make();
        _keyring->fail_writes = true;
        QVERIFY_THROWS_EXCEPTION(KeyringError, settings->clear_keeping(S::KEPT_BY_RESET));
        QCOMPARE(_keyring->entries.value(_app + QStringLiteral("/all-secrets")), entry);
        _keyring->fail_writes = false;
        settings->clear_keeping(S::KEPT_BY_RESET);
        QCOMPARE(_keyring->entries.value(_app + QStringLiteral("/all-secrets")),
                 QStringLiteral("{\"Source.encryption_key!\": \"k\"}"));
        // The refused attempt is not counted, so the successful reset needed exactly one write to
        // replace the entry.
        QCOMPARE(_keyring->writes, 1);
    }

    /// A keyring that this run does not use: the keyring feature is off (as in every start of
    /// the testing profile, whose reset clears it), or the keyring was missing or stayed
    /// locked at the start. A reset resets the settings file and does not ask the keyring at
    /// all: its entry, from a run that used it, is left as it is, and the note says so.
    void a_reset_leaves_the_entry_of_a_keyring_not_used_in_this_run_data() {
        // The three ways in which a run can end up without the keyring. The note is expected when
        // the user wanted the keyring and this run could not use it, not when the feature is off.
        QTest::addColumn<QString>("keyring"); // "feature off", "missing", "locked"
        QTest::addColumn<bool>("note");
        QTest::newRow("feature off") << "feature off" << false;
        QTest::newRow("missing at the start") << "missing" << true;
        QTest::newRow("locked at the start") << "locked" << true;
    }
    void a_reset_leaves_the_entry_of_a_keyring_not_used_in_this_run() {
        QFETCH(QString, keyring);
        QFETCH(bool, note);
        store(S::APPLICATION_THEME, QStringLiteral("dark"));
        // Prevents the "No keyring" box in the case of the missing store; no answer is queued for
        // it.
        store(S::APPLICATION_IGNORE_KEYRING_ERRORS, QStringLiteral("True"));
        if (keyring != u"feature off")
            store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        const QString entry = QStringLiteral("{\"Source.encryption_key!\": \"k\"}");
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"), entry);
        _keyring->available = keyring != u"missing";
        if (keyring == u"locked") {
            // A locked store still reports itself as available, but reading from it fails. That
            // leads to a box of its own at the start, so an answer is queued.
            _keyring->unusable = KeyringUnusableError::Reason::Locked;
            Prompts::set_next_answer(PromptButton::Ok); // "Keyring locked"
        }
        auto settings = make();
        QVERIFY(!settings->is_keyring_enabled());
        // Back before the reset: unlocked, or started.
        _keyring->available = true;
        _keyring->unusable.reset();
        // Taken after the start, which may have used the keyring itself. Equality after both
        // resets means that no read, write or removal was tried, although the keyring would answer
        // again by then.
        const int calls = _keyring->calls;
        settings->clear();
        settings->clear_keeping(S::KEPT_BY_RESET);
        QCOMPARE(_keyring->calls, calls);
        QCOMPARE(_keyring->entries.value(_app + QStringLiteral("/all-secrets")), entry);
        QVERIFY(!settings->is_set(S::APPLICATION_THEME));
        QCOMPARE(settings->reset_keyring_note().contains(u"is left as it is"), note);
    }

    /// The keyring locked since the start, and not unlocked when the reset asks: nothing is
    /// reset, and the keyring's own error says why.
    void a_reset_on_a_keyring_locked_since_the_start_resets_nothing() {
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        store(S::APPLICATION_THEME, QStringLiteral("dark"));
        const QString entry = QStringLiteral("{\"Source.encryption_key!\": \"k\"}");
        _keyring->entries.insert(_app + QStringLiteral("/all-secrets"), entry);
        auto settings = make();
        QVERIFY(settings->is_keyring_enabled());
        QVERIFY(settings->reset_keyring_note().isEmpty());
        // Locked after a good start, so this run counts the keyring as in use and the reset has to
        // ask it. That is the difference from the test before, where the reset leaves it alone.
        _keyring->unusable = KeyringUnusableError::Reason::Locked;
        QVERIFY_THROWS_EXCEPTION(KeyringUnusableError, settings->clear_keeping(S::KEPT_BY_RESET));
        // The theme is still there: the keyring's refusal came before anything in the settings
        // file was reset.
        QCOMPARE(settings->get(S::APPLICATION_THEME), QStringLiteral("dark"));
        // Unlocked again for cleanup(), whose clear() works on this object too.
        _keyring->unusable.reset();
        QCOMPARE(_keyring->entries.value(_app + QStringLiteral("/all-secrets")), entry);
    }

    void clear_without_an_entry_completes_quietly() {
        auto settings = make();
        test::Recorder rec;
        settings->on(QStringLiteral("*SettingsChanged"), rec.handler());
        settings->set({{S::SOURCE_FULLNAME, QStringLiteral("Ada")}});
        drain();
        // Forgets the announcements of the save, so that an empty recorder at the end speaks of
        // the clear alone: a clear announces nothing.
        rec.calls.clear();
        _keyring->available = false;
        settings->clear();
        drain();
        QVERIFY(rec.calls.isEmpty());
        QVERIFY(!settings->is_set(S::SOURCE_FULLNAME));
        QCOMPARE(settings->get(S::SOURCE_FULLNAME), settings->defaults().value(S::SOURCE_FULLNAME));
        _keyring->available = true;
    }

    // --- The real Secret Service ---

    void the_keyring_entry_round_trips_in_its_exact_form() {
        if (!have_secret_service())
            QSKIP("No Secret Service in this session (run through scripts/test-session.sh)");
        store(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        QtSettings::Platform real = fake_platform();
        real.keyring = nullptr; // the platform's own store
        auto keyring = platform_keyring();
        // Written before the settings are built, with three kinds of member: a null, a text and an
        // empty text. The checks below tell them apart: null and absent both read as empty and do
        // not count as set, while the empty text does count.
        keyring->write(_app, SECRET_NAME,
                       QStringLiteral("{\"WebsocketEventSource.refresh_token!\": null, "
                                      "\"Source.encryption_key!\": \"old\", "
                                      "\"Source.encryption_key_cache!\": \"\"}"));
        auto settings = make(real);
        QVERIFY(settings->is_keyring_enabled());

        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN), QString()); // null
        QVERIFY(!settings->is_set(S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN));
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_PASSWORD), QString()); // absent
        QVERIFY(!settings->is_set(S::WEBSOCKETEVENTSOURCE_PASSWORD));
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), QString());
        QVERIFY(settings->is_set(S::SOURCE_ENCRYPTION_KEY_CACHE)); // the empty string counts

        // One letter outside ASCII and one character beyond 16 bits. In the entry they appear as
        // escapes, the second as a pair: U+1F345 less 0x10000 is 0xF345, whose upper ten bits 0x3C
        // give d83c and whose lower ten bits 0x345 give df45.
        settings->set({{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("p\u00e4ss \U0001F345")},
                       {S::WEBSOCKETEVENTSOURCE_PASSWORD, QStringLiteral("pw")}});
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QStringLiteral("old"));
        drain();
        // Members keep their places, a new one is appended, and one write holds both.
        QCOMPARE(keyring->read(_app, SECRET_NAME).value_or(QStringLiteral("<none>")),
                 QStringLiteral("{\"WebsocketEventSource.refresh_token!\": null, "
                                "\"Source.encryption_key!\": \"p\\u00e4ss \\ud83c\\udf45\", "
                                "\"Source.encryption_key_cache!\": \"\", "
                                "\"WebsocketEventSource.password!\": \"pw\"}"));
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QStringLiteral("p\u00e4ss \U0001F345"));
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_PASSWORD), QStringLiteral("pw"));

        settings->clear();
        // The entry itself is removed. An entry that stayed behind as an empty object would give a
        // text here instead of nullopt.
        QCOMPARE(keyring->read(_app, SECRET_NAME), std::nullopt);
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QString());
    }

    // --- Platform-derived options and defaults ---

    void without_audio_outputs_the_choice_is_none() {
        auto settings = make();
        // Even with no device the list has one option, so the setting has a value to point at; the
        // part before the colon, "#none", becomes the default.
        QCOMPARE(*settings->get_configuration(S::APPLICATION_AUDIO_OUTPUT),
                 QStringList{"#none:No audio outputs detected"});
        QCOMPARE(settings->get(S::APPLICATION_AUDIO_OUTPUT), QStringLiteral("#none"));
    }

    void audio_outputs_are_escaped_and_refreshed() {
        // Both the identifier and the label contain colons, and the colon is also what separates
        // value from label in an option. They are written as "$$", so "alsa:hw:0" becomes
        // "alsa$$hw$$0" and the option keeps a single separator.
        QList<QtSettings::AudioOutput> devices{
            {"alsa:hw:0", QStringLiteral("Speakers: front"), true},
            {"usb", QStringLiteral("Headset"), false}};
        auto p = fake_platform();
        // Refers to the local list, so the removal further down is seen when the outputs are read
        // again.
        p.audio_outputs = [&devices] { return devices; };
        auto settings = make(p);
        const SettingsOptions options = settings->get_configuration(S::APPLICATION_AUDIO_OUTPUT);
        QCOMPARE(*options, (QStringList{"alsa$$hw$$0:Speakers$$ front", "usb:Headset"}));
        QCOMPARE(settings->get(S::APPLICATION_AUDIO_OUTPUT), QStringLiteral("alsa$$hw$$0"));

        devices.removeFirst();
        settings->init_audio_outputs();
        QCOMPARE(*options, QStringList{"usb:Headset"}); // the same list, refilled in place
        // A second refresh with the same devices must not add them again; the list is emptied
        // before it is filled.
        settings->init_audio_outputs();
        QCOMPARE(*options, QStringList{"usb:Headset"});
    }

    void gradient_presets_are_sorted_and_named() {
        auto settings = make();
        const QStringList options = *settings->get_configuration(S::APPLICATION_EYECANDY_GRADIENT);
        QVERIFY(options.size() > 100);
        QStringList sorted = options;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(options, sorted);
        QVERIFY(options.contains(QStringLiteral("StarWine:Star Wine")));
        QVERIFY(options.contains(QStringLiteral("WarmFlame:Warm Flame")));
        // The first word, then the rest as it is; a name of one word stays whole.
        QVERIFY(options.contains(QStringLiteral("AboveTheSky:Above TheSky")));
        QVERIFY(options.contains(QStringLiteral("Nega:Nega")));
        QVERIFY(options.contains(QStringLiteral("LeCocktail:Le Cocktail")));
        for (const QString& option : options) {
            // NumPresets is the end marker of Qt's list of gradient presets and not a gradient, so
            // it must not be offered.
            QVERIFY(!option.startsWith(QStringLiteral("NumPresets")));
            // Exactly one colon, so that an option splits into one value and one label.
            QCOMPARE(option.count(u':'), 1);
        }
        QCOMPARE(settings->get(S::APPLICATION_EYECANDY_GRADIENT), QStringLiteral("StarWine"));
    }

    void font_defaults_follow_the_application_font_data() {
        QTest::addColumn<int>("point_size");
        QTest::addColumn<QString>("header");
        // The expected sizes fit 8/3 of the point size with the fraction cut off: 9 gives 24, 10
        // gives 26.67 and so 26, 11 gives 29.33 and so 29, 12 gives 32.
        QTest::newRow("9 pt") << 9 << "24";
        QTest::newRow("10 pt") << 10 << "26";
        QTest::newRow("11 pt") << 11 << "29";
        QTest::newRow("12 pt") << 12 << "32";
        // A font sized in pixels reports a point size of -1. The same arithmetic then gives -2.67,
        // cut toward zero to -2.
        QTest::newRow("sized in pixels") << -1 << "-2";
    }
    void font_defaults_follow_the_application_font() {
        QFETCH(int, point_size);
        QFETCH(QString, header);
        const QFont previous = QApplication::font();
        QFont font(QStringLiteral("Noto Sans"));
        if (point_size > 0)
            font.setPointSize(point_size);
        else
            font.setPixelSize(14);
        QApplication::setFont(font);
        auto settings = make();
        // Put back right after the construction, before the checks, so that a failed check cannot
        // leave the changed font to later tests. The defaults were taken while the settings were
        // built, so the old font does not disturb them.
        QApplication::setFont(previous);
        QCOMPARE(settings->get(S::APPLICATION_FONT_MAIN_SIZE), QString::number(point_size));
        QCOMPARE(settings->get(S::APPLICATION_FONT_HEADER_SIZE), header);
        QCOMPARE(settings->get(S::APPLICATION_FONT_MAIN_FAMILY), font.family());
        QCOMPARE(settings->get(S::APPLICATION_FONT_HEADER_FAMILY), font.family());
    }

    void gnome_and_wayland_force_their_values() {
        // Both values are stored as the opposite of what this desktop forces, so that the forced
        // writes show as changes.
        store(S::APPLICATION_QUIT_ON_CLOSE, QStringLiteral("False"));
        store(S::APPLICATION_ALWAYS_ON_TOP, QStringLiteral("True"));
        _env.set(QStringLiteral("XDG_SESSION_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
        auto p = fake_platform();
        p.platform_name = QStringLiteral("wayland");
        auto settings = make(p);
        test::Recorder after;
        settings->on(events::AfterSettingsChanged, after.handler());
        // The forced values are posted too: until the drain, the stored "False" is still read.
        QCOMPARE(settings->get(S::APPLICATION_QUIT_ON_CLOSE), QStringLiteral("False"));
        drain();
        QCOMPARE(settings->get(S::APPLICATION_QUIT_ON_CLOSE), QStringLiteral("True"));
        QCOMPARE(settings->get(S::APPLICATION_SHOW_WINDOW_TITLE), QStringLiteral("True"));
        QCOMPARE(settings->get(S::APPLICATION_ALWAYS_ON_TOP), QStringLiteral("False"));
        QVERIFY(!after.calls.isEmpty());
        // The first announcement must already name the quit setting among its old values, so
        // listeners hear of the forced change like any other.
        QVERIFY(after.calls[0]
                    .params.at(u"old_values")
                    .to_map()
                    .contains(S::APPLICATION_QUIT_ON_CLOSE));
    }

    void a_sandbox_turns_network_access_off_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("expected");
        // The value of the variable does not matter here, as the test sets "x"; it is the name
        // that decides. Flatpak and AppImage switch both settings off, and Snap leaves them as
        // stored.
        QTest::newRow("Flatpak") << "container"
                                 << "False";
        QTest::newRow("AppImage") << "APPIMAGE"
                                  << "False";
        QTest::newRow("Snap") << "SNAP"
                              << "True";
    }
    void a_sandbox_turns_network_access_off() {
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        // Both are stored as "True", so a "False" after the drain can come from nothing but the
        // sandbox rule.
        store(S::APPLICATION_SINGLETON, QStringLiteral("True"));
        store(S::APPLICATION_CHECK_UPDATES, QStringLiteral("True"));
        _env.set(variable, QStringLiteral("x"));
        auto settings = make();
        drain();
        QCOMPARE(settings->get(S::APPLICATION_SINGLETON), expected);
        QCOMPARE(settings->get(S::APPLICATION_CHECK_UPDATES), expected);
    }

    void the_auto_theme_follows_the_palette() {
        auto settings = make();
        QCOMPARE(settings->get_auto_theme(), QStringLiteral("mixed"));
        // Black behind white text is what makes a palette dark here. The colours are set on the
        // application, and the same settings object gives the new answer, so the palette is looked
        // at when asked.
        QPalette dark;
        dark.setColor(QPalette::Window, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);
        QCOMPARE(settings->get_auto_theme(), QStringLiteral("dark"));
        // The palette belongs to the whole application, so the default one is put back; the last
        // check confirms that the answer follows it back to "mixed".
        QApplication::setPalette(QPalette());
        QCOMPARE(settings->get_auto_theme(), QStringLiteral("mixed"));
    }
};

// Needs a full QApplication, because the tests set and read the application's font and palette.
QTEST_MAIN(TestQtSettings)
#include "tst_qt_settings.moc"
