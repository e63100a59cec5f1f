#pragma once

// Fixed sample data for tests that build data trees directly: three instants, five uids, three
// sample users with their settings, and a tenant that holds them. Every call builds new objects.

#include "lw/core/base/timestamp.h"
#include "lw/core/base/value.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/abstract_settings.h"

#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace lw::test {

/// 2021-09-23 14:45:08, 2022-10-24 15:46:09 and 2023-11-25 18:47:10 UTC, in POSIX seconds.
inline constexpr std::array<qint64, 3> PREDEFINED_TIMESTAMP{1632408308, 1666626369, 1700938030};
/// "a00001" to "a00005".
extern const std::array<QString, 5> PREDEFINED_UID;
/// Three distinct sample identities, none the System user's or the local one.
extern const std::array<QString, 3> TEST_USERNAMES;

/// Entry `n` of PREDEFINED_TIMESTAMP as an instant; a LookupError outside the table.
Timestamp predefined_datetime(int n);
/// Whether `t` lies within the whole second of entry `n` (the fraction cut off toward zero).
bool check_timestamp(Timestamp t, int n);
/// Entry `n` of PREDEFINED_UID; a LookupError outside the table.
QString predefined_uid(int n);
/// A command's emit callback that delivers nothing.
void noop_emit(const QString& event, Params& params, const Value& carry);
/// 2025-01-01 15:00:00 UTC.
Timestamp epyc();

/// A new user without parent: identity TEST_USERNAMES[n], named "Test User #<n>", created at
/// `predefined_datetime(0)`, no system user.
std::shared_ptr<User> test_user(int n);
/// Sample users 0, 1 and 2 by identity, in that order.
std::vector<std::pair<QString, std::shared_ptr<User>>> test_users();
/// New in-memory settings ("local" source) whose stored user name is TEST_USERNAMES[n].
std::shared_ptr<AbstractSettings> test_settings(int n);
/// A new tenant on `test_settings(0)` holding the System user and then the sample users.
std::shared_ptr<Tenant> test_data();

} // namespace lw::test
