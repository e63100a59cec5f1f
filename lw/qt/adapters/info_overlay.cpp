#include "lw/qt/adapters/info_overlay.h"

#include <QRect>
#include <QToolTip>

namespace lw {
namespace {

InfoOverlayFn& installed() {
    static InfoOverlayFn fn;
    return fn;
}

void show_as_tool_tip(QWidget* parent, const QString& text, QPoint absolute_position,
                      const QString&, int duration, std::function<void()>) {
    QToolTip::showText(absolute_position, text, parent, QRect(),
                       duration > 0 ? duration * 1000 : -1);
}

} // namespace

void show_info_overlay(QWidget* parent, const QString& text, QPoint absolute_position,
                       const QString& icon, int duration, std::function<void()> on_close) {
    if (const InfoOverlayFn& fn = installed())
        fn(parent, text, absolute_position, icon, duration, std::move(on_close));
    else
        show_as_tool_tip(parent, text, absolute_position, icon, duration, std::move(on_close));
}

InfoOverlayFn set_info_overlay(InfoOverlayFn fn) {
    return std::exchange(installed(), std::move(fn));
}

} // namespace lw
