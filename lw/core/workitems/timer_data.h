#pragma once

#include "lw/core/domain/abstract_data_item.h"

#include <QDate>

namespace lw {

class Pomodoro;
class User;
class Workitem;

/// The state of one user's pomodoro timer: idle, work or rest, the running pomodoro (held
/// weakly: the work item owns it), the planned and remaining time of the current period, the
/// next ring, and the pomodoros counted in the current series of the local day. Transitions
/// take their time from the caller and stamp the timer and its ancestors.
class TimerData : public AbstractDataItem {
public:
    static constexpr ClassName<TimerData> CLASS_NAME{u"TimerData"};
    QString class_name() const override { return CLASS_NAME.text(); }

    TimerData(const std::shared_ptr<User>& user, Timestamp create_date);
    ~TimerData() override;

    std::shared_ptr<User> get_parent() const;
    std::shared_ptr<Pomodoro> get_running_pomodoro() const { return _pomodoro.lock(); }
    std::shared_ptr<Workitem> get_running_workitem() const;
    /// "idle", "work" or "rest".
    const QString& get_state() const;

    /// The transitions stamp the timer and every item above it with `when` (`item_updated`).
    void idle(OptTimestamp when = std::nullopt);
    void work(const std::shared_ptr<Pomodoro>& pomodoro, double work_duration,
              OptTimestamp when = std::nullopt);
    /// Rest after the pomodoro of the last `work`; an Error, before anything changes, when the
    /// timer holds no pomodoro.
    void rest(double rest_duration, OptTimestamp when = std::nullopt);

    bool is_working() const { return _state == State::Work; }
    bool is_resting() const { return _state == State::Rest; }
    bool is_idling() const { return _state == State::Idle; }
    bool is_ticking() const { return !is_idling(); }
    double get_planned_duration() const { return _planned_duration; }
    double get_remaining_duration() const { return _remaining_duration; }
    OptTimestamp get_last_state_change() const { return _last_state_change; }
    OptTimestamp get_next_state_change() const { return _next_state_change; }
    /// Recomputes the remaining time up to the next ring (when one is planned) and stamps.
    void update_remaining_duration(OptTimestamp when);
    /// "MM:SS" of the remaining time, truncated; minutes are not capped.
    QString format_remaining_duration() const;
    /// "H:MM:SS" (with days) of the pomodoro's elapsed work, or "N/A" without a pomodoro.
    QString format_elapsed_work_duration(OptTimestamp when = std::nullopt) const;
    QString format_elapsed_rest_duration(OptTimestamp when = std::nullopt) const;
    /// The series count, after restarting the series when the local date moved on.
    int get_pomodoro_in_series();
    /// The local calendar day of the current series.
    QDate get_series_date() const { return _last_date; }

    Params to_dict() const override;
    QString to_text() const override;

private:
    void _refresh_today(OptTimestamp when = std::nullopt);

    /// Asked before every command of a replay, so kept as a number and named on demand.
    enum class State : quint8 { Idle, Work, Rest };
    State _state = State::Idle;
    std::weak_ptr<Pomodoro> _pomodoro;
    double _planned_duration = 0;
    double _remaining_duration = 0;
    OptTimestamp _last_state_change;
    OptTimestamp _next_state_change;
    QDate _last_date;
    int _pomodoro_in_series = 0;
};

} // namespace lw
