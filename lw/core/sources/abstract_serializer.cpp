#include "lw/core/sources/abstract_serializer.h"

namespace lw {

QString sanitize_user_input(const QString& s) {
    QString out = s;
    out.replace(QChar(u'\n'), QChar(u' '));
    out.remove(QChar(u'\r'));
    return out;
}

} // namespace lw
