#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class InfoOverlay;

/// The body of an `InfoOverlay`: an optional icon beside a word-wrapped text (`overlay_text`)
/// and, for the guided tour, a skip button (`skip_button`, " Finish " on the last step) and a
/// Back link (`prev_button`). Its background is the style sheet's blue; the text is scaled by
/// `font_scale`, the Back link by a further 0.8 (point sizes cut to whole numbers).
///
/// Outside namespace `lw` for the same reason as `InfoOverlay`: the style template addresses
/// it by class name.
class InfoOverlayContent : public QWidget {
    Q_OBJECT
public:
    /// `bubble` is the bubble that will hold it (its layout adopts the content); the skip
    /// button runs `on_skip` and then closes that bubble. `icon`: a resource path, none for no
    /// icon (a path that names no image shows an empty label). `on_prev`/`on_skip` empty: no
    /// Back row / no skip row.
    InfoOverlayContent(InfoOverlay* bubble, const QString& text, const std::optional<QString>& icon,
                       double font_scale, std::function<void()> on_prev,
                       std::function<void()> on_skip, bool is_last);
};
