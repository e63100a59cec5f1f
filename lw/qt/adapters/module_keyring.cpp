#include "lw/qt/adapters/module_keyring.h"

#include "lw/qt/adapters/keyring_module_interface.h"

namespace lw {
namespace {

class ModuleKeyring final : public Keyring {
public:
    explicit ModuleKeyring(ModuleLoader& loader) : _loader(loader) {}

    bool is_available() override {
        KeyringModule* module = _loader.module<KeyringModule>();
        return module && module->is_available();
    }

    std::optional<QString> read(const QString& service, const QString& user) override {
        const QString what = QStringLiteral("Could not read from the keyring");
        QString error;
        std::optional<QString> out = module(what).read(service, user, error);
        throw_if_error(what, error);
        return out;
    }

    void write(const QString& service, const QString& user, const QString& password) override {
        const QString what = QStringLiteral("Could not write to the keyring");
        QString error;
        module(what).write(service, user, password, error);
        throw_if_error(what, error);
    }

    bool remove(const QString& service, const QString& user) override {
        const QString what = QStringLiteral("Could not delete from the keyring");
        QString error;
        const bool removed = module(what).remove(service, user, error);
        throw_if_error(what, error);
        return removed;
    }

private:
    static void throw_if_error(const QString& what, const QString& reason) {
        if (!reason.isEmpty())
            throw KeyringError(what + QStringLiteral(": ") + reason);
    }

    KeyringModule& module(const QString& what) {
        KeyringModule* module = _loader.module<KeyringModule>();
        if (!module)
            throw KeyringError(what + QStringLiteral(": ") + _loader.failure());
        return *module;
    }

    ModuleLoader& _loader;
};

} // namespace

const ModuleLoader::Kind& keyring_module_kind() {
    static const ModuleLoader::Kind k{QStringLiteral("larkwell-keyring.so"),
                                      LW_KEYRING_MODULE_IID, QStringLiteral("keyring module"),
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

std::shared_ptr<Keyring> platform_keyring() {
    static ModuleLoader* const loader = new ModuleLoader(keyring_module_kind());
    static const std::shared_ptr<Keyring> keyring = module_keyring(*loader);
    return keyring;
}

} // namespace lw
