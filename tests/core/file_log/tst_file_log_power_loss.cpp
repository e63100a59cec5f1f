// Cuts the power while the data file is appended to, compressed and repaired, at random file
// operations, and lays the folder out as the disk would hold it after a restart (only what was
// synced, files torn at random bytes, folder entries as of some committed state; see
// power_loss_ops.h). After each loss a strict start must succeed and hold every command that
// was reported done; a rewrite must leave the previous or the new file, whole.
//
// LW_POWER_LOSS_ROUNDS sets the rounds of each scenario (more finds rarer faults);
// LW_POWER_LOSS_SEED repeats a run whose seed a failure printed.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/core/file_log/power_loss_ops.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

constexpr int kSuiteRounds = 30;

int rounds() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LW_POWER_LOSS_ROUNDS", &ok);
    return ok && n > 0 ? n : kSuiteRounds;
}

// More rounds than the suite's run as long as they need (Qt Test's watchdog scaled to match).
[[maybe_unused]] const bool kWatchdogScaled =
    (scale_function_timeout(rounds(), kSuiteRounds), true);

quint32 seed() {
    bool ok = false;
    const QByteArray text = qgetenv("LW_POWER_LOSS_SEED");
    const quint32 given = text.toUInt(&ok);
    return ok ? given : QRandomGenerator::system()->generate();
}

/// Runs `work` until it ends or the power fails, and then lays the folder out as a restart
/// finds it. False, with the test failed, when `work` failed for another reason.
bool run_until_power_loss(PowerLossOps& ops, const QString& where, int& losses,
                          const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception&) {
        if (!ops.lost()) {
            QTest::qFail(
                qPrintable(where + QStringLiteral(": ") + error_text(std::current_exception())),
                __FILE__, __LINE__);
            return false;
        }
    }
    if (ops.lost()) {
        ++losses;
        ops.restore_disk();
    }
    return true;
}

/// A strict start of the data file as it is now, with the standard file operations.
std::shared_ptr<FileEventSource> strict_start(FileLogFixture& f, const QString& where) {
    f.rules("False", "False");
    auto source = f.source();
    try {
        source->start();
    } catch (const Error& e) {
        qWarning("%s: the data file no longer loads: %s\n%s", qPrintable(where),
                 qPrintable(e.message()), f.read().left(4000).constData());
        throw;
    }
    return source;
}

} // namespace

class TstFileLogPowerLoss : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rounds of appends on one folder, each cut at a random operation; a torn line that one
    // loss leaves is met by the next round's start and append. Batched appends count as done
    // once synced.
    void appends_keep_every_command_reported_done() {
        const quint32 s = seed();
        qInfo("seed %u (LW_POWER_LOSS_SEED)", s);
        QRandomGenerator random(s);
        FileLogFixture f;
        QSet<QString> done;
        int losses = 0;
        for (int round = 0; round < rounds(); ++round) {
            const QString where = QStringLiteral("seed %1, round %2").arg(s).arg(round);
            if (random.bounded(10) == 0) { // a first start: the data file is created
                QFile::remove(f.path);
                done.clear();
            }
            f.rules("False", "False");
            auto ops = std::make_shared<PowerLossOps>(f.dir.path(), random.generate());
            ops->fail_at(1 + random.bounded(12));
            // Some rounds append in a batch, as an import does: a command is done only once
            // the batch is synced.
            const bool batched = random.bounded(2) == 0;
            const bool ran = run_until_power_loss(*ops, where, losses, [&] {
                auto source = f.source(nullptr, ops);
                source->start();
                if (batched)
                    source->batch_appends(true);
                const int count = 1 + int(random.bounded(4));
                QStringList pending;
                for (int i = 0; i < count; ++i) {
                    const QString uid = QStringLiteral("r%1-%2").arg(round).arg(i);
                    source->execute<CreateBacklogStrategy>({uid, QStringLiteral("Backlog")});
                    pending << uid;
                    if (!batched || i % 2 == 1 || i == count - 1) {
                        if (batched)
                            source->sync_appends();
                        for (const QString& synced : std::as_const(pending))
                            done.insert(synced);
                        pending.clear();
                    }
                }
                if (batched)
                    source->batch_appends(false);
            });
            if (!ran)
                return;
            const auto check = strict_start(f, where);
            const QSet<QString> stored = backlog_uids(*check);
            for (const QString& uid : std::as_const(done))
                QVERIFY2(stored.contains(uid), qPrintable(where + QStringLiteral(": lost ") + uid));
        }
        QVERIFY(losses > 0);
    }

    void rewrites_leave_the_old_or_the_new_file_whole_data() {
        QTest::addColumn<bool>("compressing");
        QTest::newRow("compression") << true;
        QTest::newRow("repair") << false;
    }
    void rewrites_leave_the_old_or_the_new_file_whole() {
        QFETCH(bool, compressing);
        const quint32 s = seed();
        qInfo("seed %u (LW_POWER_LOSS_SEED)", s);
        QRandomGenerator random(s);
        int losses = 0;
        for (int round = 0; round < rounds(); ++round) {
            const QString where = QStringLiteral("seed %1, round %2").arg(s).arg(round);
            FileLogFixture f;
            f.rules("False", "False");
            {
                // History to compress away, and times out of order for the repair to sort.
                auto build = f.started();
                build->execute<CreateBacklogStrategy>({"b1", "One"}, true, t0(10));
                build->execute<CreateBacklogStrategy>({"b2", "Two"}, true, t0(5));
                build->execute<RenameBacklogStrategy>({"b1", "First"}, true, t0(20));
                build->execute<DeleteBacklogStrategy>({"b2"}, true, t0(30));
                build->execute<CreateBacklogStrategy>({"b3", "Three"}, true, t0(40));
            }
            const QByteArray before = f.read();
            auto ops = std::make_shared<PowerLossOps>(f.dir.path(), random.generate());
            QSet<QString> expected;
            bool completed = false;
            const bool ran = run_until_power_loss(*ops, where, losses, [&] {
                auto source = f.source(nullptr, ops);
                source->start();
                expected = backlog_uids(*source);
                ops->fail_at(1 + random.bounded(8));
                if (compressing)
                    source->compress();
                else
                    source->repair();
                completed = true;
            });
            if (!ran)
                return;
            const QByteArray after = f.read();
            const bool is_new = ops->renamed_content() && after == *ops->renamed_content();
            QVERIFY2(after == before || is_new,
                     qPrintable(where + QStringLiteral(": neither file whole:\n") +
                                QString::fromUtf8(after)));
            QVERIFY2(!completed || is_new, qPrintable(where));
            if (is_new) {
                // The old file is kept, whole, as the backup.
                const QStringList backups =
                    QDir(f.dir.path()).entryList({QStringLiteral("*-backup-*")});
                QCOMPARE(backups.size(), 1);
                QCOMPARE(FileLogFixture::read(f.dir.filePath(backups.first())), before);
            }
            QCOMPARE(backlog_uids(*strict_start(f, where)), expected);
        }
        QVERIFY(losses > 0);
    }
};

QTEST_GUILESS_MAIN(TstFileLogPowerLoss)
#include "tst_file_log_power_loss.moc"
