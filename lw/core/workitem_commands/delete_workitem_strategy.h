#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Removes a work item from its backlog: stops the issuer's timer first when one of its
/// pomodoros runs, takes it out of every tag (deleting the tags left empty) and out of the uses
/// of its categories. Parameter: the work-item uid, looked up in the issuer's backlogs. Logged
/// as "DeleteWorkitem".
class DeleteWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<DeleteWorkitemStrategy> CLASS_NAME{u"DeleteWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    DeleteWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
};

} // namespace lw
