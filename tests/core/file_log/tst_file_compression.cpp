/*
 * Checks that compressing a data file keeps its content: a fixture writes lines, a source started
 * on them is compressed, and another source started on the rewritten file must dump the same tree
 * as text. Around that core stand the cases that bend it: rings off their planned time, dates that
 * run backwards, encryption switched on or off, refusals, leftover files and a failing rename. The
 * report that compress() returns is part of what is checked, by its number of lines and by their
 * wording, so a changed message breaks tests here. Compression rewrites the file only when there
 * is something to drop, encrypt or decrypt, which is why many tests add renames whose only use is
 * to be dropped.
 */
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/tree_dump.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/core/timer/fake_timer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Commands of a fixture: the seconds after 2024-03-01 09:00 UTC, then the name and parameters
/// (a CreateUser's issuer last).
using DatedCommands = QList<QPair<double, QStringList>>;

// Dumps the local user alone, so two sources can be compared in one QCOMPARE; other users of the
// file do not show in it. The user must exist, as the pointer is used unchecked.
QString user_dump(const FileEventSource& source) {
    return source.get_data()->get_user(LOCAL_USER_IDENTITY)->dump(QString(), false, true);
}

} // namespace

// Qt Test runs a slot whose name ends in _data first and then calls the slot named without that
// ending once for each row. The tests that touch a file build their own FileLogFixture, so none
// depends on what another left behind.
class TstFileCompression : public QObject {
    Q_OBJECT

private:
    /// A tree with everything a log can hold, much of it history that compression drops.
    static void build(FileEventSource& s) {
        // The last parameter carries only a type: a null T* lets the compiler deduce T, which
        // spares the awkward explicit template call that a lambda would need. Its value is not
        // read.
        auto run = [&s]<class T>(double seconds, const QStringList& params, T*) {
            s.execute<T>(params, true, t0(seconds));
        };
// The commas inside a braced list split it into several macro arguments, so the list is taken as
// __VA_ARGS__ and put together again behind QStringList. RUN(X, 10, {"b1", "Work"}) becomes
// run(10, QStringList {"b1", "Work"}, static_cast<X*>(nullptr)).
#define RUN(T, secs, ...) run(secs, QStringList __VA_ARGS__, static_cast<T*>(nullptr))
        // The seconds never run backwards in this list, and a command may only name what an
        // earlier one created: c1 has to exist before w1 is filed under it.
        RUN(CreateBacklogStrategy, 10, {"b1", "Work"});
        RUN(CreateBacklogStrategy, 20, {"b2", "Home"});
        RUN(CreateCategoryStrategy, 25, {"c1", "#root", "Deep work"});
        RUN(CreateWorkitemStrategy, 30, {"w1", "b1", "Write the #report", "c1"});
        RUN(CreateWorkitemStrategy, 40, {"w2", "b1", "Call #bank"});
        RUN(CreateWorkitemStrategy, 50, {"w3", "b2", "Groceries"});
        RUN(CreateWorkitemStrategy, 55, {"w4", "b2", "Dropped"});
        RUN(RenameWorkitemStrategy, 60, {"w2", "Call the #bank again"});
        // The three pomodoros of w1 meet three different ends: the first is stopped at 300, the
        // second runs through its work and rest, the third is cut off when the item is completed.
        RUN(AddPomodoroStrategy, 70, {"w1", "3"});
        RUN(StartTimerStrategy, 100, {"w1", "1500", "300"});
        RUN(AddInterruptionStrategy, 200, {"w1", "Phone", "90"});
        RUN(StopTimerStrategy, 300, {});
        RUN(StartTimerStrategy, 400, {"w1", "1500", "300"});
        // Rings on its own at 1900 and 2200.
        RUN(StartTimerStrategy, 2300, {"w1", "1500", "0"});
        // The third pomodoro started at 2300 with 1500 s of work, so it would end at 3800;
        // completing w1 at 2400 comes while it still runs.
        RUN(CompleteWorkitemStrategy, 2400, {"w1", "finished"});
        RUN(CompleteWorkitemStrategy, 2500, {"w4", "canceled"});
        RUN(CompleteWorkitemStrategy, 2510, {"w3", "finished"});
        // w3 was completed ten seconds before. Restoring it leaves an open item with a completion
        // in its history, and the move to b3 below then needs that item and backlog to be in
        // place.
        RUN(RestoreWorkitemStrategy, 2520, {"w3"});
        RUN(CreateBacklogStrategy, 2600, {"b3", "Later"});
        RUN(MoveWorkitemStrategy, 2700, {"w3", "b3"});
        RUN(CreateCategoryStrategy, 2800, {"c2", "c1", "Newer"});
        RUN(UpdateWorkitemCategoriesStrategy, 2900, {"w2", "", "c2"});
        RUN(CreateWorkitemStrategy, 3000, {"w5", "b1", "Tracked"});
        // A tracker pomodoro is added and started within the same second, 3010, and started
        // without durations. No ring is planned for it, so the StopTimer at 3600 is what ends it.
        RUN(AddPomodoroStrategy, 3010, {"w5", "1", "tracker"});
        RUN(StartTimerStrategy, 3010, {"w5"});
        RUN(StopTimerStrategy, 3600, {});
        // w6 is created and deleted again, so both commands are history that the final tree can do
        // without.
        RUN(CreateWorkitemStrategy, 3700, {"w6", "b1", "Temporary"});
        RUN(DeleteWorkitemStrategy, 3800, {"w6"});
        RUN(ReorderWorkitemStrategy, 3900, {"w5", "0"});
        RUN(ReorderBacklogStrategy, 4000, {"b3", "0"});
        // Twenty renames of which only the last, "Home 19", is still visible in the tree. They
        // make sure that the compressed file comes out shorter.
        for (int i = 0; i < 20; ++i)
            RUN(RenameBacklogStrategy, 4010 + i, {"b2", QStringLiteral("Home %1").arg(i)});
        RUN(AddPomodoroStrategy, 4100, {"w2", "2"});
        // Work of 1500 s started at 4200 is due at 5700. The round trip test sets its fixture to
        // 5000, so this pomodoro is still running when the file is compressed, and the new file
        // must bring back a running timer.
        RUN(StartTimerStrategy, 4200, {"w2", "1500", "300"});
#undef RUN
    }

private Q_SLOTS:
    void round_trip_rebuilds_the_same_tree() {
        FileLogFixture f(t0(5000));
        // Only the opening line is written by hand; build() adds the rest through the source, so
        // the file holds lines as the program itself writes them.
        f.write_lines({opening(1, -3600)});
        auto source = f.started();
        build(*source);
        // Counted after build() and before compress(), as the same file is overwritten in place.
        const qsizetype before = f.read_lines().size();
        const QStringList report = source->compress();
        // Three lines mean that the file was rewritten: the saving, the backup, the overwritten
        // file. A run with nothing to gain returns a single line, and indexing report[1] below
        // would then go out of range.
        QVERIFY2(report.size() == 3,
                 qPrintable(report.join(" / ") + " " + QString::number(before)));
        QVERIFY(report[0].startsWith("The compressed file contains "));
        QVERIFY(report[1].startsWith("Created backup file " + f.path + "-backup-"));
        QCOMPARE(report[2], "Overwritten original file " + f.path);
        QVERIFY(f.read_lines().size() < before);
        QVERIFY(!clear_text_backup(report)); // it encrypted nothing: no backup to point to

        // The new file replays strictly and gives the same tree.
        f.rules("False", "False");
        auto again = f.started();
        // The first source is not restarted: its tree in memory, built from the long history, is
        // the yardstick for the one read from the short file.
        QCOMPARE(compressed_tree_lines(*again->get_data()),
                 compressed_tree_lines(*source->get_data()));
        QCOMPARE(user_dump(*again), user_dump(*source));
        // A second compression finds nothing to gain.
        QCOMPARE(again->compress(),
                 QStringList({"No changes were made - the data is already compressed"}));
    }

