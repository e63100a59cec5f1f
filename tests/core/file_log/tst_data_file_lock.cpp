#include "lw/core/file_log/data_file_lock.h"
#include "lw/core/file_log/file_event_source.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace lw;
using namespace lw::test;

namespace {

const QString kHelper = QStringLiteral(LW_LOCK_HELPER);

/// Another process that opens the data file as the program does and keeps it open until it is
/// ended; `said` is what its start said of a process that had the file open before it.
struct OtherProcess {
    OtherProcess(const QString& data_file, const QString& fallback_folder, bool watch) {
        process.start(kHelper, {data_file, fallback_folder,
                                watch ? QStringLiteral("True") : QStringLiteral("False")});
        QByteArray output;
        while (!output.contains("ready\n") && process.waitForReadyRead(10000))
            output += process.readAllStandardOutput();
        said = QString::fromUtf8(output).remove(QStringLiteral("\nready\n"));
    }
    ~OtherProcess() {
        if (process.state() == QProcess::Running) {
            process.closeWriteChannel();
            if (!process.waitForFinished(10000))
                kill(); // blocked (a start that waits for good): the test has failed already
        }
    }
    bool ready() const { return process.state() == QProcess::Running && said != QString(); }
    void kill() {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.processId(); }

    QProcess process;
    QString said;
};

/// The process id written first in a lock file.
qint64 lock_owner(const QString& lock_file) {
    QFile file(lock_file);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

} // namespace

class TstDataFileLock : public QObject {
    Q_OBJECT

    QString fallback(const FileLogFixture& f) {
        const QString folder = f.dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(folder);
        return folder;
    }
    void set_watch(FileLogFixture& f, bool watch) {
        f.settings->set({{S::FILEEVENTSOURCE_WATCH_CHANGES,
                          watch ? QStringLiteral("True") : QStringLiteral("False")}});
    }

private Q_SLOTS:
    void the_second_process_is_told_data() {
        QTest::addColumn<bool>("first_watches");
        QTest::addColumn<bool>("second_watches");
        QTest::addColumn<bool>("told");
        QTest::newRow("neither follows changes") << false << false << true;
        QTest::newRow("only the first follows changes") << true << false << true;
        QTest::newRow("the second follows changes") << false << true << false;
        QTest::newRow("both follow changes") << true << true << false;
    }
    // A process that opens a data file that another running process has open is told, unless it
    // follows the changes of the other.
    void the_second_process_is_told() {
        QFETCH(bool, first_watches);
        QFETCH(bool, second_watches);
        QFETCH(bool, told);
        FileLogFixture f;
        OtherProcess first(f.path, fallback(f), first_watches);
        QCOMPARE(first.said, QStringLiteral("not told"));
        set_watch(f, second_watches);
        auto second = f.source();
        second->lock_data_file(fallback(f));
        second->start();
        const QString warning = second->get_shared_file_warning();
        if (!told) {
            QCOMPARE(warning, QString());
            return;
        }
        QCOMPARE(warning,
                 QStringLiteral("Another Larkwell process on this computer (process %1) has the "
                                "data file %2 open, and \"Watch changes\" is off here: this "
                                "process does not take up the changes of the other. Changes made "
                                "in both may conflict, and those that conflict are dropped at the "
                                "next start. Quit one of them, or turn \"Watch changes\" on here "
                                "(Settings > Connection), then quit the other process or restart "
                                "it so that it follows the file too (a process of another "
                                "profile, such as --testing, follows it once \"Watch changes\" "
                                "is on in its own Settings).")
                     .arg(first.pid())
                     .arg(QDir::toNativeSeparators(f.path)));
    }

    // The process that had the file open first is not told when another opens it; the other is.
    void the_first_process_is_not_told() {
        FileLogFixture f;
        auto source = f.source();
        source->lock_data_file(fallback(f));
        source->start();
        OtherProcess second(f.path, fallback(f), false);
        QVERIFY2(second.said.contains(
                     QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())),
                 qPrintable(second.said));
        QCOMPARE(source->get_shared_file_warning(), QString());
    }

    // A process killed while it had the file open leaves its lock; the next one takes it over.
    void a_killed_process_lock_is_taken_over() {
        FileLogFixture f;
        const QString lock_file = f.path + QStringLiteral(".lock");
        {
            OtherProcess killed(f.path, fallback(f), false);
            QCOMPARE(lock_owner(lock_file), killed.pid());
            killed.kill();
        }
        QVERIFY(QFileInfo::exists(lock_file));
        auto source = f.source();
        source->lock_data_file(fallback(f));
        source->start();
        QCOMPARE(source->get_shared_file_warning(), QString());
        QCOMPARE(lock_owner(lock_file), QCoreApplication::applicationPid());
    }

