/*
 * Checks the MockSettings store: what it holds when new, how set() compares, announces and stores
 * values, and which rows it lists for display. The event tests build the store with make_emitter
 * and attach a handler or a Recorder before calling set(), which checks the value kinds, emits the
 * Before event, stores, and then emits the After event. Several tests break that chain at one step
 * and look at what was stored. The listing depends on the installed environment reader as well as
 * on the values, so tests that expect particular sandbox rows put a FakeEnvironment in place
 * first.
 */
#include "lw/core/settings/environment.h"
#include "lw/core/settings/mock_settings.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace lw;
using lw::test::LogCapture;
using lw::test::Recorder;

namespace {

// Keys that the constructor stores, some of them with a null value. They must all be set in a new
// store and all be gone after clear().
const QStringList kConstructorKeys = {S::SOURCE_TYPE,
                                      S::FILEEVENTSOURCE_FILENAME,
                                      S::WEBSOCKETEVENTSOURCE_USERNAME,
                                      S::SOURCE_ENCRYPTION_ENABLED,
                                      S::SOURCE_ENCRYPTION_KEY,
                                      S::SOURCE_ENCRYPTION_KEY_CACHE};

// A type of its own, so that the tests can tell that the handler's exception reaches the caller of
// set() as it was thrown, and is not replaced by another.
struct Failure : std::runtime_error {
    Failure() : std::runtime_error("handler failed") {}
};

/// A store that cannot read one key.
class BrokenSettings : public MockSettings {
public:
    static constexpr ClassName<BrokenSettings> CLASS_NAME{u"BrokenSettings"};

    // Only the theme fails and other keys read as usual. The theme is among the rows listed by
    // default, so get_displayed_settings() is bound to come across it.
    std::optional<QString> get_optional(const QString& name) const override {
        if (name == S::APPLICATION_THEME)
            throw IoError(QStringLiteral("The settings store is not readable"));
        return MockSettings::get_optional(name);
    }
};

} // namespace

class TestMockSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_store_without_arguments() {
        MockSettings settings;
        QCOMPARE(settings.get(S::SOURCE_TYPE), QStringLiteral("local"));
        // A stored null is not the same as a missing key: is_set() is true here while
        // get_optional() on the next line gives nullopt.
        QVERIFY(settings.is_set(S::FILEEVENTSOURCE_FILENAME));
        QCOMPARE(settings.get_optional(S::FILEEVENTSOURCE_FILENAME), std::nullopt);
        QCOMPARE(settings.get_optional(S::WEBSOCKETEVENTSOURCE_USERNAME), std::nullopt);
        // Switches are kept as the texts "True" and "False", not as booleans.
        QCOMPARE(settings.get(S::SOURCE_ENCRYPTION_ENABLED), QStringLiteral("False"));
        for (const QString& key : kConstructorKeys)
            QVERIFY2(settings.is_set(key), qPrintable(key));
        // Counterpart of the loop above: a key that the constructor does not store is reported as
        // not set.
        QVERIFY(!settings.is_set(S::APPLICATION_THEME));
        // The home directory takes the place of the platform's directories.
        QCOMPARE(settings.defaults().value(S::LOGGER_FILENAME),
                 QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/larkwell.log")));
    }

    void fixed_secrets() {
        // Two stores built with different arguments, to show that the key and its cache do not
        // depend on them and are the same for each store.
        MockSettings a;
        MockSettings b(QStringLiteral("/x.txt"));
        const QString key = a.get(S::SOURCE_ENCRYPTION_KEY);
        const QString cache = a.get(S::SOURCE_ENCRYPTION_KEY_CACHE);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{20}$")).match(key).hasMatch());
        // 32 bytes make 44 base64 characters: ten full groups of three bytes give 40, and the last
        // two bytes give four more including the padding.
        QCOMPARE(cache.size(), 44);
        // By default fromBase64 skips characters it does not know. With
        // AbortOnBase64DecodingErrors it returns an empty array instead, so a size of 32 also
        // proves that the text is well formed in the URL alphabet.
        QCOMPARE(
            QByteArray::fromBase64(cache.toLatin1(), QByteArray::Base64UrlEncoding |
                                                         QByteArray::AbortOnBase64DecodingErrors)
                .size(),
            32);
        QCOMPARE(b.get(S::SOURCE_ENCRYPTION_KEY), key);
        QCOMPARE(b.get(S::SOURCE_ENCRYPTION_KEY_CACHE), cache);
    }

