#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace lw {

/// Shows an information bubble: `text` (with the image of the resource path `icon`, when not
/// empty) centred on `absolute_position` in screen coordinates, closing by itself after
/// `duration` seconds when that is above 0; `on_close` runs when it closes.
using InfoOverlayFn =
    std::function<void(QWidget* parent, const QString& text, QPoint absolute_position,
                       const QString& icon, int duration, std::function<void()> on_close)>;

/// The one way to show an information bubble. The bubbles of the guided tour install the real
/// one; until then, and when none is installed, the text shows as a tool tip at the position
/// for the duration. GUI thread only.
void show_info_overlay(QWidget* parent, const QString& text, QPoint absolute_position,
                       const QString& icon = QString(), int duration = 3,
                       std::function<void()> on_close = {});

/// Replaces the bubble and returns the previous one; an empty function restores the default.
/// Tests install a recorder.
InfoOverlayFn set_info_overlay(InfoOverlayFn fn);

} // namespace lw
