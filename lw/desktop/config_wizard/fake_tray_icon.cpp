/*
 * Draws what a tray icon would show into a label, for use as a preview. make creates the object
 * through the base class and then moves it from no mode to the wanted state; the overrides send
 * the resulting picture and tooltip to the label and drop messages and menus.
 */
#include "lw/desktop/config_wizard/fake_tray_icon.h"

#include <QLabel>

namespace lw {
namespace {

constexpr int PREVIEW_SIDE = 22;

} // namespace

FakeTrayIcon* FakeTrayIcon::make(QLabel* label, Actions* actions, const QString& kind,
                                 const QString& state, const RendererClass& cls,
                                 std::shared_ptr<AbstractSettings> settings) {
    auto* fake =
        TrayIcon::create<FakeTrayIcon>(label, actions, kind, state, cls, std::move(settings));
    fake->mode_changed(QString(), state);
    return fake;
}

// Any `kind` but the exact text "Dark" passes false to the base class.
FakeTrayIcon::FakeTrayIcon(QLabel* label, Actions* actions, const QString& kind,
                           const QString& state, const RendererClass& cls,
                           std::shared_ptr<AbstractSettings> settings)
    : TrayIcon(label, nullptr, nullptr, actions, 48, cls, kind == QLatin1String("Dark"),
               std::move(settings)),
      _tray(label), _kind(kind), _state(state) {}

// A pixmap is stretched to the full square whatever its shape (48 x 24 becomes 22 x 22), while an
// icon may deliver a smaller picture than asked for.
void FakeTrayIcon::setIcon(const TrayImage& image) {
    QPixmap picture;
    if (const auto* icon = std::get_if<QIcon>(&image))
        picture = icon->pixmap(PREVIEW_SIDE, PREVIEW_SIDE);
    else
        picture = std::get<QPixmap>(image).scaled(PREVIEW_SIDE, PREVIEW_SIDE, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation);
    _tray->setPixmap(picture);
}

void FakeTrayIcon::showMessage(const QString&, const QString&, const QIcon&) {}

void FakeTrayIcon::setToolTip(const QString& text) {
    _tray->setToolTip(text);
}

void FakeTrayIcon::setContextMenu(QMenu*) {}

} // namespace lw
