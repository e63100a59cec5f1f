/*
 * Keeps the life cycle of a backlog's task, its pomodoros and intervals, and the tags found in its
 * name. `start`, `seal` and `restore` change the state and the dates, while intervals are opened
 * and ended by separate calls; `restore` later relies on them to tell whether work had begun.
 * Questions about pomodoros walk the container and ask each pomodoro for its own state, so no
 * answer is cached here that could go stale. Both tag methods rest on one hand-written scan in
 * `get_sorted_tags`.
 */
#include "lw/core/workitems/workitem.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/base/text.h"

#include <algorithm>
#include <array>

namespace lw {

// Written out with Unicode properties: Qt's \w is ASCII-only unless told otherwise, and the
// class must agree with what sanitize_tag keeps.
const QRegularExpression TAG_REGEX(QStringLiteral("#([\\p{L}\\p{N}_]+)"));

namespace {

/// The names of the four states, in the order of `Workitem::State`.
const std::array<QString, 4>& state_names() {
    static const std::array<QString, 4> names{QStringLiteral("new"), QStringLiteral("running"),
                                              QStringLiteral("finished"),
                                              QStringLiteral("canceled")};
    return names;
}

} // namespace

Workitem::Workitem(QString name, QString uid, const std::shared_ptr<Backlog>& backlog,
                   Timestamp create_date, CategorySet initial_categories)
    : AbstractCategorizedDataContainer<Pomodoro>(std::move(name), backlog, std::move(uid),
                                                 create_date, std::move(initial_categories)) {}

Workitem::~Workitem() = default;

const QString& Workitem::get_state() const {
    return state_names()[size_t(_state)];
}

std::shared_ptr<Backlog> Workitem::get_parent() const {
    return std::dynamic_pointer_cast<Backlog>(AbstractDataItem::get_parent());
}

// The current state is not checked, and a second call replaces the start date. No interval is
// opened here; that takes a call to `add_interval`.
void Workitem::start(Timestamp when) {
    _state = State::Running;
    _date_work_started = when;
    // An item whose backlog is gone still starts; just the backlog's date is skipped.
    if (const auto backlog = get_parent())
        backlog->update_start_date(when);
}

void Workitem::seal(const QString& target_state, Timestamp when) {
    // Checked before a field changes, so a refused target leaves the item as it was. The item's
    // present state is not looked at, and neither its pomodoros nor its last interval are touched.
    if (target_state != QLatin1String("finished") && target_state != QLatin1String("canceled"))
        throw Error(QStringLiteral("Invalid workitem state: ") + target_state);
    _state = target_state == QLatin1String("finished") ? State::Finished : State::Canceled;
    _date_work_ended = when;
}

void Workitem::restore() {
    if (!is_sealed())
        throw Error(QStringLiteral("Invalid workitem state: ") + get_state());
    // The intervals show whether work had begun: an item canceled before its first interval goes
    // back to "new", one with an interval to "running". The start date stays; the end date is
    // cleared, since an open item has none.
    _state = _intervals.isEmpty() ? State::New : State::Running;
    _date_work_ended = PackedOptTimestamp();
}

void Workitem::add_pomodoro(int num_pomodoros, double default_work_duration,
                            double default_rest_duration, const QString& type_, Timestamp when) {
    // The name is resolved once for the whole batch, and the overload below does the adding.
    add_pomodoro(num_pomodoros, default_work_duration, default_rest_duration,
                 Pomodoro::type_named(type_), when);
}

void Workitem::add_pomodoro(int num_pomodoros, double default_work_duration,
                            double default_rest_duration, PomodoroType type, Timestamp when) {
    const bool planned = !is_running();
    // Read before the loop, because `store` makes the container grow. With 3 pomodoros held,
    // adding 2 numbers them 4 and 5.
    const qsizetype base = size();
    // Needs the item to be owned by a `shared_ptr` already, so this method cannot be called from
    // the constructor.
    const auto self = std::static_pointer_cast<Workitem>(shared_from_this());
    if (num_pomodoros > 0)
        reserve_more(std::min(num_pomodoros, 64));
    for (int i = 0; i < num_pomodoros; ++i) {
        auto pomodoro = std::make_shared<Pomodoro>(int(base + i + 1), planned, PomodoroState::New,
                                                   default_work_duration, default_rest_duration,
                                                   type, generate_uid(), self, when);
        store(pomodoro->get_uid(), pomodoro);
    }
}

void Workitem::remove_pomodoro(const Pomodoro& pomodoro) {
    remove(pomodoro.get_uid());
}

void Workitem::add_interval(Timestamp start, double work_duration, double rest_duration) {
    _intervals.append(Interval(start, work_duration, rest_duration));
}

void Workitem::end_interval(Timestamp when) {
    // `QList::last` must not be called on an empty list, hence the test first.
    if (_intervals.isEmpty())
        throw LookupError(QStringLiteral("Work item %1 has no interval to end").arg(_uid));
    _intervals.last().end(when);
}

bool Workitem::is_sealed() const {
    return _state == State::Finished || _state == State::Canceled;
}

std::shared_ptr<Pomodoro> Workitem::get_running_pomodoro() const {
    for (const auto& pomodoro : values())
        if (pomodoro->is_running())
            return pomodoro;
    return nullptr;
}

bool Workitem::is_startable() const {
    // Sealing wins over the pomodoros: a finished item with new pomodoros left cannot be started.
    // An item without pomodoros cannot be started either.
    if (is_sealed())
        return false;
    for (const auto& pomodoro : values())
        if (pomodoro->is_startable())
            return true;
    return false;
}

// Unlike `is_startable`, this ignores the item's own state, so a sealed item can still list
// pomodoros here.
QList<std::shared_ptr<Pomodoro>> Workitem::get_incomplete_pomodoros() const {
    QList<std::shared_ptr<Pomodoro>> out;
    for (const auto& pomodoro : values())
        if (pomodoro->is_startable())
            out.append(pomodoro);
    return out;
}

// One tracker pomodoro is enough; an item without pomodoros is not a tracker.
bool Workitem::is_tracker() const {
    for (const auto& pomodoro : values())
        if (pomodoro->type_kind() == PomodoroType::Tracker)
            return true;
    return false;
}

bool Workitem::is_planned() const {
    const auto backlog = get_parent();
    const OptTimestamp start = backlog ? backlog->get_start_date() : std::nullopt;
    // The start itself still counts: with a backlog started at 9:00, an item made at 9:00 is
    // planned and one made at 9:01 is not. Without a backlog or a start date, the item counts as
    // planned.
    return !start || _create_date <= *start;
}

QStringList Workitem::get_sorted_tags() const {
    QStringList tags;
    if (!_name.contains(u'#')) // most names carry no tag
        return tags;
    // The scan TAG_REGEX describes, by hand: it runs for every work item of a replay, and a
    // regular-expression match costs several times as much.
    const auto is_tag_char = [](char32_t c) { return c == U'_' || QChar::isLetterOrNumber(c); };
    const qsizetype n = _name.size();
    const QChar* s = _name.constData();
    const auto code_point_at = [&](qsizetype i, qsizetype& width) -> char32_t {
        // Letters outside the basic plane take two units and must be judged as one code point. A
        // lone surrogate is returned as it is; it is neither letter nor number, so it ends the
        // tag.
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            width = 2;
            return QChar::surrogateToUcs4(s[i], s[i + 1]);
        }
        width = 1;
        return s[i].unicode();
    };
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != u'#') {
            ++i;
            continue;
        }
        const qsizetype start = ++i;
        qsizetype width = 1;
        while (i < n && is_tag_char(code_point_at(i, width)))
            i += width;
        // A "#" with nothing usable after it adds no tag. "Fix #UI-bug ##2 #" yields "ui" (the
        // hyphen ends it) and "2": the first of the doubled signs has an empty run, and the second
        // begins a new one.
        if (i > start)
            tags.append(text::to_lower(QStringView(_name).sliced(start, i - start)));
    }
    tags.sort();
    // Lower-casing came first, so "#UI" and "#ui" leave one entry.
    tags.removeDuplicates();
    return tags;
}

