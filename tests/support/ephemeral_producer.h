#pragma once

#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"

namespace lw::test {

/// A producer of in-memory sources, for a test's own factory: every request gets a new, empty,
/// unstarted source.
inline SourceProducer ephemeral_producer() {
    return [](const SettingsPtr& s, const CryptographPtr& c,
              const std::shared_ptr<Tenant>& root) -> SourcePtr {
        return make_emitter<EphemeralEventSource>(s, c, root);
    };
}

} // namespace lw::test
