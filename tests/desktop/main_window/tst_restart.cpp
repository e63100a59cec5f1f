// The program started twice over the same data, each time as a process of its own (headless,
// testing profile, temporary home): the first creates a backlog and a work item and starts a
// pomodoro through the actions and quits; the data file then holds those commands, and the
// second start replays them and puts the window into focus mode for the running pomodoro. A
// start that is quit while it still loads a long history ends cleanly and writes nothing.

#include "bench/history_generator.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "tests/desktop/application/child_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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

    // Ctrl+Q while a long history still loads: the replay stops between two lines and the
    // program waits for it before it ends, so nothing that the replay uses is gone under it
    // (under the sanitizers a use after free, elsewhere a crash). Nothing is written.
    void a_quit_while_the_data_loads_ends_cleanly() {
        const lw::test::Home home(QStringLiteral(LW_START_DRIVER));
        const QString path = QDir(home.path()).filePath(QStringLiteral("long history.txt"));
        {
            lw::MockSettings settings;
            QVERIFY(lw::bench::write_history(path, 20000,
                                             std::make_shared<lw::NoCryptograph>(settings)));
        }
        const QString written = text_of(path);
        const QString set = QStringLiteral("Application.show_tutorial=False;"
                                           "Application.check_updates=False;"
                                           "FileEventSource.filename=") +
                            path;

        const lw::test::Run quit = home.run(
            {QStringLiteral("--testing")},
            {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("quit-loading")},
             {QStringLiteral("LW_DRIVER_SET"), set}});
        const QString all = quit.out + quit.err;
        QVERIFY2(quit.code == 0, qPrintable(all));
        QCOMPARE(quit.value(QStringLiteral("loading")), QStringLiteral("yes"));
        QVERIFY2(!all.contains(u"Sanitizer"), qPrintable(all));
        QVERIFY(text_of(path) == written);
    }

    // A size stored on a larger screen, or at a larger font: the window opens within the
    // screen's room, its title bar and header on the screen.
    void a_stored_size_larger_than_the_screen_opens_within_it() {
        const lw::test::Home home(QStringLiteral(LW_START_DRIVER));
        const lw::test::Run run = home.run(
            {}, {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("loaded")},
                 {QStringLiteral("LW_DRIVER_SET"),
                  QStringLiteral("Application.show_tutorial=False;Application.check_updates="
                                 "False;Application.window_width=5000;"
                                 "Application.window_height=4000")}});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.value(QStringLiteral("window_on_screen")), QStringLiteral("yes"));
    }

    // A first start with the keyring feature on: the key it makes and stores is a settings
    // change that asks for a source before the first frame does. With the first replay held at
    // its start, nothing asks a source that is still loading, and no source outlives its
    // replacement to end inside its own lock at quit.
    void a_first_start_with_the_keyring_asks_no_loading_source() {
        const lw::test::Home home(QStringLiteral(LW_START_DRIVER));
        {
            QSettings store(QDir(home.path("cfg")).filePath("larkwell/larkwell-desktop.conf"),
                            QSettings::IniFormat);
            store.setValue(QStringLiteral("Application.feature_keyring"), QStringLiteral("True"));
            store.setValue(QStringLiteral("Application.show_tutorial"), QStringLiteral("False"));
            store.setValue(QStringLiteral("Application.check_updates"), QStringLiteral("False"));
        }
        const lw::test::Run run =
            home.run({}, {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("loaded")},
                          {QStringLiteral("LW_DRIVER_HOLD_REPLAY"), QStringLiteral("1")}});
        const QString all = run.out + run.err;
        QVERIFY2(run.code == 0, qPrintable(all));
        QVERIFY2(!all.contains(u"SourceLoadingError"), qPrintable(all));
        QVERIFY2(!all.contains(u"Unexpected error"), qPrintable(all));
        QVERIFY2(!all.contains(u"destroying locked mutex"), qPrintable(all));
        QCOMPARE(run.value(QStringLiteral("backlogs")), QStringLiteral("0"));
        QVERIFY(text_of(QDir(home.path()).filePath("keyring.json")).contains(u"encryption_key!"));
    }

    // The user's own profile over an encrypted data file of their choosing: "--reset" keeps
    // both, so what the reset start and the next start add goes to that file, encrypted.
    void reset_keeps_an_encrypted_data_file_of_ones_own() {
        const lw::test::Home home(QStringLiteral(LW_START_DRIVER));
        const QString path = QDir(home.path()).filePath(QStringLiteral("my backlogs.txt"));
        {
            // The keyring feature is read when the store opens: it is stored before the start.
            QSettings store(QDir(home.path("cfg")).filePath("larkwell/larkwell-desktop.conf"),
                            QSettings::IniFormat);
            store.setValue(QStringLiteral("Application.feature_keyring"), QStringLiteral("True"));
        }
        // Every start: no tutorial, no release check, no sounds.
        const QString quiet = QStringLiteral(
            "Application.show_tutorial=False;Application.check_updates=False;"
            "Application.play_alarm_sound=False;Application.play_rest_sound=False;"
            "Application.play_tick_sound=False;Application.play_notification_sound=False");
        const auto last_line = [&path] {
            return text_of(path).split(u'\n', Qt::SkipEmptyParts).last();
        };

        const lw::test::Run first = home.run(
            {},
            {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("add")},
             {QStringLiteral("LW_DRIVER_SET"), quiet +
                                                   QStringLiteral(";Source.encryption_enabled=True;"
                                                                  "FileEventSource.filename=") +
                                                   path}});
        QVERIFY2(first.code == 0, qPrintable(first.out + first.err));
        QVERIFY2(last_line().startsWith(u"+gAAAAA"), qPrintable(last_line()));

        for (const QStringList& args : {QStringList{QStringLiteral("--reset")}, QStringList{}}) {
            const qsizetype lines = text_of(path).count(u'\n');
            const lw::test::Run run =
                home.run(args, {{QStringLiteral("LW_DRIVER_SCRIPT"), QStringLiteral("add")},
                                {QStringLiteral("LW_DRIVER_SET"), quiet}});
            QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
            QCOMPARE(run.value(QStringLiteral("data_file")), path);
            QCOMPARE(text_of(path).count(u'\n'), lines + 1);
            QVERIFY2(last_line().startsWith(u"+gAAAAA"), qPrintable(last_line()));
        }
        QVERIFY(
            QDir(home.path("data")).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRestart)
#include "tst_restart.moc"
