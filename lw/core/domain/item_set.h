#pragma once

#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/value.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <map>
#include <memory>

namespace lw {

/// A set of data items that refers to them without owning them (a work item's categories, a
/// category's usages, a tag's work items). Membership goes by uid, as the items' equality does;
/// the members are listed in uid order. A member that no longer exists counts as absent.
template <class T> class ItemSet {
public:
    ItemSet() = default;
    ItemSet(std::initializer_list<std::shared_ptr<T>> items) {
        for (const auto& item : items)
            insert(item);
    }

    /// Adds the item; an item with the same uid already held keeps its place (returns false).
    bool insert(const std::shared_ptr<T>& item) {
        auto& slot = _items[item->get_uid()];
        if (!slot.expired())
            return false;
        slot = item;
        return true;
    }
    bool contains(const AbstractDataItem& item) const { return contains_uid(item.get_uid()); }
    bool contains_uid(const QString& uid) const {
        const auto it = _items.find(uid);
        return it != _items.end() && !it->second.expired();
    }
    /// Removes the member with the item's uid; a LookupError carrying the uid when there is none.
    void remove(const AbstractDataItem& item) {
        const auto it = _items.find(item.get_uid());
        if (it == _items.end() || it->second.expired())
            throw LookupError(item.get_uid());
        _items.erase(it);
    }
    void clear() { _items.clear(); }

    qsizetype size() const {
        qsizetype n = 0;
        for (const auto& [uid, item] : _items)
            n += item.expired() ? 0 : 1;
        return n;
    }
    /// Stops at the first live member: a tag's set can hold thousands.
    bool is_empty() const {
        for (const auto& [uid, item] : _items)
            if (!item.expired())
                return false;
        return true;
    }

    /// The live members, in uid order.
    QList<std::shared_ptr<T>> values() const {
        QList<std::shared_ptr<T>> out;
        for (const auto& [uid, item] : _items)
            if (auto p = item.lock())
                out.append(std::move(p));
        return out;
    }
    /// The members as payload values (a list of items), for dictionary forms.
    ValueList to_value_list() const {
        ValueList out;
        for (const auto& item : values())
            out.append(Value(item));
        return out;
    }

    bool operator==(const ItemSet& other) const { return values_uids() == other.values_uids(); }

private:
    QStringList values_uids() const {
        QStringList out;
        for (const auto& [uid, item] : _items)
            if (!item.expired())
                out.append(uid);
        return out;
    }

    std::map<QString, std::weak_ptr<T>> _items;
};

} // namespace lw
