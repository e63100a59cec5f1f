// The built program asked only to print (its help, its version), as from a terminal without a
// display: it needs no windowing system, answers, exits with 0 and leaves the home untouched.

#include "tests/desktop/application/child_home.h"

#include <QDirIterator>
#include <QTest>

namespace {

using lw::test::Run;

QString changelog_version() {
    QFile file(QStringLiteral(LW_CHANGELOG));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readLine()).section(u' ', 1, 1).mid(1);
}

/// Every file under `path`, hidden ones included.
QStringList files_under(const QString& path) {
    QStringList found;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

const QStringList OPTIONS{"--help",  "--version", "--debug", "--autostart",
                          "--reset", "--testing", "--e2e",   "--screenshots"};

} // namespace

class TstPrintOnlyOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prints_without_a_display_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("help");
        QTest::newRow("version") << QStringList{"--version"} << false;
        QTest::newRow("version among other options")
            << QStringList{"--e2e", "--reset", "--version", "--testing"} << false;
        QTest::newRow("help") << QStringList{"--help"} << true;
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << true;
        QTest::newRow("help with a stray argument") << QStringList{"notes.txt", "--help"} << true;
    }
    void prints_without_a_display() {
        QFETCH(QStringList, args);
        QFETCH(bool, help);
        // No display at all: no X or Wayland display and no platform chosen, so a windowing
        // system would be the X one and could not connect.
        lw::test::Home home(QStringLiteral(LW_LARKWELL));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            home.unset(QString::fromLatin1(name));
        const Run run = home.run(args);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.code, 0);
        if (help) {
            QVERIFY2(run.out.startsWith(u"Usage: larkwell [options]\n"), qPrintable(run.out));
            for (const QString& option : OPTIONS)
                QVERIFY2(run.out.contains(QStringLiteral("\n  ") + option + u' '),
                         qPrintable(option));
        } else {
            QCOMPARE(run.out, QStringLiteral("Larkwell v") + changelog_version() + u'\n');
        }
        // No settings, data file or log: not a single file under the home.
        QCOMPARE(files_under(home.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstPrintOnlyOptions)
#include "tst_print_only_options.moc"
