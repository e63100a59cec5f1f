#pragma once

#include "lw/qt/item_models/item_roles.h"

#include <QStandardItem>
#include <QVariant>

namespace lw {

/// A cell of the drop placeholder row: it stands, in grey, for a cell of the row being dragged
/// (`original`, its object or null; `original_display`, the text of the cell it replaced, or an
/// invalid variant; `original_index`, the row the drag started from). It can be selected and
/// dropped onto, but neither dragged nor edited, and copies nothing else of the replaced cell.
class DropPlaceholderItem : public QStandardItem {
public:
    DropPlaceholderItem(const ItemPtr& original, const QVariant& original_display,
                        int original_index);
};

} // namespace lw
