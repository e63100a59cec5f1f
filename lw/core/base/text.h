#pragma once

#include <QString>
#include <QStringList>

namespace lw::text {

/// The shortest decimal text that reads back as the same double, with at least one digit after
/// the point when it is written without an exponent: 1500.0, 0.5, 1e-05, 1e+16, inf, nan.
QString float_repr(double value);

/// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double value);
/// Rounds to `digits` decimal places, halves to even on the exact decimal value.
double round_half_even(double value, int digits);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
/// U+10FFFF).
bool is_valid_utf8(const char* data, qsizetype size);
/// Checks and decodes UTF-8 in one pass, into `out`, which has room for `size` units (never
/// more units than bytes); a byte order mark at the start is dropped, as QString::fromUtf8
/// drops it. Returns the end of what was written, or null when the bytes are not
/// well-formed UTF-8 (as `is_valid_utf8`).
char16_t* decode_utf8(const char* data, qsizetype size, char16_t* out);

/// The number of Unicode code points (a surrogate pair counts once).
qsizetype code_point_length(QStringView text);
/// The first `n` code points of a text.
QString left_code_points(QStringView text, qsizetype n);

/// Greedy paragraph wrap to lines of at most `width` code points: tabs expanded to multiples of
/// 8, every line-break, tab and space character turned into a blank, pieces cut at blanks and
/// after hyphens inside hyphenated words, over-long words broken (after a hyphen where one
/// fits), blanks dropped at line ends and at the start of every line but the first. A text
/// of blanks only gives no line.
QStringList wrap(QStringView text, int width = 80);
/// The lines of `wrap` joined with line feeds.
QString fill(QStringView text, int width = 80);

/// Collapses runs of white space (any Unicode white space) to single blanks, then, when the
/// result is longer than `width` code points, keeps the longest run of leading words (a
/// hyphenated word may end after a hyphen) that leaves room for `placeholder` and appends it;
/// the placeholder alone when not even the first word fits.
QString shorten(QStringView text, int width, QStringView placeholder = u"...");

/// A text for HTML and Qt rich text, shown as it stands: "&", "<", ">" and the double quote
/// become references, so that outside text (a name, a path, a line of a file) can neither add
/// markup nor an image that Qt would load. The one HTML escaper of the program.
QString escape_html(QStringView text);

/// Qt rich text that shows `plain` as it stands, for the places that read their text as markup
/// when it looks like markup (a tooltip): one paragraph of the escaped text that keeps runs of
/// spaces and line breaks and, as plain text there, does not narrow a short line. A line longer
/// than 80 code points is wrapped as `wrap` wraps it, so that it keeps within the screen. It
/// starts with a tag, so Qt takes it as rich text and never guesses. An empty text stays empty
/// (no tooltip at all).
QString as_rich_text(QStringView plain);

/// A text for a menu entry, a button or an action, shown as it stands: every "&" doubled, so
/// that Qt does not read it as the mark of a keyboard mnemonic ("R&D" would show "RD" and take
/// Alt+D).
QString escape_mnemonic(QStringView text);
/// What a menu entry, button or action shows of a text with mnemonic marks: "&&" as "&", the
/// "&" before a mnemonic character dropped.
QString strip_mnemonic(QStringView text);

/// How much of a quoted text a message or a report shows, in code points.
inline constexpr qsizetype kExcerptLength = 100;

/// A text as a message or a report quotes it: unchanged up to `limit` code points; a longer one
/// as its first `limit` code points followed by "... (<n> characters)", n counting all of it.
/// A line of a damaged file can be megabytes long, and a message must stay readable.
QString excerpt(QStringView text, qsizetype limit = kExcerptLength);

/// `text` ending in a full stop, so that a message can go on after it.
QString as_sentence(const QString& text);

/// What `markdown_escape` puts behind a backslash.
enum class MarkdownEscape {
    /// Every ASCII punctuation character, so that none starts emphasis, a link, an image, HTML,
    /// an entity, code, a heading, a list or a table cell: text that a view renders as typed.
    Punctuation,
    /// Only the bar that would end a table cell (and, doubled, the backslashes just before it,
    /// which would otherwise escape each other and leave the bar bare): text that stays
    /// readable as it is and still keeps to its cell.
    TableCell,
};

/// Text to put into a Markdown document: the characters that `escape` names behind a backslash,
/// and every line break (CR, LF or CR LF) a blank, so that the text stays within its
/// paragraph, list item or table row.
QString markdown_escape(QStringView text, MarkdownEscape escape = MarkdownEscape::Punctuation);

/// The Unicode default full lower-case mapping, locale-independent, with its one contextual
/// rule: a capital sigma that ends a word becomes the final sigma ("ΟΔΟΣ" gives "οδος").
QString to_lower(QStringView text);

/// XML character data as the XML writers of the program write it: "&", "<", ">" and the
/// carriage return (which a reader would read back as a line feed) as references, a character
/// that XML 1.0 does not allow (control characters other than tab, line feed and carriage
/// return; U+FFFE, U+FFFF; a lone surrogate) as U+FFFD, everything else unchanged.
QString xml_escape_text(QStringView text);
/// An XML attribute value for double quotes: as `xml_escape_text`, and also the double quote,
/// line feed and tab ("&quot;", "&#10;", "&#09;").
QString xml_escape_attribute(QStringView text);

} // namespace lw::text
