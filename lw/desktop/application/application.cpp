/*
 * Builds the application object and ties together the parts that live as long as it does. The
 * constructor's order matters: the profile yields the settings, the settings decide the log and
 * the cryptograph, and the source holder takes the settings and the cryptograph. Later work
 * arrives by events: settings changes go to the reactions, and a changed source goes to
 * `_on_source_changed`, which starts it. Construction requests no source itself;
 * `initialize_source` does. Exceptions that escape while Qt delivers an event end in `notify`, as
 * an exit or a report.
 */
#include "lw/desktop/application/application.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/events/anchor.h"
#include "lw/core/import_export/integration_executor.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/desktop/application/exception_report.h"
#include "lw/desktop/application/log_setup.h"
#include "lw/desktop/application/release_check.h"
#include "lw/desktop/application/settings_check.h"
#include "lw/desktop/application/settings_commands.h"
#include "lw/desktop/application/settings_reactions.h"
#include "lw/desktop/application/single_instance.h"
#include "lw/desktop/application/source_producers.h"
#include "lw/desktop/application/source_reports.h"
#include "lw/desktop/application/upgrade.h"
#include "lw/desktop/connectivity/desktop_strategies.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/lazy_icon.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/adapters/screen_fit.h"
#include "lw/qt/adapters/url_opener.h"
#include "lw/qt/connectivity/heartbeat.h"
#include "lw/qt/connectivity/source_heartbeat_adapter.h"
#include "resources/resource_bundle.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QStandardPaths>
#include <QWidget>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.application"));
    return log;
}

const QString DESKTOP_FILE_NAME = QStringLiteral("app.larkwell.Larkwell");
const QString DEFAULT_TESTING_KEY = QStringLiteral("demo pad");

// Settings are kept as text, and just this exact spelling counts as true: "true" or "1" reads as
// false.
bool is_true(const QString& value) {
    return value == u"True";
}

// The whole text has to be a number: "12" passes, while "12pt", "12.5" or an empty value throws,
// with the key and the value in the message.
int whole_number_setting(const AbstractSettings& settings, const QString& key) {
    bool ok = false;
    const int value = settings.get(key).toInt(&ok);
    if (!ok)
        throw ValueError(
            QStringLiteral("The setting %1 is not a whole number: %2").arg(key, settings.get(key)));
    return value;
}

/// What the user reads when an integration command could not be run for an event.
QString integration_failure_text(const QString& key, const QString& command,
                                 const QString& message) {
    // One `arg` call fills in the three texts, so a "%1" inside the user's command or the message
    // is not taken for another place marker. Chained calls would replace it. The message goes to
    // the second place and the command to the third, unlike the parameter order.
    return QStringLiteral("The integration command for the event %1 could not be run:\n\n%2\n\n"
                          "Command: %3\n\nCorrect or clear it in Settings, on the Integration "
                          "tab. Until then it fails at every such event; this message is not "
                          "shown again for it.")
        .arg(key, message, command);
}

} // namespace

// --- Construction ---

