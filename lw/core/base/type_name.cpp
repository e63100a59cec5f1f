/*
 * Turns a std::type_info into a bare class name, falling back to the raw name when demangling
 * fails.
 */
#include "lw/core/base/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace lw {

QString class_name_of(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 ? demangled.get() : type.name());
    // Drop template arguments, then every enclosing namespace or class.
    if (const qsizetype lt = name.indexOf(u'<'); lt >= 0)
        name.truncate(lt);
    // With the arguments cut first, their "::" cannot be found here: "a::B<c::D>" gives "B".
    if (const qsizetype sep = name.lastIndexOf(QLatin1String("::")); sep >= 0)
        name.remove(0, sep + 2);
    return name;
}

} // namespace lw
