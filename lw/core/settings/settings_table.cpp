// The declarative table of every setting: its type, caption, default, options and visibility
// rule, in the order the settings editor shows them.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/environment.h"

#include <QDir>

namespace lw {

namespace {

// Builds one row of the table. The default is text whatever the type, so a number is written
// "1500" and a flag is kTrue or kFalse. The meaning of the options depends on the type: two limits
// for a number or a duration, "value:text" entries for a choice, name patterns for a file, and a
// single word such as "warning" or "copyable" on some buttons and labels. The first four arguments
// are all strings, so two of them swapped would still compile.
SettingsRow row(const QString& id, const QString& type, const QString& display_name,
                const QString& default_value, QStringList options = {},
                Visibility visibility = _always_show) {
    // The options are always wrapped in a new list, even an empty one, so a row made here never
    // has a null pointer. Copies of the row point to the same list, and a caller can put another
    // list in its place, as integration() does.
    return SettingsRow{id,
                       type,
                       display_name,
                       default_value,
                       std::make_shared<QStringList>(std::move(options)),
                       visibility};
}

// A separator is an ordinary row without caption or default.
// MockSettings::get_displayed_settings() leaves it out because of its type, not its id, so it
// makes no difference there that many separators have no id and that those in audio() share one.
// The visibility rule lets a line disappear together with the rows it divides, as in connection().
SettingsRow separator(const QString& id = QString(), Visibility visibility = _always_show) {
    return row(id, S::SEPARATOR, QString(), QString(), {}, visibility);
}

// Writes the two limits in the form that settings_bounds() reads back: whole numbers as text, the
// minimum at position 0 and the maximum at position 1. range(1, 7200) gives {"1", "7200"}. Neither
// function compares the limits, so the caller must pass the smaller one first.
QStringList range(int minimum, int maximum) {
    return {QString::number(minimum), QString::number(maximum)};
}

// A directory and a file name joined as a native path, without probing the disk.
QString join_path(const QString& directory, const QString& file_name) {
    // Without a directory the result is the bare file name. Adding the slash anyway would turn
    // "larkwell.log" into "/larkwell.log", a file in the root directory.
    if (directory.isEmpty())
        return file_name;
    // Converting to forward slashes first means that one test for a trailing slash is enough. On
    // Windows "C:\logs\" becomes "C:/logs/" and gets no second slash, while "C:\logs" gets the
    // missing one; both end as "C:\logs\larkwell.log". The root "/" also stays a single slash.
    QString path = QDir::fromNativeSeparators(directory);
    if (!path.endsWith(u'/'))
        path += u'/';
    return QDir::toNativeSeparators(path + file_name);
}

// The type names are plain text that other code compares with its own literals, so the compiler
// does not notice when a spelling here drifts from one there. These constants are also initialised
// at run time like other file-level objects: a static object in another source file that built the
// table from its own initialiser could run before them and read strings that do not exist yet.
const QString kBool = QStringLiteral("bool");
const QString kStr = QStringLiteral("str");
const QString kEmail = QStringLiteral("email");
const QString kInt = QStringLiteral("int");
const QString kDuration = QStringLiteral("duration");
const QString kChoice = QStringLiteral("choice");
const QString kFile = QStringLiteral("file");
const QString kFont = QStringLiteral("font");
const QString kLabel = QStringLiteral("label");
// MockSettings::get_displayed_settings() looks for the literal "button" to leave these rows out of
// its list. With another spelling here the buttons would be listed as if they were settings.
const QString kButton = QStringLiteral("button");
// This name and kKey below decide what is masked in the debug log of
// MockSettings::get_displayed_settings(). A row that holds a password, a token or a key needs one
// of the two types; as kStr its value would be logged in full.
const QString kSecret = QStringLiteral("secret");
const QString kKey = QStringLiteral("key");
const QString kShortcuts = QStringLiteral("shortcuts");
const QString kKeyValue = QStringLiteral("keyvalue");

// A flag is stored as one of these two texts, capital letter included. The MockSettings
// constructor writes the same "False" as a literal of its own, so the spelling has to stay the
// same in both places.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
// All patterns stand in one string, divided by semicolons, so the options of a sound file row hold
// one entry and not three.
const QString kSoundFiles = QStringLiteral("*.wav;*.mp3;*.m4a");

// The credits of the rest music shipped as qrc:/sound/Velunna.m4a, the same as in
// resources/CREDITS.txt: a piece synthesised for Larkwell (scripts/make-sounds.sh).
const QString kRestMusicAttribution =
    QStringLiteral("Embedded music - \"Velunna (LWM-0001)\", (C) Larkwell contributors\n"
                   "<https://larkwell.org>, CC-BY-NC-ND");

// Describes what the integration commands do with an event's data: a shell-like split into
// arguments without a shell, then the placeholders of each argument.
const QString kCallbacksHelp = QStringLiteral(
    "You can run a program for every event in the system.\n"
    "The command is split into arguments the way a shell would, but no shell runs it.\n"
    "In each argument {name} is replaced with the event's parameter of that name,\n"
    "{workitem.get_name()} or {backlog.get_uid()} with the name or uid of an item it carries,\n"
    "{event} with the name of the event and {dir()} with the list of available parameters.\n"
    "Write {{ and }} for literal braces. Examples:\n"
    "$ espeak \"Deleted {workitem.get_name()}\"\n"
    "$ echo \"Received {event}, available data: {dir()}\"");

// The default of a choice is the part of an entry before the colon, as with "ask", "last" and
// "WARNING", and not the text the user reads. parse_settings_choice() accepts exactly one colon in
// an entry, so a colon that belongs to the value or the text must be written "$$". The log file is
// the one default here that depends on the machine, through the directory passed in.
QList<SettingsRow> general(const QString& default_logs_dir) {
    // Rows with _never_show are settings like the others, with a type and a default, but without a
    // line in the editor. Removing such a row because nobody sees it would also remove the default
    // of, for example, the ignored updates or the last version.
    return {
        row(S::POMODORO_DEFAULT_WORK_DURATION, kDuration, QStringLiteral("Default work duration"),
            QStringLiteral("1500"), range(1, 7200)),
        row(S::POMODORO_DEFAULT_REST_DURATION, kDuration, QStringLiteral("Default rest duration"),
            QStringLiteral("300"), range(1, 3600)),
        row(S::APPLICATION_HIDE_COMPLETED, kBool, QStringLiteral("Hide completed items"), kFalse,
            {}, _never_show),
        separator(),
        row(S::APPLICATION_FEATURE_TAGS, kBool, QStringLiteral("Display #tags"), kTrue),
        row(S::APPLICATION_DEFAULT_WORKITEM_CATEGORY, kChoice, QStringLiteral("For new work items"),
            QStringLiteral("ask"),
            {QStringLiteral("ask:Ask for a group"),
             QStringLiteral("none:Create as uncategorized")}),
        row(S::APPLICATION_DEFAULT_BACKLOG_CATEGORY, kChoice, QStringLiteral("For new backlogs"),
            QStringLiteral("last"),
            {QStringLiteral("last:Use the last grouping method"),
             QStringLiteral("none:Do not use grouping")}),
        separator(),
        row(S::APPLICATION_CHECK_UPDATES, kBool, QStringLiteral("Check for updates"), kTrue, {},
            _hide_for_sandbox),
        row(S::APPLICATION_IGNORED_UPDATES, kStr, QStringLiteral("Ignored updates"), QString(), {},
            _never_show),
        row(S::APPLICATION_SINGLETON, kBool, QStringLiteral("Single Larkwell instance"), kTrue, {},
            _hide_for_sandbox),
        row(S::APPLICATION_HIDE_ON_AUTOSTART, kBool, QStringLiteral("Hide on autostart"), kTrue),
        separator(),
        row(S::APPLICATION_SHORTCUTS, kShortcuts, QStringLiteral("Shortcuts"),
            QStringLiteral("{}")),
        row(S::APPLICATION_ENABLE_TEAMS, kBool, QStringLiteral("Enable teams functionality"),
            kFalse, {}, _never_show),
        row(S::APPLICATION_SHOW_TUTORIAL, kBool, QStringLiteral("Show tutorial on start"), kTrue,
            {}, _never_show),
        row(S::APPLICATION_COMPLETED_TUTORIAL_STEPS, kStr,
            QStringLiteral("Completed tutrial steps"), QString(), {}, _never_show),
        separator(),
        row(S::LOGGER_LEVEL, kChoice, QStringLiteral("Log level"), QStringLiteral("WARNING"),
            {QStringLiteral("ERROR:Errors only"), QStringLiteral("WARNING:Errors and warnings"),
             QStringLiteral("DEBUG:Verbose (use it for troubleshooting)")}),
        row(S::LOGGER_FILENAME, kFile, QStringLiteral("Log filename"),
            join_path(default_logs_dir, QStringLiteral("larkwell.log"))),
        row(S::APPLICATION_IGNORE_KEYRING_ERRORS, kBool, QStringLiteral("Ignore keyring errors"),
            kFalse, {}, _never_show),
        row(S::APPLICATION_FEATURE_CONNECT, kBool, QStringLiteral("Enable Connect feature"), kFalse,
            {}, _never_show),
        row(S::APPLICATION_FEATURE_KEYRING, kBool, QStringLiteral("Enable Keyring feature"), kFalse,
            {}, _never_show),
        row(S::APPLICATION_WORK_SUMMARY_SETTINGS, kStr, QStringLiteral("Work Summary UI settings"),
            QStringLiteral("{}"), {}, _never_show),
        row(S::APPLICATION_LAST_VERSION, kStr, QStringLiteral("Last Larkwell version"),
            QStringLiteral("0.0.1"), {}, _never_show),
        row(S::APPLICATION_SELECTED_CATEGORY, kStr,
            QStringLiteral("Selected workitem group category"), QString(), {}, _never_show),
    };
}

// The caption "N = " refers to the "[N]" in the text of the choice above it, so the two rows have
// to stay together and change together. The limits of N are 1 and 100, with 4 as the default.
QList<SettingsRow> series_and_breaks() {
    // A label row has nothing to edit: the text it shows is its default value, and the caption is
    // a single space. The explanations therefore stand directly after the switch or the duration
    // they describe, and moving one of those means moving its label too.
    return {
        row(S::POMODORO_LONG_BREAK_ALGORITHM, kChoice, QStringLiteral("Take a long break"),
            QStringLiteral("simple"),
            {QStringLiteral("simple:After [N] completed pomodoros"),
             QStringLiteral("never:Never (let me decide)")}),
        row(S::POMODORO_LONG_BREAK_EACH, kInt, QStringLiteral("N = "), QStringLiteral("4"),
            range(1, 100), _show_for_simple_long_breaks),
        row(S::POMODORO_LONG_BREAK_FOCUS, kDuration, QStringLiteral("X = "), QStringLiteral("5400"),
            range(1, 86400), _show_for_smart_long_breaks),
        row(S::POMODORO_LONG_BREAK_WITHIN, kDuration, QStringLiteral("Y = "),
            QStringLiteral("7200"), range(1, 86400), _show_for_smart_long_breaks),
        separator(),
        row(S::POMODORO_START_NEXT_AUTOMATICALLY, kBool, QStringLiteral("Work in series"), kFalse),
        row(S::POMODORO_SERIES_EXPLANATION, kLabel, QStringLiteral(" "),
            QStringLiteral("In the series mode Larkwell will start next planned\n"
                           "pomodoro in the same work item automatically.")),
        separator(),
        row(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, kBool, QStringLiteral("Fullscreen breaks"),
            kTrue),
        row(S::POMODORO_END_OF_WORK_NOTIFICATIONS, kBool, QStringLiteral("Notify before break"),
            kTrue),
        row(S::POMODORO_END_OF_WORK_NOTIFICATION_DURATION, kDuration,
            QStringLiteral("Notification lead time"), QStringLiteral("60"), range(1, 7200),
            _show_if_end_of_work_notifications_are_enabled),
        row(S::POMODORO_END_OF_WORK_NOTIFICATION_EXPLANATION, kLabel, QStringLiteral(" "),
            QStringLiteral("Get notified to wrap up your work. This is especially\n"
                           "handy when fullscreen breaks are enabled.")),
    };
}

// Holds the rows of all data sources side by side and leaves it to the visibility rules to pick
// those that fit the chosen source. A rule gets the values of its own category only, at least from
// MockSettings::get_displayed_settings(), so a row whose rule looks at the source type or the
// sign-in state belongs in this list. The part before the colon, such as "local", is what gets
// stored; a new name for it would no longer match values saved earlier, nor the default argument
// of the MockSettings constructor.
QList<SettingsRow> connection(const QString& default_data_dir) {
    // The buttons stand in the table to get a place and a visibility rule; they have no default
    // because there is no value to keep. The refresh token and the key cache are the reverse case,
    // values without a line in the editor. Both still have the secret type, so that code which
    // masks by type covers them should they ever be shown. The data file default comes from
    // default_data_file(), so that the path has one definition.
    return {
        row(S::SOURCE_FULLNAME, kStr, QStringLiteral("User full name"),
            QStringLiteral("Local User"), {}, _never_show),
        row(S::SOURCE_TYPE, kChoice, QStringLiteral("Data source"), QStringLiteral("local"),
            {QStringLiteral("local:Local file (offline)"),
             QStringLiteral("hosted-main:Larkwell Cloud (EXPERIMENTAL)"),
             QStringLiteral("websocket:Self-hosted server (EXPERIMENTAL)"),
             QStringLiteral("ephemeral:Ephemeral (in-memory, for testing purposes)")}),
        row(S::SOURCE_IGNORE_ERRORS, kBool, QStringLiteral("Ignore errors"), kTrue),
        row(S::SOURCE_IGNORE_INVALID_SEQUENCE, kBool, QStringLiteral("Ignore invalid sequences"),
            kTrue),
        separator(QString(), _hide_for_ephemeral_source),
        row(S::FILEEVENTSOURCE_FILENAME, kFile, QStringLiteral("Data file"),
            default_data_file(default_data_dir), {QStringLiteral("*.txt")}, _show_for_file_source),
        row(S::FILEEVENTSOURCE_WATCH_CHANGES, kBool, QStringLiteral("Watch changes"), kFalse, {},
            _show_for_file_source),
        row(S::FILEEVENTSOURCE_REPAIR, kButton, QStringLiteral("Repair"), QString(), {},
            _show_for_file_source),
        row(S::FILEEVENTSOURCE_COMPRESS, kButton, QStringLiteral("Compress"), QString(), {},
            _show_for_file_source),
        row(S::WEBSOCKETEVENTSOURCE_URL, kStr, QStringLiteral("Server URL"),
            QStringLiteral("ws://127.0.0.1:8888/ws"), {}, _show_for_custom_websocket_source),
        row(S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, kChoice, QStringLiteral("Authentication"),
            QStringLiteral("google"),
            {QStringLiteral("basic:Simple username and password"),
             QStringLiteral("google:Google account (more secure)")},
            _show_for_websocket_source),
        row(S::WEBSOCKETEVENTSOURCE_USERNAME, kEmail, QStringLiteral("User email"),
            LOCAL_USER_IDENTITY, {}, _show_for_basic_auth),
        row(S::WEBSOCKETEVENTSOURCE_CONSENT, kBool, QStringLiteral("Consent for this username"),
            kFalse, {}, _never_show),
        row(S::WEBSOCKETEVENTSOURCE_PASSWORD, kSecret, QStringLiteral("Password"), QString(), {},
            _show_for_basic_auth),
        row(S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN, kSecret, QStringLiteral("OAuth Refresh Token"),
            QString(), {}, _never_show),
        row(S::WEBSOCKETEVENTSOURCE_AUTHENTICATE, kButton, QStringLiteral("Sign in"), QString(), {},
            _show_if_signed_out),
        row(S::WEBSOCKETEVENTSOURCE_LOGOUT, kButton, QStringLiteral("Sign out"), QString(), {},
            _show_if_signed_in),
        row(S::WEBSOCKETEVENTSOURCE_DELETE_ACCOUNT, kButton, QStringLiteral("Delete my account"),
            QString(), {QStringLiteral("warning")}, _show_if_signed_in),
        separator(S::SOURCE_ENCRYPTION_SEPARATOR),
        row(S::SOURCE_ENCRYPTION_ENABLED, kBool, QStringLiteral("End-to-end encryption"), kFalse,
            {}, _show_when_encryption_is_optional),
        row(S::SOURCE_ENCRYPTION_KEY, kKey, QStringLiteral("End-to-end encryption key"), QString(),
            {}, _show_when_encryption_is_enabled),
        row(S::SOURCE_ENCRYPTION_KEY_CACHE, kSecret, QStringLiteral("Encryption key cache"),
            QString(), {}, _never_show),
    };
}

// Some defaults and rules here depend on the desktop session, so two machines can have different
// tables. On GNOME "Quit on close" starts as True, elsewhere as False. The focus window title
// starts as True on GNOME or Wayland. Under a tiling window manager the window is kept as it is
// when the timer starts; otherwise it switches to focus mode. These are defaults only: a value the
// user has stored is not touched here.
QList<SettingsRow> appearance(bool is_wayland) {
    // Read once: the table follows the session the program started in.
    const bool gnome = _is_gnome();
    // The rule is picked while the table is built and does not look at any setting. On Wayland
    // "Always on top" and "Focus window title" get _never_show, yet the title row keeps its
    // default of True there, since hiding a row does not change its value.
    const Visibility unless_wayland = is_wayland ? _never_show : _always_show;
    // The default background image is a path into the resources compiled into the program, marked
    // by the leading ":/", so it needs no file on disk. The rows for the image and for the
    // gradient follow the header background choice above them through their rules. The window
    // sizes, the splitter and the last selected backlog are remembered state, which is why they
    // are hidden but still have defaults for the first start.
    return {
        row(S::APPLICATION_TIMER_UI_MODE, kChoice, QStringLiteral("When timer starts"),
            _is_tiling_wm() ? QStringLiteral("keep") : QStringLiteral("focus"),
            {QStringLiteral("keep:Keep application window as-is"),
             QStringLiteral("focus:Switch to focus mode"),
             QStringLiteral("minimize:Hide application window")}),
        row(S::APPLICATION_ALWAYS_ON_TOP, kBool, QStringLiteral("Always on top"), kFalse, {},
            unless_wayland),
        row(S::APPLICATION_FOCUS_FLAVOR, kChoice, QStringLiteral("Focus bar flavor"),
            QStringLiteral("minimal"),
            {QStringLiteral("classic:Classic (with buttons)"),
             QStringLiteral("minimal:Minimalistic (with context menu)")}),
        row(S::APPLICATION_TRAY_ICON_FLAVOR, kChoice, QStringLiteral("Tray icon flavor"),
            QStringLiteral("classic-dark"),
            {QStringLiteral("thin-light:Thin, light background"),
             QStringLiteral("thin-dark:Thin, dark background"),
             QStringLiteral("classic-light:Classic, light background"),
             QStringLiteral("classic-dark:Classic, dark background")}),
        row(S::APPLICATION_SHOW_WINDOW_TITLE, kBool, QStringLiteral("Focus window title"),
            gnome || is_wayland ? kTrue : kFalse, {}, unless_wayland),
        row(S::APPLICATION_THEME, kChoice, QStringLiteral("Theme"), QStringLiteral("auto"),
            {QStringLiteral("auto:Detect automatically (Default)"), QStringLiteral("light:Light"),
             QStringLiteral("very-light:Very light"),
             QStringLiteral("very-light-dark-focus:Very light w/dark focus"),
             QStringLiteral("dark:Dark"), QStringLiteral("very-dark:Very dark"),
             QStringLiteral("mixed:Mixed dark & light"), QStringLiteral("reddit:Reddit light"),
             QStringLiteral("reddit-dark-focus:Reddit light w/dark focus"),
             QStringLiteral("desert:Desert"), QStringLiteral("beach:Beach volley"),
             QStringLiteral("terra:Terra"), QStringLiteral("motel:Motel"),
             QStringLiteral("lime:Sneakers"), QStringLiteral("resort:Sea resort"),
             QStringLiteral("purple:Purple rain"), QStringLiteral("highlight:Highlight")}),
        row(S::APPLICATION_QUIT_ON_CLOSE, kBool, QStringLiteral("Quit on close"),
            gnome ? kTrue : kFalse),
        row(S::APPLICATION_SHOW_MAIN_MENU, kBool, QStringLiteral("Show main menu"), kFalse),
        row(S::APPLICATION_SHOW_STATUS_BAR, kBool, QStringLiteral("Show status bar"), kFalse, {},
            _never_show),
        row(S::APPLICATION_SHOW_TOOLBAR, kBool, QStringLiteral("Show toolbar"), kTrue),
        row(S::APPLICATION_SHOW_LEFT_TOOLBAR, kBool, QStringLiteral("Show left toolbar"), kTrue),
        row(S::APPLICATION_SHOW_TRAY_ICON, kBool, QStringLiteral("Show tray icon"), kTrue),
        row(S::APPLICATION_EYECANDY_TYPE, kChoice, QStringLiteral("Header background"),
            QStringLiteral("gradient"),
            {QStringLiteral("default:Default"), QStringLiteral("image:Image"),
             QStringLiteral("gradient:Gradient")}),
        row(S::APPLICATION_EYECANDY_IMAGE, kFile, QStringLiteral("Background image"),
            QStringLiteral(":/img/bg.jpg"), {QStringLiteral("*.png;*.jpg;*.svg")},
            _show_for_image_eyecandy),
        row(S::APPLICATION_EYECANDY_GRADIENT, kChoice, QStringLiteral("Color scheme"),
            QStringLiteral("StarWine"), {QStringLiteral("StarWine:StarWine")},
            _show_for_gradient_eyecandy),
        row(S::APPLICATION_EYECANDY_GRADIENT_GENERATE, kButton, QStringLiteral("Surprise me!"),
            QString(), {}, _show_for_gradient_eyecandy),
        row(S::APPLICATION_WINDOW_WIDTH, kInt, QStringLiteral("Main window width"),
            QStringLiteral("700"), range(5, 5000), _never_show),
        row(S::APPLICATION_WINDOW_HEIGHT, kInt, QStringLiteral("Main window height"),
            QStringLiteral("500"), range(5, 5000), _never_show),
        row(S::APPLICATION_WINDOW_SPLITTER_WIDTH, kInt, QStringLiteral("Splitter width"),
            QStringLiteral("200"), range(0, 5000), _never_show),
        row(S::APPLICATION_BACKLOGS_VISIBLE, kBool, QStringLiteral("Show backlogs"), kTrue, {},
            _never_show),
        row(S::APPLICATION_USERS_VISIBLE, kBool, QStringLiteral("Show users"), kFalse, {},
            _never_show),
        row(S::APPLICATION_LAST_SELECTED_BACKLOG, kStr, QStringLiteral("Last selected backlog"),
            QString(), {}, _never_show),
        row(S::APPLICATION_TABLE_ROW_HEIGHT, kInt, QStringLiteral("Table row height"),
            QStringLiteral("30"), range(0, 5000), _never_show),
        row(S::APPLICATION_SHOW_CLICK_HERE_HINT, kBool, QStringLiteral("Show \"Click here\" hint"),
            kTrue, {}, _never_show),
    };
}

// Each font is stored as two separate settings, a family and a size, so one can change without the
// other and code that applies a font has to read both. The sizes are whole numbers with a lower
// limit of 3; the title may go up to 72, the main font up to 48.
QList<SettingsRow> fonts() {
    return {
        row(S::APPLICATION_FONT_MAIN_FAMILY, kFont, QStringLiteral("Main font family"),
            QStringLiteral("Noto Sans")),
        row(S::APPLICATION_FONT_MAIN_SIZE, kInt, QStringLiteral("Main font size"),
            QStringLiteral("10"), range(3, 48)),
        row(S::APPLICATION_FONT_HEADER_FAMILY, kFont, QStringLiteral("Title font family"),
            QStringLiteral("Noto Sans")),
        row(S::APPLICATION_FONT_HEADER_SIZE, kInt, QStringLiteral("Title font size"),
            QStringLiteral("24"), range(3, 72)),
    };
}

// Alarm, rest, ticking and notification sounds repeat one pattern: a switch, then a file and a
// volume whose shared rule is named after that switch. A new sound needs all three rows and a rule
// of its own. The volumes are percentages written without the sign, from 0 to 100, and the
// defaults differ: 100 for the alarm and the notification, 66 for the rest music, 50 for the
// ticking.
QList<SettingsRow> audio() {
    // The default sounds are "qrc:" addresses, the URL form of a resource inside the program,
    // unlike the ":/" path of the background image. The rest sound has an extra label with the
    // credits of the shipped music and its own rule, _show_if_velunna. Whoever replaces that music
    // has to change the default file, the credits text and the rule together. The output device
    // starts with the single entry "#none", which is also its default.
    return {
        row(S::APPLICATION_PLAY_ALARM_SOUND, kBool, QStringLiteral("Play alarm sound"), kTrue),
        row(S::APPLICATION_ALARM_SOUND_FILE, kFile, QStringLiteral("Alarm sound file"),
            QStringLiteral("qrc:/sound/bell.m4a"), {kSoundFiles}, _show_if_play_alarm_enabled),
        row(S::APPLICATION_ALARM_SOUND_VOLUME, kInt, QStringLiteral("Alarm volume %"),
            QStringLiteral("100"), range(0, 100), _show_if_play_alarm_enabled),
        separator(S::SEPARATOR),
        row(S::APPLICATION_PLAY_REST_SOUND, kBool, QStringLiteral("Play \"rest\" sound"), kTrue),
        row(S::APPLICATION_REST_SOUND_FILE, kFile, QStringLiteral("\"Rest\" sound file"),
            QStringLiteral("qrc:/sound/Velunna.m4a"), {kSoundFiles}, _show_if_play_rest_enabled),
        row(S::APPLICATION_REST_SOUND_COPYRIGHT, kLabel, QStringLiteral("Copyright"),
            kRestMusicAttribution, {}, _show_if_velunna),
        row(S::APPLICATION_REST_SOUND_VOLUME, kInt, QStringLiteral("Rest volume %"),
            QStringLiteral("66"), range(0, 100), _show_if_play_rest_enabled),
        separator(S::SEPARATOR),
        row(S::APPLICATION_PLAY_TICK_SOUND, kBool, QStringLiteral("Play ticking sound"), kTrue),
        row(S::APPLICATION_TICK_SOUND_FILE, kFile, QStringLiteral("Ticking sound file"),
            QStringLiteral("qrc:/sound/tick.m4a"), {kSoundFiles}, _show_if_play_tick_enabled),
        row(S::APPLICATION_TICK_SOUND_VOLUME, kInt, QStringLiteral("Ticking volume %"),
            QStringLiteral("50"), range(0, 100), _show_if_play_tick_enabled),
        separator(S::SEPARATOR),
        row(S::APPLICATION_PLAY_NOTIFICATION_SOUND, kBool,
            QStringLiteral("Play notification sound"), kTrue),
        row(S::APPLICATION_NOTIFICATION_SOUND_FILE, kFile,
            QStringLiteral("Notification sound file"), QStringLiteral("qrc:/sound/knock.m4a"),
            {kSoundFiles}, _show_if_play_notification_enabled),
        row(S::APPLICATION_NOTIFICATION_SOUND_VOLUME, kInt, QStringLiteral("Notification volume %"),
            QStringLiteral("100"), range(0, 100), _show_if_play_notification_enabled),
        separator(S::SEPARATOR),
        row(S::APPLICATION_AUDIO_OUTPUT, kChoice, QStringLiteral("Output device"),
            QStringLiteral("#none"), {QStringLiteral("#none:No audio outputs detected")}),
    };
}

// The callbacks row is made first, as a variable, because row() always creates a list of its own
// and the pointer to it has to be exchanged before the row goes into the result. The new pointer
// leads to the registry's own list, so code that holds this row should only read its options.
QList<SettingsRow> integration() {
    SettingsRow callbacks =
        row(S::INTEGRATION_CALLBACKS, kKeyValue, QString(), QStringLiteral("{}"));
    // The live registry list, not a copy: emitters created later add their keys to the choices.
    callbacks.options = event_registry::get_all_events();
    // The elements of a braced list are copied into the QList. That does no harm to the callbacks
    // row: copying a row copies the pointer and not the list behind it, so the row in the result
    // still follows the registry. The command the user has to run is a label of its own, apart
    // from the explanation, and carries the option "copyable".
    return {
        row(S::INTEGRATION_CALLBACKS_LABEL, kLabel, QString(), kCallbacksHelp),
        row(S::INTEGRATION_FLATPAK_SPAWN, kBool,
            QStringLiteral("Prefix commands with flatpak-spawn --host"), kTrue, {},
            _show_for_flatpak),
        row(S::INTEGRATION_FLATPAK_SPAWN_LABEL, kLabel, QString(),
            QStringLiteral("IMPORTANT: To run commands on the host (outside of Flatpak sandbox) "
                           "you have to check\nthe above checkbox and then grant Larkwell access "
                           "to dbus. This has a major impact\non the sandbox security, so do this "
                           "only when strictly necessary."),
            {}, _show_for_flatpak),
        row(S::INTEGRATION_FLATPAK_COMMAND_LABEL, kLabel, QString(),
            QStringLiteral("$ flatpak override --user --talk-name=org.freedesktop.Flatpak "
                           "org.larkwell.Larkwell"),
            {QStringLiteral("copyable")}, _show_for_flatpak),
        std::move(callbacks),
    };
}

} // namespace

// Stands outside the unnamed namespace so that other source files can ask for the same path that
// connection() uses as the default. The directory "/home/u" gives "/home/u/larkwell-data.txt", and
// an empty directory gives the bare name. Nothing is created or checked on disk.
QString default_data_file(const QString& default_data_dir) {
    return join_path(default_data_dir, QStringLiteral("larkwell-data.txt"));
}

// Puts the categories together in a list, which keeps their order. Each call builds new rows and
// asks about the desktop again, so two tables share nothing but the event list behind the
// callbacks row. A new setting has to be added to one of the functions called here. The choice of
// category matters beyond the looks, because a visibility rule may need the values of the rows
// next to it.
QList<SettingsCategory> AbstractSettings::_build_definitions(const QString& default_data_dir,
                                                             const QString& default_logs_dir,
                                                             bool is_wayland) {
    return {
        {QStringLiteral("General"), general(default_logs_dir)},
        {QStringLiteral("Series and breaks"), series_and_breaks()},
        {QStringLiteral("Connection"), connection(default_data_dir)},
        {QStringLiteral("Appearance"), appearance(is_wayland)},
        {QStringLiteral("Fonts"), fonts()},
        {QStringLiteral("Audio"), audio()},
        {QStringLiteral("Integration"), integration()},
    };
}

} // namespace lw
