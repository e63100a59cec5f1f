// The file event source following another process's appends through the desktop watcher.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/qt/adapters/qt_filesystem_watcher.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace lw;

namespace {

/// One program on the data file: its own settings, watcher and source.
struct Window {
    explicit Window(const QString& path) {
        settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("True")}});
        auto cryptograph = std::make_shared<NoCryptograph>(*settings);
        source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings),
                                               std::make_shared<QtFilesystemWatcher>());
        source->start();
    }
    QSet<QString> backlogs() const { return test::backlog_uids(*source); }

    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<FileEventSource> source;
};

/// Replaces the file as a sync tool does: a copy with one more line moved over it.
void replace_with_one_more_line(const QString& path, const QString& line) {
    QProcess tool;
    tool.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"),
                QStringLiteral("cp \"$0\" \"$0.tmp\" && printf '%s\\n' \"$1\" >> \"$0.tmp\" && "
                               "mv \"$0.tmp\" \"$0\""),
                path, line});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        throw IoError(QStringLiteral("The sync tool failed"));
}

/// The numbers of the data file's lines, in file order.
QList<qint64> line_numbers(const QString& path) {
    QList<qint64> out;
    for (const QString& line : QString::fromUtf8(test::FileLogFixture::read(path)).split(u'\n'))
        if (!line.isEmpty())
            out << line.section(u',', 0, 0).toLongLong();
    return out;
}

} // namespace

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

    // Two watched files that are missing in one folder: the first that appears does not release
    // the folder while the other still waits for its file.
    void a_folder_stays_watched_while_another_file_in_it_waits() {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.txt"));
        const QString second = dir.filePath(QStringLiteral("second.txt"));
        const QString folder = QFileInfo(first).absolutePath();
        QtFilesystemWatcher watcher;
        QStringList reports;
        watcher.watch(first, [&](const QString& path) { reports << path; });
        watcher.watch(second, [&](const QString& path) { reports << path; });
        QCOMPARE(watcher.watched_folders(), QStringList{folder});

        QVERIFY(QFile(first).open(QIODevice::WriteOnly));
        QTRY_COMPARE(reports, QStringList{first});
        QCOMPARE(watcher.watched_folders(), QStringList{folder});
        QCOMPARE(watcher.watched_files(), QStringList{first});
        QVERIFY(QFile(second).open(QIODevice::WriteOnly));
        QTRY_COMPARE(reports, (QStringList{first, second}));
        QCOMPARE(watcher.watched_folders(), QStringList());
    }

    // Two windows on one file in a sync folder: the sync tool's replacements reach both, every
    // time, and each numbers its lines after the other's, also before the other's report came.
    void two_windows_follow_a_file_replaced_by_a_sync_tool() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("larkwell-data.txt"));
        Window first(path);
        Window second(path);
        QCOMPARE(line_numbers(path), (QList<qint64>{1}));

        replace_with_one_more_line(path, test::backlog_line(2, "s1"));
        QTRY_COMPARE(first.backlogs(), (QSet<QString>{"s1"}));
        QTRY_COMPARE(second.backlogs(), (QSet<QString>{"s1"}));
        replace_with_one_more_line(path, test::backlog_line(3, "s2"));
        QTRY_COMPARE(first.backlogs(), (QSet<QString>{"s1", "s2"}));
        QTRY_COMPARE(second.backlogs(), (QSet<QString>{"s1", "s2"}));

        // The second appends before the report of the first's line has reached it.
        first.source->execute<CreateBacklogStrategy>({QStringLiteral("a"), QStringLiteral("A")});
        second.source->execute<CreateBacklogStrategy>({QStringLiteral("b"), QStringLiteral("B")});
        QCOMPARE(line_numbers(path), (QList<qint64>{1, 2, 3, 4, 5}));
        const QSet<QString> every{"s1", "s2", "a", "b"};
        QTRY_COMPARE(first.backlogs(), every);
        QTRY_COMPARE(second.backlogs(), every);
        QCOMPARE(first.source->get_last_sequence(), qint64(5));
        QCOMPARE(second.source->get_last_sequence(), qint64(5));

        // A restart that checks the numbers reads the same.
        auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        settings->set(Params{{S::SOURCE_IGNORE_ERRORS, QStringLiteral("False")},
                             {S::SOURCE_IGNORE_INVALID_SEQUENCE, QStringLiteral("False")}});
        auto restarted = make_emitter<FileEventSource>(
            settings, std::make_shared<NoCryptograph>(*settings), Tenant::create(settings));
        restarted->start();
        QCOMPARE(test::backlog_uids(*restarted), every);
    }
};

QTEST_GUILESS_MAIN(TstFileWatching)
#include "tst_file_watching.moc"
