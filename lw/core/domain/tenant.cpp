/*
 * Holds the users at the root of the data tree and finds them by identity. `get_user` remembers
 * the last user it found, and `_child_removing` forgets that user when it leaves, so the two must
 * be kept in step. The current user is not stored here: its identity is read from the settings on
 * each call, so a changed username takes effect at the next lookup.
 */
#include "lw/core/domain/tenant.h"

#include "lw/core/base/text.h"

#include "lw/core/base/clock.h"
#include "lw/core/settings/abstract_settings.h"

namespace lw {

Tenant::Tenant(std::shared_ptr<AbstractSettings> settings)
    : AbstractDataContainer<User>(QStringLiteral("Larkwell Desktop Client"), nullptr,
                                  QStringLiteral("0"), Clock::current().now()),
      _settings(std::move(settings)) {}

// Creation takes two steps because `User::create` needs a shared pointer to the tenant, which does
// not exist while the constructor is still running.
std::shared_ptr<Tenant> Tenant::create(std::shared_ptr<AbstractSettings> settings) {
    // The constructor is private, so `std::make_shared` could not call it.
    std::shared_ptr<Tenant> tenant(new Tenant(std::move(settings)));
    tenant->store(ADMIN_USER, User::create(tenant, ADMIN_USER, QStringLiteral("System"),
                                           Clock::current().now(), true));
    return tenant;
}

Tenant::~Tenant() = default;

// A const method that still updates the remembered pair. Only a successful lookup is remembered; a
// failed one throws and leaves the earlier pair in place.
std::shared_ptr<User> Tenant::get_user(const QString& identity) const {
    // The null test comes first because `_last_identity` is empty when nobody is remembered, and
    // an empty identity must not then return a null user.
    if (_last_user && same_key(identity, _last_identity))
        return _last_user;
    if (auto user = get(identity)) {
        _last_identity = identity;
        _last_user = user;
        return user;
    }
    throw LookupError(QStringLiteral("User \"%1\" not found").arg(text::excerpt(identity)));
}

// Without this, `get_user` would go on returning a user that has left the tenant, and the
// remembered pointer would keep it alive. The object itself is compared, so removing some other
// user leaves the pair alone.
void Tenant::_child_removing(const QString& /*uid*/, User& user) {
    if (_last_user.get() == &user) {
        _last_user.reset();
        _last_identity.clear();
    }
}

std::shared_ptr<User> Tenant::get_current_user() const {
    return get_user(_settings->get_username());
}

// Asks `contains` first because `get_user` throws for an unknown identity. The username is read
// once, so the check and the lookup use the same string.
std::shared_ptr<User> Tenant::find_current_user() const {
    const QString identity = _settings->get_username();
    return contains(identity) ? get_user(identity) : nullptr;
}

} // namespace lw
