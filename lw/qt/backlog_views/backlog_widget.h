#pragma once

#include "lw/core/base/value.h"
#include "lw/qt/item_models/item_roles.h"

#include <QWidget>

#include <memory>

namespace lw {

class AbstractApplication;
class Actions;
class BacklogTableView;
class ConfigurableToolBar;
class EventSourceHolder;
class TagsWidget;

/// The left column of the main window: a toolbar of four backlog actions, the backlog list and
/// the tag strip. The user works on one backlog or one tag at a time: choosing one clears the
/// other widget's choice silently, so its listeners hear only the user's choice. The tag strip
/// follows `Application.feature_tags`.
///
/// The main window subscribes the work-item pane to the AfterSelectionChanged of `get_table()`
/// and of `get_tags()`, after this pane was built (its own handlers run first).
class BacklogWidget : public QWidget {
    Q_OBJECT
public:
    /// The backlog actions must be registered (`BacklogTableView::define_actions`).
    BacklogWidget(QWidget* parent, AbstractApplication& application,
                  std::shared_ptr<EventSourceHolder> source_holder, Actions& actions);
    ~BacklogWidget() override;

    BacklogTableView* get_table() const { return _backlogs_table; }
    TagsWidget* get_tags() const { return _tags; }
    ConfigurableToolBar* toolbar() const { return _toolbar; }
    /// The latest choice of either widget: a backlog, a tag or none.
    const ItemPtr& last_selection() const { return _last_selection; }

    void _on_setting_changed(const Params& params);
    /// Keeps the two choices exclusive.
    void _on_selection(const ItemPtr& backlog_or_tag);

private:
    BacklogTableView* _backlogs_table;
    TagsWidget* _tags;
    ConfigurableToolBar* _toolbar;
    std::shared_ptr<EventSourceHolder> _source_holder;
    ItemPtr _last_selection;
};

} // namespace lw
