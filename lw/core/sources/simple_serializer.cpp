#include "lw/core/sources/simple_serializer.h"

#include "lw/core/sources/abstract_cryptograph.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/base/value.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.simple_serializer"));
    return log;
}

constexpr int kSeq = 0, kTime = 1, kIdentity = 2, kName = 3, kFirstParam = 4;

bool has_line_break(QStringView s) {
    for (const QChar c : s)
        if (c == u'\n' || c == u'\r')
            return true;
    return false;
}

// The ASCII characters of the fields a line's reader looks for, by class.
enum : quint8 { kDigitChar = 1, kTimeChar = 2, kIdentityChar = 4, kNameChar = 8 };
constexpr std::array<quint8, 128> kAsciiClasses = [] {
    std::array<quint8, 128> t{};
    for (char16_t c = u'0'; c <= u'9'; ++c)
        t[c] |= kDigitChar | kTimeChar | kIdentityChar;
    for (const char16_t c : {u':', u' ', u'.', u'-', u'+'})
        t[c] |= kTimeChar;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        t[c] |= kIdentityChar | kNameChar;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        t[c] |= kIdentityChar | kNameChar;
    for (const char16_t c : {u'_', u'-', u'.'})
        t[c] |= kIdentityChar;
    return t;
}();

bool is_of(char16_t c, quint8 classes) {
    return c < 128 && (kAsciiClasses[c] & classes) != 0;
}
bool is_ascii_digit(char16_t c) {
    return is_of(c, kDigitChar);
}
bool is_time_char(char16_t c) {
    return is_of(c, kTimeChar);
}
// The ASCII part of `[\w\-.]`; anything beyond ASCII is left to the pattern.
bool is_identity_char(char16_t c) {
    return is_of(c, kIdentityChar);
}
bool is_name_char(char16_t c) {
    return is_of(c, kNameChar);
}

// "(?:[\w-]+\.)+[\w-]{2,4}" over a run of identity characters: labels separated by dots, none
// empty, at least two, the last of two to four characters.
bool is_domain(QStringView d) {
    const char16_t* p = d.utf16();
    qsizetype dots = 0, label_start = 0;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (p[i] == u'.') {
            if (i == label_start)
                return false;
            ++dots;
            label_start = i + 1;
        }
    }
    const qsizetype last = d.size() - label_start;
    return dots >= 1 && last >= 2 && last <= 4;
}

// A character a parameter's reader must look at: a quote, a backslash or a surrogate.
bool is_param_stop(char16_t c) {
    return c == u'"' || c == u'\\' || (c & 0xF800) == 0xD800;
}

#ifdef __SSE2__
// The first character at or after `i` that ends a run, looking at eight at a time: `lanes`,
// given eight characters, sets the lanes of those that end it (`kEnds`) or of those that
// belong to it. The last seven or fewer are left to the caller: it returns the first index
// from which fewer than eight are left.
enum LanesMark { kEnds, kMembers };
template <LanesMark kMark, class Lanes>
Q_ALWAYS_INLINE qsizetype skip_by_eight(const char16_t* p, qsizetype i, qsizetype n, Lanes lanes) {
    while (i + 8 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned mask = unsigned(_mm_movemask_epi8(lanes(v)));
        if (kMark == kMembers)
            mask = ~mask & 0xFFFFu;
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
        i += 8;
    }
    return i;
}

// The lanes of `v` from `low` to `low + count - 1`.
Q_ALWAYS_INLINE __m128i in_range(__m128i v, char16_t low, short count) {
    // v - low below count, unsigned: saturating at count - 1 leaves zero exactly there.
    return _mm_cmpeq_epi16(
        _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(short(low))), _mm_set1_epi16(count - 1)),
        _mm_setzero_si128());
}

Q_ALWAYS_INLINE __m128i lanes_equal(__m128i v, char16_t c) {
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c)));
}
#endif

// The first character at or after `i` that `is_param_stop`, or `n`.
qsizetype skip_param_text(const char16_t* p, qsizetype i, qsizetype n) {
#ifdef __SSE2__
    i = skip_by_eight<kEnds>(p, i, n, [](__m128i v) {
        return _mm_or_si128(_mm_or_si128(lanes_equal(v, u'"'), lanes_equal(v, u'\\')),
                            lanes_equal(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))), 0xD800));
    });
