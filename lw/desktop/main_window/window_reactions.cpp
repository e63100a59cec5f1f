/*
 * Keeps the main window's widgets in step with the stored settings and with the current event
 * source. Every function works on the shared `WindowSlots`, so the widgets it touches must be
 * built before it is called. One path runs from a settings change, key by key, to the widget
 * concerned, and rebuilds the tray icon when its flavour changes. The other hooks handlers onto a
 * new source, which later move the window between its timer modes. Those handlers keep a reference
 * to the slots, so the slots must outlive the subscriptions.
 */
#include "lw/desktop/main_window/window_reactions.h"

#include "lw/core/base/log.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/main_window/focus_mode.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/user_tableview.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"
#include "lw/qt/tray/rest_fullscreen_widget.h"
#include "lw/qt/tray/tray_icon.h"
#include "lw/qt/workitem_views/workitem_widget.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <optional>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("__main__"));
    return log;
}

// Settings hold booleans as text, and the match is exact: "true", "1" and an empty text all count
// as false.
bool is_true(const QString& value) {
    return value == QLatin1String("True");
}

// Takes both flags even when only one changed, because the pane that holds the two lists
// disappears only when neither is shown.
void set_left_pane(WindowSlots& s, bool users, bool backlogs) {
    s.left_table_layout->setVisible(users || backlogs);
}

} // namespace

void update_tables_visibility(WindowSlots& s) {
    const bool users = is_true(s.settings->get(S::APPLICATION_USERS_VISIBLE));
    const bool backlogs = is_true(s.settings->get(S::APPLICATION_BACKLOGS_VISIBLE));
    s.users_table->setVisible(users);
    s.backlogs_widget->setVisible(backlogs);
    set_left_pane(s, users, backlogs);
}

void recreate_tray_icon(WindowSlots& s, const QString& flavor,
                        const QString& show_tray_icon_setting) {
    // Noted before `s.tray` is overwritten below, since afterwards the pointer no longer tells a
    // first icon from a replacement.
    const bool replacement = !s.tray.isNull();
    if (replacement) {
        s.tray->kill();
        s.tray->hide();
        // Deletion waits for the event loop, so the old icon is hidden first and does not stand
        // beside the new one until then.
        s.tray->deleteLater();
    }
    // The two parts of a flavour are tested separately, by case-sensitive substring: "thin-dark"
    // gives the minimal dial on dark, while a text with neither word gives the classic dial, not
    // dark.
    const RendererClass cls = flavor.contains(QLatin1String("thin"))
                                  ? renderer_class<MinimalTimerRenderer>()
                                  : renderer_class<ClassicTimerRenderer>();
    const bool is_dark = flavor.contains(QLatin1String("dark"));
    s.tray = TrayIcon::create<TrayIcon>(s.window, s.pomodoro_timer, s.app->get_source_holder(),
                                        s.actions.get(), std::optional<int>(48), cls, is_dark,
                                        s.settings);
    if (replacement)
        s.tray->initialized();
    // The icon is created even when the setting is off, just not shown, so turning the setting on
    // later only has to show it.
    s.tray->setVisible(is_true(show_tray_icon_setting));
}

