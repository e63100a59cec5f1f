#pragma once

#include "lw/core/settings/environment.h"

#include <QString>

#include <optional>

namespace lw {

/// The Linux packaging sandbox the program runs in: "Flatpak" or "AppImage"; none on other
/// systems, outside a sandbox and under Snap (which only the integration commands treat apart).
/// Reads the environment anew on every call.
std::optional<QString>
get_sandbox_type(const EnvironmentReader& env = EnvironmentReader::current());

} // namespace lw
