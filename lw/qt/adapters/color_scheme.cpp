/*
 * Derives a light or dark scheme from the application palette and signals when it flips. The
 * constructor takes a first reading, then an event filter on the application triggers each new
 * one.
 */
#include "lw/qt/adapters/color_scheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace lw {

ColorScheme& ColorScheme::instance() {
    static ColorScheme* const shared = new ColorScheme(QCoreApplication::instance());
    return *shared;
}

ColorScheme::ColorScheme(QObject* parent) : QObject(parent), _scheme(from_application_palette()) {
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ColorScheme::Scheme ColorScheme::from_application_palette() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Scheme::Unknown;
    const QPalette palette = QGuiApplication::palette();
    const int window = palette.color(QPalette::Window).lightness();
    const int text = palette.color(QPalette::WindowText).lightness();
    // Text lightness 230 on window 40 gives Dark; equal values give Light.
    return text > window ? Scheme::Dark : Scheme::Light;
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // An application-wide filter sees other objects' events too, hence the test of the receiver.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

void ColorScheme::refresh() {
    const Scheme now = from_application_palette();
    if (now == _scheme)
        return;
    // Stored before the signal, so slots calling scheme() get the new value.
    _scheme = now;
    Q_EMIT scheme_changed(now);
}

} // namespace lw