Application::Application(int& argc, char** argv, Options options)
    : QApplication(argc, argv),
      AbstractApplication({events::AfterFontsChanged, events::NewReleaseAvailable},
                          &invoke_in_main_thread),
      _options(std::move(options)) {
    // Checked ahead of the settings, the log and the source, so a program that leaves the function
    // out fails before it has touched any of them.
    if (!_options.tray_available)
        throw Error(QStringLiteral("The program gives no way to know whether the desktop has "
                                   "a tray"));
    // The base class was handed `invoke_in_main_thread` above; the invoker is set up here, before
    // the settings, timers and sources that follow.
    init_main_thread_invoker();
    // Has to come before the theme is set up below, which reads its style template from a ":/"
    // path.
    register_resource_bundle();
    _current_version = get_current_version();

    setDesktopFileName(DESKTOP_FILE_NAME);
    setApplicationName(QStringLiteral("larkwell"));
    setApplicationDisplayName(QStringLiteral("Larkwell"));
    setApplicationVersion(_current_version->to_text());

    // The producers are in the factory before the holder exists, so they are there for the first
    // source requested.
    register_source_producers(EventSourceFactory::get_event_source_factory(), this);
    // Holds for the whole process: Qt's network classes then take their proxy from the system
    // unless they are given one of their own.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // Sets `_settings` and `_cryptograph`, which the rest of the constructor uses. It may also
    // leave the constructor by an exception, as when another instance is running.
    _choose_profile();
    // A stored value that later readers cannot read fails the start here, named.
    check_stored_settings(*_settings);

    // The reactions are made with the holder below; their handlers run from the event loop.
    _settings->on(events::BeforeSettingsChanged,
                  Handler::method(this, "_before_settings_changed", [this](const Params& p) {
                      // The pointer is tested at each call because settings are written in this
                      // constructor, the row height for one, before the reactions exist.
                      if (_reactions)
                          _reactions->before_settings_changed(p);
                  }));
    _settings->on(events::AfterSettingsChanged,
                  Handler::method(this, "_after_settings_changed", [this](const Params& p) {
                      if (_reactions)
                          _reactions->after_settings_changed(p);
                  }));

    setQuitOnLastWindowClosed(is_true(_settings->get(QStringLiteral("Application.quit_on_close"))));

    // Every window opens within the screen, however large the fonts make it.
    keep_windows_on_screen();
    // The application's own style, but the bars' extension icons are read when first drawn.
    setStyle(lazy_extension_icon_style());
    refresh_theme_and_fonts();
    // Needs the main font that the line above has set. That call has already run this method once,
    // but dropped the height it returned; here it is kept.
    _row_height = _auto_resize();

    // Made even when checks are turned off, because a hook given to the reactions below calls it
    // later without a null test.
    _release_check = std::make_unique<ReleaseCheck>(*this);
    if (is_true(_settings->get(QStringLiteral("Application.check_updates"))))
        _release_check->schedule(5000);

    _upgrade_timer = std::make_shared<QtTimer>(QStringLiteral("Upgrade checker"));
    // Fires once from the event loop, after construction, which gives listeners of `upgraded` time
    // to connect before `_check_upgrade` emits it.
    _upgrade_timer->schedule(
        1000, anchored(this, [this](const std::optional<Params>&, Timestamp) { _check_upgrade(); }),
        std::nullopt, true);

    _source_holder = make_emitter<EventSourceHolder>(
        std::static_pointer_cast<AbstractSettings>(_settings), _cryptograph);
    _source_reports = std::make_unique<SourceReports>(_settings, _source_holder);
    // The hooks are matched by position, so their order must follow the fields of
    // `SettingsReactions::Hooks`: theme and fonts, quitting with the last window, release check,
    // logger.
    _reactions = std::make_unique<SettingsReactions>(
        _settings, _source_holder,
        SettingsReactions::Hooks{[this] { refresh_theme_and_fonts(); },
                                 [this](bool quit) { setQuitOnLastWindowClosed(quit); },
                                 [this] { _release_check->schedule(2000); },
                                 [this] { _initialize_logger(); }});
    // Connected before a source is requested, so the first change is not missed.
    _source_holder->on(
        events::AfterSourceChanged,
        Handler::method(this, "_on_source_changed", &Application::_on_source_changed), true);

    _heartbeat = make_emitter<Heartbeat>(std::make_shared<HolderHeartbeatAdapter>(_source_holder),
                                         3000, 500);
    // This handler and the next one just write to the log; they change nothing in the application.
    _heartbeat->on(events::WentOffline,
                   Handler::method(this, "_on_went_offline", [](const Params& p) {
                       const QString after = text::float_repr(p.value(u"after").to_double());
                       const QString last = to_text(p.value(u"last_received").to_opt_timestamp());
                       logger().warning(QStringLiteral("WARNING - We detected that the client "
                                                       "went offline after %1ms. Last time we "
                                                       "heard from the server was %2")
                                            .arg(after, last));
                   }));
    _heartbeat->on(
        events::WentOnline, Handler::method(this, "_on_went_online", [](const Params& p) {
            logger().info(QStringLiteral("We are (back) online with the roundtrip delay of %1ms")
                              .arg(text::float_repr(p.value(u"ping").to_double())));
        }));

    _settings_commands = std::make_unique<SettingsCommands>(*this);

    // Takes the settings and the holder, so it can be made only after both. The function passed
    // last names a source by the class that `delivering_source_class` reports.
    _integration_executor = std::make_shared<IntegrationExecutor>(
        _settings, _source_holder, nullptr,
        [](const SourcePtr& source) { return delivering_source_class(source); });
    // A command the user configured is not the program's fault: no bug report is offered.
    // The box is shown from a posted call, not inside the event handler that found the
    // failure: its nested event loop must not run while the source is still emitting.
    _integration_executor->set_failure_reporter([this](const QString& key, const QString& command,
                                                       const QString& message) {
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Integration command failed"),
                             integration_failure_text(key, command, message));
    });

    register_events(own_class_name<Application>());
    // A quit while the data loads ends the replay before anything it uses goes.
    connect(this, &QCoreApplication::aboutToQuit, this, [] { ThreadedEventSource::end_replays(); });
}

