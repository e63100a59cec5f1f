#include "lw/core/base/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lw::text {

QString float_repr(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Shortest round-trip digits in scientific form, then laid out the way Python's repr does:
    // positional for exponents from -4 to 15, scientific otherwise.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + '.' + digits.substr(intLen);
        }
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double round_half_even(double value) {
    return std::nearbyint(value);
}

double round_half_even(double value, int digits) {
    if (!std::isfinite(value))
        return value;
    // Decide on the exact decimal expansion, as Python's round() does: print with enough
    // digits, then round the decimal text.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    // snprintf rounds the exact binary value half-to-even in glibc, which is what we need.
    return std::strtod(buf, nullptr);
}

qsizetype code_point_length(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString left_code_points(QStringView text, qsizetype n) {
    qsizetype i = 0;
    for (qsizetype count = 0; i < text.size() && count < n; ++i, ++count) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return text.left(i).toString();
}

} // namespace lw::text

namespace lw::text {

namespace {

using CodePoints = QList<uint>;

CodePoints to_code_points(QStringView text) {
    return text.toUcs4();
}

QString from_code_points(const CodePoints& cps, qsizetype from = 0, qsizetype n = -1) {
    if (n < 0 || from + n > cps.size())
        n = cps.size() - from;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()) + from, n);
}

bool is_blank_piece(const QString& piece) {
    return piece.trimmed().isEmpty();
}

// The pieces of a paragraph: runs of blanks, words, the parts of hyphenated words (cut after
// a hyphen between letters) and runs of two or more hyphens used as a dash.
const QRegularExpression& piece_regex() {
    static const QRegularExpression re([] {
        const QString ws = QStringLiteral("[\\t\\n\\x0b\\x0c\\r ]");
        const QString nws = QStringLiteral("[^\\t\\n\\x0b\\x0c\\r ]");
        const QString word = QStringLiteral("[\\p{L}\\p{N}_]");
        const QString wp = QStringLiteral("[\\p{L}\\p{N}_!\"'&.,?]");
        const QString lt = QStringLiteral("[\\p{L}\\p{Nl}\\p{No}_]");
        return QStringLiteral("(%1+"
                              "|(?<=%2)-{2,}(?=%3)"
                              "|%4+?(?:-(?:(?<=%5{2}-)|(?<=%5-%5-))(?=%5-?%5)"
                              "|(?=%1|\\z)"
                              "|(?<=%2)(?=-{2,}%3)))")
            .arg(ws, wp, word, nws, lt);
    }());
    return re;
}

QStringList split_pieces(const QString& text) {
    QStringList pieces;
    qsizetype pos = 0;
    auto it = piece_regex().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > pos)
            pieces << text.mid(pos, m.capturedStart() - pos);
        if (m.capturedLength() > 0)
            pieces << m.captured();
        pos = m.capturedEnd();
    }
    if (pos < text.size())
        pieces << text.mid(pos);
    return pieces;
}

QString expand_tabs(QStringView text, int tabsize = 8) {
    QString out;
    qsizetype column = 0;
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
        if (c == U'\t') {
            const qsizetype spaces = tabsize - column % tabsize;
            out += QString(spaces, u' ');
            column += spaces;
            continue;
        }
        out += QString::fromUcs4(&c, 1);
        column = (c == U'\n' || c == U'\r') ? 0 : column + 1;
    }
    return out;
}

QString munge_whitespace(QStringView text) {
    QString out = expand_tabs(text);
    for (QChar& c : out)
        if (c == u'\t' || c == u'\n' || c == u'\x0b' || c == u'\x0c' || c == u'\r')
            c = u' ';
    return out;
}

// The greedy line filler; with `max_lines` 1 the first line ends in `placeholder` when text
// is left over.
QStringList wrap_pieces(QStringList pieces, int width, int max_lines, const QString& placeholder) {
    QStringList lines;
    std::reverse(pieces.begin(), pieces.end());
    const qsizetype placeholder_len = code_point_length(placeholder);
    while (!pieces.isEmpty()) {
        QStringList line;
        qsizetype len = 0;
        if (!lines.isEmpty() && is_blank_piece(pieces.last()))
            pieces.removeLast();
        while (!pieces.isEmpty()) {
            const qsizetype n = code_point_length(pieces.last());
            if (len + n > width)
                break;
            line << pieces.takeLast();
            len += n;
        }
        if (!pieces.isEmpty() && code_point_length(pieces.last()) > width) {
            // A piece longer than a whole line: fill the rest of this line with its head.
            const qsizetype space_left = width < 1 ? 1 : width - len;
            const CodePoints piece = to_code_points(pieces.last());
            qsizetype end = space_left;
            if (piece.size() > space_left) {
                qsizetype hyphen = -1;
                for (qsizetype i = space_left - 1; i >= 0; --i) {
                    if (piece[i] == U'-') {
                        hyphen = i;
                        break;
                    }
                }
                bool other_before = false;
                for (qsizetype i = 0; i < hyphen; ++i)
                    other_before = other_before || piece[i] != U'-';
                if (hyphen > 0 && other_before)
                    end = hyphen + 1;
            }
            line << from_code_points(piece, 0, end);
            pieces.last() = from_code_points(piece, end);
            len = 0;
            for (const QString& p : line)
                len += code_point_length(p);
        }
        if (!line.isEmpty() && is_blank_piece(line.last())) {
            len -= code_point_length(line.last());
            line.removeLast();
        }
        if (line.isEmpty())
            continue;
        const bool rest_is_blank =
            pieces.isEmpty() || (pieces.size() == 1 && is_blank_piece(pieces.first()));
        if (max_lines <= 0 || lines.size() + 1 < max_lines || (rest_is_blank && len <= width)) {
            lines << line.join(QString());
            continue;
        }
        while (!line.isEmpty()) {
            if (!is_blank_piece(line.last()) && len + placeholder_len <= width) {
                line << placeholder;
                lines << line.join(QString());
                return lines;
            }
            len -= code_point_length(line.last());
            line.removeLast();
        }
        if (!lines.isEmpty()) {
            const QString previous = lines.last();
            qsizetype keep = previous.size();
            while (keep > 0 && previous.at(keep - 1).isSpace())
                --keep;
            if (code_point_length(QStringView(previous).left(keep)) + placeholder_len <= width) {
                lines.last() = previous.left(keep) + placeholder;
                return lines;
            }
        }
        lines << placeholder.trimmed();
        return lines;
    }
    return lines;
}

