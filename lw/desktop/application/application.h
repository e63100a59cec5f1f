#pragma once

#include "lw/core/sources/abstract_event_source.h"
#include "lw/desktop/application/command_line.h"
#include "lw/desktop/application/self_test.h"
#include "lw/desktop/application/theme.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "lw/qt/connectivity/app_version.h"

#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lw {

class Actions;
class Heartbeat;
class IntegrationExecutor;
class Keyring;
class QtSettings;
class QtTimer;
class ReleaseCheck;
class SettingsCommands;
class SettingsReactions;
class SingleInstanceGuard;
class SourceReports;
class EventSourceHolder;

namespace events {
/// Emitted by the application when the release check finds a newer release: {current, latest
/// (version texts), changelog}.
inline const QString NewReleaseAvailable = QStringLiteral("NewReleaseAvailable");
} // namespace events

/// The program's one application object: the Qt widgets application and an event emitter
/// (AfterFontsChanged, NewReleaseAvailable, handlers always on the GUI thread). Its constructor
/// reads the command line, chooses the settings profile and owns, for the life of the process,
/// the settings store, the cryptograph, the source holder, the heartbeat and the integration
/// executor; it applies the theme and fonts, guards against a second instance, reacts to
/// settings changes and starts every new event source. The release check (`ReleaseCheck`), the
/// settings dialog's commands (`SettingsCommands`) and the telling of what the sources report
/// (`SourceReports`) are classes of their own that it owns.
///
/// The orderly exit of the constructor (another instance: 3) throws `ExitRequest`, which the
/// start-up guard (`run_startup`) turns into the exit code. "--help" and "--version" never reach
/// it: the guard answers them before it is made.
class Application : public QApplication, public AbstractApplication, public ReplayFailureHandler {
    Q_OBJECT
public:
    static constexpr ClassName<Application> CLASS_NAME{u"Application"};

    /// Seams for tests; the program passes none but `tray_available` and `self_test_factory`.
    struct Options {
        /// The keyring of the settings store (the platform's when null).
        std::shared_ptr<Keyring> keyring;
        /// The single-instance socket (`SingleInstanceGuard::default_server_name()` when
        /// empty).
        QString single_instance_name;
        /// The testing profile's key ("demo pad" when empty; also LW_TESTING_KEY).
        QString testing_key;
        /// Makes the self-test that "--e2e" runs; the program's entry point gives it. Without
        /// it "--e2e" fails the start.
        SelfTestFactory self_test_factory;
        /// Whether the desktop shows tray icons now (a StatusNotifier host or a system tray);
        /// asked wherever a window would be hidden into the tray. The program's entry point
        /// gives `QSystemTrayIcon::isSystemTrayAvailable`; without it the start fails.
        std::function<bool()> tray_available;
    };

    Application(int& argc, char** argv, Options options = {});
    ~Application() override;

    /// Every event reaches its receiver through here: a failure that a receiver lets out goes
    /// to the global exception handler, so none crosses the event loop.
    bool notify(QObject* receiver, QEvent* event) override;

    // --- Mode queries: read the arguments at every call ---
    bool is_e2e_mode() const;
    bool is_screenshot_mode() const;
    bool is_testing_mode() const;
    /// Started with "--autostart" while `Application.hide_on_autostart` and the tray icon are on
    /// and the desktop has a tray to hold the icon.
    bool is_hide_on_start() const;
    /// Whether the desktop shows tray icons now (`Options::tray_available`).
    bool is_tray_available() const { return _options.tray_available(); }
    Profile profile() const { return profile_of(arguments()); }

    // --- Accessors ---
    std::shared_ptr<AbstractSettings> get_settings() const override;
    const std::shared_ptr<QtSettings>& get_qt_settings() const { return _settings; }
    std::shared_ptr<EventSourceHolder> get_source_holder() const override;
    QFont get_main_font() const { return _font_main; }
    QFont get_header_font() const override { return _font_header; }
    int get_row_height() const { return _row_height; }
    std::shared_ptr<Heartbeat> get_heartbeat() const override { return _heartbeat; }
    const std::shared_ptr<IntegrationExecutor>& get_integration_executor() const {
        return _integration_executor;
    }
    const SemanticVersion& current_version() const { return *_current_version; }
    const CryptographPtr& get_cryptograph() const { return _cryptograph; }
    /// The self-test of the end-to-end profile; null in the other profiles.
    SelfTest* self_test() const { return _self_test.get(); }

    // --- Logging and versions ---
    QString _get_versions() const;
    void _initialize_logger();

