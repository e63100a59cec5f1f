// Export and import of the program's own files: round trips into a fresh in-memory source
// (plain, encrypted, compressed; classic and merge), progress and completion, the refusals
// (the data file, in-memory data without compression), the owner-only mode of an export, the
// temporary file of a failed export, a write that fails, and the import mends.

#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/import_export/io_fixture.h"
#include "tests/core/sources/deferred_settings.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lw;
using namespace lw::test;

namespace {

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

/// The current user's backlogs and everything below them, as the dump shows them.
QString tree_of(const AbstractEventSource& source) {
    QString out;
    const auto user = source.get_data()->get_current_user();
    for (const auto& backlog : user->values())
        out += backlog->dump(QString(), false, true) + u'\n';
    for (const auto& category : get_custom_categories(*user->get_root_category()))
        out += category->get_uid() + u' ' + category->get_name() + u'\n';
    return out;
}

/// An in-memory source that refuses every command of one name, as a command fails on data it
/// does not fit, or ("*") every change, as a source refuses changes while its data cannot be
/// decrypted.
class RefusingSource : public EphemeralEventSource {
public:
    static constexpr ClassName<RefusingSource> CLASS_NAME{u"RefusingSource"};

    RefusingSource(const std::shared_ptr<MockSettings>& settings, QString refused)
        : EphemeralEventSource(settings, std::make_shared<NoCryptograph>(*settings),
                               Tenant::create(settings)),
          _refused(std::move(refused)) {}

    void execute_prepared_strategy(const StrategyPtr& strategy, bool automatic = false,
                                   bool persist = false) override {
        if (_refused == u"*")
            throw ChangesRefusedError(QStringLiteral("No change is saved"));
        if (strategy->get_name() == _refused)
            throw ValueError(QStringLiteral("Refused ") + _refused);
        EphemeralEventSource::execute_prepared_strategy(strategy, automatic, persist);
    }

private:
    QString _refused;
};

/// A file whose third line names a work item that no line creates (its creation was lost),
/// or that cannot be read at all, between good lines.
QByteArray file_with_a_bad_third_line(const QByteArray& third) {
    return "1, 2024-03-01 09:00:00+00:00, x@y.org: CreateBacklog(\"b1\", \"Inbox\")\n"
           "2, 2024-03-01 09:01:00+00:00, x@y.org: CreateWorkitem(\"w1\", \"b1\", \"Write\")\n" +
           third +
           "\n"
           "4, 2024-03-01 09:03:00+00:00, x@y.org: CreateWorkitem(\"w2\", \"b1\", \"Read\")\n";
}

/// The titles of the current user's work items, in order.
QStringList titles_of(const AbstractEventSource& source) {
    QStringList out;
    for (const auto& workitem : source.workitems())
        out << workitem->get_name();
    return out;
}

struct Calls {
    QStringList log;
    StartCallback start() {
        return [this](qint64 n) { log << "start " + QString::number(n); };
    }
    ProgressCallback progress() {
        return [this](qint64 d, qint64 t) {
            log << "progress " + QString::number(d) + "/" + QString::number(t);
        };
    }
    CompletionCallback completion() {
        return [this](qint64 n) { log << "done " + QString::number(n); };
    }
};

} // namespace

