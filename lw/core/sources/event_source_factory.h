#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace lw {

/// Makes a new, unstarted event source over the settings, the cryptograph and a fresh root.
using SourceProducer =
    std::function<SourcePtr(const SettingsPtr& settings, const CryptographPtr& cryptograph,
                            const std::shared_ptr<Tenant>& root)>;

/// The registry of source producers by source type (the values of `Source.type`: "local",
/// "ephemeral", ...): a plain map, filled explicitly by the application at start-up. It knows no
/// type by itself; names are compared exactly, case included, and entries are never removed.
///
/// Registration happens on one thread before any source is requested; afterwards the map is
/// only read.
class EventSourceFactory {
public:
    /// An empty registry of its own, unrelated to the process-wide one.
    EventSourceFactory() = default;

    bool is_valid(const QString& name) const { return _source_producers.contains(name); }
    /// The producer registered under `name`, or an empty function when there is none.
    SourceProducer get_producer(const QString& name) const { return _source_producers.value(name); }
    /// Stores the producer under `name`, replacing one already there without notice.
    void register_producer(const QString& name, SourceProducer producer) {
        _source_producers.insert(name, std::move(producer));
    }
    /// The registered type names, sorted.
    QStringList names() const;

    /// The process-wide registry, made at the first call; every call returns the same object.
    static EventSourceFactory& get_event_source_factory();

private:
    QHash<QString, SourceProducer> _source_producers;
};

} // namespace lw
