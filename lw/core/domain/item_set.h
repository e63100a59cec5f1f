#pragma once

#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lw {

/// A set of data items that refers to them without owning them (a work item's categories, a
/// category's usages, a tag's work items). Membership goes by uid, as the items' equality does;
/// the members are listed in uid order. A member that no longer exists counts as absent.
///
/// Most sets hold a few members (a work item's categories) and a few hold thousands (a
/// category's usages), which a replay adds to and asks by the hundred thousand and lists
/// rarely. So up to `kSortedLimit` entries are kept in uid order in a small vector; past that
/// every entry is kept by hash, and sorted when listed.
template <class T> class ItemSet {
public:
    ItemSet() = default;
    ItemSet(std::initializer_list<std::shared_ptr<T>> items) {
        for (const auto& item : items)
            insert(item);
    }

    /// Adds the item; an item with the same uid already held keeps its place (returns false).
    bool insert(const std::shared_ptr<T>& item) {
        const QString& uid = item->get_uid();
        if (_hashed.isEmpty()) {
            const auto it = _sorted_position(_sorted, uid);
            if (it != _sorted.end() && it->first == uid) {
                if (!it->second.expired())
                    return false;
                it->second = item;
                return true;
            }
            if (_sorted.size() < kSortedLimit) {
                _sorted.insert(it, {uid, item});
                return true;
            }
            for (auto& [key, entry] : _sorted) // from now on every entry is kept by hash
                _hashed.insert(key, std::move(entry));
            _sorted = {};
        }
        auto& slot = _hashed[uid];
        if (!slot.expired())
            return false;
        slot = item;
        return true;
    }
    bool contains(const AbstractDataItem& item) const { return contains_uid(item.get_uid()); }
    bool contains_uid(const QString& uid) const {
        const std::weak_ptr<T>* entry = _find(uid);
        return entry && !entry->expired();
    }
    /// Removes the member with the item's uid; a LookupError carrying the uid when there is none.
    void remove(const AbstractDataItem& item) {
        const QString& uid = item.get_uid();
        const std::weak_ptr<T>* entry = _find(uid);
        if (!entry || entry->expired())
            throw LookupError(uid);
        if (_hashed.isEmpty())
            _sorted.erase(_sorted_position(_sorted, uid));
        else
            _hashed.remove(uid);
    }
    void clear() {
        _sorted = {};
        _hashed.clear();
    }

    qsizetype size() const {
        qsizetype n = 0;
        _for_each([&n](const QString&, const std::weak_ptr<T>& item) {
            n += item.expired() ? 0 : 1;
            return true;
        });
        return n;
    }
    /// Stops at the first live member: a tag's set can hold thousands.
    bool is_empty() const {
        bool empty = true;
        _for_each([&empty](const QString&, const std::weak_ptr<T>& item) {
            empty = item.expired();
            return empty;
        });
        return empty;
    }

    /// The live members, in uid order.
    QList<std::shared_ptr<T>> values() const {
        QList<std::shared_ptr<T>> out;
        out.reserve(_hashed.isEmpty() ? qsizetype(_sorted.size()) : _hashed.size());
        for_each_member([&out](const std::shared_ptr<T>& item) { out.append(item); });
        return out;
    }
    /// Calls `f(member)` for every live member, in uid order, as `values()` lists them. A set
    /// of up to `kSortedLimit` entries is walked where it stands, with no list made.
    template <class F> void for_each_member(F&& f) const {
        if (_hashed.isEmpty()) {
            for (const auto& [uid, entry] : _sorted)
                if (const std::shared_ptr<T> item = entry.lock())
                    f(item);
            return;
        }
        for (const auto& [uid, item] : _live_in_order())
            f(item);
    }
    /// The members as payload values (a list of items), for dictionary forms.
    ValueList to_value_list() const {
        ValueList out;
        for_each_member([&out](const std::shared_ptr<T>& item) { out.append(Value(item)); });
        return out;
    }

    bool operator==(const ItemSet& other) const { return values_uids() == other.values_uids(); }

private:
    static constexpr size_t kSortedLimit = 8;

    using SortedEntries = std::vector<std::pair<QString, std::weak_ptr<T>>>;

    /// Where `uid` stands, or would stand, in `entries` (the sorted vector).
    template <class Entries> static auto _sorted_position(Entries& entries, const QString& uid) {
        return std::lower_bound(entries.begin(), entries.end(), uid,
                                [](const auto& entry, const QString& key) {
                                    return entry.first < key;
                                });
    }
    const std::weak_ptr<T>* _find(const QString& uid) const {
        if (_hashed.isEmpty()) {
            const auto it = _sorted_position(_sorted, uid);
            return it != _sorted.end() && it->first == uid ? &it->second : nullptr;
        }
        const auto it = _hashed.constFind(uid);
        return it == _hashed.cend() ? nullptr : &it.value();
    }
    /// Calls `f(uid, entry)` for every entry, in no set order, until it returns false.
    template <class F> void _for_each(F&& f) const {
        for (const auto& [uid, item] : _sorted)
            if (!f(uid, item))
                return;
        for (auto it = _hashed.cbegin(); it != _hashed.cend(); ++it)
            if (!f(it.key(), it.value()))
                return;
    }
    /// The live members with their uids, in uid order.
    std::vector<std::pair<QString, std::shared_ptr<T>>> _live_in_order() const {
        std::vector<std::pair<QString, std::shared_ptr<T>>> live;
        live.reserve(size_t(_sorted.size()) + size_t(_hashed.size()));
        _for_each([&live](const QString& uid, const std::weak_ptr<T>& item) {
            if (auto p = item.lock())
                live.emplace_back(uid, std::move(p));
            return true;
        });
        if (!_hashed.isEmpty())
            std::sort(live.begin(), live.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
        return live;
    }
    QStringList values_uids() const {
        QStringList out;
        for (const auto& [uid, item] : _live_in_order())
            out.append(uid);
        return out;
    }

    /// In uid order while `_hashed` is empty; empty once `_hashed` holds the entries.
    SortedEntries _sorted;
    QHash<QString, std::weak_ptr<T>> _hashed;
};

} // namespace lw
