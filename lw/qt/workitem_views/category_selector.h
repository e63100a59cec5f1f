#pragma once

#include "lw/core/base/value.h"
#include "lw/core/events/abstract_event_emitter.h"

#include <QList>
#include <QMenu>
#include <QString>

#include <memory>
#include <utility>

namespace lw {

class AbstractEventSource;
class AbstractSettings;
class Category;
class EventSourceHolder;

/// Whether the replay of `source` has ended (successfully or not), so that the GUI thread may
/// read its tree.
bool is_source_loaded(const AbstractEventSource& source);

/// The menu of the work-item pane's group-by button: the grouping schemes (the children of the
/// current user's "#workitem_groups" category) as checkable entries, the one named by
/// `Application.selected_category` checked, then a separator and the shared
/// `application.manageCategories` action. Choosing a scheme stores its uid; choosing the checked
/// one again stores the empty string (no grouping). The list follows the scheme commands of the
/// current source.
///
/// A new source has no data until its replay ends, so on a source change the menu holds only the
/// separator and "Manage Groups..." and reads the tree first when the source reports
/// SourceMessagesProcessed. A tree without the current user gives no schemes. GUI thread only.
class CategorySelector : public QMenu {
    Q_OBJECT
public:
    CategorySelector(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder);
    ~CategorySelector() override;

    /// The scheme entries with their uids, in menu order.
    const QList<std::pair<QString, QAction*>>& scheme_actions() const { return _actions; }
    /// The grouping root of the current source; null until that source has loaded.
    const std::shared_ptr<Category>& parent_category() const { return _parent_category; }

    // Handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params);
    void _on_source_loaded(const Params& params);
    void _update_menu_if_needed(const Category& category,
                                const std::shared_ptr<AbstractSettings>& settings);
    void _reload_actions(const std::shared_ptr<AbstractSettings>& settings);
    QAction* _create_action(const Category& cat, const QString& selected_category_uid,
                            const std::shared_ptr<AbstractSettings>& settings);
    void _on_category_selected(const QString& selected_uid,
                               const std::shared_ptr<AbstractSettings>& settings);
    void _on_category_cleared(const std::shared_ptr<AbstractSettings>& settings);

private:
    /// Looks the grouping root up in a loaded source and rebuilds.
    void _load(const std::shared_ptr<AbstractEventSource>& source);

    std::shared_ptr<EventSourceHolder> _source_holder;
    QList<std::pair<QString, QAction*>> _actions;
    std::shared_ptr<Category> _parent_category;
};

} // namespace lw
