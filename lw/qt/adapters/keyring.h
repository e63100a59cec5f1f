#pragma once

#include "lw/core/base/errors.h"

#include <QString>

#include <memory>
#include <optional>

namespace lw {

/// A credential store that refused an operation (no keyring, locked, D-Bus failure). The
/// message says what failed and never contains the secret.
class KeyringError : public Error {
public:
    static constexpr ClassName<KeyringError> CLASS_NAME{u"KeyringError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// The OS credential store, reduced to what the settings need: one password per service and
/// user name. Every call is synchronous for its caller and runs no Qt event loop, so no posted
/// handler can run in the middle of a read. Safe to call from any thread.
class Keyring {
public:
    virtual ~Keyring() = default;

    /// Whether a real store is usable by this process; reads and writes nothing.
    virtual bool is_available() = 0;
    /// The password, or nothing when there is no entry.
    virtual std::optional<QString> read(const QString& service, const QString& user) = 0;
    virtual void write(const QString& service, const QString& user, const QString& password) = 0;
    /// Deletes the entry; true when there was one.
    virtual bool remove(const QString& service, const QString& user) = 0;

protected:
    Keyring() = default;
    Keyring(const Keyring&) = default;
    Keyring& operator=(const Keyring&) = default;
};

/// The platform's store: the freedesktop Secret Service (gnome-keyring, KWallet's Secret
/// Service interface) through libsecret, in the keyring module that the first call loads
/// (`module_keyring`). Secrets never fall back to a plain file.
std::shared_ptr<Keyring> platform_keyring();

} // namespace lw
