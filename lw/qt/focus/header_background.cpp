/*
 * Fits a picture to a width and keeps the smoothly scaled copy until the picture's cache key or
 * the width differs, and looks up gradient presets by their enumeration name.
 */
#include "lw/qt/focus/header_background.h"

#include <QMetaEnum>

namespace lw {

QSize scaled_picture_size(const QSize& picture, int width) {
    if (picture.width() <= 0)
        return {};
    // A 400x300 picture at width 250 comes to 187.5, so the height is 187.
    return {width, int(double(width) * picture.height() / picture.width())};
}

std::optional<QGradient::Preset> gradient_preset(const QString& name) {
    bool ok = false;
    const int value =
        QMetaEnum::fromType<QGradient::Preset>().keyToValue(name.toLatin1().constData(), &ok);
    // NumPresets is a member of the enumeration but no gradient.
    if (!ok || value <= 0 || value >= QGradient::NumPresets)
        return std::nullopt;
    return QGradient::Preset(value);
}

const QPixmap& ScaledPictureCache::scaled(const QPixmap& picture, int width) {
    if (picture.cacheKey() != _key || width != _width) {
        _key = picture.cacheKey();
        _width = width;
        _scaled = picture.scaled(scaled_picture_size(picture.size(), width), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    return _scaled;
}

void ScaledPictureCache::clear() {
    _key = 0;
    // No real width equals -1, so the next call scales again even for a null picture, whose cache
    // key is also 0.
    _width = -1;
    _scaled = QPixmap();
}

} // namespace lw