#endif
    while (i < n && !is_param_stop(p[i]))
        ++i;
    return i;
}

// The first character at or after `i` that is not of the time's characters (`[0-9: .\-+]`), or
// `n`.
qsizetype skip_time_chars(const char16_t* p, qsizetype i, qsizetype n) {
#ifdef __SSE2__
    i = skip_by_eight<kMembers>(p, i, n, [](__m128i v) {
        // '0' to ':' are the ten digits and the colon.
        return _mm_or_si128(_mm_or_si128(in_range(v, u'0', 11), lanes_equal(v, u' ')),
                            _mm_or_si128(_mm_or_si128(lanes_equal(v, u'+'), lanes_equal(v, u'-')),
                                         lanes_equal(v, u'.')));
    });
#endif
    while (i < n && is_time_char(p[i]))
        ++i;
    return i;
}

// The first character at or after `i` that is not an ASCII letter, or `n`.
qsizetype skip_name_chars(const char16_t* p, qsizetype i, qsizetype n) {
#ifdef __SSE2__
    i = skip_by_eight<kMembers>(p, i, n, [](__m128i v) {
        // A letter in either case is 'a' to 'z' with the lower-case bit set.
        return in_range(_mm_or_si128(v, _mm_set1_epi16(0x20)), u'a', 26);
    });
#endif
    while (i < n && is_name_char(p[i]))
        ++i;
    return i;
}

// Steps over the two characters `a` and `b` at `i`, when they are there.
Q_ALWAYS_INLINE bool skip_pair(const char16_t* p, qsizetype& i, qsizetype n, char16_t a,
                               char16_t b) {
    if (i + 1 < n && p[i] == a && p[i + 1] == b) {
        i += 2;
        return true;
    }
    return false;
}

