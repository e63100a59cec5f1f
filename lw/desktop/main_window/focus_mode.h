#pragma once

#include "lw/core/base/errors.h"
#include "lw/desktop/main_window/window_slots.h"

#include <QString>

namespace lw {

// The two window arrangements: full-window mode (the focus pane at the top of the main window)
// and focus mode (the pane alone in the compact focus window, the main window hidden). The
// program switches between them only through the checked state of `window.focusMode`, whose
// member calls `to_focus_mode` / `from_focus_mode`.

/// The error of a focus pane that is in neither window.
Error detached_focus_widget();

/// "Application.timer_ui_mode" as stored: "keep", "focus", "minimize" or anything else.
QString get_timer_ui_mode(const WindowSlots& slots);

/// Hides the main window and moves the focus pane into the focus window, sized to the pane (to
/// the main window's width when that was already hidden), framed when
/// "Application.show_window_title" is "True"; then shows the focus window.
void to_focus_mode(WindowSlots& slots);

/// Hides the focus window, puts the pane back at the top of the main window and shows it.
void from_focus_mode(WindowSlots& slots);

/// The timer UI mode's reaction to the user's timer starting (`timer_ticking`) or stopping.
/// "minimize" puts the main window away (`put_away`: hidden into the tray, else minimised) and
/// brings it back when the timer stops.
/// An Error when the pane is in neither window.
void update_mode(WindowSlots& slots, bool timer_ticking);

/// Keeps both windows above the others when `always_on_top_setting` is "True", else releases
/// them (with a close button); a window that was shown is shown again, a hidden one stays so.
void pin_if_needed(WindowSlots& slots, const QString& always_on_top_setting);

} // namespace lw
