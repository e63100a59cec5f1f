/*
 * Implements the keyring over a plug-in that reports trouble through out-parameters, and turns
 * those reports into exceptions. Each read, write or removal obtains the module, which the first
 * call may have to load, passes it an empty error text and a clear condition, then checks the
 * condition before the text. Callers therefore get a result only when neither was set. The text of
 * the locked and unreachable errors is built here too, as is the one keyring that the whole
 * process shares.
 */
#include "lw/qt/adapters/module_keyring.h"

#include "lw/qt/adapters/keyring_module_interface.h"

namespace lw {
namespace {

class ModuleKeyring final : public Keyring {
public:
    explicit ModuleKeyring(ModuleLoader& loader) : _loader(&loader) {}
    explicit ModuleKeyring(KeyringModule& module) : _fixed(&module) {}

    // Also loads the module when nothing has yet. A module that cannot be loaded counts as false
    // here, while the other calls throw through `module`.
    bool is_available() override {
        KeyringModule* module = loaded();
        return module && module->is_available();
    }

    std::optional<QString> read(const QString& service, const QString& user) override {
        return read(service, user, true);
    }

    std::optional<QString> read_without_unlocking(const QString& service,
                                                  const QString& user) override {
        return read(service, user, false);
    }

    void write(const QString& service, const QString& user, const QString& password) override {
        const QString what = QStringLiteral("Could not write to the keyring");
        QString error;
        KeyringCondition condition = KeyringCondition::None;
        module(what).write(service, user, password, condition, error);
        // The condition goes first: it may come with a text, which would otherwise surface as a
        // plain KeyringError and lose the reason and title that the user's box needs.
        throw_if_unusable(condition, error);
        throw_if_error(what, error);
    }

    bool remove(const QString& service, const QString& user) override {
        const QString what = QStringLiteral("Could not delete from the keyring");
        QString error;
        KeyringCondition condition = KeyringCondition::None;
        const bool removed = module(what).remove(service, user, condition, error);
        throw_if_unusable(condition, error);
        throw_if_error(what, error);
        // False gets this far only when neither check threw, so it means that there was no entry,
        // not that a locked one was left in place.
        return removed;
    }

private:
    // Both public reads end here and differ only in `unlock`. An empty `out` is ambiguous by
    // itself, since the module also returns nothing for a locked entry or a failure; the two
    // checks rule those out before it is returned as "no entry".
    std::optional<QString> read(const QString& service, const QString& user, bool unlock) {
        const QString what = QStringLiteral("Could not read from the keyring");
        QString error;
        KeyringCondition condition = KeyringCondition::None;
        std::optional<QString> out = module(what).read(service, user, unlock, condition, error);
        throw_if_unusable(condition, error);
        throw_if_error(what, error);
        return out;
    }

    static void throw_if_unusable(KeyringCondition condition, const QString& reason) {
        if (condition == KeyringCondition::Locked)
            throw KeyringUnusableError(KeyringUnusableError::Reason::Locked, reason);
        if (condition == KeyringCondition::Unavailable)
            throw KeyringUnusableError(KeyringUnusableError::Reason::Unavailable, reason);
    }

    // An empty reason is the module's sign of success, so nothing is thrown for it.
    static void throw_if_error(const QString& what, const QString& reason) {
        if (!reason.isEmpty())
            throw KeyringError(what + QStringLiteral(": ") + reason);
    }

    KeyringModule* loaded() { return _fixed ? _fixed : _loader->module<KeyringModule>(); }

    // Gives the module or throws, so callers can use the reference unchecked. With no file found,
    // a read fails with "Could not read from the keyring: the keyring module could not be loaded
    // (it is not at ...)".
    KeyringModule& module(const QString& what) {
        KeyringModule* module = loaded();
        if (!module)
            throw KeyringError(what + QStringLiteral(": ") + _loader->failure());
        return *module;
    }

    // Exactly one of the two is set, by the constructor chosen. Neither is owned, and `_loader` is
    // used only while `_fixed` is null.
    ModuleLoader* _loader = nullptr;
    KeyringModule* _fixed = nullptr;
};

} // namespace

// The text is chosen from the parameter, because the base class is initialised before `_reason`. A
// `detail` of "timeout" adds a last paragraph, "The keyring said: timeout"; an empty one adds
// nothing.
KeyringUnusableError::KeyringUnusableError(Reason reason, const QString& detail)
    : KeyringError(
          (reason == Reason::Locked
               ? QStringLiteral(
                     "The keyring that holds Larkwell's secrets (the passphrase of the end-to-end "
                     "encryption and the passwords of the connection) is locked, and it was not "
                     "unlocked. Nothing was read from it or stored in it, and Larkwell keeps "
                     "using what it had.\n\nUnlock the keyring (for example in the Passwords and "
                     "Keys application), then try again, or restart Larkwell.")
               : QStringLiteral(
                     "Larkwell cannot reach the keyring that holds its secrets (the passphrase "
                     "of the end-to-end encryption and the passwords of the connection): no "
                     "keyring service answers. Nothing was read from it or stored in it, and "
                     "Larkwell keeps using what it had.\n\nStart the keyring (for example "
                     "gnome-keyring), then try again, or restart Larkwell.")) +
          (detail.isEmpty() ? QString() : QStringLiteral("\n\nThe keyring said: ") + detail)),
      _reason(reason) {}

QString KeyringUnusableError::title() const {
    return _reason == Reason::Locked ? QStringLiteral("Keyring locked")
                                     : QStringLiteral("Keyring unavailable");
}

// The interface id is the macro that the module's header also declares, so a plug-in with another
// id is turned down by the loader.
const ModuleLoader::Kind& keyring_module_kind() {
    static const ModuleLoader::Kind k{QStringLiteral("larkwell-keyring.so"), LW_KEYRING_MODULE_IID,
                                      QStringLiteral("keyring module"),
                                      QStringLiteral("No keyring"),
#ifdef LW_KEYRING_MODULE_BUILD_PATH
                                      QStringLiteral(LW_KEYRING_MODULE_BUILD_PATH)
#else
                                      QString()
#endif
    };
    return k;
}

std::shared_ptr<Keyring> module_keyring(ModuleLoader& loader) {
    return std::make_shared<ModuleKeyring>(loader);
}

std::shared_ptr<Keyring> module_keyring(KeyringModule& module) {
    return std::make_shared<ModuleKeyring>(module);
}

std::shared_ptr<Keyring> platform_keyring() {
    // Never deleted: the keyring below holds a bare pointer to it and may be used by copies that
    // outlive this function's statics. Both statics are initialised once, even when several
    // threads make the first call.
    static ModuleLoader* const loader = new ModuleLoader(keyring_module_kind());
    static const std::shared_ptr<Keyring> keyring = module_keyring(*loader);
    return keyring;
}

} // namespace lw