std::optional<qint64> parse_sequence(QStringView digits) {
    qint64 value = 0;
    if (digits.size() <= 18) { // below 10^18: no overflow to look for
        for (const QChar c : digits)
            value = value * 10 + (c.unicode() - u'0');
        return value;
    }
    for (const QChar c : digits) {
        const int d = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

QStringView without_break(QStringView text) {
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

/// What an error may tell of a decrypted line that it cannot read: its sequence number and
/// command name where they can be made out, and its length, never its content.
QString private_line_summary(QStringView text) {
    QStringList parts;
    qsizetype digits = 0;
    while (digits < text.size() && is_ascii_digit(text[digits].unicode()))
        ++digits;
    if (digits > 0 && digits <= 18 && text[0] != u'0' && digits < text.size() &&
        (text[digits] == u',' || text[digits].isSpace()))
        parts << QStringLiteral("sequence number ") + text.left(digits).toString();
    if (const qsizetype paren = text.indexOf(u'('); paren > 0) {
        qsizetype start = paren;
        while (start > 0 && is_name_char(text[start - 1].unicode()))
            --start;
        const qsizetype colon = text.lastIndexOf(u':', start);
        if (start < paren && colon >= 0 && text.sliced(colon + 1, start - colon - 1).trimmed().isEmpty())
            parts << QStringLiteral("command ") + text::excerpt(text.sliced(start, paren - start));
    }
    parts << QStringLiteral("%1 characters").arg(text::code_point_length(without_break(text)));
    return u'(' + parts.join(QStringLiteral(", ")) + u')';
}

/// The short texts of the lines lately read on this thread. A data file repeats a few values by
/// the hundred thousand (the identity, the command names, "normal", "1500", the uid of the work
/// item in progress), so a line's fields share the string of an earlier line wherever one is at
/// hand, rather than each allocating its own. A slot is found by the text's hash and holds the
/// last text that fell there; longer texts are not kept.
class RecentTexts {
public:
    Q_ALWAYS_INLINE QString get(QStringView text) {
        const qsizetype n = text.size();
        if (n == 0 || n > kLongest)
            return text.toString();
        QString& slot = _slots[hash(text) & (kSlots - 1)];
        if (slot.size() != n || std::memcmp(slot.constData(), text.utf16(), size_t(n) * 2) != 0)
            return replace(slot, text);
        return slot;
    }

    static RecentTexts& of_this_thread() {
        thread_local RecentTexts texts;
        return texts;
    }

    /// The user identity of the last line read on this thread. Nearly every line of a data file
    /// has the same one, so the reader compares it whole before looking at its characters.
    QString identity;

    /// A list of `count` null strings to fill with a line's parameters, then to copy out. A
    /// command holds its line's list only as long as it lives, and the replay keeps one or two
    /// alive, so a list that no command holds any more is emptied and filled again: the usual
    /// line allocates no list. The copy handed out shares the array; whoever changes it
    /// (a command's `get_params()`) gets a copy of its own, as with any shared list.
    QStringList& parameter_list(qsizetype count) {
        for (QStringList& spare : _spare_lists) {
            if (spare.isDetached() && spare.capacity() >= count) {
                spare.clear(); // an array held by nobody else keeps its room
                spare.resize(count);
                return spare;
            }
        }
        QStringList& spare = _spare_lists[_next_spare++ % _spare_lists.size()];
        spare = QStringList();
        spare.reserve(std::max<qsizetype>(count, kUsualParameters));
        spare.resize(count);
        return spare;
    }

private:
    Q_NEVER_INLINE static QString replace(QString& slot, QStringView text) {
        slot = text.toString();
        return slot;
    }

    // A slot needs no strong hash, and Qt's costs more than the allocation it saves. The length
    // and the first and last eight characters: texts that differ only in their middle (the
    // titles of a long run of work items) then share one slot rather than pushing the values
    // that do repeat out of the table.
    Q_ALWAYS_INLINE static std::size_t hash(QStringView text) {
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        quint64 h = quint64(n) * 0x9E3779B97F4A7C15ULL;
        auto word = [p](qsizetype at) {
            quint64 w;
            std::memcpy(&w, p + at, sizeof w);
            return w;
        };
        if (n >= 8) {
            h ^= word(0) + (word(4) * 0x100000001B3ULL);
            h = (h ^ word(n - 8)) * 0x100000001B3ULL;
            h = (h ^ word(n - 4)) * 0x100000001B3ULL;
        } else if (n >= 4) {
            h = (h ^ word(0)) * 0x100000001B3ULL;
            h = (h ^ word(n - 4)) * 0x100000001B3ULL;
        } else {
            for (qsizetype i = 0; i < n; ++i)
                h = (h ^ p[i]) * 0x100000001B3ULL;
        }
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        return std::size_t(h ^ (h >> 33));
    }

    static constexpr qsizetype kLongest = 48;
    static constexpr std::size_t kSlots = 1024;
    std::array<QString, kSlots> _slots;
    /// Room for the parameters of nearly every line a program writes.
    static constexpr qsizetype kUsualParameters = 4;
    std::array<QStringList, 4> _spare_lists;
    std::size_t _next_spare = 0;
};

QString param_list_text(const QStringList& params) {
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += quoted_text(params[i]);
    }
    return out + u']';
}

} // namespace

bool LineMatch::operator==(const LineMatch& o) const {
    for (int i = 0; i < 8; ++i) {
        if (present[i] != o.present[i])
            return false;
        if (present[i] && groups[i] != o.groups[i])
            return false;
    }
    return true;
}

LineCodec::LineCodec(std::shared_ptr<AbstractCryptograph> cryptograph)
    : _cryptograph(std::move(cryptograph)) {
    if (!_cryptograph)
        throw ValueError(QStringLiteral("A serializer needs a cryptograph"));
}

namespace {

QString pattern_text() {
    return QStringLiteral(
        R"RE(([1-9][0-9]*)\s*,\s*([0-9: .\-+]+)\s*,\s*([\w\-.]+@(?:[\w-]+\.)+[\w-]{2,4})\s*:\s*([a-zA-Z]+)\s*\(\s*"((?:[^"\\]|\\"|\\\\)*)?"\s*(?:,\s*"((?:[^"\\]|\\"|\\\\)*)")?\s*(?:,\s*"((?:[^"\\]|\\"|\\\\)*)")?\s*(?:,\s*"((?:[^"\\]|\\"|\\\\)*)"\s*)*\))RE");
}

QRegularExpression compile(const QString& pattern) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    re.optimize(); // compile now, once, rather than on the first match
    return re;
}

// The same language with the same groups, for reading. A parameter's text can be split into
// its characters and escape pairs in one way only, so matching it possessively changes
// nothing; but it keeps the JIT from stacking one frame per character, which makes the pattern
// as written give up on parameters of some ten thousand characters.
const QRegularExpression& reader_regex() {
    static const QRegularExpression regex = [] {
        QString pattern = pattern_text();
        pattern.replace(QStringLiteral(R"RE((?:[^"\\]|\\"|\\\\)*)RE"),
                        QStringLiteral(R"RE((?:[^"\\]++|\\["\\])*+)RE"));
        return compile(pattern);
    }();
    return regex;
}

std::optional<LineMatch> search(const QRegularExpression& regex, QStringView text) {
    const QRegularExpressionMatch m = regex.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    LineMatch out;
    for (int i = 0; i < 8; ++i) {
        out.present[i] = m.hasCaptured(i + 1);
        if (out.present[i])
            out.groups[i] = m.capturedView(i + 1);
    }
    return out;
}

} // namespace

const QRegularExpression& LineCodec::REGEX() {
    static const QRegularExpression regex = compile(pattern_text());
    return regex;
}

QString LineCodec::escape_parameter(QStringView value) {
    if (!value.contains(u'\\') && !value.contains(u'"'))
        return value.toString();
    QString out = value.toString();
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'"', QStringLiteral("\\\""));
    return out;
}

QString LineCodec::unescape_parameter(QStringView value) {
    if (!value.contains(u'\\'))
        return RecentTexts::of_this_thread().get(value);
    QString out = value.toString();
    out.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    out.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return out;
}

QString LineCodec::format_plain(const CommandRecord& r) {
    if (has_line_break(r.user_identity))
        throw ValueError(QStringLiteral("Cannot store the command %1: the user identity holds a "
                                        "line break, which a data-file line cannot hold")
                             .arg(r.name));
    if (has_line_break(r.name))
        throw ValueError(QStringLiteral("Cannot store a command whose name holds a line break"));
    if (r.when && !r.when->is_writable())
        throw ValueError(unwritable_time_message(r.name));
    for (qsizetype i = 0; i < r.params.size(); ++i)
        if (has_line_break(r.params[i]))
            throw ValueError(QStringLiteral("Cannot store the command %1: parameter %2 holds a "
                                            "line break, which a data-file line cannot hold")
                                 .arg(r.name)
                                 .arg(i + 1));
    QString out;
    qsizetype size = 48 + r.user_identity.size() + r.name.size();
    for (const QString& p : r.params)
        size += p.size() + 4;
    out.reserve(size);
    out += QString::number(r.seq);
    out += u", ";
    out += to_text(r.when);
    out += u", ";
    out += r.user_identity;
    out += u": ";
    out += r.name;
    out += u"(\"";
    const qsizetype count = std::max<qsizetype>(2, r.params.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += u"\", \"";
        if (i < r.params.size())
            out += escape_parameter(r.params[i]);
    }
    out += u"\")";
    return out;
}

QString LineCodec::unwritable_time_message(const QString& command_name) {
    return QStringLiteral("Cannot store the command %1: its time lies outside the years 1 to "
                          "9999, which a data-file line cannot hold")
        .arg(command_name);
}

QString LineCodec::write(const CommandRecord& record, bool encryptable) const {
    QString plain = format_plain(record);
    if (_cryptograph->enabled() && encryptable)
        return u'+' + _cryptograph->encrypt(plain);
    return plain;
}

std::optional<LineMatch> LineCodec::match_pattern(QStringView text) {
    return search(REGEX(), text);
}

// The lines this program writes, read without the pattern. Every step takes the only choice
// the pattern has (or the one it tries first and that then succeeds), so when this reader
// accepts, the pattern finds the same match at the start of the line. Anything unusual (other
// separators, non-ASCII in the identity, a lone surrogate, text before the number) is left to
// the pattern.
std::optional<LineMatch> LineCodec::match_fast(QStringView t) {
    const char16_t* p = t.utf16();
    const qsizetype n = t.size();
    qsizetype i = 0;
    LineMatch out;
    auto take = [&](int group, qsizetype from) {
        out.groups[group] = t.sliced(from, i - from);
        out.present[group] = true;
    };

    if (n == 0 || p[0] < u'1' || p[0] > u'9')
        return std::nullopt;
    while (i < n && is_ascii_digit(p[i]))
        ++i;
    take(kSeq, 0);
    if (!skip_pair(p, i, n, u',', u' '))
        return std::nullopt;

    qsizetype from = i;
    if (i >= n || !is_ascii_digit(p[i]))
        return std::nullopt;
    i = skip_time_chars(p, i, n);
    take(kTime, from);
    if (!skip_pair(p, i, n, u',', u' '))
        return std::nullopt;

    from = i;
    // The identity of the last line read here, followed by the colon, is that identity: it was
    // read whole before, and a colon cannot extend it.
    const QString& known_identity = RecentTexts::of_this_thread().identity;
    const qsizetype known_size = known_identity.size();
    if (known_size > 0 && i + known_size < n && p[i + known_size] == u':' &&
        std::memcmp(p + i, known_identity.utf16(), size_t(known_size) * 2) == 0) {
        i += known_size;
    } else {
        while (i < n && is_identity_char(p[i]))
            ++i;
        if (i == from || i >= n || p[i] != u'@')
            return std::nullopt;
        const qsizetype domain_from = ++i;
        while (i < n && is_identity_char(p[i]))
            ++i;
        if (!is_domain(t.sliced(domain_from, i - domain_from)))
            return std::nullopt;
    }
    take(kIdentity, from);
    if (!skip_pair(p, i, n, u':', u' '))
        return std::nullopt;

    from = i;
    i = skip_name_chars(p, i, n);
    if (i == from)
        return std::nullopt;
    take(kName, from);
    if (!skip_pair(p, i, n, u'(', u'"'))
        return std::nullopt;

    QStringView first, second, third, last;
    bool escapes[4] = {};
    int count = 0;
    for (;;) {
        from = i;
        bool escaped = false;
        for (;;) {
            i = skip_param_text(p, i, n);
            if (i >= n)
                return std::nullopt;
            const char16_t c = p[i];
            if (c == u'"')
                break;
            if (c == u'\\') {
                if (i + 1 >= n || (p[i + 1] != u'"' && p[i + 1] != u'\\'))
                    return std::nullopt;
                escaped = true;
                i += 2;
            } else if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= n || !QChar::isLowSurrogate(p[i + 1]))
                    return std::nullopt;
                i += 2;
            } else {
                return std::nullopt; // a lone low surrogate
            }
        }
        const QStringView param = t.sliced(from, i - from);
        ++i; // closing quote
        ++count;
        const int slot = std::min(count, 4) - 1;
        (slot == 0 ? first : slot == 1 ? second : slot == 2 ? third : last) = param;
        escapes[slot] = escaped;
        if (i < n && p[i] == u')')
            break;
        if (!skip_pair(p, i, n, u',', u' ') || i >= n || p[i] != u'"')
            return std::nullopt;
        ++i; // opening quote
    }
    // The pattern refuses a subject that is not valid UTF-16, wherever the fault lies.
    for (qsizetype j = i + 1; j < n; ++j) {
        if (QChar::isHighSurrogate(p[j]) && j + 1 < n && QChar::isLowSurrogate(p[j + 1]))
            ++j;
        else if (QChar::isSurrogate(p[j]))
            return std::nullopt;
    }
    for (int k = 0; k < 4; ++k)
        out.unescaped[kFirstParam + k] = !escapes[k];
    out.groups[kFirstParam] = first;
    out.present[kFirstParam] = true;
    out.present[5] = count >= 2;
    out.present[6] = count >= 3;
    out.present[7] = count >= 4;
    out.groups[5] = second;
    out.groups[6] = third;
    out.groups[7] = last;
    return out;
}

