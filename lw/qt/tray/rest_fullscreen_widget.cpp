/*
 * Keeps one widget alive for the whole session and moves it between two owner windows: a hidden
 * holder and a rest window made for each showing. A mode change runs through `_show_for_rest` to
 * `_show`, while dismissal, the setting, the button and the kill end in `_hide`. While a rest
 * wants the screen, a filter on the application queues `_check_modal_windows`, which closes the
 * window for a modal box and later tries `_show_for_rest` again. Since a main window deletes its
 * central widget with itself, the widget must change owner before its old window is released.
 */
#include "lw/qt/tray/rest_fullscreen_widget.h"

#include "lw/core/events/events.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/render/timer_widget.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lw {
namespace {

bool is_rest_mode(const QString& mode) {
    return mode == timer_mode::RESTING || mode == timer_mode::LONG_RESTING;
}

// A settings value as text; a null value reads as the empty text.
QString text_of(const Value& value) {
    return value.is_none() ? QString() : value.to_string();
}

/// Deletes `window` once no box of its own is open. A box runs its event loop with its window as
/// parent: a window deleted inside that loop would take the box along while it runs.
void release_after_its_boxes(QWidget* window) {
    bool waits = false;
    // The search also finds boxes nested deeper, and hidden ones do not hold the window back. With
    // two open boxes, the end of the first leads to a new look that finds the second still visible
    // and waits again. The second then triggers two looks, which does no harm, as Qt deletes an
    // object once however often `deleteLater` is called.
    for (QDialog* box : window->findChildren<QDialog*>()) {
        if (!box->isVisible())
            continue;
        waits = true;
        // Looked at again once the box is gone, on the event loop's next turn.
        QObject::connect(box, &QObject::destroyed, window, [window] {
            QTimer::singleShot(0, window, [window] { release_after_its_boxes(window); });
        });
    }
    if (!waits)
        window->deleteLater();
}

} // namespace

class RestFullscreenWidget::OwnerWindow final : public QMainWindow {
public:
    explicit OwnerWindow(QWidget* parent, std::function<void()> gone)
        : QMainWindow(parent, parent ? Qt::Window : Qt::WindowFlags()), _gone(std::move(gone)) {}
    // The body runs before the base destructors delete the children, so the screen's pointer is
    // already null when the widget inside is destroyed, and its `kill` does not reach into a
    // half-destroyed window.
    ~OwnerWindow() override {
        if (_gone)
            _gone();
    }
    // Needed whenever the screen lets go of a window itself: deletion comes later, and the
    // callback would then clear a pointer that may already name a newer window, or write into a
    // screen that is gone.
    void forget() { _gone = nullptr; }

private:
    std::function<void()> _gone;
};

QMainWindow* RestFullscreenWidget::rest_window() const {
    return _window;
}

RestFullscreenWidget::RestFullscreenWidget(QWidget* parent, AbstractApplication* application,
                                           std::shared_ptr<PomodoroTimer> timer,
                                           std::shared_ptr<EventSourceHolder> source_holder,
                                           std::shared_ptr<AbstractSettings> settings,
                                           const QString& flavor)
    : QWidget(parent), AbstractTimerDisplay(std::move(timer), std::move(source_holder)),
      _settings(std::move(settings)), _application(application) {
    // The holder window is a window of the parent, never shown: it owns the widget whenever no
    // rest window does, and goes with the parent.
    _prevent_deletion = new OwnerWindow(parent, [this] { _prevent_deletion = nullptr; });
    // Reparents the widget from `parent` to the holder, which from here on deletes it.
    _prevent_deletion->setCentralWidget(this);

    _layout = new QVBoxLayout();
    _layout->setAlignment(Qt::AlignVCenter);
    _layout->setSpacing(20);
    setLayout(_layout);

    // Needs `_layout` to exist. The dial goes in at index 0, so the labels added below end up
    // under it.
    set_flavor(flavor);

    _header_text = new QLabel(this);
    _header_text->setObjectName(QStringLiteral("fullscreenHeaderText"));
    _header_text->setText(QString());

    _hint_text = new QLabel(this);
    _hint_text->setObjectName(QStringLiteral("fullscreenHintText"));
    _hint_text->setText(QStringLiteral("Click to dismiss"));

    // Stays out of the layout: `resizeEvent` places it in the corner.
    _do_not_show_again_button =
        new QPushButton(QStringLiteral("Do not show this screen again"), this);
    _do_not_show_again_button->setObjectName(QStringLiteral("fullscreenDoNotShowAgain"));
    connect(_do_not_show_again_button, &QPushButton::clicked, this,
            [this] { run_guarded([this] { _disable_rest_screen(); }); });

    // `_on_kill` unsubscribes with the same object and name but an empty function, so both texts
    // must stay equal in the two places.
    _application->on(events::AfterFontsChanged,
                     Handler::method(this, QStringLiteral("_on_fonts_changed"),
                                     &RestFullscreenWidget::_on_fonts_changed));
    _layout->addWidget(_header_text, 0, Qt::AlignCenter);
    _layout->addWidget(_hint_text, 0, Qt::AlignCenter);
    _settings->on(events::AfterSettingsChanged,
                  Handler::method(this, QStringLiteral("_on_setting_changed"),
                                  &RestFullscreenWidget::_on_setting_changed));
    setObjectName(QStringLiteral("fullscreenWidget"));
}

