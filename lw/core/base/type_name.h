#pragma once

#include <QString>

#include <typeinfo>

namespace lw {

/// The unqualified name of a class, as the program shows it in registry keys and log lines:
/// "FileEventSource" for lw::FileEventSource.
QString class_name_of(const std::type_info& type);

} // namespace lw