    // --- Event sources ---
    /// Requests the first source; "Source type <type> not supported" passes to the caller.
    void initialize_source();
    /// The data file named by the settings is a folder: `SourceReports::bad_file_for_file_source`.
    void bad_file_for_file_source() override;
    void _on_source_changed(const Params& params);
    /// What the sources report is told by this.
    SourceReports& source_reports() { return *_source_reports; }

    // --- Single instance ---
    /// True when another instance of this user answered (it has just been woken).
    bool is_another_instance_running();

    // --- Themes and fonts ---
    QHash<QString, QString> get_theme_variables() const override;
    ThemeVariables get_ordered_theme_variables() const;
    QString get_icon_theme() const;
    bool is_dark_theme() const;
    /// Reads the theme afresh: the style sheet, the icon theme, the fonts, and the palette of
    /// every open settings dialog.
    void refresh_theme_and_fonts();
    /// Gives a dialog and its widgets the theme's colours: a dark theme's palette, or under a
    /// light theme the platform's. The style sheet colours the main windows by name; a dialog
    /// follows its palette.
    void apply_theme_palette(QWidget& dialog) const;
    int _auto_resize();

    // --- Upgrade and release check ---
    void _check_upgrade();
    ReleaseCheck& release_check() { return *_release_check; }

    // --- Settings ---
    /// Restores the profile's settings to their defaults, keeping what an encrypted data file
    /// needs (`S::KEPT_BY_RESET`). A settings file that cannot be saved is told in a warning
    /// box, and nothing is reset.
    void reset_settings();

    // --- Actions ---
    static void define_actions(Actions& actions);
    void quit_local();
    /// Opens a new settings dialog over the active window, with the six button actions below;
    /// it is deleted when closed.
    void show_settings_dialog();
    /// Opens a new about window over the active window.
    void show_about();
    /// Opens a new import wizard over the source holder and the active window; it imports into
    /// whatever source is current when the import runs.
    void show_import_wizard();
    /// Opens a new export wizard on the current source over the active window; while there is
    /// no source or it still loads, says so in a box titled "Export" instead.
    void show_export_wizard();
    /// Opens the Groups window over the active window, or raises the one that is open.
    void show_categories();
    /// Opens a new statistics window over the active window, on the current source.
    void show_stats();
    /// Opens a new work summary window over the active window, on the current source.
    void show_work_summary();
    /// Calls `open` with the current source when its data can be read; otherwise (no source
    /// yet, or one that still loads) tells so in an information box titled `title` and opens
    /// nothing. For the windows that read the data.
    void open_over_data(const QString& title, const std::function<void(const SourcePtr&)>& open);
    void toggle_toolbar(bool state);

    // --- Errors ---
    /// The global handler of failures that nothing caught: one ERROR record with the trace,
    /// the "Unexpected error" box, and on Open the prefilled issue report.
    void on_exception(const std::exception& error);

    /// The commands of the settings dialog's buttons.
    SettingsCommands& settings_commands() { return *_settings_commands; }

Q_SIGNALS:
    /// The first start after a version change; carries the version that ran before, as text.
    void upgraded(const QString& from_version);
    /// A later instance of the program was started and woke this one.
    void another_instance_launched();

private:
    void _choose_profile();
    /// Says, in a box once the event loop runs and in the log, that the log file cannot be
    /// written, naming the setting and `cause`; `at_start`: the log goes to the standard error
    /// stream, else it stays where it went before.
    void _log_file_unavailable(const QString& cause, bool at_start);
    void _initialize_fonts();
    QString _testing_key() const;

    Options _options;
    std::optional<SemanticVersion> _current_version;
    std::shared_ptr<Heartbeat> _heartbeat;
    std::optional<QString> _embedded_font_family;
    bool _embedded_font_added = false; // once per process: a theme change adds no second copy
    std::shared_ptr<QtSettings> _settings;
    CryptographPtr _cryptograph;
    QFont _font_header;
    QFont _font_main;
    int _row_height = 0;
    /// A log set-up has installed its destinations in this process (a file, or the standard
    /// error stream in its place).
    bool _logging_installed = false;
    std::shared_ptr<QtTimer> _upgrade_timer;
    std::unique_ptr<ReleaseCheck> _release_check;
    std::unique_ptr<SettingsCommands> _settings_commands;
    std::shared_ptr<EventSourceHolder> _source_holder;
    std::unique_ptr<SourceReports> _source_reports;
    std::shared_ptr<IntegrationExecutor> _integration_executor;
    std::unique_ptr<SettingsReactions> _reactions;
    SingleInstanceGuard* _instance_guard = nullptr;

    std::unique_ptr<SelfTest> _self_test;
};

} // namespace lw
