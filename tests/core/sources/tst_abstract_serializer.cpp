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
    // and the bidirectional embedding, override and isolate marks; then it is made one line.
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
            << QStringLiteral("\u2029\u202F\u2065\u206A\u200F\u007F x")
            << QStringLiteral("\u2029\u202F\u2065\u206A\u200F\u007F x");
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
