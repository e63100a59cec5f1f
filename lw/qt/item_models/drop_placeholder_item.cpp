/*
 * Fills a placeholder cell through item roles alone. With an object given, `find_object_row` still
 * finds the dragged row by its column-0 cell; a null object leaves the role empty and the row is
 * passed over.
 */
#include "lw/qt/item_models/drop_placeholder_item.h"

#include "lw/qt/item_models/item_kinds.h"

#include <QColor>

namespace lw {

DropPlaceholderItem::DropPlaceholderItem(const ItemPtr& original, const QVariant& original_display,
                                         int original_index) {
    setData(object_variant(original), OBJECT_ROLE);
    setData(kinds::DROP, KIND_ROLE);
    setData(original_index, AUX_ROLE);
    setData(original_display, Qt::DisplayRole);
    // The named colour "gray" (not Qt::gray, which is lighter).
    setData(QColor(128, 128, 128), Qt::ForegroundRole);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
}

} // namespace lw
