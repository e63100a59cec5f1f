#pragma once

#include "lw/core/base/timestamp.h"
#include "lw/core/base/value.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/timer/abstract_timer.h"

#include <QString>

#include <memory>
#include <optional>

namespace lw {

class EventSourceHolder;
class Pomodoro;
class TimerData;

/// The current user's timer state in the holder's current source, or null when the data holds
/// no such user (written for another user, or read under the wrong key: an empty state, which
/// the source's own report explains). A LookupError when there is no holder or no source.
std::shared_ptr<TimerData> find_current_timer(const EventSourceHolder* holder);

/// Turns the timer state held in the data (the current user's `TimerData` and its running
/// pomodoro) into real time: `TimerTick` every second while a pomodoro runs, `TimerNotification`
/// a configurable lead time before the work of a normal pomodoro ends, and the rings from work
/// to rest and from rest to finished, executed as the unpersisted `TimerRingInternalStrategy` on
/// the current source. It keeps no timing state of its own besides its three timers and the tick
/// counter: every decision reads the data afresh, and it learns of changes from the current
/// source's After events.
///
/// Payloads: `TimerTick` {timer: the user's TimerData, counter: ticks since the tick timer was
/// last armed}; `TimerNotification` {timer: this PomodoroTimer, read with `timer_of`}.
///
/// Create it with `make_emitter<PomodoroTimer>(...)`, on the GUI thread, where its timers and
/// handlers run. It schedules and cancels its three timers alone.
class PomodoroTimer : public AbstractEventEmitter,
                      public std::enable_shared_from_this<PomodoroTimer> {
public:
    static constexpr ClassName<PomodoroTimer> CLASS_NAME{u"PomodoroTimer"};

    static const QString TimerTick;
    static const QString TimerNotification;

    /// Subscribes to the holder's source changes; arms no timer and touches no source. The
    /// settings only lend their callback invoker; values are read from the holder's settings
    /// when needed.
    PomodoroTimer(std::shared_ptr<AbstractTimer> tick_timer,
                  std::shared_ptr<AbstractTimer> transition_timer,
                  std::shared_ptr<AbstractTimer> notification_timer,
                  const std::shared_ptr<AbstractSettings>& settings,
                  std::shared_ptr<EventSourceHolder> source_holder);
    /// Stops the three timers; its handlers leave the holder and the sources with its anchor,
    /// and calls that were already handed to an invoker find the object gone and do nothing.
    ~PomodoroTimer() override;

    /// The current user's timer state in the holder's current source, resolved on every call.
    /// A LookupError when the holder has no source yet; the tenant's own error when the settings'
    /// user is not in the data.
    std::shared_ptr<TimerData> timer() const;

    /// The payload value that stands for a pomodoro timer, and back (null for another kind).
    static Value timer_value(const std::shared_ptr<PomodoroTimer>& timer);
    static std::shared_ptr<PomodoroTimer> timer_of(const Value& value);

    /// Ticks emitted since the tick timer was last armed.
    int tick_counter() const { return _tick_counter; }

private:
    // --- Handlers of the holder's and the current source's events ---

    void _on_source_changing();
    void _on_source_changed(const SourcePtr& source);
    /// Re-derives the timers from the data after a replay. `when` is the time to judge the
    /// remaining time against, now when absent.
    void _refresh(std::optional<Timestamp> when = std::nullopt);
    void _handle_pomodoro_work_start(const std::shared_ptr<Pomodoro>& pomodoro);
    void _handle_pomodoro_rest_start(const std::shared_ptr<Pomodoro>& pomodoro,
                                     double rest_duration);
    void _handle_pomodoro_complete();

    // --- Timer callbacks ---

    void _handle_tick(Timestamp when);
    void _handle_transition(const std::optional<Params>& params, Timestamp when);
    void _handle_notification();

    void _schedule_tick();
    void _schedule_notification_and_transition(double ms, const std::shared_ptr<Pomodoro>& target,
                                               const QString& target_state);
    void _cancel_all();
    /// Rings at once, at `when`, a normal pomodoro whose work or (short) rest is past its planned
    /// end but was never rung; true when it rang.
    bool _ring_if_overdue(const std::shared_ptr<TimerData>& timer, Timestamp when);
    void _ring(Timestamp when);
    /// The current source unless it has none or has not finished loading; null (with a debug
    /// line naming `what`) then, so that no callback reads a tree that a replay is building.
    SourcePtr _readable_source(const char* what) const;
    Handler _handler(const QString& name, std::function<void(const Params&)> fn);
    AbstractTimer::Callback _callback(std::function<void(const std::optional<Params>&, Timestamp)>);

    std::shared_ptr<AbstractTimer> _tick_timer;
    std::shared_ptr<AbstractTimer> _transition_timer;
    std::shared_ptr<AbstractTimer> _notification_timer;
    std::shared_ptr<EventSourceHolder> _source_holder;
    int _tick_counter = 0;
};

} // namespace lw
