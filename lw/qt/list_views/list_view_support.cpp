/*
 * Helpers shared by list views: an online test, wiring that refreshes a view's actions when the
 * heartbeat changes, the follow-up to a creation, a context menu and texts for debug lines. They
 * keep no state of their own. The online test reads heartbeat and source at the moment of the
 * call, while the connection wiring stays with the heartbeat it found when it was set up.
 */
#include "lw/qt/list_views/list_view_support.h"

#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/abstract_tableview.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/connectivity/heartbeat.h"

namespace lw::list_views {

bool is_online(const AbstractApplication& application) {
    const std::shared_ptr<Heartbeat> heartbeat = application.get_heartbeat();
    const SourcePtr source = application.get_source_holder()->get_source();
    // A source that cannot connect counts as online even with no heartbeat or with one that is
    // offline.
    return source && ((heartbeat && heartbeat->is_online()) || !source->can_connect());
}

void follow_connection(AbstractTableView& view, const AbstractApplication& application) {
    const std::shared_ptr<Heartbeat> heartbeat = application.get_heartbeat();
    if (!heartbeat)
        return;
    AbstractTableView* target = &view;
    // Serves both events: the row is looked up when the event arrives, so the actions match the
    // selection of that moment.
    const auto reevaluate = [target](const Params&) {
        target->update_actions(target->get_current());
    };
    heartbeat->on(events::WentOffline,
                  Handler::method(target, QStringLiteral("_lock_ui"), reevaluate));
    heartbeat->on(events::WentOnline,
                  Handler::method(target, QStringLiteral("_unlock_ui"), reevaluate));
}

void follow_creation(AbstractTableView& view, const Params& params, const QString& key) {
    const ItemPtr created = params.value(key).to_item();
    // A carry that is not a string becomes an empty mode, which matches neither branch below.
    const Value carry = params.value(u"carry");
    const QString mode = carry.kind() == Value::Kind::String ? carry.to_string() : QString();
    if (mode == QLatin1String("edit"))
        view.edit(view.select(created));
    else if (mode == QLatin1String("select"))
        view.select(created);
}

void install_context_menu(AbstractTableView& view, QList<QAction*> entries) {
    AbstractTableView* target = &view;
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    // The view is also the context object, so the connection ends with it; the lambda keeps its
    // own copy of the list, but only pointers to the actions.
    QObject::connect(target, &QWidget::customContextMenuRequested, target,
                     [target, entries](const QPoint& pos) {
                         run_guarded([&] {
                             Prompts::menu(target, entries, target->viewport()->mapToGlobal(pos));
                         });
                     });
}

QString debug_text(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString debug_text(const ItemPtr& item) {
    return item ? item->to_text() : QStringLiteral("None");
}

QString heartbeat_text(const AbstractApplication& application) {
    const std::shared_ptr<Heartbeat> heartbeat = application.get_heartbeat();
    return heartbeat ? heartbeat->state_text() : QStringLiteral("None");
}

} // namespace lw::list_views
