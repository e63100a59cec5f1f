/*
 * Translates between protocol lines and command objects, and makes such lines fit for a debug log.
 * On reading, `deserialize` first offers the line to a separate path for plain Authenticate lines
 * and otherwise to the line codec; either way the result is a record, whose name selects the
 * factory that builds the command. Names are looked up in the data registry and then in the server
 * registry. The log helper uses the same matcher as the reading path, so both agree on which lines
 * hold a credential.
 */
#include "lw/desktop/connectivity/server_protocol.h"

#include "lw/core/sources/abstract_cryptograph.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/desktop/connectivity/desktop_strategies.h"

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.server_protocol"));
    return log;
}

// Must equal the name under which `AuthenticateStrategy` is registered, since `_read_authenticate`
// looks the factory up by this text.
const QString kAuthenticate = QStringLiteral("Authenticate");

// The groups of a matched line (see LineMatch).
constexpr int kSeq = 0, kTime = 1, kIdentity = 2, kName = 3, kFirstParam = 4, kGroups = 8;

// Collects groups 4 to 7, so at most four parameters. A group that is absent is skipped, while one
// that is present but empty stays as an empty string and keeps later positions right.
QStringList params_of(const LineMatch& m) {
    QStringList params;
    for (int g = kFirstParam; g < kGroups; ++g)
        if (m.present[g])
            params.append(LineCodec::unescape_parameter(m.groups[g]));
    return params;
}

// A plain (unencrypted, uncommented) line that names Authenticate, matched.
std::optional<LineMatch> authenticate_match(QStringView line) {
    // Cheap tests that spare most lines the full match. The word may also occur inside another
    // command's parameter, which is why the name group is compared again below.
    if (line.startsWith(u'+') || line.startsWith(u'#') || !line.contains(kAuthenticate))
        return std::nullopt;
    auto m = LineCodec::match(line);
    if (!m || m->groups[kName] != kAuthenticate)
        return std::nullopt;
    return m;
}

// Index 1 is where `AuthenticateStrategy` reads its token, so that entry is replaced by the mask;
// the others are quoted as they are.
QString masked_params_text(const QStringList& params) {
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += i == 1 ? kSecretMask.toString() : quoted_text(params[i]);
    }
    return out + u']';
}

} // namespace

void register_server_strategies(StrategyRegistry& registry) {
    registry.add<AuthenticateStrategy>();
    registry.add<ReplayStrategy>();
    registry.add<ReplayCompletedStrategy>();
    registry.add<ErrorStrategy>();
    registry.add<PongStrategy>();
    registry.add<PingStrategy>();
    registry.add<DeleteAccountStrategy>();
}

const StrategyRegistry& SERVER_STRATEGIES() {
    // Filled inside the initializer, so the registry is complete before any caller can see it, and
    // const from then on.
    static const StrategyRegistry registry = [] {
        StrategyRegistry r;
        register_server_strategies(r);
        return r;
    }();
    return registry;
}

// `settings` can be moved into the base, but `cryptograph` must be copied there because `_codec`
// still needs it afterwards.
ServerSerializer::ServerSerializer(std::shared_ptr<AbstractSettings> settings,
                                   std::shared_ptr<AbstractCryptograph> cryptograph,
                                   const StrategyRegistry& data_strategies,
                                   const StrategyRegistry& server_strategies)
    : AbstractSerializer<QString, AbstractStrategy>(std::move(settings), cryptograph),
      _codec(cryptograph), _data(data_strategies), _server(server_strategies) {}

// The data registry wins if both hold the same name. Returns null when neither does.
const StrategyFactory* ServerSerializer::_find(const QString& name) const {
    if (const StrategyFactory* factory = _data.find(name))
        return factory;
    return _server.find(name);
}

// The command itself decides through `encryptable` whether its line may be encrypted.
QString ServerSerializer::serialize(const AbstractStrategy& s) const {
    const CommandRecord record{s.get_sequence(), s.get_when(), s.get_user_identity(), s.get_name(),
                               s.get_params()};
    return _codec.write(record, s.encryptable());
}

