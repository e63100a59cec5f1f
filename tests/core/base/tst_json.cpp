/*
 * Checks the JSON helpers mostly by a round trip: a text is parsed, written out again and compared
 * with the exact expected text, in the one-line form and in the indented form. Separate tests look
 * at a leading U+FEFF in a parsed key and value, and at the message of a parse error.
 */
#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"

#include <QTest>

using lw::json::Json;

class TestJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dump_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // "b" stays ahead of "a", so members are not sorted. The output also puts a blank after
        // each colon and comma.
        QTest::newRow("object keeps member order") << "{\"b\":1,\"a\":\"x\"}"
                                                   << "{\"b\": 1, \"a\": \"x\"}";
        QTest::newRow("nested") << "{\"k\":[1,2,{\"z\":null}],\"t\":true}"
                                << "{\"k\": [1, 2, {\"z\": null}], \"t\": true}";
        QTest::newRow("non-ASCII escaped")
            << QString::fromUtf8("{\"name\":\"Grüße\"}") << "{\"name\": \"Gr\\u00fc\\u00dfe\"}";
        // Worked through for U+1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
        // d83d and whose lower ten bits 0x200 give de00.
        QTest::newRow("beyond the BMP as a surrogate pair")
            << QString::fromUtf8("[\"😀\"]") << "[\"\\ud83d\\ude00\"]";
        // Line feed and tab have short escapes, while U+0001 needs the four-digit form; the text
        // comes out exactly as it went in.
        QTest::newRow("control characters") << "[\"a\\nb\\t\\u0001\\\"\\\\\"]"
                                            << "[\"a\\nb\\t\\u0001\\\"\\\\\"]";
        // A byte order mark is skipped only at the start of the whole document; at the start of
        // a key or string it is a character like any other.
        QTest::newRow("U+FEFF starting a key or a string is kept")
            << QString::fromUtf8("{\"x\":\"1\",\"\uFEFFx\":\"\uFEFF\uFEFF2\"}")
            << "{\"x\": \"1\", \"\\ufeffx\": \"\\ufeff\\ufeff2\"}";
        QTest::newRow("a byte order mark before the document is skipped")
            << QChar(0xFEFF) + QStringLiteral("[\"a\"]") << "[\"a\"]";
        // 2.0 keeps its ".0", so it reads back as a float and not as an integer, and 0.1 gets no
        // extra digits.
        QTest::newRow("float shortest") << "[1.5, 0.1, 2.0]"
                                        << "[1.5, 0.1, 2.0]";
        QTest::newRow("empty containers") << "{\"a\":{},\"b\":[]}"
                                          << "{\"a\": {}, \"b\": []}";
    }
    void dump() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(lw::json::dump(lw::json::parse(input)), output);
    }

    void text_keeps_a_leading_feff() {
        const Json parsed = lw::json::parse(QString::fromUtf8("{\"\uFEFFk\": \"\uFEFFv\"}"));
        const auto member = parsed.items().begin();
        // (QString::fromUtf8 would drop the U+FEFF that the expected texts start with.)
        QCOMPARE(lw::json::from_utf8(member.key()), QChar(0xFEFF) + QStringLiteral("k"));
        QCOMPARE(lw::json::to_qstring(member.value()), QChar(0xFEFF) + QStringLiteral("v"));
    }

    void dump_indented_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("scalar") << "\"x\""
                                << "\"x\"";
        QTest::newRow("empty containers stay on their line") << "{\"a\":{},\"b\":[]}"
                                                             << "{\n  \"a\": {},\n  \"b\": []\n}";
        // Each level adds two blanks: "w" stands at 2, "d" at 4, the object in the list at 6, its
        // members at 8 and the inner strings at 10.
        QTest::newRow("nesting closes at the opening line's indentation")
            << "{\"w\":{\"d\":[{\"t\":\"x\",\"b\":[\"p\",\"q\"]}]}}"
            << "{\n  \"w\": {\n    \"d\": [\n      {\n        \"t\": \"x\",\n"
               "        \"b\": [\n          \"p\",\n          \"q\"\n        ]\n"
               "      }\n    ]\n  }\n}";
        QTest::newRow("escapes as the one-line form, slash kept")
            << QString::fromUtf8("[\"é/\\u007f\"]") << "[\n  \"\\u00e9/\\u007f\"\n]";
    }
    void dump_indented() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(lw::json::dump_indented(lw::json::parse(input), 2), output);
    }

    void parse_error_is_readable() {
        try {
            lw::json::parse(QStringLiteral("{not json"));
            QFAIL("no error");
        } catch (const lw::ValueError& e) {
            // Only the start of the message is compared, so the parser's own wording after it may
            // vary.
            QVERIFY(e.message().startsWith(QStringLiteral("Invalid JSON: ")));
        }
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
