#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Gives a work item of the issuer a new name and moves it between the issuer's tags: it joins
/// the tags of the #words that only the new name carries (creating missing tags) and leaves those
/// that only the old name carried (deleting tags left empty). A rename to the same name does
/// nothing; a sealed work item cannot be renamed. Parameters: the work-item uid and the new name.
/// Logged as "RenameWorkitem".
class RenameWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RenameWorkitemStrategy> CLASS_NAME{u"RenameWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    RenameWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    const QString& get_new_workitem_name() const { return _new_workitem_name; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    QString _new_workitem_name;
};

} // namespace lw
