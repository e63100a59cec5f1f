#pragma once

#include "lw/core/base/value.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QString>

#include <memory>

namespace lw {

class EventSourceHolder;
class Pomodoro;
class PomodoroTimer;
class TimerData;
class Workitem;

/// The display modes of a timer view, and the tick mode of tracker pomodoros (never stored).
namespace timer_mode {
inline const QString UNDEFINED = QStringLiteral("undefined");
inline const QString IDLE = QStringLiteral("idle");
inline const QString WORKING = QStringLiteral("working");
inline const QString RESTING = QStringLiteral("resting");
inline const QString LONG_RESTING = QStringLiteral("long-resting");
inline const QString READY = QStringLiteral("ready");
inline const QString TRACKING = QStringLiteral("tracking");
} // namespace timer_mode

/// The platform-free base of every view of the running pomodoro (the focus pane, the tray icon,
/// the rest screen). It follows the `PomodoroTimer` (ticks, end-of-work notification), the
/// source holder (source changes) and the current source (timer and work-item events), keeps one
/// display mode, refuses mode changes that cannot happen, remembers the work item the view may
/// offer to continue, and turns each tick into ready-made texts and values. A view overrides the
/// three hooks `tick`, `work_ending` and `mode_changed` and reads `_mode`, `_continue_workitem`
/// and `_last_pomodoro`.
///
/// Every handler reads the timer state afresh through `timer()`; none caches it. Handlers that
/// were already handed to an invoker when the display was killed or destroyed do nothing; a
/// destroyed display's subscriptions end with its anchor.
class AbstractTimerDisplay : public Anchored {
public:
    /// Starts in "undefined" without calling a hook. `timer` may be null (a passive preview),
    /// and so may `source_holder`.
    AbstractTimerDisplay(std::shared_ptr<PomodoroTimer> timer,
                         std::shared_ptr<EventSourceHolder> source_holder);
    virtual ~AbstractTimerDisplay();
    AbstractTimerDisplay(const AbstractTimerDisplay&) = delete;
    AbstractTimerDisplay& operator=(const AbstractTimerDisplay&) = delete;

    /// The current user's timer state in the holder's current source, resolved on every call; a
    /// LookupError when there is no holder or no source.
    std::shared_ptr<TimerData> timer() const;
    /// Catches up a display made after its source started; call it only while the holder has a
    /// current source.
    void initialized();
    /// Detaches the display from the timer, the holder and the current source, once: no hook
    /// reaches it afterwards, and a second call does nothing. The mode and the fields stay.
    void kill();
    /// Whether `kill` has been called: the one "killed" state of every display.
    bool is_killed() const { return _killed; }

    const QString& mode() const { return _mode; }

    // --- Hooks for the views; the base does nothing ---

    /// Every tick while a pomodoro runs, and at once on entering "working", "resting" or
    /// "long-resting". Values in seconds; a maximum of 0 marks an open-ended count.
    virtual void tick(const std::shared_ptr<Pomodoro>& pomodoro, const QString& state_text,
                      double my_value, double my_max, const QString& mode);
    /// Each end-of-work notification, with the pomodoro that runs then (null once idle).
    virtual void work_ending(const std::shared_ptr<Pomodoro>& pomodoro);
    /// Once per accepted change, `_mode` already holding the new mode.
    virtual void mode_changed(const QString& old_mode, const QString& new_mode);
    /// The name in the mode-change debug line (the desktop views answer their object name).
    virtual QString display_name() const = 0;

protected:
    /// An Error "Encountered impossible timer mode change from <old> to <new>" for a refused
    /// change, leaving everything as it was.
    void _set_mode(const QString& mode);
    /// Hands the view the values of the moment; a view may call it to refresh at once.
    void _on_tick();
    void _on_notification();
    void _on_source_changed(const QString& event, const SourcePtr& source);
    void _on_timer_initialized();
    void _on_work_start(const std::shared_ptr<TimerData>& timer);
    void _on_work_complete(const std::shared_ptr<Pomodoro>& pomodoro);
    void _on_rest_complete(const std::shared_ptr<Pomodoro>& pomodoro);
    void _on_workitem_complete_or_delete(const std::shared_ptr<Workitem>& workitem);
    void _on_pomodoro_remove(const std::shared_ptr<Workitem>& workitem);
    /// Takes the mode from the timer as it stands, as at the end of a replay. The timer handlers
    /// run later than their commands, possibly after later ones too (another program's lines
    /// read in one batch): one that finds the timer past its event follows the timer instead.
    void _follow_timer();

    std::shared_ptr<EventSourceHolder> _source_holder;
    std::shared_ptr<PomodoroTimer> _timer;
    std::shared_ptr<Workitem> _continue_workitem;
    std::shared_ptr<Pomodoro> _last_pomodoro;
    QString _mode;

    /// The current source when its tree may be read (null while there is none or it loads).
    SourcePtr _readable_source() const;
    /// Run once by the first `kill`, after the base has detached: a view ends what it subscribed
    /// to or holds itself.
    virtual void _on_kill() {}

private:
    Handler _handler(const QString& name, std::function<void(const Params&)> fn);

    bool _killed = false;
};

} // namespace lw
