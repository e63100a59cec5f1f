#pragma once

#include <QFont>
#include <QStandardItem>

#include <memory>

namespace lw {

class Category;

/// Column 0 of a category header row in the work-item list: the category's name (also under
/// `CATEGORY_NAME_ROLE`), its uid under `AUX_ROLE`, its plain-text information as tooltip, kind
/// "category". It carries no object, so searches for a work item's row pass it over, and has no
/// flags.
class CategoryItem : public QStandardItem {
public:
    CategoryItem(std::shared_ptr<Category> category, const QFont& font);

    /// The name and the tooltip from the category's current state; the uid is never refreshed.
    void update_display();
    void update_font(const QFont& font);
    const std::shared_ptr<Category>& get_category() const { return _category; }

private:
    std::shared_ptr<Category> _category;
};

} // namespace lw
