#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace lw {

class AbstractEventSource;
class ImportPace;

/// One task of a simple task list: its title and its state ("completed" marks it done; any
/// other text leaves the work item's state alone).
struct SimpleTask {
    QString title;
    QString state;
};

/// Backlog names with their tasks, in the order of the list (the order of first appearance in
/// the file the import wizard read).
using SimpleTaskLists = QList<QPair<QString, QList<SimpleTask>>>;

/// Brings simple task lists into the current user's data: for each backlog name, the first
/// backlog of that exact name (created when there is none), one work item per title that the
/// backlog does not hold yet (exact match), and completion ("finished") of the work items of
/// tasks marked "completed" that are not sealed. Every change is a command executed and
/// persisted on `source`, at once; nothing is rolled back when one fails. A list that would
/// complete the work item whose pomodoro runs is refused before anything changes
/// (`TimerRunningError`): completing it would stop the timer.
///
/// Titles and backlog names are cleaned as imported names (`sanitize_imported_name`: control
/// characters and bidirectional marks dropped, line breaks made blanks) before anything is
/// matched, so no task can add a line or a NUL to the data file.
///
/// A work item's name is found in an index of the backlog's names, so that a task costs the
/// same whatever the backlog holds. With a `pace` (made on `source`), appends are synced per
/// batch and a pause point comes before each task, where the pace may end the import.
///
/// Returns one section per backlog, in order: "Found existing backlog "<name>"" or "Created
/// backlog "<name>"", " - Did not create any new work items" or " - Created N work items",
/// " - Skipped N existing work items" and " - Marked N work items as completed" when not zero,
/// and an empty line; every line ends with a line feed.
QString import_simple(AbstractEventSource& source, const SimpleTaskLists& tasks,
                      ImportPace* pace = nullptr);

} // namespace lw
