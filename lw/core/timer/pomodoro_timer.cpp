/*
 * Drives the running pomodoro with three timers: one ticks every second, one warns before work
 * ends, and one rings when a work or rest phase is over. Source events arm and cancel them, and
 * the end of a replay goes through `_refresh`, which arms them from the data as it stands. A ring
 * executes `TimerRingInternalStrategy` on the source, and the events that follow set up or stop
 * the next phase. Should a ring not come in time, the next tick makes up for it through
 * `_ring_if_overdue`. Ticks and rings check the source state before they read its tree.
 */
#include "lw/core/timer/pomodoro_timer.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.timer"));
    return logger;
}

// The two states a ring can lead to: "rest" ends the work, "finished" ends a rest.
// `_handle_transition` throws on anything else.
const QString kRest = QStringLiteral("rest");
const QString kFinished = QStringLiteral("finished");
// Keys of the parameters that travel with the transition timer, written when it is armed and read
// back when it fires.
const QString kTargetPomodoro = QStringLiteral("target_pomodoro");
const QString kTargetState = QStringLiteral("target_state");

QString seconds_text(double ms) {
    return text::float_repr(ms / 1000);
}

QString whole_seconds_text(double ms) {
    // Halves go to the even neighbour: 2500 ms becomes 2 and 3500 ms becomes 4. Used for log texts
    // only, never for scheduling.
    return QString::number(qint64(text::round_half_even(ms / 1000)));
}

// The setting is text in seconds, the result is in milliseconds: "60" gives 60000. Blanks around
// the number are accepted; an empty or non-numeric text throws.
double notification_lead_ms(const AbstractSettings& settings) {
    const QString raw = settings.get(S::POMODORO_END_OF_WORK_NOTIFICATION_DURATION);
    bool ok = false;
    const double seconds = raw.trimmed().toDouble(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("The end-of-work notification time is not a number: ") +
                         raw);
    return seconds * 1000;
}

} // namespace

const QString PomodoroTimer::TimerTick = QStringLiteral("TimerTick");
const QString PomodoroTimer::TimerNotification = QStringLiteral("TimerNotification");

// None of the arguments may be null: the settings are read in the initializer list, the holder is
// subscribed to at once, and the destructor cancels all three timers without a test.
PomodoroTimer::PomodoroTimer(std::shared_ptr<AbstractTimer> tick_timer,
                             std::shared_ptr<AbstractTimer> transition_timer,
                             std::shared_ptr<AbstractTimer> notification_timer,
                             const std::shared_ptr<AbstractSettings>& settings,
                             std::shared_ptr<EventSourceHolder> source_holder)
    : AbstractEventEmitter({TimerTick, TimerNotification}, settings->callback_invoker()) {
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Initializing"));
    _tick_timer = std::move(tick_timer);
    _transition_timer = std::move(transition_timer);
    _notification_timer = std::move(notification_timer);
    _source_holder = std::move(source_holder);
    _tick_counter = 0;
    // The timers must not run on into a source change: until the new source has been replayed,
    // its tree belongs to the replay, and the old source's pomodoro is no longer ours to ring.
    _source_holder->on(events::BeforeSourceChanged,
                       _handler(QStringLiteral("_on_source_changing"),
                                [this](const Params&) { _on_source_changing(); }));
    _source_holder->on(events::AfterSourceChanged,
                       _handler(QStringLiteral("_on_source_changed"), [this](const Params& p) {
                           _on_source_changed(AbstractEventSource::source_of(p.value(u"source")));
                       }));
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Initialized"));
}

PomodoroTimer::~PomodoroTimer() {
    // The timers are shared and may outlive this object, so they are stopped here rather than left
    // to run on with nobody to serve.
    _tick_timer->cancel();
    _transition_timer->cancel();
    _notification_timer->cancel();
}

// Handlers and timer callbacks carry this object's anchor: a call delivered after it is gone
// does nothing.
Handler PomodoroTimer::_handler(const QString& name, std::function<void(const Params&)> fn) {
    return Handler::method(this, name, std::move(fn));
}

AbstractTimer::Callback
PomodoroTimer::_callback(std::function<void(const std::optional<Params>&, Timestamp)> fn) {
    return anchored(this, std::move(fn));
}

