/*
 * Draws a pane that mirrors a pomodoro timer and turns clicks on it into commands. Timer
 * notifications arrive in tick and mode_changed, which rewrite the labels, the dial and the state
 * of shared QActions; buttons follow those actions, so changing an action is enough to show or
 * hide its button. Voiding, interrupting and stopping execute strategies on the event source
 * instead of altering the pane directly. set_flavor builds the dial that the other methods use
 * without a null check, so the constructor runs it before subscribing to settings changes.
 */
#include "lw/qt/focus/focus_widget.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/focus/complete_item.h"
#include "lw/qt/render/timer_widget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace lw {
namespace {

// Constructed on first use, so it does not depend on the initialization order of statics in other
// translation units.
const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.focus_widget"));
    return logger;
}

namespace focus_ids = action_ids::focus;
namespace window_ids = action_ids::window;

const QString CLASSIC = QStringLiteral("classic");
// Boolean settings are stored and compared as text, and the comparison is case-sensitive: "true"
// would count as off.
const QString TRUE_TEXT = QStringLiteral("True");
const QString FALSE_TEXT = QStringLiteral("False");

// A missing name raises LookupError instead of giving an empty string, from which QColor would
// silently make an invalid colour.
QString theme_variable(const QHash<QString, QString>& variables, const QString& name) {
    const auto it = variables.constFind(name);
    if (it == variables.cend())
        throw LookupError(QStringLiteral("The theme has no variable %1").arg(name));
    return *it;
}

// QAction reads an ampersand in its text as a mnemonic marker, so a name such as "R&D" has to be
// escaped to keep its ampersand on the button.
QString next_pomodoro_text(const Workitem& item) {
    return QStringLiteral("Next Pomodoro (") +
           text::escape_mnemonic(item.get_short_display_name()) + u')';
}

// Picks the controls that apply: true leads to Finish Tracking, false to Void and Interruption.
// mode_changed and _timer_clicked both ask here, which keeps the buttons and the menu in
// agreement.
bool stops_rather_than_voids(const Pomodoro& pomodoro) {
    return pomodoro.get_type() == POMODORO_TYPE_TRACKER || pomodoro.is_long_break();
}

// Keeps three cases apart: an absent key gives nullopt, which lets the caller fall back to the
// stored setting; a key holding none gives an empty string, which counts as off; anything else
// gives its text.
std::optional<QString> optional_text(const Params& values, const QString& key) {
    if (!values.contains(key))
        return std::nullopt;
    const Value& value = values.at(key);
    return value.is_none() ? QString() : value.to_string();
}

} // namespace

// The labels have to exist before set_flavor runs, because that call ends in mode_changed, which
// writes to them. The settings subscription comes last, so its handler can rely on a finished
// dial.
FocusWidget::FocusWidget(QWidget* parent, AbstractApplication* application,
                         std::shared_ptr<PomodoroTimer> timer,
                         std::shared_ptr<EventSourceHolder> source_holder,
                         std::shared_ptr<AbstractSettings> settings, Actions* actions,
                         const QString& flavor, bool readonly, AskReason ask_reason)
    : QWidget(parent), AbstractTimerDisplay(std::move(timer), std::move(source_holder)),
      _settings(std::move(settings)), _actions(actions), _application(application),
      _ask_reason(std::move(ask_reason)), _border_color(QStringLiteral("#000000")),
      _readonly(readonly) {
    _apply_size_policy();
    setObjectName(QStringLiteral("focus"));
    _focus_layout = new QHBoxLayout(this);
    _focus_layout->setObjectName(QStringLiteral("focus_layout"));
    _focus_layout->setContentsMargins(15, 10, 15, 10);
    _focus_layout->setSpacing(0);

    auto* text_layout = new QVBoxLayout();
    text_layout->setObjectName(QStringLiteral("text_layout"));
    _focus_layout->addLayout(text_layout);
    text_layout->setContentsMargins(0, 0, 0, 0);
    text_layout->setSpacing(0);
    // Together with the stretch added after the subtext, this centres the two labels vertically.
    text_layout->addStretch();

    _header_text = new QLabel(this);
    _header_text->setObjectName(QStringLiteral("headerText"));
    _header_text->setTextFormat(Qt::PlainText);
    text_layout->addWidget(_header_text);
    _header_text->setText(QStringLiteral("Idle"));
    _header_text->setFont(_application->get_header_font());
    _application->on(events::AfterFontsChanged, _handler(QStringLiteral("_on_fonts_changed"),
                                                         &FocusWidget::_on_fonts_changed));

    _header_subtext = new QLabel(this);
    _header_subtext->setObjectName(QStringLiteral("headerSubtext"));
    // The running work item's name: shown as typed, never read as markup.
    _header_subtext->setTextFormat(Qt::PlainText);
    text_layout->addWidget(_header_subtext);
    _header_subtext->setText(QStringLiteral("Welcome to Larkwell!"));
    text_layout->addStretch();

    set_flavor(flavor);
    eye_candy();
    _settings->on(events::AfterSettingsChanged, _handler(QStringLiteral("_on_setting_changed"),
                                                         &FocusWidget::_on_setting_changed));
}

