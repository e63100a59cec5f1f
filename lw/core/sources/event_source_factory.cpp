/*
 * Sorts the registered type names, as a QHash gives its keys in no fixed order, and holds the
 * shared registry.
 */
#include "lw/core/sources/event_source_factory.h"

#include <algorithm>

namespace lw {

QStringList EventSourceFactory::names() const {
    QStringList out = _source_producers.keys();
    std::sort(out.begin(), out.end());
    return out;
}

EventSourceFactory& EventSourceFactory::get_event_source_factory() {
    static EventSourceFactory instance;
    return instance;
}

} // namespace lw
