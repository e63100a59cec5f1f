/*
 * Keeps the rows for one category's children in step with the current source. A source change
 * empties the list, forgets the parent and subscribes the handlers to the new source; `load` with
 * a parent then fills the rows. The category handlers ask `_category_belongs_here` before touching
 * a row, and find existing rows by object equality, not by a remembered position. A drop runs the
 * other way: `reorder` sends a command, and the event it causes is recognised by its carry and
 * skipped.
 */
#include "lw/qt/item_models/category_model.h"

#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/qt/item_models/category_info.h"
#include "lw/qt/item_models/category_title.h"
#include "lw/qt/item_models/model_support.h"

namespace lw {

CategoryModel::CategoryModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder)
    : AbstractDropModel(1, parent, std::move(source_holder)) {
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                     &CategoryModel::_on_source_changed));
    _rename_with(strategy_factory<RenameCategoryStrategy>());
    // A model made after its source arrived follows that source's events at once.
    if (const SourcePtr source = _source_holder->get_source())
        _on_source_changed(Params{{QStringLiteral("source"), AbstractEventSource::source_value(source)}});
    setHorizontalHeaderItem(0, new QStandardItem(QString()));
    // Setting header 1 also widens the model to two columns if it has fewer; `CategoryInfo` sits
    // in the second.
    setHorizontalHeaderItem(1, new QStandardItem(QString()));
}

void CategoryModel::load(const std::shared_ptr<Category>& parent_category) {
    _parent_category = parent_category;
    removeRows(0, rowCount());
    if (!parent_category)
        return;
    for (const auto& child : parent_category->values())
        appendRow(item_for_object(child));
}

QString CategoryModel::get_primary_type() const {
    return mime_types::CATEGORY;
}

QList<QStandardItem*> CategoryModel::item_for_object(const ItemPtr& obj) {
    // `obj` must be a `Category`: the `CategoryTitle` constructor reads the name and the system
    // flag through this pointer.
    const auto category = std::dynamic_pointer_cast<Category>(obj);
    return {new CategoryTitle(category), new CategoryInfo(category)};
}

void CategoryModel::reorder(int to_index, int, const QString& uid) {
    // Without the carry, `_category_reordered` would move the row a second time after the drop.
    // For uid "c1" dropped at 2, the parameters are "c1" and "2".
    _current_source()->execute<ReorderCategoryStrategy>({uid, QString::number(to_index)}, true,
                                                        std::nullopt, false, Value(UI_CARRY));
}

bool CategoryModel::_category_belongs_here(const std::shared_ptr<Category>& category) const {
    return category && _parent_category &&
           same_item(category->get_parent().get(), _parent_category.get());
}

void CategoryModel::_on_source_changed(const Params& params) {
    // This also resets the parent to null, so events that arrive before the view loads a category
    // belong nowhere and add no rows.
    load(nullptr);
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    source->on(events::AfterCategoryCreate, Handler::method(this, QStringLiteral("_category_added"),
                                                          &CategoryModel::_category_added));
    source->on(events::AfterCategoryDelete,
               Handler::method(this, QStringLiteral("_category_removed"),
                             &CategoryModel::_category_removed));
    source->on(events::AfterCategoryRename,
               Handler::method(this, QStringLiteral("_category_renamed"),
                             &CategoryModel::_category_renamed));
    source->on(events::AfterCategoryReorder,
               Handler::method(this, QStringLiteral("_category_reordered"),
                             &CategoryModel::_category_reordered));
}

void CategoryModel::_category_added(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    if (_category_belongs_here(category))
        appendRow(item_for_object(category));
}

void CategoryModel::_category_removed(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    // The check above reads the deleted category's own parent, so it relies on that link still
    // being set when the event arrives.
    if (_category_belongs_here(category))
        remove_object_row(*this, category);
}

void CategoryModel::_category_renamed(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    if (!_category_belongs_here(category))
        return;
    const int row = find_object_row(*this, *category);
    // During a drag the row may be the placeholder, which the drop rebuilds anyway.
    if (auto* title = row >= 0 ? dynamic_cast<CategoryTitle*>(item(row, 0)) : nullptr)
        title->update_display();
}

void CategoryModel::_category_reordered(const Params& params) {
    if (has_ui_carry(params))
        return;
    const auto category = params.at(u"category").item<Category>();
    if (!_category_belongs_here(category))
        return;
    const int old_row = find_object_row(*this, *category);
    if (old_row < 0)
        return;
    // The command's own move rule: past the last row goes last, a negative index counts back.
    const qsizetype target =
        moved_position(old_row, params.at(u"new_index").to_int(), rowCount());
    // `takeRow` runs before the insertion, so `target` counts positions in the list without the
    // moved row. With rows A, B, C, `old_row` 0 and `target` 2, taking A leaves B, C, and
    // inserting at 2 gives B, C, A.
    insertRow(int(target), takeRow(old_row));
}

} // namespace lw
