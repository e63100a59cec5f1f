// The audio module as the program loads it: the real module from this build (offscreen, with or
// without a sound device: it loads, lists the outputs and makes a player without failing), the
// warning when there is no usable module, and the load on the event loop's idle turn.

#include "lw/qt/adapters/audio_module.h"

#include "tests/support/test_support.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lw;
using lw::test::LogCapture;

namespace {

/// Runs an event loop as the program's (one that waits when idle) until `loader` has loaded, at
/// most `ms`; whether it has.
bool run_event_loop(AudioModuleLoader& loader, int ms) {
    QEventLoop loop;
    QObject::connect(&loader, &AudioModuleLoader::loaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!loader.is_loaded())
        loop.exec();
    return loader.is_loaded();
}

} // namespace

class TestAudioModule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_built_module_loads_and_lists_outputs() {
        AudioModuleLoader loader(AudioModuleLoader::default_candidates());
        QSignalSpy loaded(&loader, &AudioModuleLoader::loaded);
        QVERIFY(!loader.is_loaded());
        AudioModule* module = loader.module();
        QVERIFY(module);
        QVERIFY(loader.is_loaded());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loader.module(), module); // once
        QCOMPARE(loaded.size(), 1);

        const QList<AudioDevice> outputs = module->audio_outputs();
        for (const AudioDevice& device : outputs)
            QVERIFY(!device.id.isEmpty());
        // A player on an absent device falls back to the default output; it is dropped silent.
        std::unique_ptr<AudioModulePlayer> player =
            module->create_player(QStringLiteral("no such device"), {});
        QVERIFY(player);
        QVERIFY(!player->is_playing());
        player->set_volume(0.5f);
        player->set_loops(LOOP_FOREVER);
    }

    void no_usable_module_means_no_sound_data() {
        QTest::addColumn<bool>("file_exists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << false << "it is not at %1)";
        // Qt's own words follow the path.
        QTest::newRow("not a library") << true << "Failed to extract plugin meta data from '%1'";
    }
    void no_usable_module_means_no_sound() {
        QFETCH(bool, file_exists);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("larkwell-audio.so"));
        if (file_exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shared object");
        }
        AudioModuleLoader loader({path});
        QSignalSpy loaded(&loader, &AudioModuleLoader::loaded);
        LogCapture capture(LogLevel::Warning);
        QVERIFY(!loader.module());
        QVERIFY(!loader.module());
        QVERIFY(loader.is_loaded());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(capture.messages().size(), 1);
        const QString expected =
            QStringLiteral("No sound: the audio module could not be loaded (") + reason.arg(path);
        QVERIFY2(capture.messages().first().startsWith(expected),
                 qPrintable(capture.messages().first()));
    }

    void loads_when_the_loop_is_idle() {
        AudioModuleLoader loader({QStringLiteral("/nonexistent/larkwell-audio.so")});
        LogCapture capture(LogLevel::Warning);
        loader.load_when_idle();
        loader.load_when_idle();
        // Pending work first: processing events without waiting loads nothing.
        QCoreApplication::processEvents();
        QVERIFY(!loader.is_loaded());
        QVERIFY(run_event_loop(loader, 5000));
        QCOMPARE(capture.messages().size(), 1);
    }

    void a_load_before_the_idle_turn_is_the_only_one() {
        AudioModuleLoader loader({QStringLiteral("/nonexistent/larkwell-audio.so")});
        QSignalSpy loaded(&loader, &AudioModuleLoader::loaded);
        LogCapture capture(LogLevel::Warning);
        loader.load_when_idle();
        QVERIFY(!loader.module()); // a sound wanted first
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(capture.messages().size(), 1);
    }
};

QTEST_MAIN(TestAudioModule)
#include "tst_audio_module.moc"
