#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Reopens a sealed work item of the issuer: "running" when work on it ever started, else "new".
/// No pomodoro restarts and the timer is not touched. Parameter: the work-item uid. Logged as
/// "RestoreWorkitem".
class RestoreWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RestoreWorkitemStrategy> CLASS_NAME{u"RestoreWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    RestoreWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                            const QStringList& params, const SettingsPtr& settings,
                            const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
};

} // namespace lw
