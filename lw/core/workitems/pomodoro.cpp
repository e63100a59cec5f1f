/*
 * Runs the life of a pomodoro: `start_work`, `start_rest` and `seal` take it from new through work
 * and rest to finished, and `void_` returns a running one to new. Starting work opens an interval
 * on the parent work item; sealing a tracker or a long break, or voiding, ends it, so these steps
 * need a parent. The state and dates left by the transitions feed the time queries, which pick an
 * end point by state and type. State and type names sit in two process-wide tables, and a pomodoro
 * keeps only an index into each.
 */
#include "lw/core/workitems/pomodoro.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.pomodoro"));
    return log;
}

Timestamp now_or(OptTimestamp when) {
    return when ? *when : Clock::current().now();
}

// A reversed pair gives 0: from 10:05 to 10:00 is 0, not -300.
double seconds_between(Timestamp from, Timestamp to) {
    return std::max(0.0, (to - from).total_seconds());
}

TimeSpan seconds_span(double seconds) {
    return TimeSpan::from_seconds_f(seconds);
}

} // namespace

namespace {

/// "Pomodoro <n>": the names of the first few are made once and shared by every pomodoro.
QString pomodoro_name(int number) {
    static const std::array<QString, 16> first = [] {
        std::array<QString, 16> names;
        for (int i = 0; i < int(names.size()); ++i)
            names[i] = QStringLiteral("Pomodoro ") + QString::number(i + 1);
        return names;
    }();
    // Numbers start at 1, so 16 reads slot 15, while 17, 0 or a negative number builds a new
    // string.
    if (number >= 1 && number <= int(first.size()))
        return first[number - 1];
    return QStringLiteral("Pomodoro ") + QString::number(number);
}

/// The names of the states (or types) that pomodoros hold: the known ones first, in the order of
/// their enumeration, then any other name a pomodoro was made with (no command makes one), each
/// added once and kept for the process's life. Known names are found without a lock.
template <size_t Known> class NameTable {
public:
    explicit NameTable(const std::array<QString, Known>& known) {
        std::copy(known.begin(), known.end(), _names.begin());
    }
    const QString& name(quint8 index) const { return _names[index]; }
    // The first `Known` slots don't change after construction, so they are searched before the
    // lock is taken. The later slots and `_size` are searched and extended under it, which keeps
    // two threads from adding the same name twice.
    quint8 index_of(const QString& name) {
        for (size_t i = 0; i < Known; ++i)
            if (_names[i] == name)
                return quint8(i);
        const std::lock_guard lock(_mutex);
        for (size_t i = Known; i < _size; ++i)
            if (_names[i] == name)
                return quint8(i);
        // An index has to fit the quint8 that a pomodoro stores, so 256 slots are the limit: with
        // three known types, 253 other names fit and the next one throws.
        if (_size == _names.size())
            throw ValueError(QStringLiteral("Too many kinds of pomodoro: ") + name);
        // The slot is filled before its index is handed out and is not rewritten later; `name`
        // relies on this, as it takes no lock.
        _names[_size] = name;
        return quint8(_size++);
    }

private:
    // One slot for each value of a quint8, so no index passed to `name` can fall outside the
    // array.
    std::array<QString, 256> _names;
    size_t _size = Known;
    std::mutex _mutex;
};

// The order must match `PomodoroState`, because an index is cast straight to it: "rest" is at 2,
// and so is `PomodoroState::Rest`.
NameTable<4>& state_names() {
    static NameTable<4> names({QStringLiteral("new"), QStringLiteral("work"),
                               QStringLiteral("rest"), QStringLiteral("finished")});
    return names;
}

// Tied to the order of `PomodoroType` in the same way: "counter" is at 2, like
// `PomodoroType::Counter`.
NameTable<3>& type_names() {
    static NameTable<3> names({POMODORO_TYPE_NORMAL, POMODORO_TYPE_TRACKER,
                               POMODORO_TYPE_COUNTER});
    return names;
}

} // namespace

// An unknown name is added to the table, not refused, so the result can lie past `Counter`; this
// throws only once the table is full.
PomodoroType Pomodoro::type_named(const QString& name) {
    return PomodoroType(type_names().index_of(name));
}

Pomodoro::Pomodoro(int number, bool is_planned, const QString& state, double work_duration,
                   double rest_duration, const QString& type_, QString uid,
                   const std::shared_ptr<Workitem>& workitem, Timestamp create_date)
    : Pomodoro(number, is_planned, PomodoroState(state_names().index_of(state)), work_duration,
               rest_duration, type_named(type_), std::move(uid), workitem, create_date) {}