// Keeps two kinds of absence apart: no holder or no source throws, while data without a current
// user gives null. It does not look at the source's state, so a caller that may run during a
// replay has to check that first.
std::shared_ptr<TimerData> find_current_timer(const EventSourceHolder* holder) {
    const SourcePtr source = holder ? holder->get_source() : nullptr;
    if (!source)
        throw LookupError(QStringLiteral("There is no event source to read the timer from"));
    const std::shared_ptr<User> user = source->get_data()->find_current_user();
    return user ? user->get_timer() : nullptr;
}

std::shared_ptr<TimerData> PomodoroTimer::timer() const {
    if (std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get()))
        return t;
    // Only data without a current user leads here; this lookup then raises the error instead of
    // returning null.
    return _source_holder->get_source()->get_data()->get_current_user()->get_timer(); // throws
}

// Packs the timer into an event parameter. A null timer becomes an empty value, which `timer_of`
// turns back into null.
Value PomodoroTimer::timer_value(const std::shared_ptr<PomodoroTimer>& timer) {
    return timer ? Value::object(timer) : Value();
}

std::shared_ptr<PomodoroTimer> PomodoroTimer::timer_of(const Value& value) {
    // The held type is tested before the object is taken out, so a value of any other kind gives
    // null.
    if (!value.holds_object<std::shared_ptr<PomodoroTimer>>())
        return nullptr;
    return value.object<std::shared_ptr<PomodoroTimer>>();
}

// --- Source changes ---

void PomodoroTimer::_on_source_changing() {
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Source is changing, stopping all timers"));
    // Covers all three timers, whatever phase was running; `_refresh` arms them again once the new
    // source has been replayed.
    _cancel_all();
}

void PomodoroTimer::_on_source_changed(const SourcePtr& source) {
    if (!source)
        return;
    // Nothing is armed here: the new source is not replayed yet, and the end of its replay
    // triggers the refresh.
    source->on(events::SourceMessagesProcessed,
               _handler(QStringLiteral("_refresh"), [this](const Params& p) {
                   // The event may come without a usable time. `_refresh` then gets no instant and
                   // reads the clock itself.
                   const Value when = p.value(u"when");
                   _refresh(when.kind() == Value::Kind::Timestamp
                                ? std::optional<Timestamp>(when.to_timestamp())
                                : std::nullopt);
               }));
    source->on(events::AfterPomodoroWorkStart,
               _handler(QStringLiteral("_handle_pomodoro_work_start"), [this](const Params& p) {
                   _handle_pomodoro_work_start(p.at(u"pomodoro").item<Pomodoro>());
               }));
    source->on(events::AfterPomodoroRestStart,
               _handler(QStringLiteral("_handle_pomodoro_rest_start"), [this](const Params& p) {
                   _handle_pomodoro_rest_start(p.at(u"pomodoro").item<Pomodoro>(),
                                               p.at(u"rest_duration").to_double());
               }));
    // Finishing and voiding a pomodoro both leave nothing to time, so they share one handler and
    // its parameters are ignored.
    const Handler complete = _handler(QStringLiteral("_handle_pomodoro_complete"),
                                      [this](const Params&) { _handle_pomodoro_complete(); });
    source->on(events::AfterPomodoroComplete, complete);
    source->on(events::AfterPomodoroVoided, complete);
}

// --- Arming ---

void PomodoroTimer::_schedule_tick() {
    // The count starts over each time ticking is armed, so the first tick after that carries 0.
    _tick_counter = 0;
    // `_handle_tick` never arms the timer again; this one call serves until the timer is canceled
    // or scheduled anew.
    _tick_timer->schedule(1000, _callback([this](const std::optional<Params>&, Timestamp when) {
                              _handle_tick(when);
                          }));
}

