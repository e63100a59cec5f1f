#pragma once

// The steps by which both self-tests drive the main window the way a user does: the actions'
// default shortcuts, text typed into whatever has the keyboard focus, Enter, a click on a row,
// and a pause after each, so that the program has handled one input before the next arrives.
// No step checks its own effect; the scenarios check the results afterwards.
//
// Each takes the running self-test (which outlives it) and its arguments by value, as every
// coroutine here does.

#include "lw/core/base/errors.h"
#include "lw/e2e/task.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QObject;

namespace lw {

class AbstractE2eTest;
class BacklogTableView;
class WorkitemTableView;

namespace window_steps {

/// Whether `window` is the main window: the one that holds the backlog list.
bool holds_backlog_list(const QWidget* window);

/// The main window: the top-level window that holds the backlog list, looked for among the
/// application's windows. The active window is not always it: while a pomodoro runs the program
/// hides it behind its focus window, and headless every window that shows (a completer's popup,
/// the rest screen) is activated. `window()`'s error when no window was ever active.
QWidget* main_window(AbstractE2eTest* test);

/// The window a user would click to get back to the program when none of its windows is
/// active: a modal window that shows, else the main window when it shows, else the first other
/// shown window (popups and tooltips aside); null when nothing shows.
QWidget* window_to_activate();

/// Gives `window` the activation, as a window manager does for a click on it: raised, then
/// activated.
void activate(QWidget* window);

/// Stands in for the window manager where there is none (a bare X server, as under xvfb-run).
/// From its making it notes the order in which the windows show; once it takes over, each
/// window that shows is activated, as a window manager gives a new window the focus, and a
/// window that hides and leaves none active hands the activation on to the window shown last
/// that still shows. Popups, tooltips and windows that show without activating are left alone.
/// It watches the application's events; GUI thread only.
class ActivationStandIn final : public QObject {
public:
    ActivationStandIn();
    ~ActivationStandIn() override;
    ActivationStandIn(const ActivationStandIn&) = delete;
    ActivationStandIn& operator=(const ActivationStandIn&) = delete;

    /// Activates the window shown last that still shows (else `window_to_activate()`), and acts
    /// from now on. False when no window shows.
    bool take_over();
    bool is_acting() const { return _acting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The windows in the order in which they last showed.
    QList<QPointer<QWidget>> _shown;
    bool _acting = false;
};

Error missing_child(const char* class_name, const QString& object_name);

/// The child of the main window of class `T` named `object_name`; an Error naming it when the
/// window has none.
template <class T> T* child_of_main_window(AbstractE2eTest* test, const QString& object_name) {
    if (auto* child = main_window(test)->findChild<T*>(object_name))
        return child;
    throw missing_child(T::staticMetaObject.className(), object_name);
}

/// The main window's backlog list and work-item list; an Error naming the list when it has none.
BacklogTableView* backlogs_table(AbstractE2eTest* test);
WorkitemTableView* workitems_table(AbstractE2eTest* test);

/// Posts a key press as the user's keyboard sends it: to the focused widget or, when no widget
/// has the focus (the one that had it was hidden, as the focus mode hides the main window), to
/// the active window; a window shortcut of the program matches either way.
void press(AbstractE2eTest* test, int key, bool ctrl = false);

/// Ctrl+N (New Backlog), the name typed into the new row's editor, Enter.
Task<> new_backlog(AbstractE2eTest* test, QString name);
/// Ins (New Item), the name typed into the new row's editor, Enter, then `pomodoros` times
/// `add_pomodoro` (none for 0 or less).
Task<> new_workitem(AbstractE2eTest* test, QString name, int pomodoros);
/// Ctrl+S: Start Item while the timer idles; Stop Tracking Time while a tracker or a long break
/// runs (at most one of the two is available at a time).
Task<> press_ctrl_s(AbstractE2eTest* test);
/// Ctrl++ (Add Pomodoro) on the current work item.
Task<> add_pomodoro(AbstractE2eTest* test);
/// Ctrl+- (Remove Pomodoro) on the current work item.
Task<> remove_pomodoro(AbstractE2eTest* test);
/// Ctrl+F (Search...), the text typed into the search line, then Down and Enter to the
/// completer's popup, which chooses the first work item whose name contains `name`: its
/// backlog and then the work item become current.
Task<> find_workitem(AbstractE2eTest* test, QString name);
/// Clicks the first row of the backlog list whose name is exactly `name` and returns its
/// index; -1, without a click, when no row has that name.
Task<int> select_backlog(AbstractE2eTest* test, QString name);

/// How far the waits keep from the ends of a pomodoro's intervals. Under the sanitizers, on a
/// busy two-core machine, a start key can be handled a good part of a second late, and a void
/// that lands after the end of the work interval leaves a pomodoro finished instead of new.
inline constexpr std::chrono::milliseconds TIMING_MARGIN{1000};

/// Waits out a pomodoro started just before: its work, its rest, a pause and the margin. A
/// pomodoro that got an open-ended long break is still in it afterwards.
Task<> wait_pomodoro_complete(AbstractE2eTest* test, std::chrono::seconds work,
                              std::chrono::seconds rest);
/// Waits three quarters of the work interval less the margin (at least a quarter of it): a
/// pomodoro started just before is still in work.
Task<> wait_mid_pomodoro(AbstractE2eTest* test, std::chrono::seconds work);

} // namespace window_steps
} // namespace lw
