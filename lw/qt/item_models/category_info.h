#pragma once

#include <QStandardItem>

#include <memory>

namespace lw {

class Category;

/// The info cell of a category row: the info icon (":/icons/info.png") and the tooltip
/// "More...", kind "info", for every category, with or without a description. Selectable only.
class CategoryInfo : public QStandardItem {
public:
    explicit CategoryInfo(std::shared_ptr<Category> category);

    /// Sets the icon and the tooltip.
    void update_display();

private:
    std::shared_ptr<Category> _category;
};

} // namespace lw