void PomodoroTimer::_schedule_notification_and_transition(double ms,
                                                          const std::shared_ptr<Pomodoro>& target,
                                                          const QString& target_state) {
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Scheduled transition to %1 in %2 seconds")
                        .arg(target_state, seconds_text(ms)));
    // The pomodoro and the target state go along with the timer, so that the ring can later check
    // whether it still concerns what runs by then.
    _transition_timer->schedule(
        ms, _callback([this](const std::optional<Params>& params, Timestamp when) {
            _handle_transition(params, when);
        }),
        Params{{kTargetPomodoro, target}, {kTargetState, target_state}}, true);
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Done - Scheduled transition to %1 in %2 seconds")
                        .arg(target_state, seconds_text(ms)));

    // The warning is about the end of work, so a ring that ends a rest needs only the transition.
    if (target_state != kRest)
        return;
    const std::shared_ptr<AbstractSettings>& settings = _source_holder->get_settings();
    // The setting is compared as text: only "True" in exactly this spelling turns the warning on.
    if (settings->get(S::POMODORO_END_OF_WORK_NOTIFICATIONS) != QLatin1String("True"))
        return;
    const double notify_ms = notification_lead_ms(*settings);
    // The extra second keeps a warning from firing almost as soon as the work begins. With a lead
    // of 60 s, 61 s of work gets none, while 1500 s gets one after 1440 s. After a replay `ms` is
    // what is left, so 90 s remaining gives a warning in 30 s.
    if (ms > notify_ms + 1000) {
        _notification_timer->schedule(
            ms - notify_ms,
            _callback([this](const std::optional<Params>&, Timestamp) { _handle_notification(); }),
            std::nullopt, true);
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Scheduled notification timer in %1s")
                            .arg(whole_seconds_text(ms - notify_ms)));
    } else {
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Did not schedule notification timer at "
                                       "%1s, because there is only %2s left")
                            .arg(seconds_text(notify_ms), whole_seconds_text(ms)));
    }
}

void PomodoroTimer::_cancel_all() {
    _transition_timer->cancel();
    _tick_timer->cancel();
    _notification_timer->cancel();
}

SourcePtr PomodoroTimer::_readable_source(const char* what) const {
    const SourcePtr source = _source_holder->get_source();
    if (!source) {
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Ignored the %1, there is no source yet")
                            .arg(QLatin1String(what)));
        return nullptr;
    }
    const SourceState state = source->get_state();
    // During these states a replay may be building the tree, so it must not be read. A failed
    // source passes, and callers that want to send it a command have to test for that themselves.
    if (state == SourceState::NotStarted || state == SourceState::Loading) {
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Ignored the %1, the source is %2")
                            .arg(QLatin1String(what), source_state_text(state)));
        return nullptr;
    }
    return source;
}

// --- Timer callbacks ---

void PomodoroTimer::_handle_tick(Timestamp when) {
    // Has to come before `timer()`, which reads the tree and throws when there is no source.
    if (!_readable_source("tick"))
        return;
    const std::shared_ptr<TimerData> t = timer();
    if (!t->is_ticking()) {
        log().warning(
            QStringLiteral("Pomodoro timer is ticking while the data suggests that it should not"));
        return;
    }
    // Done before the event goes out, so listeners see the state after the ring: if work was
    // overdue and a rest began, this tick already belongs to the rest.
    const bool rang = _ring_if_overdue(t, when);
    if (rang && !t->is_ticking()) {
        // The ring completed the pomodoro; its completion stops this timer.
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: No tick, the overdue ring ended the "
                                       "pomodoro"));
        return;
    }
    // The parameters take the counter before it is raised. Raising it ahead of the emission also
    // means that a listener that restarts ticking during it keeps its fresh zero.
    Params params{{QStringLiteral("timer"), t}, {QStringLiteral("counter"), _tick_counter}};
    ++_tick_counter;
    _emit(TimerTick, params);
}

void PomodoroTimer::_handle_notification() {
    // Under the key "timer" this event carries the `PomodoroTimer` itself, whereas `TimerTick`
    // carries the `TimerData` under the same key. If no shared pointer owns this object, the value
    // is empty.
    Params params{{QStringLiteral("timer"), timer_value(weak_from_this().lock())}};
    _emit(TimerNotification, params);
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Emitted TimerNotification"));
}

