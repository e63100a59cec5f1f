#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/tag.h"

namespace lw {

class User;

/// The characters of `tag` that are Unicode letters or numbers (categories L*, Nd, Nl, No), in
/// order: "#" and a non-empty result read back from a work-item name as one whole tag word.
QString sanitize_tag(QStringView tag);

/// A user's container of tags, keyed by tag word, named "Tags", uid "tags-<identity>".
class Tags : public AbstractDataContainer<Tag> {
public:
    static constexpr ClassName<Tags> CLASS_NAME{u"Tags"};
    QString class_name() const override { return CLASS_NAME.text(); }

    explicit Tags(const std::shared_ptr<User>& user);
    ~Tags() override;

    std::shared_ptr<User> get_parent() const;
    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    /// "Tags <name>".
    QString to_text() const override;
};

} // namespace lw
