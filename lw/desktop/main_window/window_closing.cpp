#include "lw/desktop/main_window/window_closing.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/desktop/application/application.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/tray/tray_icon.h"

#include <QCloseEvent>
#include <QMainWindow>

namespace lw {
namespace {

/// Turns the close of one window into `put_away` while there is no tray icon.
class CloseFilter : public QObject {
public:
    CloseFilter(WindowSlots& slots, QWidget* window) : QObject(window), _slots(slots) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Close || !window || has_tray_icon(_slots))
            return false;
        // The main window's close quits when the user asked for that; Qt does it.
        if (window == _slots.window &&
            _slots.settings->get(S::APPLICATION_QUIT_ON_CLOSE) == QLatin1String("True"))
            return false;
        event->ignore();
        window->showMinimized();
        return true;
    }

private:
    WindowSlots& _slots;
};

} // namespace

bool has_tray_icon(const WindowSlots& s) {
    return s.tray && s.tray->isVisible() && s.app->is_tray_available();
}

void put_away(const WindowSlots& s, QWidget& window) {
    if (has_tray_icon(s))
        window.hide();
    else
        window.showMinimized();
}

void bring_back(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

void minimize_on_close_without_tray(WindowSlots& s) {
    new CloseFilter(s, s.window);
    new CloseFilter(s, s.focus_window);
}

} // namespace lw
