/*
 * Walks the task lists in order and turns each missing backlog, missing work item and due
 * completion into a command executed on the source, while it writes the report. The check for the
 * running work item comes first, because the commands after it are not undone. Two name indexes,
 * one for the user's backlogs and one per backlog for its work items, decide between reusing and
 * creating. Each created object is read back from the data by its new uid and put into its index,
 * so later entries of the same import find it.
 */
#include "lw/core/import_export/simple_import.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/import_guard.h"
#include "lw/core/import_export/import_pace.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"

#include <QHash>

namespace lw {

namespace {

template <class Item> using ByName = QHash<QString, std::shared_ptr<Item>>;

/// Adds `item` under its name unless an earlier item holds that name.
template <class Item> void add_first(ByName<Item>& by_name, const std::shared_ptr<Item>& item) {
    // `QHash::insert` would replace an earlier entry, so the check is what makes the first item
    // win: for two items named "A" the index keeps the one that comes first.
    if (!by_name.contains(item->get_name()))
        by_name.insert(item->get_name(), item);
}

/// The first of `items` (in their order) of each name.
template <class Item> ByName<Item> first_of_each_name(const QList<std::shared_ptr<Item>>& items) {
    ByName<Item> by_name;
    by_name.reserve(items.size());
    for (const auto& item : items)
        add_first(by_name, item);
    return by_name;
}

} // namespace

QString import_simple(AbstractEventSource& source, const SimpleTaskLists& tasks, ImportPace* pace) {
    const std::shared_ptr<User> user = source.get_data()->get_current_user();
    refuse_completing_the_running_workitem(source, tasks);
    // Names are looked up in indexes kept up to date as the import adds to them, so that a task
    // costs the same however many the backlog already holds.
    QHash<QString, std::shared_ptr<Backlog>> backlogs = first_of_each_name(user->values());
    QString report;
    // A backlog name that occurs twice in `tasks`, also when two raw names become equal by
    // cleaning, creates one backlog; the second list reports it as found and gets its own section.
    for (const auto& [raw_name, list] : tasks) {
        const QString backlog_name = sanitize_imported_name(raw_name);
        std::shared_ptr<Backlog> backlog = backlogs.value(backlog_name);
        QString section;
        if (backlog) {
            section = QStringLiteral("Found existing backlog \"%1\"\n").arg(backlog_name);
        } else {
            const QString uid = generate_uid();
            source.execute<CreateBacklogStrategy>({uid, backlog_name});
            if (pace)
                pace->executed(source);
            // The uid was chosen before the command ran, so it leads straight to the new backlog,
            // even where names repeat.
            backlog = (*user)[uid];
            add_first(backlogs, backlog);
            section = QStringLiteral("Created backlog \"%1\"\n").arg(backlog_name);
        }

        QHash<QString, std::shared_ptr<Workitem>> workitems = first_of_each_name(backlog->values());
        int created = 0;
        int skipped = 0;
        int completed = 0;
        for (const SimpleTask& task : list) {
            // The pause comes before the task's first command, so an import that ends here leaves
            // no task created but not yet completed.
            if (pace)
                pace->pause_point();
            const QString title = sanitize_imported_name(task.title);
            std::shared_ptr<Workitem> workitem = workitems.value(title);
            // Example: an empty backlog and the tasks "A" (no state) and "A" ("completed") create
            // one work item, skip the second task and complete the item, so all three counters end
            // at 1.
            if (!workitem) {
                const QString uid = generate_uid();
                source.execute<CreateWorkitemStrategy>({uid, backlog->get_uid(), title});
                if (pace)
                    pace->executed(source);
                workitem = (*backlog)[uid];
                add_first(workitems, workitem);
                ++created;
            } else {
                ++skipped;
            }
            // This applies to new and existing work items alike; a sealed one is left as it is and
            // not counted.
            if (task.state == u"completed" && !workitem->is_sealed()) {
                source.execute<CompleteWorkitemStrategy>(
                    {workitem->get_uid(), QStringLiteral("finished")});
                if (pace)
                    pace->executed(source);
                ++completed;
            }
        }

        if (created == 0)
            section += QStringLiteral(" - Did not create any new work items\n");
        else
            section += QStringLiteral(" - Created %1 work items\n").arg(created);
        if (skipped > 0)
            section += QStringLiteral(" - Skipped %1 existing work items\n").arg(skipped);
        if (completed > 0)
            section += QStringLiteral(" - Marked %1 work items as completed\n").arg(completed);
        section += u'\n';
        report += section;
    }
    return report;
}

} // namespace lw