// Wraps a member function in a handler identified by this pane and a name. The name is repeated in
// _on_kill, so renaming a handler means changing both places.
Handler FocusWidget::_handler(const QString& name, void (FocusWidget::*method)(const Params&)) {
    // A call posted before the pane was killed does nothing when it arrives; one posted before
    // it was deleted is dropped with its anchor.
    return Handler::method(this, name, [this, method](const Params& params) {
        if (!is_killed())
            (this->*method)(params);
    });
}

// The handlers built here carry an empty function: they only name the owner and the subscription
// to end, and are not meant to be called.
void FocusWidget::_on_kill() {
    _settings->unsubscribe(
        Handler::method(this, QStringLiteral("_on_setting_changed"), Handler::Fn()));
    _application->unsubscribe(
        Handler::method(this, QStringLiteral("_on_fonts_changed"), Handler::Fn()));
}

// --- Layout ---

void FocusWidget::_apply_size_policy() {
    // The fixed vertical policy and the equal minimum and maximum heights pin the height, while
    // the width takes whatever the window offers.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setVerticalStretch(0);
    setSizePolicy(policy);
    setMinimumHeight(DISPLAY_HEIGHT);
    setMaximumHeight(DISPLAY_HEIGHT);
}

QLabel* FocusWidget::_initialize_hint_label() {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("headerSubSubtext"));
    // The arrow points right because set_flavor places this label just before the dial in the
    // horizontal layout.
    label->setText(QStringLiteral("Click here \u2192"));
    return label;
}

