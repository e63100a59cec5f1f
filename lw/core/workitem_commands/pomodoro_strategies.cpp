#include "lw/core/workitem_commands/pomodoro_strategies.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/commands/command_numbers.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

#include <limits>
#include <optional>

namespace lw {
namespace {

/// The type a command may name: one of the three, none for any other name.
std::optional<PomodoroType> command_type(const QString& name) {
    if (name == POMODORO_TYPE_NORMAL)
        return PomodoroType::Normal;
    if (name == POMODORO_TYPE_TRACKER)
        return PomodoroType::Tracker;
    if (name == POMODORO_TYPE_COUNTER)
        return PomodoroType::Counter;
    return std::nullopt;
}

} // namespace

// --- AddPomodoroStrategy ---

AddPomodoroStrategy::AddPomodoroStrategy(qint64 seq, const Timestamp& when,
                                         const QString& user_identity, const QStringList& params,
                                         const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _num_pomodoros = _int_param(1);
    _type = params.size() > 2 ? params[2] : POMODORO_TYPE_NORMAL;
    if (_num_pomodoros > MAX_POMODOROS)
        throw ValueError(QStringLiteral("Cannot add %1 pomodoros: a workitem holds at most %2")
                             .arg(_num_pomodoros)
                             .arg(MAX_POMODOROS));
}

void AddPomodoroStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    if (_num_pomodoros < 1)
        throw ValueError(QStringLiteral("Cannot add %1 pomodoro").arg(_num_pomodoros));
    // Named once: every later test asks the enumeration.
    const std::optional<PomodoroType> type = command_type(_type);
    if (!type)
        throw ValueError(QStringLiteral("Unsupported pomodoro type: %1").arg(_type));
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    if (workitem->is_sealed())
        throw ValueError(QStringLiteral("Workitem \"%1\" is sealed").arg(_workitem_uid));
    if (workitem->size() + _num_pomodoros > MAX_POMODOROS)
        throw ValueError(
            QStringLiteral("Cannot add %1 pomodoros to workitem \"%2\": it has %3, and a "
                           "workitem holds at most %4")
                .arg(_num_pomodoros)
                .arg(_workitem_uid)
                .arg(workitem->size())
                .arg(MAX_POMODOROS));

    // The defaults are read and parsed before anything is announced, so a setting that is not a
    // number fails the command with nothing emitted.
    double work_duration = 0.0;
    double rest_duration = 0.0;
    if (*type == PomodoroType::Normal) {
        work_duration =
            command_numbers::parse_seconds(_settings->get(S::POMODORO_DEFAULT_WORK_DURATION));
        rest_duration =
            command_numbers::parse_seconds(_settings->get(S::POMODORO_DEFAULT_REST_DURATION));
    }

    Params params;
    if (!is_quiet(emit_event)) // a muted replay: no payload to build
        params = Params{{QStringLiteral("workitem"), workitem},
                        {QStringLiteral("num_pomodoros"), _num_pomodoros},
                        {QStringLiteral("pomodoro_type"), _type}};
    emit_event(events::BeforePomodoroAdd, params, _carry);
    workitem->add_pomodoro(int(_num_pomodoros), work_duration, rest_duration, *type, _when);
    workitem->item_updated(_when);
    emit_event(events::AfterPomodoroAdd, params, _carry);
}

// --- RemovePomodoroStrategy ---

RemovePomodoroStrategy::RemovePomodoroStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _num_pomodoros = _int_param(1);
}

void RemovePomodoroStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    if (_num_pomodoros < 1)
        throw ValueError(QStringLiteral("Cannot remove %1 pomodoro").arg(_num_pomodoros));
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    if (workitem->is_sealed())
        throw ValueError(QStringLiteral("Workitem \"%1\" is sealed").arg(_workitem_uid));

    // From the last pomodoro back, passing over the ones that ran: all that was asked or nothing.
    QList<std::shared_ptr<Pomodoro>> chosen;
    const auto& pomodoros = workitem->values();
    for (qsizetype i = pomodoros.size() - 1; i >= 0 && chosen.size() < _num_pomodoros; --i) {
        if (pomodoros[i]->is_startable())
            chosen.append(pomodoros[i]);
    }
    if (chosen.size() < _num_pomodoros)
        throw ValueError(QStringLiteral("Only %1 pomodoro is available, cannot remove %2")
                             .arg(chosen.size())
                             .arg(_num_pomodoros));

    ValueList removed;
    for (const auto& pomodoro : chosen)
        removed.append(Value(pomodoro));
    Params params{{QStringLiteral("workitem"), workitem},
                  {QStringLiteral("num_pomodoros"), _num_pomodoros},
                  {QStringLiteral("pomodoros"), removed}};
    emit_event(events::BeforePomodoroRemove, params, _carry);
    for (const auto& pomodoro : chosen)
        workitem->remove_pomodoro(*pomodoro);
    workitem->item_updated(_when);
    emit_event(events::AfterPomodoroRemove, params, _carry);
}

// --- AddInterruptionStrategy ---

AddInterruptionStrategy::AddInterruptionStrategy(qint64 seq, const Timestamp& when,
                                                 const QString& user_identity,
                                                 const QStringList& params,
                                                 const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _reason = _param(1);
    if (params.size() > 2 && !params[2].isEmpty())
        _duration = TimeSpan::from_seconds_f(_seconds_param(2));
}

void AddInterruptionStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    const auto pomodoro = workitem->get_running_pomodoro();
    if (!pomodoro)
        throw ValueError(QStringLiteral("Workitem \"%1\" is not running").arg(_workitem_uid));

    Params params;
    if (!is_quiet(emit_event)) // a muted replay: no payload to build
        params = Params{{QStringLiteral("workitem"), workitem},
                        {QStringLiteral("pomodoro"), pomodoro},
                        {QStringLiteral("reason"), _reason},
                        {QStringLiteral("duration"), _duration ? Value(*_duration) : Value()}};
    emit_event(events::BeforePomodoroInterrupted, params, _carry);
    pomodoro->add_interruption(_reason, _duration, false, _when);
    pomodoro->item_updated(_when);
    emit_event(events::AfterPomodoroInterrupted, params, _carry);
}

} // namespace lw