Application::~Application() {
    // Also where the event loop never ran to its end.
    ThreadedEventSource::end_replays();
    // Nothing of ours may report to a handler that is going away.
    set_exception_handler({});
    // Goes after the handler was cleared above, because in the e2e profile that handler holds a
    // bare pointer to the self-test. The self-test was also built with a reference to this
    // application, so it has to go while the application is still whole.
    _self_test.reset();
    // A one-shot timer keeps itself until it fires.
    if (_upgrade_timer)
        _upgrade_timer->cancel();
}

// The program's option wins, then the environment, then the built-in default. A variable that is
// set but empty counts as not set. The testing profile stores the result as its encryption key.
QString Application::_testing_key() const {
    if (!_options.testing_key.isEmpty())
        return _options.testing_key;
    const QString configured = qEnvironmentVariable("LW_TESTING_KEY");
    return configured.isEmpty() ? DEFAULT_TESTING_KEY : configured;
}

// Picks the settings store for the profile and prepares what depends on it. The e2e and testing
// profiles begin from default values and store their own; the remaining one reads what the user
// has stored and may find another instance. On each path the logger is set up once the settings
// are ready, and the cryptograph is chosen last, from the same settings.
void Application::_choose_profile() {
    const Profile chosen = profile();
    QtSettings::Platform platform;
    platform.keyring = _options.keyring;
    // Each profile keeps its data and log apart: a test run never touches the user's data.
    platform.data_dir = profile_data_dir(chosen);
    platform.logs_dir = profile_cache_dir(chosen);

    if (chosen == Profile::E2e) {
        _settings = make_emitter<QtSettings>(settings_app_name(chosen), platform);
        // Values left by an earlier run are dropped first, so each self-test begins from the same
        // state.
        _settings->reset_to_defaults();
        if (!_options.self_test_factory)
            throw Error(QStringLiteral("This program cannot run its self-test (--e2e)"));
        // The self-test hands the store its values; they are stored before the logger, the
        // cryptograph and the first source read them.
        _self_test = _options.self_test_factory(*this);
        _settings->flush_queued_writes();
        _initialize_logger();
    } else {
        // Installed before the settings are made, so that it is there for failures in what
        // follows. The e2e path installs its handler at the end of this method instead, once the
        // self-test exists.
        set_exception_handler([this](const std::exception& error) { on_exception(error); });
        if (chosen == Profile::Testing) {
            _settings = make_emitter<QtSettings>(settings_app_name(chosen), platform);
            _settings->reset_to_defaults();
            const QDir logs(*platform.logs_dir);
            // Short periods, no sounds, no tutorial and no update check keep a test run quick and
            // quiet. The data file and the log are given by name, so both lie with the testing
            // profile.
            _settings->set({
                {QStringLiteral("FileEventSource.filename"), profile_data_file(chosen)},
                {QStringLiteral("Application.show_tutorial"), QStringLiteral("False")},
                {QStringLiteral("Application.check_updates"), QStringLiteral("False")},
                {QStringLiteral("Pomodoro.default_work_duration"), QStringLiteral("5")},
                {QStringLiteral("Pomodoro.default_rest_duration"), QStringLiteral("5")},
                {QStringLiteral("Application.play_alarm_sound"), QStringLiteral("False")},
                {QStringLiteral("Application.play_rest_sound"), QStringLiteral("False")},
                {QStringLiteral("Application.play_tick_sound"), QStringLiteral("False")},
                {QStringLiteral("Application.play_notification_sound"), QStringLiteral("False")},
                {QStringLiteral("Logger.filename"),
                 logs.filePath(QStringLiteral("larkwell-testing.log"))},
                {QStringLiteral("Logger.level"), QStringLiteral("DEBUG")},
                {QStringLiteral("Source.encryption_key!"), _testing_key()},
            });
            // Stored now, before the logger, the cryptograph and the first source read them.
            _settings->flush_queued_writes();
        } else {
            _settings = make_emitter<QtSettings>(settings_app_name(chosen), platform);
            // With the setting off, the second test is not reached and no guard is made. The check
            // comes before `_initialize_logger`, so a second instance leaves without opening the
            // log file that the first one writes.
            if (_settings->get(QStringLiteral("Application.singleton")) == u"True" &&
                is_another_instance_running()) {
                logger().warning(
                    QStringLiteral("Another instance of Larkwell is running - exiting"));
                // Thrown during construction, where `notify` is not there to catch it: the code
                // that creates the application has to catch the request and end with its code.
                throw ExitRequest{3};
            }
        }
        _initialize_logger();
    }
    // One of the two is always made, so the source holder gets a cryptograph whether or not the
    // keyring is in use.
    if (_settings->is_keyring_enabled())
        _cryptograph = std::make_shared<FernetCryptograph>(*_settings);
    else
        _cryptograph = std::make_shared<NoCryptograph>(*_settings);
    if (_self_test) {
        // The self-test records the failures that nothing caught; no box waits for an answer.
        set_exception_handler(
            [test = _self_test.get()](const std::exception& error) { test->on_exception(error); });
        // Started last, when the settings, the logger, the cryptograph and the handler that
        // records its failures are in place.
        _self_test->start();
    }
}

