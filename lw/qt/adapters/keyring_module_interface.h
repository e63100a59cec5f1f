#pragma once

// The Secret Service client (libsecret, with GIO and GObject) costs a start eight libraries to
// map, and most users never turn the keyring on. It lives in a module of its own
// ("larkwell-keyring.so", lw/qt/keyring_module) that the program loads when the keyring is first
// used. The module sees this header only: a plain interface whose code is all inline, so that it
// needs nothing of the program (not even its error classes), only Qt Core and libsecret.

#include <QString>
#include <QtPlugin>

#include <optional>

namespace lw {

/// What kept a call from using the store, when it is a condition of the machine rather than a
/// failure of the call: the entry or its collection is locked (and stayed locked), or no
/// Secret Service answers.
enum class KeyringCondition { None, Locked, Unavailable };

/// The freedesktop Secret Service, as `Keyring` needs it. A call that fails puts the store's
/// reason into `error` (never the secret); `error` stays empty when the call worked. A call
/// that met a locked or missing store says so in `condition` (then `error` may be empty: a
/// locked entry is no failure of the service). Every call is synchronous and runs no Qt event
/// loop; safe to call from any thread.
class KeyringModule {
public:
    virtual ~KeyringModule() = default;

    /// Whether the service answers on the session bus; reads and writes nothing.
    virtual bool is_available() = 0;
    /// The password, or nothing when there is no entry, when it is locked (`condition`
    /// Locked) or on failure. With `unlock`, a locked entry (or a locked collection where it
    /// may be) is first unlocked through the service's own prompt; the user may refuse.
    virtual std::optional<QString> read(const QString& service, const QString& user, bool unlock,
                                        KeyringCondition& condition, QString& error) = 0;
    virtual void write(const QString& service, const QString& user, const QString& password,
                       KeyringCondition& condition, QString& error) = 0;
    /// Deletes the entry; true when there was one. An entry that a locked collection holds (or
    /// may hold) is not deleted, and `condition` says Locked: that is no "no entry".
    virtual bool remove(const QString& service, const QString& user, KeyringCondition& condition,
                        QString& error) = 0;

protected:
    KeyringModule() = default;
    KeyringModule(const KeyringModule&) = default;
    KeyringModule& operator=(const KeyringModule&) = default;
};

} // namespace lw

#define LW_KEYRING_MODULE_IID "org.larkwell.KeyringModule/3"
Q_DECLARE_INTERFACE(lw::KeyringModule, LW_KEYRING_MODULE_IID)