bool is_white_space(char32_t c) {
    // Python's notion of white space: the separators and the control characters that
    // separate lines, records and units.
    return QChar::isSpace(c) || (c >= 0x1c && c <= 0x1f);
}

} // namespace

QStringList wrap(QStringView text, int width) {
    return wrap_pieces(split_pieces(munge_whitespace(text)), width, 0, QString());
}

QString fill(QStringView text, int width) {
    return wrap(text, width).join(u'\n');
}

QString shorten(QStringView text, int width, QStringView placeholder) {
    QStringList words;
    QString current;
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
        if (is_white_space(c)) {
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else {
            current += QString::fromUcs4(&c, 1);
        }
    }
    if (!current.isEmpty())
        words << current;
    const QString collapsed = words.join(u' ');
    return wrap_pieces(split_pieces(munge_whitespace(collapsed)), width, 1, placeholder.toString())
        .join(u'\n');
}

} // namespace lw::text

namespace lw::text {

QString as_sentence(const QString& text) {
    return text.endsWith(u'.') ? text : text + u'.';
}

QString excerpt(QStringView text, qsizetype limit) {
    // Cheap for the usual short text: a code point takes at most two units.
    if (text.size() <= limit)
        return text.toString();
    const qsizetype length = code_point_length(text);
    if (length <= limit)
        return text.toString();
    return left_code_points(text, limit) + QStringLiteral("... (%1 characters)").arg(length);
}

namespace {

bool is_ascii_punctuation(char16_t c) {
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') ||
           (c >= u'{' && c <= u'~');
}

} // namespace

QString markdown_escape(QStringView text, MarkdownEscape escape) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u' ';
            continue;
        }
        if (escape == MarkdownEscape::TableCell && c == u'\\') {
            // A run of backslashes is doubled when a bar follows it, and kept as it is otherwise.
            qsizetype end = i;
            while (end < text.size() && text[end] == u'\\')
                ++end;
            const bool before_bar = end < text.size() && text[end] == u'|';
            out += QString((end - i) * (before_bar ? 2 : 1), u'\\');
            i = end - 1;
            continue;
        }
        if (escape == MarkdownEscape::Punctuation ? is_ascii_punctuation(c) : c == u'|')
            out += u'\\';
        out += QChar(c);
    }
    return out;
}

namespace {

char32_t code_point_at(QStringView s, qsizetype i, qsizetype& width) {
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    width = 1;
    return s[i].unicode();
}

char32_t code_point_before(QStringView s, qsizetype i, qsizetype& width) {
    if (i >= 2 && s[i - 1].isLowSurrogate() && s[i - 2].isHighSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    }
    width = 1;
    return s[i - 1].unicode();
}

bool is_cased(char32_t c) {
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

// Marks, format characters, modifiers and the apostrophes and points that may stand inside a
// word: what the sigma rule looks through.
bool is_case_ignorable(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    switch (c) {
    case U'\'':
    case U'.':
    case U':':
    case U'\u00B7':
    case U'\u0387':
    case U'\u05F4':
    case U'\u2018':
    case U'\u2019':
    case U'\u2024':
    case U'\u2027':
    case U'\uFE13':
    case U'\uFE52':
    case U'\uFE55':
    case U'\uFF07':
    case U'\uFF0E':
    case U'\uFF1A':
        return true;
    default:
        return false;
    }
}

// The Final_Sigma context: a cased letter before (through case-ignorables), none after.
bool ends_a_word(QStringView s, qsizetype at, qsizetype width) {
    bool cased_before = false;
    for (qsizetype i = at; i > 0;) {
        qsizetype w = 1;
        const char32_t c = code_point_before(s, i, w);
        i -= w;
        if (is_case_ignorable(c))
            continue;
        cased_before = is_cased(c);
        break;
    }
    if (!cased_before)
        return false;
    for (qsizetype i = at + width; i < s.size();) {
        qsizetype w = 1;
        const char32_t c = code_point_at(s, i, w);
        i += w;
        if (is_case_ignorable(c))
            continue;
        return !is_cased(c);
    }
    return true;
}

} // namespace

QString to_lower(QStringView text) {
    constexpr char16_t kCapitalSigma = u'\u03A3';
    if (!text.contains(QChar(kCapitalSigma)))
        return text.toString().toLower();
    // Every other mapping is context-free: only the sigmas need their neighbours.
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QChar(kCapitalSigma))
            continue;
        out += text.sliced(from, i - from).toString().toLower();
        out += ends_a_word(text, i, 1) ? QChar(u'\u03C2') : QChar(u'\u03C3');
        from = i + 1;
    }
    out += text.sliced(from).toString().toLower();
    return out;
}

} // namespace lw::text

