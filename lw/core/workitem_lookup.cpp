/*
 * Finds a command's issuer by indexing the tenant with the identity, and a work item by asking the
 * user, with one variant that throws instead of returning null.
 */
#include "lw/core/workitem_lookup.h"

#include "lw/core/backlog.h"
#include "lw/core/errors.h"
#include "lw/core/tenant.h"
#include "lw/core/user.h"
#include "lw/core/workitem.h"

namespace lw {

std::shared_ptr<User> lookup_issuer(Tenant& data, const QString& identity) {
    return data[identity];
}

std::shared_ptr<Workitem> find_user_workitem(const User& user, const QString& uid) {
    return user.find_workitem(uid);
}

std::shared_ptr<Workitem> require_user_workitem(const User& user, const QString& uid) {
    auto workitem = find_user_workitem(user, uid);
    // A null from the finder stops here and does not reach the caller.
    if (!workitem)
        throw LookupError(QStringLiteral("Workitem \"%1\" not found").arg(uid));
    return workitem;
}

} // namespace lw
