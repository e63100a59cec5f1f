#pragma once

#include "lw/core/domain/item_set.h"
#include "lw/qt/item_models/abstract_drop_model.h"

#include <QFont>
#include <QMap>

#include <memory>
#include <utility>

namespace lw {

class Backlog;
class Category;
class Tag;
class Workitem;

/// The model of the work-item list: the work items of one backlog or tag, a row of three cells
/// each (`WorkitemPlanned`, `WorkitemTitle`, `WorkitemPomodoro`). While a grouping category is
/// selected (`Application.selected_category`) and a backlog is shown, the uncategorized work
/// items come first and then, for each direct child of that category in its order, a header row
/// (`CategoryItem` and two `StubItem`s) and its work items. While completed items are hidden,
/// sealed work items have no row at all.
///
/// Single events change single rows in place; only a change of the grouping (the selected
/// category, a reordered or deleted header category) reloads, and only a load emits
/// `data_loaded`. A drop inside the list executes UpdateWorkitemCategories (when the work item
/// changed group) and ReorderWorkitem, both with the carry "ui"; reorders and category changes
/// from elsewhere move the row. Editing a title renames the work item.
///
/// The view loads it (`load`) with none on a source change and with the selected backlog or tag
/// once the source has processed its messages; the model reads no tree before that. GUI thread
/// only.
class WorkitemModel : public AbstractDropModel {
    Q_OBJECT
public:
    using Grouping = std::pair<QList<std::pair<std::shared_ptr<Category>,
                                               QList<std::shared_ptr<Workitem>>>>,
                               QList<std::shared_ptr<Workitem>>>;

    WorkitemModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder);

    /// Rebuilds every row for a backlog, a tag or none, then emits `data_loaded`.
    void load(const ItemPtr& backlog_or_tag);
    /// Shows or leaves out sealed work items, and reloads. Writes no setting.
    void hide_completed(bool hide);
    const ItemPtr& get_backlog_or_tag() const { return _backlog_or_tag; }
    int get_row_height() const { return _row_height; }
    bool is_hiding_completed() const { return _hide_completed; }
    /// The grouping category: none while nothing or a tag is shown, no category is selected, or
    /// the selected uid names no category of the shown backlog's user.
    std::shared_ptr<Category> get_selected_category() const;
    /// Whether a grouping category uid is set (the rows may still be flat).
    bool is_category_selected() const { return !_selected_category_uid.isEmpty(); }
    /// Each direct child of `parent_category`, in its order, with the work items whose first
    /// category in that order it is; and the work items that have none of them.
    static Grouping group_by_category(const QList<std::shared_ptr<Workitem>>& workitems,
                                      const Category& parent_category);

    QString get_primary_type() const override;
    QList<QStandardItem*> item_for_object(const ItemPtr& workitem) override;
    /// The cells of a category header row.
    QList<QStandardItem*> item_for_category(const std::shared_ptr<Category>& category);
    /// Refreshes the pomodoro cell of every row of the work item (a running tracker's time).
    void repaint_workitem(const Workitem& workitem);

    /// A drop inside the list: the category change, then the reorder (see the source).
    void reorder(int to_index, int raw_index, const QString& uid) override;

    // Row finding and changing, public for tests.
    bool _workitem_belongs_here(const Workitem& workitem) const;
    bool _category_belongs_here(const Category* category) const;
    int _find_workitem(const Workitem& workitem) const;
    int _find_ghost_workitem() const;
    int _get_category_start_index(const Category* category) const;
    int _get_category_insertion_index(const Category* category) const;
    std::shared_ptr<Category> _get_category_for_index(int raw_index) const;
    std::shared_ptr<Category> _get_workitem_group(const Workitem& workitem) const;
    void _add_workitem(const std::shared_ptr<Workitem>& workitem);
    void _add_category(const std::shared_ptr<Category>& category);
    void _remove_if_found(const Workitem& workitem);
    void _move_row(const Workitem& workitem, int new_index, bool simple = false);
    void _workitem_changed(const Workitem& workitem);
    void _category_changed(const Category& category);
    void _update_category(const std::shared_ptr<Workitem>& workitem, int raw_index);
    void _update_row_height(int new_height) { _row_height = new_height; }

    // Event handlers, public for their subscriptions and for tests.
    void _on_setting_changed(const Params& params);
    void _on_source_changed(const Params& params);
    void _workitem_created(const Params& params);
    void _workitem_deleted(const Params& params);
    void _workitem_renamed(const Params& params);
    void _workitem_moved(const Params& params);
    void _workitem_reordered(const Params& params);
    void _workitem_category_changed(const Params& params);
    void _on_workitem_changed(const Params& params);
    void _on_pomodoro_changed(const Params& params);
    void _category_created(const Params& params);
    void _category_deleted(const Params& params);
    void _category_renamed(const Params& params);
    void _category_reordered(const Params& params);

    /// The fonts that every row shares: new and running work items look alike, sealed ones are
    /// struck out, header cells are bold.
    const QFont& _get_font(const Workitem& workitem) const;

Q_SIGNALS:
    /// After every `load`, also when nothing is shown.
    void data_loaded();

private:
    /// The shown backlog, or null (nothing, or a tag, is shown).
    std::shared_ptr<Backlog> _shown_backlog() const;
    /// The shown tag, or null.
    std::shared_ptr<Tag> _shown_tag() const;
    /// The shown backlog's work items in order, or a tag's from the least recently changed.
    QList<std::shared_ptr<Workitem>> _shown_workitems() const;
    bool _is_hidden(const Workitem& workitem) const;
    void _append_workitem_row(const std::shared_ptr<Workitem>& workitem);

    QFont _font_new;
    QFont _font_running;
    QFont _font_sealed;
    QFont _font_category;
    ItemPtr _backlog_or_tag;
    int _row_height = 30;
    bool _hide_completed = false;
    QString _selected_category_uid;
};

} // namespace lw
