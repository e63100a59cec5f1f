#pragma once

#include "lw/core/commands/abstract_strategy.h"

#include <memory>

namespace lw {

class TimerData;
class Workitem;

/// Starts work on a work item: its first startable pomodoro that can hold work (a counter
/// cannot) goes into work, the work item starts when it is new, and the issuer's timer goes
/// into work. Parameters: the work-item uid, then optionally the work and the rest duration in
/// seconds (an empty or missing work duration makes both 0; the rest is read only after a work
/// duration, and 0 means an open-ended long break). The durations apply to normal pomodoros
/// only. Logged as "StartTimer".
class StartTimerStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<StartTimerStrategy> CLASS_NAME{u"StartTimerStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    StartTimerStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                       const QStringList& params, const SettingsPtr& settings,
                       const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    double get_work_duration() const { return _work_duration; }
    double get_rest_duration() const { return _rest_duration; }
    bool requires_sealing() const override { return true; }
    /// The issuer's work item `uid` from the first of the issuer's backlogs that holds it;
    /// fails when it is sealed and `fail_if_sealed`, or when there is none and
    /// `fail_if_not_found` (else null).
    std::shared_ptr<Workitem> get_workitem(Tenant& data, const QString& uid,
                                           bool fail_if_not_found = true,
                                           bool fail_if_sealed = false) const;
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    /// `get_workitem` for an issuer already found.
    std::shared_ptr<Workitem> _workitem_of(const User& user, const QString& uid,
                                           bool fail_if_not_found, bool fail_if_sealed) const;

    QString _workitem_uid;
    double _work_duration = 0.0;
    double _rest_duration = 0.0;
};

/// Stops the issuer's timer at once: a normal pomodoro in work, or in a rest longer than 0, is
/// voided (back to new); a long break or a tracker is completed. The timer goes idle. No
/// parameters (any are ignored). Logged as "StopTimer".
class StopTimerStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<StopTimerStrategy> CLASS_NAME{u"StopTimerStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;

    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;
};

/// The ring of the issuer's timer at the planned end of a phase: the end of work moves the
/// normal pomodoro and the timer into rest, the end of rest completes the pomodoro and idles
/// the timer. Run unpersisted by the pomodoro timer and by the event source's sealing, at the
/// planned time; never registered, never logged.
class TimerRingInternalStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<TimerRingInternalStrategy> CLASS_NAME{u"TimerRingInternalStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;

    /// Rings the issuer's timer.
    void execute(const EmitFn& emit_event, Tenant& data) override;
    /// The ring of `timer` at `when`, as `execute` rings it, for a caller that has the timer at
    /// hand and needs no command object (the automatic rings of a replay); `seq` names the ring
    /// in errors, `carry` goes with its events.
    static void ring(const EmitFn& emit_event, const std::shared_ptr<TimerData>& timer, qint64 seq,
                     const Timestamp& when, const Value& carry);
};

/// A start of older data files: runs StartTimer with the work duration (required) and the rest
/// duration, which is the third parameter when the list holds exactly three, else the settings
/// table's default rest duration (never the user's current value, so a replay does not depend
/// on today's settings). Logged as "StartWork".
class StartWorkStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<StartWorkStrategy> CLASS_NAME{u"StartWorkStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    StartWorkStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                      const QStringList& params, const SettingsPtr& settings,
                      const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    double get_work_duration() const { return _work_duration; }
    double get_rest_duration() const { return _rest_duration; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    double _work_duration = 0.0;
    double _rest_duration = 0.0;
};

/// A void of older data files: records the interruption "Pomodoro voided" on the work item's
/// running pomodoro, then stops the timer. Parameter: the work-item uid. Logged as
/// "VoidPomodoro".
class VoidPomodoroStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<VoidPomodoroStrategy> CLASS_NAME{u"VoidPomodoroStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    VoidPomodoroStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                         const QStringList& params, const SettingsPtr& settings,
                         const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
};

/// The end of tracking of older data files: stops the timer. No parameters. Logged as
/// "FinishTracking".
class FinishTrackingStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<FinishTrackingStrategy> CLASS_NAME{u"FinishTrackingStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;

    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;
};

} // namespace lw
