#include "lw/core/workitem_commands/timer_strategies.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/commands/command_numbers.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

namespace lw {
namespace {

/// The timer's pomodoro; a ticking timer always has one, since the commands that take a
/// pomodoro out of the tree stop the timer first.
/// `not_running` gives the failure's message, built only when it is needed.
template <class Message>
std::shared_ptr<Pomodoro> running_pomodoro_of(const TimerData& timer, Message not_running) {
    auto pomodoro = timer.is_idling() ? nullptr : timer.get_running_pomodoro();
    if (!pomodoro)
        throw ValueError(not_running());
    return pomodoro;
}

} // namespace

// --- StartTimerStrategy ---

StartTimerStrategy::StartTimerStrategy(qint64 seq, const Timestamp& when,
                                       const QString& user_identity, const QStringList& params,
                                       const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    // The rest duration is read only after a work duration: "uid", "", "300" starts with 0 and 0.
    if (params.size() >= 2 && !params[1].isEmpty()) {
        _work_duration = _seconds_param(1);
        if (params.size() >= 3 && !params[2].isEmpty())
            _rest_duration = _seconds_param(2);
    }
}

std::shared_ptr<Workitem> StartTimerStrategy::get_workitem(Tenant& data, const QString& uid,
                                                           bool fail_if_not_found,
                                                           bool fail_if_sealed) const {
    return _workitem_of(*get_user(data), uid, fail_if_not_found, fail_if_sealed);
}

std::shared_ptr<Workitem> StartTimerStrategy::_workitem_of(const User& user, const QString& uid,
                                                           bool fail_if_not_found,
                                                           bool fail_if_sealed) const {
    if (auto workitem = find_user_workitem(user, uid)) {
        if (fail_if_sealed && workitem->is_sealed())
            throw ValueError(
                QStringLiteral("Cannot start timer at %1 because workitem \"%2\" is sealed")
                    .arg(_seq)
                    .arg(uid));
        return workitem;
    }
    if (fail_if_not_found)
        // The doubled "at" is the message as users and their logs have always seen it.
        throw LookupError(
            QStringLiteral("Cannot start timer at at %1 because workitem \"%2\" not found")
                .arg(_seq)
                .arg(uid));
    return nullptr;
}

void StartTimerStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = get_user(data);
    const auto timer = user->get_timer();
    if (timer->is_ticking()) {
        const auto running = timer->get_running_workitem();
        throw ValueError(
            QStringLiteral("Cannot start timer at %1 for workitem %2, because it is "
                           "already running for \"%3\"")
                .arg(_seq)
                .arg(_workitem_uid, running ? running->to_text() : QStringLiteral("None")));
    }
    const auto workitem = _workitem_of(*user, _workitem_uid, true, true);

    // A counter can hold no work, so it is passed over like a finished pomodoro: choosing it
    // would fail half-way, after the work item had started and events had gone out.
    std::shared_ptr<Pomodoro> pomodoro;
    for (const auto& candidate : workitem->values()) {
        if (candidate->is_startable() && candidate->type_kind() != PomodoroType::Counter) {
            pomodoro = candidate;
            break;
        }
    }
    if (!pomodoro)
        throw ValueError(QStringLiteral("Cannot start timer at %1 because there are no startable "
                                        "pomodoros in \"%2\"")
                             .arg(_seq)
                             .arg(_workitem_uid));

    const bool quiet = is_quiet(emit_event); // a muted replay: no payloads to build
    Params params;
    if (!quiet)
        params = Params{{QStringLiteral("pomodoro"), pomodoro},
                        {QStringLiteral("workitem"), workitem},
                        {QStringLiteral("work_duration"), _work_duration},
                        {QStringLiteral("rest_duration"), _rest_duration}};

    if (!workitem->is_running()) {
        emit_event(events::BeforeWorkitemStart, params, _carry);
        workitem->start(_when);
        emit_event(events::AfterWorkitemStart, params, _carry);
    }

    emit_event(events::BeforePomodoroWorkStart, params, _carry);
    if (pomodoro->type_kind() == PomodoroType::Normal) {
        pomodoro->update_work_duration(_work_duration);
        pomodoro->update_rest_duration(_rest_duration);
    }
    pomodoro->start_work(_when);
    pomodoro->item_updated(_when);
    // A tracker reports the work it tracked up to the command's own time, so a replay gives the
    // timer the same planned duration (none has passed at its start).
    timer->work(pomodoro, pomodoro->get_work_duration(_when), _when);

    Params timer_params;
    if (!quiet)
        timer_params = Params{{QStringLiteral("timer"), timer}};
    emit_event(events::TimerWorkStart, timer_params, _carry);
    emit_event(events::AfterPomodoroWorkStart, params, _carry);
}

// --- StopTimerStrategy ---

void StopTimerStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto timer = get_user(data)->get_timer();
    const auto pomodoro = running_pomodoro_of(*timer, [this] {
        return QStringLiteral("Cannot stop the timer at %1, because it is not running").arg(_seq);
    });
    const QString type = pomodoro->get_type();
    if (type != POMODORO_TYPE_TRACKER && type != POMODORO_TYPE_NORMAL)
        throw ValueError(
            QStringLiteral("Cannot stop the timer at %1 for a running pomodoro of type %2")
                .arg(_seq)
                .arg(type));

    // A normal pomodoro stopped in work, or in a rest that has an end, is voided; anything else
    // (a tracker, a long break) is completed. Both end the same way for the timer.
    const bool is_void = type == POMODORO_TYPE_NORMAL &&
                         (pomodoro->get_rest_duration() > 0 || pomodoro->is_working());
    Params params{{QStringLiteral("pomodoro"), pomodoro}};
    if (is_void)
        params.set(QStringLiteral("reason"), AUTO_VOIDED_REASON);
    emit_event(is_void ? events::BeforePomodoroVoided : events::BeforePomodoroComplete, params,
               _carry);
    if (is_void)
        pomodoro->void_(_when);
    else
        pomodoro->seal(_when);
    pomodoro->item_updated(_when);
    timer->idle(_when); // stamps the timer and what lies above it
    Params timer_params{{QStringLiteral("timer"), timer}, {QStringLiteral("pomodoro"), pomodoro}};
    emit_event(events::TimerRestComplete, timer_params, _carry);
    emit_event(is_void ? events::AfterPomodoroVoided : events::AfterPomodoroComplete, params,
               _carry);
}

// --- TimerRingInternalStrategy ---

void TimerRingInternalStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    ring(emit_event, get_user(data)->get_timer(), _seq, _when, _carry);
}

void TimerRingInternalStrategy::ring(const EmitFn& emit_event,
                                     const std::shared_ptr<TimerData>& timer, qint64 seq,
                                     const Timestamp& when, const Value& carry) {
    const auto pomodoro = running_pomodoro_of(*timer, [seq] {
        return QStringLiteral("The timer rings at %1, but it was not running").arg(seq);
    });
    const bool quiet = is_quiet(emit_event); // a muted replay: no payloads to build

    if (timer->is_working()) {
        if (pomodoro->type_kind() != PomodoroType::Normal)
            throw ValueError(
                QStringLiteral("The timer should not ring at %1 for a tracker pomodoro").arg(seq));
        Params params, timer_params;
        if (!quiet)
            params = Params{{QStringLiteral("pomodoro"), pomodoro},
                            {QStringLiteral("rest_duration"), pomodoro->get_rest_duration()}};
        emit_event(events::BeforePomodoroRestStart, params, carry);
        pomodoro->start_rest(when);
        pomodoro->item_updated(when);
        timer->rest(pomodoro->get_rest_duration(), when); // stamps the timer and above
        if (!quiet)
            timer_params =
                Params{{QStringLiteral("timer"), timer}, {QStringLiteral("pomodoro"), pomodoro}};
        emit_event(events::TimerWorkComplete, timer_params, carry);
        emit_event(events::AfterPomodoroRestStart, params, carry);
        return;
    }

    Params params, timer_params;
    if (!quiet)
        params = Params{{QStringLiteral("timer"), timer}, {QStringLiteral("pomodoro"), pomodoro}};
    emit_event(events::BeforePomodoroComplete, params, carry);
    pomodoro->seal(when);
    pomodoro->item_updated(when);
    timer->idle(when); // stamps the timer and what lies above it
    if (!quiet)
        timer_params =
            Params{{QStringLiteral("timer"), timer}, {QStringLiteral("pomodoro"), pomodoro}};
    emit_event(events::TimerRestComplete, timer_params, carry);
    emit_event(events::AfterPomodoroComplete, params, carry);
}

// --- StartWorkStrategy ---

StartWorkStrategy::StartWorkStrategy(qint64 seq, const Timestamp& when,
                                     const QString& user_identity, const QStringList& params,
                                     const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _work_duration = _seconds_param(1);
    if (params.size() == 3) {
        _rest_duration = _seconds_param(2);
    } else {
        // The line names no rest, so it gets the rest that the program has always shipped with,
        // not whatever the user set today: replaying it must rebuild the same tree.
        const auto& row = _settings->_get_row(S::POMODORO_DEFAULT_REST_DURATION);
        _rest_duration = command_numbers::parse_seconds(row.value.value_or(QString()));
    }
}

void StartWorkStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    execute_another<StartTimerStrategy>(emit_event, data,
                                        {_workitem_uid,
                                         command_numbers::seconds_text(_work_duration),
                                         command_numbers::seconds_text(_rest_duration)});
}

// --- VoidPomodoroStrategy ---

VoidPomodoroStrategy::VoidPomodoroStrategy(qint64 seq, const Timestamp& when,
                                           const QString& user_identity, const QStringList& params,
                                           const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
}

void VoidPomodoroStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    execute_another<AddInterruptionStrategy>(emit_event, data, {_workitem_uid, VOIDED_REASON});
    execute_another<StopTimerStrategy>(emit_event, data, {});
}

// --- FinishTrackingStrategy ---

void FinishTrackingStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    execute_another<StopTimerStrategy>(emit_event, data, {});
}

} // namespace lw
