#pragma once

#include "lw/core/domain/abstract_categorized_data_container.h"
#include "lw/core/workitems/interval.h"

#include <QRegularExpression>
#include <QSet>

namespace lw {

class Backlog;
class Pomodoro;
enum class PomodoroType : quint8; // pomodoro.h

/// The tag pattern of work-item names: a "#" and a run of Unicode letters, numbers and
/// underscores (the characters that `sanitize_tag` keeps, plus the underscore).
extern const QRegularExpression TAG_REGEX;

/// One task of a backlog: a named container of pomodoros with the states "new", "running",
/// "finished" and "canceled", its work dates, its categories, the #tags of its name and the
/// list of its work intervals. Every transition takes its time from the caller; the commands
/// stamp the last-modified dates.
class Workitem : public AbstractCategorizedDataContainer<Pomodoro> {
public:
    static constexpr ClassName<Workitem> CLASS_NAME{u"Workitem"};
    QString class_name() const override { return CLASS_NAME.text(); }

    Workitem(QString name, QString uid, const std::shared_ptr<Backlog>& backlog,
             Timestamp create_date, CategorySet initial_categories);
    ~Workitem() override;

    std::shared_ptr<Backlog> get_parent() const;

    /// State "running", start date `when`, and the backlog keeps the earliest start.
    void start(Timestamp when);
    /// State "finished" or "canceled" with end date `when`; a ValueError
    /// "Invalid workitem state: <target>" for any other target.
    void seal(const QString& target_state, Timestamp when);
    /// Back from a sealed state to "running" (when it has intervals) or "new"; a ValueError
    /// "Invalid workitem state: <state>" when it is not sealed.
    void restore();

    /// Adds `num_pomodoros` new pomodoros numbered after the ones held, planned unless the
    /// work item is running.
    void add_pomodoro(int num_pomodoros, double default_work_duration, double default_rest_duration,
                      const QString& type_, Timestamp when);
    /// The same for a type already named.
    void add_pomodoro(int num_pomodoros, double default_work_duration, double default_rest_duration,
                      PomodoroType type_, Timestamp when);
    /// A LookupError when the work item does not hold the pomodoro.
    void remove_pomodoro(const Pomodoro& pomodoro);

    void add_interval(Timestamp start, double work_duration, double rest_duration);
    /// Ends the most recently opened interval; a LookupError when there is none.
    void end_interval(Timestamp when);
    const QList<Interval>& get_intervals() const { return _intervals; }

    /// "new", "running", "finished" or "canceled".
    const QString& get_state() const;
    bool is_running() const { return _state == State::Running; }
    bool is_sealed() const;
    std::shared_ptr<Pomodoro> get_running_pomodoro() const;
    bool has_running_pomodoro() const { return get_running_pomodoro() != nullptr; }
    bool is_startable() const;
    /// The pomodoros still in state "new", in order.
    QList<std::shared_ptr<Pomodoro>> get_incomplete_pomodoros() const;
    bool is_tracker() const;
    bool is_planned() const;
    OptTimestamp get_work_start_date() const { return _date_work_started; }
    OptTimestamp get_work_end_date() const { return _date_work_ended; }
    /// The lower-cased tag words of the name.
    QSet<QString> get_tags() const;
    /// The same words, each once, sorted (no hash set: a name holds a tag or two).
    QStringList get_sorted_tags() const;
    /// The name with white space collapsed, shortened to 60 code points with "...".
    QString get_display_name() const;
    /// The same at 30 code points.
    QString get_short_display_name() const;
    /// The summed elapsed work of the pomodoros (up to the clock's now for running ones),
    /// rounded to whole seconds, halves to even. A voided pomodoro adds nothing.
    TimeSpan get_total_elapsed_time() const;

    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    Params to_dict() const override;
    /// " - [<mark>] <name> <pomodoros>".
    QString to_text() const override;

private:
    /// Kept as a small number (a replay makes work items by the ten thousand) and named by
    /// `get_state()`.
    enum class State : quint8 { New, Running, Finished, Canceled };

    State _state = State::New;
    PackedOptTimestamp _date_work_started;
    PackedOptTimestamp _date_work_ended;
    QList<Interval> _intervals;
};

} // namespace lw
