#include "lw/core/workitem_commands/move_workitem_strategy.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

namespace lw {

MoveWorkitemStrategy::MoveWorkitemStrategy(qint64 seq, const Timestamp& when,
                                           const QString& user_identity, const QStringList& params,
                                           const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _backlog_uid = _param(1);
}

void MoveWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    // The target is checked first: a move naming nothing of the user reports the backlog.
    if (!user->contains(_backlog_uid))
        throw LookupError(QStringLiteral("Backlog \"%1\" not found").arg(_backlog_uid));
    const auto target = (*user)[_backlog_uid];
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    const auto source = workitem->get_parent();

    Params params{{QStringLiteral("workitem"), workitem},
                  {QStringLiteral("old_backlog"), source},
                  {QStringLiteral("new_backlog"), target}};
    emit_event(events::BeforeWorkitemMove, params, _carry);
    // Into its own backlog too: taken out and appended at the end, like any other move.
    workitem->change_parent(target);
    source->item_updated(_when);
    workitem->item_updated(_when);
    emit_event(events::AfterWorkitemMove, params, _carry);
}

} // namespace lw
