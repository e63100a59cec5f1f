/*
 * Checks how the base cryptograph follows the settings: it makes a passphrase when none is stored,
 * tracks later changes of the key and derives whether encryption is on. A small subclass leaves
 * text unencrypted and records each key change, so the tests see when the base calls its hook.
 * Most tests store a passphrase first, then build the cryptograph, then change a setting and
 * compare. One test swaps in queued settings to separate the write of a generated key from its
 * arrival.
 */
#include "lw/core/sources/abstract_cryptograph.h"
#include "lw/core/settings/mock_settings.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace lw;

namespace {

// A concrete cryptograph that counts the key changes it is told about.
class CountingCryptograph : public AbstractCryptograph {
public:
    static constexpr ClassName<CountingCryptograph> CLASS_NAME{u"CountingCryptograph"};
    QString class_name() const override { return CLASS_NAME.text(); }

    // The subscription starts here and not in the base constructor: with immediate delivery a
    // generated key calls `_on_key_changed` at once, and during base construction that virtual
    // call could not reach this override. The two recording fields are already initialised when
    // this body runs.
    explicit CountingCryptograph(AbstractSettings& settings) : AbstractCryptograph(settings) {
        _subscribe_and_generate();
    }
    QString encrypt(const QString& s) const override { return s; }
    QString decrypt(const QString& s) const override { return s; }
    int key_changes = 0;
    QStringList keys_seen;

protected:
    void _on_key_changed() override {
        ++key_changes;
        keys_seen.append(key());
    }
};

std::shared_ptr<MockSettings> mock(const QString& passphrase) {
    auto settings = make_emitter<MockSettings>();
    // Stored before a cryptograph exists, so this write is not counted as a key change.
    settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, passphrase}});
    return settings;
}

// Abstract operations: a class lacking one of them cannot be instantiated.
struct NoKeyChange : AbstractCryptograph {
    using AbstractCryptograph::AbstractCryptograph;
    QString encrypt(const QString& s) const override { return s; }
    QString decrypt(const QString& s) const override { return s; }
};
struct NoEncrypt : AbstractCryptograph {
    using AbstractCryptograph::AbstractCryptograph;
    QString decrypt(const QString& s) const override { return s; }
    void _on_key_changed() override {}
};
struct NoDecrypt : AbstractCryptograph {
    using AbstractCryptograph::AbstractCryptograph;
    QString encrypt(const QString& s) const override { return s; }
    void _on_key_changed() override {}
};
static_assert(std::is_abstract_v<AbstractCryptograph>);
static_assert(std::is_abstract_v<NoKeyChange>);
static_assert(std::is_abstract_v<NoEncrypt>);
static_assert(std::is_abstract_v<NoDecrypt>);
// The counterpart of the checks above: with its overrides in place the class can be built.
static_assert(!std::is_abstract_v<CountingCryptograph>);

} // namespace

class TestAbstractCryptograph : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_passphrase_is_generated_with_immediate_delivery() {
        auto settings = mock(QString());
        CountingCryptograph c(*settings);
        const QString stored = settings->get(S::SOURCE_ENCRYPTION_KEY);
        // Exactly 20 characters, letters and digits only.
        QVERIFY(QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{20}$")).match(stored).hasMatch());
        QCOMPARE(c.key(), stored);
        // The generated key comes back through the settings event, so it counts as one change
        // although the test itself set nothing.
        QCOMPARE(c.key_changes, 1);
    }

    void generated_passphrases_differ() {
        auto a = mock(QString());
        auto b = mock(QString());
        CountingCryptograph ca(*a);
        CountingCryptograph cb(*b);
        QVERIFY(a->get(S::SOURCE_ENCRYPTION_KEY) != b->get(S::SOURCE_ENCRYPTION_KEY));
    }

    void empty_passphrase_is_generated_with_deferred_delivery() {
        test::QueuedInvoker queue;
        auto settings = make_emitter<test::DeferredSettings>(queue);
        CountingCryptograph c(*settings);
        // The generated key is still waiting in the queue, so the cryptograph has the empty key
        // and has heard of no change.
        QCOMPARE(c.key(), QString());
        QCOMPARE(c.key_changes, 0);
        // One run has to cover both the write and the handler calls that the write queues in turn.
        queue.run_all();
        const QString stored = settings->get(S::SOURCE_ENCRYPTION_KEY);
        QCOMPARE(stored.size(), 20);
        QCOMPARE(c.key(), stored);
        QCOMPARE(c.key_changes, 1);
    }