QSet<QString> Workitem::get_tags() const {
    const QStringList tags = get_sorted_tags();
    return QSet<QString>(tags.begin(), tags.end());
}

QString Workitem::get_display_name() const {
    return text::shorten(_name, 60);
}

QString Workitem::get_short_display_name() const {
    return text::shorten(_name, 30);
}

TimeSpan Workitem::get_total_elapsed_time() const {
    double total = 0;
    for (const auto& pomodoro : values()) {
        // A voided pomodoro is back in "new" with the dates of its voided attempt; that
        // attempt is not work done, and asking it would fail.
        if (pomodoro->is_startable())
            continue;
        total += pomodoro->get_elapsed_work_duration();
    }
    // The sum is rounded, not the parts: three pomodoros of 0.4 s give 1.2 and so 1 s, where
    // rounding each would give 0.
    return TimeSpan::from_seconds(qint64(text::round_half_even(total)));
}

QString Workitem::dump(const QString& indent, bool mask_uid, bool mask_last_modified) const {
    QString out =
        AbstractCategorizedDataContainer<Pomodoro>::dump(indent, mask_uid, mask_last_modified);
    QStringList intervals;
    for (const Interval& interval : _intervals)
        intervals << u'\'' + interval.to_text() + u'\'';
    out += u'\n' + indent + QStringLiteral("  Intervals: [") +
           intervals.join(QStringLiteral(", ")) + u']';
    out += u'\n' + indent + QStringLiteral("  State: ") + get_state();
    out += u'\n' + indent + QStringLiteral("  Work started: ") + lw::to_text(get_work_start_date());
    out += u'\n' + indent + QStringLiteral("  Work ended: ") + lw::to_text(get_work_end_date());
    return out;
}

Params Workitem::to_dict() const {
    // The container's own entries come first, and the keys below are added to them.
    Params d = AbstractCategorizedDataContainer<Pomodoro>::to_dict();
    d.set(QStringLiteral("date_work_started"), Value(get_work_start_date()));
    d.set(QStringLiteral("date_work_ended"), Value(get_work_end_date()));
    d.set(QStringLiteral("state"), get_state());
    ValueList intervals;
    for (const Interval& interval : _intervals)
        intervals.append(Value::object(interval));
    d.set(QStringLiteral("intervals"), Value(std::move(intervals)));
    return d;
}

QString Workitem::to_text() const {
    // A new item keeps the blank, so the brackets are the same width in each state.
    QString mark = QStringLiteral(" ");
    if (_state == State::Running)
        mark = QStringLiteral("*");
    else if (_state == State::Finished)
        mark = QString(QChar(0x2713));
    else if (_state == State::Canceled)
        mark = QStringLiteral("X");
    QString out = QStringLiteral(" - [") + mark + QStringLiteral("] ") + _name + u' ';
    for (const auto& pomodoro : values())
        out += pomodoro->to_text();
    return out;
}

} // namespace lw
