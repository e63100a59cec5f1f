#include "lw/core/workitem_commands/complete_workitem_strategy.h"

#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

namespace lw {

/// The reason recorded on a pomodoro that was still running when its work item was completed.
static const QString kCompletedBeforeRingReason =
    QStringLiteral("The item was marked completed before Pomodoro rang");

CompleteWorkitemStrategy::CompleteWorkitemStrategy(qint64 seq, const Timestamp& when,
                                                   const QString& user_identity,
                                                   const QStringList& params,
                                                   const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _target_state = _param(1);
}

void CompleteWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    if (workitem->is_sealed())
        throw ValueError(
            QStringLiteral("Cannot complete already sealed workitem \"%1\"").arg(_workitem_uid));
    if (_target_state != QLatin1String("finished") && _target_state != QLatin1String("canceled"))
        throw ValueError(QStringLiteral("Invalid workitem state: %1").arg(_target_state));

    Params params;
    if (!is_quiet(emit_event)) // a muted replay: no payload to build
        params = Params{{QStringLiteral("workitem"), workitem},
                        {QStringLiteral("target_state"), _target_state}};
    emit_event(events::BeforeWorkitemComplete, params, _carry);

    if (const auto running = workitem->get_running_pomodoro()) {
        // The interruption comes first, so that the pomodoro that the stop voids carries it.
        if (!running->is_long_break() && !workitem->is_tracker())
            execute_another<AddInterruptionStrategy>(emit_event, data,
                                                     {_workitem_uid, kCompletedBeforeRingReason});
        execute_another<StopTimerStrategy>(emit_event, data, {});
    }

    workitem->seal(_target_state, _when);
    workitem->item_updated(_when);
    emit_event(events::AfterWorkitemComplete, params, _carry);
}

} // namespace lw