// The kill runs here because a base destructor could no longer reach this class's `_on_kill`. A
// window that is still set afterwards outlives the widget for a moment, so it must not call back.
RestFullscreenWidget::~RestFullscreenWidget() {
    run_guarded([this] { kill(); });
    if (_window)
        _window->forget();
}

void RestFullscreenWidget::set_flavor(const QString& stored_flavor) {
    // Anything but "classic" is drawn "minimal", as the focus pane does.
    const QString flavor = timer_flavor(stored_flavor);
    // The old dial's values are read after its `deleteLater`, which works because the object lives
    // on until the event loop deletes it. On the first call there is no old dial and the new one
    // keeps its own start values.
    std::optional<TimerValues> last_values;
    if (_timer_widget) {
        for (QWidget* widget : _added) {
            _layout->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        _added.clear();
        last_values = _timer_widget->get_last_values();
    }
    QToolButton* center_button = nullptr;
    if (flavor == QLatin1String("classic")) {
        center_button = new QToolButton(this);
        center_button->setContentsMargins(0, 0, 0, 0);
        _added.append(center_button);
    }
    _timer_widget =
        new TimerWidget(this, QStringLiteral("fullscreenTimer"), flavor, center_button, 256);
    _added.append(_timer_widget);
    // Index 0 keeps a rebuilt dial above the labels that are already in the layout.
    _layout->insertWidget(0, _timer_widget, 0, Qt::AlignCenter);
    // Presses on the dial or its centre button fall through to this widget, so they dismiss the
    // screen like a press anywhere else on the background.
    _timer_widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (center_button)
        center_button->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (last_values)
        _timer_widget->set_values(*last_values);
}

void RestFullscreenWidget::update_fonts() {
    _header_text->setFont(_application->get_header_font());
}

void RestFullscreenWidget::_on_fonts_changed(const Params& params) {
    if (is_killed())
        return;
    _header_text->setFont(params.at(u"header_font").object<QFont>());
}

// Turning the setting to "True" shows nothing here, even during a rest. A null value reads as
// empty text: it does not hide the screen, and as a flavour it gives the minimal dial.
void RestFullscreenWidget::_on_setting_changed(const Params& params) {
    if (is_killed())
        return;
    const Params& new_values = params.at(u"new_values").to_map();
    if (new_values.contains(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS) &&
        text_of(new_values.at(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS)) == QLatin1String("False"))
        _hide();
    if (new_values.contains(S::APPLICATION_FOCUS_FLAVOR))
        set_flavor(text_of(new_values.at(S::APPLICATION_FOCUS_FLAVOR)));
}

void RestFullscreenWidget::_show() {
    if (_window)
        return;
    _window = new OwnerWindow(nullptr, [this] { _window = nullptr; });
    // The platform adds the program's name to every window's title.
    _window->setWindowTitle(QStringLiteral("Rest Time"));
    // Set before the window is shown, since Qt hides a window whose flags change.
    _window->setWindowFlags(Qt::WindowStaysOnTopHint);
    // A window of its own, often the only one shown (focus mode, the main window in the tray):
    // its close must never count as the last window's and end the program.
    _window->setAttribute(Qt::WA_QuitOnClose, false);
    // Takes the widget out of the holder, which stays alive and empty until `_close_window` gives
    // it back.
    _window->setCentralWidget(this);
    // Puts the window on the primary screen first, because `showFullScreen` fills the screen the
    // window is on.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        _window->setGeometry(screen->availableGeometry());
    _window->showFullScreen();
}

// The watch ends before the window closes, so the window's own hide event queues no further check.
void RestFullscreenWidget::_hide() {
    _waiting_for_modal = false;
    _watch_modal_windows(false);
    _close_window();
}

// Leaves the watch and the waiting flag alone, so `_check_modal_windows` can step aside and still
// come back. If the parent has already taken the holder with it, the widget stays in the rest
// window and is deleted together with it.
void RestFullscreenWidget::_close_window() {
    if (!_window)
        return;
    // Back to the holder first, so that releasing the rest window leaves the widget alone.
    if (_prevent_deletion)
        _prevent_deletion->setCentralWidget(this);
    _window->forget();
    _window->close();
    release_after_its_boxes(_window);
    _window = nullptr;
}

// The key is empty when no work item is known; then nothing is remembered, and the next entry into
// a rest shows the screen again.
void RestFullscreenWidget::_dismiss() {
    _dismissed_rest = _rest_key();
    _hide();
}

// For a work item with uid "w1" whose work start reads "T1" the key is "w1 T1". The next pomodoro
// of the same item starts at another time, so its rest gets another key and is shown.
QString RestFullscreenWidget::_rest_key() const {
    // A replay gives the pomodoros new uids; their work item and start of work stay.
    const std::shared_ptr<Workitem> workitem =
        _last_pomodoro ? _last_pomodoro->get_parent() : nullptr;
    if (!workitem)
        return {};
    return workitem->get_uid() + u' ' + lw::to_text(_last_pomodoro->get_work_start_date());
}

void RestFullscreenWidget::_show_for_rest() {
    if (!_dismissed_rest.isEmpty() && _dismissed_rest == _rest_key())
        return;
    // Turned on before the modal test and left on while the screen is shown, so both a box that is
    // open now and one that opens later are noticed.
    _watch_modal_windows(true);
    if (QApplication::activeModalWidget()) {
        _waiting_for_modal = true;
        return;
    }
    _waiting_for_modal = false;
    _show();
    _on_tick();
}

// The filter sees the events of the whole application, so it is installed only while a rest wants
// the screen. The flag keeps repeated calls from doing anything.
void RestFullscreenWidget::_watch_modal_windows(bool on) {
    if (on == _watching_modal_windows)
        return;
    _watching_modal_windows = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Returns false on every path, so no event is swallowed. Only top-level windows count, and
// `_check_queued` folds a burst of events, such as a box's show and the blocking of the other
// windows, into one check.
bool RestFullscreenWidget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow() || _check_queued)
        return false;
    // Asked once the event loop is back: a window that hides leaves the modal windows then.
    _check_queued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so that events caused by the check itself, such as the rest
        // window showing, can queue another.
        _check_queued = false;
        run_guarded([this] { _check_modal_windows(); });
    });
    return false;
}

