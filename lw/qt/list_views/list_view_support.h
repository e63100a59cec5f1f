#pragma once

#include "lw/qt/item_models/item_roles.h"

#include <QList>
#include <QString>

class QAction;

namespace lw {

class AbstractApplication;
class AbstractTableView;
class Params;

/// What the editable list views (backlogs, categories) share.
namespace list_views {

/// Whether editing may run: there is a current source, and the application's heartbeat is
/// online or the source cannot connect. Without a source (before the first one, or when its
/// request failed) nothing can be edited.
bool is_online(const AbstractApplication& application);

/// Re-evaluates the view's actions for its current row on every WentOffline and WentOnline of
/// the application's heartbeat, for the view's life. Once per view: the heartbeat outlives the
/// sources.
void follow_connection(AbstractTableView& view, const AbstractApplication& application);

/// The follow-up of a creation that the view asked for, by the event's carry: "edit" selects
/// the new object's row and opens its name editor, "select" only selects it, anything else
/// does nothing. `key` names the object in the event.
void follow_creation(AbstractTableView& view, const Params& params, const QString& key);

/// Makes `entries` the view's context menu, run through the prompt seam.
void install_context_menu(AbstractTableView& view, QList<QAction*> entries);

/// The debug text of a value: "True"/"False", an item's text or "None".
QString debug_text(bool value);
QString debug_text(const ItemPtr& item);

/// The heartbeat's state for the debug lines; "None" without a heartbeat.
QString heartbeat_text(const AbstractApplication& application);

} // namespace list_views
} // namespace lw
