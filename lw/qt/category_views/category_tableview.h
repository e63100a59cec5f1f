#pragma once

#include "lw/qt/actions/abstract_tableview.h"

#include <QList>
#include <QString>

class QAction;

namespace lw {

class AbstractApplication;
class Category;
class CategoryModel;

/// One level of the current user's category tree: the children of one parent category, below
/// the view's root category and at most `max_depth` levels under it. Open shows the children of
/// the current category, Back the level above with the category left current again. It is the
/// object behind the six `categories_table` actions (new, rename, delete after a confirmation,
/// open, back, dump), which it makes active (enabled and visible) or inactive by the
/// selection, the depth and the connection: with a source that can connect, the editing actions
/// stay off until the application's heartbeat reports it online.
///
/// The Groups window makes one per window and binds the action domain to it while the window
/// is open. It catches up with a holder's source that has already loaded when it is built;
/// a source that is still loading is shown once its replay has ended.
class CategoryTableView : public AbstractTableView {
    Q_OBJECT
public:
    static constexpr ClassName<CategoryTableView> CLASS_NAME{u"CategoryTableView"};

    CategoryTableView(QWidget* parent, AbstractApplication& application,
                      std::shared_ptr<EventSourceHolder> source_holder, Actions& actions,
                      const QString& root_category_id, int max_depth);
    ~CategoryTableView() override;

    /// Registers the six `categories_table` actions, disabled: they act on a list that exists
    /// only while a window shows one, which enables them for its rows.
    static void define_actions(Actions& actions);
    /// Disables the six actions, for the time no list is bound to them.
    static void disable_actions(Actions& actions);

    /// Shows the children of `category` (none: nothing), the first of them current.
    void upstream_selected(const ItemPtr& upstream) override;
    void update_actions(const ItemPtr& selected) override;

    void create_category();
    void rename_selected_category();
    void delete_selected_category();
    void open_selected_category();
    /// Shows the level above; with `select`, the category left becomes current again.
    void open_parent_category(bool select_current = true);
    void dump_selected_category();

    /// How many levels the shown one lies below the view's root (0 when nothing is shown).
    int get_depth() const;
    CategoryModel& category_model() const { return *_model; }
    const QList<QAction*>& menu_actions() const { return _menu; }

    // Handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params) override;
    void _on_messages(const Params& params);
    void _on_new_category(const Params& params);
    void _category_removed(const Params& params);
    void _update_actions_if_needed(const ItemPtr& category);

protected:
    void _load_model(const ItemPtr& upstream) override;

private:
    CategoryTableView(QWidget* parent, AbstractApplication& application,
                      std::shared_ptr<EventSourceHolder> source_holder, CategoryModel* model,
                      Actions& actions, const QString& root_category_id, int max_depth);
    void _init_menu(Actions& actions);
    void _set_active(const QString& id, bool active) const;
    /// Back from the action: the category left becomes current again.
    void _action_open_parent();

    AbstractApplication& _application;
    CategoryModel* _model;
    QString _root_category_id;
    int _max_depth;
    QList<QAction*> _menu;
};

} // namespace lw
