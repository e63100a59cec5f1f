#pragma once

#include "lw/desktop/main_window/window_slots.h"

class QWidget;

namespace lw {

// Where a window of the program goes when it is closed or put away while the timer runs. The
// program's windows are hidden into the tray only when the desktop shows tray icons and ours is
// shown: otherwise nothing would bring them back, and the program would run on, its timer and
// its lock on the data file too, with no window and no icon.

/// Whether a hidden window can be brought back from the tray icon: the desktop shows tray icons
/// (asked now, `Application::is_tray_available`) and ours is shown.
bool has_tray_icon(const WindowSlots& slots);

/// Hides `window` when the tray icon can bring it back, else minimises it.
void put_away(const WindowSlots& slots, QWidget& window);

/// Shows `window` again, also after `put_away` minimised it (a maximised window stays so).
void bring_back(QWidget& window);

/// Makes a close of the main window or the focus window (the title bar's button, Alt+F4) minimise
/// it when there is no tray icon to bring it back; with "Quit on close" on, closing the main
/// window still quits. Minimised, the program stays in the task bar, its timer goes on, and
/// starting it again brings it back; "Quit on close" off means the user wants it to go on
/// running, and a pomodoro's ring must not end with the window. With a tray icon a close hides
/// the window, as before.
void minimize_on_close_without_tray(WindowSlots& slots);

} // namespace lw
