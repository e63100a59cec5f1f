#pragma once

// The steps by which both self-tests drive the main window the way a user does: the actions'
// default shortcuts, text typed into whatever has the keyboard focus, Enter, a click on a row,
// and a pause after each, so that the program has handled one input before the next arrives.
// No step checks its own effect; the scenarios check the results afterwards.
//
// Each takes the running self-test (which outlives it) and its arguments by value, as every
// coroutine here does.

#include "lw/e2e/task.h"

#include <QString>

#include <chrono>

namespace lw {

class AbstractE2eTest;

namespace window_steps {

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

/// Waits out a pomodoro started just before: its work, its rest and a pause. A pomodoro that
/// got an open-ended long break is still in it afterwards.
Task<> wait_pomodoro_complete(AbstractE2eTest* test, std::chrono::seconds work,
                              std::chrono::seconds rest);
/// Waits three quarters of the work interval: a pomodoro started just before is still in work.
Task<> wait_mid_pomodoro(AbstractE2eTest* test, std::chrono::seconds work);

} // namespace window_steps
} // namespace lw
