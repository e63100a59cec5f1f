#pragma once

#include "lw/core/base/class_name.h"
#include "lw/core/base/timestamp.h"
#include "lw/core/base/value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lw {

class AbstractEventEmitter;
class AbstractSettings;
class AbstractStrategy;
class Tenant;
class User;

using SettingsPtr = std::shared_ptr<AbstractSettings>;
using StrategyPtr = std::shared_ptr<AbstractStrategy>;

/// How a command announces a change: the event name, the payload (the callee writes "event" and,
/// when the carry is not none, "carry" into it) and the carry. It is the shape of
/// `AbstractEventEmitter::_emit`; `emit_through` adapts an emitter.
using EmitFn = std::function<void(const QString& event, Params& params, const Value& carry)>;

/// Builds a command from the six values every command is made of: sequence number, timestamp,
/// issuer identity, text parameters, settings and carry. A registry entry, and what
/// `execute_another` is given to name the class of a sub-command.
using StrategyFactory = std::function<StrategyPtr(
    qint64 seq, const Timestamp& when, const QString& user_identity, const QStringList& params,
    const SettingsPtr& settings, const Value& carry)>;

/// The factory of a command class T, whose constructor takes the six values. T declares its
/// own `CLASS_NAME`.
template <class T> StrategyFactory strategy_factory() {
    static_assert(HasOwnClassName<T>,
                  "a command class declares its name: static constexpr ClassName<T> CLASS_NAME");
    return [](qint64 seq, const Timestamp& when, const QString& user_identity,
              const QStringList& params, const SettingsPtr& settings,
              const Value& carry) -> StrategyPtr {
        return std::make_shared<T>(seq, when, user_identity, params, settings, carry);
    };
}

/// An emit callback that hands every event to `emitter._emit`. The emitter must outlive it.
EmitFn emit_through(AbstractEventEmitter& emitter);

/// The emit callback of a muted replay: it drops every event. A source hands this very object
/// to the commands it replays muted, so that they can tell (`is_quiet`) and skip building
/// payloads that nobody would see.
const EmitFn& quiet_emit();
inline bool is_quiet(const EmitFn& emit_event) {
    return &emit_event == &quiet_emit();
}

/// One change to the data tree. A command is built from its sequence number, its own UTC
/// timestamp (every state change it makes takes its time from it, never from the clock, so a
/// replay rebuilds the same tree), the issuer's identity, its text parameters as they stand in
/// the log line, the settings and an opaque carry that it passes to every event it emits.
///
/// A subclass's constructor parses the parameters it needs (with `_param`, `_int_param`,
/// `_seconds_param`), so a parameter that does not parse fails before anything runs. Its
/// `execute` checks everything first and throws with a user-readable message when a check
/// fails; only then does it emit the Before event, change and stamp the tree, and emit the
/// After event. Commands are held by `StrategyPtr`, since the message framing hands the object
/// itself to event handlers that may keep it.
class AbstractStrategy {
public:
    AbstractStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                     const QStringList& params, const SettingsPtr& settings,
                     const Value& carry = Value());
    virtual ~AbstractStrategy();
    AbstractStrategy(const AbstractStrategy&) = delete;
    AbstractStrategy& operator=(const AbstractStrategy&) = delete;

    /// The class's own name ("CreateBacklogStrategy"), as the data-file repair reports a
    /// command. Every command class declares it and answers it here:
    ///
    ///     static constexpr ClassName<CreateBacklogStrategy> CLASS_NAME{u"CreateBacklogStrategy"};
    ///     QString class_name() const override { return CLASS_NAME.text(); }
    virtual QString class_name() const = 0;
    /// The logged name: the class name without its last eight characters (the "Strategy"
    /// suffix every command class has), under which the data file stores the command.
    QString get_name() const;
    const Timestamp& get_when() const { return _when; }
    const QString& get_user_identity() const { return _user_identity; }
    /// Re-attributes the command (an imported log taken over by another user).
    void replace_user_identity(const QString& user_identity) { _user_identity = user_identity; }
    qint64 get_sequence() const { return _seq; }
    /// Renumbers the command (imports, exports and the log repair).
    void update_sequence(qint64 new_seq) { _seq = new_seq; }
    /// The stored list itself: a change made through it shows in what the log writer writes.
    QStringList& get_params() { return _params; }
    const QStringList& get_params() const { return _params; }
    const SettingsPtr& get_settings() const { return _settings; }
    /// The file event source runs commands it holds in memory again under new settings.
    void replace_settings(const SettingsPtr& settings) { _settings = settings; }
    const Value& get_carry() const { return _carry; }

    /// Whether the log writer may encrypt this command's line.
    virtual bool encryptable() const { return true; }
    /// Whether the event source must first ring the issuer's timer when its time has run out.
    virtual bool requires_sealing() const { return false; }
    /// Applies the command to the tree, announcing every change through `emit_event`.
    virtual void execute(const EmitFn& emit_event, Tenant& data) = 0;
    /// Checks that only a command issued now must pass, before it runs: a command read back
    /// from a log skips them, so lines already stored replay as they did. Whoever builds a new
    /// command to execute and log it (the event source's `execute`) calls this first. The base
    /// checks nothing.
    virtual void check_new() const {}

    /// Runs a command of the class that `cls` builds, with `params`, inside this one: with this
    /// command's sequence number and settings, `when_override` or this command's timestamp,
    /// `user_override` or this command's issuer, and no carry. It is framed by
    /// BeforeMessageProcessed and AfterMessageProcessed, emitted with this command's carry and
    /// one payload {"strategy", "auto": true, "persist": false}; a failure passes on unchanged
    /// (AfterMessageProcessed is then not emitted) and nothing is rolled back. The sub-command
    /// is never numbered, sealed or logged of its own.
    void execute_another(const EmitFn& emit_event, Tenant& data, const StrategyFactory& cls,
                         const QStringList& params,
                         const std::optional<Timestamp>& when_override = std::nullopt,
                         const std::optional<QString>& user_override = std::nullopt) const;
    template <class T>
    void execute_another(const EmitFn& emit_event, Tenant& data, const QStringList& params,
                         const std::optional<Timestamp>& when_override = std::nullopt,
                         const std::optional<QString>& user_override = std::nullopt) const {
        execute_another(emit_event, data, strategy_factory<T>(), params, when_override,
                        user_override);
    }

    /// The issuer; when the tenant has no such user, a LookupError "User "<identity>" not
    /// found", or null when `fail_if_not_found` is false.
    std::shared_ptr<User> get_user(Tenant& data, bool fail_if_not_found = true) const;

    /// The generic description of the object: "<CreateBacklogStrategy object at 0x...>".
    QString to_text() const;

protected:
    /// The parameter at `index`; a ValueError naming the command when the list is shorter.
    const QString& _param(qsizetype index) const;
    /// The parameter at `index` read as a decimal integer (sign and surrounding blanks allowed).
    qint64 _int_param(qsizetype index) const;
    /// The parameter at `index` read as a finite number of seconds.
    double _seconds_param(qsizetype index) const;

    qint64 _seq;
    Timestamp _when;
    QString _user_identity;
    QStringList _params;
    SettingsPtr _settings;
    Value _carry;
};

/// The payload that frames one command: {"strategy": the command, "auto", "persist"}.
Params message_params(const StrategyPtr& strategy, bool automatic, bool persist);
/// The command that a BeforeMessageProcessed/AfterMessageProcessed payload frames.
StrategyPtr framed_strategy(const Params& params);

} // namespace lw
