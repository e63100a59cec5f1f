/*
 * Builds the main window, links its panes and runs the program from start-up to the end of the
 * event loop. One `WindowSlots`, living on the stack of `run_main_window`, is shared by the
 * functions here: the start-up steps fill it, and the handlers and actions read it later. The
 * order is strict, since the timer, the form and the action definitions must exist before the
 * panes that use them, and the panes before the action domains are bound to them. The first event
 * source comes last, normally after the first frame is drawn.
 */
#include "lw/desktop/main_window/main_window.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/config_wizard/config_wizard.h"
#include "lw/desktop/focus/interruption_dialog.h"
#include "lw/desktop/forms/form_loader.h"
#include "lw/desktop/main_window/focus_mode.h"
#include "lw/desktop/main_window/window_closing.h"
#include "lw/desktop/main_window/window_reactions.h"
#include "lw/desktop/tutorial/tutorial.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/user_tableview.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/first_frame.h"
#include "lw/qt/adapters/info_overlay.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/adapters/screen_fit.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "lw/qt/backlog_views/tags_widget.h"
#include "lw/qt/category_views/category_tableview.h"
#include "lw/qt/connectivity/app_version.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/list_views/search_bar.h"
#include "lw/qt/tray/audio_player.h"
#include "lw/qt/tray/rest_fullscreen_widget.h"
#include "lw/qt/tray/tray_icon.h"
#include "lw/qt/widgets/connection_widget.h"
#include "lw/qt/widgets/progress_widget.h"
#include "lw/qt/widgets/resize_event_filter.h"
#include "lw/qt/widgets/theme_change_event_filter.h"
#include "lw/qt/workitem_views/workitem_tableview.h"
#include "lw/qt/workitem_views/workitem_widget.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>

