// Damaged data files of each kind met so far, replayed: every bad line is a clear, readable
// warning and a skipped line, everything else is kept; a file that cannot be read the way it
// was written takes no changes; a line torn by a crash never turns into a bad line.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/decrypt_ahead.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/sources/fernet_codec.h"
#include "lw/core/sources/fernet_cryptograph.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

QStringList warnings(const LogCapture& capture) {
    QStringList out;
    for (const QString& l : capture.lines())
        if (l.contains(QStringLiteral("WARNING")) || l.contains(QStringLiteral("ERROR")))
            out << l;
    return out;
}

/// A stored key of its own (no derivation), so that two of them read each other's lines only
/// when they share it.
QString token_key(char fill) {
    return QString::fromLatin1(QByteArray(32, fill).toBase64(QByteArray::Base64UrlEncoding));
}

/// Turns encryption on under a passphrase whose key is stored as `token_key('a')`.
void encrypt_with_first_key(FileLogFixture& f) {
    f.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"},
                           {S::SOURCE_ENCRYPTION_KEY, "first passphrase"},
                           {S::SOURCE_ENCRYPTION_KEY_CACHE, token_key('a')}});
    f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
}

/// A data file written by a source over the fixture's cryptograph: the opening command and
/// backlogs a, b.
void write_encrypted(FileLogFixture& f) {
    auto writer = f.started();
    writer->execute<CreateBacklogStrategy>({"a", "A"});
    writer->execute<CreateBacklogStrategy>({"b", "B"});
}

} // namespace

class TstDamagedFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bad_lines_are_skipped_and_the_rest_kept_data() {
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<QString>("warning");
        const QString workitem = line(3, 25, "CreateWorkitem", {"w", "a", "Write"});
        QTest::newRow("a count of pomodoros to exhaust memory")
            << QStringList{workitem, line(4, 30, "AddPomodoro", {"w", "1000000000", "normal"})}
            << qint64(1) << "Cannot add 1000000000 pomodoros: a workitem holds at most 1000";
        QTest::newRow("counts that pass the bound together")
            << QStringList{workitem, line(4, 30, "AddPomodoro", {"w", "400"}),
                           line(5, 31, "AddPomodoro", {"w", "400"}),
                           line(6, 32, "AddPomodoro", {"w", "400"})}
            << qint64(1)
            << "Cannot add 400 pomodoros to workitem \"w\": it has 800, and a workitem holds at "
               "most 1000";
        QTest::newRow("year 0 after the offset")
            << QStringList{QStringLiteral("3, 0000-01-01 00:00:00+05:00, user@local.host: "
                                          "CreateBacklog(\"old\", \"Old\")")}
            << qint64(1) << "Invalid isoformat string: '0000-01-01 00:00:00+05:00'";
        QStringList nested;
        for (int i = 0; i < 150; ++i)
            nested << line(3 + i, 30 + i, "CreateCategory",
                           {QStringLiteral("c%1").arg(i),
                            i == 0 ? QStringLiteral("#root") : QStringLiteral("c%1").arg(i - 1),
                            QStringLiteral("Level %1").arg(i + 1)});
        QTest::newRow("categories nested past the bound")
            << nested << qint64(50)
            << "Cannot create category \"c100\": categories nest at most 100 levels deep";
        QTest::newRow("a line of ten million characters")
            << QStringList{QString(10'000'000, u'x')} << qint64(1)
            << "Bad syntax: " + QString(100, u'x') + "... (10000000 characters)";
        QTest::newRow("an identity of a million characters")
            << QStringList{line(3, 30, "CreateBacklog", {"c", "C"},
                                QString(1'000'000, u'u') + "@local.host")}
            << qint64(1) << "User \"" + QString(100, u'u') + "... (1000011 characters)\" not found";
    }
    // Lenient, the default: each bad line is one warning that names its line and quotes a
    // readable part of it, and one skipped line; the lines around it are kept.
    void bad_lines_are_skipped_and_the_rest_kept() {
        QFETCH(QStringList, damage);
        QFETCH(qint64, skipped);
        QFETCH(QString, warning);
        FileLogFixture f;
        f.rules("True", "True");
        QStringList lines{opening(), backlog_line(2, "a")};
        lines += damage;
        lines << backlog_line(3 + damage.size(), "z");
        f.write_lines(lines);
        LogCapture capture(LogLevel::Warning);
        auto source = f.started();
        QCOMPARE(source->get_replay_problems().skipped_lines, skipped);
        QCOMPARE(backlog_names(*source), QStringLiteral("A,Z"));
        const QStringList logged = warnings(capture);
        QCOMPARE(logged.size(), skipped);
        QVERIFY2(logged.first().contains(warning), qPrintable(logged.first().left(2000)));
        QVERIFY2(logged.first().contains(QStringLiteral("Error processing line ")),
                 qPrintable(logged.first().left(2000)));
        for (const QString& l : logged)
            QVERIFY2(l.size() < 1000, qPrintable(l.left(2000)));
        // The tree that was kept is freed without trouble, however deep it went.
        source.reset();
    }

    // The warnings of one replay are bounded: the first hundred in full, then one line with the
    // count of the rest; every bad line is still skipped and counted.
    void a_replay_logs_its_first_warnings_and_counts_the_rest_data() {
        QTest::addColumn<int>("bad");
        QTest::addColumn<bool>("from_a_list");
        QTest::addColumn<QString>("summary");
        QTest::newRow("a hundred") << 100 << false << QString();
        QTest::newRow("one more") << 101 << false
                                  << "1 more problems of this replay were not logged one by one "
                                     "(only the first 100 are)";
        QTest::newRow("five thousand") << 5000 << false
                                       << "4900 more problems of this replay were not logged one "
                                          "by one (only the first 100 are)";
        QTest::newRow("a list of commands") << 150 << true
                                            << "50 more problems of this replay were not logged "
                                               "one by one (only the first 100 are)";
    }
    void a_replay_logs_its_first_warnings_and_counts_the_rest() {
        QFETCH(int, bad);
        QFETCH(bool, from_a_list);
        QFETCH(QString, summary);
        FileLogFixture f;
        f.rules("True", "True");
        QStringList lines{opening()};
        for (int i = 0; i < bad; ++i)
            lines << line(2 + i, 30 + i, "RenameBacklog", {QStringLiteral("none%1").arg(i), "X"});
        lines << backlog_line(2 + bad, "z");
        f.write_lines(lines);
        LogCapture capture(LogLevel::Warning);
        std::shared_ptr<AbstractEventSource> source = f.started();
        if (from_a_list) {
            QList<StrategyPtr> commands{source->get_init_strategy()};
            for (int i = 0; i < bad; ++i)
                commands << std::make_shared<RenameBacklogStrategy>(
                    2 + i, t0(30 + i), LOCAL_USER_IDENTITY,
                    QStringList{QStringLiteral("none%1").arg(i), "X"}, f.settings);
            commands << std::make_shared<CreateBacklogStrategy>(
                2 + bad, t0(40 + bad), LOCAL_USER_IDENTITY, QStringList{"z", "Z"}, f.settings);
            capture.clear();
            source = source->clone(Tenant::create(f.settings), commands);
            source->start();
        }
        QCOMPARE(source->get_replay_problems().skipped_lines, qint64(bad));
        QCOMPARE(backlog_names(*source), QStringLiteral("Z"));
        const QStringList logged = warnings(capture);
        QCOMPARE(logged.size(), std::min(bad, 100) + (summary.isEmpty() ? 0 : 1));
        QVERIFY2(logged.first().contains(QStringLiteral("Error processing ")),
                 qPrintable(logged.first()));
        if (!summary.isEmpty())
            QVERIFY2(logged.last().endsWith(summary), qPrintable(logged.last()));
    }

    void repair_report_quotes_a_readable_part() {
        FileLogFixture f;
        f.write_lines({opening(), QString(1'000'000, u'x'), backlog_line(3, "a")});
        auto source = f.started();
        const auto [report, backup] = source->repair();
        QVERIFY(backup);
        QCOMPARE(report.first(), "Skipped invalid strategy (Bad syntax: " + QString(100, u'x') +
                                     "... (1000000 characters)) on line 2: " + QString(100, u'x') +
                                     "... (1000000 characters)");
    }

    // Every encrypted line undecryptable: the tree is empty, and a change would write a line
    // under another key than the file's, so changes are refused until the right key is back.
    void a_wrong_key_refuses_changes_with_a_way_back_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("why");
        QTest::newRow("another passphrase")
            << "fernet"
            << "None of the encrypted lines (3) of the data file <path> could be decrypted: the "
               "end-to-end encryption passphrase is probably not the one they were written "
               "with. Enter that passphrase in Settings > Connection > End-to-end encryption "
               "key.";
        QTest::newRow("the keyring is off")
            << "none"
            << "None of the encrypted lines (3) of the data file <path> could be decrypted: the "
               "data file is encrypted, but encryption cannot be read now (the keyring is off or "
               "could not be used). Turn the keyring on again, or make it available, and "
               "restart the program.";
    }
    void a_wrong_key_refuses_changes_with_a_way_back() {
        QFETCH(QString, reader);
        QFETCH(QString, why);
        FileLogFixture f;
        encrypt_with_first_key(f);
        write_encrypted(f);
        const QByteArray written = f.read();

        f.settings->set(Params{{S::SOURCE_ENCRYPTION_KEY_CACHE, token_key('b')}});
        if (reader == "fernet")
            f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        else
            f.cryptograph = std::make_shared<NoCryptograph>(*f.settings);
        auto source = f.started();
        QCOMPARE(source->get_replay_problems(), (ReplayProblems{3, 3, 3}));
        QCOMPARE(backlog_names(*source), QStringLiteral("no user"));
        const QString refusal =
            QString(why).replace(QStringLiteral("<path>"), f.path) +
            QStringLiteral(" Until then no change is saved, so that the data file "
                           "does not get lines that are written in another way "
                           "than the ones it holds.");
        QCOMPARE(source->get_changes_refusal(), refusal);
        try {
            source->execute<CreateBacklogStrategy>({"c", "C"});
            QFAIL("a change was accepted");
        } catch (const ChangesRefusedError& e) {
            QCOMPARE(e.message(), refusal);
        }
        QCOMPARE(source->get_state(), SourceState::Ready);
        QCOMPARE(f.read(), written);
        // A command that saves nothing still runs, and says what it misses.
        try {
            source->execute<CreateBacklogStrategy>({"c", "C"}, false);
            QFAIL("ran without its user");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("User \"user@local.host\" not found"));
        }
    }

    void a_changed_passphrase_tells_how_to_get_back() {
        FileLogFixture f;
        encrypt_with_first_key(f);
        write_encrypted(f);
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, "second passphrase"}});
        QVERIFY(f.cryptograph->passphrase_replaced());
        auto source = f.started();
        QVERIFY2(source->get_changes_refusal().contains(QStringLiteral(
                     "they were written under the end-to-end encryption passphrase that was in "
                     "use before it was changed. To read them again, enter that passphrase again "
                     "in Settings > Connection > End-to-end encryption key.")),
                 qPrintable(source->get_changes_refusal()));
    }

    // The passphrase of this run never read the file: changing it to another wrong one
    // replaces no passphrase that was in use for the data, and the advice stays the same.
    void a_passphrase_that_never_read_the_data_is_no_earlier_one() {
        FileLogFixture f;
        encrypt_with_first_key(f);
        write_encrypted(f);
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, "second passphrase"},
                               {S::SOURCE_ENCRYPTION_KEY_CACHE, token_key('b')}});
        f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        QVERIFY(!f.started()->get_changes_refusal().isEmpty());
        f.settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, "third passphrase"}});
        QVERIFY(!f.cryptograph->passphrase_replaced());
        const QString refusal = f.started()->get_changes_refusal();
        QVERIFY2(refusal.contains(u"passphrase is probably not the one they were written with"),
                 qPrintable(refusal));
        QVERIFY2(!refusal.contains(u"before it was changed"), qPrintable(refusal));
    }

    // Damage, not a wrong key: the lines that decrypt are kept and changes go on.
    void some_undecryptable_lines_leave_changes_open() {
        FileLogFixture f;
        encrypt_with_first_key(f);
        write_encrypted(f);
        QStringList lines = f.read_lines();
        lines[1][20] = lines[1][20] == u'A' ? u'B' : u'A';
        f.write_lines(lines);
        auto source = f.started();
        QCOMPARE(source->get_replay_problems(), (ReplayProblems{1, 3, 1}));
        QCOMPARE(source->get_changes_refusal(), QString());
        source->execute<CreateBacklogStrategy>({"c", "C"});
        QCOMPARE(backlog_names(*f.started()), QStringLiteral("B,C"));
    }

    // Encrypted lines that do not decrypt while others do are damage (a token cut short, lines
    // merged in from a file under another passphrase): Repair sets them aside, keeps them in the
    // backup and names them; Compress sends the user to Repair. Where none decrypts, the
    // passphrase is the likely cause, and where the only one does not, it may be either: both
    // refuse and say what to do.
    void lines_that_do_not_decrypt_in_repair_and_compress_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("repair");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<QString>("compress");
        const QString set_aside = "Set aside %1 encrypted line(s) that could not be decrypted "
                                  "(damaged, or written under another passphrase); the backup "
                                  "file keeps them: ";
        const QString repair_first = "Cannot compress the data: %1 line(s) of the data file "
                                     "could not be decrypted, and compressing would drop them. "
                                     "Repair the data file first";
        QTest::newRow("a token cut short")
            << "cut" << set_aside.arg(1) + "line 6" << true << repair_first.arg(1);
        QTest::newRow("lines under another passphrase after a merge")
            << "merged" << set_aside.arg(12) + "lines 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 and 2 more"
            << true << repair_first.arg(12);
        const QString none = "Cannot %1 the data: none of the encrypted lines (5) of the data "
                             "file could be decrypted: the end-to-end encryption passphrase is "
                             "probably not the one they were written with. Enter that passphrase "
                             "in Settings > Connection > End-to-end encryption key. The data file "
                             "was not changed.";
        QTest::newRow("read under another passphrase")
            << "wrong key" << none.arg("repair") << false << none.arg("compress");
        const QString either =
            "Cannot %1 the data: line 6, the only encrypted line of the data file, could not be "
            "decrypted. Either it is damaged, or it was written under another end-to-end "
            "encryption passphrase than the one in use. If the passphrase is not the right one, "
            "enter the right one in Settings > Connection > End-to-end encryption key. If it is, "
            "the line is damaged: close the program, keep a copy of the data file, delete that "
            "line from it in a text editor, and start the program again. The data file was not "
            "changed.";
        QTest::newRow("the only encrypted line cut short")
            << "only" << either.arg("repair") << false << either.arg("compress");
    }
    void lines_that_do_not_decrypt_in_repair_and_compress() {
        QFETCH(QString, damage);
        QFETCH(QString, repair);
        QFETCH(bool, repaired);
        QFETCH(QString, compress);
        FileLogFixture f;
        encrypt_with_first_key(f);
        QStringList lines{opening(), backlog_line(2, "a")};
        for (int i = 0; i < 3; ++i)
            lines << line(3 + i, 30 + i, "RenameBacklog", {"a", QString::number(i)});
        if (damage != "only")
            for (QString& l : lines)
                l = u'+' + f.cryptograph->encrypt(l);
        if (damage == "cut" || damage == "only")
            lines << u'+' + f.cryptograph->encrypt(backlog_line(6, "z")).left(40);
        if (damage == "merged") {
            FileLogFixture other;
            other.settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"},
                                       {S::SOURCE_ENCRYPTION_KEY, "another passphrase"},
                                       {S::SOURCE_ENCRYPTION_KEY_CACHE, token_key('b')}});
            const FernetCryptograph theirs(*other.settings);
            for (int i = 0; i < 12; ++i)
                lines << u'+' + theirs.encrypt(backlog_line(6 + i, QStringLiteral("m%1").arg(i)));
        }
        if (damage == "wrong key") {
            f.settings->set(Params{{S::SOURCE_ENCRYPTION_KEY_CACHE, token_key('b')}});
            f.cryptograph = std::make_shared<FernetCryptograph>(*f.settings);
        }
        f.write_lines(lines);
        const QByteArray before = f.read();

        try {
            f.started()->compress();
            QFAIL("compressed");
        } catch (const RewriteRefusedError& e) {
            QVERIFY2(e.message().startsWith(compress), qPrintable(e.message()));
        }
        QCOMPARE(f.read(), before);

        std::pair<QStringList, std::optional<QString>> result;
        try {
            result = f.source()->repair();
        } catch (const RewriteRefusedError& e) {
            QVERIFY2(!repaired, qPrintable(e.message()));
            QCOMPARE(e.message(), repair);
            QCOMPARE(f.read(), before);
            QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 1);
            return;
        }
        const auto& [report, backup] = result;
        QVERIFY(repaired);
        QCOMPARE(report.first(), repair);
        QVERIFY(backup);
        QCOMPARE(FileLogFixture::read(*backup), before);
        // What decrypted is kept, and the file now reads without a bad line.
        auto again = f.started();
        QCOMPARE(again->get_replay_problems().skipped_lines, qint64(0));
        QCOMPARE(backlog_names(*again), QStringLiteral("2"));
    }

    // A long file, decrypted ahead in chunks while it replays: damage far into it, and a plain
    // line among the encrypted ones, are met in the order of the file, as in a short one.
    void damage_deep_in_a_long_encrypted_file_data() {
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<int>("threads");
        for (const int threads : {0, 1, 3}) {
            QTest::addRow("lenient, %d decrypting threads", threads) << true << threads;
            QTest::addRow("strict, %d decrypting threads", threads) << false << threads;
        }
    }
    void damage_deep_in_a_long_encrypted_file() {
        QFETCH(bool, lenient);
        QFETCH(int, threads);
        const DecryptThreadsOverride decrypting(threads);
        FileLogFixture f;
        encrypt_with_first_key(f);
        f.rules(lenient ? "True" : "False", lenient ? "True" : "False");
        constexpr int kLines = 2500;
        constexpr int kUndecryptable = 1100, kPlain = 1500, kUnreadable = 2300;
        QStringList lines{opening()};
        for (int i = 1; i < kLines; ++i) {
            const QString plain = backlog_line(i + 1, QStringLiteral("b%1").arg(i));
            if (i == kPlain)
                lines << plain;
            else if (i == kUnreadable)
                lines << u'+' + f.cryptograph->encrypt(QStringLiteral("not a command"));
            else
                lines << u'+' + f.cryptograph->encrypt(plain);
        }
        lines[kUndecryptable][20] = lines[kUndecryptable][20] == u'A' ? u'B' : u'A';
        f.write_lines(lines);
        LogCapture capture(LogLevel::Warning);
        if (!lenient) {
            try {
                f.started();
                QFAIL("a damaged line was replayed");
            } catch (const UndecryptableLineError& e) {
                QVERIFY2(e.message().startsWith(
                             QStringLiteral("Cannot decrypt an encrypted line (wrong passphrase, "
                                            "stale key or damaged line): ")),
                         qPrintable(e.message()));
            }
            return;
        }
        auto source = f.started();
        QCOMPARE(source->get_replay_problems(), (ReplayProblems{2, kLines - 2, 1}));
        QCOMPARE(backlog_names(*source).split(u',').size(), kLines - 3);
        const QStringList logged = warnings(capture);
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged[0].contains(QStringLiteral("Cannot decrypt an encrypted line")),
                 qPrintable(logged[0]));
        QVERIFY2(logged[1].contains(QStringLiteral("Bad syntax in an encrypted line")),
                 qPrintable(logged[1]));
        QVERIFY(source->get_changes_refusal().isEmpty());
    }

    // The chunks of an encrypted replay end with the file wherever it ends: a last chunk cut
    // short, one that is full, or a file that ends with a plain line, whole or torn.
    void an_encrypted_file_replays_whole_at_every_length_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("plain_last_line");
        QTest::addColumn<int>("backlogs");
        QTest::newRow("one line") << 1 << "none" << 0;
        QTest::newRow("a chunk but one") << 511 << "none" << 510;
        QTest::newRow("one chunk") << 512 << "none" << 511;
        QTest::newRow("two chunks") << 1024 << "none" << 1023;
        QTest::newRow("two chunks and a line") << 1025 << "none" << 1024;
        QTest::newRow("a plain last line") << 1024 << "whole" << 1024;
        QTest::newRow("a torn plain last line") << 1024 << "torn" << 1023;
    }
    // Each row on every path: no decrypting thread (a machine of one core), one, and three.
    void an_encrypted_file_replays_whole_at_every_length() {
        QFETCH(int, lines);
        QFETCH(QString, plain_last_line);
        QFETCH(int, backlogs);
        FileLogFixture f;
        encrypt_with_first_key(f);
        f.rules("True", "True");
        QList<QByteArray> all{opening().toUtf8()};
        for (int i = 1; i < lines; ++i)
            all << (u'+' +
                    f.cryptograph->encrypt(backlog_line(i + 1, QStringLiteral("b%1").arg(i))))
                       .toUtf8();
        QByteArray text = all.join('\n') + '\n';
        const QByteArray last = backlog_line(lines + 1, QStringLiteral("p")).toUtf8();
        if (plain_last_line == QLatin1String("whole"))
            text += last + '\n';
        else if (plain_last_line == QLatin1String("torn"))
            text += last.left(30); // cut by a crash
        f.write(text);
        for (const int threads : {0, 1, 3}) {
            const DecryptThreadsOverride decrypting(threads);
            auto source = f.started();
            QCOMPARE(source->get_replay_problems().skipped_lines,
                     qint64(plain_last_line == QLatin1String("torn")));
            const QString names = backlog_names(*source);
            QCOMPARE(names.isEmpty() ? 0 : int(names.split(u',').size()), backlogs);
        }
    }

    // A file of more chunks than are ever decrypted at once, so that the replay reads new lines
    // into chunks it has replayed: damage of every kind after that, and a torn last line, are
    // met where they stand, with their own line numbers and their own text. A token with a
    // character beyond ASCII in it decrypts as the cryptograph reads it (the character is
    // skipped).
    void damage_after_the_chunks_are_reused_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("one decrypting thread") << 1;
        QTest::newRow("three decrypting threads") << 3;
    }
    void damage_after_the_chunks_are_reused() {
        QFETCH(int, threads);
        const DecryptThreadsOverride decrypting(threads);
        FileLogFixture f;
        encrypt_with_first_key(f);
        f.rules("True", "True");
        constexpr int kLines = 4200; // at most 7 chunks of 512 lines in flight
        constexpr int kUndecryptable = 3700, kForeign = 3800, kNotUtf8 = 3900, kUnreadable = 4100;
        QList<QByteArray> lines{opening().toUtf8()};
        for (int i = 1; i < kLines; ++i) {
            const QString plain = backlog_line(i + 1, QStringLiteral("b%1").arg(i));
            lines << (u'+' + f.cryptograph->encrypt(i == kUnreadable ? QStringLiteral("no command")
                                                                     : plain))
                         .toUtf8();
        }
        lines[kUndecryptable][20] = lines[kUndecryptable][20] == 'A' ? 'B' : 'A';
        lines[kNotUtf8].insert(30, '\xff');
        lines[kForeign].insert(30, "\xc3\xa9");
        lines.last().chop(10); // torn by a crash
        f.write(lines.join('\n'));
        LogCapture capture(LogLevel::Warning);
        auto source = f.started();
        QCOMPARE(source->get_replay_problems(), (ReplayProblems{4, kLines - 2, 1}));
        QCOMPARE(backlog_names(*source).split(u',').size(), kLines - 5);
        const QStringList logged = warnings(capture);
        QCOMPARE(logged.size(), 4);
        const QStringList expected{
            QStringLiteral("line %1: +gAAAAA").arg(kUndecryptable + 1),
            QStringLiteral("Line %1 of the data file is not valid UTF-8").arg(kNotUtf8 + 1),
            QStringLiteral("line %1: +gAAAAA").arg(kUnreadable + 1),
            QStringLiteral("incomplete and was skipped: line %1: +").arg(kLines)};
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(logged[i].contains(expected[i]), qPrintable(logged[i]));
        QVERIFY2(logged[0].contains(QStringLiteral("Cannot decrypt an encrypted line")),
                 qPrintable(logged[0]));
        QVERIFY2(logged[2].contains(QStringLiteral("Bad syntax in an encrypted line")),
                 qPrintable(logged[2]));
    }

    // A read that fails (a bad disk block, a network share gone) fails the start on every path:
    // never a replay that ends there as if the file had ended, and the file is left as it is.
    void a_failed_read_fails_the_start_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<int>("threads");
        QTest::addColumn<qint64>("fail_at");
        for (const qint64 at : {qint64(0), qint64(100'000)}) {
            const QByteArray where = at == 0 ? "at the start" : "deep in the file";
            QTest::addRow("plain, %s", where.constData()) << false << 0 << at;
            for (const int threads : {0, 1, 3})
                QTest::addRow("encrypted, %d decrypting threads, %s", threads, where.constData())
                    << true << threads << at;
        }
    }
    void a_failed_read_fails_the_start() {
        QFETCH(bool, encrypted);
        QFETCH(int, threads);
        QFETCH(qint64, fail_at);
        const DecryptThreadsOverride decrypting(threads);
        FileLogFixture f;
        if (encrypted)
            encrypt_with_first_key(f);
        QStringList lines{opening()};
        for (int i = 1; i < 3000; ++i) {
            const QString plain = backlog_line(i + 1, QStringLiteral("b%1").arg(i));
            lines << (encrypted ? u'+' + f.cryptograph->encrypt(plain) : plain);
        }
        f.write_lines(lines);
        const QByteArray before = f.read();
        QVERIFY(before.size() > fail_at * 2);
        auto ops = std::make_shared<FaultyOps>();
        ops->read_limit = fail_at;
        auto source = f.source(nullptr, ops);
        try {
            source->start();
            QFAIL("the replay ended at the failed read as if the file had ended");
        } catch (const IoError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Could not read the data file %1: Input/output error")
                         .arg(QDir::toNativeSeparators(f.path)));
        }
        QCOMPARE(source->get_state(), SourceState::Failed);
        QCOMPARE(f.read(), before);
    }

    // A line that decrypts but does not read: its number, command and length, never its text.
    void an_unreadable_encrypted_line_keeps_its_content_private() {
        FileLogFixture f;
        encrypt_with_first_key(f);
        const QString secret =
            QStringLiteral("7, 2024-03-01 09:00:00+00:00, user@local.host: CreateBacklog(\"my "
                           "secret plan\"");
        f.write_lines({opening(), u'+' + f.cryptograph->encrypt(secret)});
        LogCapture capture(LogLevel::Debug);
        auto source = f.started();
        QCOMPARE(source->get_replay_problems().skipped_lines, qint64(1));
        const QString all = capture.lines().join(u'\n');
        QVERIFY2(!all.contains(QStringLiteral("secret")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Bad syntax in an encrypted line (sequence number 7, "
                                             "command CreateBacklog, 77 characters)")),
                 qPrintable(all));
    }

    // The fragment that a crash left at the end of the file goes to a side file before the next
    // line is written: the file never holds it as a whole, bad line.
    void a_torn_last_line_is_moved_aside_before_the_first_append() {
        FileLogFixture f;
        const QByteArray fragment = backlog_line(3, "b").left(30).toUtf8();
        f.write(opening().toUtf8() + '\n' + backlog_line(2, "a").toUtf8() + '\n' + fragment);
        f.rules("False", "False");
        LogCapture capture(LogLevel::Warning);
        auto source = f.started();
        QCOMPARE(source->get_replay_problems().skipped_lines, qint64(1));
        QCOMPARE(f.read().right(fragment.size()), fragment); // a start changes nothing
        source->execute<CreateBacklogStrategy>({"c", "C"});

        const QStringList sides = QDir(f.dir.path()).entryList({"*-incomplete-*"});
        QCOMPARE(sides.size(), 1);
        const QString side = f.dir.filePath(sides.first());
        QCOMPARE(FileLogFixture::read(side), fragment);
        QCOMPARE(QFile(side).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY2(capture.messages().join(u'\n').contains(QStringLiteral("was moved to ") +
                                                         QDir::toNativeSeparators(side)),
                 qPrintable(capture.messages().join(u'\n')));
        const QStringList lines = f.read_lines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].startsWith(QStringLiteral("3, ")));
        QCOMPARE(backlog_names(*f.started()), QStringLiteral("A,C"));
    }

    void a_tail_that_is_no_longer_torn_stays_data() {
        QTest::addColumn<bool>("watching");
        QTest::newRow("completed since the start") << false;
        QTest::newRow("another writer's line in progress") << true;
    }
    void a_tail_that_is_no_longer_torn_stays() {
        QFETCH(bool, watching);
        FileLogFixture f;
        f.settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, watching ? "True" : "False"}});
        const QString whole = backlog_line(3, "b");
        f.write(opening().toUtf8() + '\n' + whole.left(30).toUtf8());
        auto source = f.started(std::make_shared<FakeWatcher>());
        if (!watching) // the writer finished its line meanwhile
            f.write(opening().toUtf8() + '\n' + whole.toUtf8());
        source->execute<CreateBacklogStrategy>({"c", "C"});
        QCOMPARE(QDir(f.dir.path()).entryList({"*-incomplete-*"}), QStringList());
        const QStringList lines = f.read_lines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith(whole.left(30)));
    }
};

QTEST_GUILESS_MAIN(TstDamagedFiles)
#include "tst_damaged_files.moc"
