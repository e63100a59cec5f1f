// Random histories written through the write path, then every way the program rebuilds data
// from them: a replay, compression, an export with a classic import, an export merged into an
// empty target and into one with a history of its own, and a repair after each. Every rebuild
// must give the same tree, dates to the microsecond; a repair of a log as the write path and
// compression leave it changes nothing, and after an import it only reorders and renumbers.
//
// LW_HISTORY_SEEDS sets the number of random histories (LW_HISTORY_FIRST_SEED the first seed);
// with LW_HISTORY_KEEP set the data files are kept for a look.

#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/tree_dump.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"

#include "tests/core/import_export/history_writer.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

constexpr int kSuiteSeeds = 200;

/// How many random histories to check: LW_HISTORY_SEEDS, or the suite's number.
int seed_count() {
    return qEnvironmentVariableIsSet("LW_HISTORY_SEEDS")
               ? qEnvironmentVariableIntValue("LW_HISTORY_SEEDS")
               : kSuiteSeeds;
}

// More seeds than the suite's run as long as they need (Qt Test's watchdog scaled to match).
[[maybe_unused]] const bool kWatchdogScaled =
    (scale_function_timeout(seed_count(), kSuiteSeeds), true);

/// The file operations without the syncs to disk, which would only slow hundreds of histories.
class UnsyncedOps final : public DataFileOps {
public:
    void sync(QIODevice&) override {}
    void sync_directory(const QString&) override {}
};

Timestamp at_day(int day) {
    return Timestamp::from_utc(2024, 1, 1, 8) + TimeSpan::from_seconds(qint64(day) * 86'400);
}

/// The first line where two dumps differ, for failure messages.
QString first_difference(const QStringList& expected, const QStringList& actual) {
    qsizetype i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    return QStringLiteral("\n expected: %1\n actual:   %2")
        .arg(i < expected.size() ? expected[i] : QStringLiteral("<end>"),
             i < actual.size() ? actual[i] : QStringLiteral("<end>"));
}

/// The lines from the backlogs down: an import keeps the target's own user.
QStringList below_user(QStringList lines) {
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("User ")))
        lines.removeFirst();
    return lines;
}

/// The report lines that a repair may give for a log that only needs a new order.
bool only_reordered(const QStringList& report) {
    static const QRegularExpression allowed(
        QStringLiteral("^(Reordered strategies|Renumbered strategies up to \\d+|Tested "
                       "successfully|No changes were made|Made \\d+ changes in total|Created "
                       "backup file .*|Overwritten original file .*)$"));
    for (const QString& line : report)
        if (!allowed.match(line).hasMatch())
            return false;
    return true;
}

} // namespace

