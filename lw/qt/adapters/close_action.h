#pragma once

class QAction;
class QWidget;

namespace lw {

/// Gives `window` an action "Close" with the shortcut "Esc" that closes it, and returns it (the
/// window owns it).
///
/// While a list is open over the window (a drop-down's list, a completer's suggestions, a
/// menu), Escape closes that list alone; the next Escape closes the window. Qt would otherwise
/// let the window's shortcut fire through some of these lists (a drop-down's list closes itself
/// and passes the key on), so the first call also installs, once per application, a filter
/// that keeps Escape for an open list.
QAction* add_close_action(QWidget* window);

} // namespace lw
