#pragma once

#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/commands/strategy_registry.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/sources/simple_serializer.h"

#include <QString>

#include <memory>

namespace lw {

class AbstractCryptograph;

/// Registers the seven server-protocol commands ("Authenticate", "Replay", "ReplayCompleted",
/// "Error", "Pong", "Ping", "DeleteAccount"), in that order.
void register_server_strategies(StrategyRegistry& registry);

/// The process-wide registry of the server-protocol commands, filled when first asked for
/// (thread-safe). It is kept apart from the data commands' `STRATEGIES()` on purpose: only a
/// server transport's serializer reads it, so a line of the local data file, an import or
/// another process's append cannot make the program ask for consent, reset the sign-in or
/// open a dialog; the local serializer and the importers answer these names with
/// "Unknown strategy: ".
const StrategyRegistry& SERVER_STRATEGIES();

/// The serializer of a server transport: the data-file line format over the data commands and
/// the server-protocol commands together (a server sends both). Every command it reads gets
/// the serializer's settings, and its cryptograph as the carry. Server-protocol lines are
/// never encrypted (their commands are not encryptable).
///
/// Its debug lines never show the credential of an "Authenticate" line. It holds no mutable
/// state and may be used from several threads at once.
class ServerSerializer : public AbstractSerializer<QString, AbstractStrategy> {
public:
    /// The registries must outlive the serializer; the process-wide ones by default.
    ServerSerializer(std::shared_ptr<AbstractSettings> settings,
                     std::shared_ptr<AbstractCryptograph> cryptograph,
                     const StrategyRegistry& data_strategies = STRATEGIES(),
                     const StrategyRegistry& server_strategies = SERVER_STRATEGIES());

    QString serialize(const AbstractStrategy& s) const override;
    /// As the local serializer reads a line, with the server-protocol names known too.
    std::shared_ptr<AbstractStrategy> deserialize(const QString& t) const override;

    const LineCodec& codec() const { return _codec; }

private:
    const StrategyFactory* _find(const QString& name) const;
    std::optional<CommandRecord> _read_authenticate(const QString& line) const;

    LineCodec _codec;
    const StrategyRegistry& _data;
    const StrategyRegistry& _server;
};

/// A protocol line as a transport may write it into a debug log: unchanged, except that the
/// credential of an "Authenticate" command becomes `kSecretMask` (and everything after the name of
/// a malformed "Authenticate" line is left out).
QString server_line_debug_text(const QString& line);

} // namespace lw
