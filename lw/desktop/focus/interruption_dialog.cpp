/*
 * Asks for a reason over a running pomodoro and checks that the answer still belongs to it. The
 * constructor records the source and what identifies the pomodoro, then listens for completions;
 * Ok compares that record with what runs now before it accepts. A completion event and a failed
 * comparison both lead to the too-late state, and nothing here leads out of it. Hiding the dialog
 * ends the subscription. The function ask_reason makes one such dialog per question and passes the
 * answer on once it is accepted.
 */
#include "lw/desktop/focus/interruption_dialog.h"

#include "lw/core/base/log.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.desktop.interruption_dialog"));
    return logger;
}

// Subscribing and unsubscribing must use the same owner and this same name: the handler given to
// unsubscribe has an empty function, so nothing else could match the two.
const QString HANDLER_NAME = QStringLiteral("_on_pomodoro_complete");

bool is_readable(const SourcePtr& source) {
    if (!source)
        return false;
    const SourceState state = source->get_state();
    // A source in one of these two states counts as having no running pomodoro, and its data is
    // not touched.
    return state != SourceState::NotStarted && state != SourceState::Loading;
}

QString role_name(QDialogButtonBox::ButtonRole role) {
    switch (role) {
    case QDialogButtonBox::AcceptRole:
        return QStringLiteral("AcceptRole");
    case QDialogButtonBox::RejectRole:
        return QStringLiteral("RejectRole");
    default:
        return QString::number(int(role));
    }
}

} // namespace

InterruptionDialog::InterruptionDialog(QWidget* parent,
                                       std::shared_ptr<EventSourceHolder> source_holder,
                                       const QString& window_title, const QString& label_text,
                                       const QString& placeholder_text)
    : QDialog(parent), _source_holder(std::move(source_holder)) {
    const SourcePtr source = _source_holder ? _source_holder->get_source() : nullptr;
    // Held weakly, so an open dialog does not keep a replaced source alive; the local pointer
    // holds it while the constructor runs.
    _source = source;
    // Without a target the dialog still opens, but pressing Ok then turns it too late.
    if (const std::optional<Target> target = _running_target(source)) {
        _target = *target;
        _has_target = true;
    }
    setWindowTitle(window_title);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label_text, this));
    _reason = new QLineEdit(this);
    _reason->setPlaceholderText(placeholder_text);
    layout->addWidget(_reason);
    _warning = new QLabel(QStringLiteral("Too late, the pomodoro has just finished."), this);
    _warning->setObjectName(QStringLiteral("warning"));
    _warning->hide();
    layout->addWidget(_warning);
    _buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Buttons are handled here by role, and the box's own accepted signal is left unconnected, so
    // Ok cannot close the dialog without the check in _on_action.
    connect(_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        run_guarded([&] { _on_action(_buttons->buttonRole(button)); });
    });
    layout->addWidget(_buttons);

    if (source) {
        source->on(events::AfterPomodoroComplete,
                   Handler::method(this, HANDLER_NAME,
                                   [this](const Params&) { _on_pomodoro_complete(); }));
        _subscribed = true;
        log().debug(QStringLiteral("Subscribed to AfterPomodoroComplete"));
    }
}

QString InterruptionDialog::get_reason() const {
    return _reason->text();
}

std::optional<InterruptionDialog::Target>
InterruptionDialog::_running_target(const SourcePtr& source) {
    if (!is_readable(source))
        return std::nullopt;
    const std::shared_ptr<TimerData> timer = source->get_data()->get_current_user()->get_timer();
    const std::shared_ptr<Pomodoro> pomodoro = timer->get_running_pomodoro();
    const std::shared_ptr<Workitem> workitem = pomodoro ? pomodoro->get_parent() : nullptr;
    if (!workitem)
        return std::nullopt;
    return Target{workitem->get_uid(), pomodoro->get_uid(), pomodoro->get_work_start_date()};
}

bool InterruptionDialog::_target_still_running() const {
    if (!_has_target)
        return false;
    const SourcePtr source = _source.lock();
    // A source that is alive but no longer the holder's current one fails too, even if the same
    // pomodoro still runs in it.
    if (!source || !_source_holder || _source_holder->get_source() != source)
        return false;
    const std::optional<Target> now = _running_target(source);
    // The start time counts as well as the uids: a pomodoro with the same uid whose work started
    // at 10:05 instead of 10:00 is another run and does not match.
    return now && now->workitem_uid == _target.workitem_uid &&
           now->pomodoro_uid == _target.pomodoro_uid && now->work_started == _target.work_started;
}

void InterruptionDialog::_on_action(QDialogButtonBox::ButtonRole role) {
    log().debug(QStringLiteral("Closing Interruption dialog with role %1").arg(role_name(role)));
    // Tested first, so Cancel closes the dialog in the too-late state as well.
    if (role != QDialogButtonBox::AcceptRole) {
        reject();
        return;
    }
    if (_too_late)
        return;
    // The pomodoro may have been voided, completed or replaced since the dialog opened; the
    // reason belongs to that one pomodoro only.
    if (!_target_still_running()) {
        log().debug(QStringLiteral("The pomodoro of the dialog no longer runs"));
        _show_too_late();
        return;
    }
    accept();
}

void InterruptionDialog::_on_pomodoro_complete() {
    log().debug(QStringLiteral("Received AfterPomodoroComplete"));
    _show_too_late();
}

void InterruptionDialog::_show_too_late() {
    // May run twice, for instance on a completion that follows a refused Ok; repeating the steps
    // changes nothing.
    _too_late = true;
    _warning->show();
    _buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void InterruptionDialog::_unsubscribe() {
    if (!_subscribed)
        return;
    // Cleared before the call, so a later hide does not unsubscribe a second time.
    _subscribed = false;
    if (const SourcePtr source = _source.lock())
        source->unsubscribe(Handler::method(this, HANDLER_NAME, Handler::Fn()));
    log().debug(QStringLiteral("Unsubscribed from AfterPomodoroComplete"));
}

void InterruptionDialog::hideEvent(QHideEvent* event) {
    run_guarded([this] { _unsubscribe(); });
    QDialog::hideEvent(event);
}

void ask_reason(QWidget* parent, const std::shared_ptr<EventSourceHolder>& source_holder,
                const ReasonQuestion& question,
                std::function<void(const ReasonAnswer&)> on_accepted) {
    auto* dialog = new InterruptionDialog(parent, source_holder, question.window_title,
                                          question.label_text, question.placeholder_text);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is also the connection's context, so the captured pointer is not used once the
    // dialog is gone. QDialog hides itself before it sends accepted, so the subscription has
    // already ended when on_accepted runs.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, on_accepted = std::move(on_accepted)] {
                         run_guarded([&] {
                             on_accepted({dialog->get_reason(), dialog->get_source(),
                                          dialog->get_workitem_uid()});
                         });
                     });
    // Returns at once, without waiting for the answer; the reason arrives through the accepted
    // signal.
    dialog->open();
}

} // namespace lw