// Qt's event loop does not support exceptions passing through it, so whatever a handler throws has
// to stop here. The event then counts as not handled.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const ExitRequest& request) {
        // `exit` just tells the event loop to end and returns; the code after it still runs.
        exit(request.code);
    } catch (...) {
        // The exception is passed on as a pointer, so even a thrown value that is not a
        // `std::exception` reaches the report.
        report_exception(std::current_exception());
    }
    return false;
}

// --- Mode queries and accessors ---

bool Application::is_e2e_mode() const {
    return has_option(arguments(), options::E2E);
}

bool Application::is_screenshot_mode() const {
    return has_option(arguments(), options::SCREENSHOTS);
}

bool Application::is_testing_mode() const {
    return has_option(arguments(), options::TESTING);
}

bool Application::is_hide_on_start() const {
    // All four conditions must hold. Without a tray icon, a window hidden at the start would leave
    // the user nothing on the screen to bring it back with, so the setting alone is not enough.
    return has_option(arguments(), options::AUTOSTART) &&
           is_true(_settings->get(QStringLiteral("Application.hide_on_autostart"))) &&
           is_true(_settings->get(QStringLiteral("Application.show_tray_icon"))) &&
           is_tray_available();
}

std::shared_ptr<AbstractSettings> Application::get_settings() const {
    return _settings;
}

std::shared_ptr<EventSourceHolder> Application::get_source_holder() const {
    return _source_holder;
}

// --- Logging ---

QString Application::_get_versions() const {
    return versions_text(current_versions_info(_current_version->to_text()));
}

// Runs at the start and again through the hook given to the reactions, so it must cope with a log
// that is already installed.
void Application::_initialize_logger() {
    const QString log_setting = _settings->get(S::LOGGER_FILENAME);
    const QString data_file = _settings->get(S::FILEEVENTSOURCE_FILENAME);
    // Log lines appended to the data file would make it unreadable, and the log's rotation
    // would replace it.
    if (_settings->get(S::SOURCE_TYPE) == u"local" && log_writes_to(log_setting, data_file))
        throw ValueError(QStringLiteral("The setting Logger.filename (%1) would write the log into "
                                        "the data file %2. Set it to another file.")
                             .arg(log_setting, data_file));
    const LogPlan plan = plan_logging(has_option(arguments(), options::DEBUG),
                                      _settings->get(S::LOGGER_LEVEL), log_setting);
    // The log is not the user's data: a file that cannot be written (a drive not mounted
    // today) is said, not a reason to stop.
    try {
        install_logging(plan);
    } catch (const IoError& error) {
        // The flag tells the two failures apart. At the start no log is installed yet, so one
        // without a file is set up; after a later change the earlier log stays in use. Either way
        // the method returns normally, and the program goes on.
        const bool at_start = !_logging_installed;
        if (at_start)
            install_logging_without_file(plan);
        _logging_installed = true;
        _log_file_unavailable(error.message(), at_start);
        return;
    }
    _logging_installed = true;
    LW_DEBUG(logger(), QStringLiteral("Versions: \n") + _get_versions());
}

