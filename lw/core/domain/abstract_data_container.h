#pragma once

#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/base/errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace lw {

/// Where the move rule of `move_child` puts the element that stands at `index_from` of a list of
/// `size` elements when it is asked to move it to `index_to`: in front of the element that stood
/// at `index_to` before the move, or last when `index_to` is the length or more; negative
/// targets count from the end of the shortened list. The result lies in 0 .. size - 1. The list
/// models place rows by the same rule when a reorder command comes from elsewhere.
inline qsizetype moved_position(qsizetype index_from, qint64 index_to, qsizetype size) {
    qint64 target = index_to <= index_from ? index_to : index_to - 1;
    const qint64 rest = size - 1; // the list without the moved element
    if (target < 0)
        target += rest;
    return qsizetype(std::clamp<qint64>(target, 0, std::max<qint64>(rest, 0)));
}

/// Moves `child` (found by equality) within `lst` by the rule of `moved_position`. A ValueError
/// when `child` is not in `lst`.
template <class T>
void move_child(QList<std::shared_ptr<T>>& lst, const AbstractDataItem& child, qint64 index_to) {
    qsizetype index_from = -1;
    for (qsizetype i = 0; i < lst.size(); ++i) {
        if (lst[i]->equals(child)) {
            index_from = i;
            break;
        }
    }
    if (index_from < 0)
        throw ValueError(QStringLiteral("%1 is not in the list").arg(child.get_uid()));
    const qsizetype target = moved_position(index_from, index_to, lst.size());
    auto moved = lst.takeAt(index_from);
    lst.insert(target, std::move(moved));
}

