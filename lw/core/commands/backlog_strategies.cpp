/*
 * Carries out four changes to a user's backlogs: create, delete, rename and reorder. The
 * constructors only read parameters; execute then resolves the issuer and the backlog, makes its
 * checks, emits a Before event, changes the tree and stamps it with the command's own time, and
 * emits the After event. Deleting also runs one sub-command per work item between its two events.
 */
#include "lw/core/commands/backlog_strategies.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {
namespace {

/// The issuer's backlog `uid`; a LookupError "Backlog "<uid>" not found" when the issuer has
/// none (a backlog of another user counts as none).
std::shared_ptr<Backlog> require_backlog(const User& user, const QString& uid) {
    // Tested first so that a missing uid gives the message below, and operator[] is reached only
    // with a uid the user holds.
    if (!user.contains(uid))
        throw LookupError(QStringLiteral("Backlog \"%1\" not found").arg(uid));
    return user[uid];
}

} // namespace

CreateBacklogStrategy::CreateBacklogStrategy(qint64 seq, const Timestamp& when,
                                             const QString& user_identity,
                                             const QStringList& params, const SettingsPtr& settings,
                                             const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _backlog_uid(_param(0)),
      _backlog_name(_param(1)) {}

void CreateBacklogStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    // Uniqueness is checked within this user alone, so the same uid under another user does not
    // stop the command.
    if (user->contains(_backlog_uid))
        throw ValueError(QStringLiteral("Backlog \"%1\" already exists").arg(_backlog_uid));

    // No backlog exists yet, so this payload describes it by name, owner and uid; the After
    // payload carries the object itself.
    Params before{{QStringLiteral("backlog_name"), _backlog_name},
                  {QStringLiteral("backlog_owner"), user},
                  {QStringLiteral("backlog_uid"), _backlog_uid}};
    emit_event(events::BeforeBacklogCreate, before, _carry);
    const auto backlog = std::make_shared<Backlog>(_backlog_name, user, _backlog_uid, _when);
    // Stored before the After event, so a handler can already find the backlog through its user.
    user->store(_backlog_uid, backlog);
    backlog->item_updated(_when);
    Params after{{QStringLiteral("backlog"), backlog}};
    emit_event(events::AfterBacklogCreate, after, _carry);
}

DeleteBacklogStrategy::DeleteBacklogStrategy(qint64 seq, const Timestamp& when,
                                             const QString& user_identity,
                                             const QStringList& params, const SettingsPtr& settings,
                                             const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _backlog_uid(_param(0)) {
}

void DeleteBacklogStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto backlog = require_backlog(*user, _backlog_uid);

    Params params{{QStringLiteral("backlog"), backlog}};
    emit_event(events::BeforeBacklogDelete, params, _carry);
    // A copy: each sub-command takes its work item out of the list being walked.
    const auto workitems = backlog->values();
    // A sub-command that throws ends the loop: AfterBacklogDelete is not emitted, the backlog
    // stays with the user, and work items already deleted stay deleted.
    for (const auto& workitem : workitems)
        execute_another<DeleteWorkitemStrategy>(emit_event, data, {workitem->get_uid()});
    backlog->item_updated(_when);
    // Removed last, so the backlog still belongs to the user while the sub-commands and their
    // handlers run; the shared pointer held here keeps it alive for the After event.
    user->remove(_backlog_uid);
    emit_event(events::AfterBacklogDelete, params, _carry);
}

RenameBacklogStrategy::RenameBacklogStrategy(qint64 seq, const Timestamp& when,
                                             const QString& user_identity,
                                             const QStringList& params, const SettingsPtr& settings,
                                             const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _backlog_uid(_param(0)),
      _backlog_new_name(_param(1)) {}

void RenameBacklogStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto backlog = require_backlog(*user, _backlog_uid);
    // Returns before any event and without a new stamp.
    if (_backlog_new_name == backlog->get_name())
        return;

    // The old name has to be read here: set_name replaces it before the After event, which reuses
    // this payload.
    Params params{{QStringLiteral("backlog"), backlog},
                  {QStringLiteral("old_name"), backlog->get_name()},
                  {QStringLiteral("new_name"), _backlog_new_name}};
    emit_event(events::BeforeBacklogRename, params, _carry);
    backlog->set_name(_backlog_new_name);
    backlog->item_updated(_when);
    emit_event(events::AfterBacklogRename, params, _carry);
}

// A new index that is not a decimal integer throws here, before execute can run.
ReorderBacklogStrategy::ReorderBacklogStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _backlog_uid(_param(0)),
      _new_index(_int_param(1)) {}

void ReorderBacklogStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto backlog = require_backlog(*user, _backlog_uid);

    Params params{{QStringLiteral("backlog"), backlog}, {QStringLiteral("new_index"), _new_index}};
    emit_event(events::BeforeBacklogReorder, params, _carry);
    // The index goes on as parsed, with no range check here. An unchanged position is not treated
    // apart, unlike an unchanged name in a rename.
    user->move_child(*backlog, _new_index);
    // The user's order changed, not the backlog.
    user->item_updated(_when);
    emit_event(events::AfterBacklogReorder, params, _carry);
}

} // namespace lw
