#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/user.h"

namespace lw {

class AbstractSettings;

/// The identity of the built-in System user, the issuer of the first command of every data
/// file. Stored in data files: it can never change.
inline const QString ADMIN_USER = QStringLiteral("admin@local.host");

/// The root of the data tree (uid "0", no parent): its children are the users, keyed by
/// identity. A new tenant already holds the System user.
class Tenant : public AbstractDataContainer<User> {
public:
    static constexpr ClassName<Tenant> CLASS_NAME{u"Tenant"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// Dated by the clock; adds the System user, dated by a second clock reading.
    static std::shared_ptr<Tenant> create(std::shared_ptr<AbstractSettings> settings);
    ~Tenant() override;

    const std::shared_ptr<AbstractSettings>& get_settings() const { return _settings; }
    /// A LookupError "User "<identity>" not found" when the tenant holds no such user.
    std::shared_ptr<User> get_user(const QString& identity) const;
    /// The user whose identity the settings give; fails like `get_user`.
    std::shared_ptr<User> get_current_user() const;
    /// The same, or null when the tenant holds no such user (a data file written for another
    /// user, or read under the wrong key): views show nothing then, and say nothing.
    std::shared_ptr<User> find_current_user() const;

protected:
    void _child_removing(const QString& uid, User& user) override;

private:
    explicit Tenant(std::shared_ptr<AbstractSettings> settings);

    std::shared_ptr<AbstractSettings> _settings;
    /// The identity last asked for and its user: nearly every command names the same user, by
    /// the very string of the lines before it (the reader shares it), so a lookup compares the
    /// string's address. Let go when that user leaves.
    mutable QString _last_identity;
    mutable std::shared_ptr<User> _last_user;
};

} // namespace lw
