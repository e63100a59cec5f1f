/*
 * Drives the main window with key presses, typed text and row clicks, and keeps a window active
 * where no window manager does. The steps are coroutines that find their widgets through
 * `main_window` and send input through the running test. A posted key takes effect only while the
 * step is suspended, so the pauses between inputs are part of each step's logic.
 * `ActivationStandIn` works beside them: it records windows as they show and, once `take_over` has
 * run, answers shows and hides by activating a window.
 */
#include "lw/e2e/window_steps.h"

#include "lw/e2e/abstract_e2e_test.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/list_views/search_bar.h"
#include "lw/qt/workitem_views/workitem_tableview.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace lw::window_steps {

namespace {

const QString BACKLOGS_TABLE = QStringLiteral("backlogs_table");

} // namespace

bool holds_backlog_list(const QWidget* window) {
    return window->findChild<BacklogTableView*>(BACKLOGS_TABLE) != nullptr;
}

QWidget* main_window(AbstractE2eTest* test) {
    QWidget* active = test->window();
    if (holds_backlog_list(active))
        return active;
    // `topLevelWidgets` lists hidden windows too, so the main window is found even while it is
    // hidden.
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (holds_backlog_list(candidate))
            return candidate;
    // The callers then say what they miss.
    return active;
}

QWidget* window_to_activate() {
    // A modal window blocks input to the windows behind it, so activating one of those would not
    // help.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    QWidget* fallback = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (!candidate->isVisible() || candidate->windowType() == Qt::Popup ||
            candidate->windowType() == Qt::ToolTip)
            continue;
        if (holds_backlog_list(candidate))
            return candidate;
        // The order of the top-level windows is not defined, so the first other window is only
        // remembered while the search for the main window goes on.
        if (!fallback)
            fallback = candidate;
    }
    return fallback;
}

void activate(QWidget* window) {
    window->raise();
    window->activateWindow();
}

namespace {

/// A window that a window manager would give the focus when it shows.
bool takes_activation(const QWidget* window) {
    // Child widgets get show and hide events as well, and `isWindow` rules them out. The type is
    // compared exactly, so tool windows and splash screens are left out along with popups and
    // tooltips.
    const Qt::WindowType type = window->windowType();
    return window->isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
           !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

} // namespace

ActivationStandIn::ActivationStandIn() {
    // A filter on the application object sees the events of every object in the GUI thread, which
    // is why `eventFilter` first drops whatever is not a show or a hide.
    qApp->installEventFilter(this);
}

ActivationStandIn::~ActivationStandIn() = default; // QObject removes the filter

bool ActivationStandIn::take_over() {
    // Set before a target is looked for: even when this call finds no window and returns false,
    // windows that show later are activated.
    _acting = true;
    _shown.removeIf([](const QPointer<QWidget>& window) { return !window; });
    QWidget* target = nullptr;
    // Newest first, passing over hidden windows, which stay in the list: with A, B and C shown in
    // that order and C hidden since, B is chosen.
    for (auto it = _shown.crbegin(); it != _shown.crend() && !target; ++it)
        if ((*it)->isVisible())
            target = *it;
    if (!target)
        target = window_to_activate();
    if (!target)
        return false;
    activate(target);
    return true;
}

bool ActivationStandIn::eventFilter(QObject* watched, QEvent* event) {
    // Each path returns false, so the filter only observes and the event still reaches its
    // receiver.
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !takes_activation(widget))
        return false;
    if (event->type() == QEvent::Show) {
        // Taking the window out before appending it keeps one entry per window, at its latest
        // place: A, B, then A again gives B, A. Entries of deleted windows go at the same time.
        _shown.removeIf(
            [widget](const QPointer<QWidget>& window) { return !window || window == widget; });
        _shown.append(widget);
    }
    if (!_acting)
        return false;
    // Acted on from a turn of its own, once the window is shown or gone.
    if (event->type() == QEvent::Show) {
        QTimer::singleShot(0, this, [window = QPointer<QWidget>(widget)] {
            if (window && window->isVisible() && QApplication::activeWindow() != window)
                activate(window);
        });
    } else {
        QTimer::singleShot(0, this, [this] {
            // Hiding one window while another visible one is active must not move the activation.
            if (const QWidget* active = QApplication::activeWindow(); active && active->isVisible())
                return;
            take_over();
        });
    }
    return false;
}

