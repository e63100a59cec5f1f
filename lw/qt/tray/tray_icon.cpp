/*
 * Mirrors the timer into the system tray as an icon, a tooltip and messages, and turns a click
 * into an action. Each tick hands the values to the renderer and then calls `paint`, which draws
 * them into a pixmap for the icon. Mode changes pick the message and lead to `reset` or
 * `_enter_ready`, which fall back to a fixed icon when the renderer has no picture for that state.
 * The constructor sets up only the renderer and the click; `_initialize_menu` and `reset` have to
 * follow on the finished object, since they use the virtual display operations.
 */
#include "lw/qt/tray/tray_icon.h"

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/lazy_icon.h"
#include "lw/qt/adapters/tooltip_text.h"
#include "lw/qt/render/abstract_timer_renderer.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace lw {
namespace {

const QString IDLE_TEXT = QStringLiteral("It's time for the next Pomodoro.");

// Ready, idle and undefined are left out, so `mode_changed` announces the idle state only after
// work or a rest.
bool is_running_mode(const QString& mode) {
    return mode == timer_mode::WORKING || mode == timer_mode::RESTING ||
           mode == timer_mode::LONG_RESTING;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent, std::shared_ptr<PomodoroTimer> timer,
                   std::shared_ptr<EventSourceHolder> source_holder, Actions* actions,
                   std::optional<int> size, const RendererClass& cls, bool is_dark,
                   std::shared_ptr<AbstractSettings> settings)
    : QSystemTrayIcon(parent), AbstractTimerDisplay(std::move(timer), std::move(source_holder)),
      _size(size), _settings(std::move(settings)),
      _default_icon(lazy_file_icon(QStringLiteral(":/larkwell.png"))),
      _next_icon(is_dark ? QStringLiteral(":/icons/dark/24x24/tool-next.svg")
                         : QStringLiteral(":/icons/light/24x24/tool-next.svg")),
      _actions(actions) {
    // With nothing to continue, a click goes on to the main window action.
    _continue_workitem.reset();
    setObjectName(QStringLiteral("tray"));
    const QColor bg(is_dark ? QStringLiteral("#000000") : QStringLiteral("#ffffff"));
    const QColor fg(is_dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000"));
    // The renderer gets no widget, as it draws into a pixmap, and is asked for the small form that
    // is not thin. A dark theme gives white on black, a light one black on white.
    _timer_renderer = cls(nullptr, bg, fg, false, true);
    _timer_renderer->setObjectName(QStringLiteral("TrayIconRenderer"));
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        // Other activations, such as a double click, a middle click or opening the context menu,
        // are ignored here.
        if (reason == QSystemTrayIcon::Trigger)
            run_guarded([this] { _tray_clicked(); });
    });
}

// Killed here, while the object is still a TrayIcon; in the base destructor its overrides would no
// longer be reached.
TrayIcon::~TrayIcon() {
    run_guarded([this] { kill(); });
}

void TrayIcon::_initialize_menu() {
    _menu = std::make_unique<QMenu>();
    const auto add = [this](const QString& id) {
        // An id that the application has not registered is left out of the menu.
        if (_actions->contains(id))
            _menu->addAction((*_actions)[id]);
    };
    add(action_ids::focus::VOID_POMODORO);
    add(action_ids::focus::FINISH_TRACKING);
    _menu->addSeparator();
    add(action_ids::window::SHOW_MAIN_WINDOW);
    add(action_ids::application::SETTINGS);
    add(action_ids::application::QUIT);
    // Qt does not take ownership of a tray menu, so `_menu` has to keep it alive.
    setContextMenu(_menu.get());
}

void TrayIcon::setIcon(const TrayImage& image) {
    if (const auto* icon = std::get_if<QIcon>(&image))
        QSystemTrayIcon::setIcon(*icon);
    else
        QSystemTrayIcon::setIcon(QIcon(std::get<QPixmap>(image)));
}

void TrayIcon::setToolTip(const QString& text) {
    // Where a StatusNotifier host shows the tray, Qt hands it this text as the tooltip's title,
    // which the host shows as plain text: the text goes out as it stands. Only a text that Qt
    // would read as markup (a work item's name can look like HTML) goes out as escaped rich
    // text: where the tray is an XEmbed icon, Qt shows the tooltip in a QToolTip, which would
    // otherwise render the name's markup (and load its images).
    QSystemTrayIcon::setToolTip(tooltip_text(text));
}

