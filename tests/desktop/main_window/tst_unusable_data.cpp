// Data that cannot be used, met by the real start-up (testing profile, temporary home): a data
// file read under the wrong passphrase, one written for another user, one without a user. The
// one reason the source knows is shown once, in words for the user, with what to do; every
// view shows its empty state without a box of its own; the data file is left as it was.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "tests/desktop/application/testing_application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

namespace {

/// A plain data-file line dated in March 2024.
QString line(int seq, const QString& user, const QString& command) {
    return QStringLiteral("%1, 2024-03-01 09:00:%2+00:00, %3: %4")
        .arg(seq)
        .arg(seq, 2, 10, QChar(u'0'))
        .arg(user, command);
}

/// The lines of a data file of the local user, encrypted under a key the program does not have.
QByteArray encrypted_under_another_key() {
    auto settings = make_emitter<MockSettings>();
    settings->set(
        Params{{S::SOURCE_ENCRYPTION_ENABLED, "True"},
               {S::SOURCE_ENCRYPTION_KEY, "another passphrase"},
               {S::SOURCE_ENCRYPTION_KEY_CACHE,
                QString::fromLatin1(QByteArray(32, 'z').toBase64(QByteArray::Base64UrlEncoding))}});
    FernetCryptograph cryptograph(*settings);
    QByteArray out;
    for (const QString& plain :
         {line(1, "admin@local.host", "CreateUser(\"user@local.host\", \"Me\")"),
          line(2, "user@local.host", "CreateBacklog(\"b\", \"Plans\")"),
          line(3, "user@local.host", "CreateBacklog(\"c\", \"More plans\")")})
        out += (u'+' + cryptograph.encrypt(plain)).toUtf8() + '\n';
    return out;
}

} // namespace

class TstUnusableData : public QObject {
    Q_OBJECT
public:
    explicit TstUnusableData(Application& app) : _app(app) {}

private:
    Application& _app;
    WindowSlots _s;
    QTemporaryDir _files;
    int _row = 0;

    SourcePtr current() const { return _app.get_source_holder()->get_source(); }

private Q_SLOTS:
    void initTestCase() {
        // A box that nobody answers is recorded and dismissed, never shown.
        Prompts::set_unanswered_handler([](const Prompts::Record&) {});
        start_main_window(_app, _s);
        QTRY_VERIFY_WITH_TIMEOUT(current() && current()->get_state() == SourceState::Ready, 10000);
        QTest::qWait(200);
        QCOMPARE(Prompts::history().size(), 0); // a new data file: nothing to say
    }

