#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/workitems/interruption.h"

#include <optional>

namespace lw {

class TimerData;
class Workitem;

/// Planned work of a given duration, then planned rest (a rest of 0 is an open-ended long
/// break).
inline const QString POMODORO_TYPE_NORMAL = QStringLiteral("normal");
/// Work measured from its start until its completion; no planned time and no rest.
inline const QString POMODORO_TYPE_TRACKER = QStringLiteral("tracker");
/// Neither work nor rest: never started, rested, voided or completed.
inline const QString POMODORO_TYPE_COUNTER = QStringLiteral("counter");

/// The three types as a pomodoro keeps them; their names above are what leaves the program. A
/// pomodoro made with another name keeps a number past these, which names it back.
enum class PomodoroType : quint8 { Normal, Tracker, Counter };
/// The four states as a pomodoro keeps them: "new", "work", "rest", "finished" (and, as for
/// types, a number past these for any other name it was made with).
enum class PomodoroState : quint8 { New, Work, Rest, Finished };

/// One estimated unit of work on a work item, of one of the three types, moving through the
/// states "new", "work", "rest" and "finished". Its children are its interruptions. Every
/// transition takes its time from the caller and sets the pomodoro's own last-modified date
/// plainly (no ancestor is stamped); time queries read the clock only when given no time.
/// Failures are `Error`s with the messages the commands show. A replay makes pomodoros by the
/// hundred thousand, so the state and the type are kept as small numbers and named on demand.
class Pomodoro : public AbstractDataContainer<Interruption> {
public:
    static constexpr ClassName<Pomodoro> CLASS_NAME{u"Pomodoro"};
    QString class_name() const override { return CLASS_NAME.text(); }

    Pomodoro(int number, bool is_planned, const QString& state, double work_duration,
             double rest_duration, const QString& type_, QString uid,
             const std::shared_ptr<Workitem>& workitem, Timestamp create_date);
    Pomodoro(int number, bool is_planned, PomodoroState state, double work_duration,
             double rest_duration, PomodoroType type_, QString uid,
             const std::shared_ptr<Workitem>& workitem, Timestamp create_date);
    ~Pomodoro() override;

    /// The type named `name` (the commands accept only the three above).
    static PomodoroType type_named(const QString& name);

    std::shared_ptr<Workitem> get_parent() const;

    /// "new", "work", "rest" or "finished".
    const QString& get_state() const;
    /// "normal", "tracker" or "counter".
    const QString& get_type() const;
    PomodoroType type_kind() const { return _type; }
    bool is_planned() const { return _is_planned; }
    OptTimestamp get_work_start_date() const { return _date_work_started; }
    /// Normal pomodoros only.
    OptTimestamp get_rest_start_date() const;
    /// Normal pomodoros only.
    double get_rest_duration() const;
    OptTimestamp get_completion_date() const { return _date_completed; }
    bool is_startable() const { return _state == PomodoroState::New; }
    bool is_working() const { return _state == PomodoroState::Work; }
    bool is_resting() const { return _state == PomodoroState::Rest; }
    bool is_running() const { return is_working() || is_resting(); }
    bool is_finished() const { return _state == PomodoroState::Finished; }
    bool is_long_break() const;
    /// Work start plus work duration; nothing before work started. Normal pomodoros only.
    OptTimestamp planned_end_of_work() const;
    /// Planned end of work plus rest duration. Normal pomodoros only.
    OptTimestamp planned_end_of_rest() const;
    /// The timer state of the user above this pomodoro (null when it is out of the tree).
    std::shared_ptr<TimerData> get_timer() const;

    /// Seconds; the planned duration of a normal pomodoro, the measured one of a tracker.
    double get_work_duration(OptTimestamp when = std::nullopt) const;
    /// Seconds of work from its start (up to `when` while running), never below 0.
    double get_elapsed_work_duration(OptTimestamp when = std::nullopt) const;
    /// Seconds of rest from its start (up to `when` while resting), never below 0.
    double get_elapsed_rest_duration(OptTimestamp when = std::nullopt) const;
    /// Seconds left of the current work or rest, never below 0. Normal pomodoros only.
    double remaining_time_in_current_state(OptTimestamp when = std::nullopt) const;
    /// "N/A", "Less than a minute" or "<n> minutes" (n rounded, halves to even).
    QString remaining_minutes_in_current_state_str(OptTimestamp when) const;

    void update_work_duration(double work_duration);
    void update_rest_duration(double rest_duration);
    void start_work(Timestamp when);
    void start_rest(Timestamp when);
    /// Completes the pomodoro; a normal one still in work completes only when `when` is later
    /// than its planned end of rest minus 5 seconds, and is left alone silently before that.
    void seal(Timestamp when);
    /// Back to "new" (normal pomodoros in work or rest), ending the work item's interval.
    void void_(Timestamp when);
    /// Adds an interruption dated `when`, whatever the state.
    std::shared_ptr<Interruption> add_interruption(std::optional<QString> reason,
                                                   std::optional<TimeSpan> duration, bool void_,
                                                   Timestamp when);

    /// The pomodoro's uid and its interruptions' are always masked: they are random.
    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    Params to_dict() const override;
    /// "[ ]", "[#]", "[v]" when planned; "( )", "(#)", "(v)" when not.
    QString to_text() const override;

private:
    void require_normal_for_rest() const;
    std::shared_ptr<Workitem> workitem_or_fail() const;

    bool _is_planned;
    PomodoroState _state;
    PomodoroType _type;
    double _work_duration;
    double _rest_duration;
    PackedOptTimestamp _date_work_started;
    PackedOptTimestamp _date_rest_started;
    PackedOptTimestamp _date_completed;
};

} // namespace lw