void PomodoroTimer::_handle_transition(const std::optional<Params>& params, Timestamp when) {
    const SourcePtr source = _readable_source("ring");
    if (!source)
        return;
    // A failed source refuses every command, and the user has been told why when it failed: a
    // ring would only raise that refusal once more, out of the blue.
    if (source->get_state() == SourceState::Failed) {
        log().warning(QStringLiteral("PomodoroTimer: Did not ring, the source takes no more "
                                     "commands: ") +
                      source->get_failure());
        return;
    }
    const std::shared_ptr<TimerData> t = timer();
    // The parameters are read without a test because the transition timer is armed in one place
    // only, which passes both keys.
    const std::shared_ptr<Pomodoro> target = params->at(kTargetPomodoro).item<Pomodoro>();
    const QString target_state = params->at(kTargetState).to_string();
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Handling transition from %1 to %2")
                        .arg(t->get_state(), target_state));
    // Looks at the target itself, whatever the timer runs now, so a pomodoro that has ended in the
    // meantime is left alone.
    if (target->is_finished()) {
        LW_DEBUG(log(), QStringLiteral("We've already sealed this pomodoro, nothing else to do"));
        return;
    }
    if (target_state != kRest && target_state != kFinished)
        throw Error(QStringLiteral("Unexpected scheduled transition state: ") + target_state);

    // The ring was armed for one pomodoro in one phase. By the time it fires, a stop, a void or
    // the source's own sealing may have moved that pomodoro on without our handlers having run
    // yet; ringing then would fail on an idle timer or cut the next phase short.
    const std::shared_ptr<Pomodoro> running = t->get_running_pomodoro();
    // The uid decides, not the object. If the target was stopped and another pomodoro started, the
    // old ring does not touch the new one.
    const bool is_target = running && running->get_uid() == target->get_uid();
    // The right pomodoro must also be in the right phase. A ring towards "rest" needs it working;
    // one towards "finished" needs it in an ordinary rest, as a long break is not ended by a
    // timer.
    const bool due = target_state == kRest
                         ? is_target && running->is_working()
                         : is_target && running->is_resting() && !running->is_long_break();
    if (!due) {
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Skipped the transition to %1, the pomodoro "
                                       "it was meant for is no longer in %2")
                            .arg(target_state, target_state == kRest ? QStringLiteral("work")
                                                                     : QStringLiteral("rest")));
        return;
    }
    _ring(when);
    LW_DEBUG(log(),
             QStringLiteral("PomodoroTimer: Done - Handling transition to %1").arg(target_state));
}

void PomodoroTimer::_ring(Timestamp when) {
    LW_DEBUG(log(), QStringLiteral("Will execute TimerRingInternalStrategy()"));
    // Passes on the instant that the caller was given rather than reading the clock again, so the
    // whole step works with one time.
    _source_holder->get_source()->execute<TimerRingInternalStrategy>({}, false, when);
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Executed TimerRingInternalStrategy"));
}

// Stands in for a transition timer that has not fired by the planned time. The result says only
// that a ring was executed; whether a phase still runs afterwards has to be read from the timer
// again, as both callers do.
bool PomodoroTimer::_ring_if_overdue(const std::shared_ptr<TimerData>& t, Timestamp when) {
    const std::shared_ptr<Pomodoro> p = t->get_running_pomodoro();
    // Trackers and long breaks have no planned end to miss, so they are never overdue.
    if (!p || p->get_type() != POMODORO_TYPE_NORMAL || p->is_long_break())
        return false;
    if (!p->is_working() && !p->is_resting())
        return false;
    const OptTimestamp planned = t->get_next_state_change();
    // The planned instant itself counts as due: work planned to end at 12:25:00 rings at 12:25:00
    // but not at 12:24:59.
    if (!planned || when < *planned)
        return false;
    // A failed source refuses every command; trying again each second would only repeat that.
    if (_source_holder->get_source()->get_state() != SourceState::Ready)
        return false;
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: The %1 was due at %2 and never rang, ringing "
                                   "at %3")
                        .arg(p->is_working() ? QStringLiteral("work") : QStringLiteral("rest"),
                             planned->to_text(), when.to_text()));
    // Must precede the ring. The ring starts the next phase, whose handler may arm this same
    // timer; canceling afterwards would drop the new schedule, and not canceling at all could
    // leave the late ring pending.
    _transition_timer->cancel();
    // The work is over, so a warning that it is about to end would come too late.
    if (p->is_working())
        _notification_timer->cancel();
    _ring(when);
    return true;
}

