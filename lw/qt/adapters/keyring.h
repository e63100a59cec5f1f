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

/// The keyring cannot be used now, a condition of the machine rather than a fault: it is
/// locked and was not unlocked (the user refused its prompt, or no prompt could be shown), or
/// no keyring service runs. The message is for the user: it names the keyring, says which of
/// the two it is and what to do; `title` heads its box.
class KeyringUnusableError : public KeyringError {
public:
    static constexpr ClassName<KeyringUnusableError> CLASS_NAME{u"KeyringUnusableError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    enum class Reason { Locked, Unavailable };
    /// `detail`: the service's own words, when it gave any.
    explicit KeyringUnusableError(Reason reason, const QString& detail = QString());

    Reason reason() const { return _reason; }
    /// "Keyring locked" or "Keyring unavailable".
    QString title() const;

private:
    Reason _reason;
};

/// The OS credential store, reduced to what the settings need: one password per service and
/// user name. Every call is synchronous for its caller and runs no Qt event loop, so no posted
/// handler can run in the middle of a read. Safe to call from any thread.
class Keyring {
public:
    virtual ~Keyring() = default;

    /// Whether a real store is usable by this process; reads and writes nothing.
    virtual bool is_available() = 0;
    /// The password, or nothing when there is no entry: an answer of a store that could look.
    /// A locked store is unlocked first through its own prompt; a store that stays locked or
    /// cannot be reached fails with a KeyringUnusableError, never with "no entry".
    virtual std::optional<QString> read(const QString& service, const QString& user) = 0;
    /// `read`, except that a locked store is not unlocked: it fails at once with a
    /// KeyringUnusableError, and the user sees no prompt. For what only shows a value.
    virtual std::optional<QString> read_without_unlocking(const QString& service,
                                                          const QString& user) {
        return read(service, user);
    }
    /// A locked store, or one that cannot be reached, fails with a KeyringUnusableError.
    virtual void write(const QString& service, const QString& user, const QString& password) = 0;
    /// Deletes the entry; true when there was one. A locked store, or one that cannot be
    /// reached, fails with a KeyringUnusableError.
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
