#pragma once

#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/domain/item_set.h"

namespace lw {

class Tags;
class User;
class Workitem;

/// One #tag word of a user: its uid is the word, its parent the user's `Tags` container, and
/// it keeps (without owning) the set of work items whose names carry the word.
class Tag : public AbstractDataItem {
public:
    static constexpr ClassName<Tag> CLASS_NAME{u"Tag"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// Takes the parent from `user->get_tags()`; does not insert itself there.
    Tag(const QString& name, const std::shared_ptr<User>& user, Timestamp create_date);
    ~Tag() override;

    std::shared_ptr<Tags> get_parent() const;
    const ItemSet<Workitem>& get_workitems() const { return _workitems; }
    void add_workitem(const std::shared_ptr<Workitem>& workitem);
    /// A LookupError when the tag does not hold the work item.
    void remove_workitem(const AbstractDataItem& workitem);

    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    /// "#<word>".
    QString to_text() const override;

private:
    ItemSet<Workitem> _workitems;
};

} // namespace lw
