#pragma once

#include "lw/core/base/value.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/settings/settings_visibility.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lw {

/// The identity of the user of the local and in-memory sources, and the default of
/// `WebsocketEventSource.username`; while it stands there, the user counts as signed out.
/// Written into every data file: it can never change.
inline const QString LOCAL_USER_IDENTITY = QStringLiteral("user@local.host");

/// The names of all settings. A key is a group, a dot and a lower-case name; a key that ends in
/// "!" names a secret. `SEPARATOR` is the type of the separator rows, not a key.
namespace S {

inline const QString SEPARATOR = QStringLiteral("separator");

inline const QString POMODORO_DEFAULT_WORK_DURATION =
    QStringLiteral("Pomodoro.default_work_duration");
inline const QString POMODORO_DEFAULT_REST_DURATION =
    QStringLiteral("Pomodoro.default_rest_duration");
inline const QString APPLICATION_HIDE_COMPLETED = QStringLiteral("Application.hide_completed");
inline const QString APPLICATION_FEATURE_TAGS = QStringLiteral("Application.feature_tags");
inline const QString APPLICATION_DEFAULT_WORKITEM_CATEGORY =
    QStringLiteral("Application.default_workitem_category");
inline const QString APPLICATION_DEFAULT_BACKLOG_CATEGORY =
    QStringLiteral("Application.default_backlog_category");
inline const QString APPLICATION_CHECK_UPDATES = QStringLiteral("Application.check_updates");
inline const QString APPLICATION_IGNORED_UPDATES = QStringLiteral("Application.ignored_updates");
inline const QString APPLICATION_SINGLETON = QStringLiteral("Application.singleton");
inline const QString APPLICATION_HIDE_ON_AUTOSTART =
    QStringLiteral("Application.hide_on_autostart");
inline const QString APPLICATION_SHORTCUTS = QStringLiteral("Application.shortcuts");
inline const QString APPLICATION_ENABLE_TEAMS = QStringLiteral("Application.enable_teams");
inline const QString APPLICATION_SHOW_TUTORIAL = QStringLiteral("Application.show_tutorial");
inline const QString APPLICATION_COMPLETED_TUTORIAL_STEPS =
    QStringLiteral("Application.completed_tutorial_steps");
inline const QString LOGGER_LEVEL = QStringLiteral("Logger.level");
inline const QString LOGGER_FILENAME = QStringLiteral("Logger.filename");
inline const QString APPLICATION_IGNORE_KEYRING_ERRORS =
    QStringLiteral("Application.ignore_keyring_errors");
inline const QString APPLICATION_FEATURE_CONNECT = QStringLiteral("Application.feature_connect");
inline const QString APPLICATION_FEATURE_KEYRING = QStringLiteral("Application.feature_keyring");
inline const QString APPLICATION_WORK_SUMMARY_SETTINGS =
    QStringLiteral("Application.work_summary_settings");
inline const QString APPLICATION_LAST_VERSION = QStringLiteral("Application.last_version");
inline const QString APPLICATION_SELECTED_CATEGORY =
    QStringLiteral("Application.selected_category");
inline const QString POMODORO_LONG_BREAK_ALGORITHM =
    QStringLiteral("Pomodoro.long_break_algorithm");
inline const QString POMODORO_LONG_BREAK_EACH = QStringLiteral("Pomodoro.long_break_each");
inline const QString POMODORO_LONG_BREAK_FOCUS = QStringLiteral("Pomodoro.long_break_focus");
inline const QString POMODORO_LONG_BREAK_WITHIN = QStringLiteral("Pomodoro.long_break_within");
inline const QString POMODORO_START_NEXT_AUTOMATICALLY =
    QStringLiteral("Pomodoro.start_next_automatically");
inline const QString POMODORO_SERIES_EXPLANATION = QStringLiteral("Pomodoro.series_explanation");
inline const QString APPLICATION_FULL_SCREEN_NOTIFICATIONS =
    QStringLiteral("Application.full_screen_notifications");
inline const QString POMODORO_END_OF_WORK_NOTIFICATIONS =
    QStringLiteral("Pomodoro.end_of_work_notifications");
inline const QString POMODORO_END_OF_WORK_NOTIFICATION_DURATION =
    QStringLiteral("Pomodoro.end_of_work_notification_duration");
inline const QString POMODORO_END_OF_WORK_NOTIFICATION_EXPLANATION =
    QStringLiteral("Pomodoro.end_of_work_explanation");
inline const QString SOURCE_FULLNAME = QStringLiteral("Source.fullname");
inline const QString SOURCE_TYPE = QStringLiteral("Source.type");
inline const QString SOURCE_IGNORE_ERRORS = QStringLiteral("Source.ignore_errors");
inline const QString SOURCE_IGNORE_INVALID_SEQUENCE =
    QStringLiteral("Source.ignore_invalid_sequence");
inline const QString FILEEVENTSOURCE_FILENAME = QStringLiteral("FileEventSource.filename");
inline const QString FILEEVENTSOURCE_WATCH_CHANGES =
    QStringLiteral("FileEventSource.watch_changes");
inline const QString FILEEVENTSOURCE_REPAIR = QStringLiteral("FileEventSource.repair");
inline const QString FILEEVENTSOURCE_COMPRESS = QStringLiteral("FileEventSource.compress");
inline const QString WEBSOCKETEVENTSOURCE_URL = QStringLiteral("WebsocketEventSource.url");
inline const QString WEBSOCKETEVENTSOURCE_AUTH_TYPE =
    QStringLiteral("WebsocketEventSource.auth_type");
inline const QString WEBSOCKETEVENTSOURCE_USERNAME =
    QStringLiteral("WebsocketEventSource.username");
inline const QString WEBSOCKETEVENTSOURCE_CONSENT = QStringLiteral("WebsocketEventSource.consent");
inline const QString WEBSOCKETEVENTSOURCE_PASSWORD =
    QStringLiteral("WebsocketEventSource.password!");
inline const QString WEBSOCKETEVENTSOURCE_REFRESH_TOKEN =
    QStringLiteral("WebsocketEventSource.refresh_token!");
inline const QString WEBSOCKETEVENTSOURCE_AUTHENTICATE =
    QStringLiteral("WebsocketEventSource.authenticate");
inline const QString WEBSOCKETEVENTSOURCE_LOGOUT = QStringLiteral("WebsocketEventSource.logout");
inline const QString WEBSOCKETEVENTSOURCE_DELETE_ACCOUNT =
    QStringLiteral("WebsocketEventSource.delete_account");
inline const QString SOURCE_ENCRYPTION_SEPARATOR = QStringLiteral("Source.encryption_separator");
inline const QString SOURCE_ENCRYPTION_ENABLED = QStringLiteral("Source.encryption_enabled");
inline const QString SOURCE_ENCRYPTION_KEY = QStringLiteral("Source.encryption_key!");
inline const QString SOURCE_ENCRYPTION_KEY_CACHE = QStringLiteral("Source.encryption_key_cache!");
inline const QString APPLICATION_TIMER_UI_MODE = QStringLiteral("Application.timer_ui_mode");
inline const QString APPLICATION_ALWAYS_ON_TOP = QStringLiteral("Application.always_on_top");
inline const QString APPLICATION_FOCUS_FLAVOR = QStringLiteral("Application.focus_flavor");
inline const QString APPLICATION_TRAY_ICON_FLAVOR = QStringLiteral("Application.tray_icon_flavor");
inline const QString APPLICATION_SHOW_WINDOW_TITLE =
    QStringLiteral("Application.show_window_title");
inline const QString APPLICATION_THEME = QStringLiteral("Application.theme");
inline const QString APPLICATION_QUIT_ON_CLOSE = QStringLiteral("Application.quit_on_close");
inline const QString APPLICATION_SHOW_MAIN_MENU = QStringLiteral("Application.show_main_menu");
inline const QString APPLICATION_SHOW_STATUS_BAR = QStringLiteral("Application.show_status_bar");
inline const QString APPLICATION_SHOW_TOOLBAR = QStringLiteral("Application.show_toolbar");
inline const QString APPLICATION_SHOW_LEFT_TOOLBAR =
    QStringLiteral("Application.show_left_toolbar");
inline const QString APPLICATION_SHOW_TRAY_ICON = QStringLiteral("Application.show_tray_icon");
inline const QString APPLICATION_EYECANDY_TYPE = QStringLiteral("Application.eyecandy_type");
inline const QString APPLICATION_EYECANDY_IMAGE = QStringLiteral("Application.eyecandy_image");
inline const QString APPLICATION_EYECANDY_GRADIENT =
    QStringLiteral("Application.eyecandy_gradient");
inline const QString APPLICATION_EYECANDY_GRADIENT_GENERATE =
    QStringLiteral("Application.eyecandy_gradient_generate");
inline const QString APPLICATION_WINDOW_WIDTH = QStringLiteral("Application.window_width");
inline const QString APPLICATION_WINDOW_HEIGHT = QStringLiteral("Application.window_height");
inline const QString APPLICATION_WINDOW_SPLITTER_WIDTH =
    QStringLiteral("Application.window_splitter_width");
inline const QString APPLICATION_BACKLOGS_VISIBLE = QStringLiteral("Application.backlogs_visible");
inline const QString APPLICATION_USERS_VISIBLE = QStringLiteral("Application.users_visible");
inline const QString APPLICATION_LAST_SELECTED_BACKLOG =
    QStringLiteral("Application.last_selected_backlog");
inline const QString APPLICATION_TABLE_ROW_HEIGHT = QStringLiteral("Application.table_row_height");
inline const QString APPLICATION_SHOW_CLICK_HERE_HINT =
    QStringLiteral("Application.show_click_here_hint");
inline const QString APPLICATION_FONT_MAIN_FAMILY = QStringLiteral("Application.font_main_family");
inline const QString APPLICATION_FONT_MAIN_SIZE = QStringLiteral("Application.font_main_size");
inline const QString APPLICATION_FONT_HEADER_FAMILY =
    QStringLiteral("Application.font_header_family");
inline const QString APPLICATION_FONT_HEADER_SIZE = QStringLiteral("Application.font_header_size");
inline const QString APPLICATION_PLAY_ALARM_SOUND = QStringLiteral("Application.play_alarm_sound");
inline const QString APPLICATION_ALARM_SOUND_FILE = QStringLiteral("Application.alarm_sound_file");
inline const QString APPLICATION_ALARM_SOUND_VOLUME =
    QStringLiteral("Application.alarm_sound_volume");
inline const QString APPLICATION_PLAY_REST_SOUND = QStringLiteral("Application.play_rest_sound");
inline const QString APPLICATION_REST_SOUND_FILE = QStringLiteral("Application.rest_sound_file");
inline const QString APPLICATION_REST_SOUND_COPYRIGHT =
    QStringLiteral("Application.rest_sound_copyright");
inline const QString APPLICATION_REST_SOUND_VOLUME =
    QStringLiteral("Application.rest_sound_volume");
inline const QString APPLICATION_PLAY_TICK_SOUND = QStringLiteral("Application.play_tick_sound");
inline const QString APPLICATION_TICK_SOUND_FILE = QStringLiteral("Application.tick_sound_file");
inline const QString APPLICATION_TICK_SOUND_VOLUME =
    QStringLiteral("Application.tick_sound_volume");
inline const QString APPLICATION_PLAY_NOTIFICATION_SOUND =
    QStringLiteral("Application.play_notification_sound");
inline const QString APPLICATION_NOTIFICATION_SOUND_FILE =
    QStringLiteral("Application.notification_sound_file");
inline const QString APPLICATION_NOTIFICATION_SOUND_VOLUME =
    QStringLiteral("Application.notification_sound_volume");
inline const QString APPLICATION_AUDIO_OUTPUT = QStringLiteral("Application.audio_output");
inline const QString INTEGRATION_CALLBACKS_LABEL = QStringLiteral("Integration.callbacks_label");
inline const QString INTEGRATION_FLATPAK_SPAWN = QStringLiteral("Integration.flatpak_spawn");
inline const QString INTEGRATION_FLATPAK_SPAWN_LABEL =
    QStringLiteral("Integration.flatpak_spawn_label");
inline const QString INTEGRATION_FLATPAK_COMMAND_LABEL =
    QStringLiteral("Integration.flatpak_command_label");
inline const QString INTEGRATION_CALLBACKS = QStringLiteral("Integration.callbacks");

/// What a reset that the user asks for keeps (the settings dialog's Reset, "--reset"): the
/// data file, whether it is encrypted, its passphrase, its cached key and the keyring feature
/// that makes them readable. Without them the next start would open another data file, or
/// append clear text to an encrypted one, or could not read it at all.
inline const QStringList KEPT_BY_RESET = {FILEEVENTSOURCE_FILENAME, SOURCE_ENCRYPTION_ENABLED,
                                          SOURCE_ENCRYPTION_KEY, SOURCE_ENCRYPTION_KEY_CACHE,
                                          APPLICATION_FEATURE_KEYRING};

/// What "Restore Defaults" after a start that failed on the data file keeps: the encryption as
/// `KEPT_BY_RESET`, but not the data file. After any other failure it keeps `KEPT_BY_RESET`.
inline const QStringList KEPT_BY_STARTUP_RESTORE = {
    SOURCE_ENCRYPTION_ENABLED, SOURCE_ENCRYPTION_KEY, SOURCE_ENCRYPTION_KEY_CACHE,
    APPLICATION_FEATURE_KEYRING};

} // namespace S

