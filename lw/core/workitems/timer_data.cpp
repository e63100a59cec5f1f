/*
 * Moves one user's timer between idle, work and rest, and answers questions about the current
 * period. Each transition sets the state, the durations, the time of the change and the next ring,
 * then calls `item_updated`. The pomodoro given to `work` is what `rest` and the elapsed-time
 * texts lock later, so a rest needs a work before it whose pomodoro still exists. The remaining
 * time is a stored number: reading it does not move it, `update_remaining_duration` does. The
 * series count belongs to one local day and is cleared by `_refresh_today` when the day differs.
 */
#include "lw/core/workitems/timer_data.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.timer_data"));
    return log;
}

// Two is the least width, not the greatest: 5 gives "05", while 125 stays "125".
QString two_digits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString elapsed_text(double seconds) {
    return TimeSpan::from_seconds(qint64(std::trunc(seconds))).to_text();
}

} // namespace

// The series day starts as the clock's today, not as the day of `create_date`. The count is still
// 0 then, so a first rest on another day merely moves the date.
TimerData::TimerData(const std::shared_ptr<User>& user, Timestamp create_date)
    : AbstractDataItem(generate_uid(), user, create_date), _last_date(Clock::current().today()) {}

TimerData::~TimerData() = default;

const QString& TimerData::get_state() const {
    static const std::array<QString, 3> names{QStringLiteral("idle"), QStringLiteral("work"),
                                              QStringLiteral("rest")};
    // The enum value is the index, so the names must stay in the order Idle, Work, Rest.
    return names[size_t(_state)];
}

std::shared_ptr<User> TimerData::get_parent() const {
    return std::dynamic_pointer_cast<User>(AbstractDataItem::get_parent());
}

std::shared_ptr<Workitem> TimerData::get_running_workitem() const {
    const auto pomodoro = get_running_pomodoro();
    return pomodoro ? pomodoro->get_parent() : nullptr;
}

void TimerData::idle(OptTimestamp when) {
    _state = State::Idle;
    _pomodoro.reset();
    // `_pomodoro_in_series` is left alone: going idle between two pomodoros does not break the
    // series.
    _planned_duration = 0;
    _remaining_duration = 0;
    _last_state_change = when ? *when : Clock::current().now();
    _next_state_change.reset();
    item_updated(when);
    LW_DEBUG(logger(),
             QStringLiteral("Timer: Transitioned to idle at ") + lw::to_text(_last_state_change));
}

void TimerData::work(const std::shared_ptr<Pomodoro>& pomodoro, double work_duration,
                     OptTimestamp when) {
    _state = State::Work;
    _pomodoro = pomodoro;
    _planned_duration = _remaining_duration = work_duration;
    _last_state_change = when ? *when : Clock::current().now();
    // Other pomodoro types, and a duration of 0, get no ring; `update_remaining_duration` then
    // leaves the remaining time as set here. A normal 1500 s begun at 10:00:00 rings at 10:25:00.
    if (work_duration != 0 && pomodoro && pomodoro->type_kind() == PomodoroType::Normal)
        _next_state_change = *_last_state_change + TimeSpan::from_seconds_f(work_duration);
    else
        _next_state_change.reset();
    item_updated(when);
    LW_DEBUG(logger(),
             QStringLiteral("Timer: Transitioned to work at ") + lw::to_text(_last_state_change) +
                 QStringLiteral(". Next state change: ") + lw::to_text(_next_state_change));
}

void TimerData::rest(double rest_duration, OptTimestamp when) {
    // The local shared pointer also keeps the pomodoro alive until its planned end of rest has
    // been read below.
    const auto pomodoro = _pomodoro.lock();
    if (!pomodoro)
        throw Error(QStringLiteral("Cannot start a rest: the timer has no pomodoro"));
    _state = State::Rest;
    _planned_duration = _remaining_duration = rest_duration;
    _last_state_change = when ? *when : Clock::current().now();
    // Before the count changes, so that the first rest of a new day counts 1.
    _refresh_today(when);
    if (rest_duration > 0 && pomodoro->type_kind() == PomodoroType::Normal) {
        // The rest ends when the pomodoro planned it to, as the pomodoro timer rings it: a ring
        // that came late (the machine slept through the end of work) shortens the rest, and
        // one that came after the planned end leaves none. The rest's start stays the ring.
        const Timestamp full = *_last_state_change + TimeSpan::from_seconds_f(rest_duration);
        const OptTimestamp planned = pomodoro->planned_end_of_rest();
        // With a rest of 300 s planned to end at 10:30, a ring at 10:27 makes `full` 10:32 and the
        // rest ends at 10:30; a ring at 10:40 ends it at 10:40, at once. `std::clamp` needs its
        // lower bound not above the upper one, which the test for a positive duration ensures.
        _next_state_change = planned ? std::clamp(*planned, *_last_state_change, full) : full;
        ++_pomodoro_in_series;
    } else {
        _next_state_change.reset();
        // A rest without a planned ring closes the series, so the next counted rest is number 1
        // again.
        _pomodoro_in_series = 0;
    }
    item_updated(when);
    LW_DEBUG(logger(),
             QStringLiteral("Timer: Transitioned to rest at ") + lw::to_text(_last_state_change) +
                 QStringLiteral(". Next state change: ") + lw::to_text(_next_state_change) +
                 QStringLiteral(". Pomodoros in series: ") + QString::number(_pomodoro_in_series) +
                 u'.');
}

