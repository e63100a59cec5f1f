/*
 * Holds what commands share: their six stored values, the parameter readers, and the way one
 * command runs another inside itself. A sub-command takes over the number, the settings and,
 * unless overridden, the time and issuer, while its message framing uses the outer command's
 * carry. The emit callback is handed on by reference, so a muted replay stays muted inside
 * sub-commands too.
 */
#include "lw/core/commands/abstract_strategy.h"

#include "lw/core/commands/command_numbers.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/events/events.h"

namespace lw {

// is_quiet compares addresses, so hand this object on by reference: a copy still drops events but
// is not recognised as quiet.
const EmitFn& quiet_emit() {
    // A local static: a global would be unset for another library's static initializers.
    static const EmitFn quiet = [](const QString&, Params&, const Value&) {};
    return quiet;
}

EmitFn emit_through(AbstractEventEmitter& emitter) {
    return [&emitter](const QString& event, Params& params, const Value& carry) {
        emitter._emit(event, params, carry);
    };
}

AbstractStrategy::AbstractStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                                   const QStringList& params, const SettingsPtr& settings,
                                   const Value& carry)
    : _seq(seq), _when(when), _user_identity(user_identity), _params(params), _settings(settings),
      _carry(carry) {}

AbstractStrategy::~AbstractStrategy() = default;

QString AbstractStrategy::get_name() const {
    const QString name = class_name();
    // "CreateBacklogStrategy" has 21 characters and gives its first 13, "CreateBacklog"; a name of
    // eight or fewer gives an empty string.
    return name.size() > 8 ? name.first(name.size() - 8) : QString();
}

void AbstractStrategy::execute_another(const EmitFn& emit_event, Tenant& data,
                                       const StrategyFactory& cls, const QStringList& params,
                                       const std::optional<Timestamp>& when_override,
                                       const std::optional<QString>& user_override) const {
    // Built before any event goes out, so a parameter that its constructor rejects fails with no
    // BeforeMessageProcessed emitted.
    const StrategyPtr sub = cls(_seq, when_override.value_or(_when),
                                user_override.value_or(_user_identity), params, _settings, Value());
    if (is_quiet(emit_event)) {
        sub->execute(emit_event, data);
        return;
    }
    // One payload serves both events, so what a handler writes into it before the run is still
    // there afterwards.
    Params framing = message_params(sub, true, false);
    emit_event(events::BeforeMessageProcessed, framing, _carry);
    sub->execute(emit_event, data);
    emit_event(events::AfterMessageProcessed, framing, _carry);
}

std::shared_ptr<User> AbstractStrategy::get_user(Tenant& data, bool fail_if_not_found) const {
    if (fail_if_not_found)
        return data.get_user(_user_identity);
    return data.get(_user_identity);
}

QString AbstractStrategy::to_text() const {
    return QStringLiteral("<%1 object at 0x%2>")
        .arg(class_name(), QString::number(quintptr(this), 16));
}

const QString& AbstractStrategy::_param(qsizetype index) const {
    // The command's name is built only for an index out of range, negative ones included.
    if (index >= 0 && index < _params.size())
        return _params[index];
    return command_numbers::required_param(_params, index, get_name()); // names the command
}

qint64 AbstractStrategy::_int_param(qsizetype index) const {
    return command_numbers::parse_int(_param(index));
}

double AbstractStrategy::_seconds_param(qsizetype index) const {
    return command_numbers::parse_seconds(_param(index));
}

Params message_params(const StrategyPtr& strategy, bool automatic, bool persist) {
    return Params{{QStringLiteral("strategy"), Value::object(strategy)},
                  {QStringLiteral("auto"), automatic},
                  {QStringLiteral("persist"), persist}};
}

StrategyPtr framed_strategy(const Params& params) {
    return params.at(u"strategy").object<StrategyPtr>();
}

} // namespace lw
