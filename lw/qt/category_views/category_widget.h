#pragma once

#include "lw/core/base/value.h"
#include "lw/qt/item_models/item_roles.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace lw {

class AbstractApplication;
class Actions;
class CategoryTableView;
class ConfigurableToolBar;
class ElidedLabel;
class EventSourceHolder;

/// The breadcrumb trail of a shown category level: "N/A" for none, else "All" followed by the
/// full names of the categories from below the tree's root down to `upstream`, joined by " > ".
QString breadcrumbs_text(const ItemPtr& upstream);

/// The browsing pane of the Groups window: a toolbar of five category actions, a breadcrumb
/// line naming the level shown, and the category list.
class CategoryWidget : public QWidget {
    Q_OBJECT
public:
    /// The category actions must be registered (`CategoryTableView::define_actions`).
    CategoryWidget(QWidget* parent, AbstractApplication& application,
                   std::shared_ptr<EventSourceHolder> source_holder, Actions& actions,
                   const QString& root_category_id, int max_depth);
    ~CategoryWidget() override;

    CategoryTableView* get_table() const { return _category_table; }
    ElidedLabel* breadcrumbs() const { return _breadcrumbs; }
    ConfigurableToolBar* toolbar() const { return _toolbar; }

    void _update_breadcrumbs(const Params& params);

private:
    std::shared_ptr<EventSourceHolder> _source_holder;
    int _max_depth;
    ConfigurableToolBar* _toolbar;
    ElidedLabel* _breadcrumbs;
    CategoryTableView* _category_table;
};

} // namespace lw