void Application::_log_file_unavailable(const QString& cause, bool at_start) {
    const QString where = at_start ? QStringLiteral("Larkwell writes its log to the standard "
                                                    "error stream instead.")
                                   : QStringLiteral("The log goes on where it went before.");
    // Logged as well as shown: by now a log is in place, either the one without a file or the
    // earlier one.
    logger().warning(QStringLiteral("The log file cannot be written: %1. %2").arg(cause, where));
    const QString text =
        QStringLiteral("Larkwell cannot write its log file: %1.\n\n%2 To keep a log file, "
                       "choose one that can be written in Settings > General > Log filename "
                       "(the setting Logger.filename).")
            .arg(cause, where);
    // Shown once the event loop runs: over the main window at the start.
    Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Log file"), text);
}

// --- Event sources ---

void Application::initialize_source() {
    // Merely asks for a source. It arrives with `AfterSourceChanged` and is started in
    // `_on_source_changed`.
    _source_holder->request_new_source();
}

void Application::_on_source_changed(const Params& params) {
    try {
        const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
        LW_DEBUG(logger(),
                 QStringLiteral("Application: Received AfterSourceChanged for %1")
                     .arg(source ? delivering_source_class(source) : QStringLiteral("None")));
        // A later change may have replaced (and closed) this source before its turn came: only
        // the current source is started, so a closed one never replays beside it.
        if (!source || source != _source_holder->get_source()) {
            logger().debug(
                QStringLiteral("Application: The source was replaced before it started"));
            return;
        }
        // Watching begins before `start`, so that reports about what happens while the source
        // starts are not lost.
        _source_reports->watch(source);
        logger().debug(QStringLiteral("Application: Starting the event source"));
        source->start();
        logger().debug(QStringLiteral("Application: Event source started successfully"));
    } catch (const std::exception& error) {
        // Logged here for the context and thrown on, so that the failure still reaches whoever
        // handles errors.
        logger().error(QStringLiteral("Application: Error on source change\n") +
                       describe_exception(error).trace);
        throw;
    }
}

void Application::bad_file_for_file_source() {
    _source_reports->bad_file_for_file_source();
}

// --- Single instance ---

bool Application::is_another_instance_running() {
    // Not a plain query: each call makes a guard and tries to acquire the name. The guard is a
    // child of the application and must stay alive afterwards, because it also announces later
    // launches. The options may give another name, which keeps programs with different names from
    // seeing each other.
    _instance_guard = new SingleInstanceGuard(_options.single_instance_name.isEmpty()
                                                  ? SingleInstanceGuard::default_server_name()
                                                  : _options.single_instance_name,
                                              this);
    // Connected before `acquire`, so a launch right after the name is taken is not missed.
    connect(_instance_guard, &SingleInstanceGuard::another_instance_launched, this,
            &Application::another_instance_launched);
    return _instance_guard->acquire() == SingleInstanceGuard::Outcome::AnotherInstance;
}

// --- Themes and fonts ---

ThemeVariables Application::get_ordered_theme_variables() const {
    return read_theme_variables(*_settings);
}

QHash<QString, QString> Application::get_theme_variables() const {
    // A hash drops the order that the list keeps, and if a name came twice, the later value would
    // stay.
    QHash<QString, QString> out;
    for (const auto& [name, value] : get_ordered_theme_variables())
        out.insert(name, value);
    return out;
}

QString Application::get_icon_theme() const {
    return theme_value(get_ordered_theme_variables(), QStringLiteral("ICON_THEME"));
}

// Judged by the background colour, not by the theme's name, so a theme with other colours is
// classed correctly without being listed here.
bool Application::is_dark_theme() const {
    return is_dark_color(
        theme_value(get_ordered_theme_variables(), QStringLiteral("PRIMARY_BG_COLOR")));
}

