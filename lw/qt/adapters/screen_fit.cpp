#include "lw/qt/adapters/screen_fit.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace lw {

namespace {

const QString FILTER_NAME = QStringLiteral("lw_windows_on_screen");
/// Set on a window shown before its frame was known: fitted again once the frame is.
const char* const FIT_AGAIN = "lw_fit_when_framed";

bool is_fitted_kind(const QWidget& widget) {
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return true;
    default: // menus, lists, tooltips, splash screens place themselves
        return false;
    }
}

bool has_frame(const QWidget& widget) {
    const QWindow* handle = widget.windowHandle();
    return handle && !handle->frameMargins().isNull();
}

/// Fits each top-level window to its screen just before the window system shows it, and once
/// more when a window shown before anything told its frame learns it (the first window of the
/// program, under a window manager that frames windows as it maps them).
class WindowsOnScreen final : public QObject {
public:
    explicit WindowsOnScreen(QObject* parent) : QObject(parent) { setObjectName(FILTER_NAME); }

    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) ||
            !object->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow() || !is_fitted_kind(*widget))
            return false;
        if (type == QEvent::Show && !event->spontaneous()) {
            widget->setProperty(FIT_AGAIN, frame_margins(*widget).isNull());
            fit_to_screen(*widget);
        } else if (type != QEvent::Show && event->spontaneous() &&
                   widget->property(FIT_AGAIN).toBool() && has_frame(*widget)) {
            widget->setProperty(FIT_AGAIN, false);
            fit_to_screen(*widget);
        }
        return false;
    }
};

QMargins larger(const QMargins& a, const QMargins& b) {
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()),
            std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())};
}

} // namespace

QRect fit_within(const QRect& frame, const QRect& available) {
    QRect out(frame.topLeft(), frame.size().boundedTo(available.size()));
    // Right and bottom edges first, then left and top: a frame as large as the area ends at
    // its top-left corner, title bar on the screen.
    if (out.right() > available.right())
        out.moveRight(available.right());
    if (out.bottom() > available.bottom())
        out.moveBottom(available.bottom());
    if (out.left() < available.left())
        out.moveLeft(available.left());
    if (out.top() < available.top())
        out.moveTop(available.top());
    return out;
}

QMargins frame_margins(const QWidget& window) {
    QMargins margins;
    if (const QWindow* handle = window.windowHandle())
        margins = handle->frameMargins();
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible() || other->isFullScreen())
            continue;
        if (const QWindow* handle = other->windowHandle())
            margins = larger(margins, handle->frameMargins());
    }
    return margins;
}

QSize screen_room(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return {};
    const QMargins frame = frame_margins(window);
    return (screen->availableGeometry().size() -
            QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
        .expandedTo(QSize(1, 1));
}

void fit_to_screen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QMargins frame = frame_margins(window);
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = screen_room(window);
    if (window.minimumWidth() > room.width() || window.minimumHeight() > room.height())
        window.setMinimumSize(window.minimumSize().boundedTo(room));
    // The frame's top-left corner is the window's position (`pos`).
    const QRect wanted(window.pos(), window.size() + extra);
    const QRect fitted = fit_within(wanted, screen->availableGeometry());
    if (fitted.size() != wanted.size())
        window.resize(fitted.size() - extra);
    if (fitted.topLeft() != wanted.topLeft())
        window.move(fitted.topLeft());
}

void keep_windows_on_screen() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<WindowsOnScreen*>(FILTER_NAME, Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WindowsOnScreen(app));
}

} // namespace lw