/// The default data file (`FileEventSource.filename`) of settings whose data lie in
/// `default_data_dir`.
QString default_data_file(const QString& default_data_dir);

/// The choices or limits of a settings row. One list, shared by the table and everyone who reads
/// it, so that a store can refill it in place; integer limits are held as decimal texts.
using SettingsOptions = std::shared_ptr<QStringList>;

/// One row of the settings table. Rows are replaced whole, never changed in place.
struct SettingsRow {
    /// The key (an `S` member), or the id of a separator: "", "separator" or a key of its own.
    QString id;
    /// One of "bool", "str", "email", "int", "duration", "choice", "file", "font", "label",
    /// "button", "secret", "key", "shortcuts", "keyvalue", "separator".
    QString type;
    QString display_name;
    /// In the table the row's default; in the rows of `get_settings` the current value, which
    /// may be null.
    std::optional<QString> value;
    SettingsOptions options;
    Visibility visibility = _always_show;
};

/// A page of the settings table: its name and its rows in order.
struct SettingsCategory {
    QString name;
    QList<SettingsRow> rows;
};

/// The settings of the program: the declarative table of every setting with its defaults,
/// the derived answers the rest of the program asks for, and the Before/After change events.
/// Stores (in memory, the platform's settings) supply where values live.
///
/// Every comparison of setting values is exact: a flag is on only when it is "True".
class AbstractSettings : public AbstractEventEmitter {
public:
    /// Builds the table for this environment (desktop session, sandbox, `is_wayland`); the
    /// defaults of the log and data files lie in the two directories.
    AbstractSettings(const QString& default_data_dir, const QString& default_logs_dir,
                     CallbackInvoker callback_invoker,
                     std::optional<bool> is_wayland = std::nullopt);
    ~AbstractSettings() override;

