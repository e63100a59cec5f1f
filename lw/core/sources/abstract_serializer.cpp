#include "lw/core/sources/abstract_serializer.h"

namespace lw {

QString sanitize_user_input(const QString& s) {
    QString out = s;
    out.replace(QChar(u'\n'), QChar(u' '));
    out.remove(QChar(u'\r'));
    return out;
}

namespace {

bool dropped_from_imported_name(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20)
        return u != u'\t' && u != u'\n' && u != u'\r';
    // DEL and the C1 controls
    if (u >= 0x7F && u <= 0x9F)
        return true;
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString sanitize_imported_name(const QString& s) {
    QString out = s;
    out.removeIf(dropped_from_imported_name);
    // The line and paragraph separators break a shown line as a line feed does.
    out.replace(QChar(0x2028), QChar(u'\n'));
    out.replace(QChar(0x2029), QChar(u'\n'));
    return sanitize_user_input(out);
}

} // namespace lw
