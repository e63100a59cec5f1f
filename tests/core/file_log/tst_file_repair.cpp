/*
 * Repairs small file logs written on the spot and checks the report, the backup and the bytes left
 * on disk. Data rows hold the log together with the report or error message it must give; the
 * matching test writes the log through its fixture, builds a source on it and calls repair() or
 * repair_after_import(). Reports are compared as whole lists in most cases, so an extra or missing
 * line fails, and readable() first masks the parts that differ between runs. The import case
 * depends on order: the end of the log has to be read before the imported lines are written.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Without a time the command gets ten seconds per number, so backlog(4, "b2") is at 40 and lines
// written in number order are in time order too. Any negative time means "not given". The name is
// the uid in capitals.
QString backlog(qint64 seq, const QString& uid, double seconds = -1) {
    return line(seq, seconds < 0 ? 10.0 * double(seq) : seconds, QStringLiteral("CreateBacklog"),
                {uid, uid.toUpper()});
}

/// The report with the data file's path, the backup's path and new uids made readable.
QStringList readable(QStringList report, const QString& path) {
    // Matches full lower-case uuids only, so short uids such as b1 stay readable in the expected
    // reports.
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    // Anchored to the end of the entry, where the backup's path stands in the report.
    static const QRegularExpression backup(QStringLiteral("-backup-\\d+$"));
    for (QString& l : report) {
        l.replace(uuid, QStringLiteral("<uid>"));
        l.replace(backup, QStringLiteral("-backup-<stamp>"));
        // The backup's path starts with the data file's path, so this one replacement serves both
        // lines of kRewritten.
        l.replace(path, QStringLiteral("<path>"));
    }
    return report;
}

// Closes the report of a repair that changed something. Rows without a change leave it out, and as
// the whole list is compared, they also assert that no backup was announced.
const QStringList kRewritten{"Created backup file <path>-backup-<stamp>",
                             "Overwritten original file <path>"};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. Each run builds
// its own FileLogFixture, so no row sees the file of another.
class TstFileRepair : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reports_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("report");
        // Decides which half of reports() checks the row: the file left untouched, or a backup
        // plus a file that replays.
        QTest::addColumn<bool>("rewritten");

        // Takes number 1, so the commands that follow it in a row start at 2 unless the row wants
        // a gap.
        const QString o = opening();
        // Ends every line with a newline, the last one included, so that results can be joined to
        // each other or to raw bytes.
        auto lines = [](const QStringList& l) {
            QByteArray out;
            for (const QString& x : l)
                out += x.toUtf8() + '\n';
            return out;
        };
        // Renumbering and the trial replay are reported even when they change nothing.
        QTest::newRow("a sound log") << lines({o, backlog(2, "b1"), backlog(3, "b2")})
                                     << QStringList{"Renumbered strategies up to 3",
                                                    "Tested successfully", "No changes were made"}
                                     << false;
        // Numbering goes on from the first command's number, not from 1: 5, 6, 7 is already sound.
        QTest::newRow("the first number stays")
            << lines({opening(5), backlog(6, "b1"), backlog(7, "b2")})
            << QStringList{"Renumbered strategies up to 7", "Tested successfully",
                           "No changes were made"}
            << false;
        // Neither line counts as a change, and as the file isn't rewritten, both are still in it
        // afterwards.
        QTest::newRow("blank and comment lines alone change nothing")
            << lines({o, "", "# note", backlog(2, "b1")})
            << QStringList{"Renumbered strategies up to 2", "Tested successfully",
                           "No changes were made"}
            << false;
        // Only b2 changes, from 4 to 3, which makes the total 1.
        QTest::newRow("a gap is renumbered")
            << lines({o, backlog(2, "b1"), backlog(4, "b2")})
            << QStringList{"Renumbered strategies up to 3", "Tested successfully",
                           "Made 1 changes in total"} +
                   kRewritten
            << true;
        // The order follows the times: b2 at 40 goes before b1 at 50. The reordering counts as one
        // change, b2 going from 3 to 2 and b1 from 2 to 3 as two more.
        QTest::newRow("an earlier command moves ahead")
            << lines({o, backlog(2, "b1", 50), backlog(3, "b2", 40)})
            << QStringList{"Reordered strategies", "Renumbered strategies up to 3",
                           "Tested successfully", "Made 3 changes in total"} +
                   kRewritten
            << true;
        // Numbers don't decide the order. With both at 50 the file order holds and no reordering
        // is reported; b1 goes from 3 to 2 and b2 from 2 to 3, two changes.
        QTest::newRow("equal times keep the file order")
            << lines({o, backlog(3, "b1", 50), backlog(2, "b2", 50)})
            << QStringList{"Renumbered strategies up to 3", "Tested successfully",
                           "Made 2 changes in total"} +
                   kRewritten
            << true;
        // The number is the place in the file, not a command's own number. With the line gone b1
        // still fits as number 2, so the removal is the only change.
        QTest::newRow("an unreadable line is named by its number")
            << lines({o, "garbage", backlog(2, "b1")})
            << QStringList{"Skipped invalid strategy (Bad syntax: garbage) on line 2: garbage",
                           "Renumbered strategies up to 2", "Tested successfully",
                           "Made 1 changes in total"} +
                   kRewritten
            << true;
        // The byte e9 opens a longer UTF-8 sequence that the newline breaks off. It is added as
        // raw bytes because lines() encodes its text and could not produce it. The report shows
        // the byte escaped.
        QTest::newRow("bytes that are not UTF-8 are one bad line")
            << lines({o}) + QByteArray("2, caf\xe9\n") + lines({backlog(2, "b1")})
            << QStringList{"Skipped invalid strategy (Line 2 of the data file is not valid UTF-8: "
                           "2, caf\\xe9) on line 2: 2, caf\\xe9",
                           "Renumbered strategies up to 2", "Tested successfully",
                           "Made 1 changes in total"} +
                   kRewritten
            << true;
        // The backlog b9 has to come before the work item that names it, so it takes number 2 and
        // the work item moves to 3.
        QTest::newRow("a work item whose backlog was never created")
            << lines({o, line(2, 20, "CreateWorkitem", {"w1", "b9", "Task"})})
            << QStringList{"Created a missing backlog on first reference: b9",
                           "Renumbered strategies up to 3", "Tested successfully",
                           "Made 3 changes in total"} +
                   kRewritten
            << true;
        // Neither command names a backlog, so both missing work items share one new backlog, whose
        // generated uid is masked. The opening, that backlog, two created work items and the two
        // commands make six.
        QTest::newRow("work items never created go to one orphan backlog")
            << lines({o, line(2, 20, "RenameWorkitem", {"w1", "New"}),
                      line(3, 30, "AddPomodoro", {"w2", "1"})})
            << QStringList{"Created a backlog for orphan workitems: <uid>",
                           "Created a missing workitem on first reference: w1",
                           "Created a missing workitem on first reference: w2",
                           "Renumbered strategies up to 6",
                           "Tested successfully",
                           "Made 8 changes in total"} +
                   kRewritten
            << true;
        // All three skipped lines stood after b1, so nothing needs a new number and the total is
        // just the three removals.
        QTest::newRow("duplicates and deletions of what does not exist")
            << lines({o, backlog(2, "b1"), backlog(3, "b1"), line(4, 40, "DeleteBacklog", {"b7"}),
                      line(5, 50, "DeleteWorkitem", {"w7"})})
            << QStringList{"Skipped a duplicate backlog: b1",
                           "Skipped deletion of a non-existent backlog: b7",
                           "Skipped deletion of a non-existent workitem: w7",
                           "Renumbered strategies up to 2",
                           "Tested successfully",
                           "Made 3 changes in total"} +
                   kRewritten
            << true;
        // A copied line would add its pomodoro twice; it goes, as the confirmation promises.
        const QString item = line(3, 30, "CreateWorkitem", {"w1", "b1", "Task"});
        const QString pomodoro = line(4, 40, "AddPomodoro", {"w1", "1"});
        // The copy repeats number 4 as well, so once it is gone the numbers run from 1 to 5
        // without a gap and the removal is the only change.
        QTest::newRow("an exact copy of a line")
            << lines({o, backlog(2, "b1"), item, pomodoro, pomodoro, backlog(5, "b2")})
            << QStringList{"Skipped a duplicate line: line 5 is the same as line 4",
                           "Renumbered strategies up to 5", "Tested successfully",
                           "Made 1 changes in total"} +
                   kRewritten
            << true;
        // The second opening line goes like any other copy. Each copy is paired with the line
        // three places above it.
        QTest::newRow("a file merged into itself")
            << lines({o, backlog(2, "b1"), item, o, backlog(2, "b1"), item})
            << QStringList{"Skipped a duplicate line: line 4 is the same as line 1",
                           "Skipped a duplicate line: line 5 is the same as line 2",
                           "Skipped a duplicate line: line 6 is the same as line 3",
                           "Renumbered strategies up to 3",
                           "Tested successfully",
                           "Made 3 changes in total"} +
                   kRewritten
            << true;
        // The same command at another time, or under another number, is no copy.
        QTest::newRow("a repeated command is no copy")
            << lines({o, backlog(2, "b1"), item, pomodoro, line(5, 40, "AddPomodoro", {"w1", "1"}),
                      line(6, 41, "AddPomodoro", {"w1", "1"})})
            << QStringList{"Renumbered strategies up to 6", "Tested successfully",
                           "No changes were made"}
            << false;
        // The line reads well and fails only when replayed, so the report shows two rounds of
        // renumbering and testing. The removal and b2 going from 4 to 3 make two changes.
        QTest::newRow("a command that the replay refuses is removed")
            << lines({o, backlog(2, "b1"), line(3, 30, "StopTimer", {}), backlog(4, "b2")})
            << QStringList{"Renumbered strategies up to 4",
                           "Tested with an error: Cannot stop the timer at 3, because it is not "
                           "running. Removed failed strategy: StopTimerStrategy",
                           "Renumbered strategies up to 3", "Tested successfully",
                           "Made 2 changes in total"} +
                   kRewritten
            << true;
        // The System user exists in every tree without being created.
        QTest::newRow("a command of the System user")
            << lines({o, line(2, 20, "RenameUser", {LOCAL_USER_IDENTITY, "Renamed"},
                              "admin@local.host")})
            << QStringList{"Renumbered strategies up to 2", "Tested successfully",
                           "No changes were made"}
            << false;
        // The work item went to b2 before b1 was deleted: it still exists.
        QTest::newRow("a work item moved out of a backlog that is deleted later")
            << lines({o, backlog(2, "b1"), line(3, 30, "CreateWorkitem", {"w1", "b1", "Task"}),
                      backlog(4, "b2"), line(5, 50, "MoveWorkitem", {"w1", "b2"}),
                      line(6, 60, "DeleteBacklog", {"b1"}),
                      line(7, 70, "RenameWorkitem", {"w1", "Renamed"})})
            << QStringList{"Renumbered strategies up to 7", "Tested successfully",
                           "No changes were made"}
            << false;
        // The counterpart of the row above: w1 is in b2 when b2 is deleted and goes with it, so
        // the last line deletes something that no longer exists.
        QTest::newRow("a work item moved into a backlog that is deleted later")
            << lines({o, backlog(2, "b1"), line(3, 30, "CreateWorkitem", {"w1", "b1", "Task"}),
                      backlog(4, "b2"), line(5, 50, "MoveWorkitem", {"w1", "b2"}),
                      line(6, 60, "DeleteBacklog", {"b2"}), line(7, 70, "DeleteWorkitem", {"w1"})})
            << QStringList{"Skipped deletion of a non-existent workitem: w1",
                           "Renumbered strategies up to 6", "Tested successfully",
                           "Made 1 changes in total"} +
                   kRewritten
            << true;
    }
    void reports() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, report);
        QFETCH(bool, rewritten);
        FileLogFixture f;
        f.write(bytes);
        auto source = f.source();
        const auto [log, backup] = source->repair();
        QCOMPARE(readable(log, f.path), report);
        // A backup is returned exactly when the file was rewritten.
        QCOMPARE(backup.has_value(), rewritten);
        if (!rewritten) {
            QCOMPARE(f.read(), bytes);
            return;
        }
        // The backup holds the log byte for byte as it was before the repair, bad lines included.
        QCOMPARE(FileLogFixture::read(*backup), bytes);
        // The repaired file replays without any error.
        f.rules("False", "False");
        auto again = f.started();
        QCOMPARE(again->get_state(), SourceState::Ready);
    }

    // In an encrypted file a copied line is the same token; the same command encrypted again
    // is another token, and its plain form another text: all three are the same line.
    void copies_of_an_encrypted_line_are_dropped() {
        FileLogFixture f;
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"},
                               {S::SOURCE_ENCRYPTION_KEY, "a passphrase"}});
        // Built from the settings, so the key has to be set first.
        f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        {
            auto writer = f.started();
            writer->execute<CreateBacklogStrategy>({"b1", "Inbox"});
            writer->execute<CreateWorkitemStrategy>({"w1", "b1", "Task"});
            writer->execute<AddPomodoroStrategy>({"w1", "1"});
        }
        // The opening line is at index 0 and the three commands follow, so index 3 is the added
        // pomodoro.
        const QList<QByteArray> written = f.read().split('\n');
        const QByteArray added = written.at(3);
        QVERIFY(added.startsWith("+"));
        // The leading plus marks an encrypted line and is not part of the token.
        const QString plain = f.cryptograph->decrypt(QString::fromLatin1(added.mid(1)));
        const QString again = u'+' + f.cryptograph->encrypt(plain);
        // A Fernet token carries a random vector, so the same text encrypts differently each time.
        // Without this difference the second copy would only repeat the first case.
        QVERIFY(again.toLatin1() != added);
        f.write(f.read() + added + '\n' + again.toLatin1() + '\n' + plain.toUtf8() + '\n');

        const auto [log, backup] = f.source()->repair();
        QVERIFY(backup);
        QCOMPARE(log.mid(0, 3),
                 (QStringList{"Skipped a duplicate line: line 5 is the same as line 4",
                              "Skipped a duplicate line: line 6 is the same as line 4",
                              "Skipped a duplicate line: line 7 is the same as line 4"}));
        const auto repaired = f.started();
        // Any copy that survived would have added its pomodoro again.
        QCOMPARE(repaired->find_workitem("w1")->size(), 1);
        QCOMPARE(f.read().count('\n'), 4);
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message_start");
        // The opening line is readable, yet the repair refuses as a whole rather than drop the
        // encrypted line as a bad one.
        QTest::newRow("an encrypted line while encryption cannot be read")
            << (opening() + "\n+gAAAAABnot-a-token\n").toUtf8()
            << "Cannot repair the data: none of the encrypted lines (1) of the data file could "
               "be decrypted: the data file is encrypted, but encryption cannot be read now";
        QTest::newRow("an empty file")
            << QByteArray() << "Cannot repair the data file: it holds no command";
        QTest::newRow("comments only")
            << QByteArray("# one\n\n") << "Cannot repair the data file: it holds no command";
    }
    // A refusal must come before anything is touched: same bytes, no backup beside the file, and
    // the watcher still attached to the source.
    void refusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message_start);
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write(bytes);
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.source(watcher);
        try {
            source->repair();
            QFAIL("no error");
        } catch (const RewriteRefusedError& e) { // a box that says why, not the bug report
            QVERIFY2(e.message().startsWith(message_start), qPrintable(e.message()));
        }
        QCOMPARE(f.read(), bytes);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 1);
        QCOMPARE(source->get_watcher(), std::shared_ptr<AbstractFilesystemWatcher>(watcher));
    }

    // After an import, the lines that the data file held before it are the user's own: the
    // clean-up renumbers and reorders but never leaves one out. Where it would, it stops, and
    // the file stays as the import wrote it; imported lines that fail still go.
    void the_clean_up_after_an_import_keeps_every_earlier_line_data() {
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QString>("stopped"); // how the stop begins, or empty

        // The user's own log, in time order, with a timer started at 1000. The imported lines are
        // placed before or after that moment to decide which side fails.
        const QStringList running{opening(), backlog(2, "b1"),
                                  line(3, 30, "CreateWorkitem", {"w1", "b1", "Task"}),
                                  line(4, 40, "AddPomodoro", {"w1", "2"}),
                                  line(5, 1000, "StartTimer", {"w1", "1500", "300"})};
        // %1 is the line's place in the file as the import left it, %2 the start of the reason.
        // The text stays open after it because only the beginning is compared.
        const QString left_out = QStringLiteral("The clean-up after the import stopped: it would "
                                                "have left out line %1 of the data file, which "
                                                "was there before the import (%2");
        QTest::newRow("an earlier timer run makes an own start fail")
            << running << QStringList{line(6, 500, "StartTimer", {"w1", "1500", "300"})}
            << left_out.arg(5).arg(
                   "Cannot start timer at 6 for workitem w1, because it is already running");
        // At 5 seconds the imported creation comes before the own one at 20, so the own line
        // becomes the duplicate.
        QTest::newRow("an earlier creation makes an own one a duplicate")
            << running << QStringList{line(6, 5, "CreateBacklog", {"b1", "Imported"})}
            << left_out.arg(2).arg("Skipped a duplicate backlog: b1");
        // repair() would skip such a line and go on; here it belongs to the user, so the clean-up
        // stops.
        QTest::newRow("an own line that cannot be read")
            << QStringList{opening(), "garbage", backlog(2, "b1")} << QStringList{backlog(3, "b2")}
            << left_out.arg(2).arg("Bad syntax: garbage");
        // At 600 no timer runs yet, as the own start is at 1000, so the imported stop is refused
        // and dropped.
        QTest::newRow("an imported line that fails goes")
            << running << QStringList{line(6, 600, "StopTimer", {})} << QString();
        QTest::newRow("an imported copy of an own line goes")
            << running << QStringList{running[1]} << QString();
    }
    void the_clean_up_after_an_import_keeps_every_earlier_line() {
        QFETCH(QStringList, own);
        QFETCH(QStringList, imported);
        QFETCH(QString, stopped);
        FileLogFixture f;
        f.write_lines(own);
        auto source = f.source();
        // Has to be read while the file holds only the own lines. The second write begins with the
        // same lines, so this end still parts them from the imported ones.
        const qint64 log_end = source->get_log_end();
        f.write_lines(own + imported);
        const QByteArray written = f.read();
        if (!stopped.isEmpty()) {
            try {
                source->repair_after_import(log_end, {});
                QFAIL("no stop");
            } catch (const CleanUpStoppedError& e) {
                QVERIFY2(e.message().startsWith(stopped), qPrintable(e.message()));
            }
            // Stopping leaves the file as the import wrote it, with no backup next to it.
            QCOMPARE(f.read(), written);
            QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 1);
            return;
        }
        const auto [log, backup] = source->repair_after_import(log_end, {});
        QVERIFY(backup);
        // Every own command is there, whatever its number now.
        QStringList commands;
        // Cuts off the number before the first comma, since renumbering may change it. The piece
        // after the last newline is empty and adds one empty entry.
        for (const QByteArray& l : f.read().split('\n'))
            commands << QString::fromUtf8(l.mid(l.indexOf(',')));
        for (const QString& l : own)
            QVERIFY2(commands.contains(l.mid(l.indexOf(u','))), qPrintable(l));
        // Less that empty entry, the count equals the own lines.
        QCOMPARE(commands.size() - 1, own.size()); // the imported lines went
    }

    void the_watcher_is_set_aside_and_back() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        // The gap before 4 makes the repair rewrite the file, which a sound log would not.
        f.write_lines({opening(), backlog(2, "b1"), backlog(4, "b2")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.source(watcher);
        // Forgets what was recorded while the source was built, so only calls made during the
        // repair count.
        watcher->calls.clear();
        source->repair();
        QVERIFY(watcher->calls.isEmpty()); // trial clones never watch
        QCOMPARE(source->get_watcher(), std::shared_ptr<AbstractFilesystemWatcher>(watcher));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstFileRepair)
#include "tst_file_repair.moc"