// No work, rest or completion date is taken here, even for a state such as "finished"; those are
// set by the transitions alone.
Pomodoro::Pomodoro(int number, bool is_planned, PomodoroState state, double work_duration,
                   double rest_duration, PomodoroType type_, QString uid,
                   const std::shared_ptr<Workitem>& workitem, Timestamp create_date)
    : AbstractDataContainer<Interruption>(pomodoro_name(number), workitem, std::move(uid),
                                          create_date),
      _is_planned(is_planned), _state(state), _type(type_), _work_duration(work_duration),
      _rest_duration(rest_duration) {}

const QString& Pomodoro::get_state() const {
    return state_names().name(quint8(_state));
}

const QString& Pomodoro::get_type() const {
    return type_names().name(quint8(_type));
}

Pomodoro::~Pomodoro() = default;

// Null when there is no parent or when it is not a `Workitem`.
std::shared_ptr<Workitem> Pomodoro::get_parent() const {
    return std::dynamic_pointer_cast<Workitem>(AbstractDataItem::get_parent());
}

std::shared_ptr<Workitem> Pomodoro::workitem_or_fail() const {
    auto workitem = get_parent();
    if (!workitem)
        throw LookupError(QStringLiteral("Pomodoro %1 has no work item").arg(_uid));
    return workitem;
}

void Pomodoro::require_normal_for_rest() const {
    if (_type != PomodoroType::Normal)
        throw Error(QStringLiteral("Pomodoros of type ") + get_type() +
                    QStringLiteral(" don't support rest"));
}

OptTimestamp Pomodoro::get_rest_start_date() const {
    require_normal_for_rest();
    return _date_rest_started;
}

double Pomodoro::get_rest_duration() const {
    if (_type != PomodoroType::Normal)
        throw Error(QStringLiteral("Pomodoros of type ") + get_type() +
                    QStringLiteral(" don't have rest"));
    return _rest_duration;
}

// True only during the rest itself: a pomodoro with a rest of 0 that is still in work gives false.
bool Pomodoro::is_long_break() const {
    return _type == PomodoroType::Normal && is_resting() && _rest_duration == 0;
}

OptTimestamp Pomodoro::planned_end_of_work() const {
    if (_type != PomodoroType::Normal)
        throw Error(QStringLiteral("Pomodoros of type ") + get_type() +
                    QStringLiteral(" don't have planned time"));
    if (!_date_work_started)
        return std::nullopt;
    return *_date_work_started + seconds_span(_work_duration);
}

// Counted from the start of work, not from the moment rest began, so a late rest is a shorter one:
// work started at 10:00 with 1500 s and 300 s ends its rest at 10:30, even if rest began at 10:27.
OptTimestamp Pomodoro::planned_end_of_rest() const {
    require_normal_for_rest();
    const OptTimestamp end_of_work = planned_end_of_work();
    if (!end_of_work)
        return std::nullopt;
    return *end_of_work + seconds_span(_rest_duration);
}

// Climbs from work item to backlog to user, and a gap at any level gives null.
std::shared_ptr<TimerData> Pomodoro::get_timer() const {
    const auto workitem = get_parent();
    const auto backlog = workitem ? workitem->get_parent() : nullptr;
    const auto user = backlog ? backlog->get_parent() : nullptr;
    return user ? user->get_timer() : nullptr;
}

double Pomodoro::get_work_duration(OptTimestamp when) const {
    if (_type == PomodoroType::Normal)
        return _work_duration;
    if (_type == PomodoroType::Tracker) {
        if (is_working())
            return get_elapsed_work_duration(when);
        if (is_startable())
            return 0;
        // A tracker constructed as finished may lack these dates; it counts as 0.
        if (!_date_work_started || !_date_completed)
            return 0;
        return seconds_between(*_date_work_started, *_date_completed);
    }
    throw Error(QStringLiteral("Pomodoros of type counter don't have work"));
}

// The rest start of the current attempt. A void keeps the dates of the voided attempt, so a
// rest start older than the latest work start belongs to an attempt that no longer counts.
static OptTimestamp current_rest_start(const OptTimestamp& work_started,
                                       const OptTimestamp& rest_started) {
    // If a first attempt rested at 10:25 and was voided, and a second began work at 11:00, the
    // 10:25 date is dropped.
    if (rest_started && work_started && *rest_started < *work_started)
        return std::nullopt;
    return rest_started;
}

