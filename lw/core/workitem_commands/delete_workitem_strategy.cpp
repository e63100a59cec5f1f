#include "lw/core/workitem_commands/delete_workitem_strategy.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

DeleteWorkitemStrategy::DeleteWorkitemStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _workitem_uid(_param(0)) {}

void DeleteWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const std::shared_ptr<Backlog> backlog = user->find_workitem_backlog(_workitem_uid);
    if (!backlog)
        throw LookupError(QStringLiteral("Workitem \"%1\" not found").arg(_workitem_uid));
    const auto workitem = (*backlog)[_workitem_uid];

    Params params{{QStringLiteral("workitem"), workitem}};
    emit_event(events::BeforeWorkitemDelete, params, _carry);
    if (workitem->has_running_pomodoro())
        execute_another<StopTimerStrategy>(emit_event, data, {});
    workitem->item_updated(_when);

    // Every TagContentChanged of the command comes before its first TagDeleted.
    const auto& tags = user->get_tags();
    QList<std::shared_ptr<Tag>> emptied;
    const auto all_tags = tags->values();
    for (const auto& tag : all_tags) {
        if (!tag->get_workitems().contains(*workitem))
            continue;
        tag->remove_workitem(*workitem);
        Params changed{{QStringLiteral("tag"), tag}};
        emit_event(events::TagContentChanged, changed, _carry);
        if (tag->get_workitems().is_empty())
            emptied.append(tag);
    }
    for (const auto& tag : emptied) {
        tags->remove(tag->get_uid());
        Params deleted{{QStringLiteral("tag"), tag}};
        emit_event(events::TagDeleted, deleted, _carry);
    }

    for (const auto& category : workitem->get_categories().values()) {
        // A category that does not list the work item has nothing to forget; failing here,
        // after the events above, would leave the deletion half done.
        if (category->get_uses().contains(*workitem))
            category->remove_usage(*workitem);
    }
    backlog->remove(_workitem_uid);
    emit_event(events::AfterWorkitemDelete, params, _carry);
}

} // namespace lw