// --- Source events ---

void PomodoroTimer::_handle_pomodoro_work_start(const std::shared_ptr<Pomodoro>& pomodoro) {
    LW_DEBUG(log(), QStringLiteral("Handling work start"));
    // A tracker has no planned end, so it gets ticks but neither a ring nor a warning. The
    // remaining time is in seconds, the timers take milliseconds.
    if (pomodoro->get_type() == POMODORO_TYPE_NORMAL)
        _schedule_notification_and_transition(pomodoro->remaining_time_in_current_state() * 1000,
                                              pomodoro, kRest);
    _schedule_tick();
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Done - Handling work start"));
}

void PomodoroTimer::_handle_pomodoro_rest_start(const std::shared_ptr<Pomodoro>& pomodoro,
                                                double rest_duration) {
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Handling rest start"));
    // A duration of 0 marks a long break, which lasts until something else ends it. Ticking is not
    // armed here in either case: the tick timer started with the work runs on into the rest, and
    // so does its counter.
    if (rest_duration > 0)
        _schedule_notification_and_transition(pomodoro->remaining_time_in_current_state() * 1000,
                                              pomodoro, kFinished);
    else
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Long break - did not schedule automatic "
                                       "transition to finished"));
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Done - Handling rest start"));
}

// Leaves none of the three timers armed. Without this the warning or the ring of a voided pomodoro
// would still come due, and ticks would go on with nothing running.
void PomodoroTimer::_handle_pomodoro_complete() {
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Handling pomodoro complete or void"));
    _transition_timer->cancel();
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Canceled transition timer"));
    _tick_timer->cancel();
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Canceled tick timer"));
    _notification_timer->cancel();
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Canceled notification timer"));
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Done - Handling pomodoro complete or void"));
}

void PomodoroTimer::_refresh(std::optional<Timestamp> when) {
    const Timestamp now = when ? *when : Clock::current().now();
    // Uses the lookup that answers null, since data without a current user is a normal outcome of
    // a replay here and must not throw.
    const std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get());
    if (!t) {
        log().info(
            QStringLiteral("PomodoroTimer: The data holds no current user, nothing to time"));
        _cancel_all();
        return;
    }
    LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Refreshing. Timer: ") + t->to_text());
    const std::shared_ptr<Pomodoro> pomodoro = t->get_running_pomodoro();
    if (!pomodoro) {
        LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Currently idle"));
        _cancel_all();
        return;
    }
    // Any ring armed earlier goes first, because the long-break and tracker branch below arms only
    // the tick and would otherwise leave it in place.
    _transition_timer->cancel();
    if (pomodoro->is_long_break() || pomodoro->get_type() == POMODORO_TYPE_TRACKER) {
        _schedule_tick();
        return;
    }
    if (pomodoro->get_type() != POMODORO_TYPE_NORMAL)
        return;

    // Brings the stored remaining time up to `now` before it is read; the replayed data may have
    // been worked out for an earlier moment.
    t->update_remaining_duration(now);
    const double remaining = t->get_remaining_duration();
    // With 1500 s planned and 600 s gone, 900 s remain and the ring is set 900000 ms ahead.
    // Exactly 0 is not scheduled but falls through to the overdue ring at the end.
    if (remaining > 0) {
        _schedule_tick();
        if (pomodoro->is_working()) {
            LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Is working"));
            _schedule_notification_and_transition(remaining * 1000, pomodoro, kRest);
        } else if (pomodoro->is_resting()) {
            LW_DEBUG(log(), QStringLiteral("PomodoroTimer: Is resting"));
            _schedule_notification_and_transition(remaining * 1000, pomodoro, kFinished);
        } else {
            // A running pomodoro with time left must be either working or resting; any other state
            // means that the data contradicts itself.
            throw Error(QStringLiteral("Unexpected running state: ") + pomodoro->get_state());
        }
        return;
    }
    // Its time ran out after the source sealed what was due (or the replay took that long), so
    // nothing else would ever ring it.
    if (_ring_if_overdue(t, now) && t->is_ticking())
        _schedule_tick();
}

} // namespace lw
