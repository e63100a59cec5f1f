/*
 * Builds the first cell of a category row from a category that must not be null, as the
 * constructor reads its name and system flag at once. `update_display` can be called again after a
 * rename.
 */
#include "lw/qt/item_models/category_title.h"

#include "lw/core/domain/category.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"
#include "lw/qt/item_models/model_support.h"

namespace lw {

CategoryTitle::CategoryTitle(std::shared_ptr<Category> category) : _category(std::move(category)) {
    setData(object_variant(_category), OBJECT_ROLE);
    setData(kinds::TITLE, KIND_ROLE);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
             Qt::ItemIsEditable);
    update_display();
    update_font();
}

void CategoryTitle::update_display() {
    set_text_and_tooltip(*this, _category->get_name());
}

void CategoryTitle::update_font() {
    setData(_category->is_system() ? font_system() : font_user(), Qt::FontRole);
}

const QFont& CategoryTitle::font_system() {
    static const QFont font;
    return font;
}

const QFont& CategoryTitle::font_user() {
    // The lambda runs once, on the first call, so the italic style is set before the font becomes
    // const.
    static const QFont font = [] {
        QFont f;
        f.setItalic(true);
        return f;
    }();
    return font;
}

} // namespace lw
