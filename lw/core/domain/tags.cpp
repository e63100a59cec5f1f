/*
 * Reduces text to the characters a tag word may have, and sets up the container that holds one
 * user's tags. The container takes its uid and date from the user, so it needs no data of its own.
 */
#include "lw/core/domain/tags.h"

#include "lw/core/domain/user.h"

namespace lw {

QString sanitize_tag(QStringView tag) {
    QString out;
    // Goes by whole code points, not UTF-16 units. A letter outside the basic plane takes two
    // units, and neither surrogate alone has a letter category, so a unit-wise loop would lose it.
    for (const uint u : tag.toUcs4()) {
        const char32_t c = u;
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            out += QString::fromUcs4(&c, 1);
            break;
        // Punctuation, spaces, symbols and combining marks end here. An accent written as a
        // separate mark is lost while its base letter stays.
        default:
            break;
        }
    }
    return out;
}

// Reads the identity and creation date from `user`, which must not be null and must have both set
// by now. For the identity "a@b" the uid is "tags-a@b".
Tags::Tags(const std::shared_ptr<User>& user)
    : AbstractDataContainer<Tag>(QStringLiteral("Tags"), user,
                                 QStringLiteral("tags-") + user->get_identity(),
                                 user->get_create_date()) {}

Tags::~Tags() = default;

// Null when the parent is missing or is not a `User`.
std::shared_ptr<User> Tags::get_parent() const {
    return std::dynamic_pointer_cast<User>(AbstractDataItem::get_parent());
}

QString Tags::dump(const QString& indent, bool mask_uid, bool mask_last_modified) const {
    return AbstractDataContainer<Tag>::dump(indent, mask_uid, mask_last_modified) + u'\n' + indent +
           QStringLiteral(" - Tags");
}

QString Tags::to_text() const {
    return QStringLiteral("Tags ") + _name;
}

} // namespace lw
