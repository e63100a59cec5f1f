// The driving operations and the screenshots of the self-test runner: what a scenario does to
// the program's windows, as a user would.

#include "lw/core/base/errors.h"
#include "lw/e2e/abstract_e2e_test.h"
#include "lw/e2e/galleries.h"
#include "lw/e2e/screenshot.h"
#include "lw/e2e/synthetic_input.h"
#include "lw/qt/actions/actions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

namespace lw {

namespace {

namespace input = synthetic_input;

QString flag(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Lets the log tell an absent argument, shown as None, from an empty text, which shows as nothing.
QString optional_text(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("None");
}

QString point(QPoint p) {
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

/// The widget a mouse operation drives; it may have gone while the test was suspended.
template <class W> W& alive(const QPointer<W>& widget, const char* operation) {
    // The returned reference holds only until the next suspension, so a caller that pauses has to
    // call this again before each event.
    if (!widget)
        throw Error(QStringLiteral("%1: the widget is gone").arg(QLatin1String(operation)));
    return *widget;
}

QWidget& active_window_for(const char* operation) {
    // Qt returns null when none of this program's windows is active, for example while another
    // program has the focus. Unlike window(), this does not fall back to a remembered window.
    QWidget* active = QApplication::activeWindow();
    if (!active)
        throw Error(QStringLiteral("%1: there is no active window to look in")
                        .arg(QLatin1String(operation)));
    return *active;
}

/// Every button of type `B` in the active window (hidden and disabled ones too, in the order of
/// the object tree) whose text is `text` or whose object name is `name`. Guarded, since acting
/// on one may delete another.
template <class B>
QList<QPointer<B>> matching_buttons(const char* operation, const std::optional<QString>& text,
                                    const std::optional<QString>& name) {
    QList<QPointer<B>> matches;
    for (B* button : active_window_for(operation).findChildren<B*>())
        if ((text && button->text() == *text) || (name && button->objectName() == *name))
            matches.append(button);
    return matches;
}

/// Sets the state of every matching button of type `B` directly: not a click, so no clicked
/// signal fires.
template <class B>
void set_matching(const char* operation, bool checked, const std::optional<QString>& text,
                  const std::optional<QString>& name) {
    LW_DEBUG(e2e_logger(), QStringLiteral("%1(%2, %3, %4)")
                               .arg(QLatin1String(operation), flag(checked), optional_text(text),
                                    optional_text(name)));
    for (const auto& button : matching_buttons<B>(operation, text, name))
        if (button)
            button->setChecked(checked);
}

QAction& registered_action(const QString& id) {
    // The registry pointer is null as long as no window has registered actions; the exception
    // names the requested id instead of letting a null pointer be dereferenced.
    if (!Actions::ALL)
        throw LookupError(QStringLiteral("No action ") + id +
                          QStringLiteral(": no window has "
                                         "registered actions"));
    return *(*Actions::ALL)[id];
}

} // namespace

// --- Pauses ---

Task<> AbstractE2eTest::instant_pause() {
    // Suspending returns control to the event loop, so pending input, repaints and timers are
    // handled before the scenario goes on.
    co_await suspend_for(INSTANT_DURATION);
}

Task<> AbstractE2eTest::longer_pause() {
    // Five short suspensions in a row, so the length follows INSTANT_DURATION.
    for (int i = 0; i < 5; ++i)
        co_await instant_pause();
}

// --- Mouse ---

QPoint AbstractE2eTest::_get_row_position(QAbstractItemView* widget, int row, int col) const {
    // Callers pass a guarded pointer, which arrives here as null once the view has been destroyed.
    if (!widget)
        throw Error(QStringLiteral("_get_row_position: no view"));
    return input::cell_centre(*widget, row, col);
}

Task<> AbstractE2eTest::mouse_click_row(QPointer<QAbstractItemView> widget, int row, int col) {
    LW_DEBUG(e2e_logger(),
             QStringLiteral("mouse_click_row(%1, %2, %3)")
                 .arg(input::name_for_log(widget), QString::number(row), QString::number(col)));
    // The position is computed once, before the pauses of the click. If rows move or the view
    // scrolls meanwhile, the events still go to the old point.
    const QPoint pos = _get_row_position(widget, row, col);
    co_await mouse_click(QPointer<QWidget>(widget.data()), pos);
}

Task<> AbstractE2eTest::mouse_doubleclick_row(QPointer<QAbstractItemView> widget, int row,
                                              int col) {
    LW_DEBUG(e2e_logger(),
             QStringLiteral("mouse_doubleclick_row(%1, %2, %3)")
                 .arg(input::name_for_log(widget), QString::number(row), QString::number(col)));
    const QPoint pos = _get_row_position(widget, row, col);
    co_await mouse_doubleclick(QPointer<QWidget>(widget.data()), pos);
}

Task<> AbstractE2eTest::mouse_click(QPointer<QWidget> widget, QPoint pos, bool left_button) {
    LW_DEBUG(e2e_logger(), QStringLiteral("mouse_click(%1, %2, %3)")
                               .arg(input::name_for_log(widget), point(pos), flag(left_button)));
    const Qt::MouseButton button = left_button ? Qt::LeftButton : Qt::RightButton;
    // Focus, press and release are separate events with a pause after each, so the program can
    // react in between. The widget is looked up anew every time because such a reaction may
    // destroy it, and then the step ends with an Error.
    input::send_focus_in(alive(widget, "mouse_click"));
    co_await instant_pause();
    input::send_mouse(alive(widget, "mouse_click"), QEvent::MouseButtonPress, pos, button);
    co_await instant_pause();
    input::send_mouse(alive(widget, "mouse_click"), QEvent::MouseButtonRelease, pos, button);
    co_await instant_pause();
}

Task<> AbstractE2eTest::mouse_doubleclick(QPointer<QWidget> widget, QPoint pos) {
    LW_DEBUG(
        e2e_logger(),
        QStringLiteral("mouse_doubleclick(%1, %2)").arg(input::name_for_log(widget), point(pos)));
    // Sends the double-click event alone: there is no focus event first, and no separate press and
    // release as in mouse_click.
    input::send_mouse(alive(widget, "mouse_doubleclick"), QEvent::MouseButtonDblClick, pos,
                      Qt::LeftButton);
    co_await instant_pause();
}

// --- Keys ---

void AbstractE2eTest::keypress(int key, bool ctrl, QObject* widget) {
    LW_DEBUG(e2e_logger(), QStringLiteral("keypress(%1, %2, %3)")
                               .arg(QString::number(key), flag(ctrl),
                                    widget ? input::name_for_log(widget) : QStringLiteral("None")));
    // An explicit receiver takes precedence over the focus, which lets a scenario send a shortcut
    // to a table that does not have the focus.
    QObject* receiver = widget ? widget : get_focused();
    if (!receiver)
        return; // nobody has the keyboard focus: the key would reach no one
    input::post_key_press(*receiver, key, ctrl ? Qt::ControlModifier : Qt::NoModifier);
}

void AbstractE2eTest::close_modal(bool ok) {
    LW_DEBUG(e2e_logger(), QStringLiteral("close_modal(%1)").arg(flag(ok)));
    // every modal window, shown or hidden: each passes the key on to its focus widget
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->isModal())
            keypress(ok ? Qt::Key_Enter : Qt::Key_Escape, false, window);
}

void AbstractE2eTest::type_text(const QString& text) {
    QWidget* focused = get_focused();
    LW_DEBUG(e2e_logger(),
             QStringLiteral("type_text(%1)").arg(input::typed_text_for_log(focused, text)));
    // The whole text travels in one key event, with Key_No because no single key stands for it.
    // Without a focused widget the text is logged and then dropped, and no error is raised.
    if (focused)
        input::post_key_press(*focused, Qt::Key_No, Qt::NoModifier, text);
}

// --- Lookups ---

QWidget* AbstractE2eTest::get_focused() const {
    return QApplication::focusWidget();
}

QWidget* AbstractE2eTest::window() {
    if (QWidget* active = QApplication::activeWindow()) {
        // Remembers whichever window was active last, which may be a dialog, so that lookups still
        // work while the program has lost activation. Only when no window was active and none is
        // remembered does this throw.
        _main_window = active;
        return active;
    }
    if (_main_window)
        return _main_window;
    throw Error(QStringLiteral("Cannot find active window"));
}

// --- Buttons ---

void AbstractE2eTest::click_button(const std::optional<QString>& text,
                                   const std::optional<QString>& name) {
    LW_DEBUG(e2e_logger(),
             QStringLiteral("click_button(%1, %2)").arg(optional_text(text), optional_text(name)));
    // Clicks every match and, unlike set_matching, makes the button emit its clicked signal. A
    // disabled button ignores the click, and finding no match is not an error.
    for (const auto& button : matching_buttons<QAbstractButton>("click_button", text, name))
        if (button)
            button->click();
}

void AbstractE2eTest::check_checkbox(bool checked, const std::optional<QString>& text,
                                     const std::optional<QString>& name) {
    set_matching<QCheckBox>("check_checkbox", checked, text, name);
}

void AbstractE2eTest::check_radiobutton(bool checked, const std::optional<QString>& text,
                                        const std::optional<QString>& name) {
    // Passing false for the checked button of an exclusive group of several leaves it checked,
    // because Qt keeps one of them selected.
    set_matching<QRadioButton>("check_radiobutton", checked, text, name);
}

// --- Actions ---

void AbstractE2eTest::execute_action(const QString& name) {
    LW_DEBUG(e2e_logger(), QStringLiteral("execute_action(%1)").arg(name));
    // Goes straight to the action and needs no shortcut or focus, which helps where two actions
    // share a key.
    registered_action(name).trigger();
}

bool AbstractE2eTest::is_action_enabled(const QString& name) const {
    const QAction& action = registered_action(name);
    // a hidden action counts as not available, whatever its own state
    return action.isVisible() && action.isEnabled();
}

// --- Screenshots ---

void AbstractE2eTest::take_screenshot(const QString& name) {
    // The name is checked before anything is captured or listed.
    check_screenshot_name(name);
    // Created at the first screenshot and reused for later ones, so a run that takes none doesn't
    // create it.
    if (!_screenshot)
        _screenshot = std::make_shared<Screenshot>();
    _screenshot->take_window(name, *window());
    _screenshot->take_screen(name);
    // the pages list every screenshot, also where a capture could not be taken
    for (const Gallery& gallery : Gallery::all())
        gallery.add(name);
}

void AbstractE2eTest::center_window() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw Error(QStringLiteral("center_window: there is no screen"));
    const QPoint centre = screen->geometry().center();
    QWidget* target = window();
    const QRect geometry = target->geometry();
    // Subtracts the offset from the window's corner to its centre. On a 1920 x 1080 screen at the
    // origin the centre is (959, 539); a window of 800 x 600 has the offset (399, 299), so it
    // moves to (560, 240), wherever it was before.
    target->move(centre - (geometry.center() - geometry.topLeft()));
}

} // namespace lw
