/*
 * Carries out the commands that add, delete and rename the users of a tenant, plus an internal
 * command that does nothing. The constructors only pick their fields out of the parameters; every
 * check waits until execute, which sees the tenant as it stands at that moment. There each command
 * first throws on a refused request, then emits its Before event, changes the tree, stamps the
 * user with the command's own time and emits its After event. A refusal therefore leaves neither
 * an event nor a change behind.
 */
#include "lw/core/commands/user_strategies.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"

namespace lw {

bool is_system_user(const QString& user_identity) {
    return user_identity == ADMIN_USER;
}

// The base is constructed before the fields, so _param can already read the parameters here.
CreateUserStrategy::CreateUserStrategy(qint64 seq, const Timestamp& when,
                                       const QString& user_identity, const QStringList& params,
                                       const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _target_user_identity(_param(0)), _user_name(_param(1)) {}

void CreateUserStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    if (!is_system_user(_user_identity))
        throw PermissionError(QStringLiteral("A non-System user \"%1\" tries to create user \"%2\"")
                                  .arg(_user_identity, _target_user_identity));
    // A container's store keeps the child it already holds and drops the new one silently, so a
    // duplicate has to be refused here.
    if (data.contains(_target_user_identity))
        throw ValueError(QStringLiteral("User \"%1\" already exists").arg(_target_user_identity));

    // No User object exists yet, so this event carries plain texts; the After event carries the
    // stored user itself.
    Params before{{QStringLiteral("user_identity"), _target_user_identity},
                  {QStringLiteral("user_name"), _user_name}};
    emit_event(events::BeforeUserCreate, before, _carry);
    // shared_from_this needs a tenant that is already owned by a shared_ptr; one on the stack
    // would make it throw.
    const auto tenant = std::static_pointer_cast<Tenant>(data.shared_from_this());
    const auto user = User::create(tenant, _target_user_identity, _user_name, _when, false);
    data.store(_target_user_identity, user);
    user->item_updated(_when);
    Params after{{QStringLiteral("user"), user}};
    emit_event(events::AfterUserCreate, after, _carry);
}

DeleteUserStrategy::DeleteUserStrategy(qint64 seq, const Timestamp& when,
                                       const QString& user_identity, const QStringList& params,
                                       const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _target_user_identity(_param(0)) {}

void DeleteUserStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_target_user_identity);
    // Tested before the issuer, so that even the System user cannot delete itself.
    if (user->is_system_user())
        throw PermissionError(QStringLiteral("Not allowed to delete System user"));
    if (!is_system_user(_user_identity))
        throw PermissionError(QStringLiteral("A non-System user \"%1\" tries to delete user \"%2\"")
                                  .arg(_user_identity, _target_user_identity));

    Params params{{QStringLiteral("user"), user}};
    emit_event(events::BeforeUserDelete, params, _carry);
    // A copy: each sub-command takes its backlog out of the list being walked.
    const auto backlogs = user->values();
    // Each deletion is issued in the name of the user being deleted, not of the System user. The
    // user leaves the tenant only after the loop, so an exception from a sub-command leaves it in
    // place.
    for (const auto& backlog : backlogs)
        execute_another<DeleteBacklogStrategy>(emit_event, data, {backlog->get_uid()}, std::nullopt,
                                               _target_user_identity);
    user->item_updated(_when);
    data.remove(_target_user_identity);
    emit_event(events::AfterUserDelete, params, _carry);
}

RenameUserStrategy::RenameUserStrategy(qint64 seq, const Timestamp& when,
                                       const QString& user_identity, const QStringList& params,
                                       const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _target_user_identity(_param(0)), _new_user_name(_param(1)) {}

void RenameUserStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_target_user_identity);
    if (user->is_system_user())
        throw PermissionError(QStringLiteral("Not allowed to rename System user"));
    // With users "a" and "b", "a" may rename "a" but not "b", while the System user may rename
    // both.
    if (!is_system_user(_user_identity) && _user_identity != _target_user_identity)
        throw PermissionError(QStringLiteral("A non-System user \"%1\" tries to rename user \"%2\"")
                                  .arg(_user_identity, _target_user_identity));

    const QString old_name = user->get_name();
    // An unchanged name ends the command quietly: no event, no new stamp.
    if (_new_user_name == old_name)
        return;
    // Both events share these parameters. The user is a shared object, so after set_name it shows
    // the new name, and only "old_name" still tells the previous one.
    Params params{{QStringLiteral("user"), user},
                  {QStringLiteral("old_name"), old_name},
                  {QStringLiteral("new_name"), _new_user_name}};
    emit_event(events::BeforeUserRename, params, _carry);
    user->set_name(_new_user_name);
    user->item_updated(_when);
    emit_event(events::AfterUserRename, params, _carry);
}

void AutoSealInternalStrategy::execute(const EmitFn& /*emit_event*/, Tenant& /*data*/) {}

} // namespace lw