    void new_store_with_arguments() {
        MockSettings settings(QStringLiteral("/tmp/data.txt"), QStringLiteral("a@b.org"),
                              QStringLiteral("ephemeral"));
        QCOMPARE(settings.get(S::FILEEVENTSOURCE_FILENAME), QStringLiteral("/tmp/data.txt"));
        QCOMPARE(settings.get(S::WEBSOCKETEVENTSOURCE_USERNAME), QStringLiteral("a@b.org"));
        QCOMPARE(settings.get(S::SOURCE_TYPE), QStringLiteral("ephemeral"));
        // The user name given to the constructor can be read as a setting, but get_username() does
        // not return it: it answers the fixed local identity.
        QCOMPARE(settings.get_username(), LOCAL_USER_IDENTITY);
    }

    void defaults_shadowed_by_stored_values() {
        MockSettings settings;
        QCOMPARE(settings.get(S::APPLICATION_TRAY_ICON_FLAVOR), QStringLiteral("classic-dark"));
        // Replaces the default only. It shows through get() because nothing is stored under this
        // key yet; once set() has stored "thin-light", that value hides the default.
        settings.update_default(S::APPLICATION_TRAY_ICON_FLAVOR, QStringLiteral("thin-dark"));
        QCOMPARE(settings.get(S::APPLICATION_TRAY_ICON_FLAVOR), QStringLiteral("thin-dark"));
        settings.set({{S::APPLICATION_TRAY_ICON_FLAVOR, "thin-light"}});
        QCOMPARE(settings.get(S::APPLICATION_TRAY_ICON_FLAVOR), QStringLiteral("thin-light"));
    }

    void get_of_unknown_key() {
        MockSettings settings;
        // Written as try and catch because the text of the error is checked as well: it must name
        // the key.
        try {
            settings.get(QStringLiteral("Application.nope"));
            QFAIL("no error");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unknown setting 'Application.nope'"));
        }
        // The failed read must not have created the key.
        QVERIFY(!settings.is_set(QStringLiteral("Application.nope")));
    }

    void never_stored_key_counts_as_changed() {
        auto settings = make_emitter<MockSettings>();
        Recorder recorder;
        // The pattern matches the Before and the After event, so one set() is recorded as two
        // calls, in the order they were emitted.
        settings->on(QStringLiteral("*SettingsChanged"), recorder.handler());
        const Params values{{S::APPLICATION_THEME, "auto"}};
        settings->set(values);
        QCOMPARE(recorder.events(),
                 QStringList({events::BeforeSettingsChanged, events::AfterSettingsChanged}));
        // Both events carry the same maps. The old value of a key never stored is null, which
        // differs from "auto", so the key is listed as changed.
        for (const auto& call : recorder.calls) {
            QCOMPARE(call.params.at(u"old_values").to_map(),
                     Params({{S::APPLICATION_THEME, Value()}}));
            QCOMPARE(call.params.at(u"new_values").to_map(), values);
            QVERIFY(!call.params.contains(u"carry"));
        }
        QVERIFY(settings->is_set(S::APPLICATION_THEME));
    }

    // Values equal to the stored ones do not silence set(). Both events are emitted, with
    // old_values empty because it lists only keys that differ, while new_values repeats everything
    // that was passed.
    void unchanged_values_still_emit() {
        auto settings = make_emitter<MockSettings>();
        Recorder recorder;
        settings->on(QStringLiteral("*"), recorder.handler());
        const Params values{{S::SOURCE_TYPE, "local"}, {S::SOURCE_ENCRYPTION_ENABLED, "False"}};
        settings->set(values);
        QCOMPARE(recorder.calls.size(), 2);
        for (const auto& call : recorder.calls) {
            QVERIFY(call.params.at(u"old_values").to_map().is_empty());
            QCOMPARE(call.params.at(u"new_values").to_map(), values);
        }
    }

