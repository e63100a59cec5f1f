#pragma once

#include "lw/core/commands/abstract_strategy.h"

#include <optional>

namespace lw {

/// Appends pomodoros of one type ("normal", the default, "tracker" or "counter") to a work item
/// of the issuer. Normal ones take the default work and rest durations of the settings in force
/// when the command runs; the others get 0 and 0. Parameters: the work-item uid, the count,
/// optionally the type. Logged as "AddPomodoro".
///
/// A work item holds at most `MAX_POMODOROS`: a larger count is refused when the command is
/// built (one line of a data file must not make a start allocate without end), and one that
/// would take the work item past the bound when it runs.
class AddPomodoroStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<AddPomodoroStrategy> CLASS_NAME{u"AddPomodoroStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }
    static constexpr qint64 MAX_POMODOROS = 1000;

    AddPomodoroStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                        const QStringList& params, const SettingsPtr& settings,
                        const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    qint64 _num_pomodoros = 0;
    QString _type;
};

/// Removes the given number of startable pomodoros from a work item of the issuer, the last ones
/// first, passing over the others; all that was asked or nothing. Parameters: the work-item
/// uid and the count. Logged as "RemovePomodoro".
class RemovePomodoroStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RemovePomodoroStrategy> CLASS_NAME{u"RemovePomodoroStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    RemovePomodoroStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    qint64 _num_pomodoros = 0;
};

/// Records an interruption (a reason, optionally a duration in seconds) on the running pomodoro
/// of a work item of the issuer; the pomodoro keeps running. Parameters: the work-item uid,
/// the reason, optionally the duration. Logged as "AddInterruption".
class AddInterruptionStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<AddInterruptionStrategy> CLASS_NAME{u"AddInterruptionStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    AddInterruptionStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                            const QStringList& params, const SettingsPtr& settings,
                            const Value& carry = Value());

    const QString& get_workitem_uid() const { return _workitem_uid; }
    const QString& get_reason() const { return _reason; }
    const std::optional<TimeSpan>& get_duration() const { return _duration; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _workitem_uid;
    QString _reason;
    std::optional<TimeSpan> _duration;
};

} // namespace lw
