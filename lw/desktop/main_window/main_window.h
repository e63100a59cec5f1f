#pragma once

#include "lw/desktop/main_window/window_slots.h"

#include <QObject>
#include <QString>

namespace lw {

class Actions;
class Application;

/// The owner of the window-level actions (domain "window"): focus mode, showing and hiding the
/// main window, the search line, pinning and the two lists. Its members act on the components
/// of the start-up sequence, which outlive it.
class MainWindow : public QObject {
    Q_OBJECT
public:
    explicit MainWindow(WindowSlots& slots, QObject* parent = nullptr);

    /// Registers the six `window.*` actions (the pin action not on Wayland).
    static void define_actions(Actions& actions);

    void toggle_focus_mode(bool state);
    void toggle_main_window();
    void show_search();
    void toggle_pin_window(bool state);
    void toggle_backlogs(bool enabled);
    void toggle_users(bool enabled);

    /// After a first run or an upgrade from a version before 0.9 (`from_version`, a semantic
    /// version as text): shows the main window when nothing of the program is shown, then the
    /// first-run configuration wizard over it, which leads to the guided tour when it closes.
    void on_upgrade(const QString& from_version);
    void on_another_instance();
    /// Starts the guided tour over the application's source holder, the settings, the main
    /// window and the focus window, in place of an earlier one (which is destroyed, and its
    /// bubble closed). The tour runs only while `Application.show_tutorial` is "True".
    void show_tutorial();

private:
    WindowSlots& _slots;
};

/// Loads ":/core.ui" and builds every pane of the main window into it, filling the slots
/// (`app`, `settings`, `pomodoro_timer` must be filled). A missing form or a missing object of
/// the form other than the menu bar and the status bar is an Error.
void assemble_main_window(WindowSlots& slots);

/// The start-up sequence after the application object exists, up to the event loop: builds the
/// timer, the window and its panes into `slots`, binds the action domains, shows the window
/// (unless started hidden) and requests the first source after the window's first frame
/// (`request_first_source`). Any other failure passes to the caller.
void start_main_window(Application& app, WindowSlots& slots);

/// Asks for the first event source (`initialize_source`), once: a second call does nothing. A
/// failure goes to the global exception handler (the application's `on_exception`).
void request_first_source(Application& app, WindowSlots& slots);

/// `start_main_window`, then `--reset` and the event loop; returns the loop's exit code. With
/// `--reset` the first source is requested before the reset, so that it opens the data that the
/// start's settings name. Runs inside `run_startup`'s guard.
int run_main_window(Application& app);

} // namespace lw
