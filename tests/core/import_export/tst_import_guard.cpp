// An import never stops, starts or replaces the pomodoro that runs where it imports: a data-file
// import is refused while the timer runs, before anything is written; a task list is refused
// only when it would complete the running work item; once the pomodoro is stopped, the import
// and the clean-up after it keep every line that the data file held before.

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/import_export/import_guard.h"
#include "lw/core/import_export/simple_import.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/import_export/io_fixture.h"
#include "tests/core/import_export/other_device.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// When the test's clock stands: the user started "Write report" 3 minutes before.
constexpr double NOW = 20000;

struct Calls {
    QStringList log;
    StartCallback start() {
        return [this](qint64 n) { log << "start " + QString::number(n); };
    }
    CompletionCallback completion() {
        return [this](qint64 n) { log << "done " + QString::number(n); };
    }
};

} // namespace

class TestImportGuard : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(NOW)};
    std::unique_ptr<ClockOverride> use_clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<FileEventSource> source;

    QString path(const QString& name) const { return dir->filePath(name); }

    /// The user's data file: a backlog with "Write report", whose pomodoro started 3 minutes
    /// ago and runs.
    void open_running_target() {
        settings = make_emitter<MockSettings>(path("data.txt"), std::nullopt, "local");
        source = make_emitter<FileEventSource>(settings, std::make_shared<NoCryptograph>(*settings),
                                               Tenant::create(settings));
        source->start();
        source->execute<CreateBacklogStrategy>({"b1", "Work"}, true, day_at(10));
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write report"}, true, day_at(20));
        source->execute<AddPomodoroStrategy>({"w1", "1"}, true, day_at(30));
        source->execute<StartTimerStrategy>({"w1", "1500", "300"}, true, day_at(NOW - 180));
        write_file(path("other.txt"), other_device_file(NOW));
    }

    std::shared_ptr<TimerData> timer() const {
        return source->find_user(LOCAL_USER_IDENTITY)->get_timer();
    }

    static void write_file(const QString& file_path, const QByteArray& bytes) {
        QFile file(file_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + file_path.toStdString());
    }

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup() {
        source.reset();
        settings.reset();
        dir.reset();
        use_clock.reset();
    }

    // The file's ended interval would stop the user's pomodoro (or fail against it) and its
    // open one would take its place: the import is refused before anything is read or written,
    // whatever the kind of import and whether errors are ignored.
    void a_data_file_import_is_refused_while_a_pomodoro_runs_data() {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<bool>("ignore_errors");
        QTest::newRow("classic") << false << false;
        QTest::newRow("classic, errors ignored") << false << true;
        QTest::newRow("smart") << true << false;
        QTest::newRow("smart, errors ignored") << true << true;
    }
    void a_data_file_import_is_refused_while_a_pomodoro_runs() {
        QFETCH(bool, merge);
        QFETCH(bool, ignore_errors);
        open_running_target();
        const QByteArray before = read_bytes(path("data.txt"));
        const qint64 last = source->get_last_sequence();
        Calls calls;
        try {
            import_(*source, path("other.txt"), ignore_errors, merge, calls.start(), {},
                    calls.completion());
            QFAIL("no refusal");
        } catch (const TimerRunningError& e) {
            QVERIFY2(e.message().startsWith("Stop the running pomodoro first, then import: the "
                                            "timer is running on \"Write report\""),
                     qPrintable(e.message()));
        } catch (const Error& e) {
            QFAIL(qPrintable("not refused: " + e.message()));
        }
        QCOMPARE(calls.log, QStringList());
        QCOMPARE(read_bytes(path("data.txt")), before);
        QVERIFY(before.contains("StartTimer(\"w1\""));
        QCOMPARE(source->get_last_sequence(), last);
        QVERIFY(!source->_is_muted());
        QVERIFY(timer()->is_working());
        QCOMPARE(timer()->get_running_workitem()->get_uid(), "w1");
        QVERIFY(!source->find_workitem("w2"));
    }

    // Stopped, the pomodoro is history like the file's: the import brings the other device's
    // pomodoros in, and the clean-up after it leaves out none of the lines written before it,
    // though the file's open interval overlaps the user's (it stops rather than drop one).
    void after_the_pomodoro_is_stopped_every_earlier_line_stays_data() {
        QTest::addColumn<bool>("merge");
        QTest::newRow("classic") << false;
        QTest::newRow("smart") << true;
    }
    void after_the_pomodoro_is_stopped_every_earlier_line_stays() {
        QFETCH(bool, merge);
        open_running_target();
        source->execute<StopTimerStrategy>({}, true, day_at(NOW));
        const QByteArray before = read_bytes(path("data.txt"));
        const qint64 log_end = source->get_log_end();
        QCOMPARE(log_end, qint64(before.size()));
        import_(*source, path("other.txt"), false, merge, {}, {}, {});
        QVERIFY(source->find_workitem("w2"));
        try {
            source->repair_after_import(log_end, {});
        } catch (const CleanUpStoppedError& e) {
            QVERIFY2(e.message().startsWith("The clean-up after the import stopped: it would have "
                                            "left out line "),
                     qPrintable(e.message()));
        }
        const QStringList after = commands_of(read_bytes(path("data.txt")));
        for (const QString& own : commands_of(before))
            QVERIFY2(after.contains(own), qPrintable(own));
    }

    // Completing the running work item would stop its pomodoro; anything else in a task list
    // leaves the timer alone.
    void a_task_list_is_refused_only_when_it_completes_the_running_work_item_data() {
        QTest::addColumn<QString>("backlog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("refused");
        QTest::newRow("completes it") << "Work"
                                      << "Write report"
                                      << "completed" << true;
        QTest::newRow("completes it, named with a control character") << "Work"
                                                                      << "Write\x07 report"
                                                                      << "completed" << true;
        QTest::newRow("marks it new") << "Work"
                                      << "Write report"
                                      << "new" << false;
        QTest::newRow("completes another work item of its backlog") << "Work"
                                                                    << "Plan"
                                                                    << "completed" << false;
        QTest::newRow("completes one of its name in another backlog") << "Home"
                                                                      << "Write report"
                                                                      << "completed" << false;
    }
    void a_task_list_is_refused_only_when_it_completes_the_running_work_item() {
        QFETCH(QString, backlog);
        QFETCH(QString, title);
        QFETCH(QString, state);
        QFETCH(bool, refused);
        open_running_target();
        source->execute<CreateWorkitemStrategy>({"w3", "b1", "Plan"}, true, day_at(NOW - 100));
        const qint64 last = source->get_last_sequence();
        const SimpleTaskLists tasks{{backlog, {{"Before", "new"}, {title, state}}}};
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(TimerRunningError, import_simple(*source, tasks));
            QCOMPARE(source->get_last_sequence(), last);
        } else {
            import_simple(*source, tasks);
            QVERIFY(source->get_last_sequence() > last);
        }
        QVERIFY(timer()->is_working());
        QCOMPARE(timer()->get_running_workitem()->get_uid(), "w1");
    }
};

QTEST_GUILESS_MAIN(TestImportGuard)
#include "tst_import_guard.moc"