void TrayIcon::showMessage(const QString& title, const QString& message, const QIcon& icon) {
    QSystemTrayIcon::showMessage(title, message, icon);
}

void TrayIcon::setContextMenu(QMenu* menu) {
    QSystemTrayIcon::setContextMenu(menu);
}

// With no size given the pixmap is 48 x 48 pixels. It is cleared first because a new pixmap holds
// undefined content, and the inner block ends the painter before the pixmap is handed on.
void TrayIcon::paint() {
    const int side = _side();
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        const QRect rect(0, 0, side, side);
        _timer_renderer->repaint(&painter, &rect);
    }
    setIcon(pixmap);
}

void TrayIcon::reset() {
    setToolTip(IDLE_TEXT);
    if (_timer_renderer->has_idle_display()) {
        // An empty dial, 0 of 1. The values must be set before `paint`, which draws whatever the
        // renderer holds.
        _timer_renderer->set_values(0, 1, std::nullopt, std::nullopt, timer_mode::IDLE);
        paint();
    } else {
        setIcon(_default_icon);
    }
}

// With state "Work" and item "Report" the tooltip reads "Work (Report)"; without a work item the
// brackets stay empty. Unlike `work_ending`, this needs a pomodoro that is not null.
void TrayIcon::tick(const std::shared_ptr<Pomodoro>& pomodoro, const QString& state_text,
                    double my_value, double my_max, const QString& mode) {
    const std::shared_ptr<Workitem> workitem = pomodoro->get_parent();
    setToolTip(state_text + QStringLiteral(" (") + (workitem ? workitem->get_name() : QString()) +
               u')');
    _timer_renderer->set_values(my_value, my_max, std::nullopt, std::nullopt, mode);
    paint();
}

void TrayIcon::work_ending(const std::shared_ptr<Pomodoro>& pomodoro) {
    if (!pomodoro || !pomodoro->is_working())
        return;
    if (_settings->get(S::POMODORO_END_OF_WORK_NOTIFICATIONS) != QLatin1String("True"))
        return;
    showMessage(QStringLiteral("Time to wrap up"),
                QStringLiteral("You have ") + pomodoro->get_timer()->format_remaining_duration() +
                    QStringLiteral(" to finish this pomodoro"),
                _default_icon);
}

// Rest messages appear only when the rest follows work, so a change from one kind of rest to the
// other is silent. Going from resting to idle resets the icon and says "Ready", while going from
// ready to idle only resets. Entering work does nothing here; the next tick updates the icon and
// tooltip.
void TrayIcon::mode_changed(const QString& old_mode, const QString& new_mode) {
    if (new_mode == timer_mode::UNDEFINED || new_mode == timer_mode::IDLE) {
        reset();
        if (is_running_mode(old_mode))
            showMessage(QStringLiteral("Ready"), IDLE_TEXT, _default_icon);
    } else if (new_mode == timer_mode::RESTING && old_mode == timer_mode::WORKING) {
        showMessage(QStringLiteral("Work is done"), QStringLiteral("Have some rest"),
                    _default_icon);
    } else if (new_mode == timer_mode::LONG_RESTING && old_mode == timer_mode::WORKING) {
        showMessage(QStringLiteral("A series is done"), QStringLiteral("Enjoy a long rest"),
                    _default_icon);
    } else if (new_mode == timer_mode::READY) {
        _enter_ready();
    }
}

// Without a work item the tooltip keeps its former text, but the message and icon still change.
void TrayIcon::_enter_ready() {
    if (_continue_workitem)
        setToolTip(QStringLiteral("Continue? (") + _continue_workitem->get_name() + u')');
    showMessage(QStringLiteral("Ready"), QStringLiteral("Continue?"), _next_icon);
    _timer_renderer->set_values(0, 1, std::nullopt, std::nullopt, timer_mode::READY);
    if (_timer_renderer->has_next_display())
        paint();
    else
        setIcon(_next_icon);
}

void TrayIcon::_tray_clicked() {
    // The work item is tested first, so the timer and the source, which a preview may lack, are
    // not touched without one. An item that cannot be started, or a timer that is busy, lets the
    // click fall through to the main window action.
    if (_continue_workitem && _continue_workitem->is_startable() && timer()->is_idling()) {
        start_workitem(*_continue_workitem, *_source_holder->get_source());
        return;
    }
    const QString show = action_ids::window::SHOW_MAIN_WINDOW;
    if (_actions->contains(show))
        (*_actions)[show]->trigger();
}

} // namespace lw
