/*
 * Moves the single focus pane between the main window and the compact focus window, and sets the
 * window flags that go with each arrangement. The pane's parent widget records which window holds
 * it, and `update_mode` reads that to choose between leaving focus mode and bringing the main
 * window back. It changes the checked state of the focus mode action instead of calling the two
 * switching functions itself, so the button, the menu entry and the windows stay in step.
 */
#include "lw/desktop/main_window/focus_mode.h"
#include "lw/desktop/main_window/window_closing.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/focus/focus_widget.h"

#include <QBoxLayout>
#include <QMainWindow>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("__main__"));
    return log;
}

QAction* focus_mode_action(const WindowSlots& s) {
    return (*s.actions)[action_ids::window::FOCUS_MODE];
}

void pin(QWidget& window, bool pinned) {
    Qt::WindowFlags flags = window.windowFlags();
    if (pinned)
        flags |= Qt::WindowStaysOnTopHint;
    else
        flags = (flags & ~Qt::WindowStaysOnTopHint) | Qt::WindowCloseButtonHint;
    // Qt hides a window when its flags are set this way, so a caller that wants it on screen has
    // to show it again.
    window.setWindowFlags(flags);
}

} // namespace

Error detached_focus_widget() {
    return Error(QStringLiteral(
        "Focus widget is detached, this should never happen. Please open a bug in GitHub."));
}

QString get_timer_ui_mode(const WindowSlots& s) {
    return s.settings->get(S::APPLICATION_TIMER_UI_MODE);
}

void to_focus_mode(WindowSlots& s) {
    logger().debug(QStringLiteral("Switching to focus mode"));
    // Read before the `hide` below, after which the answer would be true every time.
    const bool was_hidden = !s.window->isVisible();
    s.window->hide();
    s.root_layout->removeWidget(s.focus_widget);
    s.focus_widget->setParent(s.focus_window);
    s.focus_window->setCentralWidget(s.focus_widget);
    s.focus_window->setFixedWidth(s.focus_widget->width());
    s.focus_window->setFixedHeight(s.focus_widget->height());
    if (was_hidden) {
        logger().debug(
            QStringLiteral("Main window was already hidden when we entered focus mode."));
        s.focus_window->setFixedWidth(s.window->width());
    }
    Qt::WindowFlags flags = s.focus_window->windowFlags();
    if (s.settings->get(S::APPLICATION_SHOW_WINDOW_TITLE) == QLatin1String("True"))
        flags &= ~Qt::FramelessWindowHint;
    else
        flags |= Qt::FramelessWindowHint;
    // Set before `show`, because changing the flags of a window on screen would hide it.
    s.focus_window->setWindowFlags(flags);
    s.focus_window->show();
}

void from_focus_mode(WindowSlots& s) {
    logger().debug(QStringLiteral("Switching from focus mode"));
    s.focus_window->hide();
    // Taking the pane back leaves the focus window without a central widget; it gets it again
    // at the next entry.
    if (s.focus_window->centralWidget() == s.focus_widget)
        s.focus_window->takeCentralWidget();
    s.focus_widget->setParent(s.root_layout_widget);
    s.root_layout->insertWidget(0, s.focus_widget);
    s.focus_widget->show();
    s.window->show();
}

void update_mode(WindowSlots& s, bool timer_ticking) {
    // A mode other than "focus" and "minimize", such as "keep", leaves both windows as they are.
    const QString mode = get_timer_ui_mode(s);
    if (mode == QLatin1String("focus")) {
        focus_mode_action(s)->setChecked(timer_ticking);
    } else if (mode == QLatin1String("minimize")) {
        // Hidden into the tray, or minimised where no tray icon could bring it back.
        if (timer_ticking)
            put_away(s, *s.window);
        else if (s.focus_widget->parentWidget() == s.focus_window)
            focus_mode_action(s)->setChecked(false);
        else if (s.focus_widget->parentWidget() == s.root_layout_widget)
            bring_back(*s.window);
        else
            throw detached_focus_widget();
    }
}

void pin_if_needed(WindowSlots& s, const QString& always_on_top_setting) {
    // Both states are read before `pin`, which hides the windows as a side effect of changing
    // their flags.
    const bool main_visible = s.window->isVisible();
    const bool focus_visible = s.focus_window->isVisible();
    const bool pinned = always_on_top_setting == QLatin1String("True");
    pin(*s.window, pinned);
    pin(*s.focus_window, pinned);
    if (main_visible)
        s.window->show();
    if (focus_visible)
        s.focus_window->show();
}

} // namespace lw
