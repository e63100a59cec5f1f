#pragma once

#include "lw/qt/adapters/keyring.h"
#include "lw/qt/adapters/module_loader.h"

#include <memory>

namespace lw {

/// The keyring module ("larkwell-keyring.so"): the Secret Service client. When it cannot be
/// loaded: "No keyring: the keyring module could not be loaded (...)".
const ModuleLoader::Kind& keyring_module_kind();

/// A keyring that passes each call to the module that `loader` loads, loading it at the first
/// call. Without a module the store is unavailable, as without a Secret Service: `is_available`
/// says false and the other calls fail with a KeyringError that says why. `loader` outlives it.
std::shared_ptr<Keyring> module_keyring(ModuleLoader& loader);

class KeyringModule;
/// The same over a module already at hand, which outlives it.
std::shared_ptr<Keyring> module_keyring(KeyringModule& module);

} // namespace lw