namespace lw {
namespace {

// The logger is built at the first call and shared by the later ones.
const Logger& logger() {
    static const Logger log(QStringLiteral("__main__"));
    return log;
}

// Settings keep booleans as text, and the comparison is exact: "True" counts as true, while
// "true", "1" or an empty value counts as false.
bool is_true(const AbstractSettings& settings, const QString& key) {
    return settings.get(key) == QLatin1String("True");
}

/// The form's object `name` of type T; an Error naming it when the form lacks it.
template <class T> T* required(QObject* root, const QString& name) {
    // `findChild` searches the whole tree below `root`, so a layout nested several levels down is
    // found from the window. The result still belongs to the form and must not be deleted by the
    // caller.
    T* found = root->findChild<T*>(name);
    if (!found)
        throw Error(QStringLiteral("The main window's form has no ") + name);
    return found;
}

// An empty id stands for a separator, so {ABOUT, QString(), QUIT} gives the about entry, a line
// and the quit entry.
void add_entries(QMenu& menu, const Actions& actions, const QStringList& ids) {
    for (const QString& id : ids) {
        if (id.isEmpty())
            menu.addSeparator();
        else
            menu.addAction(actions[id]);
    }
}

// Kept apart from the menu bar because the settings button opens the same entries. The menu is
// therefore needed even when the form has no menu bar.
void build_file_menu(WindowSlots& s) {
    s.menu_file = new QMenu(QStringLiteral("File"), s.window);
    s.menu_contact = new QMenu(QStringLiteral("Contact us"), s.window);
    add_entries(*s.menu_contact, *s.actions,
                {action_ids::application::CONTACT_GITHUB, action_ids::application::CONTACT_DISCORD,
                 action_ids::application::CONTACT_LINKEDIN, action_ids::application::CONTACT_REDDIT,
                 action_ids::application::CONTACT_TELEGRAM,
                 action_ids::application::CONTACT_EMAIL});
    add_entries(*s.menu_file, *s.actions,
                {action_ids::application::SETTINGS, action_ids::application::IMPORT,
                 action_ids::application::EXPORT, action_ids::application::STATS,
                 action_ids::application::WORK_SUMMARY, QString()});
    // The submenu is added between the two lists so that it lands after the first separator and
    // before the about entry.
    s.menu_file->addMenu(s.menu_contact);
    add_entries(*s.menu_file, *s.actions,
                {action_ids::application::ABOUT, QString(), action_ids::application::QUIT});
}

void build_menu_bar(WindowSlots& s) {
    // Looked up without `required`, as a form may do without a menu bar. The slot is then null,
    // and code that uses it has to test for that.
    s.main_menu = s.window->findChild<QMenuBar*>(QStringLiteral("menuBar"));
    if (!s.main_menu)
        return;
    const Actions& actions = *s.actions;
    s.main_menu->addMenu(s.menu_file);

    auto* view = new QMenu(QStringLiteral("View"), s.main_menu);
    QStringList view_ids{action_ids::window::FOCUS_MODE};
    // The pin action is not registered on Wayland, so its id is added only when it is known. The
    // View menu then goes from focus mode straight to the backlogs entry.
    if (actions.contains(action_ids::window::PIN_WINDOW))
        view_ids << action_ids::window::PIN_WINDOW;
    view_ids << action_ids::window::SHOW_BACKLOGS << action_ids::application::TOOLBAR << QString()
             << action_ids::workitems_table::HIDE_COMPLETED << action_ids::window::SHOW_SEARCH;
    add_entries(*view, actions, view_ids);
    s.main_menu->addMenu(view);

    auto* backlogs = new QMenu(QStringLiteral("Backlogs"), s.main_menu);
    add_entries(*backlogs, actions,
                {action_ids::backlogs_table::NEW_BACKLOG,
                 action_ids::backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE,
                 action_ids::backlogs_table::RENAME_BACKLOG,
                 action_ids::backlogs_table::DELETE_BACKLOG});
    s.main_menu->addMenu(backlogs);

    auto* workitems = new QMenu(QStringLiteral("Work items"), s.main_menu);
    namespace items = action_ids::workitems_table;
    add_entries(*workitems, actions,
                {items::NEW_ITEM, items::RENAME_ITEM, items::DELETE_ITEM, items::START_ITEM,
                 items::COMPLETE_ITEM, items::RESTORE_ITEM, QString(), items::ADD_POMODORO,
                 items::REMOVE_POMODORO, action_ids::focus::VOID_POMODORO,
                 action_ids::focus::FINISH_TRACKING});
    s.main_menu->addMenu(workitems);

    // The setting decides only whether the bar is seen; its menus are complete either way.
    s.main_menu->setVisible(is_true(*s.settings, S::APPLICATION_SHOW_MAIN_MENU));
}

} // namespace

// Both are defined here because the slots own components through smart pointers, and deleting
// those needs the complete types that the includes above bring in.
WindowSlots::WindowSlots() = default;
WindowSlots::~WindowSlots() = default;

// --- MainWindow -----------------------------------------------------------------------------

MainWindow::MainWindow(WindowSlots& slots, QObject* parent) : QObject(parent), _slots(slots) {}

// Static, because it runs before any `MainWindow` exists. The members named here are called later
// on the object that `start_main_window` binds to the "window" domain. Focus mode starts
// unchecked, which matches the pane's first place in the main window.
void MainWindow::define_actions(Actions& actions) {
    actions.add(action_ids::window::FOCUS_MODE, QStringLiteral("Focus Mode"), QString(),
                std::pair{QStringLiteral("tool-show-timer-only"), QStringLiteral("tool-show-all")},
                action_member(&MainWindow::toggle_focus_mode), true, false);
    actions.add(action_ids::window::SHOW_MAIN_WINDOW, QStringLiteral("Show / Hide Main Window"),
                QString(), QStringLiteral("tool-show-timer-only"),
                action_member(&MainWindow::toggle_main_window));
    actions.add(action_ids::window::SHOW_SEARCH, QStringLiteral("Search..."),
                QStringLiteral("Ctrl+F"), {}, action_member(&MainWindow::show_search));
    // Wayland gives ordinary clients no means of staying above other windows, so the action does
    // not exist there. Code that looks it up must ask `contains` first.
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        actions.add(action_ids::window::PIN_WINDOW, QStringLiteral("Pin Larkwell"), QString(),
                    QStringLiteral("tool-pin"), action_member(&MainWindow::toggle_pin_window), true,
                    false);
    const AbstractSettings& settings = *actions.get_settings();
    actions.add(action_ids::window::SHOW_BACKLOGS, QStringLiteral("Show / Hide Backlogs"),
                QStringLiteral("Ctrl+B"),
                std::pair{QStringLiteral("tool-left-close"), QStringLiteral("tool-left-open")},
                action_member(&MainWindow::toggle_backlogs), true,
                is_true(settings, S::APPLICATION_BACKLOGS_VISIBLE));
    // The list starts checked only when both conditions hold: a stored "True" counts for nothing
    // while the settings do not support teams.
    actions.add(action_ids::window::SHOW_USERS, QStringLiteral("Team"), QStringLiteral("Ctrl+T"),
                QStringLiteral("tool-teams"), action_member(&MainWindow::toggle_users), true,
                settings.is_team_supported() && is_true(settings, S::APPLICATION_USERS_VISIBLE));
}

void MainWindow::toggle_focus_mode(bool state) {
    if (state)
        to_focus_mode(_slots);
    else
        from_focus_mode(_slots);
}

// A visible window is hidden, the main one being tried first. When both are hidden, the pane's
// parent tells which one to show. In focus mode, for example, one call hides the focus window, and
// the next finds nothing visible, sees the pane inside the focus window and shows that window
// again.
void MainWindow::toggle_main_window() {
    if (_slots.window->isVisible())
        _slots.window->hide();
    else if (_slots.focus_window->isVisible())
        _slots.focus_window->hide();
    else if (_slots.focus_widget->parentWidget() == _slots.focus_window)
        _slots.focus_window->show();
    else if (_slots.focus_widget->parentWidget() == _slots.root_layout_widget)
        _slots.window->show();
    else
        throw detached_focus_widget();
}

void MainWindow::show_search() {
    _slots.search->show();
}

// The argument is ignored in favour of the action's own checked state, which counts as unpinned
// where the action does not exist. Only the setting is written here; the window flags are the
// business of `pin_if_needed`.
void MainWindow::toggle_pin_window(bool) {
    const QString id = action_ids::window::PIN_WINDOW;
    const bool pinned = _slots.actions->contains(id) && (*_slots.actions)[id]->isChecked();
    _slots.settings->set({{S::APPLICATION_ALWAYS_ON_TOP, bool_text(pinned)}});
}

// Stores the choice and touches no widget itself, as does `toggle_users` below.
void MainWindow::toggle_backlogs(bool enabled) {
    _slots.settings->set({{S::APPLICATION_BACKLOGS_VISIBLE, bool_text(enabled)}});
}

void MainWindow::toggle_users(bool enabled) {
    _slots.settings->set({{S::APPLICATION_USERS_VISIBLE, bool_text(enabled)}});
}

void MainWindow::on_upgrade(const QString& from_version) {
    // An exception must not escape from a slot into Qt's signal delivery, so the whole body runs
    // guarded.
    run_guarded([this, &from_version] {
        const SemanticVersion previous = SemanticVersion::parse(from_version);
        // Only versions below 0.9 go on: 0.8.3 passes, while 0.9.0 and 1.2.0 return here.
        if (previous.major() != 0 || previous.minor() >= 9)
            return;
        if (!_slots.window->isVisible() && !_slots.focus_window->isVisible())
            _slots.window->show();
        auto* wizard = new ConfigWizard(*_slots.app, *_slots.actions, _slots.window);
        connect(wizard, &ConfigWizard::closed, this, &MainWindow::show_tutorial);
        wizard->show();
    });
}

void MainWindow::show_tutorial() {
    run_guarded([this] {
        // An earlier tour goes first, with its subscriptions; its bubble, whose callbacks
        // ended with it, closes without recording anything, so that the new tour shows its own.
        _slots.tutorial.reset();
        if (InfoOverlay* bubble = current_tutorial_overlay())
            bubble->close();
        // Assignment alone would construct the new tour while the old one was still alive, hence
        // the separate `reset` above.
        _slots.tutorial = std::make_unique<Tutorial>(
            _slots.app->get_source_holder(), _slots.settings, _slots.window, _slots.focus_window);
    });
}

void MainWindow::on_another_instance() {
    if (_slots.window->isVisible()) {
        // Minimised for want of a tray, it comes back too.
        bring_back(*_slots.window);
        _slots.window->activateWindow();
        logger().debug(QStringLiteral("Another instance triggered: Activated main window"));
    } else if (_slots.focus_window->isVisible()) {
        bring_back(*_slots.focus_window);
        _slots.focus_window->activateWindow();
        logger().debug(QStringLiteral("Another instance triggered: Activated focus window"));
    } else {
        // Neither window is visible at this point, so the call can only take one of its showing
        // branches, or throw when the pane is in neither window.
        toggle_main_window();
        logger().debug(QStringLiteral("Another instance triggered: Toggled main window"));
    }
}

// --- Assembly -------------------------------------------------------------------------------

void assemble_main_window(WindowSlots& s) {
    // The pane pointers put into the slots do not own anything: the widgets are created under the
    // window or placed in its layouts, and Qt deletes them with it.
    Application& app = *s.app;
    Actions& actions = *s.actions;
    const auto holder = app.get_source_holder();

    build_file_menu(s);

    // Left pane: the connection indicator under the settings button, the backlogs, the users.
    auto* left_layout = required<QBoxLayout>(s.window, QStringLiteral("leftTableLayoutInternal"));
    auto* left_toolbar_layout =
        required<QBoxLayout>(s.window, QStringLiteral("left_toolbar_layout"));
    left_toolbar_layout->addWidget(new ConnectionWidget(s.window, &app));
    s.backlogs_widget = new BacklogWidget(s.window, app, holder, actions);

    // Right pane (built before the selection links, which lead to it).
    auto* right_layout = required<QBoxLayout>(s.window, QStringLiteral("rightTableLayoutInternal"));
    s.workitems_widget = new WorkitemWidget(s.window, &app, holder, s.pomodoro_timer, actions);
    s.progress_widget = new ProgressWidget(s.window, holder);

    // One selection reaches the work-item pane before the footer.
    WorkitemWidget* workitems = s.workitems_widget;
    // The handlers below capture these two plain pointers by value, so they do not depend on the
    // local names or on the slots.
    ProgressWidget* progress = s.progress_widget;
    // An empty selection is passed on as well, unlike in the footer's handler, so the pane learns
    // that nothing is chosen.
    const auto to_workitems = [workitems](const Params& params) {
        workitems->upstream_selected(params.value(u"after").to_item());
    };
    // Nothing chosen (a tag unchecked): the footer keeps its last text.
    const auto to_progress = [progress](const Params& params) {
        if (ItemPtr chosen = params.value(u"after").to_item())
            progress->update_progress(chosen);
    };
    // On both the table and the tags, the work-item pane is subscribed ahead of the footer. Keep
    // these four calls in this order when adding another listener.
    s.backlogs_widget->get_table()->on(
        events::AfterSelectionChanged,
        Handler::method(workitems, QStringLiteral("upstream_selected"), to_workitems));
    s.backlogs_widget->get_tags()->on(
        events::AfterSelectionChanged,
        Handler::method(workitems, QStringLiteral("upstream_selected"), to_workitems));
    s.backlogs_widget->get_table()->on(
        events::AfterSelectionChanged,
        Handler::method(progress, QStringLiteral("update_progress"), to_progress));
    s.backlogs_widget->get_tags()->on(
        events::AfterSelectionChanged,
        Handler::method(progress, QStringLiteral("update_progress"), to_progress));

    left_layout->addWidget(s.backlogs_widget);
    s.users_table = new UserTableView(s.window, &app, holder, actions);
    left_layout->addWidget(s.users_table);
    right_layout->addWidget(s.workitems_widget);
    right_layout->addWidget(s.progress_widget);

    // Search bar.
    auto* search_bar = required<QBoxLayout>(s.window, QStringLiteral("searchBar"));
    // The bar takes both tables, so it can be made only once both panes exist.
    s.search = new SearchBar(s.window, holder, actions, s.backlogs_widget->get_table(),
                             s.workitems_widget->get_table());
    search_bar->addWidget(s.search);

    // The focus window and the focus pane, which lives above the main layout.
    s.root_layout_widget = required<QWidget>(s.window, QStringLiteral("rootLayout"));
    // As a `QMainWindow` it is a window of its own despite having a parent. The parent gives it an
    // owner, so it is deleted with the main window.
    s.focus_window = new QMainWindow(s.window);
    // With Qt's default shortcut context, a key works only in a window that carries the action.
    // Without this, the shortcuts would be lost while the pane is alone in the focus window.
    s.focus_window->addActions(actions.values());
    s.root_layout = required<QBoxLayout>(s.window, QStringLiteral("rootLayoutInternal"));
    s.focus_widget =
        new FocusWidget(s.root_layout_widget, &app, s.pomodoro_timer, holder, s.settings, &actions,
                        s.settings->get(S::APPLICATION_FOCUS_FLAVOR), false, &ask_reason);
    // Index 0 keeps the pane above the rest of the layout; `from_focus_mode` puts it back at the
    // same index.
    s.root_layout->insertWidget(0, s.focus_widget);
    // The title is copied once because the signal connected next reports later changes only.
    s.focus_window->setWindowTitle(s.window->windowTitle());
    QObject::connect(s.window, &QWidget::windowTitleChanged, s.focus_window,
                     &QWidget::setWindowTitle);

    // The rest screen, shown only when a rest begins.
    s.rest_fullscreen_widget =
        new RestFullscreenWidget(s.window, &app, s.pomodoro_timer, holder, s.settings,
                                 s.settings->get(S::APPLICATION_FOCUS_FLAVOR));

    // Must be filled before the resize filter is made further down, which takes it in its
    // constructor.
    s.main_layout = required<QWidget>(s.window, QStringLiteral("mainLayout"));
    s.left_table_layout = required<QWidget>(s.window, QStringLiteral("leftTableLayout"));

    build_menu_bar(s);

    // Optional like the menu bar, so the slot may stay null.
    s.status = s.window->findChild<QStatusBar*>(QStringLiteral("statusBar"));
    if (s.status) {
        s.status->showMessage(QStringLiteral("Ready"));
        s.status->setVisible(is_true(*s.settings, S::APPLICATION_SHOW_STATUS_BAR));
    }

    recreate_tray_icon(s, s.settings->get(S::APPLICATION_TRAY_ICON_FLAVOR),
                       s.settings->get(S::APPLICATION_SHOW_TRAY_ICON));

    // Left tool bar.
    s.left_toolbar = required<QWidget>(s.window, QStringLiteral("left_toolbar"));
    s.left_toolbar->setVisible(is_true(*s.settings, S::APPLICATION_SHOW_LEFT_TOOLBAR));
    // A default action lends the button its icon, text and checked state and is triggered by a
    // click, so the button and the menu entry cannot drift apart.
    required<QToolButton>(s.window, QStringLiteral("toolBacklogs"))
        ->setDefaultAction(actions[action_ids::window::SHOW_BACKLOGS]);
    auto* tool_teams = required<QToolButton>(s.window, QStringLiteral("toolTeams"));
    QAction* action_teams = actions[action_ids::window::SHOW_USERS];
    tool_teams->setDefaultAction(action_teams);
    const bool teams = s.settings->is_team_supported();
    // Disabling the action also stops its Ctrl+T shortcut, which hiding the button alone would
    // leave working.
    action_teams->setEnabled(teams);
    tool_teams->setVisible(teams);
    s.tool_settings = required<QToolButton>(s.window, QStringLiteral("toolSettings"));
    s.tool_settings->setIcon(QIcon::fromTheme(QStringLiteral("tool-settings")));
    // The lambda refers to the caller's slots, which must outlive the connection. With the window
    // as context object, Qt drops the connection when the window is destroyed.
    QObject::connect(s.tool_settings, &QToolButton::clicked, s.window, [&s] {
        // The File menu opens with its top-left corner at the button's centre.
        const QPoint centre = s.tool_settings->geometry().center();
        // The button's geometry is in its parent's coordinates, so the parent does the mapping. A
        // 32 by 32 button at (10, 200) has its centre at (25, 215); if the parent starts at (100,
        // 50) on the screen, the menu opens at (125, 265).
        Prompts::menu(s.window, s.menu_file->actions(),
                      s.tool_settings->parentWidget()->mapToGlobal(centre));
    });
    update_tables_visibility(s);

    s.resize_event_filter =
        std::make_unique<ResizeEventFilter>(s.window, s.main_layout, s.settings);
    // Installing a filter does not hand over ownership, so the slots keep the object alive for as
    // long as it is needed.
    s.window->installEventFilter(s.resize_event_filter.get());
    // Centred in the primary screen's room, and within it at the restored size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The difference of the centres is the wanted top-left corner for a window whose frame
        // still starts at (0, 0). With 1920 by 1040 available from the origin and an 800 by 600
        // frame, (959, 519) minus (399, 299) gives (560, 220), which leaves equal margins on
        // opposite sides.
        s.window->move(screen->availableGeometry().center() - s.window->frameGeometry().center());
        fit_to_screen(*s.window);
    }
    s.theme_change_event_filter = std::make_unique<ThemeChangeEventFilter>(s.window, s.settings);
    s.window->installEventFilter(s.theme_change_event_filter.get());
}