double Pomodoro::get_elapsed_work_duration(OptTimestamp when) const {
    if (!_date_work_started)
        return 0;
    Timestamp end;
    if (is_running()) {
        end = now_or(when);
    } else if (is_finished() && _type == PomodoroType::Tracker) {
        end = _last_modified_date;
    } else if (is_finished() && _type == PomodoroType::Normal) {
        const OptTimestamp rest_start = current_rest_start(_date_work_started, _date_rest_started);
        if (rest_start) {
            end = *rest_start;
        } else {
            // Completed straight from work (its rest passed while the program was not
            // running): the work ended at its planned end, or earlier if completed earlier.
            end = *planned_end_of_work();
            // With work planned from 10:00 to 10:25 and a rest of 0, `seal` accepts 10:24:57, and
            // the work then ends at that time; a completion at 12:00 leaves the end at 10:25.
            if (_date_completed && *_date_completed < end)
                end = *_date_completed;
        }
    } else {
        // A voided pomodoro ends up here: it is back in new but keeps its work start, so it gets
        // past the first check.
        throw Error(QStringLiteral("Cannot get elapsed work duration for a ") + get_type() +
                    QStringLiteral(" pomodoro in state ") + get_state());
    }
    return seconds_between(*_date_work_started, end);
}

double Pomodoro::get_elapsed_rest_duration(OptTimestamp when) const {
    // During a new attempt's work, the rest start of a voided one is filtered out and the answer
    // is 0. A pomodoro in new skips the filter, so a rest start it still holds leads to the error
    // below.
    const OptTimestamp rest_start =
        is_startable() ? OptTimestamp(_date_rest_started)
                       : current_rest_start(_date_work_started, _date_rest_started);
    if (!rest_start)
        return 0;
    Timestamp end;
    if (is_resting())
        end = now_or(when);
    else if (is_finished())
        end = _last_modified_date;
    else
        throw Error(QStringLiteral("Cannot get elapsed rest duration for a ") + get_type() +
                    QStringLiteral(" pomodoro in state ") + get_state());
    return seconds_between(*rest_start, end);
}

double Pomodoro::remaining_time_in_current_state(OptTimestamp when) const {
    if (_type != PomodoroType::Normal)
        throw Error(QStringLiteral("Pomodoros of type ") + get_type() +
                    QStringLiteral(" don't have remaining time"));
    // Stays empty in new and finished, which gives 0.
    OptTimestamp end;
    if (is_working())
        end = planned_end_of_work();
    else if (is_resting())
        end = planned_end_of_rest();
    if (!end)
        return 0;
    // In a long break the planned end of rest equals that of work, so nothing remains once that
    // time has passed.
    return seconds_between(now_or(when), *end);
}

QString Pomodoro::remaining_minutes_in_current_state_str(OptTimestamp when) const {
    const double s = remaining_time_in_current_state(when);
    if (s == 0)
        return QStringLiteral("N/A");
    const double m = s / 60;
    if (m < 1)
        return QStringLiteral("Less than a minute");
    // 150 s is 2.5 and gives "2 minutes"; 210 s is 3.5 and gives "4 minutes".
    return QString::number(qint64(text::round_half_even(m))) + QStringLiteral(" minutes");
}

// Allowed only in new: once work starts, the interval has recorded the duration and the planned
// ends are computed from it.
void Pomodoro::update_work_duration(double work_duration) {
    if (!is_startable())
        throw Error(QStringLiteral("Trying to update work duration of a pomodoro in state ") +
                    get_state());
    _work_duration = work_duration;
}

void Pomodoro::update_rest_duration(double rest_duration) {
    require_normal_for_rest();
    // Work is still allowed, as rest has not begun. A change then moves `planned_end_of_rest`, and
    // with it the time from which `seal` completes the pomodoro; a change to 0 turns the coming
    // rest into a long break.
    if (is_resting() || is_finished())
        throw Error(QStringLiteral("Trying to update rest duration of a pomodoro in state ") +
                    get_state());
    _rest_duration = rest_duration;
}

void Pomodoro::start_work(Timestamp when) {
    if (_type == PomodoroType::Counter)
        throw Error(QStringLiteral("Pomodoros of type counter don't have work"));
    // Done before any field changes, so a missing parent or a failure in the work item leaves the
    // pomodoro as it was.
    workitem_or_fail()->add_interval(when, _work_duration, _rest_duration);
    _state = PomodoroState::Work;
    // An earlier attempt's rest start is not cleared; `current_rest_start` recognises it by being
    // older than this date.
    _date_work_started = when;
    _last_modified_date = when;
}

// No interval is opened: the one from `start_work` already carries the rest duration. The current
// state is not checked, so the caller chooses when rest may begin.
void Pomodoro::start_rest(Timestamp when) {
    require_normal_for_rest();
    _state = PomodoroState::Rest;
    _date_rest_started = when;
    _last_modified_date = when;
}

