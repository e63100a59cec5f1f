#pragma once

#include "lw/core/base/value.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/qt/item_models/item_roles.h"

#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QToolButton;

namespace lw {

class AbstractApplication;
class Actions;
class ConfigurableToolBar;
class EventSourceHolder;
class PomodoroTimer;
class WorkitemTableView;

/// The right-hand pane of the main window: a toolbar ("workitems_toolbar") with the work-item
/// actions and the group-by button, above the work-item list. The button's menu
/// (`CategorySelector`) is made on its first click; its text names the chosen grouping scheme
/// ("No Grouping   " for none) and follows `Application.selected_category`, read in the tree only
/// once the current source has loaded. A stored uid that names no category is reset to the
/// empty string. GUI thread only.
class WorkitemWidget : public QWidget {
    Q_OBJECT
public:
    /// `actions` must already hold the nine `workitems_table.*` actions.
    WorkitemWidget(QWidget* parent, AbstractApplication* application,
                   std::shared_ptr<EventSourceHolder> source_holder,
                   const std::shared_ptr<PomodoroTimer>& timer, Actions& actions);
    ~WorkitemWidget() override;

    WorkitemTableView* get_table() const { return _workitems_table; }
    ConfigurableToolBar* toolbar() const { return _toolbar; }
    QToolButton* category_button() const { return _category_selector; }

    /// Passes the chosen backlog or tag (or none) on to the list.
    void upstream_selected(const ItemPtr& backlog_or_tag);
    /// Shows the stored grouping scheme on the button.
    void update_category_name_in_selector();
    void _update_category_name_in_selector(const QString& uid);
    /// Creates the group-by menu when the button has none yet, and opens it for a click.
    void trigger(QAction* action);

    // Handlers, public for their subscriptions and for tests.
    void on_setting_changed(const Params& params);
    void _on_source_changed(const Params& params);
    void _on_source_loaded(const Params& params);
    void _on_category_renamed(const Params& params);

private:
    std::shared_ptr<EventSourceHolder> _source_holder;
    ConfigurableToolBar* _toolbar = nullptr;
    QToolButton* _category_selector = nullptr;
    QAction* _default_action = nullptr;
    WorkitemTableView* _workitems_table = nullptr;
    /// The source whose replay has ended (the tree may be read); null while one loads.
    std::weak_ptr<AbstractEventSource> _loaded_source;
};

} // namespace lw
