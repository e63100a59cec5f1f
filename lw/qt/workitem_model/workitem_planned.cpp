/*
 * Fills the first cell of a work-item row in the constructor. The cell shares the work item but
 * does not watch it, so a later change of the planned flag or the font shows only after
 * update_planned or update_font is called again.
 */
#include "lw/qt/workitem_model/workitem_planned.h"

#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

namespace lw {

WorkitemPlanned::WorkitemPlanned(std::shared_ptr<Workitem> workitem, const QFont& font)
    : _workitem(std::move(workitem)) {
    setData(object_variant(_workitem), OBJECT_ROLE);
    setData(kinds::PLANNED, KIND_ROLE);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    update_planned();
    update_font(font);
}

void WorkitemPlanned::update_planned() {
    const bool planned = _workitem->is_planned();
    setData(planned ? QString() : QStringLiteral("*"), Qt::DisplayRole);
    setData(planned ? QStringLiteral("Planned work item") : QStringLiteral("Unplanned work item"),
            Qt::ToolTipRole);
}

void WorkitemPlanned::update_font(const QFont& font) {
    setData(font, Qt::FontRole);
}

} // namespace lw
