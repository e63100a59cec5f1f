// A self-test run's data file: a run starts only over a path where nothing was before, and its
// clean-up deletes only what the run itself created, logging instead of throwing whatever it
// finds (the clean-up runs after the event loop, where an error has nowhere to go).

#include "lw/core/base/errors.h"
#include "lw/e2e/run_data_file.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A bare name, so that it can follow "./" for the path under test and also be joined to the
// folder's full path for the expected refusal.
const QString kName = QStringLiteral("backlog-e2e.txt");

// What stands at the data file's path before the RunDataFile is made; the switch in the test
// builds each case on disk.
enum class Before { Nothing, File, Folder, DanglingLink };

// The QVERIFY here leaves only this helper when it fails: the test is marked as failed, but its
// remaining lines still run. The bytes reach the disk when the QFile is destroyed at the end.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so this can only confirm content that
// is not empty.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Test data columns hold their values as variants, which need the type to be known to Qt's
// meta-type system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Before)

class TstRunDataFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and, for a data-driven one, before every row,
    // so each row starts in an empty folder.
    void init() {
        QVERIFY(_dir.isValid());
        _previous = QDir::currentPath();
        // The self-tests name their files relative to the working directory.
        QVERIFY(QDir::setCurrent(_dir.path()));
    }
    // Runs after each row, even a failed one. The working directory is set back first, so the
    // folder being deleted is not the current one. The folder is then made again under the same
    // path, because _dir lives as long as the test object and the next init() enters it.
    void cleanup() {
        QDir::setCurrent(_previous);
        QDir(_dir.path()).removeRecursively();
        QDir().mkpath(_dir.path());
    }

    // The column "refused" serves twice: as the expected existed_before() and as whether
    // require_fresh() throws. "logged" is searched for within the log, so a row may give only a
    // part of the line.
    void a_run_starts_only_over_its_own_file_data() {
        QTest::addColumn<Before>("before");
        QTest::addColumn<bool>("run_writes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("there_after");
        QTest::addColumn<QString>("logged");

        QTest::newRow("nothing before, the run wrote it")
            << Before::Nothing << true << false << false
            << QStringLiteral("DEBUG lw.e2e.run_data_file: Deleted the data file ./") + kName;
        QTest::newRow("nothing before, nor after")
            << Before::Nothing << false << false << false
            << QStringLiteral("WARNING lw.e2e.run_data_file: The data file ./") + kName +
                   QStringLiteral(" is not there to be deleted");
        QTest::newRow("a file of an earlier run")
            << Before::File << false << true << true
            << QStringLiteral("INFO lw.e2e.run_data_file: Left the data file ./") + kName +
                   QStringLiteral(" alone: it was there before the run");
        QTest::newRow("a folder of that name")
            << Before::Folder << false << true << true << QStringLiteral("Left the data file");
        // A link whose target is missing counts as something that was there: writing through it
        // would create the target elsewhere. A plain existence check follows the link and would
        // report nothing.
        QTest::newRow("a link to nowhere") << Before::DanglingLink << false << true << true
                                           << QStringLiteral("Left the data file");
    }

    void a_run_starts_only_over_its_own_file() {
        QFETCH(Before, before);
        QFETCH(bool, run_writes);
        QFETCH(bool, refused);
        QFETCH(bool, there_after);
        QFETCH(QString, logged);

        const QString path = QStringLiteral("./") + kName;
        const QByteArray earlier = "2024-03-12 10:00:00+00:00: CreateBacklog(...)\n";
        switch (before) {
        case Before::Nothing:
            break;
        case Before::File:
            write(path, earlier);
            break;
        case Before::Folder:
            QVERIFY(QDir().mkdir(kName));
            break;
        case Before::DanglingLink:
            QVERIFY(QFile::link(QStringLiteral("nowhere.txt"), kName));
            break;
        }

        // The object notes at construction what is at the path, so it has to be made after the
        // switch has set the scene and before the run's own lines are written.
        const lw::RunDataFile data_file(path);
        QCOMPARE(data_file.existed_before(), refused);
        // Stays empty when require_fresh() doesn't throw, so one comparison below covers both
        // outcomes.
        QString refusal;
        try {
            data_file.require_fresh();
        } catch (const lw::Error& e) {
            refusal = e.message();
        }
        // The object was given "./backlog-e2e.txt", yet the message names the file by its full
        // path, so that a user can find it whatever the working directory was.
        if (refused)
            QCOMPARE(refusal, QStringLiteral("The self-test's data file %1 was there before the "
                                             "run started; the self-test does not run over data "
                                             "that is not its own, and leaves the file as it is. "
                                             "Move or delete it, then run the self-test again.")
                                  .arg(QDir(_dir.path()).filePath(kName)));
        else
            QCOMPARE(refusal, QString());

        // Written after the construction, so the file counts as the run's own and remove() may
        // delete it.
        if (run_writes)
            write(path, "the run's own lines\n");
        lw::test::LogCapture log;
        // Called for refused paths too: it has to leave them alone by itself, whether or not the
        // caller heeded require_fresh(). It stands outside any try block, so an exception would
        // fail the test.
        data_file.remove();
        QVERIFY2(log.lines().join(u'\n').contains(logged), qPrintable(log.lines().join(u'\n')));
        const QFileInfo after(path);
        // exists() follows links and is false for a dangling one; isSymLink() is what shows that
        // the link itself is still there.
        QCOMPARE(after.exists() || after.isSymLink(), there_after);
        // Being there is not enough: the earlier run's bytes must be unchanged.
        if (before == Before::File)
            QCOMPARE(read(path), earlier);
    }

    void a_deletion_that_fails_is_logged() {
        // What stands at the path at the end is no file (a folder, made while the run ran):
        // removing it fails, whoever runs the test.
        const QString path = QStringLiteral("./") + kName;
        // Made while the path is still empty, so the folder created next is not taken for
        // something from before the run, and remove() really tries to delete it.
        const lw::RunDataFile data_file(path);
        QVERIFY(QDir().mkpath(kName + QStringLiteral("/inside")));
        lw::test::LogCapture log;
        data_file.remove();
        QVERIFY(QFileInfo(path).isDir());
        // One line in all: the failure is not logged twice, nor followed by a line that claims
        // success.
        QCOMPARE(log.lines().size(), 1);
        // Only the start is compared. What follows the colon is the reason for the failure, whose
        // wording this test leaves open.
        QVERIFY2(
            log.lines().first().startsWith(
                QStringLiteral("WARNING lw.e2e.run_data_file: Could not delete the data file ") +
                path + QStringLiteral(": ")),
            qPrintable(log.lines().first()));
    }

private:
    // One folder for the whole test object; cleanup() empties it between rows.
    QTemporaryDir _dir;
    QString _previous;
};

QTEST_GUILESS_MAIN(TstRunDataFile)
#include "tst_run_data_file.moc"