class TstHistoryRoundTrips : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<FakeClock> _clock;
    std::unique_ptr<ClockOverride> _use_clock;
    std::shared_ptr<DataFileOps> _ops = std::make_shared<UnsyncedOps>();
    QMap<Action, int> _counts;
    int _files = 0;
    QString _context; // names the history and the stage in failure messages

    static constexpr int kSourceActions = 40;
    static constexpr int kTargetActions = 15;

    QString new_path(const QString& what) {
        return _dir->filePath(QStringLiteral("%1-%2.txt").arg(++_files).arg(what));
    }

    /// A data file that holds only the opening command: the user created at `created`.
    QString new_data_file(const QString& what, Timestamp created, const QString& name) {
        const QString path = new_path(what);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the data file");
        file.write(LineCodec::format_plain(CommandRecord{1,
                                                         created,
                                                         ADMIN_USER,
                                                         QStringLiteral("CreateUser"),
                                                         {LOCAL_USER_IDENTITY, name}})
                       .toUtf8() +
                   '\n');
        return path;
    }

    /// A source on the file, not started, with the strict replay rules: any error fails it.
    std::shared_ptr<FileEventSource> source_on(const QString& path) {
        auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        settings->set(Params{{S::SOURCE_IGNORE_ERRORS, "False"},
                             {S::SOURCE_IGNORE_INVALID_SEQUENCE, "False"}});
        return make_emitter<FileEventSource>(settings, std::make_shared<NoCryptograph>(*settings),
                                             Tenant::create(settings), nullptr, std::nullopt, _ops);
    }

    /// A started source on the file.
    std::shared_ptr<FileEventSource> open(const QString& path) {
        auto source = source_on(path);
        source->start();
        // The end of a replay rings only the timer of the last command's user; the pomodoro
        // timer rings the others right after it, as this does for the user.
        source->execute(strategy_factory<AutoSealInternalStrategy>(), {}, false, _clock->now(),
                        true);
        return source;
    }

    QStringList replayed(const QString& path) { return tree_lines(*open(path)->get_data()); }

    QString copy_of(const QString& path, const QString& what) {
        const QString copy = new_path(what);
        if (!QFile::copy(path, copy))
            throw std::runtime_error("cannot copy the data file");
        return copy;
    }

    /// Writes a history into the file; returns the time of its last command. With `idle` the
    /// history ends with the timer stopped.
    Timestamp write_history(const QString& path, quint32 seed, Timestamp start,
                            const QString& prefix, int actions, bool idle = false) {
        auto source = open(path);
        HistoryWriter writer(*source, *_clock, seed, start, prefix);
        writer.run(actions);
        for (auto it = writer.counts().cbegin(); it != writer.counts().cend(); ++it)
            _counts[it.key()] += it.value();
        Timestamp end = writer.now();
        if (idle) {
            end = end + TimeSpan::from_seconds(1);
            _clock->set(end);
            // A ring that is due comes first; what still runs then is stopped.
            source->execute(strategy_factory<AutoSealInternalStrategy>(), {}, false, end, true);
            if (source->get_data()->get_current_user()->get_timer()->is_ticking())
                source->execute(strategy_factory<StopTimerStrategy>(), {}, true, end);
        }
        return end;
    }

    /// Repairs the file and checks that its replayed tree stays `tree`. A log as the write
    /// path or compression left it must need no change at all; one with imported commands may
    /// need a new order, nothing more.
    bool repair_keeps(const QString& path, const QStringList& tree, bool sound) {
        const auto [report, backup] = source_on(path)->repair();
        const QString text = _context + QStringLiteral(": repair\n ") + report.join("\n ");
        if (sound) {
            if (report.size() == 3 && report.last() == "No changes were made")
                return true;
            QTest::qFail(qPrintable(text), __FILE__, __LINE__);
            return false;
        }
        if (!only_reordered(report)) {
            QTest::qFail(qPrintable(text), __FILE__, __LINE__);
            return false;
        }
        return same(tree, replayed(path), text);
    }

    bool same(const QStringList& expected, const QStringList& actual, const QString& text) {
        if (expected == actual)
            return true;
        QTest::qFail(qPrintable(text + first_difference(expected, actual)), __FILE__, __LINE__);
        return false;
    }

    /// Runs every rebuild on a source history and compares. The source's user is created on
    /// day 150 and its history follows; the target's user is created on day 0, and the history
    /// of the target that is not empty lies between. Every replay after the source's history
    /// runs one second after its last command.
    bool check(const std::function<Timestamp(const QString& path)>& write_source,
               const std::function<void(const QString& path)>& write_target_history,
               bool compressed_export) {
        const QString source_path =
            new_data_file(QStringLiteral("source"), at_day(150), QStringLiteral("Me"));
        const Timestamp now = write_source(source_path) + TimeSpan::from_seconds(1);
        _clock->set(now);

        // Replay, and a repair that finds nothing to do.
        const QString context = _context;
        _context = context + QStringLiteral(" / replay");
        const auto source = open(source_path);
        const QStringList expected = tree_lines(*source->get_data());
        if (!repair_keeps(source_path, expected, true))
            return false;

        // Compression, replayed and repaired.
        _context = context + QStringLiteral(" / compression");
        const QString compressed = copy_of(source_path, QStringLiteral("compressed"));
        open(compressed)->compress();
        if (!same(expected, replayed(compressed), _context) ||
            !repair_keeps(compressed, expected, true))
            return false;

        const QString exported = new_path(QStringLiteral("export"));
        export_(*source, exported, Tenant::create(source->get_settings()), false, compressed_export,
                {}, {}, {});

        // The classic import and the merge into an empty target rebuild the source's tree
        // below the user.
        for (const bool merge : {false, true}) {
            _context = context + (merge ? QStringLiteral(" / merge into an empty target")
                                        : QStringLiteral(" / classic import"));
            const QString target =
                new_data_file(QStringLiteral("target"), at_day(0), QStringLiteral("Target"));
            import_(*open(target), exported, false, merge, {}, {}, {});
            const QStringList imported = replayed(target);
            if (!same(below_user(expected), below_user(imported), _context) ||
                !repair_keeps(target, imported, false))
                return false;
        }

        // The merge into a target with an earlier history of the same user: every imported
        // backlog is as it was in the source, and what the merge made stays after a repair.
        _context = context + QStringLiteral(" / merge into a target with a history");
        const QString target =
            new_data_file(QStringLiteral("full-target"), at_day(0), QStringLiteral("Target"));
        write_target_history(target);
        _clock->set(now);
        import_(*open(target), exported, false, true, {}, {}, {});
        const auto merged = open(target);
        for (const auto& backlog : source->get_data()->get_current_user()->values()) {
            const auto mine = merged->find_backlog(backlog->get_uid());
            const QStringList got = mine ? backlog_lines(*mine) : QStringList();
            if (!same(backlog_lines(*backlog), got, _context))
                return false;
        }
        return repair_keeps(target, tree_lines(*merged->get_data()), false);
    }

    struct Step {
        StrategyFactory cls;
        QStringList params;
    };
    template <class T> static Step step(const QStringList& params) {
        return {strategy_factory<T>(), params};
    }

    /// Writes the commands into the file, a minute and a few microseconds apart from `start`;
    /// returns the time of the last one.
    Timestamp write_script(const QString& path, Timestamp start, const QList<Step>& script) {
        auto source = open(path);
        Timestamp when = start;
        for (const Step& s : script) {
            when = when + TimeSpan::from_microseconds(60'000'123);
            _clock->set(when);
            source->execute(s.cls, s.params, true, when);
        }
        return when;
    }

    /// The checks of `check` on a written history, merged also into a small earlier one.
    bool check_script(const QList<Step>& script) {
        return check([&](const QString& path) { return write_script(path, at_day(151), script); },
                     [&](const QString& path) {
                         write_script(path, at_day(1),
                                      {step<CreateBacklogStrategy>({"tb1", "Earlier"}),
                                       step<CreateWorkitemStrategy>({"tw1", "tb1", "Old"})});
                     },
                     false);
    }

    /// The random history of the seed, also merged into a random earlier one.
    bool check_seed(quint32 seed) {
        _context = QStringLiteral("seed %1").arg(seed);
        try {
            return check(
                [&](const QString& path) {
                    return write_history(path, seed, at_day(151), "s", kSourceActions);
                },
                [&](const QString& path) {
                    write_history(path, seed ^ 0x5eedu, at_day(1), "t", kTargetActions, true);
                },
                seed % 2 == 1);
        } catch (const Error& e) {
            QTest::qFail(qPrintable(_context + QStringLiteral(": ") + e.message()), __FILE__,
                         __LINE__);
            return false;
        }
    }

