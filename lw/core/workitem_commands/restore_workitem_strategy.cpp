/*
 * Reopens a sealed work item of the issuer. `execute` looks it up, refuses it unless it is sealed,
 * then restores and stamps it between a Before and an After event.
 */
#include "lw/core/workitem_commands/restore_workitem_strategy.h"

#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

namespace lw {

RestoreWorkitemStrategy::RestoreWorkitemStrategy(qint64 seq, const Timestamp& when,
                                                 const QString& user_identity,
                                                 const QStringList& params,
                                                 const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
}

void RestoreWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    // Checked before the first event, so a refused restore announces nothing and leaves the work
    // item as it was. A second restore in a row therefore fails instead of passing silently.
    if (!workitem->is_sealed())
        throw ValueError(QStringLiteral("Cannot restore a workitem which is not sealed \"%1\"")
                             .arg(_workitem_uid));

    Params before{{QStringLiteral("workitem"), workitem}};
    emit_event(events::BeforeWorkitemRestore, before, _carry);
    workitem->restore();
    // Stamped with the command's own time, not the current clock, so running the same command
    // again later gives the same stamp.
    workitem->item_updated(_when);
    Params after{{QStringLiteral("workitem"), workitem}};
    emit_event(events::AfterWorkitemRestore, after, _carry);
}

} // namespace lw
