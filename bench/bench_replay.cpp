// Times the start-up replay of the data file. Generates realistic data files (plain and
// encrypted) of an average user's ten years (about 85,000 lines) and of a heavy user (about
// 400,000), replays each, and prints lines per second, peak memory per replayed command, and how
// much slower the replay is than only reading and splitting the same file into lines.
//
//   bench_replay [--lines N | --small]     generated files (--small: one small plain file)
//   bench_replay --file <data file>        replays a given file and prints a summary of its tree
//   bench_replay --keep <folder> ...       also keeps the generated files in that folder
//   bench_replay --runs N ...              replays each generated file N times (default 3) and
//                                          shows the best
//   bench_replay --pool ...                replays on a thread of the thread pool, as the
//                                          application does, with the application's heap set-up
//   bench_replay --pool-default-heap ...   the same without that set-up (glibc's heap per thread)
//
// For an encrypted data file the passphrase comes from the environment variable
// LARKWELL_PASSPHRASE, never from the command line. Exits non-zero when a replay fails.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/heap_growth.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/base/log.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "bench/history_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace lw;

namespace {

// --- Memory (Linux: the peak can be reset, so the replay's own peak is measured) ---

qint64 status_kib(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

void reset_peak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double thread_cpu_seconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// --- Replay and summary ---

struct Replay {
    std::shared_ptr<FileEventSource> source;
    double seconds = 0;
    /// The processor time of the replaying thread alone: what other work on the machine does
    /// not inflate, and what the helper threads take off it.
    double thread_seconds = 0;
    qint64 lines = 0;
    qint64 peak_kib = -1;
    QString failure;
};

/// Where the replay runs: on the main thread, or on a thread of the pool as in the application.
enum class Where { Main, Pool, PoolDefaultHeap };
Where where = Where::Main;

const char* where_option() {
    switch (where) {
    case Where::Main:
        return nullptr;
    case Where::Pool:
        return "--pool";
    case Where::PoolDefaultHeap:
        return "--pool-default-heap";
    }
    return nullptr;
}

Replay replay(const std::shared_ptr<MockSettings>& settings, const CryptographPtr& cryptograph) {
    Replay r;
    r.source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
    auto run = [&r] {
        const double cpu_before = thread_cpu_seconds();
        try {
            r.source->start();
        } catch (const Error& e) {
            r.failure = e.message();
        }
        r.thread_seconds = thread_cpu_seconds() - cpu_before;
    };
    if (where != Where::Main) {
        // The pool's thread is started before the clock runs, as the application's is by then.
        QThreadPool::globalInstance()->start([] {});
        QThreadPool::globalInstance()->waitForDone();
    }
    const qint64 before = status_kib("VmRSS:");
    reset_peak();
    QElapsedTimer timer;
    timer.start();
    if (where == Where::Main) {
        run();
    } else {
        QThreadPool::globalInstance()->start(run);
        QThreadPool::globalInstance()->waitForDone();
    }
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 peak = status_kib("VmHWM:");
    if (before >= 0 && peak >= 0)
        r.peak_kib = peak - before;
    return r;
}

/// Reads and splits the file as the replay does, without parsing or executing.
double split_seconds(const QString& path, qint64& lines) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        DataFileReader reader(path);
        DataFileLine l;
        qint64 n = 0;
        while (reader.next(l))
            ++n;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
        lines = n;
    }
    return best;
}

void print_summary(const FileEventSource& source) {
    qint64 users = 0, backlogs = 0, interruptions = 0;
    QMap<QString, qint64> workitems, pomodoro_states, pomodoro_types;
    QSet<QString> tags;
    for (const auto& user : source.get_data()->values()) {
        if (!user->is_system_user())
            ++users;
        for (const auto& tag : user->get_tags()->values())
            tags.insert(tag->get_uid());
        for (const auto& backlog : user->values()) {
            ++backlogs;
            for (const auto& w : backlog->values()) {
                ++workitems[w->get_state()];
                for (const auto& p : w->values()) {
                    ++pomodoro_states[p->get_state()];
                    ++pomodoro_types[p->get_type()];
                    interruptions += p->size();
                }
            }
        }
    }
    auto join = [](const QMap<QString, qint64>& m) {
        QStringList parts;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
    };
    std::printf("users: %lld\nbacklogs: %lld\nwork items: %s\npomodoros by state: %s\n"
                "pomodoros by type: %s\ninterruptions: %lld\ndistinct tags: %lld\n"
                "lines skipped: %lld\nlines that could not be decrypted: %lld\n",
                qlonglong(users), qlonglong(backlogs), qPrintable(join(workitems)),
                qPrintable(join(pomodoro_states)), qPrintable(join(pomodoro_types)),
                qlonglong(interruptions), qlonglong(tags.size()),
                qlonglong(source.get_replay_problems().skipped_lines), qlonglong(source.get_replay_problems().undecryptable_lines));
}

void print_figures(const char* name, const Replay& r, double split, qint64 lines) {
    const double per_command =
        r.peak_kib >= 0 && lines > 0 ? double(r.peak_kib) * 1024.0 / double(lines) : -1;
    std::printf("%-9s %8lld lines  replay %6.2f s  %9.0f lines/s  peak memory %7.1f MiB "
                "(%5.0f bytes per command)  %5.1fx the time of reading and splitting  "
                "replaying thread %5.2f s\n",
                name, qlonglong(lines), r.seconds, double(lines) / r.seconds,
                double(r.peak_kib) / 1024.0, per_command, r.seconds / split, r.thread_seconds);
}

