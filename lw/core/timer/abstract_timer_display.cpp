/*
 * Turns timer ticks, source changes and work-item events into one display mode and ready-made
 * texts, and hands both to a view through its hooks. The constructor subscribes to the timer and
 * the holder; each source change then resets the mode to "undefined" and puts handlers on the new
 * source. The work and rest handlers compare their event with the timer as it stands and fall back
 * on `_follow_timer` when it has moved on. Later mode changes go through `_set_mode`, which
 * refuses some pairs and ticks at once on entering a running mode, so `_continue_workitem` and
 * `_last_pomodoro` are set before it is called.
 */
#include "lw/core/timer/abstract_timer_display.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

#include <array>
#include <utility>

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.abstract_timer_display"));
    return logger;
}

// The pairs have a direction: "resting" to "working" is refused, "working" to "resting" is not.
// "idle" is the target of no pair, and from "idle" only "ready" is refused, so `_follow_timer` can
// reach any running mode by way of "idle".
bool is_refused(const QString& old_mode, const QString& new_mode) {
    // Built on the first call, not at program start, so the copied `timer_mode` strings do not
    // depend on the order of static initialization.
    static const std::array<std::pair<QString, QString>, 6> refused{{
        {timer_mode::RESTING, timer_mode::WORKING},
        {timer_mode::LONG_RESTING, timer_mode::WORKING},
        {timer_mode::LONG_RESTING, timer_mode::RESTING},
        {timer_mode::RESTING, timer_mode::LONG_RESTING},
        {timer_mode::IDLE, timer_mode::READY},
        {timer_mode::UNDEFINED, timer_mode::READY},
    }};
    for (const auto& [from, to] : refused)
        if (from == old_mode && to == new_mode)
            return true;
    return false;
}

// Compares by uid, so two objects for the same work item match. Two nulls do not: while the
// display has no work item to continue, events about other items pass it by.
bool same_item(const std::shared_ptr<Workitem>& a, const std::shared_ptr<Workitem>& b) {
    return a && b && a->get_uid() == b->get_uid();
}

// The handlers a display puts on the current source, by name.
const QStringList& source_handler_names() {
    // `kill` unsubscribes by walking this list, so a handler added in `_on_source_changed` needs
    // its name here too, spelled the same, or it stays on the source. Six names cover seven
    // events, because completing and deleting a work item share one handler.
    static const QStringList names{
        QStringLiteral("_on_timer_initialized"), QStringLiteral("_on_workitem_complete_or_delete"),
        QStringLiteral("_on_pomodoro_remove"),   QStringLiteral("_on_work_start"),
        QStringLiteral("_on_work_complete"),     QStringLiteral("_on_rest_complete"),
    };
    return names;
}

} // namespace

AbstractTimerDisplay::AbstractTimerDisplay(std::shared_ptr<PomodoroTimer> timer,
                                           std::shared_ptr<EventSourceHolder> source_holder)
    : _source_holder(std::move(source_holder)), _timer(std::move(timer)),
      _mode(timer_mode::UNDEFINED) {
    if (_timer) {
        _timer->on(PomodoroTimer::TimerTick,
                   _handler(QStringLiteral("_on_tick"), [this](const Params&) { _on_tick(); }));
        _timer->on(PomodoroTimer::TimerNotification,
                   _handler(QStringLiteral("_on_notification"),
                            [this](const Params&) { _on_notification(); }));
    }
    if (_source_holder)
        _source_holder->on(events::AfterSourceChanged,
                           _handler(QStringLiteral("_on_source_changed"), [this](const Params& p) {
                               _on_source_changed(
                                   p.value(u"event").to_string(),
                                   AbstractEventSource::source_of(p.value(u"source")));
                           }));
}

AbstractTimerDisplay::~AbstractTimerDisplay() = default;

Handler AbstractTimerDisplay::_handler(const QString& name, std::function<void(const Params&)> fn) {
    // The flag is read when the handler runs, not when it is subscribed, which is what stops a
    // call that was already on its way.
    return Handler::method(this, name, [this, fn = std::move(fn)](const Params& params) {
        if (!_killed)
            fn(params);
    });
}

