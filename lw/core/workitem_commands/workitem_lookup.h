#pragma once

#include <QString>

#include <memory>

namespace lw {

class Tenant;
class User;
class Workitem;

/// The issuer of a work-item command, looked up directly among the tenant's children: a
/// LookupError carrying the identity when the tenant has no such user (unlike
/// `AbstractStrategy::get_user`, which the timer commands use).
std::shared_ptr<User> lookup_issuer(Tenant& data, const QString& identity);

/// The work item `uid` of the first of the user's backlogs, in their order, that holds one; null
/// when none does. Only this user's backlogs are searched.
std::shared_ptr<Workitem> find_user_workitem(const User& user, const QString& uid);

/// The same, failing with a LookupError "Workitem "<uid>" not found" when none holds it.
std::shared_ptr<Workitem> require_user_workitem(const User& user, const QString& uid);

} // namespace lw