// The line reader logs every plain line it reads with its parameters; an Authenticate line is
// read here instead, so that its credential stays out of the log.
std::optional<CommandRecord> ServerSerializer::_read_authenticate(const QString& line) const {
    // An empty result means "not such a line" and lets `deserialize` go on to the codec; a
    // matching line with a bad number or time throws instead.
    const auto m = authenticate_match(line);
    if (!m)
        return std::nullopt;
    if (!_find(kAuthenticate))
        throw LookupError(QStringLiteral("Unknown strategy: ") + kAuthenticate);
    CommandRecord r;
    r.name = kAuthenticate;
    bool ok = false;
    // Digits alone do not guarantee a usable number: 9223372036854775808 is one above the largest
    // `qint64`, so `ok` becomes false.
    r.seq = m->groups[kSeq].toLongLong(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("Sequence number out of range: ") +
                         m->groups[kSeq].toString());
    const QStringView time_text = m->groups[kTime].trimmed();
    r.when = Timestamp::from_iso_text(time_text);
    if (!r.when)
        throw ValueError(QStringLiteral("Invalid isoformat string: '") + time_text.toString() +
                         u'\'');
    r.user_identity = m->groups[kIdentity].toString();
    r.params = params_of(*m);
    if (logger().is_debug_enabled())
        logger().debug(QStringLiteral("Deserialized string to strategy: '") +
                       QString::number(r.seq) + QStringLiteral("' / '") + to_text(r.when) +
                       QStringLiteral("' / '") + r.user_identity + QStringLiteral("' / '") +
                       r.name + QStringLiteral("' / ") + masked_params_text(r.params));
    return r;
}

std::shared_ptr<AbstractStrategy> ServerSerializer::deserialize(const QString& t) const {
    std::optional<CommandRecord> record = _read_authenticate(t);
    // Reached only when the Authenticate path declined the line. The callback lets the codec
    // accept names from both registries.
    if (!record)
        record = _codec.read(t, [this](const QString& name) { return _find(name) != nullptr; });
    // A line that yields no record gives a null pointer, not an error, so callers must check the
    // result.
    if (!record)
        return nullptr;
    const StrategyFactory* factory = _find(record->name);
    if (!factory)
        throw LookupError(QStringLiteral("Unknown strategy: ") + record->name);
    // A record without a time gets a default `Timestamp`. The cryptograph is passed as the carry.
    return (*factory)(record->seq, record->when.value_or(Timestamp()), record->user_identity,
                      record->params, _settings, Value::object(_cryptograph));
}

QString server_line_debug_text(const QString& line) {
    const qsizetype at = line.indexOf(kAuthenticate);
    // Lines without the word, and encrypted ones, are returned whole. Any other line that contains
    // the word but does not match is cut after its first occurrence, even if it belongs to another
    // command.
    if (at < 0 || line.startsWith(u'+'))
        return line;
    if (const auto m = authenticate_match(line)) {
        // Everything up to the name as it stands, then the parameters with the credential
        // masked.
        const QStringList params = params_of(*m);
        // The groups are views into `line`, so subtracting the data pointers gives the name's
        // offset. A name at offset 40 with 12 characters ends at 52, and the first 52 characters
        // are kept.
        const qsizetype name_end =
            m->groups[kName].data() - QStringView(line).data() + m->groups[kName].size();
        QString out = line.left(name_end) + u'(';
        // Prints at least two slots, so the mask appears even when the credential is missing;
        // `params.value` gives an empty string for an index past the end.
        for (qsizetype i = 0; i < std::max<qsizetype>(2, params.size()); ++i) {
            if (i)
                out += QStringLiteral(", ");
            if (i == 1)
                out += u'"' + kSecretMask.toString() + u'"';
            else
                out += u'"' + LineCodec::escape_parameter(params.value(i)) + u'"';
        }
        return out + u')';
    }
    // A line that cannot be read may still hold a credential after the name.
    return line.left(at + kAuthenticate.size()) + QStringLiteral("(...)");
}

} // namespace lw
