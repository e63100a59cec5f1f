// The registry of source producers by source type.

#include "lw/core/sources/event_source_factory.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// A producer that marks the sources it makes with `name`.
SourceProducer producer_named(const QString& name) {
    // The name is captured by value because the factory keeps the lambda after this function, and
    // its argument, are gone.
    return [name](const SettingsPtr& settings, const CryptographPtr&,
                  const std::shared_ptr<Tenant>& root) -> SourcePtr {
        auto source = make_emitter<ListSource>(settings, root);
        source->lines << name;
        return source;
    };
}

// Runs a producer over a throwaway tenant and reads the mark back. The null cryptograph is fine
// since these producers ignore it; the cast requires a producer that makes a ListSource.
QString made_by(const SourceProducer& producer, const SettingsPtr& settings) {
    const auto source = std::dynamic_pointer_cast<ListSource>(
        producer(settings, nullptr, Tenant::create(settings)));
    return source->lines.value(0);
}

} // namespace

class TestEventSourceFactory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registration_and_lookup() {
        const auto settings = make_settings();
        EventSourceFactory factory;
        QVERIFY(!factory.is_valid("local"));
        // An unknown name gives an empty producer, which tests false, and not an exception.
        QVERIFY(!factory.get_producer("local"));
        factory.register_producer("local", producer_named("first"));
        factory.register_producer("ephemeral", producer_named("memory"));
        QVERIFY(factory.is_valid("local"));
        QCOMPARE(made_by(factory.get_producer("local"), settings), "first");

        // A later registration replaces the earlier one.
        factory.register_producer("local", producer_named("second"));
        QCOMPARE(made_by(factory.get_producer("local"), settings), "second");
        // Names come back in alphabetical order, though "local" was registered first, and a
        // replaced name is listed once.
        QCOMPARE(factory.names(), (QStringList{"ephemeral", "local"}));
    }

    void unknown_types_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("server type") << "websocket";
        QTest::newRow("hosted type") << "hosted-main";
        // Lookup is case-sensitive: "Local" does not find "local".
        QTest::newRow("capitalised") << "Local";
        QTest::newRow("empty") << "";
    }
    void unknown_types() {
        QFETCH(QString, name);
        EventSourceFactory factory;
        // One real entry is present, so the misses below are not due to an empty registry.
        factory.register_producer("local", producer_named("local"));
        QVERIFY(!factory.is_valid(name));
        QVERIFY(!factory.get_producer(name));
    }

    void the_process_wide_factory_is_one_object() {
        EventSourceFactory& first = EventSourceFactory::get_event_source_factory();
        EventSourceFactory& second = EventSourceFactory::get_event_source_factory();
        QCOMPARE(&first, &second);
        // This registration stays in the shared factory after the test, hence a name that no other
        // test here uses.
        first.register_producer("test-type", producer_named("shared"));
        QVERIFY(second.is_valid("test-type"));

        // A factory constructed directly shares nothing with the process-wide one, in either
        // direction.
        EventSourceFactory own;
        QVERIFY(!own.is_valid("test-type"));
        own.register_producer("own-type", producer_named("own"));
        QVERIFY(!first.is_valid("own-type"));
    }
};

QTEST_GUILESS_MAIN(TestEventSourceFactory)
#include "tst_event_source_factory.moc"
