/*
 * Tests a file-backed event source by running it on data files in a temporary folder. A typical
 * test sets the rules and settings, writes the file, starts a source, and then compares the
 * replayed tree, the last sequence number, the file's bytes, the events and the captured warnings.
 * Changes to the file are reported by hand: the test rewrites it and calls fire() on a
 * FakeWatcher, so nothing depends on timing. Disk faults and races come from the file operations
 * object handed to the source. Settings must be in place before the source is built, and a
 * LogCapture or Recorder before the step it observes.
 */
#include "lw/core/file_log/file_event_source.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

using namespace lw;
using namespace lw::test;

namespace {

QStringList processing_warnings(const LogCapture& capture) {
    QStringList out;
    for (const QString& m : capture.messages())
        if (m.startsWith(QStringLiteral("Error processing ")))
            out << m;
    return out;
}

// The ending goes after the last line too, so the result always holds whole lines; an empty list
// gives no bytes. Tests that need a torn last line or bytes that are not UTF-8 add them to the
// result as raw bytes, because everything passed in here is encoded as UTF-8.
QByteArray join(const QStringList& lines, const QByteArray& end = "\n") {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + end;
    return out;
}

/// Adds the line at the end of the file, as another program on the same file does.
void append_line(const QString& path, const QString& text) {
    QFile file(path);
    // The file object closes when the function returns, which flushes its buffer, so whoever reads
    // the file next finds the line there.
    if (!file.open(QIODevice::Append) || file.write(text.toUtf8() + '\n') < 0)
        throw std::runtime_error("cannot append to the data file");
}

/// The numbers of the data file's lines, in file order.
QList<qint64> line_numbers(const FileLogFixture& f) {
    QList<qint64> out;
    // Takes the text before the first comma: "3, ..." gives 3. A line that does not begin with a
    // number gives 0, so a blank or garbled line shows up in the comparison instead of being
    // skipped.
    for (const QString& l : f.read_lines())
        out << l.section(u',', 0, 0).toLongLong();
    return out;
}

/// File operations under which another program appends its line just before this one's: both
/// read the file, then both write.
class InterleavingOps : public DataFileOps {
public:
    // Empty means that appends go undisturbed. Set it after the source has started and before the
    // command that is to race.
    QString foreign_line;

    std::unique_ptr<QIODevice> open_append(const QString& path) override {
        // The exchange empties the field before the line is written, so one setting disturbs one
        // append only. The foreign line lands before this program's file is opened for appending,
        // and this program's own line therefore follows it.
        if (!foreign_line.isEmpty())
            append_line(path, std::exchange(foreign_line, QString()));
        return DataFileOps::open_append(path);
    }
};

/// A watching source on a file of two lines whose command "Mine" went in just after the line
/// "Theirs" of another program, both under the number 3: both read the file, then both wrote.
struct SameNumberRace {
    // The settings and the file come first, because the source is built from them. The foreign
    // line is set only after the start, so that it meets the append of "Mine". The source has read
    // up to 2 and gives its command 3, the foreign line carries 3 as well, and the file ends up
    // numbered 1, 2, 3, 3.
    explicit SameNumberRace(const QString& ignore_invalid_sequence = QStringLiteral("True")) {
        f.rules("True", ignore_invalid_sequence);
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        source = f.started(watcher, ops);
        ops->foreign_line = backlog_line(3, "t", "Theirs");
        source->execute<CreateBacklogStrategy>({"m", "Mine"});
    }

    // The members are initialised before the constructor's body runs, so the watcher and the
    // operations exist when the source is started. They are destroyed in reverse order: the source
    // is let go first and the fixture with its file last.
    FileLogFixture f;
    std::shared_ptr<FakeWatcher> watcher = std::make_shared<FakeWatcher>();
    std::shared_ptr<InterleavingOps> ops = std::make_shared<InterleavingOps>();
    std::shared_ptr<FileEventSource> source;
};

} // namespace