Error missing_child(const char* class_name, const QString& object_name) {
    return Error(QStringLiteral("The main window has no %1 named \"%2\"")
                     .arg(QString::fromLatin1(class_name), object_name));
}

BacklogTableView* backlogs_table(AbstractE2eTest* test) {
    return child_of_main_window<BacklogTableView>(test, BACKLOGS_TABLE);
}

WorkitemTableView* workitems_table(AbstractE2eTest* test) {
    return child_of_main_window<WorkitemTableView>(test, QStringLiteral("workitems_table"));
}

void press(AbstractE2eTest* test, int key, bool ctrl) {
    QObject* target = test->get_focused();
    if (!target)
        target = test->window();
    test->keypress(key, ctrl, target);
}

Task<> new_backlog(AbstractE2eTest* test, QString name) {
    press(test, Qt::Key_N, true);
    // The new row's editor opens only when the queued shortcut is handled; text typed before this
    // pause would go to whatever had the focus until then.
    co_await test->instant_pause();
    test->type_text(name);
    press(test, Qt::Key_Enter);
    co_await test->instant_pause();
}

Task<> new_workitem(AbstractE2eTest* test, QString name, int pomodoros) {
    press(test, Qt::Key_Insert);
    co_await test->instant_pause();
    test->type_text(name);
    press(test, Qt::Key_Enter);
    co_await test->instant_pause();
    // Pomodoros go to the current work item, so this relies on the new one being current after
    // Enter.
    for (int i = 0; i < pomodoros; ++i)
        co_await add_pomodoro(test);
}

Task<> press_ctrl_s(AbstractE2eTest* test) {
    press(test, Qt::Key_S, true);
    co_await test->instant_pause();
}

Task<> add_pomodoro(AbstractE2eTest* test) {
    press(test, Qt::Key_Plus, true);
    co_await test->instant_pause();
}

Task<> remove_pomodoro(AbstractE2eTest* test) {
    press(test, Qt::Key_Minus, true);
    co_await test->instant_pause();
}

Task<> find_workitem(AbstractE2eTest* test, QString name) {
    press(test, Qt::Key_F, true);
    co_await test->instant_pause();
    test->type_text(name);
    // Gives the search line time to take the text and its completer time to offer matches before
    // the popup is used.
    co_await test->instant_pause();
    auto* search = child_of_main_window<SearchBar>(test, QStringLiteral("search"));
    QCompleter* completer = search->completer();
    if (!completer || !completer->popup())
        throw Error(QStringLiteral("The search line offers no work items"));
    // To the popup itself: the keyboard focus stays in the search line. Delivered in this order
    // at the next pause.
    test->keypress(Qt::Key_Down, false, completer->popup());
    test->keypress(Qt::Key_Enter, false, completer->popup());
    co_await test->instant_pause();
}

Task<int> select_backlog(AbstractE2eTest* test, QString name) {
    QPointer<QAbstractItemView> table = backlogs_table(test);
    const QAbstractItemModel* model = table->model();
    // The coroutine returns right after the click, so `model` is not touched again after a
    // suspension, during which the list may have changed.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(Qt::DisplayRole).toString() == name) {
            co_await test->mouse_click_row(table, row);
            co_return row;
        }
    }
    co_return -1;
}

Task<> wait_pomodoro_complete(AbstractE2eTest* test, std::chrono::seconds work,
                              std::chrono::seconds rest) {
    // With 3 s of work and 3 s of rest this comes to 7 s with the margin, plus the short pause.
    co_await test->suspend_for(work);
    co_await test->suspend_for(rest);
    co_await test->instant_pause();
    co_await test->suspend_for(TIMING_MARGIN);
}

Task<> wait_mid_pomodoro(AbstractE2eTest* test, std::chrono::seconds work) {
    const auto work_ms = std::chrono::duration_cast<std::chrono::milliseconds>(work);
    // Reckoned in milliseconds, as whole seconds would truncate the quarters. For 3 s of work:
    // 2250 - 1000 = 1250 ms, above the floor of 750. For 1 s the first term is -250, so the floor
    // of 250 ms applies; it takes over below 2 s of work.
    co_await test->suspend_for(std::max(work_ms * 3 / 4 - TIMING_MARGIN, work_ms / 4));
}

} // namespace lw::window_steps