void Application::refresh_theme_and_fonts() {
    logger().debug(QStringLiteral("Refreshing theme and fonts"));
    // This method runs at each change of theme or font, but the font is added once. The flag is
    // set before the attempt, so a failed attempt is not repeated.
    if (!_embedded_font_added) {
        _embedded_font_added = true;
        _embedded_font_family = add_embedded_font();
    }
    // Read once, so the style sheet and the icon theme come from the same set of values.
    const ThemeVariables variables = get_ordered_theme_variables();
    const QString style =
        fill_style_template(read_resource_text(QStringLiteral(":/style-template.qss")), variables);
    QIcon::setThemeName(theme_value(variables, QStringLiteral("ICON_THEME")));
    setStyleSheet(style);
    logger().debug(QStringLiteral("Stylesheet loaded"));
    // Reaches the settings dialogs that exist at this moment, so an open one changes along with
    // the theme; the cast passes over other widgets.
    for (QWidget* widget : allWidgets())
        if (auto* dialog = qobject_cast<SettingsDialog*>(widget))
            apply_theme_palette(*dialog);
    // Comes last: it emits `AfterFontsChanged`, and by then the new icon theme and style sheet are
    // in place for its listeners.
    _initialize_fonts();
}

void Application::apply_theme_palette(QWidget& dialog) const {
    // An empty palette sets no colour of its own: the widgets take the platform's again.
    const QPalette palette = dark_theme_palette(get_ordered_theme_variables()).value_or(QPalette());
    // The style sheet styles every widget (its fonts), and Qt hands a parent's palette on to no
    // widget that a style sheet styles: each widget of the dialog takes it itself.
    dialog.setPalette(palette);
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        widget->setPalette(palette);
}

void Application::_initialize_fonts() {
    const QString header_family = _settings->get(QStringLiteral("Application.font_header_family"));
    const int header_size =
        whole_number_setting(*_settings, QStringLiteral("Application.font_header_size"));
    logger().debug(QStringLiteral("Header font: %1, size %2").arg(header_family).arg(header_size));
    _font_header = QFont(header_family, header_size);
    const QString main_family = _settings->get(QStringLiteral("Application.font_main_family"));
    const int main_size =
        whole_number_setting(*_settings, QStringLiteral("Application.font_main_size"));
    logger().debug(QStringLiteral("Main font: %1, size %2").arg(main_family).arg(main_size));
    _font_main = QFont(main_family, main_size);
    // Just the main font becomes the application's default. The header font is kept in its member
    // and handed to listeners with the event below.
    setFont(_font_main);
    // `QFontInfo` names the font that Qt really uses, which can differ from the requested family
    // when that one is not installed.
    LW_DEBUG(logger(), QStringLiteral("Initialized main font: %1 / %2")
                           .arg(QFontInfo(_font_main).family())
                           .arg(_font_main.pointSize()));
    LW_DEBUG(logger(), QStringLiteral("Initialized header font: %1 / %2")
                           .arg(QFontInfo(_font_header).family())
                           .arg(_font_header.pointSize()));
    Params params{
        {QStringLiteral("main_font"), Value::object(_font_main)},
        {QStringLiteral("header_font"), Value::object(_font_header)},
        {QStringLiteral("application"), Value::object(static_cast<AbstractApplication*>(this))}};
    _emit(events::AfterFontsChanged, params);
    // The row height follows from the main font, so it is computed again at each font change.
    _auto_resize();
}

int Application::_auto_resize() {
    const int height = row_height_for(QFontMetrics(_font_main).height());
    // Overwrites the stored value, so a height entered by hand lasts until the next start or font
    // refresh.
    _settings->set({{QStringLiteral("Application.table_row_height"), QString::number(height)}});
    return height;
}

// --- Upgrade and release check ---

void Application::_check_upgrade() {
    const UpgradePlan plan = plan_upgrade(*_settings, *_current_version, QDir::homePath());
    // With no previous version there is no upgrade to announce, and the planned update is not
    // stored either.
    if (!plan.previous)
        return;
    // Emitted before the update is stored, so listeners that are connected directly still read the
    // former settings.
    Q_EMIT upgraded(plan.previous->to_text());
    _settings->set(plan.update);
}

// --- Settings ---

void Application::reset_settings() {
    try {
        _settings->reset_keeping_data_access();
    } catch (const IoError& error) {
        // A settings file that cannot be saved: nothing is reset, and the program goes on.
        logger().warning(error.message());
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Settings not reset"),
                             error.message());
        return;
    }
    // A keyring that this run does not use keeps its entry, and the user hears so.
    if (const QString note = _settings->reset_keyring_note(); !note.isEmpty())
        Prompts::information(Prompts::main_window(), QStringLiteral("Settings reset"),
                             QStringLiteral("The settings are back to their default values, "
                                            "except the data file and its encryption.\n\n") +
                                 note);
}

// --- Actions ---