    /// Hands one handler call to this settings' invoker.
    void invoke_callback(const Handler& fn, const Params& params) const;
    /// The invoker that other emitters take over from the settings.
    CallbackInvoker callback_invoker() const { return _callback_invoker; }

    // --- What each store supplies ---

    /// Stores the values (key to text; none stores a null value). BeforeSettingsChanged runs
    /// before anything is stored, AfterSettingsChanged once everything is; both carry
    /// `old_values` (each changed key to its value before) and `new_values` (`values` itself).
    virtual void set(const Params& values, bool force_fire = false) = 0;
    /// `set`, for a caller that must know whether the values were stored before it goes on (the
    /// settings dialog's Save and Apply): true when every value of `values` is stored once it
    /// returns. False when the store could not keep them: it has told the user why, and the
    /// settings keep their earlier values. A store that stores within `set` needs no more.
    virtual bool set_now(const Params& values) {
        set(values);
        return true;
    }
    /// True when a value is stored for the key; a default alone does not count.
    virtual bool is_set(const QString& name) const = 0;
    /// The stored value, else the current default; null for a stored null. A LookupError for a
    /// key that has neither.
    virtual std::optional<QString> get_optional(const QString& name) const = 0;
    /// Removes every stored value, secrets included; emits nothing.
    virtual void clear() = 0;
    /// `clear`, except that the stored values of the keys in `kept` (plain or secret) stay as
    /// they are; emits nothing. An IoError when the store cannot save the change; the settings
    /// then stay as they were.
    virtual void clear_keeping(const QStringList& kept) = 0;
    /// For the question and the result of a reset: a paragraph that says which stored secrets a
    /// reset in this run leaves as they are, since their store is not used in this run; empty
    /// when a reset treats them as every other setting.
    virtual QString reset_keyring_note() const { return {}; }
    /// Where the values are kept, for the user.
    virtual QString location() const = 0;
    virtual bool is_keyring_enabled() const = 0;
    /// The theme that "auto" stands for on this platform.
    virtual QString get_auto_theme() const = 0;
    virtual void init_audio_outputs() = 0;
    virtual void init_gradients() = 0;
    virtual void init_fonts() = 0;
    virtual void init_appearance() = 0;
    virtual void init_network_access() = 0;

