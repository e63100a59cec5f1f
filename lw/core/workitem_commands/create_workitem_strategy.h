#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Adds a work item, last in one of the issuer's backlogs, files it under the tags of its
/// #words (creating missing tags) and under its initial categories. Parameters: the work-item
/// uid (free among all of the issuer's backlogs), the backlog uid, the name and, optionally, a
/// category list (uids joined by ";"). Logged as "CreateWorkitem".
class CreateWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<CreateWorkitemStrategy> CLASS_NAME{u"CreateWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    CreateWorkitemStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    const QString& get_backlog_uid() const { return _backlog_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    QString _backlog_uid;
    QString _workitem_name;
    QString _categories;
};

} // namespace lw