private Q_SLOTS:
    void init() {
        // In memory where the system offers it: hundreds of histories write thousands of
        // small files, and the export's safe save syncs each to disk.
        _dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                   ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/lw-history-XXXXXX"))
                   : std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        if (qEnvironmentVariableIsSet("LW_HISTORY_KEEP")) {
            _dir->setAutoRemove(false);
            qInfo("The data files stay in %s", qPrintable(_dir->path()));
        }
        _clock = std::make_unique<FakeClock>(at_day(0));
        _use_clock = std::make_unique<ClockOverride>(*_clock);
        _files = 0;
    }
    void cleanup() {
        _use_clock.reset();
        _clock.reset();
        _dir.reset();
    }

    // A work item moved into a backlog newer than itself, with a category newer than itself:
    // the merge creates it in an older backlog and moves it, and assigns the category once
    // that exists, so that a repair (which puts the log in time order) keeps both.
    void a_merged_work_item_keeps_its_newer_backlog_and_category() {
        _context = QStringLiteral("older than its backlog and category");
        check_script({step<CreateBacklogStrategy>({"a", "First"}),
                      step<CreateWorkitemStrategy>({"w1", "a", "Task"}),
                      step<CreateCategoryStrategy>({"c1", "#root", "Newer"}),
                      step<UpdateWorkitemCategoriesStrategy>({"w1", "", "c1"}),
                      step<CreateBacklogStrategy>({"b", "Second"}),
                      step<MoveWorkitemStrategy>({"w1", "b"}), step<DeleteBacklogStrategy>({"a"})});
    }

    // Created in a, moved to b, a deleted, then renamed: the work item never vanished.
    void a_repair_follows_a_move() {
        _context = QStringLiteral("a move out of a deleted backlog");
        check_script({step<CreateBacklogStrategy>({"a", "First"}),
                      step<CreateWorkitemStrategy>({"w1", "a", "Task"}),
                      step<CreateBacklogStrategy>({"b", "Second"}),
                      step<MoveWorkitemStrategy>({"w1", "b"}), step<DeleteBacklogStrategy>({"a"}),
                      step<RenameWorkitemStrategy>({"w1", "Renamed"})});
    }

    // The merge renames the user as the System user; a repair knows that user.
    void a_repair_after_a_merge_knows_the_system_user() {
        _context = QStringLiteral("a renamed user");
        check_script({step<RenameUserStrategy>({LOCAL_USER_IDENTITY, "Renamed"}),
                      step<CreateBacklogStrategy>({"a", "First"})});
    }

    // A pomodoro added while its work item ran stays unplanned through a merge.
    void a_merge_keeps_a_pomodoro_unplanned() {
        _context = QStringLiteral("an unplanned pomodoro");
        check_script({step<CreateBacklogStrategy>({"a", "First"}),
                      step<CreateWorkitemStrategy>({"w1", "a", "Task"}),
                      step<AddPomodoroStrategy>({"w1", "1"}),
                      step<StartTimerStrategy>({"w1", "1500", "300"}),
                      step<AddPomodoroStrategy>({"w1", "1"})});
    }

    void random_histories() {
        const int seeds = seed_count();
        const quint32 first = quint32(qEnvironmentVariableIntValue("LW_HISTORY_FIRST_SEED"));
        _counts.clear();
        for (quint32 seed = first; seed < first + quint32(seeds); ++seed) {
            if (!check_seed(seed))
                return;
            // A fresh folder now and then keeps the directory small.
            if (seed % 50 == 49) {
                cleanup();
                init();
            }
        }
        // Every kind of action took place somewhere.
        QStringList missing;
        for (int kind = 0; kind < int(Action::Count); ++kind)
            if (_counts.value(Action(kind)) == 0)
                missing << action_name(Action(kind));
        QVERIFY2(missing.isEmpty(), qPrintable("never happened: " + missing.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TstHistoryRoundTrips)
#include "tst_history_round_trips.moc"