// QtTest runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The class has no fields: every test builds its own fixture, directly or through
// SameNumberRace, so no test depends on what another left behind.
class TstFileEventSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row streams its values in the order of the columns, and the types must match them
    // exactly, hence the qint64 casts. An empty "failure" means that the start must succeed.
    // "warnings" counts only lines that were passed over with a warning; an error that ends the
    // replay is thrown and not counted.
    void replay_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ignore_errors");
        QTest::addColumn<QString>("ignore_sequence");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<qint64>("last_seq");
        QTest::addColumn<QString>("names");
        QTest::addColumn<int>("warnings");

        const QString o = opening();
        QTest::newRow("numbered from 1, strict")
            << join({o, backlog_line(2, "a"), backlog_line(3, "b")}) << "False"
            << "False"
            << "" << qint64(3) << "A,B" << 0;
        // The first command may carry any number; the strict check begins with the second one,
        // which has to be 8 here.
        QTest::newRow("first number 7 then 8, strict")
            << join({opening(7), backlog_line(8, "a")}) << "False"
            << "False"
            << "" << qint64(8) << "A" << 0;
        QTest::newRow("one command numbered 7") << join({opening(7)}) << "True"
                                                << "True"
                                                << "" << qint64(7) << "" << 0;
        // A refused number does not move the counter: 4 is refused after 2, and 5 is then compared
        // with 2 again and refused too. That makes two warnings and a last number of 2.
        QTest::newRow("gap 1 2 4 5, strict, errors ignored")
            << join({o, backlog_line(2, "a"), backlog_line(4, "b"), backlog_line(5, "c")}) << "True"
            << "False"
            << "" << qint64(2) << "A" << 2;
        // The same gap ends the replay when errors are not ignored. What ran before it stays in
        // the tree, so A is there and the last number is 2.
        QTest::newRow("gap, strict, errors not ignored")
            << join({o, backlog_line(2, "a"), backlog_line(4, "b")}) << "False"
            << "False"
            << "Strategies must go in sequence. Received 4 after 2. To attempt a repair go to "
               "Settings > Connection > Repair."
            << qint64(2) << "A" << 0;
        // With sequences ignored the counter jumps to whatever number was read, from 2 to 4 and
        // then to 9.
        QTest::newRow("gap, sequences ignored")
            << join({o, backlog_line(2, "a"), backlog_line(4, "b"), backlog_line(9, "c")})
            << "False"
            << "True"
            << "" << qint64(9) << "A,B,C" << 0;
        // Blank lines, lines of spaces and lines beginning with "#" take no number and cause no
        // warning, even under the strict rules. The opening command is thus still the first one,
        // and its 3 sets the start.
        QTest::newRow("blank and comment lines")
            << join({"", "# a comment", "   ", opening(3), "", backlog_line(4, "a"), "#"})
            << "False"
            << "False"
            << "" << qint64(4) << "A" << 0;
        QTest::newRow("CR LF") << join({o, backlog_line(2, "a")}, "\r\n") << "False"
                               << "False"
                               << "" << qint64(2) << "A" << 0;
        QTest::newRow("CR") << join({o, backlog_line(2, "a")}, "\r") << "False"
                            << "False"
                            << "" << qint64(2) << "A" << 0;
        // A line that cannot be parsed yields no number, so it does not set the start of the
        // sequence. The opening command's 5 does, and 6 follows it properly.
        QTest::newRow("unreadable first line ignored, the next counts as first")
            << join({"garbage", opening(5), backlog_line(6, "a")}) << "True"
            << "False"
            << "" << qint64(6) << "A" << 1;
        // Here the first line parses but its command fails when executed, as it comes before the
        // opening one. Its number 1 has been taken all the same, so 2 and 3 follow in sequence.
        // Compare the row above, where the first line had no readable number.
        QTest::newRow("refusing first command still counts")
            << join({backlog_line(1, "a"), opening(2), backlog_line(3, "b")}) << "True"
            << "False"
            << "" << qint64(3) << "B" << 1;
        // The line has no number, so the counter stays at the 1 of the opening command.
        QTest::newRow("bad syntax, errors not ignored")
            << join({o, "garbage"}) << "False"
            << "False"
            << "Bad syntax: garbage" << qint64(1) << "" << 0;
        QTest::newRow("unknown command ignored")
            << join({o, line(2, 5, "Teleport", {"x", "y"}), backlog_line(3, "a")}) << "True"
            << "True"
            << "" << qint64(3) << "A" << 1;
        // The byte 0xE9 starts a sequence of several bytes in UTF-8, and the line break after it
        // cannot continue one. The raw bytes are added outside join(), which would have encoded
        // them properly. Only this line is lost; the one after it is still read.
        QTest::newRow("not UTF-8, errors ignored")
            << join({o}) + QByteArray("2, caf\xe9\n") + join({backlog_line(3, "a")}) << "True"
            << "True"
            << "" << qint64(3) << "A" << 1;
        // The message counts lines as they stand in the file and shows the offending byte as an
        // escape, so that the text itself remains printable.
        QTest::newRow("not UTF-8, errors not ignored")
            << join({o}) + QByteArray("2, caf\xe9\n") << "False"
            << "False"
            << "Line 2 of the data file is not valid UTF-8: 2, caf\\xe9" << qint64(1) << "" << 0;
        // The third line is cut after 30 characters and has no line break. Such a tail counts as
        // not yet written: it is neither executed nor reported, even though errors are not
        // ignored, and the start succeeds with 2 as the last number.
        QTest::newRow("torn last line, errors not ignored")
            << join({o, backlog_line(2, "a")}) + backlog_line(3, "b").left(30).toUtf8() << "False"
            << "False"
            << "" << qint64(2) << "A" << 0;
        // Not a file of 0 bytes (that one is created anew, below): any content is replayed as
        // it stands.
        QTest::newRow("a blank line only") << QByteArray("\n") << "False"
                                           << "False"
                                           << "" << qint64(0) << "no user" << 0;
    }
    // Runs each row through one start and checks both outcomes in the same body. The error text is
    // compared first, because a wrong outcome there explains the failures that would follow.
    void replay() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ignore_errors);
        QFETCH(QString, ignore_sequence);
        QFETCH(QString, failure);
        QFETCH(qint64, last_seq);
        QFETCH(QString, names);
        QFETCH(int, warnings);
        FileLogFixture f;
        f.rules(ignore_errors, ignore_sequence);
        f.write(bytes);
        auto source = f.source();
        Recorder rec;
        // The handler has to be attached before the start, as both events are sent from within it.
        // They arrive although the replay is muted by default.
        source->on(QStringLiteral("Source*"), rec.handler());
        LogCapture capture(LogLevel::Warning);
        QString error;
        try {
            source->start();
        } catch (const Error& e) {
            // The text stays empty when the start succeeds, so a single comparison covers success
            // and failure. An exception of a type outside Error is not caught and fails the test.
            error = e.message();
        }
        QCOMPARE(error, failure);
        QCOMPARE(source->get_last_sequence(), last_seq);
        QCOMPARE(backlog_names(*source), names);
        QCOMPARE(processing_warnings(capture).size(), warnings);
        if (failure.isEmpty()) {
            QCOMPARE(rec.events(), QStringList({events::SourceMessagesRequested,
                                                events::SourceMessagesProcessed}));
            QCOMPARE(source->get_state(), SourceState::Ready);
        } else {
            // A failed start has announced the replay but does not announce its end, so a listener
            // cannot take a half-loaded tree for a complete one.
            QCOMPARE(rec.events(), QStringList({events::SourceMessagesRequested}));
            QCOMPARE(source->get_state(), SourceState::Failed);
        }
        QCOMPARE(f.read(), bytes); // a replay never writes to an existing file
    }

    // The file uses CR LF, yet the quoted text must not carry the CR. The warning is one log entry
    // of two lines, the second of them being the cause.
    void warning_names_the_line_as_read() {
        FileLogFixture f;
        f.write(join({opening(), "garbage"}, "\r\n"));
        LogCapture capture(LogLevel::Warning);
        f.started();
        QCOMPARE(processing_warnings(capture),
                 QStringList({"Error processing line 2: garbage (ignored)\nBad syntax: garbage"}));
    }

    // The rename names a backlog that does not exist, so the command parses and then fails on
    // execution. It is therefore already recorded as the last command, and its number 2 counts,
    // unlike a line of bad syntax. The failure ends the replay before the third line, and the
    // source remains muted, so later events do not reach listeners from a partly loaded tree.
    void failed_replay_stays_muted_and_names_the_command() {
        FileLogFixture f;
        f.rules("False", "True");
        const QString bad = line(2, 5, "RenameBacklog", {"nope", "X"});
        f.write(join({opening(), bad, backlog_line(3, "a")}));
        auto source = f.source();
        QVERIFY_THROWS_EXCEPTION(Error, source->start());
        QVERIFY(source->_is_muted());
        QCOMPARE(source->get_last_strategy()->get_name(), QStringLiteral("RenameBacklog"));
        QCOMPARE(source->get_last_sequence(), qint64(2));
    }

    // A file of 0 bytes is what a crash between the creation of the file and its first line
    // leaves; it is created anew, whole, as a missing one is.
    void missing_file_is_created_with_its_opening_command_data() {
        QTest::addColumn<bool>("empty_file");
        QTest::newRow("missing") << false;
        QTest::newRow("0 bytes") << true;
    }
    void missing_file_is_created_with_its_opening_command() {
        QFETCH(bool, empty_file);
        FileLogFixture f;
        f.path = f.dir.filePath("deep/er/data.txt");
        // Both the field and the setting have to change: the fixture's read and write helpers go
        // by f.path, and the source takes the file name from the settings.
        f.settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, f.path}});
        if (empty_file) {
            QVERIFY(QDir().mkpath(f.dir.filePath("deep/er")));
            f.write(QByteArray());
        }
        LogCapture capture(LogLevel::Info);
        auto source = f.started();
        QCOMPARE(f.read_lines().size(), 1);
        // A last line without its break is treated as half written, so without this ending the
        // opening command would be passed over at the next start.
        QVERIFY(f.read().endsWith('\n'));
        QVERIFY(capture.messages().contains("Created empty data file " + f.path));
        QCOMPARE(source->get_last_sequence(), qint64(1));
        QVERIFY(source->get_data()->contains(LOCAL_USER_IDENTITY));
        // Masks out the read bits for the group and for others and expects none of them to be set:
        // only the owner may read a newly created data file.
        QCOMPARE(QFile(f.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // A folder is made under the data file's own name. The start must name that path in its error
    // instead of creating or reading anything, and the error comes after the request event, so
    // this event is the only one recorded.
    void directory_in_place_of_the_file() {
        FileLogFixture f;
        QVERIFY(QDir().mkpath(f.path));
        auto source = f.source();
        Recorder rec;
        source->on(QStringLiteral("Source*"), rec.handler());
        try {
            source->start();
            QFAIL("no error");
        } catch (const IsADirectoryError& e) {
            QCOMPARE(e.message(), f.path + " is a directory. Expected a filename.");
        }
        QCOMPARE(rec.events(), QStringList({events::SourceMessagesRequested}));
    }

    // A data file that the system refuses at the start (whoever runs the test): the start
    // fails with the system's cause, and the failed source refuses every change, Compress and
    // Repair with that cause, the file's name and what to do, as a condition the user can end,
    // not a fault. Nothing waits for a writer of a pipe.
    void a_data_file_refused_by_the_system_is_a_condition_data() {
        // The kind selects how the test prepares the obstacle. "read" has no branch of its own and
        // is handled by the last one, so a misspelt kind would end up there as well.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause"); // "@" stands for the temporary folder
        QTest::newRow("a pipe as the data file")
            << "fifo"
            << "@/larkwell-data.txt is not a regular file: a pipe, a socket or a device "
               "cannot hold the data.";
        QTest::newRow("a folder as the data file")
            << "folder"
            << "@/larkwell-data.txt is a directory. Expected a filename.";
        QTest::newRow("a plain file where its folder must be")
            << "blocked"
            << "Could not create the directory @/plain: @/plain is not a folder.";
        QTest::newRow("a read that fails")
            << "read"
            << "Could not read the data file @/larkwell-data.txt: Input/output error.";
        // The new file is written under a name of its own first; the user is told the one
        // they gave.
        QTest::newRow("a new data file on a full disk")
            << "full"
            << "Could not write to the data file @/larkwell-data.txt: No space left on device.";
    }
    // No case relies on file permissions, since an administrator's account passes those and the
    // refusal would not happen. The obstacles are the type of the file, the path, or faults
    // injected through FaultyOps.
    void a_data_file_refused_by_the_system_is_a_condition() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        FileLogFixture f;
        // The messages show paths with the platform's separators, so the expected text must be
        // built the same way.
        cause.replace(u'@', QDir::toNativeSeparators(f.dir.path()));
        auto ops = std::make_shared<FaultyOps>();
        if (kind == u"fifo") {
            // Opening a pipe for reading normally blocks until someone opens it for writing. A
            // source that did not look at the type of the file first would hang here and not
            // merely fail.
            QCOMPARE(::mkfifo(QFile::encodeName(f.path).constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(f.path));
        } else if (kind == u"blocked") {
            const QString plain = f.dir.filePath(QStringLiteral("plain"));
            QFile file(plain);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The path goes through a plain file as if it were a folder, so creating the parent
            // folder has to fail.
            f.path = plain + QStringLiteral("/larkwell-data.txt");
            f.settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, f.path}});
        } else if (kind == u"full") {
            // The data file does not exist in this case, so the start has to create it, and the
            // first byte it writes is already refused.
            ops->write_limit = 0;
        } else {
            f.write_lines({opening(), backlog_line(2, "a")});
            // The content is longer than the limit, so the read breaks off partway and does not
            // simply reach the end of the file.
            ops->read_limit = 10;
        }
        auto source = f.source(nullptr, ops);
        QVERIFY_THROWS_EXCEPTION(IoError, source->start());
        QCOMPARE(source->get_state(), SourceState::Failed);
        // The two flags tell apart the conditions behind a failed state: data that never loaded,
        // as here, and a later change that could not be saved. The user's message depends on which
        // one it is.
        QVERIFY(source->failed_opening());
        QVERIFY(!source->failed_writing());
        const QString failure = source->get_failure();
        // Only the beginning and the end of the message are compared; the advice between them is
        // left open.
        QVERIFY2(failure.startsWith("The data could not be loaded: " + cause +
                                    " There is no data to show, and no change can be saved."),
                 qPrintable(failure));
        QVERIFY2(failure.endsWith("then restart Larkwell; or choose another data file in "
                                  "Settings > Connection."),
                 qPrintable(failure));
        // Each of these would otherwise write the data file. They must all be refused with the
        // text already stored by the failed start, so that the user reads the same cause whichever
        // action is tried. An exception of another type is not caught and fails the test.
        const std::function<void()> refused[] = {
            [&] {
                source->execute<CreateBacklogStrategy>({"b1", "One"});
            },
            [&] { source->compress(); },
            [&] { source->repair(); },
        };
        for (const auto& attempt : refused) {
            try {
                attempt();
                QFAIL("a source that could not open its data file went on");
            } catch (const LogUnavailableError& e) {
                QCOMPARE(e.message(), failure);
            }
        }
    }

    void unmuted_start_delivers_every_event() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        auto source = f.source();
        Recorder rec;
        source->on(QStringLiteral("*"), rec.handler());
        source->start(false);
        const QStringList seen = rec.events();
        QCOMPARE(seen.first(), events::SourceMessagesRequested);
        QCOMPARE(seen.last(), events::SourceMessagesProcessed);
        QVERIFY(seen.contains(events::AfterBacklogCreate));
    }

    // A muted replay hands the commands a callback that drops every event, and they skip
    // building payloads for it; the tree must come out exactly as from a replay that is heard.
    void muted_and_heard_replays_build_the_same_tree() {
        FileLogFixture f;
        const QString me = LOCAL_USER_IDENTITY;
        // The second argument is the time of each command. The first timer starts at 30 and the
        // next one only at 2000, which leaves the first pomodoro room to reach its rest. The later
        // timers are cut short after 100 and 80, by a stop and by a completion, so the replay
        // passes through the different ways in which a pomodoro can end.
        f.write_lines(
            {opening(), backlog_line(2, "b"),
             line(3, 20, "CreateCategory", {"c1", "#root", "First group"}, me),
             line(4, 20, "CreateCategory", {"c2", "#root", "Second group"}, me),
             line(5, 21, "CreateWorkitem", {"w1", "b", "Plan #Trip with #team", "c1"}, me),
             line(6, 22, "AddPomodoro", {"w1", "2", "normal"}, me),
             line(7, 30, "StartTimer", {"w1", "1500", "300"}, me),
             line(8, 100, "AddInterruption", {"w1", "Phone", "60"}, me),
             line(9, 2000, "StartTimer", {"w1", "1500", "300"}, me),
             line(10, 2100, "StopTimer", {"", ""}, me),
             line(11, 2150, "UpdateWorkitemCategories", {"w1", "c1", "c2"}, me),
             line(12, 2200, "CompleteWorkitem", {"w1", "finished"}, me),
             // Completed while its pomodoro runs: an interruption and a stop inside the command.
             line(13, 2300, "CreateWorkitem", {"w2", "b", "Call #team", "c1;c2"}, me),
             line(14, 2310, "AddPomodoro", {"w2", "1", "normal"}, me),
             line(15, 2320, "StartTimer", {"w2", "1500", "300"}, me),
             line(16, 2400, "CompleteWorkitem", {"w2", "canceled"}, me)});
        QString dumps[2];
        // The flag doubles as the index: dumps[0] comes from the muted replay, dumps[1] from the
        // heard one. Both sources read the same unchanged file.
        for (const bool heard : {false, true}) {
            auto source = f.source();
            Recorder rec;
            source->on(QStringLiteral("*"), rec.handler());
            source->start(!heard);
            // Shows that the two runs really differ in what is heard. If muting had no effect, the
            // comparison of the trees below would pass without testing anything.
            QCOMPARE(rec.events().contains(events::AfterPomodoroRestStart), heard);
            dumps[heard] = source->get_data()->dump(QString(), true, false);
        }
        // These texts stem from commands spread over the list. They make sure that the dumps are
        // not equal merely because both lack the details in question.
        QVERIFY(dumps[0].contains(QStringLiteral("finished")));
        QVERIFY(dumps[0].contains(QStringLiteral("canceled")));
        QVERIFY(dumps[0].contains(QStringLiteral("Second group")));
        QCOMPARE(dumps[0], dumps[1]);
    }

    // The source is not started and no data file is written; these calls have to work on a source
    // that was only built.
    void small_operations() {
        FileLogFixture f;
        auto source = f.source();
        QCOMPARE(source->get_name(), QStringLiteral("File"));
        QVERIFY(!source->can_connect());
        QVERIFY_THROWS_EXCEPTION(Error, source->send_ping());
        source->disconnect(); // no watcher: nothing happens
    }

    // --- Appending ---

    void appended_commands_survive_a_restart() {
        // The file begins at 4, so the two new commands must get 5 and 6: numbering goes on from
        // what was read and does not count lines.
        FileLogFixture f;
        f.write_lines({opening(4)});
        auto source = f.started();
        source->execute<CreateBacklogStrategy>({"b1", "One"});
        source->execute<CreateBacklogStrategy>({"b2", "Two"});
        QCOMPARE(f.read_lines().size(), 3);
        QVERIFY(f.read_lines()[2].startsWith("6, "));
        // The second start runs under strict rules, so a gap or an unreadable line left by the
        // appends would throw here and not pass as a warning.
        f.rules("False", "False");
        auto again = f.started();
        QCOMPARE(backlog_names(*again), QStringLiteral("One,Two"));
        QCOMPARE(again->get_last_sequence(), qint64(6));
    }

    void append_registers_the_watch_again() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        // Drops the registration made during the start, leaving only the calls caused by the
        // append.
        watcher->calls.clear();
        source->execute<CreateBacklogStrategy>({"b1", "One"});
        QCOMPARE(watcher->calls, QStringList({"unwatch " + f.path, "watch " + f.path}));
        // The old registration has to go before the new one is made; otherwise each append would
        // add another and every report would be handled several times.
        QCOMPARE(watcher->count(f.path), 1);
    }

    // The watcher is offered but the setting is off, so the source does not keep it: get_watcher()
    // returns null and no call is made, neither at the start nor at the append.
    void append_without_watching_calls_no_watcher() {
        FileLogFixture f;
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        source->execute<CreateBacklogStrategy>({"b1", "One"});
        QVERIFY(watcher->calls.isEmpty());
        QVERIFY(!source->get_watcher());
    }

    void failed_append_fails_the_source_and_keeps_the_file() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        const QByteArray before = f.read();
        auto ops = std::make_shared<FaultyOps>();
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher, ops);
        // Set only after the start, so that the fault hits the append.
        ops->fail_sync = true;
        QVERIFY_THROWS_EXCEPTION(UnsavedChangeError,
                                 source->execute<CreateBacklogStrategy>({"b1", "One"}));
        QCOMPARE(source->get_state(), SourceState::Failed);
        QCOMPARE(watcher->count(f.path), 1);
        // The bytes of the new line may have reached the file before the sync failed, so only the
        // earlier content is required to be intact, not the exact size.
        QVERIFY(f.read().startsWith(before));
        QVERIFY_THROWS_EXCEPTION(SourceFailedError,
                                 source->execute<CreateBacklogStrategy>({"b2", "Two"}));
    }

    // The disk fills up while a change is written: the change is refused with the system's
    // cause and what to do, every later change too, and nothing saved before it is lost: once
    // there is space again, a restart has every earlier change and takes new ones.
    void a_full_disk_refuses_the_change_and_keeps_what_was_saved() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        const QByteArray before = f.read();
        auto ops = std::make_shared<FaultyOps>();
        auto source = f.started(nullptr, ops);
        // Ten bytes of the new line get through and then the disk is full. This leaves a torn tail
        // without a line break, as the size check below confirms.
        ops->write_limit = 10;
        const QString cause = "Could not write to the data file " +
                              QDir::toNativeSeparators(f.path) + ": No space left on device.";
        try {
            source->execute<CreateBacklogStrategy>({"b1", "One"});
            QFAIL("the change was taken");
        } catch (const UnwrittenChangeError& e) {
            QVERIFY2(e.message().startsWith(
                         cause + " Everything before this change is in the data file. No "
                                 "further changes are accepted until Larkwell is restarted"),
                     qPrintable(e.message()));
        }
        QCOMPARE(f.read().size(), before.size() + 10);
        QVERIFY(f.read().startsWith(before));
        try {
            // The second command is refused because of the state the first one left. Its error
            // repeats the first cause, so the user still learns what went wrong even if the
            // earlier message was missed.
            source->execute<CreateBacklogStrategy>({"b2", "Two"});
            QFAIL("a failed source took a command");
        } catch (const LogUnwritableError& e) {
            QVERIFY2(e.message().startsWith("An earlier change could not be saved: " + cause +
                                            " Everything before it is in the data file."),
                     qPrintable(e.message()));
        }

        // Started without the faulty operations, as if there were space again. The ten bytes of
        // torn tail are passed over, so only A is there. The next append must not be glued to that
        // tail: if it were, the final start could not read "Three".
        auto restarted = f.started();
        QCOMPARE(backlog_names(*restarted), QStringLiteral("A"));
        restarted->execute<CreateBacklogStrategy>({"b3", "Three"});
        QCOMPARE(backlog_names(*f.started()), QStringLiteral("A,Three"));
    }

    void overwrite_with_nothing_leaves_an_empty_file_and_a_backup() {
        FileLogFixture f;
        f.write_lines({opening()});
        const QByteArray before = f.read();
        auto source = f.started();
        QStringList log;
        const QString backup = source->_overwrite_file({}, log, {});
        // The suffix is the clock's time in milliseconds, so 1234567 microseconds give 1234. The
        // comparison holds only while the fixture's clock shows the same millisecond as during the
        // call.
        QCOMPARE(backup,
                 f.path + "-backup-" + QString::number(f.clock.now().microseconds() / 1000));
        // The order matters: the backup has to exist before the original is overwritten, or a
        // failure between the two steps would lose the data.
        QCOMPARE(log, QStringList({"Created backup file " + backup,
                                   "Overwritten original file " + f.path}));
        QCOMPARE(f.read(), QByteArray());
        QCOMPARE(FileLogFixture::read(backup), before);
    }

    // --- Change watching ---

    void watching_executes_new_lines_once() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        Recorder rec;
        // Attached after the start, so the replay of the first two lines is not counted.
        source->on(QStringLiteral("AfterMessageProcessed"), rec.handler());

        watcher->fire(f.path); // nothing new
        QVERIFY(rec.calls.isEmpty());
        QCOMPARE(source->get_last_strategy()->get_sequence(), qint64(2));

        // The whole file is written again, but it still begins with the bytes already read, so it
        // counts as grown and not as replaced. Only the lines after the second are looked at, and
        // the blank line and the note among them are skipped.
        f.write_lines({opening(), backlog_line(2, "a"), "", "# note", backlog_line(3, "b"),
                       backlog_line(4, "c")});
        watcher->fire(f.path);
        watcher->fire(f.path); // a repeated report executes nothing again
        QCOMPARE(backlog_names(*source), QStringLiteral("A,B,C"));
        QCOMPARE(source->get_last_sequence(), qint64(4));
        // Two commands, each sealed at its own time as a restart seals it, and the automatic
        // seal at the current time after the last.
        QCOMPARE(rec.calls.size(), 3);
    }

    // The same rule as in a replay applies to a report. The refused 4 leaves the counter at 2, so
    // 5 is also measured against 2 and refused. If 4 had moved the counter, there would be only
    // one warning.
    void watching_with_strict_sequences_skips_gaps() {
        FileLogFixture f;
        f.rules("True", "False");
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        f.write_lines(
            {opening(), backlog_line(2, "a"), backlog_line(4, "c"), backlog_line(5, "d")});
        LogCapture capture(LogLevel::Warning);
        watcher->fire(f.path);
        const QStringList warnings = processing_warnings(capture);
        QCOMPARE(warnings.size(), 2);
        QVERIFY(warnings[0].contains("Received 4 after 2"));
        QVERIFY(warnings[1].contains("Received 5 after 2"));
        QCOMPARE(source->get_last_sequence(), qint64(2));
    }

    // The failed command counts as read and its number as used. The second report therefore finds
    // nothing new: one warning in total, and the last number is 2 although the rename changed
    // nothing.
    void watching_does_not_retry_a_failed_command() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        f.write_lines({opening(), line(2, 5, "RenameBacklog", {"nope", "X"})});
        LogCapture capture(LogLevel::Warning);
        watcher->fire(f.path);
        watcher->fire(f.path);
        QCOMPARE(processing_warnings(capture).size(), 1);
        QCOMPARE(source->get_last_sequence(), qint64(2));
    }

    void watching_waits_for_a_whole_last_line() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        const QString next = backlog_line(2, "a", "A longer name");
        // The second line lacks its last five characters and its line break. The source must not
        // move its reading position past this part, or the next report would start in the middle
        // of the line and miss the command.
        f.write(join({opening()}) + next.left(next.size() - 5).toUtf8());
        watcher->fire(f.path);
        QCOMPARE(backlog_names(*source), QString());
        f.write(join({opening(), next}));
        watcher->fire(f.path);
        QCOMPARE(backlog_names(*source), QStringLiteral("A longer name"));
    }

    void watching_reads_a_read_only_file_and_skips_bad_bytes() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        f.write(join({opening()}) + QByteArray("2, caf\xe9\n") + join({backlog_line(3, "b")}));
        // Taking up a report only reads, so it has to work without permission to write.
        QVERIFY(QFile(f.path).setPermissions(QFileDevice::ReadOwner));
        LogCapture capture(LogLevel::Warning);
        watcher->fire(f.path);
        QCOMPARE(backlog_names(*source), QStringLiteral("B"));
        QCOMPARE(processing_warnings(capture).size(), 1);
        QVERIFY(QFile(f.path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // A file that no longer begins with what was read (rewritten or replaced) is taken up as
    // it is by a new source: the source asks for one, and has nothing to tell when none of its
    // own lines is missing.
    void watching_a_rewritten_file_asks_for_a_reload() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a"), backlog_line(3, "b")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        Recorder notices;
        source->on(events::SourceNotice, notices.handler());
        f.write_lines({opening(), backlog_line(2, "z")});
        LogCapture capture(LogLevel::Warning);
        watcher->fire(f.path);
        QCOMPARE(notices.calls.size(), 1);
        QCOMPARE(notices.calls[0].params.value(u"reload").to_bool(), true);
        QCOMPARE(notices.calls[0].params.value(u"message").to_string(), QString());
        QCOMPARE(capture.messages().size(), 1);
        QVERIFY(capture.messages()[0].contains("no longer holds what was read from it"));

        // Until the new source comes, reports are left to it, and a change follows the file's
        // last line.
        append_line(f.path, backlog_line(3, "c"));
        watcher->fire(f.path);
        // The request is not repeated for further reports, and "c" is not executed on the old
        // tree, which no longer corresponds to the file.
        QCOMPARE(notices.calls.size(), 1);
        QCOMPARE(backlog_names(*source), QStringLiteral("A,B"));
        source->execute<CreateBacklogStrategy>({"m", "Mine"});
        QCOMPARE(line_numbers(f), (QList<qint64>{1, 2, 3, 4}));
    }

    // Another window on the same file wrote lines whose reports have not come yet (or were
    // lost): this source's next line takes them up first and follows their numbers.
    void an_append_follows_the_lines_of_another_writer() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        append_line(f.path, backlog_line(3, "b"));
        source->execute<CreateBacklogStrategy>({"m1", "Mine"});
        append_line(f.path, backlog_line(5, "c"));
        append_line(f.path, backlog_line(6, "d"));
        source->execute<CreateBacklogStrategy>({"m2", "Mine too"});
        QCOMPARE(line_numbers(f), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(backlog_names(*source), QStringLiteral("A,B,Mine,C,D,Mine too"));
        QCOMPARE(source->get_last_sequence(), qint64(7));
        watcher->fire(f.path); // late reports execute nothing again
        QCOMPARE(backlog_uids(*source).size(), 6);
    }

    // Two programs that read the file at the same moment write the same number: the other's
    // line is not dropped without a word, and this source's own line is not taken up twice.
    void a_line_under_a_used_number_is_not_dropped_in_silence_data() {
        QTest::addColumn<QString>("ignore_invalid_sequence");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("warning");
        QTest::newRow("sequences not checked")
            << "True"
            << "A,Mine,Theirs"
            << "line 3: " + backlog_line(3, "t", "Theirs") +
                   " was written by another program under the number 3, which was already used "
                   "here (the last one is 3); it is taken up all the same";
        QTest::newRow("sequences checked")
            << "False"
            << "A,Mine"
            << "Error processing line 3: " + backlog_line(3, "t", "Theirs") +
                   " (ignored)\nStrategies must go in sequence. Received 3 after 3. To attempt a "
                   "repair go to Settings > Connection > Repair.";
    }
    // Both programs used 3, so the report finds two lines under one number. The two reports
    // together give exactly one warning: the source recognises its own line and does not repeat
    // the foreign one. The last number stays at 3 in both cases, and the next command gets 4.
    void a_line_under_a_used_number_is_not_dropped_in_silence() {
        QFETCH(QString, ignore_invalid_sequence);
        QFETCH(QString, names);
        QFETCH(QString, warning);
        SameNumberRace race(ignore_invalid_sequence);
        QCOMPARE(line_numbers(race.f), (QList<qint64>{1, 2, 3, 3}));

        LogCapture capture(LogLevel::Warning);
        race.watcher->fire(race.f.path);
        race.watcher->fire(race.f.path);
        QCOMPARE(backlog_names(*race.source), names);
        QCOMPARE(capture.messages(), QStringList{warning});
        QCOMPARE(race.source->get_last_sequence(), qint64(3));
        race.source->execute<CreateBacklogStrategy>({"n", "Next"});
        QCOMPARE(line_numbers(race.f).last(), qint64(4));
    }

    // A sync tool that replaces the file removes it for a moment: a report then is no failure,
    // and the file is read when it is back.
    void a_report_while_the_file_is_away_waits_for_it() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        const QByteArray before = f.read();
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        QVERIFY(QFile::remove(f.path));
        watcher->fire(f.path);
        QCOMPARE(source->get_state(), SourceState::Ready);
        f.write(before + join({backlog_line(3, "b")}));
        watcher->fire(f.path);
        QCOMPARE(backlog_names(*source), QStringLiteral("A,B"));
    }

    // The file replaced by a copy that lacks this source's line (a sync tool that took another
    // copy): the user is told, and the file is taken up as it is by a new source.
    void own_lines_missing_from_a_replaced_file_are_told() {
        SameNumberRace race;
        Recorder notices;
        race.source->on(events::SourceNotice, notices.handler());
        race.f.write_lines({opening(), backlog_line(2, "a"), backlog_line(3, "t", "Theirs")});
        race.watcher->fire(race.f.path);
        QCOMPARE(notices.calls.size(), 1);
        QCOMPARE(notices.calls[0].params.value(u"reload").to_bool(), true);
        QVERIFY2(notices.calls[0]
                     .params.value(u"message")
                     .to_string()
                     .startsWith(
                         "The data file " + QDir::toNativeSeparators(race.f.path) +
                         " was replaced by another program (a sync tool, for example) with a copy "
                         "that lacks 1 line written here (a change takes one line or more)."),
                 qPrintable(notices.calls[0].params.value(u"message").to_string()));
    }

    void reports_wait_for_the_replay() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.source(watcher);
        // A report that was acted on here would execute lines on a tree without its opening
        // command. Ignoring it loses nothing, because the start reads the whole file.
        watcher->fire(f.path); // not started: the tree is not loaded yet
        QCOMPARE(source->get_last_sequence(), qint64(0));
        source->start();
        QCOMPARE(backlog_names(*source), QStringLiteral("A"));
    }

    // --- Clones ---

    void clone_replays_its_list_or_the_file() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        auto source = f.started();
        auto from_file =
            std::static_pointer_cast<FileEventSource>(source->clone(Tenant::create(f.settings)));
        from_file->start();
        QCOMPARE(backlog_names(*from_file), QStringLiteral("A"));

        // An empty list is not the same as no list: this clone replays the list, which has nothing
        // in it, and leaves the file alone. The file is removed first, because a start that went
        // to the file would create it again.
        auto empty = std::static_pointer_cast<FileEventSource>(
            source->clone(Tenant::create(f.settings), QList<StrategyPtr>{}));
        QFile::remove(f.path);
        Recorder rec;
        empty->on(QStringLiteral("Source*"), rec.handler());
        empty->start();
        QCOMPARE(rec.events().size(), 2);
        QVERIFY(!QFileInfo::exists(f.path));
    }

    void list_replay_takes_the_first_number_and_fails_early() {
        FileLogFixture f;
        auto settings = f.settings;
        // Builds a backlog command whose number also serves as its time and whose uid also serves
        // as its name.
        auto make = [&](qint64 seq, const QString& uid) -> StrategyPtr {
            return std::make_shared<CreateBacklogStrategy>(seq, t0(seq), LOCAL_USER_IDENTITY,
                                                           QStringList{uid, uid}, settings);
        };
        auto opening_command = f.source()->get_init_strategy();
        opening_command->update_sequence(6);
        auto source = f.source();
        // The opening command carries 6, which sets the start of the sequence for 7 and 8. The
        // null entry is passed over and takes no number.
        auto list = std::static_pointer_cast<FileEventSource>(source->clone(
            Tenant::create(settings),
            QList<StrategyPtr>{opening_command, nullptr, make(7, "a"), make(8, "b")}));
        list->start();
        QCOMPARE(list->get_last_sequence(), qint64(8));

        const StrategyPtr gap = make(9, "d");
        auto strict = std::static_pointer_cast<FileEventSource>(source->clone(
            Tenant::create(settings), QList<StrategyPtr>{opening_command, make(7, "c"), gap}));
        // The list goes 6, 7, 9. With the second argument set, the gap is thrown out of start()
        // instead of being logged and skipped. The refused command is still kept as the last one,
        // so the caller can tell which one broke the sequence.
        QVERIFY_THROWS_EXCEPTION(SequenceError, strict->start(true, true));
        QCOMPARE(strict->get_last_strategy(), gap);
    }

    void clone_watch_and_disconnect() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        auto another =
            std::static_pointer_cast<FileEventSource>(source->clone(Tenant::create(f.settings)));
        // The clone registers with the shared watcher as soon as it is made, before its own start,
        // so the count is already 2 here.
        QCOMPARE(watcher->count(f.path), 2);
        another->start();
        // The finished clone follows nothing; its origin still does.
        f.write_lines({opening(), backlog_line(2, "a")});
        watcher->fire(f.path);
        QCOMPARE(backlog_names(*another), QString());
        QCOMPARE(backlog_names(*source), QStringLiteral("A"));
        // Letting the clone go keeps the origin's registration.
        another->disconnect();
        QCOMPARE(watcher->count(f.path), 1);
        source->disconnect();
        QCOMPARE(watcher->count(f.path), 0);
    }

    // The watcher may still hold the callback of a source that is gone: a report then reaches
    // nothing, neither the source (which would have to be kept alive) nor its tree.
    void callback_of_a_destroyed_source_does_nothing() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        // Held weakly, so the check below can tell whether anything else, such as the callback
        // kept by the watcher, still owns the source.
        const std::weak_ptr<FileEventSource> gone = source;
        // Holding the tree keeps it readable after the source is gone, so the test can see that
        // the report did not change it.
        const auto tree = source->get_data();
        source.reset();
        QVERIFY(gone.expired());
        // Destroying the source without disconnect() leaves its registration in place. This is the
        // situation under test: the watcher will still call the callback.
        QCOMPARE(watcher->count(f.path), 1);
        f.write_lines({opening(), backlog_line(2, "a")});
        // Captures from the debug level up, so even a minor message written by the orphaned
        // callback would be noticed.
        LogCapture capture(LogLevel::Debug);
        watcher->fire(f.path);
        QCOMPARE(tree->get_user(LOCAL_USER_IDENTITY)->size(), 0);
        QVERIFY2(capture.messages().isEmpty(), qPrintable(capture.messages().join(u'\n')));
    }

    // A last line without its line break may be another writer's line in progress: it is left
    // for a later report, also where a bad line would end the report.
    void change_report_leaves_a_half_written_last_line_data() {
        QTest::addColumn<QString>("ignore_errors");
        QTest::newRow("errors ignored") << "True";
        QTest::newRow("errors not ignored") << "False";
    }
    // The line is cut after 30 characters and has no break. Parsing it would give a warning under
    // one rule and an error under the other, so the empty list of messages shows that it was not
    // tried at all. Once the line is whole, the next report executes it from its beginning.
    void change_report_leaves_a_half_written_last_line() {
        QFETCH(QString, ignore_errors);
        FileLogFixture f;
        f.rules(ignore_errors, "False");
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening()});
        auto watcher = std::make_shared<FakeWatcher>();
        auto source = f.started(watcher);
        LogCapture capture(LogLevel::Warning);
        f.write(join({opening()}) + backlog_line(2, "a").left(30).toUtf8());
        watcher->fire(f.path);
        QCOMPARE(source->get_last_sequence(), qint64(1));
        QCOMPARE(backlog_names(*source), QString());
        QCOMPARE(capture.messages(), QStringList());
        f.write(join({opening(), backlog_line(2, "a")}));
        watcher->fire(f.path);
        QCOMPARE(backlog_names(*source), QStringLiteral("A"));
    }
};

// Supplies a main() with an application object that needs no display. The .moc file has to be
// included after the class because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TstFileEventSource)
#include "tst_file_event_source.moc"