std::shared_ptr<TimerData> AbstractTimerDisplay::timer() const {
    if (std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get()))
        return t;
    // Reached when the data holds no current user; a missing source has already thrown inside
    // `find_current_timer`. Callers of `timer()` therefore never have to test for null on that
    // account.
    return _source_holder->get_source()->get_data()->get_current_user()->get_timer(); // throws
}

SourcePtr AbstractTimerDisplay::_readable_source() const {
    const SourcePtr source = _source_holder ? _source_holder->get_source() : nullptr;
    if (!source)
        return nullptr;
    // Only these two states hide the source. A failed one is still returned, so the display goes
    // on showing the data it has.
    const SourceState state = source->get_state();
    if (state == SourceState::NotStarted || state == SourceState::Loading)
        return nullptr;
    return source;
}

void AbstractTimerDisplay::initialized() {
    // The order matters: the first call clears the display and subscribes to the source, the
    // second takes the mode from the timer. Together they stand in for the source-change and
    // end-of-replay events that this display was made too late to receive.
    _on_source_changed(QStringLiteral("manual"),
                       _source_holder ? _source_holder->get_source() : nullptr);
    _on_timer_initialized();
}

void AbstractTimerDisplay::kill() {
    if (_killed)
        return;
    if (_timer) {
        // The empty function is enough here, because a subscription is found by its object and
        // name; the name has to equal the one given to `_handler`.
        _timer->unsubscribe(Handler::method(this, QStringLiteral("_on_tick"), Handler::Fn()));
        _timer->unsubscribe(
            Handler::method(this, QStringLiteral("_on_notification"), Handler::Fn()));
    }
    if (_source_holder) {
        _source_holder->unsubscribe(
            Handler::method(this, QStringLiteral("_on_source_changed"), Handler::Fn()));
        if (const SourcePtr source = _source_holder->get_source())
            for (const QString& name : source_handler_names())
                source->unsubscribe(Handler::method(this, name, Handler::Fn()));
    }
    // Set before the hook runs, so `_on_kill` already sees `is_killed()` as true and a nested
    // `kill` returns at the top.
    _killed = true;
    _on_kill();
}

void AbstractTimerDisplay::tick(const std::shared_ptr<Pomodoro>&, const QString&, double, double,
                                const QString&) {}

void AbstractTimerDisplay::work_ending(const std::shared_ptr<Pomodoro>&) {}

void AbstractTimerDisplay::mode_changed(const QString&, const QString&) {}

void AbstractTimerDisplay::_set_mode(const QString& mode) {
    // A copy, since `_mode` is overwritten below while the hook and the log line still need the
    // old value.
    const QString old = _mode;
    if (old == mode)
        return;
    // Tested before anything is written, so the throw leaves `_mode` untouched. Asking for the
    // current mode has already returned above, without a hook call.
    if (is_refused(old, mode))
        throw Error(QStringLiteral("Encountered impossible timer mode change from %1 to %2")
                        .arg(old, mode));
    _mode = mode;
    mode_changed(old, mode);
    LW_DEBUG(log(), QStringLiteral("%1: Timer display mode changed from %2 to %3")
                        .arg(display_name(), old, mode));
    // Fills the view with the time right away instead of leaving it blank until the next timer
    // tick. The other modes have no running count to show.
    if (mode == timer_mode::WORKING || mode == timer_mode::RESTING ||
        mode == timer_mode::LONG_RESTING)
        _on_tick();
}

