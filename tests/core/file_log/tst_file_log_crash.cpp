// Kills a process that appends commands to a data file (SIGKILL, at random moments, many rounds)
// and checks after each round that the file replays, strictly, and holds every command that
// the process reported done. Also shows change watching following another process's appends.

#include "lw/core/domain/backlog.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/domain/user.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

const QString kHelper = QStringLiteral(LW_CRASH_HELPER);

/// The uids of the "done <uid>" lines.
QSet<QString> reported(const QByteArray& output) {
    QSet<QString> out;
    for (const QByteArray& l : output.split('\n'))
        if (l.startsWith("done "))
            out.insert(QString::fromUtf8(l.mid(5)));
    return out;
}

} // namespace

class TstFileLogCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killed_appenders_lose_nothing_reported() {
        FileLogFixture f;
        const quint32 seed = QRandomGenerator::system()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QSet<QString> done;
        const int rounds = 16;
        for (int round = 0; round < rounds; ++round) {
            QProcess helper;
            helper.start(kHelper, {f.path, QStringLiteral("100000")});
            QVERIFY(helper.waitForStarted());
            // Let it report a random number of commands (none, at times), then kill it at once.
            const int wanted = int(random.bounded(16));
            QByteArray output;
            while (reported(output).size() < wanted && helper.state() == QProcess::Running) {
                helper.waitForReadyRead(5000);
                output += helper.readAllStandardOutput();
            }
            helper.kill();
            QVERIFY(helper.waitForFinished());
            output += helper.readAllStandardOutput();
            done += reported(output);

            f.rules("False", "False");
            auto source = f.source();
            source->start();
            const QSet<QString> stored = backlog_uids(*source);
            for (const QString& uid : done)
                QVERIFY2(stored.contains(uid),
                         qPrintable(QStringLiteral("round %1: %2 lost").arg(round).arg(uid)));
        }
        QVERIFY(!done.isEmpty());
    }

    void watching_follows_another_process() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        QProcess helper;
        helper.start(kHelper, {f.path, QStringLiteral("3"), QStringLiteral("other")});
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitCode(), 0);
        const QSet<QString> expected = reported(helper.readAllStandardOutput());
        QCOMPARE(expected.size(), 3);
        watcher->fire(f.path);
        QCOMPARE(backlog_uids(*source), expected);
        QCOMPARE(source->get_last_sequence(), qint64(4));
        // Our own next command continues the numbering.
        source->execute<CreateBacklogStrategy>({"mine", "Mine"});
        QVERIFY(f.read_lines().last().startsWith("5, "));
    }
};

QTEST_GUILESS_MAIN(TstFileLogCrash)
#include "tst_file_log_crash.moc"
