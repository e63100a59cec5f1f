#pragma once

#include "lw/core/base/timestamp.h"

#include <QString>

#include <memory>

namespace lw {

class Category;

/// A section heading of the built-in method descriptions: a Markdown heading marker and an
/// HTML h3 element holding the text in upper case.
QString h3(const QString& text);

/// The built-in catalogue of five productivity methods and their groups, as Markdown: method
/// headings "# <code>: <name>", group headings "## <code>: <name>", descriptions, and a
/// separator line after each method.
const QString& STANDARD_WORKITEM_CATEGORIES();

/// Builds the "Item Groups" node ("#workitem_groups") with the methods and their groups, all
/// system categories dated `now`; it names `root` as parent but is not added to it.
std::shared_ptr<Category> get_standard_workitem_categories(const std::shared_ptr<Category>& root,
                                                           Timestamp now);

/// Adds the eight top-level system categories, the item groups with their subtree first, to
/// `root`. A uid that `root` already holds keeps its existing child.
void create_system_categories(const std::shared_ptr<Category>& root, Timestamp now);

} // namespace lw
