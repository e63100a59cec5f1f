/*
 * Builds the cell that shows one backlog, storing the object and its kind under item roles so that
 * model code can read them from a plain cell. Text and font are taken from the backlog at
 * construction and don't follow it: after a rename or a change of day, the matching update method
 * has to be called again.
 */
#include "lw/qt/item_models/backlog_item.h"

#include "lw/core/domain/backlog.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"
#include "lw/qt/item_models/model_support.h"

namespace lw {

BacklogItem::BacklogItem(std::shared_ptr<Backlog> backlog) : _backlog(std::move(backlog)) {
    setData(object_variant(_backlog), OBJECT_ROLE);
    setData(kinds::TITLE, KIND_ROLE);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
             Qt::ItemIsDropEnabled | Qt::ItemIsEditable);
    update_display();
    update_font();
}

bool BacklogItem::operator<(const QStandardItem& other) const {
    // A cell of another class, such as a drag placeholder, has no backlog date to compare.
    const auto* that = dynamic_cast<const BacklogItem*>(&other);
    if (!that)
        return QStandardItem::operator<(other);
    return _backlog->get_last_modified_date() < that->_backlog->get_last_modified_date();
}

void BacklogItem::update_display() {
    set_text_and_tooltip(*this, _backlog->get_name());
}

void BacklogItem::update_font() {
    setData(_backlog->is_today() ? font_today() : font_new(), Qt::FontRole);
}

const QFont& BacklogItem::font_new() {
    static const QFont font;
    return font;
}

const QFont& BacklogItem::font_today() {
    static const QFont font;
    return font;
}

} // namespace lw
