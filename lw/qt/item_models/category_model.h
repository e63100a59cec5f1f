#pragma once

#include "lw/qt/item_models/abstract_drop_model.h"

#include <memory>

namespace lw {

class Category;

/// The model of the category list: the child categories of one parent category, one row each
/// in the parent's order, a `CategoryTitle` and a `CategoryInfo` per row. Between loads it
/// follows the current source's events about children of the shown parent: creation appends,
/// deletion removes, renaming refreshes the title, a reorder by anything but this model's own
/// drop moves the row. Dragging a row executes ReorderCategory (carry "ui"); editing a title
/// executes RenameCategory.
///
/// The view loads it (`load`) with none on a source change and with a category once the source
/// has processed its messages; the model reads no tree before that. GUI thread only.
class CategoryModel : public AbstractDropModel {
    Q_OBJECT
public:
    CategoryModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder);

    /// Shows the children of `parent_category`; none shows nothing.
    void load(const std::shared_ptr<Category>& parent_category);
    /// The category last given to `load`, or null.
    const std::shared_ptr<Category>& get_parent_category() const { return _parent_category; }

    QString get_primary_type() const override;
    QList<QStandardItem*> item_for_object(const ItemPtr& category) override;
    /// Executes ReorderCategory [uid, to_index] with the carry "ui".
    void reorder(int to_index, int raw_index, const QString& uid) override;
    /// Whether `category` is a child of the shown parent.
    bool _category_belongs_here(const std::shared_ptr<Category>& category) const;

    // Event handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params);
    void _category_added(const Params& params);
    void _category_removed(const Params& params);
    void _category_renamed(const Params& params);
    void _category_reordered(const Params& params);

private:
    std::shared_ptr<Category> _parent_category;
};

} // namespace lw