// Removes what the previous call recorded in _added, builds the widgets of the resolved flavour,
// then reapplies colours, values and mode. On the first call there is no dial yet, so nothing is
// removed and no values are carried over. A widget or spacer added below must also be appended to
// _added, or it would survive the next rebuild.
void FocusWidget::set_flavor(const QString& flavor) {
    const QString resolved = timer_flavor(flavor);
    std::optional<TimerValues> last_values;
    if (_timer_widget) {
        for (const Added& entry : _added) {
            if (auto* const* spacer = std::get_if<QSpacerItem*>(&entry)) {
                _focus_layout->removeItem(*spacer);
                // removeItem hands the spacer back to the caller, and a QSpacerItem is not a
                // QObject, so it has no parent or deleteLater to clean it up.
                delete *spacer;
            } else {
                QWidget* widget = std::get<QWidget*>(entry);
                _focus_layout->removeWidget(widget);
                widget->hide();
                // Deferred deletion lets a widget that is still handling an event finish first;
                // hiding it keeps it off the screen until then.
                widget->deleteLater();
            }
        }
        _added.clear();
        // The label was among the widgets just released. Left set, the pointer would dangle in
        // _on_setting_changed when the new flavour has no hint.
        _hint_label = nullptr;
        // The old dial can still be read here, because deleteLater destroys it only once control
        // is back in the event loop.
        last_values = _timer_widget->get_last_values();
    }

    QWidget* center_button = nullptr;
    if (resolved == CLASSIC) {
        center_button = new QWidget(this);
        center_button->setContentsMargins(0, 0, 0, 0);
        auto* center_button_layout = new QHBoxLayout(center_button);
        center_button_layout->setContentsMargins(0, 0, 0, 0);
        center_button_layout->setSpacing(0);
        // These two can share the dial's centre, since reset disables both and mode_changed
        // enables one and disables the other.
        for (const QString& name : {focus_ids::VOID_POMODORO, focus_ids::FINISH_TRACKING}) {
            QToolButton* button = _create_button(name, center_button);
            center_button_layout->addWidget(button);
            _added.append(button);
        }
    }

    _timer_widget = new TimerWidget(this, QStringLiteral("timer"), resolved, center_button, 63);

    if (resolved == CLASSIC) {
        _added.append(_timer_widget);
        _focus_layout->addWidget(_timer_widget);
        for (const QString& name : {focus_ids::INTERRUPTION, focus_ids::NEXT_POMODORO,
                                    focus_ids::COMPLETE_ITEM, focus_ids::MUTE_AUDIO}) {
            QToolButton* button = _create_button(name);
            _added.append(button);
            _focus_layout->addWidget(button);
        }
        _update_mute_action_state();
        // The check lets the pane work with a registry that has no pin action.
        if (_actions->contains(window_ids::PIN_WINDOW)) {
            QToolButton* button = _create_button(window_ids::PIN_WINDOW);
            _added.append(button);
            _focus_layout->addWidget(button);
        }
    } else {
        // The expanding spacer takes up the free width, which pushes the hint and the dial to the
        // far end of the pane.
        auto* spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding);
        _added.append(spacer);
        _focus_layout->addSpacerItem(spacer);
        if (_settings->get(S::APPLICATION_SHOW_CLICK_HERE_HINT) == TRUE_TEXT) {
            _hint_label = _initialize_hint_label();
            _added.append(_hint_label);
            _focus_layout->addWidget(_hint_label);
        }
        // Only this flavour opens a menu from the dial; the classic one has buttons for the same
        // actions.
        connect(_timer_widget, &TimerWidget::clicked, this,
                [this](QPoint pos) { run_guarded([&] { _timer_clicked(pos); }); });
        _added.append(_timer_widget);
        _focus_layout->addWidget(_timer_widget);
    }

    _update_colors();
    // The values go in before the mode is replayed. While a pomodoro runs they stay on the new
    // dial; in the idle and ready modes the replay resets the dial, so older values do not linger.
    if (last_values)
        _timer_widget->set_values(*last_values);
    // Passing the current mode as both old and new replays it, which brings texts, actions and the
    // new dial back in step with the timer.
    mode_changed(_mode, _mode);
}

// Void, Interruption and Finish Tracking are hidden as well as disabled, while Complete Item is
// only disabled and so stays in the dial's menu. Next Pomodoro is not touched: mode_changed sets
// it after calling this, differently for idle and for ready.
void FocusWidget::reset(const QString& text, const QString& subtext) {
    _header_text->setText(text);
    _header_subtext->setText(subtext);
    if (!_readonly) {
        _action(focus_ids::COMPLETE_ITEM)->setDisabled(true);
        for (const QString& name :
             {focus_ids::VOID_POMODORO, focus_ids::INTERRUPTION, focus_ids::FINISH_TRACKING}) {
            _action(name)->setVisible(false);
            _action(name)->setDisabled(true);
        }
    }
    _action(focus_ids::MUTE_AUDIO)->setVisible(false);
    _action(focus_ids::MUTE_AUDIO)->setDisabled(true);
    _timer_widget->reset();
}

void FocusWidget::update_fonts() {
    _header_text->setFont(_application->get_header_font());
}