// --- The start-up sequence --------------------------------------------------------------------

void start_main_window(Application& app, WindowSlots& s) {
    // These slots are filled first because the later steps, assembly included, read the
    // application and the settings from them.
    s.app = &app;
    s.settings = app.get_qt_settings();
    logger().debug(QStringLiteral("UI thread: ") +
                   QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    // The handlers need an object to belong to, and `MainWindow` is created much later, so a bare
    // `QObject` takes that part.
    s.subscriptions = std::make_unique<QObject>();
    s.settings->on(events::AfterSettingsChanged,
                   Handler::method(s.subscriptions.get(), QStringLiteral("on_settings_changed"),
                                   [&s](const Params& params) { on_settings_changed(s, params); }));
    // Normal tier: the application's handler that starts the new source runs after this one.
    app.get_source_holder()->on(
        events::AfterSourceChanged,
        Handler::method(s.subscriptions.get(), QStringLiteral("_on_source_changed"),
                        [&s](const Params& params) {
                            on_source_changed(
                                s, AbstractEventSource::source_of(params.value(u"source")));
                        }));

    auto tick = std::make_shared<QtTimer>(QStringLiteral("Pomodoro Tick"));
    auto transition = std::make_shared<QtTimer>(QStringLiteral("Pomodoro Transition"));
    auto notification = std::make_shared<QtTimer>(QStringLiteral("Pomodoro Notification"));
    // Made before the window's contents, since the audio player and several panes take the timer
    // in their constructors.
    s.pomodoro_timer = make_emitter<PomodoroTimer>(tick, transition, notification, s.settings,
                                                   app.get_source_holder());

    // Loaded without a parent, so `window_owner` is its only owner; `s.window` is a plain pointer
    // to the same object.
    s.window_owner.reset(load_form<QMainWindow>(QStringLiteral(":/core.ui"), nullptr,
                                                QStringLiteral("the main window")));
    s.window = s.window_owner.get();
    // What the program tells by itself belongs to this window, which outlives every box.
    Prompts::set_main_window(s.window);
    s.actions = std::make_unique<Actions>(s.window, s.settings);
    // Definitions must be complete before assembly, because the menus and tool buttons fetch their
    // actions by id while they are built.
    Application::define_actions(*s.actions);
    BacklogTableView::define_actions(*s.actions);
    UserTableView::define_actions(*s.actions);
    WorkitemTableView::define_actions(*s.actions);
    FocusWidget::define_actions(*s.actions);
    MainWindow::define_actions(*s.actions);
    CategoryTableView::define_actions(*s.actions);
    s.actions->all_actions_defined();

    s.audio = new AudioPlayer(s.window, app.get_source_holder(), s.settings, s.pomodoro_timer);

    assemble_main_window(s);
    minimize_on_close_without_tray(s);

    // Created after assembly because its members use the panes and windows in the slots without
    // testing them for null.
    s.main_window = new MainWindow(s, s.window);
    QObject::connect(&app, &Application::upgraded, s.main_window, &MainWindow::on_upgrade);
    QObject::connect(&app, &Application::another_instance_launched, s.main_window,
                     &MainWindow::on_another_instance);
    // The definitions named only member functions; binding supplies the objects to call them on,
    // which is possible now that the panes exist.
    s.actions->bind(QStringLiteral("application"), &app);
    s.actions->bind(QStringLiteral("backlogs_table"), s.backlogs_widget->get_table());
    s.actions->bind(QStringLiteral("users_table"), s.users_table);
    s.actions->bind(QStringLiteral("workitems_table"), s.workitems_widget->get_table());
    s.actions->bind(QStringLiteral("focus"), s.focus_widget);
    s.actions->bind(QStringLiteral("window"), s.main_window);

    // Applied before the first `show`, while both windows are hidden, so the change of flags
    // causes no visible hiding and showing again.
    pin_if_needed(s, s.settings->get(S::APPLICATION_ALWAYS_ON_TOP));
    if (!app.is_hide_on_start())
        s.window->show();
    s.focus_widget->update_fonts();
    s.rest_fullscreen_widget->update_fonts();

    // The data is read once the window has drawn its first frame: the replay's thread and the
    // source-change handlers would otherwise share the processor with the window's first paint.
    Application* application = &app;
    // Pointers are captured by value because the callback runs after this function has returned.
    // The slots and the application must therefore live until the event loop ends.
    WindowSlots* slots = &s;
    after_first_frame(s.window,
                      [application, slots] { request_first_source(*application, *slots); });
}

void request_first_source(Application& app, WindowSlots& s) {
    // Two paths lead here, the first frame and `--reset`. After a reset the callback of the first
    // frame still arrives, and it stops at this test.
    if (s.first_source_requested)
        return;
    // Set before the attempt, so a request that fails is not repeated by a later call.
    s.first_source_requested = true;
    // A settings change that ran before the first frame (the key a first start stores in the
    // keyring) has made and started a source from the current settings already. Another one
    // would replace it unclosed while its replay runs: its handlers would then meet the new
    // source still loading.
    if (app.get_source_holder()->get_source())
        return;
    // The program goes on without a source; the global handler says why.
    run_guarded([&app] { app.initialize_source(); });
}

int run_main_window(Application& app) {
    // Lives until this function returns, and so through the whole event loop, which the callbacks
    // holding a reference to it rely on.
    WindowSlots s;
    start_main_window(app, s);

    // In the end-to-end mode the option is ignored, and the settings stay as they are.
    if (app.arguments().contains(QStringLiteral("--reset")) && !app.is_e2e_mode()) {
        // What is built before the reset keeps what it read, the first source included: it is
        // made now, from the values the start read, rather than after the first frame from the
        // defaults.
        request_first_source(app, s);
        app.reset_settings();
    }

    const int code = QApplication::exec();
    // Nothing new starts now; what the last handlers wrote is stored before the process ends.
    s.settings->flush_queued_writes();
    // The self-test's clean-up, and its outcome as the process's exit code.
    if (SelfTest* test = app.self_test())
        return test->finish();
    // Reached only without a self-test, whose branch above has already returned its own exit code.
    // The tray slot may be null, so it is tested first.
    if (s.tray && s.tray->isVisible())
        s.tray->hide();
    return code;
}

} // namespace lw