namespace lw::text {

namespace {

/// One pass over UTF-8 bytes that checks them and, when writing, puts their UTF-16 at `out`
/// (room for `size` units: never more units than bytes) and moves `out` past it. False at the
/// first byte that is not well-formed UTF-8: an overlong form, a surrogate, a code point above
/// U+10FFFF or a cut sequence.
template <bool Write> bool scan_utf8(const unsigned char* s, qsizetype size, char16_t*& out) {
    qsizetype i = 0;
    while (i < size) {
        // Most lines are ASCII: sixteen bytes at a time while no high bit is set.
#ifdef __SSE2__
        while (i + 16 <= size) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            if constexpr (Write) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                                 _mm_unpackhi_epi8(bytes, zero));
                out += 16;
            }
            i += 16;
        }
#endif
        while (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            if constexpr (Write)
                for (int k = 0; k < 8; ++k)
                    *out++ = s[i + k];
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            if constexpr (Write)
                *out++ = c;
            ++i;
            continue;
        }
        int extra;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= size)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if constexpr (Write) {
            if (cp >= 0x10000) {
                *out++ = QChar::highSurrogate(cp);
                *out++ = QChar::lowSurrogate(cp);
            } else {
                *out++ = char16_t(cp);
            }
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

bool is_valid_utf8(const char* data, qsizetype size) {
    char16_t* none = nullptr;
    return scan_utf8<false>(reinterpret_cast<const unsigned char*>(data), size, none);
}

char16_t* decode_utf8(const char* data, qsizetype size, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    // As QString::fromUtf8, a byte order mark at the start is dropped.
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        s += 3;
        size -= 3;
    }
    return scan_utf8<true>(s, size, out) ? out : nullptr;
}

QString escape_html(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString as_rich_text(QStringView plain) {
    if (plain.isEmpty())
        return {};
    // The paragraph does not wrap, so a long line (a long name) would run off both edges of
    // the screen: it is wrapped here, as wide as Qt makes a plain-text tooltip that it wraps.
    constexpr int width = 80;
    QStringList lines;
    for (const QStringView line : plain.split(u'\n')) {
        if (code_point_length(line) > width)
            lines << wrap(line, width);
        else
            lines << line.toString();
    }
    return QStringLiteral("<p style=\"white-space: pre;\">") + escape_html(lines.join(u'\n')) +
           QStringLiteral("</p>");
}

QString escape_mnemonic(QStringView text) {
    return text.toString().replace(u'&', QStringLiteral("&&"));
}

QString strip_mnemonic(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

namespace {

/// Whether `c`, at `i` of `text`, is a character that XML 1.0 allows in a document: tab, line
/// feed, carriage return, U+0020 to U+FFFD but for the surrogates, and the characters beyond the
/// BMP (a surrogate pair, both halves of which are allowed).
bool is_xml_char(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(c))
        return i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
    return c != 0xFFFE && c != 0xFFFF;
}

QString xml_escape(QStringView text, bool attribute) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // No reader accepts these, not even as references: the replacement character keeps
        // the rest of the text readable.
        if (!is_xml_char(text, i)) {
            out += QChar::ReplacementCharacter;
            continue;
        }
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            continue;
        case u'<':
            out += QStringLiteral("&lt;");
            continue;
        case u'>':
            out += QStringLiteral("&gt;");
            continue;
        case u'\r':
            // A reader turns a bare carriage return (and CR LF) into a line feed: only the
            // reference comes back as the carriage return that was written.
            out += QStringLiteral("&#13;");
            continue;
        default:
            break;
        }
        if (attribute) {
            switch (c.unicode()) {
            case u'"':
                out += QStringLiteral("&quot;");
                continue;
            case u'\n':
                out += QStringLiteral("&#10;");
                continue;
            case u'\t':
                out += QStringLiteral("&#09;");
                continue;
            default:
                break;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString xml_escape_text(QStringView text) {
    return xml_escape(text, false);
}

QString xml_escape_attribute(QStringView text) {
    return xml_escape(text, true);
}

} // namespace lw::text
