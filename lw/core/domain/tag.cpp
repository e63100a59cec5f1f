/*
 * Links a tag word to the work items that carry it. The links are weak references in an `ItemSet`,
 * so a tag does not keep a work item alive, and one that has been destroyed drops out of the set's
 * results by itself. Adding and removing links is left to the callers.
 */
#include "lw/core/domain/tag.h"

#include "lw/core/domain/tags.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

// `user` must not be null and needs its tags container already, since the parent is read from it
// here.
Tag::Tag(const QString& name, const std::shared_ptr<User>& user, Timestamp create_date)
    : AbstractDataItem(name, user->get_tags(), create_date) {}

Tag::~Tag() = default;

// Narrows the base class's parent to `Tags`; the result is null if there is no parent or it is of
// another type.
std::shared_ptr<Tags> Tag::get_parent() const {
    return std::dynamic_pointer_cast<Tags>(AbstractDataItem::get_parent());
}

// Adding a work item twice is harmless: the set keeps the entry it has for that uid, and its false
// result is ignored here. An entry whose work item is gone is replaced.
void Tag::add_workitem(const std::shared_ptr<Workitem>& workitem) {
    _workitems.insert(workitem);
}

// Matches by uid, not by object. A work item that has already been destroyed counts as not held,
// so this throws for it as well.
void Tag::remove_workitem(const AbstractDataItem& workitem) {
    _workitems.remove(workitem);
}

QString Tag::dump(const QString& indent, bool mask_uid, bool mask_last_modified) const {
    return AbstractDataItem::dump(indent, mask_uid, mask_last_modified) + u'\n' + indent +
           QStringLiteral(" - Name: ") + _uid;
}

QString Tag::to_text() const {
    return u'#' + _uid;
}

} // namespace lw