// Takes the font carried by the event, whereas update_fonts asks the application for it.
void FocusWidget::_on_fonts_changed(const Params& params) {
    _header_text->setFont(params.at(u"header_font").object<QFont>());
}

// --- Mouse: dragging the window, focus mode ---

void FocusWidget::mousePressEvent(QMouseEvent* event) {
    // Stores the grab point in pane coordinates. A set value also marks that a drag is in
    // progress.
    _moving_around = event->position().toPoint();
}

void FocusWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!_moving_around)
        return;
    // Grabbed at (20, 10) with the cursor now at (25, 12), the window moves by (5, 2). The pane
    // travels with its window, so the cursor is then over the grab point again and the stored
    // point needs no update.
    QWidget* top = window();
    top->move(top->pos() + event->position().toPoint() - *_moving_around);
}

void FocusWidget::mouseReleaseEvent(QMouseEvent*) {
    _moving_around.reset();
}

// No grab point is recorded here, and the release of the first click has cleared the earlier one,
// so moving the mouse during the second click does not drag the window.
void FocusWidget::mouseDoubleClickEvent(QMouseEvent*) {
    if (_readonly)
        return;
    run_guarded([this] { _action(window_ids::FOCUS_MODE)->toggle(); });
}

// --- Modes ---

void FocusWidget::tick(const std::shared_ptr<Pomodoro>&, const QString& state_text, double my_value,
                       double my_max, const QString& mode) {
    // A tick changes the header and the dial only; the subtext and the actions change with the
    // mode.
    _header_text->setText(state_text);
    _timer_widget->set_values(my_value, my_max, std::nullopt, std::nullopt, mode);
}

// Only the new mode decides the outcome; the old one is ignored, which is why set_flavor can
// replay a mode. A mode that matches none of the branches leaves the pane as it is.
void FocusWidget::mode_changed(const QString&, const QString& new_mode) {
    if (new_mode == timer_mode::UNDEFINED || new_mode == timer_mode::IDLE) {
        reset();
        if (!_readonly) {
            _action(focus_ids::NEXT_POMODORO)->setDisabled(true);
            // Restores the plain text, since the action may still carry the name of the item that
            // ran last.
            _action(focus_ids::NEXT_POMODORO)->setText(QStringLiteral("Next Pomodoro"));
        }
        return;
    }
    if (new_mode == timer_mode::WORKING || new_mode == timer_mode::RESTING ||
        new_mode == timer_mode::LONG_RESTING) {
        const std::shared_ptr<TimerData> timer_data = timer();
        const std::shared_ptr<Workitem> running_item = timer_data->get_running_workitem();
        if (!running_item) {
            // With no running item the pane offers to continue instead. The recursion ends there,
            // as the ready branch does not call this method, but that branch throws when there is
            // no item to continue.
            mode_changed(new_mode, timer_mode::READY);
            return;
        }
        _header_subtext->setText(
            new_mode == timer_mode::LONG_RESTING
                ? QStringLiteral(
                      "It is recommended to take a 20-minute break after each 4 pomodoros")
                : running_item->get_display_name());
        // Everything below in this branch changes shared actions, so a read-only pane stops after
        // its own labels.
        if (_readonly)
            return;
        const std::shared_ptr<Pomodoro> pomodoro = timer_data->get_running_pomodoro();
        const bool is_long_break = pomodoro->is_long_break();
        // For a tracker this is true: Void and Interruption are hidden and disabled, and Finish
        // Tracking is shown and enabled. For a normal pomodoro it is the other way round.
        const bool stops = stops_rather_than_voids(*pomodoro);
        for (const QString& name : {focus_ids::VOID_POMODORO, focus_ids::INTERRUPTION}) {
            _action(name)->setVisible(!stops);
            _action(name)->setDisabled(stops);
        }
        _action(focus_ids::FINISH_TRACKING)->setVisible(stops);
        _action(focus_ids::FINISH_TRACKING)->setDisabled(!stops);
        // Mute depends on the long break alone, so a tracker keeps it although it is stopped
        // rather than voided.
        _action(focus_ids::MUTE_AUDIO)->setVisible(!is_long_break);
        _action(focus_ids::MUTE_AUDIO)->setDisabled(is_long_break);
        _action(focus_ids::NEXT_POMODORO)->setDisabled(true);
        _action(focus_ids::NEXT_POMODORO)->setText(next_pomodoro_text(*running_item));
        _action(focus_ids::COMPLETE_ITEM)->setEnabled(true);
        return;
    }
    if (new_mode == timer_mode::READY) {
        // Checked before reset, which dereferences the item for its subtext; read-only panes need
        // the item too.
        if (!_continue_workitem)
            throw Error(QStringLiteral("There is no work item to continue"));
        reset(QStringLiteral("Continue?"), _continue_workitem->get_display_name());
        // Has to follow reset, which also resets the dial and would wipe the ready state set here.
        _timer_widget->set_values(0, 1, std::nullopt, std::nullopt, timer_mode::READY);
        // A preview never starts anything: the shared action would start a pomodoro on the
        // main pane.
        if (_readonly)
            return;
        _action(focus_ids::NEXT_POMODORO)->setEnabled(true);
        _action(focus_ids::NEXT_POMODORO)->setText(next_pomodoro_text(*_continue_workitem));
        // Comes last because it may trigger Next Pomodoro, and a disabled QAction ignores
        // trigger().
        _continue_series();
    }
}

