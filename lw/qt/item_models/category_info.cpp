/*
 * Builds the second cell of a category row, which stores the same object under `OBJECT_ROLE` as
 * the title cell; its icon and tooltip are constants, so a rename leaves it unchanged.
 */
#include "lw/qt/item_models/category_info.h"

#include "lw/core/domain/category.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include <QIcon>

namespace lw {

CategoryInfo::CategoryInfo(std::shared_ptr<Category> category) : _category(std::move(category)) {
    setData(object_variant(_category), OBJECT_ROLE);
    setData(kinds::INFO, KIND_ROLE);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    update_display();
}

void CategoryInfo::update_display() {
    setIcon(QIcon(QStringLiteral(":/icons/info.png")));
    setToolTip(QStringLiteral("More..."));
}

} // namespace lw
