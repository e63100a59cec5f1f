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
};

QTEST_GUILESS_MAIN(TestAbstractSerializer)
#include "tst_abstract_serializer.moc"