void FocusWidget::_continue_series() {
    const bool work_in_series = _settings->get(S::POMODORO_START_NEXT_AUTOMATICALLY) == TRUE_TEXT;
    if (!work_in_series)
        return;
    // With the setting on, a series position of 2 carries on by itself, unless the last pomodoro
    // can be started again. At position 0 the pane waits for the user whatever the last pomodoro
    // was.
    const bool after_long_break = timer()->get_pomodoro_in_series() == 0;
    const bool last_voided = _last_pomodoro && _last_pomodoro->is_startable();
    if (after_long_break || last_voided)
        return;
    log().debug(QStringLiteral("Continuing the series automatically"));
    // Triggering the action takes the same path as a click on the button, so the handler
    // registered for it does the work.
    _action(focus_ids::NEXT_POMODORO)->trigger();
}

void FocusWidget::_timer_clicked(QPoint pos) {
    // Whoever clicks the dial has found the menu, so the hint is switched off before the menu
    // opens.
    _settings->set({{S::APPLICATION_SHOW_CLICK_HERE_HINT, FALSE_TEXT}});
    QList<QAction*> entries;
    const SourcePtr source = _readable_source();
    // Without a readable source this stays null, and the menu still opens, only without the
    // entries for a running pomodoro.
    const std::shared_ptr<TimerData> timer_data =
        source ? find_current_timer(_source_holder.get()) : nullptr;
    if (timer_data && (timer_data->is_working() || timer_data->is_resting())) {
        // The running pomodoro is dereferenced only after the timer has reported working or
        // resting.
        if (stops_rather_than_voids(*timer_data->get_running_pomodoro())) {
            entries << _action(focus_ids::FINISH_TRACKING);
        } else {
            entries << _action(focus_ids::INTERRUPTION) << _action(focus_ids::VOID_POMODORO);
        }
    }
    entries << nullptr << _action(window_ids::FOCUS_MODE);
    if (_actions->contains(window_ids::PIN_WINDOW))
        entries << _action(window_ids::PIN_WINDOW);
    entries << nullptr << _action(focus_ids::MUTE_AUDIO);
    entries << nullptr << _action(focus_ids::COMPLETE_ITEM);
    // The position comes from the dial's own signal, so it is mapped through the dial; mapping it
    // through the pane would shift the menu by the dial's offset.
    Prompts::menu(this, entries, _timer_widget->mapToGlobal(pos));
}

// --- Actions ---

