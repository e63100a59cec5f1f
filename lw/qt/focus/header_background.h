#pragma once

#include <QGradient>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

namespace lw {

/// The size of a `picture` scaled to `width` with its aspect kept, the height computed in
/// floating point and truncated; an empty size for a picture without width.
QSize scaled_picture_size(const QSize& picture, int width);

/// The member of Qt's gradient presets that `name` names ("StarWine"), or none.
std::optional<QGradient::Preset> gradient_preset(const QString& name);

/// The header picture scaled to the pane's width, made once per picture and width: panes paint
/// every second while a pomodoro runs, and a smooth rescale each time would cost far more than
/// the paint itself. A picture loaded anew (another `cacheKey`) or another width scales again.
class ScaledPictureCache {
public:
    /// `picture` scaled to `width` (see `scaled_picture_size`), smoothly.
    const QPixmap& scaled(const QPixmap& picture, int width);
    void clear();

private:
    qint64 _key = 0;
    int _width = -1;
    QPixmap _scaled;
};

} // namespace lw
