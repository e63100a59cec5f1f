/*
 * Resolves the issuer and the work items a command names, leaving the search itself to the tenant
 * and the user; the requiring variant turns the finder's null into an exception.
 */
#include "lw/core/workitem_commands/workitem_lookup.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

std::shared_ptr<User> lookup_issuer(Tenant& data, const QString& identity) {
    return data.get_user(identity);
}

std::shared_ptr<Workitem> find_user_workitem(const User& user, const QString& uid) {
    return user.find_workitem(uid);
}

std::shared_ptr<Workitem> require_user_workitem(const User& user, const QString& uid) {
    auto workitem = find_user_workitem(user, uid);
    // Past this check the pointer is non-null, so callers can dereference it.
    if (!workitem)
        throw LookupError(QStringLiteral("Workitem \"%1\" not found").arg(text::excerpt(uid)));
    return workitem;
}

} // namespace lw
