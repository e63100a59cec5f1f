#pragma once

#include "lw/core/base/class_name.h"
#include "lw/core/base/timestamp.h"
#include "lw/core/base/value.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace lw {

class User;

/// Base of every node of the data tree: identity (uid), a weak link to the parent, the create
/// and last-modified dates, the owner walk, change stamping, moves between parents, a debug
/// dump and a dictionary form. Containers own their children by shared pointer, so every node
/// lives in a `std::shared_ptr`; links upward and across are weak and never keep a node alive.
class AbstractDataItem : public std::enable_shared_from_this<AbstractDataItem> {
public:
    AbstractDataItem(QString uid, const std::shared_ptr<AbstractDataItem>& parent,
                     Timestamp create_date);
    virtual ~AbstractDataItem();
    AbstractDataItem(const AbstractDataItem&) = delete;
    AbstractDataItem& operator=(const AbstractDataItem&) = delete;

    const QString& get_uid() const { return _uid; }
    /// The user who holds the backlog above this item, or null (every item outside a backlog).
    virtual std::shared_ptr<User> get_owner() const;
    /// The parent, or null for the root (or when the parent no longer exists).
    std::shared_ptr<AbstractDataItem> get_parent() const { return _parent.lock(); }
    /// Debug text, six lines for a plain item; subclasses append their own lines.
    virtual QString dump(const QString& indent = QString(), bool mask_uid = false,
                         bool mask_last_modified = false) const;
    /// "uid", "create_date", "last_modified_date", then each subclass's own keys.
    virtual Params to_dict() const;
    Timestamp get_create_date() const { return _create_date; }
    Timestamp get_last_modified_date() const { return _last_modified_date; }
    /// Moves the last-modified date of this item and of every ancestor forward to `date` (the
    /// clock's now when absent); dates never move back.
    void item_updated(OptTimestamp date = std::nullopt);
    virtual bool supports_children() const { return false; }
    /// Moves the item from its parent container to `new_parent` (last in its order), or only
    /// sets the link when the current parent holds no children. Fails with a ValueError, before
    /// anything changes, when `new_parent` cannot hold the item.
    void change_parent(const std::shared_ptr<AbstractDataItem>& new_parent);

    /// Equality of data items: same uid, whatever the classes. A class with value equality of
    /// its own (an interruption) is equal only to its own kind.
    virtual bool equals(const AbstractDataItem& other) const;
    /// The item's one-line text form, as payload renderings and log lines show it.
    virtual QString to_text() const;

    /// The name of the concrete class ("Backlog", "Workitem"), as dumps, texts and the
    /// integration templates' messages show it. Every data class declares its own:
    ///
    ///     static constexpr ClassName<Backlog> CLASS_NAME{u"Backlog"};
    ///     QString class_name() const override { return CLASS_NAME.text(); }
    virtual QString class_name() const = 0;

protected:
    /// True for classes that replace uid equality with a comparison of values.
    virtual bool _has_value_equality() const { return false; }
    /// Container hooks that let `change_parent` work through a parent held as a plain item.
    virtual void _delete_child(const QString& uid);
    virtual void _store_child(const QString& uid, const std::shared_ptr<AbstractDataItem>& child);
    /// Whether `_store_child` would keep this child (right type, uid free).
    virtual bool _can_take_child(const AbstractDataItem& child) const;

    QString _uid;
    std::weak_ptr<AbstractDataItem> _parent;
    /// What `_parent` points to while it exists: the walk of `item_updated` follows it, once the
    /// weak link says the parent is alive, without taking a reference (see "The data tree:
    /// ownership" in docs/architecture.md).
    AbstractDataItem* _parent_item = nullptr;
    Timestamp _create_date;
    Timestamp _last_modified_date;
};

inline bool operator==(const AbstractDataItem& a, const AbstractDataItem& b) {
    return a.equals(b);
}

inline size_t qHash(const AbstractDataItem& item, size_t seed = 0) {
    return qHash(item.get_uid(), seed);
}

/// "True" or "False", as listings write flags.
inline QString bool_text(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

/// A new random uid: a version 4 UUID in lower case, 36 characters with hyphens.
QString generate_uid();

/// `prefix` when `names` lacks it, else "prefix N" with the smallest N from 1 that is free.
QString generate_unique_name(const QString& prefix, const QSet<QString>& names);
QString generate_unique_name(const QString& prefix, const QStringList& names);

} // namespace lw
