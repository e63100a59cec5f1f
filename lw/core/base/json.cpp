/*
 * Converts between JSON text and Json values. Reading hands the text to the JSON library as UTF-8
 * and turns its exceptions into ValueError. Writing is done here: one recursive function appends
 * each value to a shared output string, and the indent alone decides between the one-line and the
 * indented form. Strings and keys are escaped so that the output is pure ASCII.
 */
#include "lw/core/base/json.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"

#include <QStringDecoder>

#include <cmath>

namespace lw::json {
namespace {

void writeString(QString& out, const std::string& utf8) {
    const QString s = from_utf8(utf8);
    out += u'"';
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// An indent of 0 still breaks the line but adds no blanks; only a negative one keeps everything on
// one line.
void newline(QString& out, int indent, int level) {
    if (indent < 0)
        return;
    out += u'\n';
    out += QString(indent * level, u' ');
}

/// One-line when `indent` is negative; otherwise each member on a line of its own, `indent`
/// blanks per level, and ", " shortened to "," before the line end.
void write(QString& out, const Json& v, int indent, int level) {
    const QString separator = indent < 0 ? QStringLiteral(", ") : QStringLiteral(",");
    switch (v.type()) {
    case Json::value_t::null:
        out += QStringLiteral("null");
        break;
    case Json::value_t::boolean:
        out += v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case Json::value_t::number_integer:
        out += QString::number(v.get<std::int64_t>());
        break;
    // Kept apart from the signed case because values above the std::int64_t maximum fit only here.
    case Json::value_t::number_unsigned:
        out += QString::number(v.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        // JSON has no inf or nan; they are written as the bare words NaN, Infinity, -Infinity.
        out += std::isnan(d)   ? QStringLiteral("NaN")
               : std::isinf(d) ? (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"))
                               : text::float_repr(d);
        break;
    }
    case Json::value_t::string:
        writeString(out, v.get_ref<const std::string&>());
        break;
    case Json::value_t::array: {
        out += u'[';
        bool first = true;
        for (const Json& item : v) {
            if (!first)
                out += separator;
            first = false;
            newline(out, indent, level + 1);
            write(out, item, indent, level + 1);
        }
        // The closing bracket returns to the container's own level. An empty container skips this
        // and stays "[]"; with indent 2, [1,2] puts 1 and 2 on lines of their own behind two
        // blanks, and "]" at the margin.
        if (!v.empty())
            newline(out, indent, level);
        out += u']';
        break;
    }
    case Json::value_t::object: {
        out += u'{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += separator;
            first = false;
            newline(out, indent, level + 1);
            writeString(out, it.key());
            out += QStringLiteral(": ");
            write(out, it.value(), indent, level + 1);
        }
        if (!v.empty())
            newline(out, indent, level);
        out += u'}';
        break;
    }
    // Neither kind has a JSON form, so null keeps the surrounding text well formed.
    case Json::value_t::binary:
    case Json::value_t::discarded:
        out += QStringLiteral("null");
        break;
    }
}

} // namespace

QString from_utf8(std::string_view utf8) {
    // Stateless, so a sequence cut off at the end is treated as invalid at once instead of
    // awaiting more input. The other flag keeps a leading byte order mark as a character, where
    // the decoder would drop it by default.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

Json parse(const QString& text) {
    try {
        return Json::parse(text.toStdString());
    } catch (const nlohmann::json::exception& e) {
        // Callers need to handle only the program's own error type for malformed text; the
        // library's description is kept in the message.
        throw ValueError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

QString dump(const Json& value) {
    QString out;
    write(out, value, -1, 0);
    return out;
}

QString dump_indented(const Json& value, int indent) {
    QString out;
    // A negative indent gives the same text as dump().
    write(out, value, indent, 0);
    return out;
}

} // namespace lw::json
