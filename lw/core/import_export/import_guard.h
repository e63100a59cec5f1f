#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/import_export/simple_import.h"

namespace lw {

class AbstractEventSource;

/// An import refused because it could stop the pomodoro that runs in the data it imports into,
/// or start another in its place: nothing was imported. The message tells the user to stop the
/// pomodoro first.
class TimerRunningError : public Error {
public:
    static constexpr ClassName<TimerRunningError> CLASS_NAME{u"TimerRunningError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// Refuses (TimerRunningError) a data-file import while the timer of the importing user runs
/// (a pomodoro or its rest): the file's timer history (starts and stops at their own times)
/// would be applied to the live timer, stopping the running pomodoro or failing against it.
void refuse_data_import_while_timer_runs(const AbstractEventSource& source);

/// Refuses (TimerRunningError) a task-list import that would complete the work item whose
/// pomodoro runs: completing it stops the timer. Creating work items and completing others
/// leave the timer alone, so such a list imports while a pomodoro runs.
void refuse_completing_the_running_workitem(const AbstractEventSource& source,
                                            const SimpleTaskLists& tasks);

} // namespace lw