void Application::define_actions(Actions& actions) {
    auto contact = [](const QString& url) -> ActionMember {
        // The address is copied into the returned function, which is called long after this method
        // has ended. The object and the state it receives are not needed and are ignored.
        return [url](QObject&, std::optional<bool>) { UrlOpener::open(QUrl(url)); };
    };
    actions.add(action_ids::application::SETTINGS, QStringLiteral("Settings"),
                QStringLiteral("F10"), {}, action_member(&Application::show_settings_dialog));
    actions.add(action_ids::application::QUIT, QStringLiteral("Quit"), QStringLiteral("Ctrl+Q"), {},
                action_member(&Application::quit_local));
    actions.add(action_ids::application::IMPORT, QStringLiteral("Import data..."),
                QStringLiteral("Ctrl+I"), {}, action_member(&Application::show_import_wizard));
    actions.add(action_ids::application::EXPORT, QStringLiteral("Export data..."),
                QStringLiteral("Ctrl+E"), {}, action_member(&Application::show_export_wizard));
    actions.add(action_ids::application::ABOUT, QStringLiteral("About"), QString(), {},
                action_member(&Application::show_about));
    actions.add(action_ids::application::TOOLBAR, QStringLiteral("Show toolbar"), QString(), {},
                action_member(&Application::toggle_toolbar), true, true);
    actions.add(action_ids::application::STATS, QStringLiteral("Pomodoro health"),
                QStringLiteral("F9"), {}, action_member(&Application::show_stats));
    actions.add(action_ids::application::WORK_SUMMARY, QStringLiteral("Work summary"),
                QStringLiteral("F3"), {}, action_member(&Application::show_work_summary));
    actions.add(action_ids::application::MANAGE_CATEGORIES, QStringLiteral("Manage Groups..."),
                QStringLiteral("F5"), {}, action_member(&Application::show_categories));
    actions.add(action_ids::application::CONTACT_GITHUB, QStringLiteral("GitHub"), QString(), {},
                contact(QStringLiteral("https://github.com/larkwell-app/larkwell/issues")));
    actions.add(action_ids::application::CONTACT_DISCORD, QStringLiteral("Discord"), QString(), {},
                contact(QStringLiteral("https://discord.gg/larkwell")));
    actions.add(action_ids::application::CONTACT_REDDIT, QStringLiteral("Reddit"), QString(), {},
                contact(QStringLiteral("https://www.reddit.com/r/larkwell/")));
    actions.add(action_ids::application::CONTACT_LINKEDIN, QStringLiteral("LinkedIn"), QString(),
                {}, contact(QStringLiteral("https://www.linkedin.com/company/larkwell/")));
    actions.add(action_ids::application::CONTACT_TELEGRAM, QStringLiteral("Telegram"), QString(),
                {}, contact(QStringLiteral("https://t.me/larkwell")));
    actions.add(action_ids::application::CONTACT_EMAIL, QStringLiteral("Email"), QString(), {},
                contact(QStringLiteral("mailto:contact@larkwell.app")));
}

void Application::quit_local() {
    // `quit` is a static function in Qt, so its address is not a member pointer. This wrapper
    // supplies one for `action_member`.
    quit();
}

void Application::toggle_toolbar(bool state) {
    // Stores the setting in the spelling that `is_true` reads; the toolbar itself is not touched
    // here.
    _settings->set({{QStringLiteral("Application.show_toolbar"),
                     state ? QStringLiteral("True") : QStringLiteral("False")}});
}

// --- Errors ---

void Application::on_exception(const std::exception& error) {
    // A locked or missing keyring is the machine's condition, not a fault of the program: its
    // own box says which and what to do, with nothing to report.
    if (SourceReports::tell_keyring_condition(error))
        return;
    const ExceptionInfo info = describe_exception(error);
    // Written before the box opens, so the trace is in the log whatever the user answers and even
    // if the program ends while the box waits.
    logger().error(QStringLiteral("Global exception handler. Full log: ") + info.trace);
    const PromptButton answer =
        Prompts::critical(Prompts::main_window(), QStringLiteral("Unexpected error"),
                          unexpected_error_text(info), PromptButton::Ok | PromptButton::Open);
    // Other answers just close the box. This one opens a page address built from the error and the
    // versions, so nothing is sent unless the user asks for it.
    if (answer == PromptButton::Open)
        UrlOpener::open(issue_report_url(info, _get_versions()));
}

} // namespace lw