void AbstractTimerDisplay::_on_source_changed(const QString&, const SourcePtr& source) {
    // Both fields belong to the old source's tree and are dropped before the mode changes, so
    // `mode_changed` finds them empty. "undefined" is never a refused target, so this reset works
    // from every mode.
    _continue_workitem.reset();
    _last_pomodoro.reset();
    _set_mode(timer_mode::UNDEFINED);
    if (!source)
        return;
    source->on(events::SourceMessagesProcessed,
               _handler(QStringLiteral("_on_timer_initialized"),
                        [this](const Params&) { _on_timer_initialized(); }));
    // One handler serves both events, as each carries the work item under the same key and ends
    // the offer to continue it.
    const Handler sealed_or_gone =
        _handler(QStringLiteral("_on_workitem_complete_or_delete"), [this](const Params& p) {
            _on_workitem_complete_or_delete(p.at(u"workitem").item<Workitem>());
        });
    source->on(events::AfterWorkitemComplete, sealed_or_gone);
    source->on(events::AfterWorkitemDelete, sealed_or_gone);
    source->on(events::AfterPomodoroRemove,
               _handler(QStringLiteral("_on_pomodoro_remove"), [this](const Params& p) {
                   _on_pomodoro_remove(p.at(u"workitem").item<Workitem>());
               }));
    source->on(events::TimerWorkStart,
               _handler(QStringLiteral("_on_work_start"), [this](const Params& p) {
                   _on_work_start(p.at(u"timer").item<TimerData>());
               }));
    source->on(events::TimerWorkComplete,
               _handler(QStringLiteral("_on_work_complete"), [this](const Params& p) {
                   _on_work_complete(p.at(u"pomodoro").item<Pomodoro>());
               }));
    source->on(events::TimerRestComplete,
               _handler(QStringLiteral("_on_rest_complete"), [this](const Params& p) {
                   _on_rest_complete(p.at(u"pomodoro").item<Pomodoro>());
               }));
}

void AbstractTimerDisplay::_on_timer_initialized() {
    // Only the log line depends on this test. `_follow_timer` treats a missing user like an idle
    // timer and shows "idle".
    if (!find_current_timer(_source_holder.get()))
        // Nothing to show; the source's own report says why.
        log().info(display_name() + QStringLiteral(": The data holds no current user"));
    _follow_timer();
}

void AbstractTimerDisplay::_follow_timer() {
    const std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get());
    if (!t || t->is_idling()) {
        _continue_workitem.reset();
        _set_mode(timer_mode::IDLE);
        return;
    }
    const std::shared_ptr<Pomodoro> pomodoro = t->get_running_pomodoro();
    // While resting, the work item is reached through the pomodoro's parent; the timer is asked
    // for it only during work.
    _continue_workitem = t->is_working() ? t->get_running_workitem() : pomodoro->get_parent();
    _last_pomodoro = pomodoro;
    const QString mode = t->is_working()          ? timer_mode::WORKING
                         : pomodoro->is_long_break() ? timer_mode::LONG_RESTING
                                                     : timer_mode::RESTING;
    // The events in between were overtaken: from one rest to the next pomodoro (or another
    // kind of rest) the way leads through "idle".
    if (is_refused(_mode, mode))
        _set_mode(timer_mode::IDLE);
    // After a detour the view has had two `mode_changed` calls, for example "resting" to "idle"
    // and then "idle" to "working". When the mode is already right, it gets none.
    _set_mode(mode);
}

void AbstractTimerDisplay::_on_work_start(const std::shared_ptr<TimerData>& timer) {
    // A batch of lines (another program's, read at once) may have ended this work already.
    if (!timer->is_working()) {
        _follow_timer();
        return;
    }
    // Both fields come first because `_set_mode` calls `mode_changed` and `tick` before it
    // returns, and a view may read them there. There is no detour through "idle" here: the
    // rest-complete handler must already have taken the display out of a rest mode, or the change
    // is refused.
    _continue_workitem = timer->get_running_workitem();
    _last_pomodoro = timer->get_running_pomodoro();
    _set_mode(timer_mode::WORKING);
}

void AbstractTimerDisplay::_on_work_complete(const std::shared_ptr<Pomodoro>& pomodoro) {
    const std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get());
    // All three must hold: a current user, a rest in progress, and a rest of this very pomodoro.
    // If the rest has ended meanwhile, `_follow_timer` shows "idle" or whatever runs now.
    if (!t || !t->is_resting() || t->get_running_pomodoro() != pomodoro) {
        _follow_timer();
        return;
    }
    _continue_workitem = pomodoro->get_parent();
    _last_pomodoro = pomodoro;
    _set_mode(pomodoro->is_long_break() ? timer_mode::LONG_RESTING : timer_mode::RESTING);
}

