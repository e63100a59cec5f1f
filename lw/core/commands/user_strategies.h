#pragma once

#include "lw/core/commands/abstract_strategy.h"

namespace lw {

/// Whether the identity is the System user's (`ADMIN_USER`), by exact comparison of the text;
/// the tree is not consulted.
bool is_system_user(const QString& user_identity);

/// Adds a user to the tenant; only the System user may. Parameters: the new user's identity and
/// display name. Logged as "CreateUser"; a new log opens with one.
class CreateUserStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<CreateUserStrategy> CLASS_NAME{u"CreateUserStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    CreateUserStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                       const QStringList& params, const SettingsPtr& settings,
                       const Value& carry = Value());

    /// The user the command acts on (the issuer is `get_user_identity()`).
    const QString& get_target_user_identity() const { return _target_user_identity; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _target_user_identity;
    QString _user_name;
};

/// Removes a user, deleting each of its backlogs first (as that user); only the System user
/// may, and the System user itself cannot be deleted. Parameter: the identity. Logged as
/// "DeleteUser".
class DeleteUserStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<DeleteUserStrategy> CLASS_NAME{u"DeleteUserStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    DeleteUserStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                       const QStringList& params, const SettingsPtr& settings,
                       const Value& carry = Value());

    const QString& get_target_user_identity() const { return _target_user_identity; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _target_user_identity;
};

/// Gives a user a new display name: a user may rename itself, the System user any user but
/// itself. Parameters: the identity and the new name. Logged as "RenameUser".
class RenameUserStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RenameUserStrategy> CLASS_NAME{u"RenameUserStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    RenameUserStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                       const QStringList& params, const SettingsPtr& settings,
                       const Value& carry = Value());

    const QString& get_target_user_identity() const { return _target_user_identity; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _target_user_identity;
    QString _new_user_name;
};

/// Does nothing. The event source runs it, unpersisted, after a replay: since it requires
/// sealing, the source first rings the issuer's timer when a phase has run out meanwhile.
/// Never registered, never logged.
class AutoSealInternalStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<AutoSealInternalStrategy> CLASS_NAME{u"AutoSealInternalStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;

    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;
};

} // namespace lw
