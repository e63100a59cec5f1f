#pragma once

#include "lw/qt/actions/abstract_tableview.h"

#include <QList>
#include <QString>

#include <optional>

class QAction;
class QMenu;

namespace lw {

class AbstractApplication;
class BacklogModel;
class User;
class Workitem;

/// The list of the current user's backlogs, newest first, and the object behind the
/// `backlogs_table` actions: new backlog (named by today's date), new backlog from the
/// unfinished work of the selected one, rename, delete after a confirmation, and a debug dump.
/// The actions follow the selection, the selected backlog's content and the connection: with a
/// source that can connect, the editing actions stay off until the application's heartbeat
/// reports it online.
///
/// The backlog last made current is kept in `Application.last_selected_backlog` and made
/// current again whenever a source has finished loading. Every change is a command on the
/// current source; the list follows the source's events.
class BacklogTableView : public AbstractTableView {
    Q_OBJECT
public:
    static constexpr ClassName<BacklogTableView> CLASS_NAME{u"BacklogTableView"};

    BacklogTableView(QWidget* parent, AbstractApplication& application,
                     std::shared_ptr<EventSourceHolder> source_holder, Actions& actions);
    ~BacklogTableView() override;

    /// Registers the five `backlogs_table` actions.
    static void define_actions(Actions& actions);

    /// Shows the backlogs of `user` (none: no rows) and enables New Backlog for a user.
    void upstream_selected(const ItemPtr& upstream) override;
    void update_actions(const ItemPtr& selected) override;

    /// Creates a backlog named by the local date and weekday, unique among the user's
    /// backlogs, and opens its name editor once it is listed; returns its uid.
    QString create_backlog();
    /// Creates a backlog and copies into it every unfinished work item of the selected one
    /// (name, categories, the number of pomodoros still to do); returns the new uid, or none
    /// when no backlog is selected.
    std::optional<QString> create_backlog_from_incomplete();
    void rename_selected_backlog();
    void delete_selected_backlog();
    void dump_selected_backlog();

    BacklogModel& backlog_model() const { return *_model; }
    /// The context menu's entries, which a right click shows through `Prompts::menu`.
    const QList<QAction*>& menu_actions() const { return _menu; }
    /// The same entries in a menu widget of the view's own, for code that pops the menu up
    /// itself without waiting for a choice (the screenshot self-test).
    QMenu* menu() const { return _popup; }

    // Handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params) override;
    void _on_messages(const Params& params);
    void _on_new_backlog(const Params& params);
    void _update_actions_if_needed(const std::shared_ptr<Workitem>& workitem);
    void _remember_selection(const Params& params);

protected:
    void _load_model(const ItemPtr& upstream) override;
    /// Keeps "New Backlog" enabled, so that Ctrl+N tells why nothing can be added.
    void _on_source_failed() override;

private:
    BacklogTableView(QWidget* parent, AbstractApplication& application,
                     std::shared_ptr<EventSourceHolder> source_holder, BacklogModel* model,
                     Actions& actions);
    void _init_menu(Actions& actions);
    QAction* _action(const QString& id) const;
    /// The members of the two creating actions, which drop the new uid.
    void _action_create();
    void _action_create_from_incomplete();

    AbstractApplication& _application;
    BacklogModel* _model;
    QList<QAction*> _menu;
    QMenu* _popup = nullptr;
};

} // namespace lw
