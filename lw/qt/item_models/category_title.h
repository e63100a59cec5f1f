#pragma once

#include <QFont>
#include <QStandardItem>

#include <memory>

namespace lw {

class Category;

/// The title cell of a category row: the name as text and tooltip, kind "title", the plain font
/// for a system category and the italic one for the user's own. Selectable, editable and
/// draggable.
class CategoryTitle : public QStandardItem {
public:
    explicit CategoryTitle(std::shared_ptr<Category> category);

    /// Display text and tooltip from the category's current name.
    void update_display();
    /// `font_system()` or `font_user()` by the category's system flag; fixed at construction.
    void update_font();

    /// The fonts shared by every title cell: the default font, and the default font in italic.
    static const QFont& font_system();
    static const QFont& font_user();

private:
    std::shared_ptr<Category> _category;
};

} // namespace lw