void TimerData::update_remaining_duration(OptTimestamp when) {
    if (_next_state_change) {
        const Timestamp now = when ? *when : Clock::current().now();
        // Never below zero: 30 s before the ring gives 30.0, and a late call gives 0.0.
        _remaining_duration =
            now < *_next_state_change ? (*_next_state_change - now).total_seconds() : 0.0;
    }
    item_updated(when);
}

QString TimerData::format_remaining_duration() const {
    const double remaining = get_remaining_duration();
    // Both parts are cut, not rounded: 1499.9 s reads "24:59", and 3725 s reads "62:05".
    const auto minutes = qint64(std::trunc(remaining / 60));
    double seconds = std::fmod(remaining, 60.0);
    if (seconds < 0)
        seconds += 60; // floored modulo
    return two_digits(minutes) + u':' + two_digits(qint64(std::trunc(seconds)));
}

QString TimerData::format_elapsed_work_duration(OptTimestamp when) const {
    const auto pomodoro = get_running_pomodoro();
    if (!pomodoro)
        return QStringLiteral("N/A");
    return elapsed_text(pomodoro->get_elapsed_work_duration(when));
}

QString TimerData::format_elapsed_rest_duration(OptTimestamp when) const {
    const auto pomodoro = get_running_pomodoro();
    if (!pomodoro)
        return QStringLiteral("N/A");
    return elapsed_text(pomodoro->get_elapsed_rest_duration(when));
}

int TimerData::get_pomodoro_in_series() {
    // Reading can therefore change the object. The day comes from the clock here, so a count built
    // by rests stamped on an earlier day reads as 0.
    _refresh_today();
    return _pomodoro_in_series;
}

void TimerData::_refresh_today(OptTimestamp when) {
    const Clock& clock = Clock::current();
    const QDate day = when ? clock.local_date(*when) : clock.today();
    // The test is for a different day, not a later one: a `when` on an earlier date restarts the
    // series too.
    if (day == _last_date)
        return;
    _last_date = day;
    _pomodoro_in_series = 0;
    LW_DEBUG(logger(), QStringLiteral("Reset pomodoro series because we started a new day"));
}

Params TimerData::to_dict() const {
    Params d = AbstractDataItem::to_dict();
    const auto pomodoro = get_running_pomodoro();
    d.set(QStringLiteral("state"), get_state());
    d.set(QStringLiteral("pomodoro"), pomodoro ? Value(pomodoro->get_uid()) : Value());
    d.set(QStringLiteral("planned_duration"), _planned_duration);
    // The number as last stored, not recomputed for the moment of the call.
    d.set(QStringLiteral("remaining_duration"), _remaining_duration);
    d.set(QStringLiteral("last_state_change"), Value(_last_state_change));
    d.set(QStringLiteral("next_state_change"), Value(_next_state_change));
    return d;
}

QString TimerData::to_text() const {
    const auto user = get_parent();
    const auto workitem = get_running_workitem();
    QString out = QStringLiteral("Timer for user ") + (user ? user->get_identity() : QString()) +
                  QStringLiteral(", ");
    if (get_running_pomodoro() && workitem)
        out += QStringLiteral("workitem") + workitem->to_text();
    else
        out += QStringLiteral("no pomodoro");
    out += QStringLiteral(". State \"") + get_state() + u'"';
    out += QStringLiteral(", started at ") + lw::to_text(_last_state_change);
    out += QStringLiteral(", next ring at ") + lw::to_text(_next_state_change);
    return out;
}

} // namespace lw