// When a box opens over the screen, the first check closes the window and sets
// `_waiting_for_modal`. When the box has gone, the next one finds no modal window and shows the
// screen in a new window. With nothing waiting, an ordinary window that came or went changes
// nothing.
void RestFullscreenWidget::_check_modal_windows() {
    if (is_killed() || !_watching_modal_windows)
        return;
    if (QApplication::activeModalWidget()) {
        if (_window) {
            // Out of the way of the box: it blocks the screen, and the screen would hide it.
            _close_window();
            _waiting_for_modal = true;
        }
        return;
    }
    if (!_waiting_for_modal)
        return;
    _waiting_for_modal = false;
    // Mode and setting are read anew, as either may have changed during the wait. If the rest is
    // no longer wanted, the watch ends too.
    if (is_rest_mode(mode()) &&
        _settings->get(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS) == QLatin1String("True"))
        _show_for_rest();
    else
        _watch_modal_windows(false);
}

// If the settings event has already hidden the screen, the second `_hide` finds nothing left to
// do.
void RestFullscreenWidget::_disable_rest_screen() {
    _settings->set(Params{{S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("False")}});
    _hide();
}

void RestFullscreenWidget::mode_changed(const QString&, const QString& new_mode) {
    if (_settings->get(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS) != QLatin1String("True"))
        return;
    if (is_rest_mode(new_mode)) {
        _show_for_rest();
    } else {
        _hide();
    }
}

// Runs whether or not the window is shown, so the dial is current when the screen comes up. Ticks
// of other modes leave the last rest values in place.
void RestFullscreenWidget::tick(const std::shared_ptr<Pomodoro>&, const QString& state_text,
                                double my_value, double my_max, const QString& mode) {
    if (!is_rest_mode(mode))
        return;
    _timer_widget->set_values(my_value, my_max, std::nullopt, std::nullopt, mode);
    _header_text->setText(state_text);
}

// `_hide` must come before the holder's release: it moves the widget back into the holder, whose
// later deletion then takes the widget along. Deferring that deletion lets a kill from one of the
// widget's own handlers return first.
void RestFullscreenWidget::_on_kill() {
    _settings->unsubscribe(
        Handler::method(this, QStringLiteral("_on_setting_changed"), Handler::Fn()));
    _application->unsubscribe(
        Handler::method(this, QStringLiteral("_on_fonts_changed"), Handler::Fn()));
    _hide();
    if (_prevent_deletion) {
        _prevent_deletion->forget();
        _prevent_deletion->deleteLater();
    }
    _prevent_deletion = nullptr;
}

void RestFullscreenWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    // The labels, dial and button are children, painted after this fill and so on top of it.
    painter.fillRect(rect(), palette().window());
}

void RestFullscreenWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        run_guarded([this] { _dismiss(); });
}

// Control must be the only modifier for Q to quit, so Ctrl+Shift+Q does nothing, while Escape
// dismisses with any modifiers.
void RestFullscreenWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier)
        QApplication::quit();
    else if (event->key() == Qt::Key_Escape)
        run_guarded([this] { _dismiss(); });
}

void RestFullscreenWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _do_not_show_again_button->adjustSize();
    // On a 1920 x 1080 widget with a 200 x 30 hint, the button goes to x = 1920 - 200 - 32 = 1688
    // and y = 1080 - 30 - 32 = 1018.
    const QSize hint = _do_not_show_again_button->sizeHint();
    _do_not_show_again_button->move(width() - hint.width() - CORNER_MARGIN,
                                    height() - hint.height() - CORNER_MARGIN);
}

} // namespace lw
