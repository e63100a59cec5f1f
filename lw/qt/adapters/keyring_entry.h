#pragma once

#include "lw/core/base/json.h"
#include "lw/core/base/value.h"
#include "lw/qt/adapters/keyring.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lw {

/// The user name of the one keyring entry that holds every secret setting.
inline const QString SECRET_NAME = QStringLiteral("all-secrets");

/// The one keyring entry that holds the secret settings (service `service`, user
/// "all-secrets"): its password is one JSON object, each secret key to its text (or null).
///
/// Every write and every removal of the entry goes through `change`, which acts only for a run
/// that has read the entry from an unlocked keyring (`open`), and reads it again just before it
/// acts. So a keyring that was locked or missing when this run started is never changed by it,
/// even once it has been unlocked or started since, and a keyring locked since the start is
/// asked again (its own prompt) before anything is written to it or taken from it.
class KeyringEntry {
public:
    KeyringEntry(std::shared_ptr<Keyring> keyring, QString service);

    /// Whether the keyring can be used by this process at all; reads and writes nothing.
    bool is_available() const { return _keyring->is_available(); }
    /// Reads the entry once, which unlocks a locked keyring through its own prompt. From then
    /// on the entry may be changed. A KeyringUnusableError when the keyring stays locked or
    /// cannot be reached: the entry is then never changed by this run. Construction time only.
    void open();
    /// The entry was read from an unlocked keyring by this run.
    bool is_open() const { return _open; }

    /// The entry's object, read now; an empty object when there is no entry. A locked keyring
    /// is unlocked first, or the read fails with a KeyringUnusableError (never an empty object);
    /// a ValueError when the entry is not a JSON object.
    json::Json read() const;
    /// The same as secret settings: key to text, none for a null.
    Params read_params() const;
    /// `read_params`, except that a locked keyring is not unlocked: a KeyringUnusableError at
    /// once, and the user sees no prompt.
    Params read_params_without_unlocking() const;

    /// Reads the entry now, whatever it holds, which unlocks a locked keyring; a
    /// KeyringUnusableError when it stays locked or cannot be reached.
    void check_readable() const;

    /// Reads the entry again, lets `edit` change its object, and stores the result in one
    /// write; removes the entry when the result has no member left. Does nothing when the
    /// object comes out as it went in. A KeyringError when this run has not opened the entry
    /// (nothing is read or changed then), or when the keyring refuses: the entry then keeps
    /// what it held.
    void change(const std::function<void(json::Json&)>& edit);
    /// Reads the entry again and removes it, whatever it holds; nothing when there is none.
    /// Refused as `change` is.
    void remove();

private:
    /// The entry's password, read again just before a change; refused when this run has not
    /// opened the entry.
    std::optional<QString> _read_before_change() const;

    std::shared_ptr<Keyring> _keyring;
    QString _service;
    bool _open = false;
};

} // namespace lw