    void unusable_data_is_reported_once_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read under another passphrase")
            << encrypted_under_another_key() << "None of the encrypted lines (3) of the data file ";
        const QString no_user =
            "The data holds no user \"user@local.host\": the data file was written for another "
            "user, or it has lost its first line. There is nothing to show, and no change can be "
            "saved. Nothing in the data file was changed. Choose another data file, or repair "
            "this one, in Settings > Connection.";
        QTest::newRow("written for another user")
            << (line(1, "admin@local.host", "CreateUser(\"someone@example.com\", \"Someone\")") +
                "\n" + line(2, "someone@example.com", "CreateBacklog(\"b\", \"Theirs\")") + "\n")
                   .toUtf8()
            << no_user;
        QTest::newRow("no user at all")
            << (line(2, "user@local.host", "CreateBacklog(\"b\", \"Orphan\")") + "\n").toUtf8()
            << no_user;
    }
    void unusable_data_is_reported_once() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = _files.filePath(QStringLiteral("data-%1.txt").arg(++_row));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        Prompts::clear();
        const SourcePtr before = current();
        // A new data file is a new source, as when the user picks one in the settings.
        _s.settings->set({{QStringLiteral("FileEventSource.filename"), path}});
        _s.settings->flush_queued_writes();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTRY_VERIFY(!Prompts::history().isEmpty());
        QTest::qWait(300); // any later box of a handler would come now

        const QList<Prompts::Record> shown = Prompts::history();
        QStringList texts;
        for (const Prompts::Record& r : shown)
            texts << r.title + ": " + r.text;
        QVERIFY2(shown.size() == 1, qPrintable(texts.join("\n---\n")));
        QCOMPARE(shown.first().title, QStringLiteral("Cannot use the data"));
        QCOMPARE(shown.first().icon, PromptIcon::Warning);
        QVERIFY2(shown.first().text.startsWith(reason), qPrintable(shown.first().text));
        QCOMPARE(_s.backlogs_widget->get_table()->model()->rowCount(), 0);

        // Nothing in the data file changes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // Back to a sound data file: nothing more is said.
    void a_sound_file_afterwards_says_nothing() {
        Prompts::clear();
        const SourcePtr before = current();
        _s.settings->set({{QStringLiteral("FileEventSource.filename"),
                           _files.filePath(QStringLiteral("new.txt"))}});
        _s.settings->flush_queued_writes();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTest::qWait(300);
        QCOMPARE(Prompts::history().size(), 0);
    }

    // Lines that the start skipped are told once, with their numbers and the way to set the
    // file right; a second start on the same file tells them no more.
    void skipped_lines_are_told_once() {
        const QString path = _files.filePath(QStringLiteral("skipped.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write((line(1, "admin@local.host", "CreateUser(\"user@local.host\", \"Me\")") +
                        "\nnot a command\n" +
                        line(3, "user@local.host", "CreateBacklog(\"b\", \"Plans\")") + "\n")
                           .toUtf8());
        }
        const QList<std::pair<QString, int>> starts{
            {path, 1}, {_files.filePath(QStringLiteral("new.txt")), 0}, {path, 0}};
        for (const auto& [file, boxes] : starts) {
            Prompts::clear();
            const SourcePtr before = current();
            _s.settings->set({{QStringLiteral("FileEventSource.filename"), file}});
            _s.settings->flush_queued_writes();
            QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                         current()->get_state() == SourceState::Ready,
                                     10000);
            QTest::qWait(300);
            QCOMPARE(Prompts::history().size(), boxes);
            if (boxes == 0)
                continue;
            QCOMPARE(Prompts::history().first().title,
                     QStringLiteral("Lines of the data file skipped"));
            QVERIFY2(Prompts::history().first().text.startsWith(
                         "1 line(s) of the data file " + QDir::toNativeSeparators(path) +
                         " could not be loaded and were skipped (line 2)"),
                     qPrintable(Prompts::history().first().text));
        }
    }

    // With "Watch changes" on, a sync tool moves a copy that lacks this program's newest change
    // over the data file: the data is loaded again as the file holds it, and the user is told
    // what was lost. With "Ignore errors" off, another program's unreadable line is told once
    // and the user's changes are still saved, with no bug report.
    void another_program_on_the_data_file() {
        const QString path = _files.filePath(QStringLiteral("shared.txt"));
        const QByteArray start =
            (line(1, "admin@local.host", "CreateUser(\"user@local.host\", \"Me\")") + "\n" +
             line(2, "user@local.host", "CreateBacklog(\"a\", \"First\")") + "\n")
                .toUtf8();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(start);
        }
        Prompts::clear();
        SourcePtr before = current();
        _s.settings->set({{QStringLiteral("FileEventSource.filename"), path},
                          {QStringLiteral("FileEventSource.watch_changes"), "True"},
                          {QStringLiteral("Source.ignore_errors"), "False"}});
        _s.settings->flush_queued_writes();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTest::qWait(300);
        QCOMPARE(Prompts::history().size(), 0);

        current()->execute<CreateBacklogStrategy>({QStringLiteral("m"), QStringLiteral("Mine")});
        QTRY_COMPARE(_s.backlogs_widget->get_table()->model()->rowCount(), 2);
        {
            const QString copy = path + QStringLiteral(".copy");
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                start +
                (line(3, "user@local.host", "CreateBacklog(\"o\", \"Other\")") + "\n").toUtf8());
            file.close();
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(copy, path));
        }
        before = current();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title,
                 QStringLiteral("Changes lost from the data file"));
        QVERIFY2(Prompts::history().first().text.contains("lacks 1 line written here"),
                 qPrintable(Prompts::history().first().text));
        QTRY_COMPARE(_s.backlogs_widget->get_table()->model()->rowCount(), 2);
        QTest::qWait(300);

        Prompts::clear();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("4, this is not a command\n");
        }
        QTest::qWait(300);
        current()->execute<CreateBacklogStrategy>({QStringLiteral("n"), QStringLiteral("Next")});
        current()->execute<CreateBacklogStrategy>({QStringLiteral("p"), QStringLiteral("Past")});
        QTRY_COMPARE(Prompts::history().size(), 1);
        QTest::qWait(300);
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title,
                 QStringLiteral("Line of the data file not loaded"));
        QVERIFY(Prompts::history().first().text.startsWith("Line 4 of the data file "));
        QCOMPARE(_s.backlogs_widget->get_table()->model()->rowCount(), 4);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines[lines.size() - 3].startsWith("4, "));
        QVERIFY(lines[lines.size() - 2].startsWith("5, "));
        // Back to a sound file, before the boxes are shown for real.
        before = current();
        _s.settings->set({{QStringLiteral("FileEventSource.filename"),
                           _files.filePath(QStringLiteral("new.txt"))},
                          {QStringLiteral("FileEventSource.watch_changes"), "False"},
                          {QStringLiteral("Source.ignore_errors"), "True"}});
        _s.settings->flush_queued_writes();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTest::qWait(300);
    }

    void cleanupTestCase() {
        Prompts::set_unanswered_handler({});
        QTest::qWait(1200); // the window's size is saved a second after its last resize
        _s.settings->flush_queued_writes();
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestingApplication testing(argv[0]);
    Application& app = testing.app();
    int code = 0;
    {
        TstUnusableData test(app);
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_unusable_data.moc"