    // --- Derived answers, computed from `get` on every call ---

    /// `get_optional` with a null value read as the empty text.
    QString get(const QString& name) const { return get_optional(name).value_or(QString()); }
    /// The acting user's identity: the local identity for the local and in-memory sources.
    QString get_username() const;
    bool is_team_supported() const;
    bool is_remote_source() const;
    QString get_fullname() const;
    /// Seconds; a ValueError when the stored text is not a decimal number.
    double get_work_duration() const;
    double get_rest_duration() const;
    bool is_e2e_encryption_enabled() const;
    /// `Application.theme`, with "auto" resolved through `get_auto_theme`.
    QString get_theme() const;
    /// Calls `clear()`: run-time defaults stay.
    void reset_to_defaults();
    /// The reset that a user asks for: `clear_keeping(S::KEPT_BY_RESET)`, silent.
    void reset_keeping_data_access() { clear_keeping(S::KEPT_BY_RESET); }

    // --- The table ---

    QStringList get_categories() const;
    /// The rows of a category with the current value in place of the default (the empty text
    /// for separators; null for a secret that the store cannot read now); options and rules
    /// are the table's own. A LookupError for an unknown category.
    QList<SettingsRow> get_settings(const QString& category) const;
    /// The first row with that id, in table order; a LookupError "Invalid option <id>" when
    /// there is none.
    const SettingsRow& _get_row(const QString& option_id) const;
    QString get_type(const QString& option_id) const { return _get_row(option_id).type; }
    QString get_display_name(const QString& option_id) const {
        return _get_row(option_id).display_name;
    }
    /// The row's own options list: changing it changes the table.
    SettingsOptions get_configuration(const QString& option_id) const {
        return _get_row(option_id).options;
    }
    /// Makes the first row with that id never shown.
    void hide(const QString& option_id);
    /// Puts `row` in place of the first row with that id (the settings editor renames the
    /// sign-out row this way).
    void replace_row(const QString& option_id, SettingsRow row);
    /// Changes the default of one key at run time (the table's own default field stays). A
    /// LookupError for a key without a default, before anything changes.
    void update_default(const QString& name, const QString& value);

    const QList<SettingsCategory>& definitions() const { return _definitions; }
    /// Row id to default, one entry per distinct id (separator ids map to the empty text).
    const QHash<QString, QString>& defaults() const { return _defaults; }

protected:
    /// The value that `get_settings` shows: `get_optional`, unless the store cannot read the
    /// value now without asking the user (a locked or missing keyring), which it shows as null.
    virtual std::optional<QString> _shown_value(const QString& name) const {
        return get_optional(name);
    }
    /// The current default of a key; a LookupError for a key the table does not have.
    QString _default_of(const QString& name) const;

    QList<SettingsCategory> _definitions;
    QHash<QString, QString> _defaults;

private:
    std::pair<qsizetype, qsizetype> _find_row(const QString& option_id) const;
    static QList<SettingsCategory> _build_definitions(const QString& default_data_dir,
                                                      const QString& default_logs_dir,
                                                      bool is_wayland);
};

/// Makes sure the directory that will hold `filename` exists, with every missing ancestor; the
/// file itself is not created. An IoError when a directory cannot be made.
void prepare_file_for_writing(const QString& filename);

} // namespace lw
