#include "lw/core/import_export/simple_import.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/import_guard.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

QString import_simple(AbstractEventSource& source, const SimpleTaskLists& tasks) {
    const std::shared_ptr<User> user = source.get_data()->get_current_user();
    refuse_completing_the_running_workitem(source, tasks);
    QString report;
    for (const auto& [raw_name, list] : tasks) {
        const QString backlog_name = sanitize_imported_name(raw_name);
        std::shared_ptr<Backlog> backlog;
        for (const auto& candidate : user->values()) {
            if (candidate->get_name() == backlog_name) {
                backlog = candidate;
                break;
            }
        }
        QString section;
        if (backlog) {
            section = QStringLiteral("Found existing backlog \"%1\"\n").arg(backlog_name);
        } else {
            const QString uid = generate_uid();
            source.execute<CreateBacklogStrategy>({uid, backlog_name});
            backlog = (*user)[uid];
            section = QStringLiteral("Created backlog \"%1\"\n").arg(backlog_name);
        }

        int created = 0;
        int skipped = 0;
        int completed = 0;
        for (const SimpleTask& task : list) {
            const QString title = sanitize_imported_name(task.title);
            std::shared_ptr<Workitem> workitem;
            for (const auto& candidate : backlog->values()) {
                if (candidate->get_name() == title) {
                    workitem = candidate;
                    break;
                }
            }
            if (!workitem) {
                const QString uid = generate_uid();
                source.execute<CreateWorkitemStrategy>({uid, backlog->get_uid(), title});
                workitem = (*backlog)[uid];
                ++created;
            } else {
                ++skipped;
            }
            if (task.state == u"completed" && !workitem->is_sealed()) {
                source.execute<CompleteWorkitemStrategy>(
                    {workitem->get_uid(), QStringLiteral("finished")});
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
