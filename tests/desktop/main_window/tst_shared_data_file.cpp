// A data file that another running Larkwell process has open, met by the real start-up (testing
// profile, temporary home), with "Watch changes" off: the user is told at once, in a box that
// offers to turn "Watch changes" on; Yes does, and the new source that follows the changes of
// the other says nothing more.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/desktop/application/testing_application.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace lw;

namespace {

const QString kHelper = QStringLiteral(LW_LOCK_HELPER);

} // namespace

class TstSharedDataFile : public QObject {
    Q_OBJECT
public:
    explicit TstSharedDataFile(Application& app) : _app(app) {}

private:
    Application& _app;
    WindowSlots _s;
    QTemporaryDir _files;
    int _row = 0;

    SourcePtr current() const { return _app.get_source_holder()->get_source(); }
    /// Makes the data file `path` the current one and waits for its source to load.
    void open(const QString& path) {
        const SourcePtr before = current();
        _s.settings->set({{QStringLiteral("FileEventSource.filename"), path}});
        _s.settings->flush_queued_writes();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTest::qWait(300); // a box of a handler would come now
    }

private Q_SLOTS:
    void initTestCase() {
        Prompts::set_unanswered_handler([](const Prompts::Record&) {});
        start_main_window(_app, _s);
        QTRY_VERIFY_WITH_TIMEOUT(current() && current()->get_state() == SourceState::Ready, 10000);
        QTest::qWait(200);
        QCOMPARE(Prompts::history().size(), 0);
    }

    void another_process_has_the_file_open_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::newRow("Yes turns Watch changes on") << PromptButton::Yes;
        QTest::newRow("No leaves it off") << PromptButton::No;
    }
    void another_process_has_the_file_open() {
        QFETCH(PromptButton, answer);
        _s.settings->set({{QStringLiteral("FileEventSource.watch_changes"), "False"}});
        const QString path = _files.filePath(QStringLiteral("data-%1.txt").arg(++_row));
        QProcess other;
        other.start(kHelper, {path, _files.filePath(QStringLiteral("runtime")), "False"});
        QByteArray said;
        while (!said.contains("ready\n") && other.waitForReadyRead(10000))
            said += other.readAllStandardOutput();
        QVERIFY2(said.startsWith("not told"), said.constData());

        Prompts::clear();
        Prompts::set_next_answer(answer);
        open(path);
        QList<Prompts::Record> shown = Prompts::history();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("Data file open twice"));
        QCOMPARE(shown.first().icon, PromptIcon::Question);
        QCOMPARE(shown.first().text,
                 QStringLiteral("Another Larkwell process on this computer (process %1) has the "
                                "data file %2 open, and \"Watch changes\" is off here: this "
                                "process does not take up the changes of the other. Changes made "
                                "in both may conflict, and those that conflict are dropped at the "
                                "next start. Quit one of them, or turn \"Watch changes\" on here "
                                "(Settings > Connection), then quit the other process or restart "
                                "it so that it follows the file too (a process of another "
                                "profile, such as --testing, follows it once \"Watch changes\" "
                                "is on in its own Settings).\n\nTurn \"Watch changes\" on here "
                                "now? The other process follows the file only once it is "
                                "restarted.")
                     .arg(other.processId())
                     .arg(QDir::toNativeSeparators(path)));
        if (answer == PromptButton::Yes) {
            // A new source, which follows the changes of the other and is told nothing.
            QTRY_COMPARE(_s.settings->get(QStringLiteral("FileEventSource.watch_changes")),
                         QStringLiteral("True"));
            QTRY_VERIFY_WITH_TIMEOUT(current()->get_state() == SourceState::Ready, 10000);
            QTest::qWait(300);
            QCOMPARE(Prompts::history().size(), 1);
        } else {
            QCOMPARE(_s.settings->get(QStringLiteral("FileEventSource.watch_changes")),
                     QStringLiteral("False"));
            // A No stands for the run: a reload of the same file does not ask again.
            const SourcePtr before = current();
            _app.get_source_holder()->close_current_source();
            _app.get_source_holder()->request_new_source();
            QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                         current()->get_state() == SourceState::Ready,
                                     10000);
            QTest::qWait(300);
            QCOMPARE(Prompts::history().size(), 1);
        }
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished());
    }

    // A named pipe where the data file's lock goes: the start does not wait on it, and the
    // user is told what to do. A process apart tries the lock first, so that a start that
    // would block fails the test instead of hanging it.
    void a_lock_that_is_not_a_regular_file_is_told() {
#ifdef Q_OS_UNIX
        _s.settings->set({{ QStringLiteral("FileEventSource.watch_changes"), "False" }});
        const QString path = _files.filePath(QStringLiteral("piped.txt"));
        const QString lock_file = path + QStringLiteral(".lock");
        QCOMPARE(::mkfifo(QFile::encodeName(lock_file).constData(), 0600), 0);
        {
            QProcess apart;
            apart.start(kHelper, {path, _files.filePath(QStringLiteral("runtime")), "False"});
            QByteArray said;
            while (!said.contains("ready\n") && apart.waitForReadyRead(10000))
                said += apart.readAllStandardOutput();
            apart.kill();
            apart.waitForFinished();
            QVERIFY2(said.contains("ready\n"), "the start blocked on a named pipe");
        }
        Prompts::clear();
        open(path);
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title,
                 QStringLiteral("Lock of the data file not used"));
        QVERIFY2(Prompts::history().first().text.startsWith(QDir::toNativeSeparators(lock_file) +
                                                            ", where Larkwell marks"),
                 qPrintable(Prompts::history().first().text));
        QVERIFY(Prompts::history().first().text.contains("Delete it"));
        // Told once a run.
        const SourcePtr before = current();
        _app.get_source_holder()->close_current_source();
        _app.get_source_holder()->request_new_source();
        QTRY_VERIFY_WITH_TIMEOUT(current() != before && current() &&
                                     current()->get_state() == SourceState::Ready,
                                 10000);
        QTest::qWait(300);
        QCOMPARE(Prompts::history().size(), 1);
#else
        QSKIP("named pipes are a Unix matter");
#endif
    }

    // Once the other process has ended, nothing is said.
    void a_file_open_nowhere_else_says_nothing() {
        _s.settings->set({{QStringLiteral("FileEventSource.watch_changes"), "False"}});
        Prompts::clear();
        open(_files.filePath(QStringLiteral("data-1.txt")));
        QCOMPARE(Prompts::history().size(), 0);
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
        TstSharedDataFile test(app);
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_shared_data_file.moc"
