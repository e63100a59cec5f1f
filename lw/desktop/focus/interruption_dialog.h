#pragma once

#include "lw/core/base/timestamp.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/qt/focus/reason_question.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace lw {

class EventSourceHolder;

/// Asks for the optional reason of a void or an interruption over the running pomodoro: the
/// caller's text, a one-line entry, Ok and Cancel.
///
/// The dialog is bound to the pomodoro that runs when it opens: the current user's running
/// pomodoro in the holder's current source, with its uid and work-start time. Ok accepts only
/// while that very pomodoro still runs in that source and the source is still the holder's
/// current one; otherwise the dialog turns "too late": it shows "Too late, the pomodoro has just
/// finished.", disables Ok and can only be cancelled. It also turns too late by itself on any
/// AfterPomodoroComplete of the source while it is shown, and stops listening at its first hide.
///
/// The caller acts on `accepted`, reading `get_reason()`, `get_source()` and
/// `get_workitem_uid()`; a dialog made per request may be deleted on close: its anchor drops the
/// handler calls posted before.
class InterruptionDialog : public QDialog {
    Q_OBJECT

public:
    InterruptionDialog(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder,
                       const QString& window_title, const QString& label_text,
                       const QString& placeholder_text);

    /// The reason as typed; the empty text when nothing was typed.
    QString get_reason() const;
    /// The source that the dialog was opened over (null once it is gone).
    SourcePtr get_source() const { return _source.lock(); }
    /// The work item of the pomodoro that the dialog was opened over; empty when none ran.
    const QString& get_workitem_uid() const { return _target.workitem_uid; }
    /// Whether the dialog refuses Ok.
    bool is_too_late() const { return _too_late; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    /// What identifies the pomodoro that the dialog was opened over.
    struct Target {
        QString workitem_uid;
        QString pomodoro_uid;
        OptTimestamp work_started;
    };

    void _on_pomodoro_complete();
    void _on_action(QDialogButtonBox::ButtonRole role);
    void _show_too_late();
    void _unsubscribe();
    /// The running pomodoro of the current user in `source`, as a target; none when the tree may
    /// not be read or nothing runs.
    static std::optional<Target> _running_target(const SourcePtr& source);
    bool _target_still_running() const;

    std::shared_ptr<EventSourceHolder> _source_holder;
    std::weak_ptr<AbstractEventSource> _source;
    Target _target;
    bool _has_target = false;
    bool _subscribed = false;
    bool _too_late = false;
    QLineEdit* _reason;
    QLabel* _warning;
    QDialogButtonBox* _buttons;
};

/// Asks through a new dialog that is deleted when it closes (an `AskReason` of the focus pane):
/// `on_accepted` gets the reason, read before the dialog goes, with the dialog's source and
/// work item.
void ask_reason(QWidget* parent, const std::shared_ptr<EventSourceHolder>& source_holder,
                const ReasonQuestion& question,
                std::function<void(const ReasonAnswer&)> on_accepted);

} // namespace lw
