/*
 * Builds a user with its tags, category tree and timer, and keeps an index that leads from a work
 * item's uid to the work item and its backlog. The index follows the children: storing a backlog
 * enters its keyed work items, removing one takes them out again, and both work item lookups go
 * through `_place_of`. That tries the single places first, then the other places, and walks the
 * backlogs only when the holder of a uid is undecided. The index keeps raw pointers, so an entry
 * has to leave before its work item or backlog goes.
 */
#include "lw/core/domain/user.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/category.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/domain/standard_categories.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

User::User(const std::shared_ptr<Tenant>& data, const QString& identity, const QString& name,
           Timestamp create_date, bool is_system_user)
    : AbstractDataContainer<Backlog>(name, data, identity, create_date),
      _is_system_user(is_system_user) {}

std::shared_ptr<User> User::create(const std::shared_ptr<Tenant>& data, const QString& identity,
                                   const QString& name, Timestamp create_date,
                                   bool is_system_user) {
    // The parts below link to the user weakly, which needs the user in its shared pointer
    // first; hence a factory rather than a constructor.
    std::shared_ptr<User> user(new User(data, identity, name, create_date, is_system_user));
    // The user is handed out only after the parts below are set: `get_state` and
    // `find_category_by_id` use the timer and the root category without a null check.
    user->_tags = std::make_shared<Tags>(user);
    user->_root_category =
        std::make_shared<Category>(QStringLiteral("Root category"), QStringLiteral("#root"), true,
                                   QStringLiteral("Info"), user, create_date);
    create_system_categories(user->_root_category, create_date);
    user->_timer = std::make_shared<TimerData>(user, create_date);
    return user;
}

User::~User() {
    // The backlogs may outlive the user (an event can hold one): they must not call back.
    for (const auto& backlog : values())
        backlog->_holders.removeAll(this);
}

// A backlog may arrive with work items already in it, so they are indexed here in one go.
void User::_child_stored(const QString& /*uid*/, Backlog& backlog) {
    backlog._holders.append(this);
    backlog.for_each_keyed_child(
        [&](const QString& key, Workitem& workitem) { _index_workitem(key, workitem, backlog); });
}

// Needs the backlog's work items still alive: `_unindex_workitem` reads the uid of the stored work
// item to find its slot.
void User::_child_removing(const QString& /*uid*/, Backlog& backlog) {
    backlog._holders.removeOne(this);
    backlog.for_each_keyed_child([&](const QString& key, Workitem&) { _unindex_workitem(key); });
}

// Different uids can share a hash, so the hash only narrows the search and the uid of the work
// item itself decides.
const User::SinglePlace* User::_find_single(quint64 hash, const QString& uid) const {
    return _single_places.find(
        hash, [&](const SinglePlace& place) { return same_key(place.workitem->get_uid(), uid); });
}

// Say w1 is stored in backlog A under its own uid: it takes a single slot. When backlog B stores
// w1 too, that slot goes and `_other_places` gets w1 with null pointers and 2 holders. A third
// backlog finds the entry there and makes it 3.
void User::_index_workitem(const QString& uid, Workitem& workitem, Backlog& backlog) {
    const quint64 hash = key_hash(uid);
    if (_other_places.isEmpty() || !_other_places.contains(uid)) {
        const SinglePlace* single = _find_single(hash, uid);
        if (!single) {
            // A single slot keeps no key, so it suits only a work item stored under its own uid.
            // Under another key the entry goes to `_other_places`, with one holder and pointers
            // that a lookup can use directly.
            if (same_key(workitem.get_uid(), uid)) {
                _single_places.insert({hash, &workitem, &backlog});
                return;
            }
            _other_places.insert(uid, {&workitem, &backlog, 1});
            return;
        }
        // A second holder: from now on a walk decides which one a lookup finds.
        _single_places.erase(hash, [single](const SinglePlace& place) { return &place == single; });
        // The count starts at 2: the holder whose slot was just erased and the one being stored
        // now.
        _other_places.insert(uid, {nullptr, nullptr, 2});
        return;
    }
    WorkitemPlace& place = _other_places[uid];
    ++place.holders;
    place.workitem = nullptr;
    place.backlog = nullptr;
}