    // The running program rings when its timer fires: a little early or late, or long after a
    // sleep, where a replay of the file rings at the planned end. What is compressed is the
    // data as the file holds it, and the new file replays to what the old one did.
    void rings_off_their_planned_time_compress_data() {
        // Seconds added to the planned time of a ring. The last row is longer than the whole 1800
        // s of work and rest, so the program wakes when both should be over.
        QTest::addColumn<double>("offset");
        QTest::newRow("early") << -0.4;
        QTest::newRow("late") << 0.6;
        QTest::newRow("long after a sleep") << 5000.0;
    }
    void rings_off_their_planned_time_compress() {
        QFETCH(double, offset);
        FileLogFixture f(t0(0));
        f.write_lines({opening()});
        EventSourceFactory factory;
        // The source is made through a factory and a holder, unlike in the other tests, because
        // PomodoroTimer is attached to the holder and not to a source.
        factory.register_producer(QStringLiteral("local"), [](const SettingsPtr& settings,
                                                              const CryptographPtr& cryptograph,
                                                              const std::shared_ptr<Tenant>& root) {
            return make_emitter<FileEventSource>(settings, cryptograph, root);
        });
        const auto holder = make_emitter<EventSourceHolder>(f.settings, f.cryptograph, &factory);
        const auto tick = std::make_shared<FakeTimer>(QStringLiteral("tick"), f.clock);
        const auto transition = std::make_shared<FakeTimer>(QStringLiteral("ring"), f.clock);
        const auto notification = std::make_shared<FakeTimer>(QStringLiteral("note"), f.clock);
        // Not mentioned again, yet it must live until the end of the test: it is what arms
        // `transition` when a pomodoro starts and acts when that timer fires.
        const auto timer =
            make_emitter<PomodoroTimer>(tick, transition, notification, f.settings, holder);
        const SourcePtr source = holder->request_new_source();
        source->start();
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"});
        source->execute<AddPomodoroStrategy>({"w1", "2"});
        // History to be dropped; without it compress() might find nothing to gain and the report
        // would not have three lines.
        for (int i = 0; i < 5; ++i)
            source->execute<RenameBacklogStrategy>({"b1", QString::number(i)});
        const auto ring = [&] {
            // The clock moves before the timer fires, so what handles the ring sees the shifted
            // time. For a ring due at 1500 s the rows give 1499.6, 1500.6 and 6500.
            f.clock.set(transition->due() + TimeSpan::from_seconds_f(offset));
            transition->fire();
        };
        // One pomodoro rung through its work and rest, the next one rung into its rest.
        source->execute<StartTimerStrategy>({"w1", "1500", "300"});
        // The first ring ends the 1500 s of work, the second the 300 s of rest. After both nothing
        // is planned, which the check on is_armed() confirms.
        ring();
        ring();
        QVERIFY(!transition->is_armed());
        // In the early row the last ring came before the planned end of the rest, which is where a
        // replay ends it. Without the pause the next start would be dated before that end, and the
        // replay would find the first pomodoro still in its rest.
        f.clock.set(f.clock.now() + TimeSpan::from_seconds(60));
        source->execute<StartTimerStrategy>({"w1", "1500", "300"});
        // A single ring this time: the second pomodoro is left in its rest, so the timer stays
        // armed and the file is compressed with a running pomodoro.
        ring();
        QVERIFY(transition->is_armed());

        // The yardstick is a fresh replay of the file, not the tree of the running source, whose
        // rings happened off their planned time. It has to be taken before compress() replaces the
        // file.
        const QStringList replayed = tree_lines(*f.started()->get_data(), TreeDetail::Full);
        QStringList report;
        try {
            // The holder hands out a general source pointer, while compress() belongs to
            // FileEventSource. The cast is unchecked and holds because the producer registered
            // above makes exactly that type.
            report = std::static_pointer_cast<FileEventSource>(source)->compress();
        } catch (const Error& e) {
            // Puts the text of the error into the test log and ends the test; an exception that
            // escaped would not say as clearly what was refused.
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY2(report.size() == 3, qPrintable(report.join(u'\n')));
        QCOMPARE(tree_lines(*f.started()->get_data(), TreeDetail::Full), replayed);
    }

    // Once b1 is deleted, the only backlog left is b2, created at 30, while its item w1 dates from
    // 20. Commands ordered by date alone would create w1 before the backlog it belongs to, so the
    // compressed list has to put b2 first and still keep both dates.
    void a_work_item_older_than_every_backlog_round_trips() {
        FileLogFixture f;
        f.write_lines({opening(1, -3600)});
        auto source = f.started();
        auto run = [&](double seconds, const StrategyFactory& cls, const QStringList& params) {
            source->execute(cls, params, true, t0(seconds));
        };
        run(10, strategy_factory<CreateBacklogStrategy>(), {"b1", "Old"});
        run(20, strategy_factory<CreateWorkitemStrategy>(), {"w1", "b1", "Kept #tag"});
        run(30, strategy_factory<CreateBacklogStrategy>(), {"b2", "New"});
        run(40, strategy_factory<MoveWorkitemStrategy>(), {"w1", "b2"});
        run(50, strategy_factory<DeleteBacklogStrategy>(), {"b1"});
        // Five renames of which the last one counts, so that there is something to save.
        for (int i = 0; i < 5; ++i)
            run(60 + i, strategy_factory<RenameBacklogStrategy>(), {"b2", QString::number(i)});
        QCOMPARE(source->compress().size(), 3);
        f.rules("False", "False");
        auto again = f.started();
        QCOMPARE(user_dump(*again), user_dump(*source));
    }

    // A clock set back leaves dates that run backwards; the compressed list still rebuilds the
    // very tree (every date kept), and replays strictly. Each row: the lines after the opening
    // one (local user created at -86400 s), numbered from 2.
    void times_that_run_backwards_compress_to_the_same_tree_data() {
        // Only the dates go backwards in these rows. The order of the commands stays one that can
        // be replayed, with a thing created before it is used.
        QTest::addColumn<DatedCommands>("commands");
        using C = DatedCommands;
        const QStringList backlog{"CreateBacklog", "b", "Work"};
        const QStringList item{"CreateWorkitem", "w", "b", "Write"};
        // The second user is dated -90000, an hour before the local user at -86400, though its
        // line comes later in the file.
        QTest::newRow("two users in reverse time order")
            << C{{-90000, {"CreateUser", "other@local.host", "Other", "admin@local.host"}}};
        QTest::newRow("a backlog created before its user") << C{{-100000, backlog}};
        // The timer starts at 100 and stops at 90, so the pomodoro ends ten seconds before it
        // began. Ordering the two by date would put a stop where no timer runs.
        QTest::newRow("a timer stopped before it started")
            << C{{10, backlog},
                 {20, item},
                 {30, {"AddPomodoro", "w", "2"}},
                 {100, {"StartTimer", "w", "1500", "300"}},
                 {90, {"StopTimer"}}};
        // The first tracker is stopped at 40, a minute before its start at 100. The second one,
        // from 150 to 300, runs forwards and shows that what follows the odd pair is rebuilt as
        // well.
        QTest::newRow("a tracker stopped before it started")
            << C{{10, backlog},
                 {20, item},
                 {30, {"AddPomodoro", "w", "1", "tracker"}},
                 {100, {"StartTimer", "w", "0", "0"}},
                 {40, {"StopTimer"}},
                 {150, {"AddPomodoro", "w", "1", "tracker"}},
                 {200, {"StartTimer", "w", "0", "0"}},
                 {300, {"StopTimer"}}};
        // Added at 30 but started at 25. With the fixture set to 7200, its work (until 1525) and
        // rest (until 1825) are both long over when the file is loaded.
        QTest::newRow("a timer started before its pomodoro was added")
            << C{{10, backlog},
                 {20, item},
                 {30, {"AddPomodoro", "w", "1"}},
                 {25, {"StartTimer", "w", "1500", "300"}}};
        // Each line is older than the one before it in the same item: the item is dated 20, its
        // first pomodoro 15, the tracker 5.
        QTest::newRow("pomodoros and a work item in reverse time order")
            << C{{10, backlog},
                 {20, item},
                 {15, {"AddPomodoro", "w", "1"}},
                 {5, {"AddPomodoro", "w", "1", "tracker"}}};
        // The child category is dated 40 and its parent 50. By date the child would come first,
        // under a parent that does not exist yet.
        QTest::newRow("a category under a younger parent")
            << C{{50, {"CreateCategory", "c1", "#root", "Parent"}},
                 {40, {"CreateCategory", "c2", "c1", "Child"}},
                 {10, backlog},
                 {60, {"CreateWorkitem", "w", "b", "Write", "c2"}}};
        QTest::newRow("a work item completed before it was created")
            << C{{10, backlog}, {20, item}, {15, {"CompleteWorkitem", "w", "finished"}}};
    }
    void times_that_run_backwards_compress_to_the_same_tree() {
        QFETCH(DatedCommands, commands);
        FileLogFixture f(t0(7200));
        QStringList lines{opening()};
        qint64 seq = 2;
        // Sequence numbers keep rising while the seconds may fall, so the dates are the only thing
        // out of order.
        for (const auto& [seconds, command] : commands) {
            const QString user =
                command.first() == u"CreateUser" ? command.last() : LOCAL_USER_IDENTITY;
            QStringList params = command.mid(1);
            if (command.first() == u"CreateUser")
                params.removeLast();
            lines << line(seq++, seconds, command.first(), params, user);
        }
        // History for compression to drop, so that it rewrites the file.
        lines << line(seq++, 1000, "CreateBacklog", {"pad", "Pad"});
        // Dated 1000 to 1005, after the commands of the rows, the latest of which is at 300, so
        // the padding does not change the disorder under test.
        for (int i = 0; i < 5; ++i)
            lines << line(seq++, 1001 + i, "RenameBacklog", {"pad", QString::number(i)});
        f.write_lines(lines);
        // Set before the first start, so a row that would not replay strictly by itself fails here
        // and is not blamed on compression.
        f.rules("False", "False");
        auto source = f.started();
        const QStringList before = tree_lines(*source->get_data(), TreeDetail::Full);

        QStringList report;
        try {
            report = source->compress();
        } catch (const RewriteRefusedError& e) {
            // A refusal is a failure here: its message tells which row could not be rebuilt, and
            // why.
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY2(report.size() == 3, qPrintable(report.join(u'\n')));
        auto again = f.started();
        QCOMPARE(tree_lines(*again->get_data(), TreeDetail::Full), before);
    }

    void encrypted_data_stays_encrypted() {
        FileLogFixture f;
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        // The setting is turned on and the cryptograph replaced before the source is made, so that
        // the source works with this one.
        f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        f.write_lines({opening()});
        auto source = f.started();
        // Four renames of the user and one new backlog make six lines with the opening one. Two
        // commands can carry all of it, the user under its last name and the backlog, as the count
        // of lines below expects.
        for (int i = 0; i < 4; ++i)
            source->execute<RenameUserStrategy>({LOCAL_USER_IDENTITY, QString::number(i)}, true,
                                                t0(10 + i));
        source->execute<CreateBacklogStrategy>({"b1", "Secret"});
        QVERIFY(!f.read().contains("Secret"));
        // The opening line, written in clear text before, is encrypted as well.
        QCOMPARE(source->compress().size(), 4);
        QVERIFY(!f.read().contains("Secret"));
        const QStringList lines = f.read_lines();
        // A leading '+' marks an encrypted line. The test on the size comes first, so the two
        // lines are not read if there are fewer.
        QVERIFY(lines.size() == 2 && lines[0].startsWith(u'+') && lines[1].startsWith(u'+'));
        auto again = f.started();
        QCOMPARE(user_dump(*again), user_dump(*source));
    }

    // Encryption turned on over a file that is already as short as it gets: Compress still
    // rewrites it, so that the lines written before are encrypted too.
    void lines_in_clear_text_are_encrypted_though_nothing_is_saved() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "b1", "Secret")});
        // Dumped from a source of its own while the file is still in clear text, to compare with
        // what is read back after encryption.
        const QString before = user_dump(*f.started());
        QCOMPARE(f.started()->compress(),
                 QStringList{"No changes were made - the data is already compressed"});
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        const QStringList report = f.started()->compress();
        // With nothing saved there is no line about fewer strategies, and the count of encrypted
        // lines takes its place at the front. Two are counted: the opening line and the backlog.
        QVERIFY2(report.size() == 3 && report.first() == "Encrypted 2 line(s) that were in clear "
                                                         "text",
                 qPrintable(report.join(u'\n')));
        QVERIFY(!f.read().contains("Secret"));
        // The backup keeps them in clear text, and the report names it for the result window.
        const std::optional<QString> backup = clear_text_backup(report);
        // The second line of the report ends with the path of the backup, and clear_text_backup()
        // must give that very path. The first operand guards the optional before it is read.
        QVERIFY(backup && report[1].endsWith(*backup));
        QVERIFY(FileLogFixture::read(*backup).contains("Secret"));
        for (const QString& l : f.read_lines())
            QVERIFY2(l.startsWith(u'+'), qPrintable(l));
        QCOMPARE(user_dump(*f.started()), before);
        // Once encrypted, nothing is left to do.
        QCOMPARE(f.started()->compress(),
                 QStringList{"No changes were made - the data is already compressed"});
    }

    void encrypted_lines_are_written_in_clear_text_and_told_data() {
        QTest::addColumn<bool>("shorter");
        QTest::newRow("nothing saved") << false;
        QTest::newRow("shorter") << true;
    }
    // Encryption turned off over an encrypted file: Compress writes the encrypted lines back in
    // clear text, also when it would not make the file shorter, and its report says so.
    void encrypted_lines_are_written_in_clear_text_and_told() {
        QFETCH(bool, shorter);
        FileLogFixture f;
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        f.write_lines({opening()});
        auto source = f.started();
        source->execute<CreateBacklogStrategy>({"b1", "Secret"});
        // Three renames raise the encrypted lines from one to four. The opening line was written
        // in clear text and is not among them.
        if (shorter)
            for (int i = 0; i < 3; ++i)
                source->execute<RenameBacklogStrategy>({"b1", "Secret " + QString::number(i)});
        const QString before = user_dump(*source);
        QVERIFY(!f.read().contains("Secret"));
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "False"}});
        // The same cryptograph object follows the changed setting; it is not made anew. The lines
        // written before must still be readable through it although encryption is off.
        QVERIFY(!f.cryptograph->enabled());

        const QStringList report = f.started()->compress();
        // When the file also gets shorter, the saving is reported first and the decryption second,
        // giving four lines. Otherwise the decryption comes first, giving three.
        const QString told =
            QStringLiteral("Decrypted %1 line(s) that were encrypted").arg(shorter ? 4 : 1);
        QVERIFY2(report.size() == (shorter ? 4 : 3) && report[shorter ? 1 : 0] == told,
                 qPrintable(report.join(u'\n')));
        QVERIFY(!clear_text_backup(report));
        for (const QString& l : f.read_lines())
            QVERIFY2(!l.startsWith(u'+'), qPrintable(l));
        QVERIFY(f.read().contains("Secret"));
        QCOMPARE(user_dump(*f.started()), before);
        QCOMPARE(f.started()->compress(),
                 QStringList{"No changes were made - the data is already compressed"});
    }

    void savings_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("first_line");
        const QString o = opening();
        // Folding this rename into the creation of b2 saves one line of eight, which is 12.5%.
        const QString rename = line(8, 80, "RenameBacklog", {"b2", "B2"});
        QTest::newRow("8 valid, 7 commands: 12.5 rounds to 12")
            << QStringList{o,
                           backlog_line(2, "b1"),
                           backlog_line(3, "b2"),
                           backlog_line(4, "b3"),
                           backlog_line(5, "b4"),
                           backlog_line(6, "b5"),
                           backlog_line(7, "b6"),
                           rename}
            << "The compressed file contains 12% fewer strategies";
        // Three of the eight lines are blank and the five commands are all needed, so 3/8 or 37.5%
        // is saved. Both rows lie exactly on a half and go to the even neighbour, 12 and 38;
        // rounding halves up would give 13 in the first row.
        QTest::newRow("blank lines count: 5 of 8 kept, 37.5 rounds to 38")
            << QStringList{o,
                           "",
                           backlog_line(2, "b1"),
                           "",
                           backlog_line(3, "b2"),
                           "",
                           backlog_line(4, "b3"),
                           backlog_line(5, "b4")}
            << "The compressed file contains 38% fewer strategies";
    }
    void savings() {
        QFETCH(QStringList, lines);
        QFETCH(QString, first_line);
        FileLogFixture f;
        f.write_lines(lines);
        auto source = f.started();
        const QStringList report = source->compress();
        QCOMPARE(report.first(), first_line);
        // Blank lines are not carried over into the new file.
        QVERIFY(!f.read_lines().contains(QString()));
    }

    void nothing_to_gain_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lines");
        // A file of 0 bytes gets its opening line at the start, as a missing one does.
        QTest::newRow("empty file") << QByteArray() << 1;
        QTest::newRow("already minimal")
            << (opening() + "\n" + backlog_line(2, "b1") + "\n").toUtf8() << 2;
    }
    void nothing_to_gain() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, lines);
        FileLogFixture f;
        f.write(bytes);
        auto source = f.started();
        // Read after the start and not before it, because the start itself writes the opening line
        // into an empty file. From here on the bytes must stay the same.
        const QByteArray started = f.read();
        QCOMPARE(started.count('\n'), lines);
        QCOMPARE(source->compress(),
                 QStringList({"No changes were made - the data is already compressed"}));
        QCOMPARE(f.read(), started);
        // The data file is alone in its folder: a compression with nothing to do leaves neither a
        // backup nor a new file.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 1);
    }

    void refusals_data() {
        // `lines` is what the source starts on; `appended_later` is added behind its back, after
        // the start. `strict` and `follows` choose the settings for the row, and `message_start`
        // is how the refusal must begin.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("appended_later");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<QString>("message_start");
        const QString o = opening();
        // Numbered 4, which leaves 3 for the unreadable line before it in the first two rows. The
        // rows that need no such gap write their own rename with number 3.
        const QString rename = line(4, 40, "RenameBacklog", {"b1", "X"});
        QTest::newRow("an encrypted line while encryption cannot be read")
            << QStringList{o, backlog_line(2, "b1"), "+gAAAAABnot-a-token", rename} << QStringList{}
            << false << false
            << "Cannot compress the data: none of the encrypted lines (1) of the data file could "
               "be decrypted: the data file is encrypted, but encryption cannot be read now";
        QTest::newRow("a line skipped at start")
            << QStringList{o, backlog_line(2, "b1"), "garbage", rename} << QStringList{} << false
            << false << "Cannot compress the data: 1 line(s) of the data file could not be read";
        QTest::newRow("lines appended since the start")
            << QStringList{o, backlog_line(2, "b1"), rename}
            << QStringList{line(5, 50, "RenameBacklog", {"b1", "Y"})} << false << false
            << "Cannot compress the data: the data file holds changes that were not loaded";
        // Read from the file, they are not the program's fault: the user repairs the file.
        QTest::newRow("a file that no longer loads")
            << QStringList{o, backlog_line(2, "b1"), line(3, 30, "RenameBacklog", {"b1", "X"})}
            << QStringList{"garbage"} << true << false
            << "Cannot compress the data: the data file does not load (";
        // Another program's line, taken up while following the file, that could not be applied:
        // the start counted nothing, and the compressed data would lack it.
        QTest::newRow("another program's line that cannot be applied")
            << QStringList{o, backlog_line(2, "b1"), line(3, 30, "RenameBacklog", {"b1", "X"})}
            << QStringList{line(4, 40, "RenameBacklog", {"zz", "Y"}), backlog_line(5, "b2")}
            << false << true
            << "Cannot compress the data: 1 line(s) of the data file could not be read";
    }
    // Compression that would drop data writes nothing, and says what to do instead.
    void refusals() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, appended_later);
        QFETCH(bool, strict);
        QFETCH(bool, follows);
        QFETCH(QString, message_start);
        FileLogFixture f;
        if (strict)
            f.rules("False", "False");
        if (follows)
            f.settings->set({{S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("True")}});
        f.write_lines(lines);
        // A watcher that the test fires by hand, so a change to the file is noticed at a known
        // moment and not when the system reports it.
        const auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        // Writes the whole file again with the later lines at its end. Rows that append nothing
        // get the same content back.
        f.write_lines(lines + appended_later);
        if (follows) {
            watcher->fire(f.path);
            QCOMPARE(source->get_last_sequence(), 5);
        }
        const QByteArray before = f.read();
        try {
            source->compress();
            QFAIL("no error");
        } catch (const RewriteRefusedError& e) {
            QVERIFY2(e.message().startsWith(message_start), qPrintable(e.message()));
            // Reads as "if the expected start says `could not be read`, the message must also
            // advise a repair". That holds for the skipped line and for the other program's line;
            // the encrypted row says "cannot be read now" and so does not ask for the advice.
            QVERIFY(e.message().contains("Repair the data file first") ||
                    !message_start.contains("could not be read"));
            QVERIFY(e.message().endsWith("The data file was not changed."));
        }
        QCOMPARE(f.read(), before);
        // A refusal comes before anything is written: no backup and no half-made file stands
        // beside the data file.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 1);
    }

    void leftovers_of_killed_rewrites_data() {
        QTest::addColumn<bool>("repair");
        QTest::newRow("compress") << false;
        QTest::newRow("repair") << true;
    }
    // A rewrite killed half-way leaves its new file beside the data file. The next compression
    // or repair removes it once it is over an hour old, and says so; a younger one may be
    // another program's rewrite in progress, and stays, as does any other name.
    void leftovers_of_killed_rewrites() {
        QFETCH(bool, repair);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "b1")});
        // The number at the end of a leftover's name is a time in milliseconds. The ages below are
        // reckoned from t0(3600), so this must agree with the time the fixture starts with when
        // none is given.
        const qint64 now_ms = t0(3600).microseconds() / 1000;
        // One millisecond over an hour old, the smallest age that is removed.
        const QString old_one = f.path + "-new-" + QString::number(now_ms - 3600 * 1000 - 1);
        // Names on the far side of the rule: exactly an hour old, a minute in the future, an
        // ending that is not a number, a backup, and a leftover of a different data file.
        const QStringList kept{f.path + "-new-" + QString::number(now_ms - 3600 * 1000),
                               f.path + "-new-" + QString::number(now_ms + 60 * 1000),
                               f.path + "-new-12ab", f.path + "-backup-1",
                               f.dir.filePath("other.txt-new-1")};
        for (const QString& name : kept + QStringList{old_one}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("part of a rewrite\n");
        }
        auto source = f.started();
        // repair() returns its report as the first half of a pair, compress() returns it directly;
        // the checks that follow are the same for both.
        const QStringList report = repair ? source->repair().first : source->compress();
        QCOMPARE(report.first(),
                 QStringLiteral("Removed %1, the unfinished new file of a rewrite of the data "
                                "file that was interrupted more than an hour ago")
                     .arg(QDir::toNativeSeparators(old_one)));
        // Removing a leftover is not a change to the data: after the line about the removal the
        // report still says that none was made.
        QVERIFY(report.last().startsWith("No changes were made"));
        QVERIFY(!QFileInfo::exists(old_one));
        for (const QString& name : kept)
            QVERIFY2(QFileInfo::exists(name), qPrintable(name));
        // Nothing left to remove: nothing said.
        const QStringList again = repair ? source->repair().first : source->compress();
        QVERIFY(!again.first().startsWith("Removed"));
    }

    void refused_after_a_failed_start() {
        FileLogFixture f;
        f.rules("False", "False");
        f.write_lines({opening(), "garbage"});
        // Taken from source() and not from started(), because the start is expected to throw and
        // must do so inside the check. Under the strict rules the unreadable line makes it fail,
        // and compress() then refuses to work on a source that never loaded.
        auto source = f.source();
        QVERIFY_THROWS_EXCEPTION(Error, source->start());
        QVERIFY_THROWS_EXCEPTION(SourceFailedError, source->compress());
    }

    void failed_rewrite_keeps_the_file() {
        FileLogFixture f;
        // The rename gives compression something to drop; with nothing to gain no file would be
        // renamed and no error could arise.
        f.write_lines(
            {opening(), backlog_line(2, "b1"), line(3, 30, "RenameBacklog", {"b1", "X"})});
        const QByteArray before = f.read();
        auto ops = std::make_shared<FaultyOps>();
        auto source = f.started(nullptr, ops);
        // Switched on only after the start, so that the failure strikes the rewrite alone. The new
        // content goes to a separate file first, so a failed rename leaves the data file with its
        // old bytes.
        ops->fail_rename = true;
        QVERIFY_THROWS_EXCEPTION(IoError, source->compress());
        QCOMPARE(f.read(), before);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file is included
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstFileCompression)
#include "tst_file_compression.moc"
