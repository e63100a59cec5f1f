#include "lw/core/settings/sandbox.h"

namespace lw {

std::optional<QString> get_sandbox_type(const EnvironmentReader& env) {
    if (env.os_name() != u"Linux")
        return std::nullopt;
    // Presence is what counts: Flatpak sets `container`, possibly to an empty value.
    if (env.has_variable(QStringLiteral("container")))
        return QStringLiteral("Flatpak");
    if (env.has_variable(QStringLiteral("SNAP")))
        return std::nullopt;
    if (env.has_variable(QStringLiteral("APPIMAGE")))
        return QStringLiteral("AppImage");
    return std::nullopt;
}

} // namespace lw
