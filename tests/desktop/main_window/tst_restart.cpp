// The program started twice over the same data, each time as a process of its own (headless,
// testing profile, temporary home): the first creates a backlog and a work item and starts a
// pomodoro through the actions and quits; the data file then holds those commands, and the
// second start replays them and puts the window into focus mode for the running pomodoro.

#include "tests/desktop/application/child_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

QString text_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TstRestart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_restart_replays_what_the_actions_wrote() {
        const lw::test::Home home(QStringLiteral(LW_START_DRIVER));
        const QStringList args{QStringLiteral("--testing")};

        const lw::test::Run first =
            home.run(args, {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("write")}});
        QVERIFY2(first.code == 0, qPrintable(first.out + first.err));
        const QString path = first.value(QStringLiteral("data_file"));
        QVERIFY2(path.startsWith(home.path("data")), qPrintable(path));
        const QString written = text_of(path);
        QStringList names;
        for (const QString& line : written.split(u'\n', Qt::SkipEmptyParts))
            names << line.section(QStringLiteral(": "), 1).section(u'(', 0, 0);
        QCOMPARE(names, (QStringList{"CreateUser", "CreateBacklog", "CreateWorkitem", "AddPomodoro",
                                     "StartTimer"}));

        const lw::test::Run second =
            home.run(args, {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("check")}});
        QVERIFY2(second.code == 0, qPrintable(second.out + second.err));
        QCOMPARE(second.value(QStringLiteral("data_file")), path);
        QCOMPARE(second.value(QStringLiteral("backlogs")), QStringLiteral("1"));
        QCOMPARE(second.value(QStringLiteral("backlog_rows")), QStringLiteral("1"));
        QCOMPARE(second.value(QStringLiteral("workitems")), QStringLiteral("1"));
        QCOMPARE(second.value(QStringLiteral("ticking")), QStringLiteral("yes"));
        // A start that changes nothing writes nothing.
        QCOMPARE(text_of(path), written);

        // "--reset": the settings go back to their defaults, but this start still reads and
        // writes the data file that its settings named before the reset.
        const lw::test::Run reset =
            home.run({QStringLiteral("--testing"), QStringLiteral("--reset")},
                     {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("loaded")}});
        QVERIFY2(reset.code == 0, qPrintable(reset.out + reset.err));
        QCOMPARE(reset.value(QStringLiteral("data_file")), path);
        QCOMPARE(reset.value(QStringLiteral("backlogs")), QStringLiteral("1"));
        QCOMPARE(text_of(path), written);
        QVERIFY(!QFileInfo::exists(
            QFileInfo(path).dir().filePath(QStringLiteral("larkwell-data.txt"))));
    }
};

QTEST_GUILESS_MAIN(TstRestart)
#include "tst_restart.moc"
