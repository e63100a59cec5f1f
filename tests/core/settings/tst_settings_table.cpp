/*
 * Checks the settings table that AbstractSettings builds when it is constructed: its categories,
 * rows, ids, types, defaults, texts, options and visibility rules. A minimal subclass answers
 * reads with the table's own defaults, so what get() returns in these tests comes from the table
 * and not from a store. The expected numbers hang together, so adding or removing a setting means
 * changing the key list, the counts per category and the totals in step. Some defaults depend on
 * the directories, the desktop session and a Wayland flag passed at construction, and data-driven
 * tests vary those inputs. The last test also relies on order, because it looks at the event
 * registry before and after a second emitter class is created.
 */
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/environment.h"

#include <QDir>
#include <QSet>
#include <QTest>

using namespace lw;

namespace {

// Every settings key of S, written out once more so that a key missing from the table, or a
// row whose key has no member, shows up here.
const QStringList kAllKeys = {
    S::POMODORO_DEFAULT_WORK_DURATION,
    S::POMODORO_DEFAULT_REST_DURATION,
    S::APPLICATION_HIDE_COMPLETED,
    S::APPLICATION_FEATURE_TAGS,
    S::APPLICATION_DEFAULT_WORKITEM_CATEGORY,
    S::APPLICATION_DEFAULT_BACKLOG_CATEGORY,
    S::APPLICATION_CHECK_UPDATES,
    S::APPLICATION_IGNORED_UPDATES,
    S::APPLICATION_SINGLETON,
    S::APPLICATION_HIDE_ON_AUTOSTART,
    S::APPLICATION_SHORTCUTS,
    S::APPLICATION_ENABLE_TEAMS,
    S::APPLICATION_SHOW_TUTORIAL,
    S::APPLICATION_COMPLETED_TUTORIAL_STEPS,
    S::LOGGER_LEVEL,
    S::LOGGER_FILENAME,
    S::APPLICATION_IGNORE_KEYRING_ERRORS,
    S::APPLICATION_FEATURE_CONNECT,
    S::APPLICATION_FEATURE_KEYRING,
    S::APPLICATION_WORK_SUMMARY_SETTINGS,
    S::APPLICATION_LAST_VERSION,
    S::APPLICATION_SELECTED_CATEGORY,
    S::POMODORO_LONG_BREAK_ALGORITHM,
    S::POMODORO_LONG_BREAK_EACH,
    S::POMODORO_LONG_BREAK_FOCUS,
    S::POMODORO_LONG_BREAK_WITHIN,
    S::POMODORO_START_NEXT_AUTOMATICALLY,
    S::POMODORO_SERIES_EXPLANATION,
    S::APPLICATION_FULL_SCREEN_NOTIFICATIONS,
    S::POMODORO_END_OF_WORK_NOTIFICATIONS,
    S::POMODORO_END_OF_WORK_NOTIFICATION_DURATION,
    S::POMODORO_END_OF_WORK_NOTIFICATION_EXPLANATION,
    S::SOURCE_FULLNAME,
    S::SOURCE_TYPE,
    S::SOURCE_IGNORE_ERRORS,
    S::SOURCE_IGNORE_INVALID_SEQUENCE,
    S::FILEEVENTSOURCE_FILENAME,
    S::FILEEVENTSOURCE_WATCH_CHANGES,
    S::FILEEVENTSOURCE_REPAIR,
    S::FILEEVENTSOURCE_COMPRESS,
    S::WEBSOCKETEVENTSOURCE_URL,
    S::WEBSOCKETEVENTSOURCE_AUTH_TYPE,
    S::WEBSOCKETEVENTSOURCE_USERNAME,
    S::WEBSOCKETEVENTSOURCE_CONSENT,
    S::WEBSOCKETEVENTSOURCE_PASSWORD,
    S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN,
    S::WEBSOCKETEVENTSOURCE_AUTHENTICATE,
    S::WEBSOCKETEVENTSOURCE_LOGOUT,
    S::WEBSOCKETEVENTSOURCE_DELETE_ACCOUNT,
    S::SOURCE_ENCRYPTION_SEPARATOR,
    S::SOURCE_ENCRYPTION_ENABLED,
    S::SOURCE_ENCRYPTION_KEY,
    S::SOURCE_ENCRYPTION_KEY_CACHE,
    S::APPLICATION_TIMER_UI_MODE,
    S::APPLICATION_ALWAYS_ON_TOP,
    S::APPLICATION_FOCUS_FLAVOR,
    S::APPLICATION_TRAY_ICON_FLAVOR,
    S::APPLICATION_SHOW_WINDOW_TITLE,
    S::APPLICATION_THEME,
    S::APPLICATION_QUIT_ON_CLOSE,
    S::APPLICATION_SHOW_MAIN_MENU,
    S::APPLICATION_SHOW_STATUS_BAR,
    S::APPLICATION_SHOW_TOOLBAR,
    S::APPLICATION_SHOW_LEFT_TOOLBAR,
    S::APPLICATION_SHOW_TRAY_ICON,
    S::APPLICATION_EYECANDY_TYPE,
    S::APPLICATION_EYECANDY_IMAGE,
    S::APPLICATION_EYECANDY_GRADIENT,
    S::APPLICATION_EYECANDY_GRADIENT_GENERATE,
    S::APPLICATION_WINDOW_WIDTH,
    S::APPLICATION_WINDOW_HEIGHT,
    S::APPLICATION_WINDOW_SPLITTER_WIDTH,
    S::APPLICATION_BACKLOGS_VISIBLE,
    S::APPLICATION_USERS_VISIBLE,
    S::APPLICATION_LAST_SELECTED_BACKLOG,
    S::APPLICATION_TABLE_ROW_HEIGHT,
    S::APPLICATION_SHOW_CLICK_HERE_HINT,
    S::APPLICATION_FONT_MAIN_FAMILY,
    S::APPLICATION_FONT_MAIN_SIZE,
    S::APPLICATION_FONT_HEADER_FAMILY,
    S::APPLICATION_FONT_HEADER_SIZE,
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
    S::INTEGRATION_CALLBACKS_LABEL,
    S::INTEGRATION_FLATPAK_SPAWN,
    S::INTEGRATION_FLATPAK_SPAWN_LABEL,
    S::INTEGRATION_FLATPAK_COMMAND_LABEL,
    S::INTEGRATION_CALLBACKS,
};

/// The smallest store: values come from the defaults alone.
class TableSettings : public AbstractSettings {
public:
    // This name becomes the prefix of the class's entries in the event registry, so the callbacks
    // test expects "TableSettings.BeforeSettingsChanged". Renaming it breaks that expectation.
    static constexpr ClassName<TableSettings> CLASS_NAME{u"TableSettings"};