class TestExportImport : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<MockSettings> settings;
    CryptographPtr cryptograph;
    SourcePtr source;

    QString path(const QString& name) const { return dir->filePath(name); }

    void open_source(bool encrypted) {
        settings = make_emitter<MockSettings>(path("data.txt"), std::nullopt, "local");
        if (encrypted) {
            settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
            cryptograph = std::make_shared<FernetCryptograph>(*settings);
        } else {
            cryptograph = std::make_shared<NoCryptograph>(*settings);
        }
        source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
        source->start();
    }

    template <class T> void run(double at, const QStringList& params) {
        source->execute<T>(params, true, day_at(at));
    }

    /// A little of everything: categories, backlogs in a changed order, renamed, reordered,
    /// categorised, finished and canceled work items, pomodoros with a void and an interruption.
    void fill() {
        run<CreateCategoryStrategy>(1, {"c1", "#root", "Deep work"});
        run<CreateCategoryStrategy>(2, {"c2", "c1", "Writing"});
        run<CreateBacklogStrategy>(10, {"b1", "Inbox"});
        run<CreateBacklogStrategy>(11, {"b2", "Later"});
        run<CreateWorkitemStrategy>(20, {"w1", "b1", "Write #report"});
        run<CreateWorkitemStrategy>(21, {"w2", "b1", "Call \"Bob\", then #phone"});
        run<CreateWorkitemStrategy>(22, {"w3", "b1", "Drop it"});
        run<CreateWorkitemStrategy>(23, {"w4", "b2", "Someday"});
        run<UpdateWorkitemCategoriesStrategy>(24, {"w1", "", "c1;c2"});
        run<RenameWorkitemStrategy>(25, {"w2", "Call \"Bob\" #phone"});
        run<ReorderWorkitemStrategy>(26, {"w3", "0"});
        run<ReorderBacklogStrategy>(27, {"b2", "0"});
        run<AddPomodoroStrategy>(30, {"w1", "2"});
        run<StartTimerStrategy>(40, {"w1", "1500", "300"});
        run<AddInterruptionStrategy>(100, {"w1", "Phone", "90"});
        run<StopTimerStrategy>(200, {});
        run<StartTimerStrategy>(300, {"w1", "1500", "300"});
        run<StopTimerStrategy>(1000, {});
        run<CompleteWorkitemStrategy>(3100, {"w1", "finished"});
        run<CompleteWorkitemStrategy>(3200, {"w3", "canceled"});
        clock.set(day_at(4000));
    }

    /// A data-file source with backlog "b1" on settings whose handlers wait in `queue`, as the
    /// desktop's invoker makes them wait for the event loop.
    SourcePtr deferred_file_source(QueuedInvoker& queue) {
        auto deferred = make_emitter<DeferredSettings>(queue);
        deferred->set(Params{{S::FILEEVENTSOURCE_FILENAME, path("data.txt")}});
        queue.run_all();
        auto file_source = make_emitter<FileEventSource>(
            deferred, std::make_shared<NoCryptograph>(*deferred), Tenant::create(deferred));
        file_source->start();
        queue.run_all();
        file_source->execute<CreateBacklogStrategy>({"b1", "Inbox"}, true, day_at(1));
        queue.run_all();
        return file_source;
    }

    /// The names of the files in the temporary folder.
    QStringList files() const {
        return QDir(dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    std::shared_ptr<EphemeralEventSource> fresh_target(bool encrypted) {
        auto target_settings = make_settings();
        CryptographPtr target_cryptograph;
        if (encrypted)
            target_cryptograph = std::make_shared<FernetCryptograph>(*target_settings);
        return make_started_ephemeral(target_settings, target_cryptograph);
    }

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup() {
        source.reset();
        cryptograph.reset();
        settings.reset();
        dir.reset();
        use_clock.reset();
    }

    void round_trips_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("merge");
        QTest::newRow("plain, classic") << false << false << false;
        QTest::newRow("plain, merge") << false << false << true;
        QTest::newRow("encrypted, classic") << true << false << false;
        QTest::newRow("encrypted, merge") << true << false << true;
        QTest::newRow("compressed, classic") << false << true << false;
        QTest::newRow("compressed, merge") << false << true << true;
        QTest::newRow("compressed and encrypted, merge") << true << true << true;
    }
    void round_trips() {
        QFETCH(bool, encrypted);
        QFETCH(bool, compress);
        QFETCH(bool, merge);
        open_source(encrypted);
        fill();
        const QString expected = tree_of(*source);

        Calls calls;
        export_(*source, path("export.txt"), Tenant::create(settings), true, compress,
                calls.start(), calls.progress(), calls.completion());
        // the clone replays what the source ran: the same count
        QCOMPARE(calls.log.last(), "done " + QString::number(source->get_estimated_count()));
        const QStringList lines = read_lines(path("export.txt"));
        for (const QString& line : lines.mid(1))
            QCOMPARE(line.startsWith(u'+'), encrypted);

        auto target = fresh_target(encrypted);
        import_(*target, path("export.txt"), false, merge, {}, {}, {});
        QCOMPARE(tree_of(*target), expected);
    }

    void plain_export_of_encrypted_data() {
        open_source(true);
        fill();
        export_(*source, path("plain.txt"), Tenant::create(settings), false, false, {}, {}, {});
        const QStringList lines = read_lines(path("plain.txt"));
        QCOMPARE(lines.size(), 21);
        for (const QString& line : lines)
            QVERIFY(!line.startsWith(u'+'));
        QCOMPARE(lines[2], "3, 2024-03-01 09:00:02+00:00, user@local.host: "
                           "CreateCategory(\"c2\", \"c1\", \"Writing\")");
    }

    void progress_and_completion_of_a_normal_export() {
        open_source(false);
        run<CreateBacklogStrategy>(1, {"b1", "Inbox"});
        Calls calls;
        export_(*source, path("export.txt"), Tenant::create(settings), false, false, calls.start(),
                calls.progress(), calls.completion());
        // the opening command, the backlog, and the seal that ends the replay (counted, not
        // written)
        QCOMPARE(calls.log, (QStringList{"start 3", "progress 1/3", "progress 2/3", "done 3"}));
        QCOMPARE(read_lines(path("export.txt")).size(), 2);
    }

    void exporting_onto_the_data_file_is_refused() {
        open_source(false);
        run<CreateBacklogStrategy>(1, {"b1", "Inbox"});
        const QStringList before = read_lines(path("data.txt"));
        QVERIFY(QFile::link(path("data.txt"), path("link.txt")));
        for (const QString& name :
             {path("data.txt"), path("link.txt"), dir->path() + "/./data.txt"}) {
            Calls calls;
            QVERIFY_THROWS_EXCEPTION(ExportRefusedError,
                                     export_(*source, name, Tenant::create(settings), false, false,
                                             calls.start(), calls.progress(), calls.completion()));
            QVERIFY(calls.log.isEmpty());
        }
        QCOMPARE(read_lines(path("data.txt")), before);

        // The setting now names another file (as after a reset that forgot it): the source still
        // has its own file open, and that one is refused.
        settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, path("other.txt")}});
        Calls calls;
        QVERIFY_THROWS_EXCEPTION(ExportRefusedError,
                                 export_(*source, path("data.txt"), Tenant::create(settings), false,
                                         false, calls.start(), calls.progress(),
                                         calls.completion()));
        QCOMPARE(read_lines(path("data.txt")), before);
        QVERIFY(calls.log.isEmpty());
    }

    void an_unwritable_destination_fails_before_any_callback_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message_start");
        QTest::newRow("missing folder") << "no/such/export.txt"
                                        << "Cannot write the export file ";
        QTest::newRow("a folder") << "."
                                  << "Cannot write the export file ";
    }
    void an_unwritable_destination_fails_before_any_callback() {
        QFETCH(QString, name);
        QFETCH(QString, message_start);
        open_source(false);
        Calls calls;
        try {
            export_(*source, path(name), Tenant::create(settings), false, false, calls.start(),
                    calls.progress(), calls.completion());
            QFAIL("no error");
        } catch (const IoError& e) {
            QVERIFY2(e.message().startsWith(message_start), qPrintable(e.message()));
        }
        QVERIFY(calls.log.isEmpty());
    }

    void a_failed_export_leaves_the_destination_as_it_was() {
        open_source(false);
        run<CreateBacklogStrategy>(1, {"b1", "Inbox"});
        write_file(path("export.txt"), "old content\n");
        QFile::remove(path("data.txt")); // the clone's replay of a folder fails
        QVERIFY(QDir(dir->path()).mkdir("data.txt"));
        Calls calls;
        QVERIFY_THROWS_EXCEPTION(
            Error, export_(*source, path("export.txt"), Tenant::create(settings), false, false,
                           calls.start(), calls.progress(), calls.completion()));
        QCOMPARE(read_lines(path("export.txt")), QStringList{"old content"});
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"export.txt"});
    }

    void with_deferred_handlers_the_file_appears_at_completion() {
        QueuedInvoker queue;
        const SourcePtr file_source = deferred_file_source(queue);
        Calls calls;
        export_(*file_source, path("export.txt"), Tenant::create(file_source->get_settings()),
                false, false, calls.start(), calls.progress(), calls.completion());
        QCOMPARE(calls.log, QStringList{"start 3"});
        QVERIFY(!QFile::exists(path("export.txt")));
        queue.run_all();
        // every report carries the final count, read when the handler runs
        QCOMPARE(calls.log, (QStringList{"start 3", "progress 3/3", "progress 3/3", "done 3"}));
        QCOMPARE(read_lines(path("export.txt")).size(), 2);
    }

    // The export may hold the decrypted data: like the data file, it is its owner's alone from
    // before its first line, whatever the umask and whatever file it replaces.
    void an_export_is_readable_by_its_owner_only_data() {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("a new file") << false;
        QTest::newRow("over a file that everyone may read") << true;
    }
    void an_export_is_readable_by_its_owner_only() {
        QFETCH(bool, replacing);
        const mode_t previous_mask = ::umask(022);
        const auto restore_mask = qScopeGuard([previous_mask] { ::umask(previous_mask); });
        QueuedInvoker queue;
        const SourcePtr file_source = deferred_file_source(queue);
        if (replacing) {
            write_file(path("export.txt"), "old content\n");
            QCOMPARE(file_mode(path("export.txt")), 0644);
        }
        export_(*file_source, path("export.txt"), Tenant::create(file_source->get_settings()),
                false, false, {}, {}, {});
        // Nothing written yet: the lines wait in the queue. The temporary file has no name
        // where the system makes unnamed files; one with a name is private too.
        QStringList temporary = files();
        temporary.removeAll("data.txt");
        temporary.removeAll("export.txt");
        for (const QString& name : temporary)
            QCOMPARE(file_mode(dir->filePath(name)), 0600);
        queue.run_all();
        QCOMPARE(read_lines(path("export.txt")).size(), 2);
        QCOMPARE(file_mode(path("export.txt")), 0600);
    }

    void a_failed_write_ends_the_export_at_once_data() {
        QTest::addColumn<int>("lines");
        // More than the file's write buffer and the export's own piece, so that a line's write
        // reaches the disk.
        QTest::newRow("in the middle") << 300;
        // Less than one piece: the disk fills during the last write, at the commit.
        QTest::newRow("during the last piece") << 20;
    }
    // A full disk: the first line that cannot be written ends the export. One error, no
    // completion, nothing more written, and the destination as it was.
    void a_failed_write_ends_the_export_at_once() {
        QFETCH(int, lines);
        QueuedInvoker queue;
        const SourcePtr file_source = deferred_file_source(queue);
        for (int i = 0; i < lines; ++i)
            file_source->execute<CreateBacklogStrategy>(
                {"n" + QString::number(i), QString(100, u'x')}, true, day_at(2 + i));
        queue.run_all();
        write_file(path("export.txt"), "old content\n");
        Calls calls;
        export_(*file_source, path("export.txt"), Tenant::create(file_source->get_settings()),
                false, false, calls.start(), calls.progress(), calls.completion());
        QStringList errors;
        {
            FileSizeLimit full_disk(1024);
            while (queue.pending() > 0) {
                try {
                    queue.run_all();
                } catch (const IoError& e) {
                    errors << e.message();
                }
            }
        }
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("Cannot write the export file " + path("export.txt")),
                 qPrintable(errors.first()));
        // The system's cause, which only the write after the one cut short names.
        QVERIFY2(errors.first().endsWith(": File too large"), qPrintable(errors.first()));
        for (const QString& call : calls.log)
            QVERIFY2(!call.startsWith("done"), qPrintable(call));
        QCOMPARE(read_lines(path("export.txt")), QStringList{"old content"});
        QCOMPARE(files(), (QStringList{"data.txt", "export.txt"}));
    }

    // The clone of an in-memory source starts empty: its full history would be the opening
    // command alone, so only the compressed form, made from the data itself, is exported.
    void an_in_memory_source_exports_its_data_compressed_only() {
        auto memory_settings = make_settings();
        auto memory = make_started_ephemeral(memory_settings);
        memory->execute<CreateBacklogStrategy>({"b1", "Inbox"}, true, day_at(1));
        memory->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"}, true, day_at(2));
        Calls calls;
        try {
            export_(*memory, path("export.txt"), Tenant::create(memory_settings), false, false,
                    calls.start(), calls.progress(), calls.completion());
            QFAIL("no refusal");
        } catch (const ExportRefusedError& e) {
            QCOMPARE(e.message(), "This data is kept in memory only and has no history to "
                                  "export. Check \"Compress data (delete detailed history)\" to "
                                  "export the data itself.");
        }
        QVERIFY(calls.log.isEmpty());
        QVERIFY(!QFile::exists(path("export.txt")));

        export_(*memory, path("export.txt"), Tenant::create(memory_settings), false, true,
                calls.start(), calls.progress(), calls.completion());
        QCOMPARE(calls.log.size(), 2);
        auto target = fresh_target(false);
        import_(*target, path("export.txt"), false, false, {}, {}, {});
        QCOMPARE(tree_of(*target), tree_of(*memory));
    }

    void a_compressed_export_reports_no_progress() {
        open_source(false);
        fill();
        Calls calls;
        export_(*source, path("export.txt"), Tenant::create(settings), false, true, calls.start(),
                calls.progress(), calls.completion());
        QCOMPARE(calls.log.size(), 2);
        QVERIFY(calls.log[0].startsWith("start "));
        QVERIFY(calls.log[1].startsWith("done "));
        const QStringList lines = read_lines(path("export.txt"));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY(lines[i].startsWith(QString::number(i + 1) + ", "));
    }

    void classic_import_numbers_after_the_target_and_keeps_times() {
        open_source(false);
        run<CreateBacklogStrategy>(1, {"b1", "Inbox"});
        export_(*source, path("export.txt"), Tenant::create(settings), false, false, {}, {}, {});
        auto target = fresh_target(false);
        target->execute<CreateBacklogStrategy>({"b0", "Mine"}, true, day_at(-5));
        target->execute<CreateBacklogStrategy>({"bx", "More"}, true, day_at(-4));
        Calls calls;
        import_(*target, path("export.txt"), false, false, calls.start(), calls.progress(),
                calls.completion());
        QCOMPARE(calls.log, (QStringList{"start 2", "progress 1/2", "done 2"}));
        QCOMPARE(target->get_last_sequence(), 3);
        QCOMPARE(target->get_content().size(), 4); // with the unpersisted opening command
        QCOMPARE(target->find_backlog("b1")->get_create_date(), day_at(1));
    }

    void importing_without_the_key_is_an_error_not_a_completion_data() {
        QTest::addColumn<bool>("merge");
        QTest::newRow("classic") << false;
        QTest::newRow("merge") << true;
    }
    void importing_without_the_key_is_an_error_not_a_completion() {
        QFETCH(bool, merge);
        open_source(true);
        run<CreateBacklogStrategy>(1, {"b1", "Inbox"});
        export_(*source, path("export.txt"), Tenant::create(settings), true, false, {}, {}, {});
        auto target = fresh_target(false); // no key: the pass-through cryptograph
        Calls calls;
        LogCapture log(LogLevel::Warning);
        try {
            import_(*target, path("export.txt"), true, merge, calls.start(), calls.progress(),
                    calls.completion());
            QFAIL("no error");
        } catch (const ImportError& e) {
            QVERIFY(e.message().startsWith("No command could be read from " + path("export.txt") +
                                           ": Bad syntax: "));
        }
        QVERIFY(!calls.log.contains("done 0"));
        QVERIFY(!target->_is_muted());
        QVERIFY(!target->find_backlog("b1"));
    }

    // A file of which no line reads as a command is of another kind: it is refused as one
    // before anything changes, whether errors are ignored or not (the advice to ignore errors
    // would lead nowhere); a file with one readable command among others is a data file.
    void a_file_of_another_kind_is_refused_at_once_data() {
        QTest::addColumn<bool>("ignore_errors");
        QTest::addColumn<bool>("merge");
        QTest::newRow("classic") << false << false;
        QTest::newRow("classic, errors ignored") << true << false;
        QTest::newRow("merge") << false << true;
        QTest::newRow("merge, errors ignored") << true << true;
    }
    void a_file_of_another_kind_is_refused_at_once() {
        QFETCH(bool, ignore_errors);
        QFETCH(bool, merge);
        write_file(path("notes.txt"), "just some notes\n\nand more\n");
        auto target = fresh_target(false);
        target->execute<CreateBacklogStrategy>({"b0", "Mine"}, true, day_at(-5));
        const QString before = tree_of(*target);
        const qint64 last = target->get_last_sequence();
        Calls calls;
        try {
            import_(*target, path("notes.txt"), ignore_errors, merge, calls.start(),
                    calls.progress(), calls.completion());
            QFAIL("no error");
        } catch (const ImportError& e) {
            QVERIFY2(e.message().startsWith(path("notes.txt") +
                                            " is not a Larkwell data file: none of its lines "
                                            "reads as a command (line 1: "),
                     qPrintable(e.message()));
        }
        QCOMPARE(calls.log, QStringList());
        QCOMPARE(tree_of(*target), before);
        QCOMPARE(target->get_last_sequence(), last);
        QVERIFY(!target->_is_muted());
    }

    void a_merge_keeps_the_user_name_and_the_canceled_state() {
        open_source(false);
        fill();
        export_(*source, path("export.txt"), Tenant::create(settings), false, false, {}, {}, {});
        auto target_settings = make_settings();
        target_settings->set(Params{{S::SOURCE_FULLNAME, "Ann"}});
        auto target = make_started_ephemeral(target_settings);
        Calls calls;
        import_(*target, path("export.txt"), false, true, calls.start(), calls.progress(),
                calls.completion());
        QCOMPARE(target->get_data()->get_current_user()->get_name(), "Ann");
        for (const QString& entry : target->get_content())
            QVERIFY2(!entry.contains("RenameUser"), qPrintable(entry));
        QCOMPARE(target->find_workitem("w3")->get_state(), "canceled");
        QCOMPARE(target->find_workitem("w1")->get_state(), "finished");
        // merging the same file again changes nothing (the imported order is planned again)
        const QString before = tree_of(*target);
        Calls again;
        import_(*target, path("export.txt"), false, true, {}, {}, again.completion());
        QCOMPARE(again.log, QStringList{"done 2"});
        QCOMPARE(tree_of(*target), before);
    }

    void a_missing_file_is_reported_before_any_callback() {
        auto target = fresh_target(false);
        Calls calls;
        try {
            import_(*target, path("nope.txt"), false, false, calls.start(), calls.progress(),
                    calls.completion());
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "File " + path("nope.txt") + " not found");
        }
        QVERIFY(calls.log.isEmpty());
    }

    void blank_comment_and_bad_lines() {
        write_file(path("in.txt"),
                   "\n# note\r\n\xff\xfe\n"
                   "5, 2024-03-01 09:00:00+00:00, x@y.org: CreateBacklog(\"b1\", \"A\")\r"
                   "bad line");
        auto target = fresh_target(false);
        Calls calls;
        LogCapture log(LogLevel::Warning);
        const ImportSkips skips = import_(*target, path("in.txt"), true, false, calls.start(),
                                          calls.progress(), calls.completion());
        QCOMPARE(skips, (ImportSkips{2, {3, 5}, 0, 1}));
        QCOMPARE(calls.log, (QStringList{"start 4", "progress 1/4", "done 4"}));
        QCOMPARE(log.messages(),
                 (QStringList{"Ignored an error while importing line 3: Not UTF-8 text",
                              "Ignored an error while importing line 5: Bad syntax: bad line"}));
        QCOMPARE(target->find_backlog("b1")->get_name(), "A");
        // without ignoring errors, the first bad line ends the import
        auto strict = fresh_target(false);
        QVERIFY_THROWS_EXCEPTION(Error, import_(*strict, path("in.txt"), false, false, {}, {}, {}));
        QVERIFY(!strict->_is_muted());
    }

    // A line that cannot be applied, unreadable or naming what the file never made, stops the
    // import at its number without "Ignore errors": a classic import keeps what came before
    // it, a merge has only filled its scratch copy. With errors ignored it is skipped and
    // counted by its number.
    void a_line_that_cannot_be_applied_data() {
        QTest::addColumn<QByteArray>("third");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("reason");
        const QByteArray lost =
            "3, 2024-03-01 09:02:00+00:00, x@y.org: RenameWorkitem(\"w9\", \"Lost\")";
        const QString not_found = QStringLiteral("Workitem \"w9\" not found");
        QTest::newRow("a lost work item, classic") << lost << false << not_found;
        QTest::newRow("a lost work item, merge") << lost << true << not_found;
        QTest::newRow("bad syntax, classic")
            << QByteArray("bad line") << false << QStringLiteral("Bad syntax: bad line");
        QTest::newRow("bad syntax, merge")
            << QByteArray("bad line") << true << QStringLiteral("Bad syntax: bad line");
        QTest::newRow("not UTF-8, classic")
            << QByteArray("\xff\xfe") << false << QStringLiteral("Not UTF-8 text");
    }
    void a_line_that_cannot_be_applied() {
        QFETCH(QByteArray, third);
        QFETCH(bool, merge);
        QFETCH(QString, reason);
        write_file(path("in.txt"), file_with_a_bad_third_line(third));

        auto strict = fresh_target(false);
        Calls calls;
        try {
            import_(*strict, path("in.txt"), false, merge, {}, {}, calls.completion());
            QFAIL("no error");
        } catch (const ImportStoppedError& e) {
            QCOMPARE(e.line(), qint64(3));
            QCOMPARE(e.reason(), reason);
            QCOMPARE(e.applied(), qint64(merge ? 0 : 2));
        }
        QVERIFY(calls.log.isEmpty());
        QVERIFY(!strict->_is_muted());
        QCOMPARE(titles_of(*strict), merge ? QStringList() : QStringList{"Write"});

        auto lenient = fresh_target(false);
        LogCapture log(LogLevel::Warning);
        const ImportSkips skips = import_(*lenient, path("in.txt"), true, merge, {}, {}, {});
        QCOMPARE(skips, (ImportSkips{1, {3}, 0, 3}));
        QCOMPARE(log.messages(), QStringList{"Ignored an error while importing line 3: " + reason});
        QCOMPARE(titles_of(*lenient), (QStringList{"Write", "Read"}));
    }

    // Skipped lines are counted in full; only the first few are listed by number.
    void many_skipped_lines_are_counted() {
        QByteArray bytes;
        for (int i = 1; i <= ImportSkips::LISTED + 2; ++i)
            bytes += "bad line\n";
        bytes += "8, 2024-03-01 09:00:00+00:00, x@y.org: CreateBacklog(\"b1\", \"Inbox\")\n";
        write_file(path("in.txt"), bytes);
        auto target = fresh_target(false);
        LogCapture log(LogLevel::Warning);
        QCOMPARE(import_(*target, path("in.txt"), true, false, {}, {}, {}),
                 (ImportSkips{7, {1, 2, 3, 4, 5}, 0, 1}));
    }

    // A change of the merge step that fails has no line of the file: without "Ignore errors"
    // it stops the merge with what was added before kept; with it, it is counted apart.
    void a_change_of_the_merge_that_fails() {
        open_source(false);
        run<CreateBacklogStrategy>(1, {"b1", "Inbox"});
        run<CreateWorkitemStrategy>(2, {"w1", "b1", "Write"});
        run<CompleteWorkitemStrategy>(3, {"w1", "finished"});
        export_(*source, path("export.txt"), Tenant::create(settings), false, false, {}, {}, {});

        const auto strict = make_emitter<RefusingSource>(make_settings(), "CompleteWorkitem");
        strict->start();
        try {
            import_(*strict, path("export.txt"), false, true, {}, {}, {});
            QFAIL("no error");
        } catch (const ImportStoppedError& e) {
            QCOMPARE(e.line(), qint64(0));
            QCOMPARE(e.reason(), "Refused CompleteWorkitem");
            QCOMPARE(e.applied(), qint64(2)); // the backlog and the work item
        }
        QVERIFY(!strict->_is_muted());
        QCOMPARE(titles_of(*strict), QStringList{"Write"});

        const auto lenient = make_emitter<RefusingSource>(make_settings(), "CompleteWorkitem");
        lenient->start();
        LogCapture log(LogLevel::Warning);
        QCOMPARE(import_(*lenient, path("export.txt"), true, true, {}, {}, {}),
                 (ImportSkips{0, {}, 1, 2}));
        QCOMPARE(titles_of(*lenient), QStringList{"Write"});
        QVERIFY(!lenient->find_workitem("w1")->is_sealed());
    }

    // A source that refuses every change is no fault of a line: it ends the import as it is,
    // also when errors are ignored (which would skip every line and call that a success).
    void a_source_that_refuses_changes_ends_the_import_data() {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<bool>("ignore_errors");
        QTest::newRow("classic") << false << false;
        QTest::newRow("classic, errors ignored") << false << true;
        QTest::newRow("merge, errors ignored") << true << true;
    }
    void a_source_that_refuses_changes_ends_the_import() {
        QFETCH(bool, merge);
        QFETCH(bool, ignore_errors);
        write_file(path("in.txt"),
                   "1, 2024-03-01 09:00:00+00:00, x@y.org: CreateBacklog(\"b1\", \"Inbox\")\n");
        const auto target = make_emitter<RefusingSource>(make_settings(), "*");
        target->start();
        Calls calls;
        QVERIFY_THROWS_EXCEPTION(
            ChangesRefusedError,
            import_(*target, path("in.txt"), ignore_errors, merge, {}, {}, calls.completion()));
        QVERIFY(calls.log.isEmpty());
        QVERIFY(!target->_is_muted());
    }
};

QTEST_GUILESS_MAIN(TestExportImport)
#include "tst_export_import.moc"