void Pomodoro::seal(Timestamp when) {
    if (_type == PomodoroType::Counter)
        throw Error(QStringLiteral("Cannot seal counter pomodoro"));
    if (_type == PomodoroType::Tracker) {
        if (!is_working())
            throw Error(QStringLiteral("Cannot seal tracker pomodoro from ") + get_state());
        // The interval is ended first so that a failure there leaves the pomodoro unchanged.
        workitem_or_fail()->end_interval(when);
    } else if (is_resting()) {
        // A timed rest needs no explicit end, since the interval holds both durations. A long
        // break has no planned end, so the real one is recorded.
        if (_rest_duration == 0)
            workitem_or_fail()->end_interval(when);
    } else if (is_working()) {
        // With a planned end of rest at 10:30:00, a call at 10:29:55 returns with nothing changed
        // and one at 10:29:56 completes. The rest start is not set on this path, which is why
        // `get_elapsed_work_duration` has a case for work completed without a rest.
        if (when <= *planned_end_of_rest() - TimeSpan::from_seconds(5))
            return;
        LW_DEBUG(logger(), QStringLiteral("Warning - skipped rest for a pomodoro on ") +
                               workitem_or_fail()->get_name() +
                               QStringLiteral(", but still authorized its completion "
                                              "(transition happened when the client was "
                                              "offline)"));
    } else {
        throw Error(QStringLiteral("Cannot seal normal pomodoro from ") + get_state());
    }
    _state = PomodoroState::Finished;
    _date_completed = when;
    _last_modified_date = when;
}

void Pomodoro::void_(Timestamp when) {
    if (_type != PomodoroType::Normal)
        throw Error(QStringLiteral("Cannot void pomodoro of type ") + get_type());
    if (!is_running())
        throw Error(QStringLiteral("Cannot void normal pomodoro from ") + get_state());
    // Ended before the state changes, so a failure leaves the pomodoro running. No interruption is
    // recorded here; that takes a separate call to `add_interruption`.
    workitem_or_fail()->end_interval(when);
    _state = PomodoroState::New;
    _last_modified_date = when;
}

std::shared_ptr<Interruption> Pomodoro::add_interruption(std::optional<QString> reason,
                                                         std::optional<TimeSpan> duration,
                                                         bool void_, Timestamp when) {
    // The pomodoro must already be owned by a shared_ptr, because the child receives it as its
    // parent. A true `void_` only marks the record and does not return the pomodoro to new.
    auto interruption = std::make_shared<Interruption>(
        std::move(reason), duration, void_, generate_uid(),
        std::static_pointer_cast<Pomodoro>(shared_from_this()), when);
    store(interruption->get_uid(), interruption);
    return interruption;
}

QString Pomodoro::dump(const QString& indent, bool, bool mask_last_modified) const {
    QString out = AbstractDataContainer<Interruption>::dump(indent, true, mask_last_modified);
    out += u'\n' + indent + QStringLiteral("  Type: ") + get_type();
    out += u'\n' + indent + QStringLiteral("  State: ") + get_state();
    out += u'\n' + indent + QStringLiteral("  Is planned: ") + bool_text(_is_planned);
    out += u'\n' + indent + QStringLiteral("  Work duration: ") + text::float_repr(_work_duration);
    // Read from the field, because `get_rest_duration` throws for trackers and counters; the rest
    // start below is read directly for the same reason.
    out += u'\n' + indent + QStringLiteral("  Rest duration: ") + text::float_repr(_rest_duration);
    out += u'\n' + indent + QStringLiteral("  Work started: ") + lw::to_text(_date_work_started);
    out += u'\n' + indent + QStringLiteral("  Rest started: ") + lw::to_text(_date_rest_started);
    out += u'\n' + indent + QStringLiteral("  Completed: ") + lw::to_text(_date_completed);
    return out;
}

Params Pomodoro::to_dict() const {
    Params d = AbstractDataContainer<Interruption>::to_dict();
    d.set(QStringLiteral("is_planned"), _is_planned);
    // State and type go out as names, so the stored numbers stay internal; those past the known
    // ones depend on the order in which names were first seen.
    d.set(QStringLiteral("state"), get_state());
    d.set(QStringLiteral("type"), get_type());
    d.set(QStringLiteral("work_duration"), _work_duration);
    d.set(QStringLiteral("rest_duration"), _rest_duration);
    d.set(QStringLiteral("date_work_started"), Value(_date_work_started));
    d.set(QStringLiteral("date_rest_started"), Value(_date_rest_started));
    d.set(QStringLiteral("date_completed"), Value(_date_completed));
    return d;
}

QString Pomodoro::to_text() const {
    const QChar open = _is_planned ? u'[' : u'(';
    const QChar close = _is_planned ? u']' : u')';
    QChar mark;
    // A state made from an unknown name matches none of the branches and ends in the error.
    if (is_startable())
        mark = u' ';
    else if (is_running())
        mark = u'#';
    else if (is_finished())
        mark = u'v';
    else
        throw Error(QStringLiteral("Invalid pomodoro state: ") + get_state());
    return QString(open) + mark + close;
}

} // namespace lw
