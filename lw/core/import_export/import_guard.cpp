/*
 * Two checks that read the importing user's live timer and throw `TimerRunningError` when the
 * import would disturb it; returning without a throw lets the import go on. Both ask one helper
 * whether the timer ticks and for which work item. The data-file check refuses whenever it ticks,
 * while the task-list check follows the import's own matching by name to see whether the running
 * work item is the one completed. The messages promise that nothing was imported, so both checks
 * have to run before the import's first command.
 */
#include "lw/core/import_export/import_guard.h"

#include "lw/core/base/text.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

namespace {

const QString STOP_FIRST = QStringLiteral("Stop the running pomodoro first, then import");

/// The work item whose timer runs for `user`, or null when the timer idles (or runs without a
/// work item, which the refusal then does not name).
std::shared_ptr<Workitem> running_workitem(const User& user, bool& ticking) {
    const auto& timer = user.get_timer();
    // Reported apart from the result, since null alone does not tell an idle timer from one that
    // ticks without a work item.
    ticking = timer && timer->is_ticking();
    return ticking ? timer->get_running_workitem() : nullptr;
}

} // namespace

void refuse_data_import_while_timer_runs(const AbstractEventSource& source) {
    const std::shared_ptr<User> user = source.find_user(source.get_settings()->get_username());
    // A user that the source does not hold yet has no timer that could run.
    if (!user)
        return;
    bool ticking = false;
    const std::shared_ptr<Workitem> workitem = running_workitem(*user, ticking);
    if (!ticking)
        return;
    // The text brings its own leading space, so that without a work item the sentence reads "the
    // timer is running, and" with no gap.
    const QString on = workitem
                           ? QStringLiteral(" on \"%1\"").arg(text::excerpt(workitem->get_name()))
                           : QString();
    throw TimerRunningError(STOP_FIRST +
                            QStringLiteral(": the timer is running%1, and the timer history of the "
                                           "file would stop it or start another pomodoro in its "
                                           "place. Nothing was imported.")
                                .arg(on));
}

void refuse_completing_the_running_workitem(const AbstractEventSource& source,
                                            const SimpleTaskLists& tasks) {
    const std::shared_ptr<User> user = source.get_data()->get_current_user();
    bool ticking = false;
    const std::shared_ptr<Workitem> running = user ? running_workitem(*user, ticking) : nullptr;
    if (!running)
        return;
    const std::shared_ptr<Backlog> home = running->get_parent();
    const QString name = running->get_name();
    for (const auto& [raw_name, list] : tasks) {
        // The import takes the first backlog of the name, and in it the first work item of the
        // title: only when that is the running one does the list complete it.
        const QString backlog_name = sanitize_imported_name(raw_name);
        std::shared_ptr<Backlog> backlog;
        for (const auto& candidate : user->values())
            if (candidate->get_name() == backlog_name) {
                backlog = candidate;
                break;
            }
        // With two backlogs called "Work" and the running work item in the second, a list for
        // "Work" reaches the first one and is passed over here.
        if (backlog != home)
            continue;
        bool completes = false;
        // One completed entry with the title is enough, even when the list also holds the title in
        // another state.
        for (const SimpleTask& task : list)
            completes = completes ||
                        (task.state == u"completed" && sanitize_imported_name(task.title) == name);
        if (!completes)
            continue;
        // The first work item of the title decides: when the running one is a later namesake, the
        // loop ends at the first without refusing.
        for (const auto& candidate : backlog->values()) {
            if (candidate->get_name() != name)
                continue;
            if (candidate == running)
                throw TimerRunningError(
                    STOP_FIRST +
                    QStringLiteral(": the list marks \"%1\" in \"%2\" completed, and completing "
                                   "it would stop its running pomodoro. Nothing was imported.")
                        .arg(text::excerpt(name), text::excerpt(backlog_name)));
            break;
        }
    }
}

} // namespace lw