    // A closed source has let the file go; an earlier source of the same process whose close
    // waits is no other process.
    void only_open_sources_of_other_processes_count() {
        FileLogFixture f;
        auto closed = f.source();
        closed->lock_data_file(fallback(f));
        closed->start();
        closed->disconnect();
        OtherProcess other(f.path, fallback(f), false);
        QCOMPARE(other.said, QStringLiteral("not told"));
        other.process.closeWriteChannel();
        other.process.waitForFinished();

        auto earlier = f.source();
        earlier->lock_data_file(fallback(f));
        auto later = f.source();
        later->lock_data_file(fallback(f));
        later->start();
        QCOMPARE(later->get_shared_file_warning(), QString());
    }

    void where_no_lock_can_be_made_beside_the_file_data() {
        QTest::addColumn<bool>("fallback_usable");
        QTest::newRow("the fallback folder holds it") << true;
        QTest::newRow("no lock anywhere") << false;
    }
    // A data file in a folder where no lock can be made (a folder in the lock's place stands in
    // for a read-only folder): the lock lives in the fallback folder, and where none can be made
    // there either, the start goes on and nobody is told.
    void where_no_lock_can_be_made_beside_the_file() {
        QFETCH(bool, fallback_usable);
        FileLogFixture f;
        QVERIFY(QDir().mkpath(f.path + QStringLiteral(".lock")));
        QString folder = fallback(f);
        if (!fallback_usable) {
            folder = f.dir.filePath(QStringLiteral("a-file"));
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        OtherProcess first(f.path, folder, false);
        QCOMPARE(first.said, QStringLiteral("not told"));
        auto second = f.source();
        second->lock_data_file(folder);
        second->start();
        QCOMPARE(second->get_shared_file_warning().isEmpty(), !fallback_usable);
        if (fallback_usable)
            QCOMPARE(lock_owner(DataFileLock::fallback_lock_file(f.path, folder)), first.pid());
        QCOMPARE(backlog_names(*second), QString());
    }

    // A named pipe where the lock goes (or a socket, or a device), which opening would block
    // for good: it is never opened. The lock lives in the fallback folder, where a second
    // process finds it, and the user is told what to do. The first process runs apart, so
    // that a start that blocks fails the test instead of hanging it.
    void a_lock_that_is_not_a_regular_file_is_not_opened() {
#ifdef Q_OS_UNIX
        FileLogFixture f;
        const QString lock_file = f.path + QStringLiteral(".lock");
        QCOMPARE(::mkfifo(QFile::encodeName(lock_file).constData(), 0600), 0);
        OtherProcess first(f.path, fallback(f), false);
        QVERIFY2(first.ready(), "the start blocked on a named pipe in the lock's place");
        QVERIFY2(first.said.endsWith(QStringLiteral("not told")), qPrintable(first.said));
        QCOMPARE(lock_owner(DataFileLock::fallback_lock_file(f.path, fallback(f))), first.pid());

        auto second = f.source();
        second->lock_data_file(fallback(f));
        second->start();
        QVERIFY2(second->get_shared_file_warning().contains(
                     QStringLiteral("(process %1)").arg(first.pid())),
                 qPrintable(second->get_shared_file_warning()));
        QCOMPARE(second->get_lock_problem(),
                 QStringLiteral("%1, where Larkwell marks the data file as open, is not a regular "
                                "file (a named pipe, a socket or a device), so Larkwell does not "
                                "open it. Delete it: Larkwell makes a regular file there at its "
                                "next start.")
                     .arg(QDir::toNativeSeparators(lock_file)));
        QVERIFY(QFileInfo(lock_file).exists());
#else
        QSKIP("named pipes are a Unix matter");
#endif
    }

    // A new data file in a folder not made yet: the lock goes beside it all the same, where the
    // next process, which finds the folder made, looks for it.
    void a_new_data_file_in_a_new_folder() {
        FileLogFixture f;
        const QString path = f.dir.filePath(QStringLiteral("new/folder/data.txt"));
        f.settings->set({{S::FILEEVENTSOURCE_FILENAME, path}});
        auto source = f.source();
        source->lock_data_file(fallback(f));
        source->start();
        QCOMPARE(lock_owner(path + QStringLiteral(".lock")), QCoreApplication::applicationPid());
        OtherProcess second(path, fallback(f), false);
        QVERIFY2(second.said.startsWith(QStringLiteral("Another Larkwell process")),
                 qPrintable(second.said));
    }

    // Compression and repair put a new file in the data file's place; the lock beside it stays.
    void a_rewrite_keeps_the_lock() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "b1"), backlog_line(4, "b2")});
        auto source = f.source();
        source->lock_data_file(fallback(f));
        source->start();
        QVERIFY(source->repair().second.has_value());
        OtherProcess second(f.path, fallback(f), false);
        QVERIFY2(second.said.startsWith(QStringLiteral("Another Larkwell process")),
                 qPrintable(second.said));
    }
};

QTEST_GUILESS_MAIN(TstDataFileLock)
#include "tst_data_file_lock.moc"
