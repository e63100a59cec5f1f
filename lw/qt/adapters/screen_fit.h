#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace lw {

/// Where a window's frame stands on a screen whose available area (the screen less the
/// panels) is `available`: `frame` (the frame's geometry as the window would open) made no
/// larger than the area, and moved, when it does not lie inside, by as little as brings it in,
/// so that the whole window, title bar first, is on the screen.
QRect fit_within(const QRect& frame, const QRect& available);

/// The frame that the window system adds around `window`: as it tells it for that window, or,
/// before the window is first shown (when it does not know it yet), as another shown window of
/// the program has it, whichever is larger.
QMargins frame_margins(const QWidget& window);

/// The room that the contents of `window` have on its screen: the screen's available area less
/// the frame (`frame_margins`). Empty without a screen.
QSize screen_room(const QWidget& window);

/// Fits a top-level window to the available area of its screen (`fit_within`), its frame
/// included: a larger window is made smaller, a window placed partly off the area is moved onto
/// it. A minimum size that the room cannot hold is lowered to the room, so that a large font
/// or a small screen never puts a part of the window out of reach. A maximised or full-screen
/// window is left alone.
void fit_to_screen(QWidget& window);

/// Installs, once per application, a filter that fits every top-level window (main windows,
/// dialogs, wizards, tool windows; not menus, lists or tooltips) to its screen as it is shown.
void keep_windows_on_screen();

} // namespace lw