std::optional<LineMatch> LineCodec::match(QStringView text) {
    if (auto m = match_fast(text))
        return m;
    return search(reader_regex(), text);
}

UndecryptableLineError LineCodec::undecryptable(const QString& why) {
    return UndecryptableLineError(QStringLiteral("Cannot decrypt an encrypted line (wrong "
                                                 "passphrase, stale key or damaged line): ") +
                                  why);
}

std::optional<CommandRecord> LineCodec::read(QStringView line, const NameCheck& is_known) const {
    return read(line, nullptr, is_known);
}

std::optional<CommandRecord> LineCodec::read(QStringView line, const DecryptedAhead* ahead,
                                             const NameCheck& is_known) const {
    QString decrypted;
    QStringView text = line;
    const bool encrypted = line.startsWith(u'+');
    if (encrypted) {
        if (_cryptograph->is_pass_through()) {
            decrypted = line.sliced(1).toString();
            text = decrypted;
        } else if (ahead) {
            if (ahead->failed)
                throw undecryptable(ahead->error.toString());
            text = ahead->text;
        } else {
            try {
                decrypted = _cryptograph->decrypt(line.sliced(1).toString());
            } catch (const Error& e) {
                throw undecryptable(e.message());
            }
            text = decrypted;
        }
    }
    // A blank line is all white space: a line that starts otherwise is not one.
    if (text.isEmpty() || text.front() == u'#' ||
        (text.front().isSpace() && text.trimmed().isEmpty()))
        return std::nullopt;

    auto known = [&](const QString& name) { return !is_known || is_known(name); };
    static const QString kReplayCompleted = QStringLiteral("ReplayCompleted");
    static constexpr QStringView kShortForm = u"ReplayCompleted()";
    if (text.size() == kShortForm.size() && text == kShortForm) {
        if (!known(kReplayCompleted))
            throw LookupError(QStringLiteral("Unknown strategy: ") + kReplayCompleted);
        return CommandRecord{0, std::nullopt, QString(), kReplayCompleted, QStringList()};
    }

    const auto m = match(text);
    if (!m) {
        if (encrypted && !_cryptograph->is_pass_through())
            throw ValueError(QStringLiteral("Bad syntax in an encrypted line ") +
                             private_line_summary(text));
        const QString message = QStringLiteral("Bad syntax: ") + text::excerpt(without_break(text));
        if (encrypted)
            throw UndecryptableLineError(message); // a token nobody decrypted
        throw ValueError(message);
    }

    CommandRecord r;
    RecentTexts& recent = RecentTexts::of_this_thread();
    r.name = recent.get(m->groups[kName]);
    if (!known(r.name))
        throw LookupError(QStringLiteral("Unknown strategy: ") + text::excerpt(r.name));
    const auto seq = parse_sequence(m->groups[kSeq]);
    if (!seq)
        throw ValueError(QStringLiteral("Sequence number out of range: ") +
                         text::excerpt(m->groups[kSeq]));
    r.seq = *seq;
    QStringView time_text = m->groups[kTime];
    if (!time_text.isEmpty() && (time_text.front().isSpace() || time_text.back().isSpace()))
        time_text = time_text.trimmed();
    r.when = Timestamp::from_iso_text(time_text);
    if (!r.when) {
        // A time of the years 1 to 9999 only: what the writer can write back.
        if (encrypted)
            throw ValueError(QStringLiteral("Invalid time in an encrypted line ") +
                             private_line_summary(text));
        throw ValueError(QStringLiteral("Invalid isoformat string: '") + text::excerpt(time_text) +
                         u'\'');
    }
    const QStringView identity = m->groups[kIdentity];
    if (identity.size() == recent.identity.size() &&
        std::memcmp(identity.utf16(), recent.identity.utf16(), size_t(identity.size()) * 2) == 0) {
        r.user_identity = recent.identity;
    } else {
        r.user_identity = recent.get(identity);
        recent.identity = r.user_identity;
    }
    // The list filled in place, then shared.
    QStringList& params = recent.parameter_list(
        std::count(m->present.begin() + kFirstParam, m->present.end(), true));
    QString* param = params.data();
    for (int g = kFirstParam; g < 8; ++g)
        if (m->present[g])
            *param++ = m->unescaped[g] ? recent.get(m->groups[g])
                                       : unescape_parameter(m->groups[g]);
    r.params = params;

    if (logger().is_debug_enabled()) {
        // An encrypted line stays private: its number and command only.
        if (encrypted)
            logger().debug(QStringLiteral("Deserialized encrypted string to strategy: '%1' / '%2'")
                               .arg(r.seq)
                               .arg(r.name));
        else
            logger().debug(QStringLiteral("Deserialized string to strategy: '") +
                           QString::number(r.seq) + QStringLiteral("' / '") + to_text(r.when) +
                           QStringLiteral("' / '") + r.user_identity + QStringLiteral("' / '") +
                           r.name + QStringLiteral("' / ") + param_list_text(r.params));
    }
    return r;
}

quint64 next_serializer_id() {
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

QString simple_serializer_text(const AbstractSettings& settings,
                               const AbstractCryptograph& cryptograph) {
    return QStringLiteral("SimpleSerializer with settings ") + settings.class_name() +
           QStringLiteral(" and cryptograph ") + cryptograph.to_text();
}

} // namespace lw
