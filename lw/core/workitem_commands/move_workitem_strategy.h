#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Moves a work item of the issuer to the end of another backlog of the issuer; it keeps its
/// state, pomodoros, tags and categories. A move to the backlog that already holds it takes it
/// out and appends it again, like any other. Parameters: the work-item uid and the target
/// backlog's uid. Logged as "MoveWorkitem".
class MoveWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<MoveWorkitemStrategy> CLASS_NAME{u"MoveWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    MoveWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                         const QStringList& params, const SettingsPtr& settings,
                         const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    /// The uid of the target backlog.
    const QString& get_backlog_uid() const { return _backlog_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    QString _backlog_uid;
};

} // namespace lw
