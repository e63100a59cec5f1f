#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Takes categories off a work item of the issuer and puts others on it in one step, keeping each
/// category's record of uses in step. Parameters: the work-item uid, the categories to remove and
/// the categories to add, each a ";"-joined list of category uids (the empty text for none).
/// Logged as "UpdateWorkitemCategories".
class UpdateWorkitemCategoriesStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<UpdateWorkitemCategoriesStrategy> CLASS_NAME{
        u"UpdateWorkitemCategoriesStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    UpdateWorkitemCategoriesStrategy(qint64 seq, const Timestamp& when,
                                     const QString& user_identity, const QStringList& params,
                                     const SettingsPtr& settings, const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    const QString& get_to_remove() const { return _to_remove; }
    const QString& get_to_add() const { return _to_add; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    QString _to_remove;
    QString _to_add;
};

} // namespace lw
