/*
 * Writes a container's name and children as indented debug text, and its name into the item's
 * dictionary; the children come through the virtual child_items, so no child type is needed here.
 */
#include "lw/core/domain/abstract_data_container.h"

namespace lw {

AbstractDataContainerBase::AbstractDataContainerBase(
    QString name, const std::shared_ptr<AbstractDataItem>& parent, QString uid,
    Timestamp create_date)
    : AbstractDataItem(std::move(uid), parent, create_date), _name(std::move(name)) {}

QString AbstractDataContainerBase::dump(const QString& indent, bool mask_uid,
                                        bool mask_last_modified) const {
    QString out = AbstractDataItem::dump(indent, mask_uid, mask_last_modified);
    // Each line brings its own leading break, so nothing here ends the text with one.
    out += u'\n' + indent + QStringLiteral("  Name: ") + _name;
    out += u'\n' + indent + QStringLiteral("  Children:");
    const auto children = child_items();
    if (children.isEmpty()) {
        out += u'\n' + indent + QStringLiteral("  - <Empty>");
    } else {
        // Indents add up through the recursion: from an empty indent, children start at two blanks
        // and grandchildren at four.
        const QString inner = indent + QStringLiteral("  ");
        for (const auto& child : children)
            out += u'\n' + child->dump(inner, mask_uid, mask_last_modified);
    }
    return out;
}

Params AbstractDataContainerBase::to_dict() const {
    Params d = AbstractDataItem::to_dict();
    d.set(QStringLiteral("name"), _name);
    return d;
}

} // namespace lw
