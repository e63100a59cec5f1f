/*
 * Moves a work item to another place in the backlog that holds it. The constructor reads the uid
 * and the index; `execute` finds the work item among the issuer's own and leaves the move to its
 * parent backlog, between a Before and an After event.
 */
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

namespace lw {

ReorderWorkitemStrategy::ReorderWorkitemStrategy(qint64 seq, const Timestamp& when,
                                                 const QString& user_identity,
                                                 const QStringList& params,
                                                 const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _new_index = _int_param(1);
}

void ReorderWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    const auto backlog = workitem->get_parent();

    // Both events carry the index as the command gave it, which need not be the final position: a
    // negative one stays negative here.
    Params params{{QStringLiteral("workitem"), workitem},
                  {QStringLiteral("new_index"), _new_index}};
    emit_event(events::BeforeWorkitemReorder, params, _carry);
    backlog->move_child(*workitem, _new_index);
    // The order belongs to the backlog, so the backlog gets the time stamp.
    backlog->item_updated(_when);
    emit_event(events::AfterWorkitemReorder, params, _carry);
}

} // namespace lw
