/*
 * Turns a tenant's tree into indented text lines, so that two trees can be compared as string
 * lists. Each user's block holds the user line, the sorted category lines, the lines of each
 * backlog and last the timer line. The detail level is handed down unchanged and decides only what
 * is appended to pomodoro and timer lines; the other lines are the same at both levels.
 */
#include "lw/core/file_log/tree_dump.h"

#include "lw/core/base/text.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

namespace {

QString date_text(const OptTimestamp& t) {
    return to_text(t);
}

QString seconds_text(double seconds) {
    return text::float_repr(seconds);
}

// The timer is tied to a work item only through its running pomodoro; with none running, or one
// without a parent, a dash stands in for the uid.
QString timer_line(const TimerData& timer, TreeDetail detail) {
    const auto running = timer.get_running_pomodoro();
    const auto workitem = running ? running->get_parent() : nullptr;
    QString line =
        QStringLiteral("  Timer %1 on %2")
            .arg(timer.get_state(), workitem ? workitem->get_uid() : QStringLiteral("-"));
    // Places count from 1: `indexOf` gives 0 for the first pomodoro, shown as 1, and -1 for one
    // not found, shown as 0, the same as when no work item is known.
    if (detail == TreeDetail::Full) {
        // The pomodoro by its place: uids of pomodoros are new on every rebuild.
        const qsizetype position = workitem ? workitem->values().indexOf(running) + 1 : 0;
        line += QStringLiteral(" pomodoro %1 rings %2 planned %3")
                    .arg(position)
                    .arg(date_text(timer.get_next_state_change()),
                         seconds_text(timer.get_planned_duration()));
    }
    return line;
}

} // namespace

// Lines come out depth first, each parent before its children, with two more spaces of indent per
// level, so a difference can be traced to its owner by reading upwards.
QStringList backlog_lines(const Backlog& backlog, TreeDetail detail) {
    QStringList out;
    out << QStringLiteral("  Backlog %1 \"%2\" created %3")
               .arg(backlog.get_uid(), backlog.get_name(), backlog.get_create_date().to_text());
    for (const auto& w : backlog.values()) {
        QStringList category_uids;
        for (const auto& c : w->get_categories().values())
            category_uids << c->get_uid();
        // Sorted by uid, so that the same categories attached in another order give the same line.
        category_uids.sort();
        // All the texts go into one `arg` call, which replaces the markers in a single pass: a
        // work item named "50%3" keeps its name instead of having the state put into it.
        out << QStringLiteral("    Workitem %1 \"%2\" %3 created %4 started %5 ended %6 "
                              "categories [%7]")
                   .arg(w->get_uid(), w->get_name(), w->get_state(), w->get_create_date().to_text(),
                        date_text(w->get_work_start_date()), date_text(w->get_work_end_date()),
                        category_uids.join(QLatin1Char(';')));
        for (const Interval& interval : w->get_intervals())
            out << QStringLiteral("      Interval ") + interval.to_text();
        for (const auto& p : w->values()) {
            // Types other than normal get an empty rest date and no durations, at either detail
            // level.
            const bool normal = p->get_type() == POMODORO_TYPE_NORMAL;
            QString line =
                QStringLiteral("      Pomodoro %1 %2 planned %3 created %4 "
                               "work %5 rest %6 completed %7")
                    .arg(p->get_type(), p->get_state(), bool_text(p->is_planned()),
                         p->get_create_date().to_text(), date_text(p->get_work_start_date()),
                         date_text(normal ? p->get_rest_start_date() : OptTimestamp()),
                         date_text(p->get_completion_date()));
            // A pomodoro that never started holds the defaults of the day it was added.
            if (normal && (p->get_work_start_date() || detail == TreeDetail::Full))
                line += QStringLiteral(" durations %1/%2")
                            .arg(seconds_text(p->get_work_duration()),
                                 seconds_text(p->get_rest_duration()));
            // Appended only once the durations are on it, and before the interruptions, which
            // belong under their pomodoro.
            out << line;
            // A missing reason or duration is spelled out, so an interruption without a reason
            // differs from one whose reason is empty.
            for (const auto& i : p->values())
                out << QStringLiteral("        Interruption \"%1\" %2 created %3 void %4")
                           .arg(i->get_reason().value_or(QStringLiteral("<none>")),
                                i->get_duration() ? i->get_duration()->to_text()
                                                  : QStringLiteral("<none>"),
                                i->get_create_date().to_text(), bool_text(i->get_void_flag()));
        }
    }
    return out;
}

QStringList tree_lines(const Tenant& tenant, TreeDetail detail) {
    QStringList out;
    for (const auto& user : tenant.values()) {
        // System users are left out with everything below them, their timer included.
        if (user->is_system_user())
            continue;
        out << QStringLiteral("User %1 \"%2\" created %3")
                   .arg(user->get_identity(), user->get_name(), user->get_create_date().to_text());
        // Gathered in a list of their own, because sorting `out` itself would mix up the lines of
        // users and backlogs already written. The uid comes first in each line after the fixed
        // text, so it leads the order.
        QStringList categories;
        for (const auto& category : get_custom_categories(*user->get_root_category())) {
            const auto parent = category->get_parent();
            categories << QStringLiteral("  Category %1 \"%2\" under %3 created %4, %5 uses")
                              .arg(category->get_uid(), category->get_name(),
                                   parent ? parent->get_uid() : QStringLiteral("-"),
                                   category->get_create_date().to_text())
                              .arg(category->get_uses().size());
        }
        categories.sort();
        out << categories;
        for (const auto& backlog : user->values())
            out << backlog_lines(*backlog, detail);
        // The timer is dereferenced unchecked, as the root category is above: each user that is
        // not a system user must have both.
        out << timer_line(*user->get_timer(), detail);
    }
    return out;
}

} // namespace lw
