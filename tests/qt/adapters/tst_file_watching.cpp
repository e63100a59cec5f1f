// The file event source following another process's appends through the desktop watcher.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/qt/adapters/qt_filesystem_watcher.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace lw;

class TstFileWatching : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appends_from_another_process_reach_the_tree() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("larkwell-data.txt"));
        auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("True")}});
        auto cryptograph = std::make_shared<NoCryptograph>(*settings);
        auto watcher = std::make_shared<QtFilesystemWatcher>();
        // The file exists before it is watched: the first start creates it.
        make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings))->start();
        auto source =
            make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings), watcher);
        source->start();
        QCOMPARE(watcher->callback_count(path), 1);

        QProcess helper;
        helper.start(QStringLiteral(LW_CRASH_HELPER),
                     {path, QStringLiteral("3"), QStringLiteral("other")});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), 0);

        const auto user = source->get_data()->get_user(LOCAL_USER_IDENTITY);
        QTRY_COMPARE_WITH_TIMEOUT(user->size(), qsizetype(3), 10000);
        QCOMPARE(source->get_last_sequence(), qint64(4));

        // The source's own append is not executed a second time.
        source->execute<CreateBacklogStrategy>({QStringLiteral("mine"), QStringLiteral("Mine")});
        QCOMPARE(watcher->callback_count(path), 1);
        QTest::qWait(200);
        QCOMPARE(user->size(), qsizetype(4));
    }
};

QTEST_GUILESS_MAIN(TstFileWatching)
#include "tst_file_watching.moc"
