/*
 * Checks how a line-based data file is read, appended to and rewritten, with real files on disk.
 * The reading tests drain a DataFileReader into a string list through read_all, while the writing
 * tests call append_lines or rewrite_with_backup and compare the bytes left behind. Both writers
 * take their file operations as an argument, so a test hands in either the standard ones or a
 * FaultyOps set to fail at a chosen step. Tests that touch files make their own FileLogFixture, so
 * no test depends on what another one wrote.
 */
#include "lw/core/file_log/data_file.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <QFileInfo>
#include <QTest>

using namespace lw;
using namespace lw::test;

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row, so the two must agree
// on column names and types.
class TstDataFile : public QObject {
    Q_OBJECT

private:
    // Collects the lines in file order and puts "!" before those the reader flagged as not valid
    // UTF-8, so one string list can check both text and flag.
    static QStringList read_all(const QString& path, bool* ends_with_break = nullptr) {
        DataFileReader reader(path);
        DataFileLine l;
        QStringList out;
        // A deep copy: the reader decodes each line into the same block while it is unshared.
        while (reader.next(l))
            out << (l.valid_utf8 ? QString() : QStringLiteral("!")) +
                       QString(l.text.constData(), l.text.size());
        // Asked only after next() has returned false, when the reader has seen the end of the
        // file.
        if (ends_with_break)
            *ends_with_break = reader.ends_with_line_break();
        return out;
    }

private Q_SLOTS:
    void utf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("plain text, long enough for a word") << true;
        QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9") << true;
        QTest::newRow("three-byte") << QByteArray("\xe2\x80\x94 dash") << true;
        QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x8d\x85 tomato") << true;
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9 au lait") << false;
        // 0xE2 announces a three-byte sequence, but the input stops after two, so the check must
        // not look beyond the given size.
        QTest::newRow("truncated sequence at end") << QByteArray("abc\xe2\x80") << false;
        // Decoded naively, these two bytes give 0x2F, a slash that must be written as one byte;
        // longer forms than needed are invalid.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        // These bytes would decode to U+D800, a UTF-16 surrogate, which UTF-8 may not carry.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        // Decodes to U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        // The bad byte follows exactly eight ASCII bytes, so a check that takes eight at a time
        // must still look at the remainder.
        QTest::newRow("stray continuation") << QByteArray("12345678\x80") << false;
    }
    void utf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(is_valid_utf8(bytes.constData(), bytes.size()), valid);
    }

    void escape() {
        // The backslash is doubled so that a backslash already in the data can't be mistaken for
        // the start of an escaped byte.
        QCOMPARE(escape_bytes(QByteArray("a\\b\xe9\x01")), QStringLiteral("a\\\\b\\xe9\\x01"));
    }

    void line_ends_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("ends_with_break");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a\n", "b\n"} << true;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a\n", "b\n"} << true;
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a\n", "b\n"} << true;
        // Splits as a, CR LF; nothing, CR; b, LF; nothing, LF; c. The CR right after the first CR
        // LF is a break of its own and gives a blank line.
        QTest::newRow("mixed, blank lines kept")
            << QByteArray("a\r\n\rb\n\nc") << QStringList{"a\n", "\n", "b\n", "\n", "c"} << false;
        QTest::newRow("torn last line")
            << QByteArray("a\nhalf a li") << QStringList{"a\n", "half a li"} << false;
        // No lines come out, yet the file counts as ending with a break, since there is no
        // unfinished line in it.
        QTest::newRow("empty file") << QByteArray() << QStringList{} << true;
        // The long line comes first so that any of its text left over in the reused block would
        // show up in the shorter ones.
        QTest::newRow("shorter and multi-byte lines after a long one")
            << QByteArray("a much longer line than the next\ncaf\xc3\xa9 \xf0\x9f\x8d\x85\nx\n")
            << QStringList{"a much longer line than the next\n",
                           QStringLiteral("caf\u00e9 \U0001F345\n"), "x\n"}
            << true;
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows, and the "a" would be read as part of it.
        QTest::newRow("byte order mark dropped at a line's start only")
            << QByteArray("\xef\xbb\xbf"
                          "a\nb\xef\xbb\xbf\n")
            << QStringList{"a\n", QStringLiteral("b\uFEFF\n")} << true;
        // The "!" comes from read_all and the \xff from the reader's escaping. The lines on either
        // side stay unmarked.
        QTest::newRow("not UTF-8 is one marked line")
            << QByteArray("a\nb\xff\nc\n") << QStringList{"a\n", "!b\\xff\n", "c\n"} << true;
    }
    void line_ends() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, ends_with_break);
        FileLogFixture f;
        f.write(bytes);
        bool ends = false;
        QCOMPARE(read_all(f.path, &ends), lines);
        QCOMPARE(ends, ends_with_break);
    }

    // A CR LF split between two reads of the buffer is still one line end.
    void cr_lf_across_the_buffer() {
        FileLogFixture f;
        // With 1048575 filler bytes the CR is the last byte of the first 1 MiB and the LF the
        // first byte after it. Taken as two breaks, they would add a blank line and make the count
        // three.
        QByteArray bytes((1 << 20) - 1, 'x');
        bytes += "\r\nnext\r\n";
        f.write(bytes);
        const QStringList lines = read_all(f.path);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QStringLiteral("next\n"));
    }

    // A line longer than several reads of the buffer comes whole, and so do its neighbours.
    void line_longer_than_the_buffer() {
        FileLogFixture f;
        // 2621440 bytes, or two and a half times 1 MiB, so the line's end falls inside a block and
        // not on its edge.
        const QByteArray long_line(5 * (1 << 20) / 2, 'y');
        f.write("first\n" + long_line + "\r\nlast\n");
        const QStringList lines = read_all(f.path);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("first\n"));
        // The extra character is the single "\n" that stands for the CR LF.
        QCOMPARE(lines[1].size(), long_line.size() + 1);
        QVERIFY(lines[1].startsWith(u'y') && lines[1].endsWith(QStringLiteral("y\n")));
        QCOMPARE(lines[2], QStringLiteral("last\n"));
    }

    void missing_file_cannot_be_read() {
        FileLogFixture f;
        // The constructor itself throws, before any call to next().
        QVERIFY_THROWS_EXCEPTION(IoError, DataFileReader(f.path));
    }

    void append_writes_whole_lines_owner_only() {
        FileLogFixture f;
        append_lines(*DataFileOps::standard(), f.path, {"one", "two"});
        QCOMPARE(f.read(), QByteArray("one\ntwo\n"));
        QCOMPARE(QFile(f.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void append_after_a_torn_line_starts_a_new_line() {
        FileLogFixture f;
        f.write("whole\nhalf a li");
        // The unfinished text is kept and closed with a break first; otherwise the file would end
        // in "half a linext".
        append_lines(*DataFileOps::standard(), f.path, {"next"});
        QCOMPARE(f.read(), QByteArray("whole\nhalf a li\nnext\n"));
    }

    // A sync that the system refuses is an error, never a silent success: a pipe cannot be
    // synced, nor a folder that is not there.
    void failed_syncs_are_errors() {
#ifdef Q_OS_UNIX
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        QFile pipe;
        // AutoCloseHandle gives the write end to the QFile, which closes it, so only the read end
        // is closed by hand below.
        QVERIFY(pipe.open(fds[1], QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY_THROWS_EXCEPTION(IoError, DataFileOps::standard()->sync(pipe));
        ::close(fds[0]);
        FileLogFixture f;
        QVERIFY_THROWS_EXCEPTION(IoError, DataFileOps::standard()->sync_directory(
                                              f.dir.filePath(QStringLiteral("gone/data.txt"))));
        // The data file was never written here, so this passes on the strength of its folder
        // alone.
        DataFileOps::standard()->sync_directory(f.path);
#else
        QSKIP("needs pipes");
#endif
    }

    void append_failures_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("cause");
        QTest::newRow("open") << "open" << QByteArray("kept\n") << "Permission denied";
        // The write that fills the disk takes a part and names no cause; the rest names it.
        QTest::newRow("short write") << "write" << QByteArray("kept\nne")
                                     << "Could not write to the data file <path>: No space "
                                        "left on device";
        // The line is already in the file when the sync fails and it stays there, so an error from
        // append_lines does not mean that nothing was appended.
        QTest::newRow("sync") << "sync" << QByteArray("kept\nnew\n") << "Input/output error";
    }
    // A failed append reaches the caller with the system's cause; what was there before is
    // never touched.
    void append_failures() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, after);
        QFETCH(QString, cause);
        FileLogFixture f;
        f.write("kept\n");
        FaultyOps ops;
        ops.fail_open = fault == "open";
        // A limit of 2 lets "ne" of "new\n" through; -1 sets no limit.
        ops.write_limit = fault == "write" ? 2 : -1;
        ops.fail_sync = fault == "sync";
        try {
            append_lines(ops, f.path, {"new"});
            QFAIL("no error");
        } catch (const IoError& e) {
            // The whole message is compared. The placeholder stands in for the path because the
            // fixture, and so its path, doesn't exist yet when the rows are built.
            QCOMPARE(e.message(),
                     QString(cause).replace("<path>", QDir::toNativeSeparators(f.path)));
        }
        QCOMPARE(f.read(), after);
    }

    void rewrite_keeps_a_hard_linked_backup() {
        FileLogFixture f;
        f.write("old 1\nold 2\n");
        QStringList log;
        const QString backup =
            rewrite_with_backup(*DataFileOps::standard(), f.path, {"new"}, 1700000000123, log);
        QCOMPARE(backup, f.path + "-backup-1700000000123");
        // The order matters: the backup is reported before the original is overwritten.
        QCOMPARE(log, QStringList({"Created backup file " + backup,
                                   "Overwritten original file " + f.path}));
        QCOMPARE(f.read(), QByteArray("new\n"));
        QCOMPARE(FileLogFixture::read(backup), QByteArray("old 1\nold 2\n"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left
        QCOMPARE(QFile(f.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void rewrite_never_replaces_a_backup() {
        FileLogFixture f;
        f.write("old\n");
        {
            // The inner scope closes the file, and so flushes it, before the rewrite runs.
            QFile taken(f.path + "-backup-5");
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("earlier backup\n");
        }
        QStringList log;
        // Suffix 5 is taken, so the next number is used. The empty list of lines leaves an empty
        // file, without even a line break.
        const QString backup = rewrite_with_backup(*DataFileOps::standard(), f.path, {}, 5, log);
        QCOMPARE(backup, f.path + "-backup-6");
        QCOMPARE(FileLogFixture::read(f.path + "-backup-5"), QByteArray("earlier backup\n"));
        QCOMPARE(f.read(), QByteArray());
    }

    void rewrite_copies_where_links_fail() {
        FileLogFixture f;
        f.write("old\n");
        FaultyOps ops;
        // Only linking fails here, so the backup has to come from the copy that serves as
        // fallback.
        ops.fail_link = true;
        QStringList log;
        const QString backup = rewrite_with_backup(ops, f.path, {"new"}, 7, log);
        QCOMPARE(FileLogFixture::read(backup), QByteArray("old\n"));
        QCOMPARE(f.read(), QByteArray("new\n"));
    }

    // Where links fail and the disk fills up while the old file is copied to the backup, the
    // cause is named and nothing is left behind.
    void a_backup_copy_on_a_full_disk_names_the_cause() {
        FileLogFixture f;
        f.write("old 1\nold 2\n");
        FaultyOps ops;
        ops.fail_link = true;
        ops.write_limit = 5; // the new file's 2 bytes fit, the old file's 12 do not
        QStringList log;
        try {
            rewrite_with_backup(ops, f.path, {"n"}, 9, log);
            QFAIL("no error");
        } catch (const IoError& e) {
            QVERIFY2(e.message().startsWith("Could not back up the data file ") &&
                         e.message().endsWith(": No space left on device"),
                     qPrintable(e.message()));
        }
        QCOMPARE(f.read(), QByteArray("old 1\nold 2\n"));
        // The partly written backup must be gone as well as the new file's temporary one.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"larkwell-data.txt"});
    }

    void rewrite_failures_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("log_lines");
        QTest::addColumn<bool>("backup_left");
        QTest::newRow("create") << "open" << 0 << false;
        QTest::newRow("short write") << "write" << 0 << false;
        QTest::newRow("sync") << "sync" << 0 << false;
        QTest::newRow("backup") << "backup" << 0 << false;
        // By the time of the rename the backup exists and has been logged, hence one log line and
        // a second file. The other faults strike before a backup is complete and leave neither.
        QTest::newRow("rename") << "rename" << 1 << true;
    }
    // Wherever the rewrite fails, the path still holds the whole old file and no temporary
    // file is left behind.
    void rewrite_failures() {
        QFETCH(QString, fault);
        QFETCH(int, log_lines);
        QFETCH(bool, backup_left);
        FileLogFixture f;
        f.write("old 1\nold 2\n");
        FaultyOps ops;
        ops.fail_open = fault == "open";
        ops.write_limit = fault == "write" ? 3 : -1;
        ops.fail_sync = fault == "sync";
        // Both must fail, since a failed link alone falls back to a copy and the rewrite succeeds.
        ops.fail_link = ops.fail_copy = fault == "backup";
        ops.fail_rename = fault == "rename";
        QStringList log;
        QVERIFY_THROWS_EXCEPTION(IoError,
                                 rewrite_with_backup(ops, f.path, {"new 1", "new 2"}, 9, log));
        QCOMPARE(f.read(), QByteArray("old 1\nold 2\n"));
        QCOMPARE(log.size(), log_lines);
        QStringList expected{"larkwell-data.txt"};
        if (backup_left)
            expected << "larkwell-data.txt-backup-9";
        // Sorting by name puts the data file before its backup, whose name is the same with a
        // suffix, which matches the order of the expected list.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files, QDir::Name), expected);
    }

    void rewrite_of_a_missing_file_fails() {
        FileLogFixture f;
        QStringList log;
        QVERIFY_THROWS_EXCEPTION(
            IoError, rewrite_with_backup(*DataFileOps::standard(), f.path, {"x"}, 1, log));
        // The failed rewrite must not create the data file from the new lines.
        QVERIFY(!QFileInfo::exists(f.path));
        QVERIFY(log.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TstDataFile)
#include "tst_data_file.moc"
