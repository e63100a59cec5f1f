/*
 * Works out where a rebuild creates work items that are older than the backlog holding them, and
 * how late a command must be stamped when it refers to categories. The planning function fills a
 * table of hosts and move times, and the lookup on that table falls back to the work item's own
 * backlog when it has no entry. Both the plan and the stamps only compare dates supplied by the
 * caller or kept by the tree; nothing in the tree is changed.
 */
#include "lw/core/file_log/rebuild_order.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

#include <algorithm>

namespace lw {

QString WorkitemHosts::host_of(const Workitem& workitem, const Backlog& backlog) const {
    return host.value(workitem.get_uid(), backlog.get_uid());
}

// Example: with backlogs dated 10 and 20, a work item of the second created at 15 is hosted by the
// first, with a move out at 20; one created at 5 predates both and goes to the temporary backlog,
// created at 5 and deleted at 20.
WorkitemHosts plan_workitem_hosts(const User& user, const BacklogDate& backlog_date,
                                  const std::function<bool(const Workitem&)>& included) {
    WorkitemHosts hosts;
    // The oldest backlog hosts whatever is not older than it.
    std::shared_ptr<Backlog> oldest;
    for (const auto& backlog : user.values())
        if (!oldest || backlog_date(*backlog) < backlog_date(*oldest))
            oldest = backlog;

    // A user without backlogs leaves `oldest` null, but then this loop has no turn that would
    // dereference it.
    for (const auto& backlog : user.values()) {
        const Timestamp arrives = backlog_date(*backlog);
        for (const auto& workitem : backlog->values()) {
            const Timestamp created = workitem->get_create_date();
            // Equal dates need no move: the backlog's command can precede the work item's at the
            // same time.
            if (!(created < arrives) || (included && !included(*workitem)))
                continue;
            QString host;
            if (backlog_date(*oldest) <= created) {
                host = oldest->get_uid();
            } else {
                // The uid is generated once, on the first work item that needs it; the later ones
                // share that backlog and only widen its two dates.
                if (!hosts.has_temporary()) {
                    hosts.temporary_uid = generate_uid();
                    hosts.temporary_created = created;
                    hosts.temporary_deleted = arrives;
                }
                hosts.temporary_created = std::min(hosts.temporary_created, created);
                hosts.temporary_deleted = std::max(hosts.temporary_deleted, arrives);
                host = hosts.temporary_uid;
            }
            hosts.host.insert(workitem->get_uid(), host);
            // Backlogs are not visited by date, so a later arrival must replace an earlier one and
            // never the reverse.
            const auto last = hosts.last_move_out.constFind(host);
            if (last == hosts.last_move_out.cend() || *last < arrives)
                hosts.last_move_out.insert(host, arrives);
        }
    }
    return hosts;
}

// For `at_least` 10 and categories dated 8 and 12 the result is 12; an empty list gives `at_least`
// back.
Timestamp categories_stamp(Timestamp at_least, const QList<std::shared_ptr<Category>>& categories,
                           const CategoryDate& category_date) {
    Timestamp when = at_least;
    for (const auto& category : categories) {
        const Timestamp created =
            category_date ? category_date(*category) : category->get_create_date();
        if (when < created)
            when = created;
    }
    return when;
}

} // namespace lw