void FocusWidget::define_actions(Actions& actions) {
    // Each id is tied to a member function rather than to an object, so no pane is needed at
    // registration.
    actions.add(focus_ids::VOID_POMODORO, QStringLiteral("Void Pomodoro"), QStringLiteral("Ctrl+V"),
                QStringLiteral("tool-void"), action_member(&FocusWidget::_void_pomodoro));
    actions.add(focus_ids::INTERRUPTION, QStringLiteral("Interruption"), QStringLiteral("Ctrl+T"),
                QStringLiteral("tool-interruption"), action_member(&FocusWidget::_interruption));
    actions.add(focus_ids::FINISH_TRACKING, QStringLiteral("Stop Tracking Time"),
                QStringLiteral("Ctrl+S"), QStringLiteral("tool-finish-tracking"),
                action_member(&FocusWidget::_finish_tracking));
    actions.add(focus_ids::NEXT_POMODORO, QStringLiteral("Next Pomodoro"), std::nullopt,
                QStringLiteral("tool-focus-next"), action_member(&FocusWidget::_next_pomodoro));
    actions.add(focus_ids::COMPLETE_ITEM, QStringLiteral("Complete Item"), std::nullopt,
                QStringLiteral("tool-focus-complete"), action_member(&FocusWidget::_complete_item));
    actions.add(focus_ids::MUTE_AUDIO, QStringLiteral("Mute"), std::nullopt,
                std::pair(QStringLiteral("tool-no-sound"), QStringLiteral("tool-no-sound")),
                action_member(&FocusWidget::_mute_audio), true, false);
}

QAction* FocusWidget::_action(const QString& name) const {
    return (*_actions)[name];
}

QToolButton* FocusWidget::_create_button(const QString& name, QWidget* parent) {
    QAction* action = _action(name);
    auto* button = new QToolButton(parent ? parent : this);
    button->setObjectName(name);
    button->setIcon(action->icon());
    button->setIconSize(QSize(32, 32));
    button->setDefaultAction(action);
    // The button's visibility follows the action's enabled state, not its visible flag. This line
    // sets the starting state, and the connection below handles later changes; both are needed,
    // because enabledChanged is emitted only when the state changes.
    button->setVisible(action->isEnabled());
    connect(action, &QAction::enabledChanged, button, &QWidget::setVisible);
    return button;
}

// A missing holder and a holder without a source end in the same exception, so callers can
// dereference the result without a check.
SourcePtr FocusWidget::_source() const {
    const SourcePtr source = _source_holder ? _source_holder->get_source() : nullptr;
    if (!source)
        throw LookupError(QStringLiteral("There is no event source to act on"));
    return source;
}

// Gives null where _source() would throw, which lets _ask treat a missing source as nothing to do.
std::shared_ptr<Workitem> FocusWidget::_running_workitem() const {
    if (!_readable_source())
        return nullptr;
    return timer()->get_running_workitem();
}

// With no running item the request is dropped silently; a missing _ask_reason throws only when
// there is something to ask about. The callbacks passed in capture nothing and take the source and
// the item's uid from the answer, so they do not depend on this pane still existing.
void FocusWidget::_ask(const ReasonQuestion& question,
                       std::function<void(const ReasonAnswer&)> ok) {
    if (!_running_workitem())
        return;
    if (!_ask_reason)
        throw Error(QStringLiteral("This pane cannot ask for a reason"));
    _ask_reason(parentWidget(), _source_holder, question, std::move(ok));
}

void FocusWidget::_void_pomodoro() {
    _ask({QStringLiteral("Confirmation"),
          QStringLiteral("Are you sure you want to void current pomodoro?"),
          QStringLiteral("Reason (optional)")},
         [](const ReasonAnswer& answer) {
             // The separator is added only with a reason: "phone" is recorded as "Pomodoro voided:
             // phone" if sanitizing leaves it unchanged, and no reason gives just "Pomodoro
             // voided".
             const QString suffix = answer.reason.isEmpty()
                                        ? QString()
                                        : QStringLiteral(": ") + sanitize_user_input(answer.reason);
             // The record is written first, while the pomodoro it describes is still running, and
             // the timer is stopped afterwards.
             answer.source->execute<AddInterruptionStrategy>(
                 {answer.workitem_uid, QStringLiteral("Pomodoro voided") + suffix});
             answer.source->execute<StopTimerStrategy>({});
         });
}