    void force_fire_counts_every_key() {
        auto settings = make_emitter<MockSettings>();
        Recorder recorder;
        settings->on(QStringLiteral("After*"), recorder.handler());
        // The final true makes set() list unchanged keys too. The source type is "local" before
        // and after and still appears in old_values; the file name appears with its earlier null.
        settings->set({{S::SOURCE_TYPE, "local"}, {S::FILEEVENTSOURCE_FILENAME, "/f.txt"}}, true);
        QCOMPARE(recorder.calls.size(), 1);
        QCOMPARE(recorder.calls[0].params.at(u"old_values").to_map(),
                 Params({{S::SOURCE_TYPE, "local"}, {S::FILEEVENTSOURCE_FILENAME, Value()}}));
        QCOMPARE(settings->get(S::FILEEVENTSOURCE_FILENAME), QStringLiteral("/f.txt"));
    }

    // Keys in old_values follow the order passed to set(), with unchanged ones left out. Theme
    // goes from null to "dark" and encryption from "False" to "True", so both are listed; the
    // source type stays "local" and drops out from between them.
    void old_values_keep_the_order_of_values() {
        auto settings = make_emitter<MockSettings>();
        Recorder recorder;
        settings->on(QStringLiteral("Before*"), recorder.handler());
        settings->set({{S::APPLICATION_THEME, "dark"},
                       {S::SOURCE_TYPE, "local"},
                       {S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        QCOMPARE(recorder.calls[0].params.at(u"old_values").to_map().keys(),
                 QStringList({S::APPLICATION_THEME, S::SOURCE_ENCRYPTION_ENABLED}));
    }

    // The handlers read the store while set() is running. The Before handler still finds "local",
    // the After handler already finds "websocket", and "returned" comes last because set() calls
    // its handlers before it returns.
    void before_sees_old_after_sees_new() {
        auto settings = make_emitter<MockSettings>();
        QStringList seen;
        settings->on(events::BeforeSettingsChanged,
                     Handler(QStringLiteral("before"), [&](const Params&) {
                         seen << QStringLiteral("before ") + settings->get(S::SOURCE_TYPE);
                     }));
        settings->on(events::AfterSettingsChanged,
                     Handler(QStringLiteral("after"), [&](const Params&) {
                         seen << QStringLiteral("after ") + settings->get(S::SOURCE_TYPE);
                     }));
        settings->set({{S::SOURCE_TYPE, "websocket"}});
        seen << QStringLiteral("returned");
        QCOMPARE(seen, QStringList({"before local", "after websocket", "returned"}));
    }

    // An exception in a Before handler leaves set() before anything is stored. Two keys are passed
    // to show that neither gets through, so a Before handler can be used to refuse a change as a
    // whole.
    void failing_before_handler_stores_nothing() {
        auto settings = make_emitter<MockSettings>();
        settings->on(events::BeforeSettingsChanged,
                     Handler(QStringLiteral("fail"), [](const Params&) { throw Failure(); }));
        QVERIFY_THROWS_EXCEPTION(Failure, settings->set({{S::SOURCE_TYPE, "websocket"},
                                                         {S::APPLICATION_THEME, "dark"}}));
        QCOMPARE(settings->get(S::SOURCE_TYPE), QStringLiteral("local"));
        QVERIFY(!settings->is_set(S::APPLICATION_THEME));
    }

    // By the time an After handler runs, all values are stored, and its exception does not undo
    // them. A caller that catches an error from set() therefore cannot conclude that the store is
    // unchanged.
    void failing_after_handler_leaves_values_stored() {
        auto settings = make_emitter<MockSettings>();
        settings->on(events::AfterSettingsChanged,
                     Handler(QStringLiteral("fail"), [](const Params&) { throw Failure(); }));
        QVERIFY_THROWS_EXCEPTION(Failure, settings->set({{S::SOURCE_TYPE, "websocket"},
                                                         {S::APPLICATION_THEME, "dark"}}));
        QCOMPARE(settings->get(S::SOURCE_TYPE), QStringLiteral("websocket"));
        QCOMPARE(settings->get(S::APPLICATION_THEME), QStringLiteral("dark"));
    }

    // Muting affects the events only; the value is written as usual.
    void muted_store_still_stores() {
        auto settings = make_emitter<MockSettings>();
        Recorder recorder;
        settings->on(QStringLiteral("*"), recorder.handler());
        settings->mute();
        settings->set({{S::APPLICATION_THEME, "dark"}});
        QCOMPARE(settings->get(S::APPLICATION_THEME), QStringLiteral("dark"));
        QVERIFY(recorder.calls.isEmpty());
    }

    void nulls_and_other_kinds() {
        auto settings = make_emitter<MockSettings>(QStringLiteral("/f.txt"));
        Recorder recorder;
        settings->on(QStringLiteral("*"), recorder.handler());
        // Setting null keeps the key and stores null under it: is_set() stays true, and the old
        // value "/f.txt" is reported as for any other change.
        settings->set({{S::FILEEVENTSOURCE_FILENAME, Value()}});
        QCOMPARE(settings->get_optional(S::FILEEVENTSOURCE_FILENAME), std::nullopt);
        QVERIFY(settings->is_set(S::FILEEVENTSOURCE_FILENAME));
        QCOMPARE(recorder.calls[0].params.at(u"old_values").to_map(),
                 Params({{S::FILEEVENTSOURCE_FILENAME, "/f.txt"}}));
        // The empty text is a value of its own, not null.
        settings->set({{S::FILEEVENTSOURCE_FILENAME, ""}});
        // QString() stands for "" here: QString compares a null and an empty string as equal,
        // while the optional around it still differs from nullopt.
        QCOMPARE(settings->get_optional(S::FILEEVENTSOURCE_FILENAME),
                 std::optional<QString>(QString()));
        // Two calls of set() with two events each. The counts further down build on this number.
        QCOMPARE(recorder.calls.size(), 4);

        // Null for a key never stored is no change: both old and new are null.
        settings->set({{S::APPLICATION_LAST_SELECTED_BACKLOG, Value()}});
        QVERIFY(recorder.calls.last().params.at(u"old_values").to_map().is_empty());
        // Null for a missing key does not create an entry, unlike null for a key that is already
        // stored. The events are still emitted, which takes the count from 4 to 6.
        QVERIFY(!settings->is_set(S::APPLICATION_LAST_SELECTED_BACKLOG));
        QCOMPARE(recorder.calls.size(), 6);

        // The kinds of all values are checked before the first event and before storing. The theme
        // comes first and is a proper text, yet the number 700 in the second pair makes the whole
        // call fail: the count stays 6 and the theme stays unset.
        try {
            settings->set({{S::APPLICATION_THEME, "dark"}, {S::APPLICATION_WINDOW_WIDTH, 700}});
            QFAIL("no error");
        } catch (const TypeError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("The value of the setting Application.window_width is not a text"));
        }
        QCOMPARE(recorder.calls.size(), 6);
        QVERIFY(!settings->is_set(S::APPLICATION_THEME));
    }

    // set() checks neither the name of a key nor whether its text makes sense: an unknown key is
    // stored and can then be read, and "huge" is taken as a font size.
    void any_key_is_accepted() {
        MockSettings settings;
        settings.set(
            {{QStringLiteral("Whatever.key"), "x"}, {S::APPLICATION_FONT_MAIN_SIZE, "huge"}});
        QCOMPARE(settings.get(QStringLiteral("Whatever.key")), QStringLiteral("x"));
        QCOMPARE(settings.get(S::APPLICATION_FONT_MAIN_SIZE), QStringLiteral("huge"));
    }

    void clear_forgets_everything() {
        auto settings = make_emitter<MockSettings>(
            QStringLiteral("/f.txt"), QStringLiteral("a@b.org"), QStringLiteral("websocket"));
        settings->set({{S::APPLICATION_THEME, "dark"}});
        // Attached after the set() above, so that the empty record at the end speaks of clear()
        // alone.
        Recorder recorder;
        settings->on(QStringLiteral("*"), recorder.handler());
        settings->clear();
        for (const QString& key : kConstructorKeys)
            QVERIFY2(!settings->is_set(key), qPrintable(key));
        QVERIFY(!settings->is_set(S::APPLICATION_THEME));
        // With nothing stored, get() falls back to the default "local"; it does not return to the
        // "websocket" given to the constructor.
        QCOMPARE(settings->get(S::SOURCE_TYPE), QStringLiteral("local"));
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QString());
        // clear() emits no events, so handlers are not told that the values are gone.
        QVERIFY(recorder.calls.isEmpty());
    }

    void fixed_answers() {
        MockSettings settings;
        settings.set({{S::APPLICATION_THEME, "dark"}});
        // Copies taken before the init calls, to be compared with the state after them.
        const auto defaults = settings.defaults();
        const QStringList outputs = *settings.get_configuration(S::APPLICATION_AUDIO_OUTPUT);
        QCOMPARE(settings.location(), QStringLiteral("N/A"));
        QVERIFY(settings.is_keyring_enabled());
        QCOMPARE(settings.get_auto_theme(), QStringLiteral("mixed"));
        // None of these calls may alter what the checks below look at: the defaults, the list of
        // audio outputs, a stored theme, or a key that was never set.
        settings.init_gradients();
        settings.init_audio_outputs();
        settings.init_fonts();
        settings.init_appearance();
        settings.init_network_access();
        QCOMPARE(settings.defaults(), defaults);
        QCOMPARE(*settings.get_configuration(S::APPLICATION_AUDIO_OUTPUT), outputs);
        QCOMPARE(settings.get(S::APPLICATION_THEME), QStringLiteral("dark"));
        QVERIFY(!settings.is_set(S::APPLICATION_SINGLETON));
    }

    // The registry knows the event under the class name, "MockSettings.AfterSettingsChanged",
    // whereas allowed_events() gives the event constants without it. The store is created first,
    // so that the registration has taken place when the registry is asked.
    void registers_its_events() {
        auto settings = make_emitter<MockSettings>();
        QVERIFY(event_registry::get_all_events()->contains(
            QStringLiteral("MockSettings.AfterSettingsChanged")));
        QCOMPARE(settings->allowed_events(),
                 QStringList({events::BeforeSettingsChanged, events::AfterSettingsChanged}));
    }

    void displayed_settings_with_defaults() {
        FakeEnvironment env; // plain Linux, no sandbox
        // Keeps the variables of the machine running the test out of the result; inside a Flatpak,
        // for example, other rows would be listed. The guard is declared after env and so is
        // destroyed before it.
        EnvironmentOverride guard(env);
        MockSettings settings;
        const QStringList shown = settings.get_displayed_settings();
        // Compares the whole list, order included. A setting that is added, moved or shown under a
        // new condition has to be reflected here at the same position.
        QCOMPARE(shown, QStringList({
                            // General
                            S::POMODORO_DEFAULT_WORK_DURATION,
                            S::POMODORO_DEFAULT_REST_DURATION,
                            S::APPLICATION_FEATURE_TAGS,
                            S::APPLICATION_DEFAULT_WORKITEM_CATEGORY,
                            S::APPLICATION_DEFAULT_BACKLOG_CATEGORY,
                            S::APPLICATION_CHECK_UPDATES,
                            S::APPLICATION_SINGLETON,
                            S::APPLICATION_HIDE_ON_AUTOSTART,
                            S::APPLICATION_SHORTCUTS,
                            S::LOGGER_LEVEL,
                            S::LOGGER_FILENAME,
                            // Series and breaks: no smart rows
                            S::POMODORO_LONG_BREAK_ALGORITHM,
                            S::POMODORO_LONG_BREAK_EACH,
                            S::POMODORO_START_NEXT_AUTOMATICALLY,
                            S::POMODORO_SERIES_EXPLANATION,
                            S::APPLICATION_FULL_SCREEN_NOTIFICATIONS,
                            S::POMODORO_END_OF_WORK_NOTIFICATIONS,
                            S::POMODORO_END_OF_WORK_NOTIFICATION_DURATION,
                            S::POMODORO_END_OF_WORK_NOTIFICATION_EXPLANATION,
                            // Connection: a null data file is listed like any shown row
                            S::SOURCE_TYPE,
                            S::SOURCE_IGNORE_ERRORS,
                            S::SOURCE_IGNORE_INVALID_SEQUENCE,
                            S::FILEEVENTSOURCE_FILENAME,
                            S::FILEEVENTSOURCE_WATCH_CHANGES,
                            S::SOURCE_ENCRYPTION_ENABLED,
                            // Appearance
                            S::APPLICATION_TIMER_UI_MODE,
                            S::APPLICATION_ALWAYS_ON_TOP,
                            S::APPLICATION_FOCUS_FLAVOR,
                            S::APPLICATION_TRAY_ICON_FLAVOR,
                            S::APPLICATION_SHOW_WINDOW_TITLE,
                            S::APPLICATION_THEME,
                            S::APPLICATION_QUIT_ON_CLOSE,
                            S::APPLICATION_SHOW_MAIN_MENU,
                            S::APPLICATION_SHOW_TOOLBAR,
                            S::APPLICATION_SHOW_LEFT_TOOLBAR,
                            S::APPLICATION_SHOW_TRAY_ICON,
                            S::APPLICATION_EYECANDY_TYPE,
                            S::APPLICATION_EYECANDY_GRADIENT,
                            // Fonts
                            S::APPLICATION_FONT_MAIN_FAMILY,
                            S::APPLICATION_FONT_MAIN_SIZE,
                            S::APPLICATION_FONT_HEADER_FAMILY,
                            S::APPLICATION_FONT_HEADER_SIZE,
                            // Audio
                            S::APPLICATION_PLAY_ALARM_SOUND,
                            S::APPLICATION_ALARM_SOUND_FILE,
                            S::APPLICATION_ALARM_SOUND_VOLUME,
                            S::APPLICATION_PLAY_REST_SOUND,
                            S::APPLICATION_REST_SOUND_FILE,
                            S::APPLICATION_REST_SOUND_COPYRIGHT,
                            S::APPLICATION_REST_SOUND_VOLUME,
                            S::APPLICATION_PLAY_TICK_SOUND,
                            S::APPLICATION_TICK_SOUND_FILE,
                            S::APPLICATION_TICK_SOUND_VOLUME,
                            S::APPLICATION_PLAY_NOTIFICATION_SOUND,
                            S::APPLICATION_NOTIFICATION_SOUND_FILE,
                            S::APPLICATION_NOTIFICATION_SOUND_VOLUME,
                            S::APPLICATION_AUDIO_OUTPUT,
                            // Integration: no Flatpak rows
                            S::INTEGRATION_CALLBACKS_LABEL,
                            S::INTEGRATION_CALLBACKS,
                        }));
    }

    // Each row changes one setting of a new store and names only the rows that should come or go
    // because of it; it does not describe the full list.
    void displayed_settings_follow_values_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("appear");
        QTest::addColumn<QStringList>("disappear");

        QTest::newRow("ephemeral source")
            << S::SOURCE_TYPE << "ephemeral" << QStringList()
            << QStringList({S::FILEEVENTSOURCE_FILENAME, S::FILEEVENTSOURCE_WATCH_CHANGES});
        // A hosted source takes away the encryption switch and shows the key, although the stored
        // switch is still "False". Compare the last row, where the key appears because the switch
        // is turned on.
        QTest::newRow("hosted source")
            << S::SOURCE_TYPE << "hosted-main"
            << QStringList({S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, S::SOURCE_ENCRYPTION_KEY})
            << QStringList({S::SOURCE_ENCRYPTION_ENABLED, S::FILEEVENTSOURCE_FILENAME});
        // The fixed interval row gives way to the two smart ones. With "never", in the next row,
        // it disappears and nothing takes its place.
        QTest::newRow("smart long breaks")
            << S::POMODORO_LONG_BREAK_ALGORITHM << "smart"
            << QStringList({S::POMODORO_LONG_BREAK_FOCUS, S::POMODORO_LONG_BREAK_WITHIN})
            << QStringList({S::POMODORO_LONG_BREAK_EACH});
        QTest::newRow("never long breaks")
            << S::POMODORO_LONG_BREAK_ALGORITHM << "never" << QStringList()
            << QStringList({S::POMODORO_LONG_BREAK_EACH});
        QTest::newRow("image header") << S::APPLICATION_EYECANDY_TYPE << "image"
                                      << QStringList({S::APPLICATION_EYECANDY_IMAGE})
                                      << QStringList({S::APPLICATION_EYECANDY_GRADIENT});
        QTest::newRow("other rest music")
            << S::APPLICATION_REST_SOUND_FILE << "/music/rain.mp3" << QStringList()
            << QStringList({S::APPLICATION_REST_SOUND_COPYRIGHT});
        QTest::newRow("rest sound off")
            << S::APPLICATION_PLAY_REST_SOUND << "False" << QStringList()
            << QStringList({S::APPLICATION_REST_SOUND_FILE, S::APPLICATION_REST_SOUND_COPYRIGHT,
                            S::APPLICATION_REST_SOUND_VOLUME});
        QTest::newRow("encryption on") << S::SOURCE_ENCRYPTION_ENABLED << "True"
                                       << QStringList({S::SOURCE_ENCRYPTION_KEY}) << QStringList();
    }
    void displayed_settings_follow_values() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QStringList, appear);
        QFETCH(QStringList, disappear);
        FakeEnvironment env;
        EnvironmentOverride guard(env);
        MockSettings settings;
        // Listed before the change, so that the loops can show that the new value caused the
        // difference: a row that was there all along must not pass as having appeared.
        const QStringList before = settings.get_displayed_settings();
        settings.set({{key, value}});
        const QStringList after = settings.get_displayed_settings();
        for (const QString& id : appear) {
            QVERIFY2(!before.contains(id), qPrintable(id));
            QVERIFY2(after.contains(id), qPrintable(id));
        }
        for (const QString& id : disappear) {
            QVERIFY2(before.contains(id), qPrintable(id));
            QVERIFY2(!after.contains(id), qPrintable(id));
        }
        QVERIFY(!after.contains(S::FILEEVENTSOURCE_REPAIR)); // buttons are never listed
    }

    void displayed_settings_in_a_sandbox_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("flatpak_rows");
        QTest::addColumn<bool>("network_rows");
        QTest::newRow("Flatpak") << "container" << true << false;
        QTest::newRow("AppImage") << "APPIMAGE" << false << false;
        // SNAP alone is not taken for a sandbox, so the rows for update checks and the single
        // instance stay visible, while Flatpak and AppImage hide them.
        QTest::newRow("Snap") << "SNAP" << false << true;
    }
    void displayed_settings_in_a_sandbox() {
        QFETCH(QString, variable);
        QFETCH(bool, flatpak_rows);
        QFETCH(bool, network_rows);
        FakeEnvironment env;
        // An empty value is enough, since the detection asks whether the variable is present.
        env.set(variable, QString());
        EnvironmentOverride guard(env);
        // The store is a temporary that is gone after this statement; the list is held as a value
        // of its own and stays usable.
        const QStringList shown = MockSettings().get_displayed_settings();
        QCOMPARE(shown.contains(S::INTEGRATION_FLATPAK_SPAWN), flatpak_rows);
        QCOMPARE(shown.contains(S::INTEGRATION_FLATPAK_SPAWN_LABEL), flatpak_rows);
        QCOMPARE(shown.contains(S::INTEGRATION_FLATPAK_COMMAND_LABEL), flatpak_rows);
        QCOMPARE(shown.contains(S::APPLICATION_CHECK_UPDATES), network_rows);
        QCOMPARE(shown.contains(S::APPLICATION_SINGLETON), network_rows);
    }

    void displayed_settings_log_masks_secrets() {
        MockSettings settings;
        // The key row is listed only with encryption on. Without this step there would be no
        // masked line to find.
        settings.set({{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        // Starts capturing just before the listing, since the first captured message is expected
        // to be its first category.
        LogCapture log;
        settings.get_displayed_settings();
        const QStringList lines = log.messages();
        QCOMPARE(lines.first(), QStringLiteral("Category: General"));
        QVERIFY(lines.contains(QStringLiteral("Category: Integration")));
        // A null value is written to the log as None.
        QVERIFY(lines.contains(QStringLiteral(" - Data file: None")));
        QVERIFY(lines.contains(QStringLiteral(" - Default work duration: 1500")));
        QVERIFY(lines.contains(QStringLiteral(" - End-to-end encryption key: *****")));
        // Every line is searched, not only the masked one, so the key must not turn up under some
        // other row either.
        for (const QString& line : lines)
            QVERIFY2(!line.contains(MockSettings::FIXED_ENCRYPTION_KEY), qPrintable(line));
    }

    void displayed_settings_with_null_values() {
        // A null value shows no row that asks for a particular text.
        MockSettings settings;
        // The websocket source shows the row for the kind of sign-in whatever its value is. The
        // user name row waits for a particular text there, and null does not match it, so that row
        // stays hidden.
        settings.set({{S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, Value()}, {S::SOURCE_TYPE, "websocket"}});
        const QStringList shown = settings.get_displayed_settings();
        QVERIFY(shown.contains(S::WEBSOCKETEVENTSOURCE_AUTH_TYPE));
        QVERIFY(!shown.contains(S::WEBSOCKETEVENTSOURCE_USERNAME));
    }

    // An error while reading one value ends the listing and reaches the caller; the caller does
    // not get a shortened list.
    void displayed_settings_pass_a_failing_get_on() {
        BrokenSettings settings;
        QVERIFY_THROWS_EXCEPTION(IoError, settings.get_displayed_settings());
    }
};

// No GUI application is needed here, as the listing is checked as a list of keys and no widgets
// are built.
QTEST_GUILESS_MAIN(TestMockSettings)
#include "tst_mock_settings.moc"