void on_settings_changed(WindowSlots& s, const Params& params) {
    const Params& old_values = params.at(u"old_values").to_map();
    const Params& new_values = params.at(u"new_values").to_map();
    logger().debug(QStringLiteral("Settings changed from ") + old_values.debug_text() +
                   QStringLiteral(" to ") + new_values.debug_text());
    if (s.status)
        s.status->showMessage(QStringLiteral("Settings changed"));

    // Empty means that the change does not mention the key. The left pane depends on both values,
    // so it is settled once, after the loop has seen every key.
    std::optional<bool> backlogs;
    std::optional<bool> users;
    // The menu, the status bar and the tray icon may be absent and are then passed over; the other
    // widgets are used unchecked. A key that no branch names has no effect here.
    for (const auto& [key, value] : new_values) {
        const QString v = value.to_string();
        if (key == S::APPLICATION_SHOW_MAIN_MENU) {
            if (s.main_menu)
                s.main_menu->setVisible(is_true(v));
        } else if (key == S::APPLICATION_SHOW_STATUS_BAR) {
            if (s.status)
                s.status->setVisible(is_true(v));
        } else if (key == S::APPLICATION_SHOW_LEFT_TOOLBAR) {
            s.left_toolbar->setVisible(is_true(v));
        } else if (key == S::APPLICATION_SHOW_TRAY_ICON) {
            if (s.tray)
                s.tray->setVisible(is_true(v));
        } else if (key == S::APPLICATION_SHORTCUTS) {
            s.actions->update_from_settings(v);
        } else if (key == S::APPLICATION_ALWAYS_ON_TOP) {
            pin_if_needed(s, v);
        } else if (key == S::APPLICATION_FOCUS_FLAVOR) {
            s.focus_widget->set_flavor(v);
            s.rest_fullscreen_widget->set_flavor(v);
        } else if (key == S::APPLICATION_TRAY_ICON_FLAVOR) {
            // When one change carries both the flavour and the visibility, the new icon takes the
            // visibility from that change, so the result is the same whichever key comes first.
            const QString show = new_values.contains(S::APPLICATION_SHOW_TRAY_ICON)
                                     ? new_values.at(S::APPLICATION_SHOW_TRAY_ICON).to_string()
                                     : s.settings->get(S::APPLICATION_SHOW_TRAY_ICON);
            recreate_tray_icon(s, v, show);
        } else if (key == S::APPLICATION_BACKLOGS_VISIBLE) {
            backlogs = is_true(v);
            s.backlogs_widget->setVisible(*backlogs);
        } else if (key == S::APPLICATION_USERS_VISIBLE) {
            users = is_true(v);
            s.users_table->setVisible(*users);
        }
    }
    // A list that the change leaves out counts with its stored setting: with backlogs turned
    // "False" and users stored as "True", the pane stays visible.
    if (backlogs || users)
        set_left_pane(s, users.value_or(is_true(s.settings->get(S::APPLICATION_USERS_VISIBLE))),
                      backlogs.value_or(is_true(s.settings->get(S::APPLICATION_BACKLOGS_VISIBLE))));
}

void on_source_changed(WindowSlots& s, const SourcePtr& source) {
    (*s.actions)[action_ids::window::FOCUS_MODE]->setChecked(false);
    // With no source, focus mode has been left all the same, but nothing is subscribed.
    if (!source)
        return;
    QObject* owner = s.subscriptions.get();
    WorkitemWidget* workitems = s.workitems_widget;
    source->on(events::SourceMessagesProcessed,
               Handler::method(
                   owner, QStringLiteral("update_category_name_in_selector"),
                   [workitems](const Params&) { workitems->update_category_name_in_selector(); }));
    // The current user and the timer are looked up when the replay has ended, not now, in the
    // source that announces the end. The handler holds no reference to it: a source held by
    // its own handler would live on for as long as the handler, past its replacement.
    source->on(events::SourceMessagesProcessed,
               Handler::method(owner, QStringLiteral("update_mode_after_replay"),
                               [&s](const Params& params) {
                                   const auto ended =
                                       AbstractEventSource::source_of(params.value(u"source"));
                                   if (!ended)
                                       return;
                                   const auto user = ended->get_data()->find_current_user();
                                   if (!user) {
                                       // Nothing runs; the source's own report says why.
                                       logger().info(QStringLiteral(
                                           "The data holds no current user: no timer mode"));
                                       return;
                                   }
                                   // A timer found running in the replayed data puts the window
                                   // into its running mode at once, without waiting for the next
                                   // start.
                                   update_mode(s, user->get_timer()->is_ticking());
                               }),
               true);
    source->on(events::TimerRestComplete,
               Handler::method(owner, QStringLiteral("update_mode_stopped"),
                               [&s](const Params&) { update_mode(s, false); }),
               true);
    // Of the handlers here, this one alone switches the running mode on without a check. The start
    // of a rest has none, so the mode set by the work lasts through the rest until
    // `TimerRestComplete` ends it.
    source->on(events::TimerWorkStart,
               Handler::method(owner, QStringLiteral("update_mode_started"),
                               [&s](const Params&) { update_mode(s, true); }));
}

} // namespace lw
