#pragma once

#include "lw/core/domain/abstract_data_item.h"

#include <QModelIndex>
#include <QVariant>

#include <memory>

namespace lw {

/// The item-data roles that the list models, the views and the delegates share.
/// The row's domain object (every cell of a row that shows an object carries it).
inline constexpr int OBJECT_ROLE = 500;
/// The cell kind: "title", "planned", "pomodoro", "category", "info", "drop" or "stub".
inline constexpr int KIND_ROLE = 501;
/// The former row of a drop placeholder cell, or the category uid of a header cell.
inline constexpr int AUX_ROLE = 502;
/// The category name of a header cell.
inline constexpr int CATEGORY_NAME_ROLE = 503;

using ItemPtr = std::shared_ptr<AbstractDataItem>;

/// The value stored under `OBJECT_ROLE`: a shared reference to the object, never a raw
/// pointer, so a cell keeps its object alive however long a view or a drag holds the cell.
inline QVariant object_variant(const ItemPtr& item) {
    return item ? QVariant::fromValue(item) : QVariant();
}

/// The domain object of a cell; null for a cell without one (or an invalid index).
inline ItemPtr object_of(const QModelIndex& index) {
    return index.data(OBJECT_ROLE).value<ItemPtr>();
}

/// The domain object of a cell as a `T`; null when there is none or it is another kind.
template <class T> std::shared_ptr<T> object_of(const QModelIndex& index) {
    return std::dynamic_pointer_cast<T>(object_of(index));
}

} // namespace lw
