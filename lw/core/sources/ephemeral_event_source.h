#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QStringList>

namespace lw {

/// The event source that keeps everything in memory: the tree it is given and one text entry
/// per recorded command (the command's generic description, not its data-file line). It reads
/// and writes no file, checks no sequence numbers, and never serialises or encrypts; nothing of
/// it outlives the object. Used as the "ephemeral" source type, as the scratch source of a
/// merging import (which executes commands on it without starting it) and by tests.
///
/// It takes commands from its construction on, since its tree needs no loading; while `start`
/// runs it is Loading, and a `start` that fails leaves it Failed. Create it with
/// `make_emitter<EphemeralEventSource>(...)`.
class EphemeralEventSource : public AbstractEventSource {
public:
    static constexpr ClassName<EphemeralEventSource> CLASS_NAME{u"EphemeralEventSource"};

    EphemeralEventSource(SettingsPtr settings, CryptographPtr cryptograph,
                         std::shared_ptr<Tenant> root);

    std::shared_ptr<Tenant> get_data() const override { return _data; }
    /// "Ephemeral".
    QString get_name() const override;
    /// Emits SourceMessagesRequested, mutes when asked, records and executes a new opening
    /// command (unpersisted: the last sequence stays 0), unmutes, and emits
    /// SourceMessagesProcessed {source}. No log is read and no timer is sealed.
    void start(bool mute_events = true) override;
    /// A new, unstarted, empty source over `new_root` with this source's settings and
    /// cryptograph; `existing_strategies` is not used.
    std::shared_ptr<AbstractEventSource> clone(
        const std::shared_ptr<Tenant>& new_root,
        const std::optional<QList<StrategyPtr>>& existing_strategies = std::nullopt) const override;
    /// Empties the record; the tree, counters, subscriptions and mute state stay, and the source
    /// keeps working.
    void disconnect() override;
    /// Throws "EphemeralEventSource does not support send_ping()".
    [[noreturn]] std::optional<QString> send_ping() override;
    bool can_connect() const override { return false; }
    /// False: only the tree is kept, and a clone starts from the opening command alone.
    bool has_history() const override { return false; }
    /// Changes nothing: an empty report and no backup.
    std::pair<QStringList, std::optional<QString>> repair() override;

    /// Writes every recorded entry as one debug line of this module's logger.
    void dump() const;
    /// The recorded entries, in order.
    const QStringList& get_content() const { return _content; }

protected:
    void _append(const QList<StrategyPtr>& strategies) override;

private:
    std::shared_ptr<Tenant> _data;
    QStringList _content;
};

} // namespace lw
