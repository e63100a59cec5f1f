#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Moves a work item of the issuer within its backlog: it lands in front of the work item that
/// stood at the new index before the move (the number of work items puts it last; negative
/// indexes count from the end). Parameters: the work-item uid and the new index. Logged as
/// "ReorderWorkitem".
class ReorderWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ReorderWorkitemStrategy> CLASS_NAME{u"ReorderWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ReorderWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                            const QStringList& params, const SettingsPtr& settings,
                            const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    qint64 get_new_index() const { return _new_index; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    qint64 _new_index = 0;
};

} // namespace lw
