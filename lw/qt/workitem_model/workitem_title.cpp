/*
 * Keeps the title cell of a work item. Text, font and flags are stored as item data and go stale
 * until their update methods run again, while the tooltip is computed on request.
 */
#include "lw/qt/workitem_model/workitem_title.h"

#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"
#include "lw/qt/item_models/model_support.h"

namespace lw {

WorkitemTitle::WorkitemTitle(std::shared_ptr<Workitem> workitem, const QFont& font)
    : _workitem(std::move(workitem)) {
    setData(object_variant(_workitem), OBJECT_ROLE);
    setData(kinds::TITLE, KIND_ROLE);
    update_display();
    update_font(font);
    update_flags();
}

void WorkitemTitle::update_display() {
    setData(_workitem->get_name(), Qt::DisplayRole);
}

QVariant WorkitemTitle::data(int role) const {
    if (role == Qt::ToolTipRole)
        return name_tooltip(_workitem->get_name());
    return QStandardItem::data(role);
}

void WorkitemTitle::update_font(const QFont& font) {
    setData(font, Qt::FontRole);
}

// Must run again when the work item is sealed, or the cell stays editable.
void WorkitemTitle::update_flags() {
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (!_workitem->is_sealed())
        flags |= Qt::ItemIsEditable;
    setFlags(flags);
}

} // namespace lw