void FocusWidget::_interruption() {
    _ask({QStringLiteral("Interruption"),
          QStringLiteral("It won't pause or void your current pomodoro, only\nrecord this "
                         "incident for your future reference:"),
          QStringLiteral("What happened (optional)")},
         [](const ReasonAnswer& answer) {
             // No stop command follows, so the pomodoro keeps running. The reason may be empty,
             // and the interruption is recorded all the same.
             answer.source->execute<AddInterruptionStrategy>(
                 {answer.workitem_uid, sanitize_user_input(answer.reason)});
         });
}

void FocusWidget::_finish_tracking() {
    // Stops at once, without a question; a missing source surfaces as the LookupError from
    // _source().
    _source()->execute<StopTimerStrategy>({});
}

void FocusWidget::_next_pomodoro() {
    // This is the item the ready mode offered in the subtext, and it must be set before it is
    // dereferenced below.
    if (!_continue_workitem)
        throw Error(QStringLiteral("Cannot start next pomodoro on non-existent work item"));
    start_workitem(*_continue_workitem, *_source());
}

void FocusWidget::_complete_item() {
    // Fetched first, so a missing source is reported before the timer is read. The running item
    // may be null; complete_item turns that into its own error.
    const SourcePtr source = _source();
    complete_item(timer()->get_running_workitem(), this, *source);
}

// Checked means muted, hence the negation. One value goes to all three sounds, so unmuting also
// turns on a sound that had been off by itself before.
void FocusWidget::_mute_audio(bool) {
    const bool audio_enabled = !_action(focus_ids::MUTE_AUDIO)->isChecked();
    const QString value = audio_enabled ? TRUE_TEXT : FALSE_TEXT;
    _settings->set({{S::APPLICATION_PLAY_ALARM_SOUND, value},
                    {S::APPLICATION_PLAY_REST_SOUND, value},
                    {S::APPLICATION_PLAY_TICK_SOUND, value}});
}

// A passed value wins over the stored setting, and an omitted one falls back to it. Mute ends up
// checked only when all three sounds are off: with alarm and rest at "False" but tick at "True",
// it is unchecked.
void FocusWidget::_update_mute_action_state(std::optional<QString> play_alarm,
                                            std::optional<QString> play_rest,
                                            std::optional<QString> play_tick) {
    const QString alarm = play_alarm.value_or(_settings->get(S::APPLICATION_PLAY_ALARM_SOUND));
    const QString rest = play_rest.value_or(_settings->get(S::APPLICATION_PLAY_REST_SOUND));
    const QString tick = play_tick.value_or(_settings->get(S::APPLICATION_PLAY_TICK_SOUND));
    const bool audio_enabled = alarm == TRUE_TEXT || rest == TRUE_TEXT || tick == TRUE_TEXT;
    if (!_actions->contains(focus_ids::MUTE_AUDIO))
        return;
    QAction* mute_action = _action(focus_ids::MUTE_AUDIO);
    // Following the settings must not write them back through the toggle's handler.
    const QSignalBlocker blocker(mute_action);
    mute_action->setChecked(!audio_enabled);
}

// --- Background, colours and settings ---

void FocusWidget::eye_candy() {
    // The file is read only for this kind. An empty path gives a null picture, which the painting
    // code skips.
    if (_settings->get(S::APPLICATION_EYECANDY_TYPE) == QLatin1String("image")) {
        const QString path = _settings->get(S::APPLICATION_EYECANDY_IMAGE);
        _pixmap = path.isEmpty() ? QPixmap() : QPixmap(path);
        // The cache works from the previous picture, so it is emptied whenever the picture is
        // replaced.
        _scaled_pixmap.clear();
    }
    repaint();
}

void FocusWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Qt does not support exceptions leaving an event handler, and painting reads settings and
    // looks up presets, hence the guard around the whole painter scope.
    run_guarded([this] {
        QPainter painter(this);
        _paint_background(painter);
    });
}

void FocusWidget::_paint_background(QPainter& painter) {
    const QRect rect = this->rect();
    const QString kind = _settings->get(S::APPLICATION_EYECANDY_TYPE);
    if (kind == QLatin1String("image")) {
        // A null picture draws nothing. This kind returns either way, so the border line is not
        // drawn in its place.
        if (!_pixmap.isNull() && _pixmap.width() > 0)
            painter.drawPixmap(0, 0, _scaled_pixmap.scaled(_pixmap, width()));
        return;
    }
    if (kind == QLatin1String("gradient")) {
        const QString name = _settings->get(S::APPLICATION_EYECANDY_GRADIENT);
        if (const std::optional<QGradient::Preset> preset = gradient_preset(name)) {
            painter.fillRect(rect, *preset);
            return;
        }
        // Once per stored name: the pane paints every second while a pomodoro runs.
        if (!_reported_gradients.contains(name)) {
            _reported_gradients.insert(name);
            log().error(QStringLiteral("ERROR while updating the gradient to %1 -- ignoring it\n"
                                       "ValueError: No gradient preset is named \"%1\"")
                            .arg(name));
        }
        // An unknown name still gets a plain grey fill on every paint; only the log entry is
        // limited to one per name.
        painter.fillRect(rect, QColor(127, 127, 127));
        return;
    }
    // Reached by any kind other than the two above: a one-pixel line along the bottom edge
    // separates the pane from what lies below.
    painter.setPen(QPen(_border_color, 1, Qt::SolidLine));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

// Colours are pushed into the current dial, so a rebuilt dial needs this call again, as does a
// theme change. The caller must have assigned _timer_widget first.
void FocusWidget::_update_colors() {
    const QHash<QString, QString> variables = _application->get_theme_variables();
    _border_color = QColor(theme_variable(variables, QStringLiteral("FOCUS_BORDER_COLOR")));
    _timer_widget->set_fg_color(
        QColor(theme_variable(variables, QStringLiteral("FOCUS_TEXT_COLOR"))));
    _timer_widget->set_bg_color(
        QColor(theme_variable(variables, QStringLiteral("FOCUS_BG_COLOR"))));
}

void FocusWidget::_on_setting_changed(const Params& params) {
    // Held in a local because new_values below is a reference taken from it and must not outlive
    // it.
    const Value new_values_value = params.value(u"new_values");
    if (new_values_value.kind() != Value::Kind::Map)
        return;
    const Params& new_values = new_values_value.to_map();
    if (new_values.contains(S::APPLICATION_THEME))
        _update_colors();
    // A change of gradient needs no loading: eye_candy then only repaints, and the new name is
    // read from the settings while painting.
    if (new_values.contains(S::APPLICATION_EYECANDY_TYPE) ||
        new_values.contains(S::APPLICATION_EYECANDY_GRADIENT) ||
        new_values.contains(S::APPLICATION_EYECANDY_IMAGE))
        eye_candy();
    if (_hint_label && new_values.contains(S::APPLICATION_SHOW_CLICK_HERE_HINT))
        _hint_label->hide();
    // One changed sound is enough to recompute the toggle. If only tick arrives, as "False", alarm
    // and rest come from the stored settings, and Mute stays unchecked while either of them is
    // "True".
    if (new_values.contains(S::APPLICATION_PLAY_ALARM_SOUND) ||
        new_values.contains(S::APPLICATION_PLAY_REST_SOUND) ||
        new_values.contains(S::APPLICATION_PLAY_TICK_SOUND))
        _update_mute_action_state(optional_text(new_values, S::APPLICATION_PLAY_ALARM_SOUND),
                                  optional_text(new_values, S::APPLICATION_PLAY_REST_SOUND),
                                  optional_text(new_values, S::APPLICATION_PLAY_TICK_SOUND));
}

} // namespace lw
