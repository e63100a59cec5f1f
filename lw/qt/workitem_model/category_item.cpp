/*
 * Fills a category header cell from its category, with kind and uid set once and the name, tooltip
 * and font replaceable later.
 */
#include "lw/qt/workitem_model/category_item.h"

#include "lw/core/base/text.h"
#include "lw/core/domain/category.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

namespace lw {

CategoryItem::CategoryItem(std::shared_ptr<Category> category, const QFont& font)
    : _category(std::move(category)) {
    setData(kinds::CATEGORY, KIND_ROLE);
    // `WorkitemModel` finds a header row again by this uid, so it must match the category's own.
    setData(_category->get_uid(), AUX_ROLE);
    setFlags(Qt::NoItemFlags);
    update_display();
    update_font(font);
}

void CategoryItem::update_display() {
    const QString name = _category->get_name();
    setData(name, CATEGORY_NAME_ROLE);
    setData(name, Qt::DisplayRole);
    setData(text::as_rich_text(_category->get_plaintext_info()), Qt::ToolTipRole);
}

void CategoryItem::update_font(const QFont& font) {
    setData(font, Qt::FontRole);
}

} // namespace lw
