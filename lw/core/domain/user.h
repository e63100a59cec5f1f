#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/hash_slots.h"

#include <utility>

namespace lw {

class Backlog;
class Category;
class Tags;
class Tenant;
class TimerData;
class Workitem;

/// One person's node of the tree: its children are the user's backlogs; beside them it owns
/// the user's tags container, the root of its category tree (with the system categories
/// below it) and its timer state. The uid is the user's identity.
class User : public AbstractDataContainer<Backlog> {
public:
    static constexpr ClassName<User> CLASS_NAME{u"User"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// Builds the user with its tags container, root category ("#root"), the system categories
    /// and its timer state, all dated `create_date`. The user is not added to the tenant.
    static std::shared_ptr<User> create(const std::shared_ptr<Tenant>& data,
                                        const QString& identity, const QString& name,
                                        Timestamp create_date, bool is_system_user);
    ~User() override;

    std::shared_ptr<Tenant> get_parent() const;
    const QString& get_identity() const { return _uid; }
    bool is_system_user() const { return _is_system_user; }
    /// ("Idle", 0), ("Focus", remaining minutes text), ("Rest", remaining minutes text) or
    /// ("Tracking", 0), from the running pomodoro at `when`.
    std::pair<QString, Value> get_state(OptTimestamp when) const;
    const std::shared_ptr<Tags>& get_tags() const { return _tags; }
    const std::shared_ptr<Category>& get_root_category() const { return _root_category; }
    /// The category `category_id` at or below `parent_category` (the root when null), as a
    /// depth-first search would find it, through the tree's index. Null when not found, or a
    /// LookupError "No category with id <id> found" with `raise_if_not_found`.
    std::shared_ptr<Category>
    find_category_by_id(const QString& category_id,
                        const std::shared_ptr<Category>& parent_category = nullptr,
                        bool raise_if_not_found = false) const;
    const std::shared_ptr<TimerData>& get_timer() const { return _timer; }

    /// The work item stored under `uid` in the first of the user's backlogs, in their order,
    /// that holds one; null when none does. Only this user's backlogs count.
    std::shared_ptr<Workitem> find_workitem(const QString& uid) const;
    /// The backlog that `find_workitem` takes the work item from; null when none holds it.
    std::shared_ptr<Backlog> find_workitem_backlog(const QString& uid) const;

    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    Params to_dict() const override;
    /// User "<name> <identity>".
    QString to_text() const override;

protected:
    void _child_stored(const QString& uid, Backlog& backlog) override;
    void _child_removing(const QString& uid, Backlog& backlog) override;

private:
    friend class Backlog;

    User(const std::shared_ptr<Tenant>& data, const QString& identity, const QString& name,
         Timestamp create_date, bool is_system_user);

    /// Where the work items stored under one uid lie, so that a command finds its work item
    /// without walking every backlog. Kept by the backlogs' store and remove, in two parts.
    /// Nearly every uid is held by one backlog, under the work item's own uid: its place is a
    /// slot of `_single_places`, which keeps the uid's hash and no key (the work item's uid is
    /// the key, and never changes), so a lookup on cold memory reads one slot and the uid of
    /// the one work item of the same hash, and a miss reads no key at all. A uid held by
    /// several backlogs, or stored under another key, is in `_other_places`; a uid is never in
    /// both.
    struct SinglePlace {
        quint64 hash = 0;
        Workitem* workitem = nullptr;
        Backlog* backlog = nullptr;
    };
    struct WorkitemPlace {
        Workitem* workitem = nullptr;
        Backlog* backlog = nullptr;
        /// How many of the user's backlogs hold the uid. With more than one, `workitem` and
        /// `backlog` are unset and a lookup walks the backlogs in order, as they decide.
        qsizetype holders = 0;
    };
    void _index_workitem(const QString& uid, Workitem& workitem, Backlog& backlog);
    void _unindex_workitem(const QString& uid);
    /// The place of `uid` as a walk over the backlogs in order finds it (both null when none
    /// holds it; the tree holds both).
    std::pair<Workitem*, Backlog*> _place_of(const QString& uid) const;
    const SinglePlace* _find_single(quint64 hash, const QString& uid) const;

    bool _is_system_user;
    std::shared_ptr<Tags> _tags;
    std::shared_ptr<Category> _root_category;
    std::shared_ptr<TimerData> _timer;
    HashSlots<SinglePlace> _single_places;
    QHash<QString, WorkitemPlace> _other_places;
};

} // namespace lw
