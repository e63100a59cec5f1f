#pragma once

#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/adapters/color_scheme.h"

#include <QMainWindow>

namespace lw {

/// Notices that the desktop's colour scheme changed while `Application.theme` is "auto", and
/// announces "auto" again (forced), so that the application resolves the automatic theme anew.
/// It listens to the main window's ThemeChange events and to the colour-scheme helper's change
/// notice (Qt 6.4 tells a scheme change through the palette only); both lead to the same check,
/// and a change is announced once. Install it on the main window; it never consumes an event.
class ThemeChangeEventFilter : public QMainWindow {
    Q_OBJECT

public:
    /// `scheme` is the colour-scheme helper to follow; the shared one when null.
    ThemeChangeEventFilter(QMainWindow* window, std::shared_ptr<AbstractSettings> settings,
                           ColorScheme* scheme = nullptr);

    bool eventFilter(QObject* widget, QEvent* event) override;

    ColorScheme::Scheme last_value() const { return _last_value; }

private:
    void _on_theme_change();

    QMainWindow* _window;
    std::shared_ptr<AbstractSettings> _settings;
    ColorScheme* _scheme;
    ColorScheme::Scheme _last_value;
};

} // namespace lw
