#pragma once

#include <QPointer>

#include <memory>

class QBoxLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QObject;
class QStatusBar;
class QToolButton;
class QWidget;

namespace lw {

class Actions;
class Application;
class AudioPlayer;
class BacklogWidget;
class FocusWidget;
class MainWindow;
class PomodoroTimer;
class ProgressWidget;
class QtSettings;
class ResizeEventFilter;
class RestFullscreenWidget;
class SearchBar;
class ThemeChangeEventFilter;
class TrayIcon;
class Tutorial;
class UserTableView;
class WorkitemWidget;

/// The components that the start-up sequence builds, filled once in its order and read by the
/// window's reactions and actions. Only `tray` is replaced later. The widgets belong to `window`
/// (directly or through its layouts); the slots only point at them.
struct WindowSlots {
    Application* app = nullptr;
    std::shared_ptr<QtSettings> settings;
    std::shared_ptr<PomodoroTimer> pomodoro_timer;
    QMainWindow* window = nullptr;
    std::unique_ptr<Actions> actions;
    AudioPlayer* audio = nullptr;
    QMenu* menu_file = nullptr;
    QMenu* menu_contact = nullptr;
    BacklogWidget* backlogs_widget = nullptr;
    UserTableView* users_table = nullptr;
    WorkitemWidget* workitems_widget = nullptr;
    ProgressWidget* progress_widget = nullptr;
    SearchBar* search = nullptr;
    QWidget* root_layout_widget = nullptr;
    QBoxLayout* root_layout = nullptr;
    QMainWindow* focus_window = nullptr;
    FocusWidget* focus_widget = nullptr;
    RestFullscreenWidget* rest_fullscreen_widget = nullptr;
    QWidget* main_layout = nullptr;
    QWidget* left_table_layout = nullptr;
    QMenuBar* main_menu = nullptr;
    QStatusBar* status = nullptr;
    QPointer<TrayIcon> tray;
    QWidget* left_toolbar = nullptr;
    QToolButton* tool_settings = nullptr;
    MainWindow* main_window = nullptr;
    /// Whether the first source was asked for (after the first frame, or before a reset).
    bool first_source_requested = false;
    // The two window filters are windows of their own, without a parent.
    std::unique_ptr<ResizeEventFilter> resize_event_filter;
    std::unique_ptr<ThemeChangeEventFilter> theme_change_event_filter;

    // Last, so that it goes first: the window takes its panes and the actions' QActions along.
    std::unique_ptr<QMainWindow> window_owner;
    // The owner of the sequence's own subscriptions (settings and source changes): they end
    // before any component they reach goes.
    std::unique_ptr<QObject> subscriptions;
    // The guided tour of `MainWindow::show_tutorial`, at most one; it reaches the windows and
    // the settings, so it goes before all of them.
    std::unique_ptr<Tutorial> tutorial;

    WindowSlots();
    ~WindowSlots();
    WindowSlots(const WindowSlots&) = delete;
    WindowSlots& operator=(const WindowSlots&) = delete;
};

} // namespace lw