// Must run once for each storing, or the holder count drifts. With 2 holders the first removal
// leaves 1 and null pointers, and the second erases the entry. An entry that is down to 1 stays
// here and does not return to `_single_places`; the walk still finds its work item.
void User::_unindex_workitem(const QString& uid) {
    const auto it = _other_places.isEmpty() ? _other_places.end() : _other_places.find(uid);
    if (it == _other_places.end()) {
        const quint64 hash = key_hash(uid);
        _single_places.erase(hash, [&](const SinglePlace& place) {
            return same_key(place.workitem->get_uid(), uid);
        });
        return;
    }
    if (--it->holders <= 0) {
        _other_places.erase(it);
        return;
    }
    // Which holder remains is for a walk to tell: the one leaving is still stored now.
    it->workitem = nullptr;
    it->backlog = nullptr;
}

// The pointers returned are borrowed from the tree; the two public lookups turn them into shared
// ones before handing them out.
std::pair<Workitem*, Backlog*> User::_place_of(const QString& uid) const {
    if (const SinglePlace* single = _find_single(key_hash(uid), uid))
        return {single->workitem, single->backlog};
    if (_other_places.isEmpty())
        return {};
    const auto it = _other_places.constFind(uid);
    if (it == _other_places.cend())
        return {};
    if (it->workitem) // stored in one backlog only: the place the walk would find
        return {it->workitem, it->backlog};
    // Null pointers mean that several backlogs hold the uid, or did until one left. The first in
    // the order of `values()` wins, so with w1 in A and then B, the place in A is returned.
    for (const auto& backlog : values()) {
        if (const auto* workitem = backlog->_find(uid))
            return {workitem->get(), backlog.get()};
    }
    return {};
}

std::shared_ptr<Workitem> User::find_workitem(const QString& uid) const {
    Workitem* workitem = _place_of(uid).first;
    return workitem ? std::static_pointer_cast<Workitem>(workitem->shared_from_this()) : nullptr;
}

std::shared_ptr<Backlog> User::find_workitem_backlog(const QString& uid) const {
    Backlog* backlog = _place_of(uid).second;
    return backlog ? std::static_pointer_cast<Backlog>(backlog->shared_from_this()) : nullptr;
}

// Null when there is no parent or when it is not a `Tenant`, as the cast gives null in both cases.
std::shared_ptr<Tenant> User::get_parent() const {
    return std::dynamic_pointer_cast<Tenant>(AbstractDataItem::get_parent());
}

// A normal pomodoro that is neither working nor resting falls through to the last line and counts
// as Idle. Only Focus and Rest carry a text; the other states carry the number 0.
std::pair<QString, Value> User::get_state(OptTimestamp when) const {
    const auto pomodoro = _timer->get_running_pomodoro();
    if (!pomodoro)
        return {QStringLiteral("Idle"), 0};
    if (pomodoro->type_kind() == PomodoroType::Normal && pomodoro->is_working())
        return {QStringLiteral("Focus"), pomodoro->remaining_minutes_in_current_state_str(when)};
    if (pomodoro->type_kind() == PomodoroType::Normal && pomodoro->is_resting())
        return {QStringLiteral("Rest"), pomodoro->remaining_minutes_in_current_state_str(when)};
    if (pomodoro->type_kind() == PomodoroType::Tracker)
        return {QStringLiteral("Tracking"), 0};
    return {QStringLiteral("Idle"), 0};
}

std::shared_ptr<Category>
User::find_category_by_id(const QString& category_id,
                          const std::shared_ptr<Category>& parent_category,
                          bool raise_if_not_found) const {
    // Uids are unique in a user's tree, so the index finds what a walk would find first.
    const std::shared_ptr<Category>& start = parent_category ? parent_category : _root_category;
    std::shared_ptr<Category> found =
        start->get_uid() == category_id ? start : start->find_in_tree(category_id);
    // The search can return a category from another branch of the tree, so a hit outside the
    // requested one is dropped. With no parent given the start is the root, and the test is
    // skipped.
    if (found && parent_category && !found->is_within(*start))
        found = nullptr;
    if (!found && raise_if_not_found)
        throw LookupError(QStringLiteral("No category with id ") + text::excerpt(category_id) +
                          QStringLiteral(" found"));
    return found;
}

QString User::dump(const QString& indent, bool mask_uid, bool mask_last_modified) const {
    return AbstractDataContainer<Backlog>::dump(indent, mask_uid, mask_last_modified) + u'\n' +
           indent + QStringLiteral("  System user: ") + bool_text(_is_system_user);
}

Params User::to_dict() const {
    Params d = AbstractDataContainer<Backlog>::to_dict();
    d.set(QStringLiteral("is_system_user"), _is_system_user);
    return d;
}

QString User::to_text() const {
    return QStringLiteral("User \"") + _name + QStringLiteral(" <") + _uid + QStringLiteral(">\"");
}

} // namespace lw