/// Whether two keys hold the same text. A key looked up is often the very string it was stored
/// under (lines share their identities and uids), which needs no comparison of characters.
inline bool same_key(const QString& a, const QString& b) {
    return a.size() == b.size() &&
           (a.constData() == b.constData() ||
            std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
}

/// The untyped half of every container: its name and the frame of its debug text. The typed
/// children live in `AbstractDataContainer<TChild>`.
class AbstractDataContainerBase : public AbstractDataItem {
public:
    AbstractDataContainerBase(QString name, const std::shared_ptr<AbstractDataItem>& parent,
                              QString uid, Timestamp create_date);

    const QString& get_name() const { return _name; }
    void set_name(const QString& new_name) { _name = new_name; }
    bool supports_children() const override { return true; }
    /// The item's lines, "Name:", "Children:" and every child's dump two blanks further in.
    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    /// The item's keys and "name"; the children are not written.
    Params to_dict() const override;

    /// The number of children.
    virtual qsizetype size() const = 0;
    /// The children as plain items, in order (a copy).
    virtual QList<std::shared_ptr<AbstractDataItem>> child_items() const = 0;

protected:
    QString _name;
};

/// A named data item that owns ordered, uid-keyed children of type `TChild`. Passive
/// bookkeeping: no operation stamps a date, checks a name or sets a child's parent.
template <class TChild> class AbstractDataContainer : public AbstractDataContainerBase {
public:
    using ChildList = QList<std::shared_ptr<TChild>>;

    AbstractDataContainer(QString name, const std::shared_ptr<AbstractDataItem>& parent,
                          QString uid, Timestamp create_date)
        : AbstractDataContainerBase(std::move(name), parent, std::move(uid), create_date) {}

    /// The child under `uid`; a LookupError carrying the uid when there is none.
    std::shared_ptr<TChild> operator[](const QString& uid) const {
        if (const auto* child = _find(uid))
            return *child;
        throw LookupError(uid);
    }
    bool contains(const QString& uid) const { return _find(uid) != nullptr; }
    /// Makes room for `count` more children, for a caller that is about to store them.
    void reserve_more(qsizetype count) {
        Index& st = _index_for_writing();
        st.ordered.reserve(st.ordered.size() + count);
        if (st.hashed.isEmpty() && st.listed && st.listed->size() + count <= kListedLimit)
            st.listed->reserve(st.listed->size() + count);
    }
    /// Stores the child under `uid`, last in the order; a uid already held keeps its child and
    /// the new one is silently dropped.
    void store(const QString& uid, const std::shared_ptr<TChild>& child) {
        Index& st = _index_for_writing();
        if (!st.hashed.isEmpty()) {
            // One look into the table finds the uid or makes its place: hashing a uid costs more
            // than anything else a store does.
            const qsizetype before = st.hashed.size();
            auto& slot = st.hashed[uid];
            if (st.hashed.size() == before)
                return;
            slot = child;
        } else if (_listed_index(uid) >= 0) {
            return;
        } else if (st.ordered.size() < kListedLimit) { // the list form holds one child more
            st.uid_of = &_uid_of;
            if (!st.listed && !(child && same_key(child->get_uid(), uid))) {
                // The first child kept otherwise than under its own uid: every key is written
                // down from now on.
                st.listed = std::make_unique<KeyedList>();
                st.listed->reserve(st.ordered.size() + 1);
                for (const auto& held : std::as_const(st.ordered))
                    st.listed->append({st.uid_of(*held), held});
            }
            if (st.listed)
                st.listed->append({uid, child});
        } else { // from now on every child is found through the hash
            if (st.listed) {
                for (const auto& [key, listed] : std::as_const(*st.listed))
                    st.hashed.insert(key, listed);
                st.listed.reset();
            } else {
                for (const auto& held : std::as_const(st.ordered))
                    st.hashed.insert(st.uid_of(*held), held);
            }
            st.hashed.insert(uid, child);
        }
        st.ordered.append(child);
        if (child)
            _child_stored(uid, *child);
    }
    /// Removes the child under `uid`; a LookupError carrying the uid when there is none. The
    /// child itself, its parent link included, is left as it was.
    void remove(const QString& uid) {
        if (!_index)
            throw LookupError(uid);
        Index& st = *_index;
        std::shared_ptr<TChild> child;
        if (st.hashed.isEmpty()) {
            const qsizetype index = _listed_index(uid);
            if (index < 0)
                throw LookupError(uid);
            if (!st.listed) { // the order is the index: the very child leaves it
                child = st.ordered.at(index);
                _child_removing(uid, *child);
                st.ordered.removeAt(index);
                return;
            }
            child = st.listed->at(index).second;
            if (child)
                _child_removing(uid, *child);
            st.listed->removeAt(index);
        } else {
            const auto it = st.hashed.find(uid);
            if (it == st.hashed.end())
                throw LookupError(uid);
            child = it.value();
            if (child)
                _child_removing(uid, *child);
            st.hashed.erase(it);
            if (st.hashed.isEmpty())
                st.hashed.clear(); // gives the table's memory back
        }
        // The very object stored under the uid leaves the order: value-equal twins (two
        // interruptions with the same data) must not be taken in its place.
        st.ordered.removeOne(child);
    }
    qsizetype size() const override { return _index ? _index->ordered.size() : 0; }
    QList<std::shared_ptr<AbstractDataItem>> child_items() const override {
        QList<std::shared_ptr<AbstractDataItem>> out;
        out.reserve(size());
        for (const auto& child : _ordered_now())
            out.append(child);
        return out;
    }

    /// The container's own ordered list (live, not a copy: it shows every later store, so a
    /// container that has had no child yet makes its index here).
    const ChildList& values() const { return _index_for_writing().ordered; }
    std::shared_ptr<TChild> first() const {
        const ChildList& ordered = _ordered_now();
        return ordered.isEmpty() ? nullptr : ordered.first();
    }
    /// The children's uids, in order.
    QStringList keys() const {
        QStringList out;
        for (const auto& child : _ordered_now())
            out.append(child->get_uid());
        return out;
    }
    /// The children's names, in order (children that are containers).
    QStringList names() const {
        QStringList out;
        for (const auto& child : _ordered_now())
            out.append(child->get_name());
        return out;
    }
    std::shared_ptr<TChild> get(const QString& key,
                                const std::shared_ptr<TChild>& default_ = nullptr) const {
        const auto* child = _find(key);
        return child ? *child : default_;
    }
    void move_child(const AbstractDataItem& child, qint64 index_to) {
        ChildList none; // no children yet: the move fails as for any child not held
        lw::move_child(_index ? _index->ordered : none, child, index_to);
    }
    /// Calls `f(uid, child)` for every child with the uid it is stored under, in no set order.
    template <class F> void for_each_keyed_child(F&& f) const {
        if (!_index)
            return;
        if (_index->hashed.isEmpty()) {
            if (!_index->listed) {
                for (const auto& child : _index->ordered)
                    f(_index->uid_of(*child), *child);
                return;
            }
            for (const auto& [key, child] : *_index->listed)
                if (child)
                    f(key, *child);
            return;
        }
        for (auto it = _index->hashed.cbegin(); it != _index->hashed.cend(); ++it)
            if (it.value())
                f(it.key(), *it.value());
    }

protected:
    /// Hooks for containers that keep an index of what lies below them: called once the child
    /// is stored under `uid`, and while it is still stored, right before it leaves.
    virtual void _child_stored(const QString& /*uid*/, TChild& /*child*/) {}
    virtual void _child_removing(const QString& /*uid*/, TChild& /*child*/) {}
    void _delete_child(const QString& uid) override { remove(uid); }
    void _store_child(const QString& uid, const std::shared_ptr<AbstractDataItem>& child) override {
        if (auto typed = std::dynamic_pointer_cast<TChild>(child))
            store(uid, typed);
    }
    bool _can_take_child(const AbstractDataItem& child) const override {
        return dynamic_cast<const TChild*>(&child) && !contains(child.get_uid());
    }

    /// Most containers hold a few children (a work item's pomodoros, a pomodoro's
    /// interruptions), and a hash table costs far more memory than they do. So up to this many
    /// children are found by walking a list, and `hashed` stays empty; past that, `hashed` holds
    /// every child by key. The list walked is the order itself while every child is stored
    /// under its own uid (nearly always), else `listed`, which writes each key down.
    static constexpr qsizetype kListedLimit = 8;

    /// The child stored under `uid`, or null.
    const std::shared_ptr<TChild>* _find(const QString& uid) const {
        if (!_index)
            return nullptr;
        if (_index->hashed.isEmpty()) {
            const qsizetype index = _listed_index(uid);
            if (index < 0)
                return nullptr;
            return _index->listed ? &_index->listed->at(index).second : &_index->ordered.at(index);
        }
        const auto it = _index->hashed.constFind(uid);
        return it == _index->hashed.cend() ? nullptr : &it.value();
    }
    /// While `hashed` is empty: the position of `uid` in `listed`, or in the order when there
    /// is no `listed`; -1 when it is not held.
    qsizetype _listed_index(const QString& uid) const {
        if (!_index->listed) {
            for (qsizetype i = 0; i < _index->ordered.size(); ++i)
                if (same_key(_index->uid_of(*_index->ordered.at(i)), uid))
                    return i;
            return -1;
        }
        for (qsizetype i = 0; i < _index->listed->size(); ++i)
            if (same_key(_index->listed->at(i).first, uid))
                return i;
        return -1;
    }

private:
    using KeyedList = QList<std::pair<QString, std::shared_ptr<TChild>>>;
    /// The children by key, and in their order. While `hashed` is empty and `listed` null,
    /// every child of `ordered` is non-null and stored under its own uid, once.
    struct Index {
        QHash<QString, std::shared_ptr<TChild>> hashed;
        ChildList ordered;
        std::unique_ptr<KeyedList> listed;
        /// The uid of a child, set by every store that keeps the list form: the walk of the
        /// order must also serve code that sees `TChild` declared only.
        const QString& (*uid_of)(const TChild&) = nullptr;
    };
    static const QString& _uid_of(const TChild& child) { return child.get_uid(); }
    Index& _index_for_writing() const {
        if (!_index)
            _index = std::make_unique<Index>();
        return *_index;
    }
    /// The children in order as they stand now, without making an index for a container that
    /// has none (not live: an empty container answers a shared empty list).
    const ChildList& _ordered_now() const {
        static const ChildList none;
        return _index ? _index->ordered : none;
    }

    /// Made on the first child, the ordered list with it: most pomodoros never get one, and
    /// they come by the hundred thousand.
    mutable std::unique_ptr<Index> _index;
};

} // namespace lw