void AbstractTimerDisplay::_on_rest_complete(const std::shared_ptr<Pomodoro>& pomodoro) {
    // Another pomodoro has started since (an automatic ring just before a start, or a batch of
    // lines): its own start follows, and "ready" would offer what runs already.
    if (const std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get());
        t && !t->is_idling()) {
        _follow_timer();
        return;
    }
    // The finished pomodoro's own work item decides, as the data stands now: completing a
    // running work item seals it before this handler runs, so the display goes straight to idle.
    const std::shared_ptr<Workitem> workitem = pomodoro->get_parent();
    // An empty `_continue_workitem` can mean that the item was completed or deleted and the
    // display is "idle" already; asking for "ready" from there would throw.
    if (_continue_workitem && workitem && workitem->is_startable()) {
        _set_mode(timer_mode::READY);
        return;
    }
    _continue_workitem.reset();
    _set_mode(timer_mode::IDLE);
}

void AbstractTimerDisplay::_on_workitem_complete_or_delete(
    const std::shared_ptr<Workitem>& workitem) {
    // Events about any work item other than the remembered one leave the display alone.
    if (!same_item(workitem, _continue_workitem))
        return;
    _continue_workitem.reset();
    _set_mode(timer_mode::IDLE);
}

void AbstractTimerDisplay::_on_pomodoro_remove(const std::shared_ptr<Workitem>& workitem) {
    if (!same_item(workitem, _continue_workitem))
        return;
    // While a pomodoro runs, the mode belongs to it. Only an idle timer can have an offer to
    // withdraw, and only if the removal left the item with nothing to start.
    if (!timer()->is_idling())
        return;
    if (workitem->is_startable())
        return;
    _continue_workitem.reset();
    _set_mode(timer_mode::IDLE);
}

void AbstractTimerDisplay::_on_notification() {
    // A notification handled after the source changed belongs to a tree that is gone or still
    // being loaded.
    if (!_readable_source())
        return;
    // The check above guarantees a source, so this lookup cannot throw for want of one; null here
    // means that there is no current user.
    const std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get());
    work_ending(t ? t->get_running_pomodoro() : nullptr);
}

void AbstractTimerDisplay::_on_tick() {
    // While a replay builds the tree on its worker thread, nothing here may read it.
    if (!_readable_source())
        return;
    const std::shared_ptr<TimerData> t = find_current_timer(_source_holder.get());
    const std::shared_ptr<Pomodoro> p = t ? t->get_running_pomodoro() : nullptr;
    if (!p)
        return;
    // One instant for the text and the value, so that they never disagree by a second.
    const Timestamp now = Clock::current().now();
    // The remaining time read below takes no instant of its own, so it has to be brought up to
    // `now` first.
    t->update_remaining_duration(now);
    // A normal pomodoro counts down against its planned length: 600 s into 1500 s of work gives a
    // value of 900 and a maximum of 1500. Its long break fails this test and counts up in the last
    // branch.
    if (p->get_type() == POMODORO_TYPE_NORMAL && !p->is_long_break()) {
        const QString state = t->is_working() ? QStringLiteral("Focus") : QStringLiteral("Rest");
        tick(p,
             state + QStringLiteral(": ") + t->format_remaining_duration() +
                 QStringLiteral(" left"),
             t->get_remaining_duration(), t->get_planned_duration(), _mode);
    } else if (p->get_type() == POMODORO_TYPE_TRACKER) {
        // The mode passed here differs from `_mode`, which stays "working" for a tracker; a view
        // must take "tracking" from this argument.
        tick(p, QStringLiteral("Tracking: ") + t->format_elapsed_work_duration(now),
             p->get_elapsed_work_duration(now), 0, timer_mode::TRACKING);
    } else if (p->is_long_break()) {
        tick(p, QStringLiteral("Long break: ") + t->format_elapsed_rest_duration(now),
             p->get_elapsed_rest_duration(now), 0, timer_mode::LONG_RESTING);
    }
}

} // namespace lw