int replay_given_file(const QString& path, bool summary) {
    auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
    CryptographPtr cryptograph;
    const QByteArray passphrase = qgetenv("LARKWELL_PASSPHRASE");
    if (!passphrase.isEmpty()) {
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QString::fromUtf8(passphrase)},
                             {S::SOURCE_ENCRYPTION_KEY_CACHE, Value()}});
        cryptograph = std::make_shared<FernetCryptograph>(*settings);
    } else {
        cryptograph = std::make_shared<NoCryptograph>(*settings);
    }
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(path));
        return 2;
    }
    // Never write: a replay of a missing file would create it, so it was checked above.
    const Replay r = replay(settings, cryptograph);
    if (!r.failure.isEmpty()) {
        std::fprintf(stderr, "replay failed: %s\n", qPrintable(r.failure));
        return 1;
    }
    qint64 lines = 0;
    const double split = split_seconds(path, lines);
    print_figures(summary ? "file" : qPrintable(qEnvironmentVariable("LW_BENCH_LABEL")), r, split,
                  lines);
    if (summary)
        print_summary(*r.source);
    else if (r.source->get_replay_problems().skipped_lines > 0) {
        std::fprintf(stderr, "%lld lines skipped\n", qlonglong(r.source->get_replay_problems().skipped_lines));
        return 1;
    }
    return 0;
}

int generated(qint64 count, bool encrypted_too, const QString& label, const QString& keep,
              int runs) {
    QTemporaryDir temporary;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    int status = 0;
    for (const bool encrypted : {false, true}) {
        if (encrypted && !encrypted_too)
            continue;
        const QString path = dir.filePath(
            label + (encrypted ? QStringLiteral("-encrypted.txt") : QStringLiteral("-plain.txt")));
        auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        CryptographPtr cryptograph;
        if (encrypted) {
            // The key is derived from the passphrase, as the replaying process will do.
            settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                                 {S::SOURCE_ENCRYPTION_KEY_CACHE, Value()}});
            cryptograph = std::make_shared<FernetCryptograph>(*settings);
        } else {
            cryptograph = std::make_shared<NoCryptograph>(*settings);
        }
        if (!bench::write_history(path, count, cryptograph))
            return 2;
        // Each replay runs in a fresh process, so that its peak memory is its own; the best of
        // `runs` replays is shown, as other work on a shared machine only ever slows one down.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString name = label + (encrypted ? QStringLiteral(" enc") : QString());
        env.insert(QStringLiteral("LW_BENCH_LABEL"), name);
        if (encrypted)
            env.insert(QStringLiteral("LARKWELL_PASSPHRASE"), MockSettings::FIXED_ENCRYPTION_KEY);
        else
            env.remove(QStringLiteral("LARKWELL_PASSPHRASE"));
        QByteArray best;
        double best_seconds = 1e300;
        QStringList all;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList arguments{QStringLiteral("--figures"), path};
            if (const char* option = where_option())
                arguments << QString::fromLatin1(option);
            child.start(QCoreApplication::applicationFilePath(), arguments);
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0) {
                std::fprintf(stderr, "%s: the replay failed\n", qPrintable(name));
                status = 1;
                break;
            }
            const QByteArray out = child.readAllStandardOutput().trimmed();
            static const QRegularExpression seconds(QStringLiteral("replay +([0-9.]+) s"));
            const double s = seconds.match(QString::fromUtf8(out)).captured(1).toDouble();
            all << QString::number(s, 'f', 2);
            if (s < best_seconds) {
                best_seconds = s;
                best = out;
            }
        }
        if (!best.isEmpty())
            std::printf("%s  (best of %s s)\n", best.constData(),
                        qPrintable(all.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pool") == 0)
            where = Where::Pool;
        else if (std::strcmp(argv[i], "--pool-default-heap") == 0)
            where = Where::PoolDefaultHeap;
    }
    // As the application's entry point does, before any thread starts.
    if (where == Where::Pool)
        HeapGrowthHint::set_up_process_heap();
    QCoreApplication app(argc, argv);
    // Skipped lines are counted and reported below; one warning per line would drown them.
    Logger::set_level(LogLevel::Error);
    qint64 count = -1;
    QString file;
    QString keep;
    int runs = 3;
    bool summary = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            count = std::max<qint64>(1, std::atoll(argv[++i]));
        } else if (std::strcmp(argv[i], "--small") == 0) {
            count = 0;
        } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            file = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--pool") == 0 ||
                   std::strcmp(argv[i], "--pool-default-heap") == 0) {
            // read above
        } else if (std::strcmp(argv[i], "--figures") == 0 && i + 1 < argc) {
            file = QString::fromLocal8Bit(argv[++i]);
            summary = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--pool | --pool-default-heap] [--keep <folder>] [--runs N] "
                         "[--lines N | --small] | --file <data file>\n",
                         argv[0]);
            return 2;
        }
    }
    if (!file.isEmpty())
        return replay_given_file(file, summary);
    if (count == 0)
        return generated(2000, false, QStringLiteral("small"), keep, 1);
    if (count > 0)
        return generated(count, true, QStringLiteral("custom"), keep, runs);
    int status = generated(85'000, true, QStringLiteral("average"), keep, runs);
    status |= generated(400'000, true, QStringLiteral("heavy"), keep, runs);
    status |= generated(1'000'000, false, QStringLiteral("million"), keep, runs);
    return status;
}
