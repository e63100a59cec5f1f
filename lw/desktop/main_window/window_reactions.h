#pragma once

#include "lw/core/base/value.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/desktop/main_window/window_slots.h"

#include <QString>

namespace lw {

/// Shows the user list and the backlogs pane as their settings say, and the left pane when
/// either is shown.
void update_tables_visibility(WindowSlots& slots);

/// Replaces the tray icon (none at start) with one for `flavor` ("thin..." the minimal dial,
/// else the classic one; "...dark..." a dark background), visible when `show_tray_icon_setting`
/// is "True". A replacement follows the current source and timer state at once.
void recreate_tray_icon(WindowSlots& slots, const QString& flavor,
                        const QString& show_tray_icon_setting);

/// The window's reaction to a stored settings change ({old_values, new_values}): bars, tray
/// icon and flavour, shortcuts, pinning, dial flavours and the lists, key by key in the change's
/// order. A failing key ends the reaction there.
void on_settings_changed(WindowSlots& slots, const Params& params);

/// The window's reaction to a new event source, before it starts: leaves focus mode, then keeps
/// the category selector and the timer UI mode in step with the source's data and timer.
void on_source_changed(WindowSlots& slots, const SourcePtr& source);

} // namespace lw
