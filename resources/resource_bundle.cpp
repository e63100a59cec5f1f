#include "resources/resource_bundle.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the bundle's registration function, which lives in the global
// namespace, so it cannot be used inside namespace lw.
static void init_bundle() {
    Q_INIT_RESOURCE(lw_resources);
}

namespace lw {

void register_resource_bundle() {
    // Qt keeps one registration per bundle: a second call finds it there and adds nothing.
    init_bundle();
}

} // namespace lw
