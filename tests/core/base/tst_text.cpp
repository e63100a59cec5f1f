/*
 * Checks the text helpers against tables of inputs and exact expected results, covering decoding,
 * numbers, wrapping, shortening and escaping. Every test is a pair: the function ending in `_data`
 * adds the rows, then the function without that ending runs once for each row. Columns are fetched
 * by name, so a column's name and type must agree with its QFETCH. Several tests go further than
 * the table and compare two helpers with each other, or read the result back with Qt's XML reader.
 */
#include "lw/core/base/text.h"

#include <QTest>
#include <QXmlStreamReader>

#include <limits>

using namespace lw::text;

class TestText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One pass checks and converts: what QString::fromUtf8 gives for UTF-8 (a leading byte
    // order mark dropped), nothing for anything else, on both sides of the sixteen-byte steps.
    void decode_utf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // This text has 43 bytes, so whatever is appended to it begins after two full sixteen-byte
        // steps and eleven more bytes.
        const QByteArray ascii("a data-file line, longer than sixteen bytes");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ascii") << ascii << true;
        QTest::newRow("multi-byte after ascii")
            << ascii + "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8d\x85" + ascii << true;
        // Two marks in a row: the first is dropped and the second is kept as the character U+FEFF,
        // followed by "x".
        QTest::newRow("byte order mark at the start only")
            << QByteArray("\xef\xbb\xbf\xef\xbb\xbfx") << true;
        // These bytes encode U+FFFF, which is no character but still well-formed UTF-8.
        QTest::newRow("noncharacter") << QByteArray("\xef\xbf\xbf") << true;
        // The length is given because the constructor would otherwise stop at the NUL and keep
        // only "a".
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << true;
        // The bad byte has index 12, in the second eight bytes of the first step. 0xE9 opens a
        // three-byte sequence, but an ASCII "a" follows it.
        QTest::newRow("high bit in the second half of a step")
            << ascii.left(12) + "\xe9" + ascii << false;
        // The two bytes would decode to 0x2F, a slash, which has a one-byte form; longer forms are
        // not valid.
        QTest::newRow("overlong") << ascii + "\xc0\xaf" << false;
        // The three bytes would decode to U+D800, half of a surrogate pair, which UTF-8 may not
        // hold.
        QTest::newRow("surrogate") << ascii + "\xed\xa0\x80" << false;
        // The four bytes would decode to U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        // 0xF0 announces four bytes and only three are there, so the end of the input must be
        // checked before the fourth is read.
        QTest::newRow("cut at the end") << ascii + "\xf0\x9f\x8d" << false;
    }
    void decode_utf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(is_valid_utf8(bytes.constData(), bytes.size()), valid);
        // UTF-8 text never gives more UTF-16 units than it has bytes, so one unit per byte is
        // enough room. The extra unit holds a "#" even when the output fills all the rest.
        QList<char16_t> out(bytes.size() + 1, u'#');
        // The `lw::text::` prefix is needed: inside this class the plain name means the test
        // function, which hides the helper.
        char16_t* end = lw::text::decode_utf8(bytes.constData(), bytes.size(), out.data());
        // Null is the answer for invalid input. What was written to the buffer by then is not
        // looked at.
        QCOMPARE(end != nullptr, valid);
        if (valid) {
            QCOMPARE(QStringView(out.data(), end), QString::fromUtf8(bytes));
            QVERIFY(out[end - out.data()] == u'#'); // nothing written beyond
        }
    }

    void float_repr_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1500.0 << "1500.0";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("quarter") << 1499.25 << "1499.25";
        QTest::newRow("zero") << 0.0 << "0.0";
        // Compared as text, which shows the sign; as numbers -0.0 and 0.0 are equal.
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // The sum is not the same double as 0.3, so it takes seventeen digits to tell them apart.
        QTest::newRow("sum not exact") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("small positional") << 0.0001 << "0.0001";
        // The change to an exponent falls between 0.0001 and 0.00001, and the exponent has at
        // least two digits.
        QTest::newRow("small exponent") << 0.00001 << "1e-05";
        QTest::newRow("big positional") << 1e15 << "1000000000000000.0";
        // On the large side the change falls between 1e15 and 1e16; the exponent form carries no
        // ".0".
        QTest::newRow("big exponent") << 1e16 << "1e+16";
        QTest::newRow("big with digits") << 1.5e17 << "1.5e+17";
        QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
    }
    void float_repr() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(lw::text::float_repr(value), text);
    }

    void round_half_even_data() {
        QTest::addColumn<double>("value");
        // A negative value stands for a call without the digits argument, which rounds to a whole
        // number.
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("expected");
        // A tie goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, while 3.5 gives
        // 4.
        QTest::newRow("2.5") << 2.5 << -1 << 2.0;
        QTest::newRow("3.5") << 3.5 << -1 << 4.0;
        QTest::newRow("-2.5") << -2.5 << -1 << -2.0;
        QTest::newRow("2.6") << 2.6 << -1 << 3.0;
        // 0.125 is exact in binary and so a true tie between 0.12 and 0.13; the even last digit
        // wins. In the next row 0.375 goes up to 0.38 by the same rule.
        QTest::newRow("0.125 to 2") << 0.125 << 2 << 0.12;
        QTest::newRow("0.375 to 2") << 0.375 << 2 << 0.38;
        // 2.675 is just below the half in binary, so it goes down, as Python's round does.
        QTest::newRow("2.675 to 2") << 2.675 << 2 << 2.67;
    }
    void round_half_even() {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(double, expected);
        QCOMPARE(digits < 0 ? lw::text::round_half_even(value)
                            : lw::text::round_half_even(value, digits),
                 expected);
    }

    void code_points_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("first2");
        QTest::newRow("ascii") << "abc" << qsizetype(3) << "ab";
        QTest::newRow("umlaut") << "äöü" << qsizetype(3) << "äö";
        // Each emoji takes two UTF-16 units, so the text has five units but three code points, and
        // its first two code points take three units.
        QTest::newRow("non-BMP") << QString::fromUtf8("😀x😀") << qsizetype(3)
                                 << QString::fromUtf8("😀x");
        QTest::newRow("empty") << "" << qsizetype(0) << "";
    }
    void code_points() {
        QFETCH(QString, text);
        QFETCH(qsizetype, length);
        QFETCH(QString, first2);
        QCOMPARE(code_point_length(text), length);
        QCOMPARE(left_code_points(text, 2), first2);
    }
    void wrap_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << "a b c" << 80 << QStringList{"a b c"};
        // "aaa bbb" fills the width of 7 exactly; the blank at the break belongs to neither line.
        QTest::newRow("greedy") << "aaa bbb ccc" << 7 << QStringList{"aaa bbb", "ccc"};
        // No blank or hyphen offers a break, so the word is cut by width: 200 = 80 + 80 + 40.
        QTest::newRow("long word broken")
            << QString(200, 'x') << 80
            << QStringList{QString(80, 'x'), QString(80, 'x'), QString(40, 'x')};
        // Nothing but blanks gives no line at all, not one empty line.
        QTest::newRow("blanks only") << "   " << 80 << QStringList{};
        QTest::newRow("empty") << "" << 80 << QStringList{};
        // "  ab" takes 4 of the 5 columns, with the leading blanks counted; adding " cd" would
        // make 7.
        QTest::newRow("leading blanks of the first line stay")
            << "  ab cd" << 5 << QStringList{"  ab", "cd"};
        // The tab column counts from the last line feed.
        QTest::newRow("line feeds become blanks") << "a\nb\tc" << 80 << QStringList{"a b       c"};
        // "a well-" takes 7 columns and the whole word would need 12. "known fact" needs 10, so
        // "fact" gets its own line.
        QTest::newRow("hyphenated word breaks after the hyphen")
            << "a well-known fact" << 8 << QStringList{"a well-", "known", "fact"};
        // Three columns would hold "x-r", but the cut goes back to the hyphen.
        QTest::newRow("over-long word cut after its hyphen")
            << "x-ray" << 3 << QStringList{"x-", "ray"};
        // Both hyphens stay with the word before them; "one--" fits the 5 columns exactly.
        QTest::newRow("dash of two hyphens") << "one--two" << 5 << QStringList{"one--", "two"};
        // Both hyphens lie within the first 20 columns, and the later one is chosen: the first
        // line has 18 characters.
        QTest::newRow("long word cut after its last fitting hyphen")
            << "abcdefgh-ijklmnop-qrstuv" << 20 << QStringList{"abcdefgh-ijklmnop-", "qrstuv"};
        // Three letters, a blank and two letters make 6 code points, which just fit; counted in
        // UTF-16 units they would be 11 and would wrap.
        QTest::newRow("code points, not UTF-16 units")
            << QString::fromUtf8("𝐀𝐀𝐀 𝐀𝐀") << 6 << QStringList{QString::fromUtf8("𝐀𝐀𝐀 𝐀𝐀")};
    }
    void wrap() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        QCOMPARE(lw::text::wrap(text, width), lines);
        // `fill()` must equal the lines of `wrap()` joined by line feeds, so a text of blanks
        // gives an empty string.
        QCOMPARE(lw::text::fill(text, width), lines.join('\n'));
    }

    void xml_escape_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("as_text");
        QTest::addColumn<QString>("as_attribute");
        QTest::newRow("markup") << "a<b>&c"
                                << "a&lt;b&gt;&amp;c"
                                << "a&lt;b&gt;&amp;c";
        // Text is never taken for markup that is already escaped; otherwise a literal "&amp;"
        // would read back as "&".
        QTest::newRow("an entity is escaped again") << "&amp;"
                                                    << "&amp;amp;"
                                                    << "&amp;amp;";
        // The apostrophe stays bare in attributes too, so an attribute value has to stand between
        // double quotes.
        QTest::newRow("quotes only in attributes") << "\"'"
                                                   << "\"'"
                                                   << "&quot;'";
        // A reader reads a bare CR, and CR LF, back as LF: the reference keeps the CR.
        QTest::newRow("carriage returns everywhere, line feeds and tabs only in attributes")
            << "a\r\nb\tc\rd"
            << "a&#13;\nb\tc&#13;d"
            << "a&#13;&#10;b&#09;c&#13;d";
        // The input literal is split after \x01 because the hex escape would take the "b" as one
        // more digit. Each bad unit gets a U+FFFD of its own, and the surrogates count as bad
        // because neither has its partner beside it.
        QTest::newRow("characters XML does not allow become U+FFFD")
            << QStringLiteral("a\x01"
                              "b\x0b\x1f") +
                   QChar(0xFFFE) + QChar(0xFFFF) + u'c' + QChar(0xD800) + u'd' + QChar(0xDC00)
            << QStringLiteral("a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFDc\uFFFDd\uFFFD")
            << QStringLiteral("a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFDc\uFFFDd\uFFFD");
        QTest::newRow("other text unchanged") << "é 𝄞"
                                              << "é 𝄞"
                                              << "é 𝄞";
    }
    void xml_escape() {
        QFETCH(QString, text);
        QFETCH(QString, as_text);
        QFETCH(QString, as_attribute);
        QCOMPARE(lw::text::xml_escape_text(text), as_text);
        QCOMPARE(lw::text::xml_escape_attribute(text), as_attribute);
    }

    void xml_escape_reads_back_data() {
        QTest::addColumn<QString>("text");
        // Unescaped, the line ends would not survive: a reader turns CR LF into LF in an element
        // and makes a blank of a line feed in an attribute.
        QTest::newRow("line ends of every kind") << "a\r\nb\rc\nd\r";
        QTest::newRow("markup, quotes and tabs") << "<a href=\"x\">&amp;</a>\t'";
    }
    // What a reader reads back from an element and from an attribute is the text written.
    void xml_escape_reads_back() {
        QFETCH(QString, text);
        // The same text goes into one document twice, once through each escape, so a single pass
        // of the reader covers both.
        QXmlStreamReader reader(QStringLiteral("<e a=\"") + lw::text::xml_escape_attribute(text) +
                                QStringLiteral("\">") + lw::text::xml_escape_text(text) +
                                QStringLiteral("</e>"));
        QVERIFY(reader.readNextStartElement());
        // Attributes are read first, since `readElementText()` moves the reader on to the closing
        // tag.
        QCOMPARE(reader.attributes().value(QStringLiteral("a")).toString(), text);
        QCOMPARE(reader.readElementText(), text);
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    }

    void escape_html_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("Home") << QStringLiteral("Home");
        // The ampersand has to be replaced before the angle brackets, or the "&" of a fresh "&lt;"
        // would be escaped once more.
        QTest::newRow("ampersand first")
            << QStringLiteral("R&D <EU>") << QStringLiteral("R&amp;D &lt;EU&gt;");
        QTest::newRow("an entity stays literal")
            << QStringLiteral("&lt;") << QStringLiteral("&amp;lt;");
        // Only double quotes are escaped, so the result suits an attribute in double quotes, not
        // one in single quotes.
        QTest::newRow("double quotes for attributes")
            << QStringLiteral("\"a\" 'b'") << QStringLiteral("&quot;a&quot; 'b'");
        QTest::newRow("other text unchanged") << QStringLiteral("é 𝄞\n") << QStringLiteral("é 𝄞\n");
    }
    void escape_html() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(lw::text::escape_html(text), escaped);
    }

    void as_rich_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Thirty words of four letters with 29 blanks between them: 149 characters, well over a
        // line of 80.
        const QString words = QStringList(30, QStringLiteral("word")).join(u' ');
        QTest::newRow("a short line as it stands, blanks kept")
            << QStringLiteral("a  <b> & c") << QStringLiteral("a  &lt;b&gt; &amp; c");
        QTest::newRow("a line of 80 stays whole") << QString(80, u'x') << QString(80, u'x');
        // Sixteen words take 16 * 5 - 1 = 79 columns and a seventeenth would make 84, so fourteen
        // are left for the second line.
        QTest::newRow("a long line wraps at blanks")
            << words
            << QStringList(16, QStringLiteral("word")).join(u' ') + u'\n' +
                   QStringList(14, QStringLiteral("word")).join(u' ');
        QTest::newRow("a long word is cut")
            << QString(170, u'x')
            << QString(80, u'x') + u'\n' + QString(80, u'x') + u'\n' + QString(10, u'x');
        // The width is counted before escaping: the 81 ampersands split into 80 and 1, although
        // each becomes five characters. The short line keeps its tab and blanks.
        QTest::newRow("only the long line of several wraps")
            << QStringLiteral("  a\t b\n") + QString(81, u'&')
            << QStringLiteral("  a\t b\n") + QStringLiteral("&amp;").repeated(80) +
                   QStringLiteral("\n&amp;");
    }
    void as_rich_text() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // With `white-space: pre` Qt keeps runs of blanks and breaks only at the line feeds, which
        // is why the wrapping is done in the text itself.
        QCOMPARE(lw::text::as_rich_text(text), QStringLiteral("<p style=\"white-space: pre;\">") +
                                                   shown + QStringLiteral("</p>"));
    }

    void escape_mnemonic_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("none") << QStringLiteral("Home") << QStringLiteral("Home");
        QTest::newRow("one") << QStringLiteral("R&D") << QStringLiteral("R&&D");
        // Every ampersand is doubled on its own, even one that already has another beside it, so
        // two become four.
        QTest::newRow("doubled and at the end")
            << QStringLiteral("a && b &") << QStringLiteral("a &&&& b &&");
    }
    void escape_mnemonic() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(lw::text::escape_mnemonic(text), escaped);
        // Stripping must undo escaping exactly, so both helpers are checked with the same rows.
        QCOMPARE(lw::text::strip_mnemonic(escaped), text);
    }

    void strip_mnemonic_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a mark") << QStringLiteral("&Open") << QStringLiteral("Open");
        // With no letter after it the ampersand marks nothing, so it is kept.
        QTest::newRow("a lone ampersand at the end")
            << QStringLiteral("a &") << QStringLiteral("a &");
    }
    void strip_mnemonic() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(lw::text::strip_mnemonic(text), shown);
    }

    void shorten_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shortened");
        // Runs of blanks and tabs shrink to one blank and the ends are trimmed before the width is
        // checked: "a b" has 3 of 5 characters.
        QTest::newRow("fits after collapsing") << "  a \t b  " << 5 << "a b";
        QTest::newRow("exact width") << "abcde" << 5 << "abcde";
        // The dots count towards the width: "aaa bbb..." would take 10 of 9 characters, so "bbb"
        // goes as well.
        QTest::newRow("words dropped") << "aaa bbb ccc" << 9 << "aaa...";
        // Unlike `wrap()`, a word that is too long is dropped and not cut, which leaves the dots
        // alone.
        QTest::newRow("word too long") << "abcdefghij" << 5 << "...";
        // "well-known..." would take 13 of 12 characters, so the text ends after the hyphen, with
        // 8.
        QTest::newRow("hyphen ends a word") << "well-known thing" << 12 << "well-...";
        QTest::newRow("empty") << "" << 10 << "";
    }
    void shorten() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, shortened);
        QCOMPARE(lw::text::shorten(text, width), shortened);
    }

    void excerpt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("short") << "Bad line"
                               << "Bad line";
        QTest::newRow("at the limit") << QString(10, u'a') << QString(10, u'a');
        // The limit applies to the quoted part only; the dots and the full length come on top of
        // it.
        QTest::newRow("past the limit") << QString(11, u'a') << "aaaaaaaaaa... (11 characters)";
        // Six code points are under the limit of 10, though they take twelve UTF-16 units.
        QTest::newRow("a pair counts once")
            << QString::fromUtf8("𝐀𝐀𝐀𝐀𝐀𝐀") << QString::fromUtf8("𝐀𝐀𝐀𝐀𝐀𝐀");
        // Ten whole pairs are kept, and the note counts eleven characters, not 22 units.
        QTest::newRow("never splits a pair") << QString::fromUtf8("𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀")
                                             << QString::fromUtf8("𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀𝐀... (11 characters)");
    }
    void excerpt() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(lw::text::excerpt(text, 10), quoted);
    }

    // How the two escapes write a name; tests of the summary and the Groups window check what
    // Qt renders from it.
    void markdown_escape_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("punctuation");
        QTest::addColumn<QString>("table_cell");
        // The default escape puts a backslash before every mark, while the table form changes only
        // the bar here.
        QTest::newRow("every ASCII punctuation character")
            << "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"
            << "\\!\\\"\\#\\$\\%\\&\\'\\(\\)\\*\\+\\,\\-\\.\\/"
               "\\:\\;\\<\\=\\>\\?\\@\\[\\\\\\]\\^\\_\\`"
               "\\{\\|\\}\\~"
            << "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{\\|}~";
        QTest::newRow("letters, digits, blanks and non-ASCII unchanged")
            << "Plan 2 trips \u00e9\u2014\U0001D11E"
            << "Plan 2 trips \u00e9\u2014\U0001D11E"
            << "Plan 2 trips \u00e9\u2014\U0001D11E";
        QTest::newRow("a bar") << "a | b"
                               << "a \\| b"
                               << "a \\| b";
        // The backslash is doubled and the bar gets one of its own, three in all; a lone added
        // backslash would pair with the first and leave the bar bare.
        QTest::newRow("a backslash before a bar") << "a\\|b"
                                                  << "a\\\\\\|b"
                                                  << "a\\\\\\|b";
        // The whole run before the bar is doubled: two backslashes become four, and the bar's own
        // makes five.
        QTest::newRow("a run of backslashes before a bar") << "a\\\\|b"
                                                           << "a\\\\\\\\\\|b"
                                                           << "a\\\\\\\\\\|b";
        // In a table cell a backslash that is not followed by a bar stays single, also at the end
        // of the text.
        QTest::newRow("backslashes elsewhere") << "\\\\server\\share\\"
                                               << "\\\\\\\\server\\\\share\\\\"
                                               << "\\\\server\\share\\";
        // A line break would end a table row, so each becomes a blank: CR LF gives one and two
        // line feeds give two.
        QTest::newRow("line breaks, CR LF as one") << "a\nb\r\nc\rd\n\ne"
                                                   << "a b c d  e"
                                                   << "a b c d  e";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void markdown_escape() {
        QFETCH(QString, text);
        QFETCH(QString, punctuation);
        QFETCH(QString, table_cell);
        QCOMPARE(lw::text::markdown_escape(text), punctuation);
        QCOMPARE(lw::text::markdown_escape(text, MarkdownEscape::TableCell), table_cell);
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
