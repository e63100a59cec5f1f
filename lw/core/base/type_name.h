#pragma once

#include <QString>

#include <typeinfo>

namespace lw {

/// The unqualified name of a class as the compiler spells it ("FileEventSource" for
/// lw::FileEventSource), for debug lines only. A name that reaches a file, a setting or a user
/// is a constant of its class (`ClassName`), never this.
QString class_name_of(const std::type_info& type);

} // namespace lw
