// The event registry's keys ("<emitter class>.<event>") are what users store in their
// Integration.callbacks setting: their text must stay as it is. This test builds one emitter of
// every class the program has and compares the whole key list with the one checked in.

#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/timer/abstract_timer.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/qt/adapters/keyring.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "lw/qt/connectivity/heartbeat.h"
#include "lw/qt/connectivity/source_heartbeat_adapter.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lw;

namespace {

// Satisfies the timer parameters of the emitters without ever calling back, so nothing starts to
// run while the keys are collected.
class IdleTimer final : public AbstractTimer {
public:
    void schedule(double, Callback, std::optional<Params>, bool) override {}
    void cancel() override {}
};

// Reports itself as available but holds nothing and drops what is written, so building the
// settings does not involve the system's keyring.
class NoKeyring final : public Keyring {
public:
    bool is_available() override { return true; }
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    void write(const QString&, const QString&, const QString&) override {}
    bool remove(const QString&, const QString&) override { return false; }
};

// Reads one key per line. The file is opened without text conversion, so it needs plain LF line
// ends: a CR would stay in the key and break the match. Blank lines are skipped. A file that
// cannot be opened throws, so that it is not mistaken for an empty list.
QStringList expected_keys() {
    QFile file(qEnvironmentVariable("LW_TEST_DATA") + QStringLiteral("/event_registry_keys.txt"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read event_registry_keys.txt");
    QStringList out = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return out;
}

} // namespace

class TestEventRegistryKeys : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Runs before the test slot, so the scratch store is in place by the time QtSettings is
        // built. The directory is a member and lasts as long as the test object.
        test::use_scratch_settings_store(_dir.path());
    }

    // A new emitter class has to be built here as well as listed in the data file. The order of
    // construction follows the dependencies: settings and cryptograph first, then the sources and
    // the holder, then the timer and the heartbeat that use the holder.
    void every_emitter_class_keeps_its_keys() {
        const auto settings = make_emitter<MockSettings>();
        const auto cryptograph = std::make_shared<NoCryptograph>(*settings);

        QtSettings::Platform platform;
        platform.keyring = std::make_shared<NoKeyring>();
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        const auto qt_settings =
            make_emitter<QtSettings>(QStringLiteral("larkwell-keys-test"), platform);

        const auto ephemeral =
            make_emitter<EphemeralEventSource>(settings, cryptograph, Tenant::create(settings));
        const auto file =
            make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
        // Wraps a source of its own instead of sharing the ephemeral one above.
        const auto threaded = make_emitter<ThreadedEventSource>(
            make_emitter<EphemeralEventSource>(settings, cryptograph, Tenant::create(settings)),
            nullptr, nullptr);
        const auto holder = make_emitter<EventSourceHolder>(settings, cryptograph);
        const auto timer = make_emitter<PomodoroTimer>(
            std::make_shared<IdleTimer>(), std::make_shared<IdleTimer>(),
            std::make_shared<IdleTimer>(), settings, holder);
        const auto heartbeat =
            make_emitter<Heartbeat>(std::make_shared<HolderHeartbeatAdapter>(holder), 3000, 500,
                                    std::make_shared<IdleTimer>());

        QStringList keys = *event_registry::get_all_events();
        // Sorting removes any dependence on registration order. The expected list is not sorted,
        // so the checked-in file must already be in QStringList's default, case-sensitive order.
        keys.sort();
        const QStringList expected = expected_keys();
        // QCOMPARE stops at the first difference, so the loops first name each added and each lost
        // key. A renamed event shows up once in both. If the lists differ just in order or
        // repeats, nothing is printed here and QCOMPARE still fails.
        if (keys != expected) {
            for (const QString& key : keys)
                if (!expected.contains(key))
                    qWarning("new key: %s", qPrintable(key));
            for (const QString& key : expected)
                if (!keys.contains(key))
                    qWarning("lost key: %s", qPrintable(key));
        }
        QCOMPARE(keys, expected);
    }
};

QTEST_MAIN(TestEventRegistryKeys)
#include "tst_event_registry_keys.moc"