    // With no arguments the two directories still differ, and is_wayland stays empty, which means
    // "not given" and is distinct from false. The desktop test passes all three states.
    TableSettings(const QString& data_dir = QStringLiteral("/data"),
                  const QString& logs_dir = QStringLiteral("/logs"),
                  std::optional<bool> is_wayland = std::nullopt)
        : AbstractSettings(data_dir, logs_dir, invoke_direct, is_wayland) {}

    // Writes are dropped, so no test can change a value and then read it back through this class.
    void set(const Params&, bool) override {}
    bool is_set(const QString&) const override { return false; }
    // Every lookup goes to the table's default for that name, which is why get() can be compared
    // directly with the default written in a row.
    std::optional<QString> get_optional(const QString& name) const override {
        return _default_of(name);
    }
    void clear() override {}
    void clear_keeping(const QStringList&) override {}
    QString location() const override { return QStringLiteral("nowhere"); }
    bool is_keyring_enabled() const override { return false; }
    QString get_auto_theme() const override { return QStringLiteral("light"); }
    // The init functions do nothing, so option lists and defaults stay as the table wrote them.
    // The audio output test depends on this when it expects the "#none" entry.
    void init_audio_outputs() override {}
    void init_gradients() override {}
    void init_fonts() override {}
    void init_appearance() override {}
    void init_network_access() override {}
};

// A second emitter class whose only purpose is to bring a new event name into the registry after a
// settings object already exists.
class LateEmitter : public AbstractEventEmitter {
public:
    static constexpr ClassName<LateEmitter> CLASS_NAME{u"LateEmitter"};

