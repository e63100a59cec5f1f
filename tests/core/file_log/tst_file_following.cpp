// Two programs on one data file, each following the other's changes (a sync folder): after
// every step each one's data is what a fresh replay of the file gives, no number is written
// twice, and what a program cannot take up is told to the user, not only to the log.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/tree_dump.h"

#include "tests/core/file_log/file_following_fixture.h"
#include "tests/core/file_log/file_log_fixture.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace lw;
using namespace lw::test;

namespace {

/// The standard file operations, telling each opening of a file for reading (counted from 1).
struct ReadHookOps : DataFileOps {
    std::function<void(int reads)> on_read;
    int reads = 0;
    std::unique_ptr<QIODevice> open_read(const QString& path) override {
        if (on_read)
            on_read(++reads);
        return DataFileOps::open_read(path);
    }
};

} // namespace

class TstFileFollowing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequence_modes_data() {
        QTest::addColumn<QString>("ignore_invalid_sequence");
        QTest::newRow("sequences not checked") << "True";
        QTest::newRow("sequences checked") << "False";
    }

    // A sync tool took a copy, A added an item, and the tool moved its copy with the other
    // device's line over the file: both take the file up as it is now, A is told how many of
    // its changes were lost, and A's next line follows the file's last one.
    void a_replacement_without_the_newest_lines_is_taken_up_as_it_is_data() {
        sequence_modes_data();
    }
    void a_replacement_without_the_newest_lines_is_taken_up_as_it_is() {
        QFETCH(QString, ignore_invalid_sequence);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        Window a(f.path, "True", ignore_invalid_sequence);
        Window b(f.path, "True", ignore_invalid_sequence);
        const QByteArray copy = f.read(); // the sync tool's copy, taken before A's change
        a.add_backlog("mine1");
        a.add_backlog("mine2");
        b.report();
        CHECK_AGAINST_THE_FILE(b);
        QCOMPARE(line_numbers(f.path), (QList<qint64>{1, 2, 3, 4}));

        replace_file(f.path, copy + (backlog_line(3, "other") + u'\n').toUtf8());
        a.report();
        b.report();
        QCOMPARE(a.messages().size(), 1);
        QVERIFY2(a.messages().first().contains("with a copy that lacks 2 lines written here"),
                 qPrintable(a.messages().first()));
        QCOMPARE(b.messages(), QStringList()); // B lost nothing of its own
        a.settle();
        b.settle();
        QCOMPARE(a.opened, 2);
        QCOMPARE(b.opened, 2);
        CHECK_AGAINST_THE_FILE(a);
        CHECK_AGAINST_THE_FILE(b);
        QVERIFY(backlog_uids(*a.source).contains("other"));
        QVERIFY(!backlog_uids(*a.source).contains("mine1"));

        a.add_backlog("next");
        QCOMPARE(line_numbers(f.path), (QList<qint64>{1, 2, 3, 4}));
        b.report();
        CHECK_AGAINST_THE_FILE(a);
        CHECK_AGAINST_THE_FILE(b);
        QCOMPARE(a.messages().size(), 1); // told once

        // A restart that checks the numbers shows the change, and after one more change and
        // another restart, that one too.
        Window strict(f.path, "True", "False");
        QVERIFY(backlog_uids(*strict.source).contains("next"));
        strict.add_backlog("after");
        Window again(f.path, "True", "False");
        QVERIFY(backlog_uids(*again.source).contains("after"));
        QCOMPARE(again.source->get_skipped_lines().count, qint64(0));
    }

    // The copy was taken just before A's changes, and the replacement comes before A's next
    // change is saved: the change is numbered after the last line that a replay with A's rules
    // takes up (with numbers checked, a last line under a number already used, as when two
    // programs wrote at the same time, is not one), and the reload and a restart show it with
    // the other device's lines.
    void a_change_made_before_the_report_of_a_replacement_data() {
        QTest::addColumn<QString>("ignore_invalid_sequence");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<qint64>("kept_number");
        const QStringList one{backlog_line(3, "other")};
        const QStringList repeated{backlog_line(3, "other"), backlog_line(4, "c"),
                                   backlog_line(3, "d")};
        QTest::newRow("sequences not checked") << "True" << one << qint64(4);
        QTest::newRow("sequences checked") << "False" << one << qint64(4);
        QTest::newRow("a number used again, not checked") << "True" << repeated << qint64(4);
        QTest::newRow("a number used again, checked") << "False" << repeated << qint64(5);
    }
    void a_change_made_before_the_report_of_a_replacement() {
        QFETCH(QString, ignore_invalid_sequence);
        QFETCH(QStringList, added);
        QFETCH(qint64, kept_number);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        Window a(f.path, "True", ignore_invalid_sequence);
        const QByteArray copy = f.read();
        a.add_backlog("lost");
        a.add_backlog("lost too");
        replace_file(f.path, copy + (added.join(u'\n') + u'\n').toUtf8());
        a.add_backlog("kept"); // no report came yet
        QCOMPARE(line_numbers(f.path).last(), kept_number);
        QCOMPARE(a.messages().size(), 1);
        QVERIFY(a.messages().first().contains("lacks 2 lines written here"));
        a.report(); // left to the reload
        a.settle();
        CHECK_AGAINST_THE_FILE(a);
        QVERIFY(backlog_uids(*a.source).contains("other"));
        QVERIFY(backlog_uids(*a.source).contains("kept"));
        QVERIFY(!backlog_uids(*a.source).contains("lost"));
        Window restarted(f.path, "True", ignore_invalid_sequence);
        QVERIFY(backlog_uids(*restarted.source).contains("kept"));
    }

    // The sync tool's copy lacks A's changes and also another program's line that A read
    // before making them; it still holds what A read before that. Every line that A wrote
    // since is told, counted in lines (an item made and then renamed is two).
    void a_copy_without_a_line_read_before_the_changes_data() { sequence_modes_data(); }
    void a_copy_without_a_line_read_before_the_changes() {
        QFETCH(QString, ignore_invalid_sequence);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        Window a(f.path, "True", ignore_invalid_sequence);
        const QByteArray copy = f.read();
        append_line(f.path, backlog_line(3, "theirs"));
        a.report();
        a.add_backlog("mine");
        a.source->execute<RenameBacklogStrategy>({"mine", "Mine, renamed"});
        a.add_backlog("mine too");
        replace_file(f.path, copy + (backlog_line(3, "other") + u'\n').toUtf8());
        a.report();
        QCOMPARE(a.messages().size(), 1);
        QVERIFY2(a.messages().first().contains("with a copy that lacks 3 lines written here"),
                 qPrintable(a.messages().first()));
        a.settle();
        CHECK_AGAINST_THE_FILE(a);
        QCOMPARE(backlog_uids(*a.source), (QSet<QString>{"a", "other"}));
    }

    // A sync tool's copy drops new lines of both programs: each is told of its own.
    void a_copy_that_drops_lines_of_both_programs_tells_each_data() { sequence_modes_data(); }
    void a_copy_that_drops_lines_of_both_programs_tells_each() {
        QFETCH(QString, ignore_invalid_sequence);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        Window a(f.path, "True", ignore_invalid_sequence);
        Window b(f.path, "True", ignore_invalid_sequence);
        const QByteArray copy = f.read();
        a.add_backlog("a1");
        b.report();
        b.add_backlog("b1");
        b.add_backlog("b2");
        a.report();
        replace_file(f.path, copy + (backlog_line(3, "other") + u'\n').toUtf8());
        a.report();
        b.report();
        QCOMPARE(a.messages().size(), 1);
        QVERIFY2(a.messages().first().contains("lacks 1 line written here"),
                 qPrintable(a.messages().first()));
        QCOMPARE(b.messages().size(), 1);
        QVERIFY2(b.messages().first().contains("lacks 2 lines written here"),
                 qPrintable(b.messages().first()));
        a.settle();
        b.settle();
        CHECK_AGAINST_THE_FILE(a);
        CHECK_AGAINST_THE_FILE(b);
    }

    // Another program's line whose report comes while the source loads, after the replay has
    // read the file: taken up once the source is ready, not only at the next report.
    void a_report_while_loading_is_read_once_ready() {
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"}});
        f.write_lines({opening(), backlog_line(2, "a")});
        auto watcher = std::make_shared<FakeWatcher>();
        auto ops = std::make_shared<ReadHookOps>();
        ops->on_read = [&](int reads) {
            if (reads != 2) // the first read after the replay's
                return;
            append_line(f.path, backlog_line(3, "theirs"));
            watcher->fire(f.path);
        };
        auto source = f.source(watcher, ops);
        source->start();
        QCOMPARE(backlog_names(*source), QStringLiteral("A,THEIRS"));
        source->execute<CreateBacklogStrategy>({"mine", "Mine"});
        QCOMPARE(line_numbers(f.path), (QList<qint64>{1, 2, 3, 4}));
    }

    // Another profile's Compress rewrites the file with the same data: taken up again, nothing
    // is told.
    void a_compression_elsewhere_tells_nothing() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a"),
                       line(3, 30, QStringLiteral("RenameBacklog"), {"a", "Renamed"})});
        Window a(f.path, "True", "True");
        Window b(f.path, "True", "True");
        a.add_backlog("mine");
        b.report();
        const QStringList report = b.source->compress();
        QVERIFY2(report.first().contains("fewer strategies"), qPrintable(report.join(u'\n')));
        a.report();
        QCOMPARE(a.messages(), QStringList());
        a.settle();
        CHECK_AGAINST_THE_FILE(a);
        QVERIFY(backlog_uids(*a.source).contains("mine"));
    }

    // Another profile renames an item to a name as long as the old one and compresses before
    // A has read the rename: the compressed file begins with lines as long as those A read and
    // ends with the same line. A takes it up all the same, and is told nothing.
    void a_compression_elsewhere_that_ends_with_the_line_last_read() {
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a", "Name 1"), backlog_line(3, "b", "Name 2")});
        Window a(f.path, "True", "True");
        Window b(f.path, "True", "True");
        const QString last = f.read_lines().last();
        b.source->execute<RenameBacklogStrategy>({"a", "Name 3"});
        QVERIFY2(b.source->compress().first().contains("fewer strategies"), f.read().constData());
        QCOMPARE(f.read_lines().size(), 3);
        QCOMPARE(f.read_lines().last(), last);
        a.report();
        a.settle();
        CHECK_AGAINST_THE_FILE(a);
        QCOMPARE(backlog_names(*a.source), QStringLiteral("Name 3,Name 2"));
        QCOMPARE(a.messages(), QStringList());
    }

    // Lines skipped at the start are counted and named for the user.
    void lines_skipped_at_the_start_are_told_data() {
        QTest::addColumn<QString>("ignore_invalid_sequence");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notice");
        const QByteArray start = (opening() + '\n' + backlog_line(2, "a") + '\n').toUtf8();
        QTest::newRow("for their number")
            << "False"
            << start + (backlog_line(4, "c") + '\n' + backlog_line(5, "d") + '\n').toUtf8()
            << "2 line(s) of the data file %1 could not be loaded and were skipped (lines 3, "
               "4): the changes they hold are not shown.";
        QTest::newRow("for an error")
            << "True" << start + "not a command\n" + (backlog_line(3, "c") + '\n').toUtf8()
            << "1 line(s) of the data file %1 could not be loaded and were skipped (line 3): "
               "the changes they hold are not shown.";
        QTest::newRow("a torn last line is not") << "True" << start + "3, 2024" << QString();
        QByteArray many = start;
        for (int i = 0; i < 12; ++i)
            many += "bad\n";
        QTest::newRow("many")
            << "True" << many
            << "12 line(s) of the data file %1 could not be loaded and were skipped (lines 3, "
               "4, 5, 6, 7, 8, 9, 10, 11, 12 and 2 more): the changes they hold are not shown.";
    }
    void lines_skipped_at_the_start_are_told() {
        QFETCH(QString, ignore_invalid_sequence);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notice);
        FileLogFixture f;
        f.rules("True", ignore_invalid_sequence);
        f.write(bytes);
        auto source = f.started();
        const QString told = skipped_lines_notice(source->get_skipped_lines(), f.path);
        if (notice.isEmpty()) {
            QCOMPARE(told, QString());
            return;
        }
        QVERIFY2(told.startsWith(notice.arg(QDir::toNativeSeparators(f.path))), qPrintable(told));
        QVERIFY(told.contains("Settings > Connection > Repair sets the file right"));
    }

    // Another program's whole last line without its line break yet: taken up before this
    // source's line, which starts after it and follows its number.
    void a_last_line_without_its_line_break_is_taken_up_before_an_append_data() {
        sequence_modes_data();
    }
    void a_last_line_without_its_line_break_is_taken_up_before_an_append() {
        QFETCH(QString, ignore_invalid_sequence);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        Window a(f.path, "False", ignore_invalid_sequence);
        append_bytes(f.path, backlog_line(3, "theirs").toUtf8());
        a.add_backlog("mine");
        QCOMPARE(line_numbers(f.path), (QList<qint64>{1, 2, 3, 4}));
        CHECK_AGAINST_THE_FILE(a);
        // The other program ends its line late: a blank line, nothing taken up twice.
        append_bytes(f.path, "\n");
        a.report();
        CHECK_AGAINST_THE_FILE(a);
        a.add_backlog("more");
        QCOMPARE(line_numbers(f.path), (QList<qint64>{1, 2, 3, 4, 5}));
        CHECK_AGAINST_THE_FILE(a);
        QCOMPARE(a.messages(), QStringList());

        // A line still being written is left alone: this source's line starts after it.
        append_bytes(f.path, backlog_line(6, "half").left(20).toUtf8());
        a.add_backlog("last");
        QCOMPARE(line_numbers(f.path).last(), qint64(6));
        QCOMPARE(backlog_uids(*a.source).size(), 5);
    }

    // The file rewritten to the same size keeps its time (a sync tool sets the other
    // device's): the append reads it all the same, and repeats no number.
    void a_file_rewritten_to_the_same_size_is_read_before_an_append() {
        FileLogFixture f;
        const QString mine = backlog_line(2, "m", QString(120, u'n'));
        f.write_lines({opening(), mine});
        Window a(f.path, "True", "True");
        const QDateTime modified = QFileInfo(f.path).lastModified();
        QByteArray other = (opening() + '\n' + backlog_line(2, "o") + '\n').toUtf8();
        QString third = backlog_line(3, "t", "x");
        const qint64 missing = f.read().size() - other.size() - third.toUtf8().size() - 1;
        QVERIFY(missing > 0);
        third = backlog_line(3, "t", QString(missing + 1, u'x'));
        other += (third + '\n').toUtf8();
        QCOMPARE(other.size(), f.read().size());
        replace_file(f.path, other);
        {
            QFile file(f.path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        a.add_backlog("next");
        const QList<qint64> numbers = line_numbers(f.path);
        QVERIFY2(!repeats_a_number(numbers), qPrintable(f.read()));
        QCOMPARE(numbers.last(), qint64(4));
        a.settle();
        CHECK_AGAINST_THE_FILE(a);
    }

    // Another program's lines read in one batch after the timer's planned ring: each is sealed
    // at its own time, as a restart seals it, so a stop or an interruption made before the
    // ring stands.
    void lines_read_after_the_ring_are_sealed_at_their_own_times_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("a stop") << "StopTimer" << QStringList();
        QTest::newRow("an interruption") << "AddInterruption" << QStringList{"w1", "", ""};
    }
    void lines_read_after_the_ring_are_sealed_at_their_own_times() {
        QFETCH(QString, name);
        QFETCH(QStringList, params);
        FileLogFixture f; // now: an hour after the lines below
        f.write_lines({opening(), backlog_line(2, "b1"),
                       line(3, 30, "CreateWorkitem", {"w1", "b1", "One"}),
                       line(4, 40, "AddPomodoro", {"w1", "1"})});
        Window a(f.path, "True", "True");
        append_line(f.path, line(5, 100, "StartTimer", {"w1", "1500", "300"}));
        append_line(f.path, line(6, 300, name, params));
        a.report();
        CHECK_AGAINST_THE_FILE(a);
        a.add_backlog("next");
        QCOMPARE(line_numbers(f.path).last(), qint64(7));
        CHECK_AGAINST_THE_FILE(a);
    }

    // With "Ignore errors" off, another program's unreadable line does not stop this program:
    // its changes are stored after the file's last line, and the line is told once.
    void an_unreadable_line_of_another_program_is_told_once_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("ignore_invalid_sequence");
        QTest::newRow("through a change report") << true << "True";
        QTest::newRow("through an append") << false << "True";
        QTest::newRow("through a change report, sequences checked") << true << "False";
        QTest::newRow("through an append, sequences checked") << false << "False";
    }
    void an_unreadable_line_of_another_program_is_told_once() {
        QFETCH(bool, reported);
        QFETCH(QString, ignore_invalid_sequence);
        FileLogFixture f;
        f.write_lines({opening(), backlog_line(2, "a")});
        Window a(f.path, "False", ignore_invalid_sequence);
        append_line(f.path, QStringLiteral("3, this is not a command"));
        if (reported)
            a.report();
        a.add_backlog("mine");
        QCOMPARE(a.source->get_state(), SourceState::Ready);
        QCOMPARE(a.messages().size(), 1);
        const QString told = a.messages().first();
        QVERIFY2(told.startsWith("Line 3 of the data file " + QDir::toNativeSeparators(f.path) +
                                 ", written by another program, could not be taken up: "),
                 qPrintable(told));
        QVERIFY(told.contains("\"Ignore errors\" is off"));
        QVERIFY(told.contains("Settings > Connection > Repair sets such lines aside"));
        QCOMPARE(a.notices.calls.first().params.value(u"reload").to_bool(), false);

        a.add_backlog("more");
        a.report();
        QCOMPARE(a.messages().size(), 1);
        QCOMPARE(backlog_uids(*a.source), (QSet<QString>{"a", "mine", "more"}));
        const QList<qint64> numbers = line_numbers(f.path);
        QCOMPARE(numbers.mid(numbers.size() - 2), (QList<qint64>{3, 4}));
        // What a restart that skips the line gives.
        Window skipping(f.path, "True", ignore_invalid_sequence);
        QCOMPARE(backlog_uids(*skipping.source), (QSet<QString>{"a", "mine", "more"}));
    }

    // A last line torn at the start and taken up there is not taken up again once its writer
    // ends it.
    void a_torn_line_taken_up_at_the_start_is_not_read_again() {
        FileLogFixture f;
        f.write((opening() + '\n' + backlog_line(2, "a")).toUtf8());
        Window a(f.path, "True", "True");
        QCOMPARE(backlog_names(*a.source), QStringLiteral("A"));
        LogCapture capture(LogLevel::Warning);
        append_bytes(f.path, "\n");
        a.report();
        QCOMPARE(capture.messages(), QStringList());
        CHECK_AGAINST_THE_FILE(a);
        a.add_backlog("b");
        QCOMPARE(line_numbers(f.path), (QList<qint64>{1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TstFileFollowing)
#include "tst_file_following.moc"
