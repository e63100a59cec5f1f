#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/item_set.h"

namespace lw {

/// A data container that is also filed under a set of categories of its owner's category tree
/// (the base of `Workitem`). The set refers to the categories without owning them. No
/// operation here records a modification; the commands stamp the item themselves.
template <class TChild>
class AbstractCategorizedDataContainer : public AbstractDataContainer<TChild> {
public:
    using CategorySet = ItemSet<Category>;

    AbstractCategorizedDataContainer(QString name, const std::shared_ptr<AbstractDataItem>& parent,
                                     QString uid, Timestamp create_date,
                                     CategorySet initial_categories)
        : AbstractDataContainer<TChild>(std::move(name), parent, std::move(uid), create_date),
          _categories(std::move(initial_categories)) {}

    /// The item's own set (live, not a copy).
    const CategorySet& get_categories() const { return _categories; }
    CategorySet& get_categories() { return _categories; }
    bool has_category(const AbstractDataItem& category) const {
        return _categories.contains(category);
    }
    /// True when no category of the set is a direct child of `parent_category`.
    bool is_uncategorized(const AbstractDataItem& parent_category) const {
        for (const auto& category : _categories.values()) {
            const auto parent = category->get_parent();
            if (parent && parent->equals(parent_category))
                return false;
        }
        return true;
    }
    /// Replaces the whole set.
    void set_categories(CategorySet categories) { _categories = std::move(categories); }
    /// Removes the category; a LookupError when the set does not hold it.
    void remove_category(const AbstractDataItem& category) { _categories.remove(category); }

    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override {
        QString out = AbstractDataContainer<TChild>::dump(indent, mask_uid, mask_last_modified);
        out += u'\n' + indent + QStringLiteral("  Categories:");
        const auto categories = _categories.values();
        if (categories.isEmpty()) {
            out += u'\n' + indent + QStringLiteral("  - <Empty>");
        } else {
            const QString inner = indent + QStringLiteral("  ");
            for (const auto& category : categories)
                out += u'\n' + category->dump(inner, mask_uid, mask_last_modified);
        }
        return out;
    }
    /// The container's keys and "categories" (the categories themselves, as a list of items).
    Params to_dict() const override {
        Params d = AbstractDataContainer<TChild>::to_dict();
        d.set(QStringLiteral("categories"), _categories.to_value_list());
        return d;
    }

protected:
    CategorySet _categories;
};

} // namespace lw