    void stored_passphrase_writes_nothing() {
        auto settings = mock(QStringLiteral("stored passphrase"));
        test::Recorder recorder;
        // Subscribed before the cryptograph is built, so a write made by its constructor would be
        // recorded.
        settings->on(QStringLiteral("*SettingsChanged"), recorder.handler());
        CountingCryptograph c(*settings);
        QCOMPARE(c.key(), QStringLiteral("stored passphrase"));
        QCOMPARE(c.key_changes, 0);
        QVERIFY(recorder.calls.isEmpty());
    }

    void other_changes_refresh_enabled_only() {
        auto settings = mock(QStringLiteral("p"));
        CountingCryptograph c(*settings);
        QVERIFY(!c.enabled());
        settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
        QVERIFY(c.enabled());
        QCOMPARE(c.key(), QStringLiteral("p"));
        QCOMPARE(c.key_changes, 0);
    }

    void same_passphrase_still_counts_as_a_change() {
        auto settings = mock(QStringLiteral("p"));
        CountingCryptograph c(*settings);
        // The mock settings announce this write although the value is equal, and the cryptograph
        // does not compare the old and new key. `DeferredSettings` would drop such a write unless
        // forced.
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("p")}});
        QCOMPARE(c.key_changes, 1);
    }

    void emptied_passphrase_is_not_regenerated() {
        auto settings = mock(QStringLiteral("p"));
        CountingCryptograph c(*settings);
        // Generation belongs to construction only. A passphrase emptied later stays empty, and the
        // hook is still called once.
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QString()}});
        QCOMPARE(c.key(), QString());
        QCOMPARE(c.key_changes, 1);
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QString());
    }

    void enabled_follows_source_type_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<bool>("enabled");
        // The two hosted types turn encryption on whatever the flag says; for the other types the
        // flag decides.
        QTest::newRow("hosted-main, off") << "hosted-main"
                                          << "False" << true;
        QTest::newRow("hosted-alt, off") << "hosted-alt"
                                         << "False" << true;
        QTest::newRow("local, off") << "local"
                                    << "False" << false;
        QTest::newRow("local, on") << "local"
                                   << "True" << true;
        QTest::newRow("websocket, on") << "websocket"
                                       << "True" << true;
    }
    void enabled_follows_source_type() {
        QFETCH(QString, type);
        QFETCH(QString, encryption);
        QFETCH(bool, enabled);
        auto settings = mock(QStringLiteral("p"));
        CountingCryptograph c(*settings);
        // Both values go in one `set`, so the result must be right when type and flag change
        // together.
        settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, encryption}, {S::SOURCE_TYPE, type}});
        QCOMPARE(c.enabled(), enabled);
    }

    void settings_outlive_a_destroyed_cryptograph() {
        auto settings = mock(QStringLiteral("p"));
        { CountingCryptograph c(*settings); }
        // Under the address sanitizer a handler left behind would be a use after free.
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("q")}});
        // Shows that the destructor unsubscribed, also in a build without the sanitizer.
        QCOMPARE(settings->handler_count(events::AfterSettingsChanged).first, 0);
    }

    void passphrase_never_reaches_the_log() {
        test::LogCapture log;
        // An empty passphrase forces a generated one, so `keys_seen` holds two secrets: the
        // generated key first, then the one set below. Both are searched for in each log line.
        auto settings = mock(QString());
        CountingCryptograph c(*settings);
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("SecretPassphrase42")}});
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("SecretPassphrase42")), qPrintable(line));
            QVERIFY2(!line.contains(c.keys_seen.first()), qPrintable(line));
        }
        // The current key is the passphrase set above. It must not be empty here, because every
        // string contains the empty string.
        QVERIFY(!c.to_text().contains(c.key()));
    }
};

QTEST_GUILESS_MAIN(TestAbstractCryptograph)
#include "tst_abstract_cryptograph.moc"
