#pragma once

#include "lw/core/base/value.h"
#include "lw/core/events/anchor.h"
#include "lw/qt/adapters/info_overlay.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

class QAbstractItemView;
class QWidget;

namespace lw {

class AbstractEventSource;
class AbstractSettings;
class EventSourceHolder;
class QtTimer;

// Where the tour's bubbles point. The rectangles are Qt's, with inclusive right and bottom
// edges; the points are in the same coordinates, before mapping to the screen.

/// In a list cell: `x` of the way across (rounded, halves to even), 5 px inside the top edge
/// for a bubble above (`Down`), 5 px below the last row otherwise.
QPoint cell_point(const QRect& cell, double x, OverlayArrow arrow);
/// At a toolbar button: its centre's column, on its top edge for a bubble above (`Down`), on
/// its bottom edge otherwise.
QPoint toolbar_point(const QRect& button, OverlayArrow arrow);
/// Under the timer dial: the centre's column, 10 px below its bottom edge.
QPoint dial_point(const QRect& dial);
/// `cell_point` of the cell (`row`, `col`) of the view's model, mapped to the screen through the
/// view itself (not its viewport). A cell that does not exist gives the empty rectangle.
QPoint _get_row_position(const QAbstractItemView* widget, double x, int row, int col,
                         OverlayArrow arrow);

/// The number of ended attempts at a pomodoro in the source: each finished pomodoro and each
/// void (an interruption that voided its pomodoro, which went back to new and can be started
/// again). 1 means the user has just ended a first attempt, more that they have ended another.
/// Interruptions that voided nothing do not count.
int count_ended_attempts(const AbstractEventSource& source);

/// The guided tour: eleven steps, each tied to one event of the current source. While a step is
/// pending its event shows a numbered bubble ("1 / 11" to "11 / 11") at the part of the main
/// window to use next; the step is recorded when that bubble closes, and the tour switches
/// itself off once all eleven are. Progress survives restarts in two settings:
/// `Application.show_tutorial` ("True" while the tour is on) and
/// `Application.completed_tutorial_steps` (the recorded event names, joined by commas).
///
/// The tour follows the current source across swaps through the holder's last-tier events.
/// Its subscriptions end when it is destroyed, and so do the callbacks of its bubbles and its
/// delay timers. Everything runs on the GUI thread.
class Tutorial : public Anchored {
public:
    /// Records the step of the triggering event (`complete`) or switches the tour off (`skip`).
    using Callback = std::function<void()>;
    using StepHandler = void (Tutorial::*)(const Callback& complete, const Callback& skip,
                                           const Params& params);

    /// Subscribes to the settings' changes; when the tour is on, also to the holder and to its
    /// current source, running the first step at once when that source has already run or
    /// replayed a command.
    Tutorial(std::shared_ptr<EventSourceHolder> source_holder,
             std::shared_ptr<AbstractSettings> settings, QWidget* main_window,
             QWidget* focus_window);
    ~Tutorial();
    Tutorial(const Tutorial&) = delete;
    Tutorial& operator=(const Tutorial&) = delete;

    // --- Lifecycle and progress (called through the subscriptions) ---

    void _subscribe();
    void _unsubscribe();
    /// The dispatcher of the eleven step events: runs the step's handler while it is pending.
    void _on_event(const Params& params);
    void _on_setting_changed(const Params& params);
    /// Adds `step` to the progress setting (one `set`); all eleven switch the tour off.
    void _mark_completed(const QString& step);
    bool _is_to_complete(const QString& step) const;
    void _before_source_changed(const Params& params);
    void _after_source_changed(const Params& params);
    /// The recorded steps: the stored ones, then those recorded here whose write has not come
    /// back yet.
    QStringList _completed_steps() const;
    /// The bubble-8 delay timers that have not fired yet.
    qsizetype _pending_delays() const { return qsizetype(_delay_timers.size()); }

    // --- The steps ---

    /// The point at the button of `action_name` in its list's toolbar, on the screen; none when
    /// the main window holds no such toolbar or button.
    std::optional<QPoint> _get_toolbar_button_position(const QString& action_name,
                                                       OverlayArrow arrow) const;

    void _on_messages(const Callback& complete, const Callback& skip, const Params& params);
    void _on_backlog_create(const Callback& complete, const Callback& skip, const Params& params);
    void _on_backlog_rename(const Callback& complete, const Callback& skip, const Params& params);
    void _on_workitem_create(const Callback& complete, const Callback& skip, const Params& params);
    void _on_workitem_rename(const Callback& complete, const Callback& skip, const Params& params);
    void _on_pomodoro_add(const Callback& complete, const Callback& skip, const Params& params);
    void _on_pomodoro_remove(const Callback& complete, const Callback& skip, const Params& params);
    /// Arms a 100 ms one-shot timer; bubble 8 shows when it fires.
    void _on_pomodoro_work_start(const Callback& complete, const Callback& skip,
                                 const Params& params);
    void _on_pomodoro_complete(const Callback& complete, const Callback& skip,
                               const Params& params);
    void _on_workitem_complete(const Callback& complete, const Callback& skip,
                               const Params& params);

private:
    void _show_work_start_bubble(const Callback& complete, const Callback& skip);
    /// A bubble of the main window at the toolbar button of `action_id`.
    void _show_at_button(const QString& text, const QString& action_id, OverlayArrow arrow,
                         const Callback& complete, const Callback& skip) const;
    /// A bubble of the main window at column `col` of the first row of a list; none when the
    /// window holds no list of that name.
    void _show_at_cell(const QString& text, const QString& table, double x, int col,
                       OverlayArrow arrow, const Callback& on_close, const Callback& skip,
                       bool is_last = false) const;

    std::shared_ptr<EventSourceHolder> _source_holder;
    std::shared_ptr<AbstractSettings> _settings;
    QWidget* _main_window;
    QWidget* _focus_window;
    QList<std::pair<QString, StepHandler>> _steps;
    /// Steps recorded here whose settings write has not come back: the desktop store writes on
    /// a later turn of the event loop, and a second step recorded before then must not read the
    /// list without the first.
    QStringList _unconfirmed;
    std::list<std::shared_ptr<QtTimer>> _delay_timers;
};

} // namespace lw
