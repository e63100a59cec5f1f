#include "lw/core/sources/abstract_serializer.h"

#include <QTest>

using namespace lw;

namespace {
struct Command {};
struct OnlySerialize : AbstractSerializer<QString, Command> {
    using AbstractSerializer::AbstractSerializer;
    QString serialize(const Command&) const override { return {}; }
};
struct OnlyDeserialize : AbstractSerializer<QString, Command> {
    using AbstractSerializer::AbstractSerializer;
    std::shared_ptr<Command> deserialize(const QString&) const override { return {}; }
};
struct Both : OnlySerialize {
    using OnlySerialize::OnlySerialize;
    std::shared_ptr<Command> deserialize(const QString&) const override { return {}; }
};
static_assert(std::is_abstract_v<OnlySerialize>);
static_assert(std::is_abstract_v<OnlyDeserialize>);
static_assert(!std::is_abstract_v<Both>);
} // namespace

class TestAbstractSerializer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sanitize_user_input_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unchanged, tabs and separators kept")
            << QStringLiteral("a\tb\vc\fd\u0085e\u2028f\u2029g  ")
            << QStringLiteral("a\tb\vc\fd\u0085e\u2028f\u2029g  ");
        QTest::newRow("line feed") << "a\nb"
                                   << "a b";
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a b";
        QTest::newRow("LF CR LF") << "a\n\r\nb"
                                  << "a  b";
        QTest::newRow("lone CR") << "a\rb"
                                 << "ab";
        QTest::newRow("trailing LF") << "a\n"
                                     << "a ";
        QTest::newRow("two LFs") << "a\n\nb"
                                 << "a  b";
    }
    void sanitize_user_input() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        const QString before = input;
        QCOMPARE(lw::sanitize_user_input(input), output);
        QCOMPARE(input, before);
    }

    // A name brought in by an import loses the C0 controls other than tab and the line breaks,
    // DEL, the C1 controls and the bidirectional embedding, override and isolate marks; then it
    // is made one line, the line and paragraph separators counting as line breaks.
    // A typed name keeps them (the rows above, and the last column here).
    void sanitize_imported_name_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("NUL and the other C0 controls")
            << QStringLiteral("a") + QChar(0) +
                   QStringLiteral("b\u0001\u0007\u0008\u000B\u000C"
                                  "\u001B\u001Fc")
            << "abc";
        QTest::newRow("tab kept, line breaks as typed input") << "a\tb\r\nc\n"
                                                              << "a\tb c ";
        QTest::newRow("embeddings and overrides")
            << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee") << "abcde";
        QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069d") << "abcd";
        QTest::newRow("their neighbours kept")
            << QStringLiteral("\u202F\u2065\u206A\u200F\u00A0\u007E x")
            << QStringLiteral("\u202F\u2065\u206A\u200F\u00A0\u007E x");
        QTest::newRow("DEL and the C1 controls")
            << QStringLiteral("a\u007Fb\u0080c\u0085d\u009Be\u009F") << "abcde";
        QTest::newRow("line and paragraph separators as line feeds")
            << QStringLiteral("a\u2028b\u2029c") << "a b c";
        // Scripts and emoji need them: a family emoji, a Persian word with a non-joiner, a
        // Hebrew word ended by a right-to-left mark before a Latin one.
        QTest::newRow("joiners and directional marks kept")
            << QStringLiteral("\U0001F469\u200D\U0001F467 \u0645\u06CC\u200C\u0634\u0648\u062F "
                              "\u05E9\u05DC\u05D5\u05DD\u200F\u200E ok")
            << QStringLiteral("\U0001F469\u200D\U0001F467 \u0645\u06CC\u200C\u0634\u0648\u062F "
                              "\u05E9\u05DC\u05D5\u05DD\u200F\u200E ok");
    }
    void sanitize_imported_name() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(lw::sanitize_imported_name(input), output);
        QCOMPARE(lw::sanitize_user_input(input), QString(input).replace(u'\n', u' ').remove(u'\r'));
    }
};

QTEST_GUILESS_MAIN(TestAbstractSerializer)
#include "tst_abstract_serializer.moc"