    LateEmitter() : AbstractEventEmitter({events::WentOnline}, invoke_direct) {}
};

// The closed list of row types that rows_are_consistent accepts. A new type has to be added here,
// and that test's branches then decide which shape its options and value must have.
const QStringList kTypes = {"bool",   "str",  "email",     "int",      "duration",
                            "choice", "file", "font",      "label",    "button",
                            "secret", "key",  "shortcuts", "keyvalue", "separator"};

} // namespace

class TestSettingsTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the order of the categories as well as their sizes, because the counts below are
    // matched to the categories by position.
    void categories_in_order_with_their_rows() {
        const TableSettings settings;
        QCOMPARE(settings.get_categories(),
                 QStringList({"General", "Series and breaks", "Connection", "Appearance", "Fonts",
                              "Audio", "Integration"}));
        // Both lists run parallel to the category names above: "General" has 26 rows of which 4
        // are separators, "Fonts" has 4 rows and no separator. The row counts include the
        // separators.
        const QList<int> rows = {26, 12, 22, 24, 4, 18, 5};
        const QList<int> separators = {4, 2, 2, 0, 0, 4, 0};
        int total = 0;
        int total_separators = 0;
        for (qsizetype i = 0; i < settings.definitions().size(); ++i) {
            const SettingsCategory& category = settings.definitions()[i];
            QCOMPARE(category.rows.size(), rows[i]);
            // The lookup by name must find the same number of rows as the walk through
            // definitions(), which would catch a name that leads to the wrong category.
            QCOMPARE(settings.get_settings(category.name).size(), rows[i]);
            const auto n =
                std::count_if(category.rows.begin(), category.rows.end(),
                              [](const SettingsRow& r) { return r.type == S::SEPARATOR; });
            QCOMPARE(int(n), separators[i]);
            total += category.rows.size();
            total_separators += int(n);
        }
        // 26 + 12 + 22 + 24 + 4 + 18 + 5 = 111 rows, and 4 + 2 + 2 + 4 = 12 separators. The totals
        // are written out so that a changed count in the lists above must be confirmed here.
        QCOMPARE(total, 111);
        QCOMPARE(total_separators, 12);
    }

    // Compares the hand-written key list with the table in both directions: each listed key must
    // have one row, and the number of distinct ids leaves no room for a row whose key is not
    // listed.
    void every_key_is_one_row() {
        const TableSettings settings;
        QCOMPARE(kAllKeys.size(), 100);
        // The set drops duplicates, so a key pasted twice into the list, or two constants with the
        // same text, would give fewer than 100 here even though the list size still matched.
        QCOMPARE(QSet<QString>(kAllKeys.begin(), kAllKeys.end()).size(), 100);
        QHash<QString, int> seen;
        // Counts how many rows carry each id. The first use of an id inserts a zero, which is then
        // raised to 1.
        for (const SettingsCategory& category : settings.definitions())
            for (const SettingsRow& row : category.rows)
                ++seen[row.id];
        // A key without a row gives 0 and a repeated one gives 2 or more, so both fail, and the
        // message names the key.
        for (const QString& key : kAllKeys)
            QVERIFY2(seen.value(key) == 1, qPrintable(key));
        // Apart from the keys only the two shared separator ids remain.
        QCOMPARE(seen.size(), 102);
        // 100 keys, 7 rows with an empty id and 4 with the id S::SEPARATOR add up to the 111 rows
        // counted in the first test.
        QCOMPARE(seen.value(QString()), 7);
        QCOMPARE(seen.value(S::SEPARATOR), 4);
        // This separator has a key of its own, so it counts among the 100 keys and not among the
        // shared ids. It is the twelfth separator, next to the 7 + 4 above.
        QCOMPARE(settings.get_type(S::SOURCE_ENCRYPTION_SEPARATOR), S::SEPARATOR);
    }

    // Ties the spelling of the keys to their meaning: the part before the first dot must be a
    // known group, and is_secret_key() must agree with the type given in the row.
    void key_form_and_secrets() {
        const TableSettings settings;
        QStringList secrets;
        for (const QString& key : kAllKeys) {
            // Takes the text before the first dot, so "WebsocketEventSource.password!" yields
            // "WebsocketEventSource".
            const QString group = key.section(u'.', 0, 0);
            QVERIFY2(QStringList({"Application", "Pomodoro", "WebsocketEventSource", "Source",
                                  "Integration", "FileEventSource", "Logger"})
                         .contains(group),
                     qPrintable(key));
            if (is_secret_key(key))
                secrets << key;
            const QString type = settings.get_type(key);
            // Works both ways: a key recognised as secret must have the type "secret" or "key",
            // and a row of one of those types must have a key that is recognised as secret.
            QCOMPARE(type == u"secret" || type == u"key", is_secret_key(key));
        }
        // The order follows kAllKeys, since the keys were collected while walking that list.
        // Moving these entries there means reordering them here.
        QCOMPARE(secrets, QStringList({S::WEBSOCKETEVENTSOURCE_PASSWORD,
                                       S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN,
                                       S::SOURCE_ENCRYPTION_KEY, S::SOURCE_ENCRYPTION_KEY_CACHE}));
        // The text of a key can differ from its constant: this one lacks the word "notification".
        // The literal pins the actual string, so a tidy-up based on the constant's name would
        // fail.
        QCOMPARE(S::POMODORO_END_OF_WORK_NOTIFICATION_EXPLANATION,
                 QStringLiteral("Pomodoro.end_of_work_explanation"));
        // The exclamation mark belongs to the key string itself and must be kept wherever the key
        // is spelled out.
        QCOMPARE(S::WEBSOCKETEVENTSOURCE_PASSWORD,
                 QStringLiteral("WebsocketEventSource.password!"));
    }

    // The map has one entry per distinct id, so the 111 rows shrink to 102 entries, with the
    // separators that share an id falling together.
    void defaults_map() {
        const TableSettings settings;
        QCOMPARE(settings.defaults().size(), 102);
        // The fallback "x" tells an entry with an empty default from an absent entry: if the id
        // were missing from the map, value() would return "x" and the comparison would fail.
        QCOMPARE(settings.defaults().value(QString(), "x"), QString());
        QCOMPARE(settings.defaults().value(S::SEPARATOR, "x"), QString());
        QCOMPARE(settings.defaults().value(S::SOURCE_ENCRYPTION_SEPARATOR, "x"), QString());
        QCOMPARE(settings.get(S::POMODORO_DEFAULT_WORK_DURATION), QStringLiteral("1500"));
        QCOMPARE(settings.get(S::WEBSOCKETEVENTSOURCE_USERNAME), LOCAL_USER_IDENTITY);
        QCOMPARE(settings.get(S::APPLICATION_AUDIO_OUTPUT), QStringLiteral("#none"));
        // An option is written as "key:label", and the stored value is the key alone. Here "#none"
        // is the default and the text after the colon is its label.
        QCOMPARE(*settings.get_configuration(S::APPLICATION_AUDIO_OUTPUT),
                 QStringList({"#none:No audio outputs detected"}));
    }

    // Guards the hand-written rows against slips: known types, choice defaults among the
    // choices, numeric defaults inside their limits, and shapes of the other options.
    void rows_are_consistent() {
        const TableSettings settings;
        for (const SettingsCategory& category : settings.definitions()) {
            for (const SettingsRow& row : category.rows) {
                // The category is part of the message because the shared separator ids occur in
                // several rows and would not tell which one failed.
                const QString what = category.name + u' ' + row.id;
                QVERIFY2(kTypes.contains(row.type), qPrintable(what));
                // These checks must come before the dereferences below, since options is used
                // through a pointer and value is an optional.
                QVERIFY2(row.options, qPrintable(what));
                QVERIFY2(row.visibility, qPrintable(what));
                QVERIFY2(row.value.has_value(), qPrintable(what));
                const QString value = *row.value;
                const QStringList& options = *row.options;
                if (row.type == u"choice") {
                    QStringList keys;
                    // Cuts each choice at its first colon, because the default is stored without
                    // the label: "#none:No audio outputs detected" is compared as "#none".
                    for (const QString& option : options)
                        keys << option.section(u':', 0, 0);
                    QVERIFY2(keys.contains(value), qPrintable(what));
                } else if (row.type == u"int" || row.type == u"duration") {
                    // Numeric rows hold exactly a minimum and a maximum, in that order. The size
                    // is checked first because the next lines index both entries.
                    QCOMPARE(options.size(), 2);
                    bool ok_min = false, ok_max = false, ok_value = false;
                    const int minimum = options[0].toInt(&ok_min);
                    const int maximum = options[1].toInt(&ok_max);
                    const int v = value.toInt(&ok_value);
                    // toInt() returns 0 for text that is no number, so without the flags a
                    // mistyped limit could pass as a plausible zero.
                    QVERIFY2(ok_min && ok_max && ok_value, qPrintable(what));
                    // Both limits are inclusive, so a default equal to the minimum or the maximum
                    // is accepted.
                    QVERIFY2(minimum <= v && v <= maximum, qPrintable(what));
                } else if (row.type == u"separator" || row.type == u"button") {
                    QVERIFY2(value.isEmpty(), qPrintable(what));
                    // One comparison covers both types: a separator must have no display name, and
                    // a button must have one.
                    QVERIFY2(row.display_name.isEmpty() == (row.type == u"separator"),
                             qPrintable(what));
                } else if (row.type == u"bool") {
                    // Booleans are stored as the words "True" and "False" with a capital letter.
                    // The visibility rules compare with "True", so a default of "true" would count
                    // as off.
                    QVERIFY2(value == u"True" || value == u"False", qPrintable(what));
                } else if (row.type != u"keyvalue" && row.type != u"file" && row.type != u"label") {
                    // What remains here are the plain types such as "str", "email", "font" or
                    // "secret", which take no options. The three types excluded above may carry
                    // some, for example the "*.txt" pattern of a file row.
                    QVERIFY2(options.isEmpty(), qPrintable(what));
                }
            }
        }
        QCOMPARE(settings.get_configuration(S::APPLICATION_THEME)->size(), 17);
        QCOMPARE(*settings.get_configuration(S::WEBSOCKETEVENTSOURCE_DELETE_ACCOUNT),
                 QStringList({"warning"}));
        QCOMPARE(*settings.get_configuration(S::INTEGRATION_FLATPAK_COMMAND_LABEL),
                 QStringList({"copyable"}));
        QCOMPARE(*settings.get_configuration(S::FILEEVENTSOURCE_FILENAME), QStringList({"*.txt"}));
    }

    // Compares texts literally, including quotes, line breaks and blanks, so that rewrapping a
    // string in the table does not alter what it says unnoticed.
    void texts_kept_exactly() {
        const TableSettings settings;
        QCOMPARE(settings.get_display_name(S::APPLICATION_SHOW_CLICK_HERE_HINT),
                 QStringLiteral("Show \"Click here\" hint"));
        QCOMPARE(settings.get_display_name(S::APPLICATION_COMPLETED_TUTORIAL_STEPS),
                 QStringLiteral("Completed tutrial steps"));
        // A display name of one blank is not the same as an empty one; compare the callbacks row
        // below, whose name really is empty.
        QCOMPARE(settings.get_display_name(S::POMODORO_SERIES_EXPLANATION), QStringLiteral(" "));
        QCOMPARE(settings.get(S::POMODORO_SERIES_EXPLANATION),
                 QStringLiteral("In the series mode Larkwell will start next planned\npomodoro "
                                "in the same work item automatically."));
        QCOMPARE(settings.get_display_name(S::INTEGRATION_CALLBACKS), QString());
        QVERIFY(settings.get(S::INTEGRATION_CALLBACKS_LABEL)
                    .startsWith("You can run a program for every event in the system.\n"));
        // Only the frame is fixed: exactly two lines, the start of the first and the end of the
        // second. The text between them can change without failing the test.
        const QStringList rest = settings.get(S::APPLICATION_REST_SOUND_COPYRIGHT).split(u'\n');
        QCOMPARE(rest.size(), 2);
        QVERIFY(rest[0].startsWith("Embedded music - \"Velunna ("));
        QVERIFY(rest[1].endsWith(">, CC-BY-NC-ND"));
        QCOMPARE(settings.get(S::WEBSOCKETEVENTSOURCE_URL),
                 QStringLiteral("ws://127.0.0.1:8888/ws"));
    }

    // Each row gives a directory and the two paths expected from it, written with forward slashes;
    // the test converts them to the platform's form.
    void file_defaults_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("log_file");
        QTest::addColumn<QString>("data_file");

        QTest::newRow("absolute") << "/home/u"
                                  << "/home/u/larkwell.log"
                                  << "/home/u/larkwell-data.txt";
        // A directory that already ends in a slash must not lead to a doubled one.
        QTest::newRow("trailing separator") << "/tmp/x/"
                                            << "/tmp/x/larkwell.log"
                                            << "/tmp/x/larkwell-data.txt";
        QTest::newRow("relative") << "rel/dir"
                                  << "rel/dir/larkwell.log"
                                  << "rel/dir/larkwell-data.txt";
        // An empty directory gives the bare file name. A leading slash here would turn it into a
        // path at the root.
        QTest::newRow("empty") << ""
                               << "larkwell.log"
                               << "larkwell-data.txt";
        QTest::newRow("not there") << "/no/such/place"
                                   << "/no/such/place/larkwell.log"
                                   << "/no/such/place/larkwell-data.txt";
    }
    void file_defaults() {
        QFETCH(QString, dir);
        QFETCH(QString, log_file);
        QFETCH(QString, data_file);
        // The same directory serves for data and logs, so a mix-up of the two would go unseen
        // here; the next test uses different ones to catch it.
        const TableSettings settings(dir + QStringLiteral(""), dir);
        QCOMPARE(settings.get(S::LOGGER_FILENAME), QDir::toNativeSeparators(log_file));
        QCOMPARE(settings.get(S::FILEEVENTSOURCE_FILENAME), QDir::toNativeSeparators(data_file));
        // Building the defaults must only join text. If construction created the directory, this
        // check would fail after the "not there" row.
        QVERIFY(!QDir(QStringLiteral("/no/such/place")).exists());
    }

    void data_and_logs_directories_are_separate() {
        const TableSettings settings(QStringLiteral("/d"), QStringLiteral("/l"));
        QCOMPARE(settings.get(S::FILEEVENTSOURCE_FILENAME),
                 QDir::toNativeSeparators("/d/larkwell-data.txt"));
        QCOMPARE(settings.get(S::LOGGER_FILENAME), QDir::toNativeSeparators("/l/larkwell.log"));
    }

    // The expected values follow three separate rules, and the rows mix session and flag so that
    // each rule can be told apart from the others.
    void desktop_dependent_rows_data() {
        QTest::addColumn<QString>("session"); // XDG_SESSION_DESKTOP, "-" for unset
        QTest::addColumn<int>("wayland");     // -1 not given, 0 false, 1 true
        QTest::addColumn<QString>("timer_ui_mode");
        QTest::addColumn<QString>("show_window_title");
        QTest::addColumn<QString>("quit_on_close");
        QTest::addColumn<bool>("window_rows_shown");

        // With neither input given, the window rows are shown and both boolean defaults are
        // "False". The flag -1 leads to an empty optional and not to false.
        QTest::newRow("unset, no flag") << "-" << -1 << "focus"
                                        << "False"
                                        << "False" << true;
        QTest::newRow("KDE, not wayland") << "KDE" << 0 << "focus"
                                          << "False"
                                          << "False" << true;
        QTest::newRow("KDE, wayland") << "KDE" << 1 << "focus"
                                      << "True"
                                      << "False" << false;
        // GNOME turns on the window title and quitting on close even without Wayland. The session
        // is matched in lower case here and as a part of "ubuntu:GNOME" in the next row.
        QTest::newRow("GNOME, x11") << "gnome" << 0 << "focus"
                                    << "True"
                                    << "True" << true;
        QTest::newRow("ubuntu:GNOME, wayland") << "ubuntu:GNOME" << 1 << "focus"
                                               << "True"
                                               << "True" << false;
        // i3 and Hyprland get "keep" as the timer mode. The sway row below expects "focus", so the
        // rule covers particular sessions and not tiling desktops in general.
        QTest::newRow("i3") << "i3" << -1 << "keep"
                            << "False"
                            << "False" << true;
        QTest::newRow("Hyprland, wayland") << "Hyprland" << 1 << "keep"
                                           << "True"
                                           << "False" << false;
        QTest::newRow("sway, wayland") << "sway" << 1 << "focus"
                                       << "True"
                                       << "False" << false;
    }
    void desktop_dependent_rows() {
        QFETCH(QString, session);
        QFETCH(int, wayland);
        QFETCH(bool, window_rows_shown);
        QFETCH(QString, timer_ui_mode);
        QFETCH(QString, show_window_title);
        QFETCH(QString, quit_on_close);
        FakeEnvironment env;
        if (session != u"-")
            env.set(QStringLiteral("XDG_SESSION_DESKTOP"), session);
        // Stays empty for -1, so that "not given" reaches the constructor as a case of its own; 0
        // becomes false and 1 becomes true.
        std::optional<bool> flag;
        if (wayland >= 0)
            flag = wayland == 1;
        // The optional lets the object be constructed inside the inner block and still be read
        // after the override has ended there.
        std::optional<TableSettings> settings;
        {
            EnvironmentOverride guard(env);
            settings.emplace(QStringLiteral("/d"), QStringLiteral("/l"), flag);
        }
        // Computed once, at construction: the session read afterwards does not matter.
        QCOMPARE(settings->get(S::APPLICATION_TIMER_UI_MODE), timer_ui_mode);
        QCOMPARE(settings->get(S::APPLICATION_SHOW_WINDOW_TITLE), show_window_title);
        QCOMPARE(settings->get(S::APPLICATION_QUIT_ON_CLOSE), quit_on_close);
        // Visibility values can be compared, so the row is checked for the very rule it holds
        // instead of calling it with some values.
        const Visibility expected = window_rows_shown ? _always_show : _never_show;
        QVERIFY(settings->_get_row(S::APPLICATION_ALWAYS_ON_TOP).visibility == expected);
        QVERIFY(settings->_get_row(S::APPLICATION_SHOW_WINDOW_TITLE).visibility == expected);
    }

    // Shows that the callbacks row shares the registry's live list of events, so classes
    // registered after the settings were built still turn up as options.
    void integration_callbacks_follow_the_registry() {
        const auto registered = make_emitter<TableSettings>();
        const TableSettings& settings = *registered;
        const SettingsOptions options = settings.get_configuration(S::INTEGRATION_CALLBACKS);
        // Compares addresses, not contents: a copy with equal entries would pass a content check
        // but would miss later registrations.
        QCOMPARE(options.get(), event_registry::get_all_events().get());
        QVERIFY(options->contains(QStringLiteral("TableSettings.BeforeSettingsChanged")));
        // Must run before the LateEmitter below is created, and no earlier test in this program
        // may create one, or the name would already be present.
        QVERIFY(!options->contains(QStringLiteral("LateEmitter.WentOnline")));
        auto late = make_emitter<LateEmitter>();
        // Reads the options from the row itself, on the object built before LateEmitter. last()
        // relies on the callbacks row closing the Integration category.
        QVERIFY(settings.get_settings(QStringLiteral("Integration"))
                    .last()
                    .options->contains(QStringLiteral("LateEmitter.WentOnline")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsTable)
#include "tst_settings_table.moc"
