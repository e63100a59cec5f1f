#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Seals a work item of the issuer as "finished" or "canceled". When one of its pomodoros runs,
/// an interruption is recorded on it first (unless it is a long break or the work item tracks
/// time) and the timer is stopped, both as sub-commands. Parameters: the work-item uid and the
/// target state. Logged as "CompleteWorkitem".
class CompleteWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<CompleteWorkitemStrategy> CLASS_NAME{u"CompleteWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    CompleteWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                             const QStringList& params, const SettingsPtr& settings,
                             const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    const QString& get_target_state() const { return _target_state; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    QString _target_state;
};

} // namespace lw
