#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Adds a backlog, last in the issuer's order. Parameters: the backlog uid (free among the
/// issuer's backlogs) and its name. Logged as "CreateBacklog".
class CreateBacklogStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<CreateBacklogStrategy> CLASS_NAME{u"CreateBacklogStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    CreateBacklogStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                          const QStringList& params, const SettingsPtr& settings,
                          const Value& carry = Value());

    const QString& get_backlog_uid() const { return _backlog_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _backlog_uid;
    QString _backlog_name;
};

/// Deletes one of the issuer's backlogs after deleting each of its work items, in order, as
/// sub-commands. Parameter: the backlog uid. Logged as "DeleteBacklog".
class DeleteBacklogStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<DeleteBacklogStrategy> CLASS_NAME{u"DeleteBacklogStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    DeleteBacklogStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                          const QStringList& params, const SettingsPtr& settings,
                          const Value& carry = Value());

    const QString& get_backlog_uid() const { return _backlog_uid; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _backlog_uid;
};

/// Renames one of the issuer's backlogs; the same name changes nothing. Parameters: the backlog
/// uid and the new name. Logged as "RenameBacklog".
class RenameBacklogStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RenameBacklogStrategy> CLASS_NAME{u"RenameBacklogStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    RenameBacklogStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                          const QStringList& params, const SettingsPtr& settings,
                          const Value& carry = Value());

    const QString& get_backlog_uid() const { return _backlog_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _backlog_uid;
    QString _backlog_new_name;
};

/// Moves one of the issuer's backlogs within the issuer's order, in front of the backlog that
/// stood at the new index (the number of backlogs puts it last). Parameters: the backlog uid
/// and the new index, a decimal integer. Logged as "ReorderBacklog".
class ReorderBacklogStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ReorderBacklogStrategy> CLASS_NAME{u"ReorderBacklogStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ReorderBacklogStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_backlog_uid() const { return _backlog_uid; }
    qint64 get_new_index() const { return _new_index; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _backlog_uid;
    qint64 _new_index;
};

} // namespace lw
