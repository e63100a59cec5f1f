// The program's start from the outside: the command line, the profiles, the exit codes, the
// single instance and the fatal path, each run in a process of its own with a temporary home.

#include "tests/desktop/application/child_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using lw::test::Run;

/// A temporary home for the shell probe.
class Home : public lw::test::Home {
public:
    Home() : lw::test::Home(QStringLiteral(LW_SHELL_PROBE)) {}
};

QString changelog_version() {
    QFile file(QStringLiteral(LW_CHANGELOG));
    file.open(QIODevice::ReadOnly);
    const QString first = QString::fromUtf8(file.readLine());
    return first.section(u' ', 1, 1).mid(1);
}

} // namespace

class TstStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void version_prints_and_opens_no_store() {
        Home home;
        const Run run = home.run({QStringLiteral("--debug"), QStringLiteral("--version")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("Larkwell v") + changelog_version() + u'\n');
        QVERIFY(QDir(home.path("cfg")).isEmpty());
        QVERIFY(QDir(home.path("cache")).isEmpty());
    }

    // "--autostart" starts hidden in the tray only where the desktop has one: elsewhere the
    // window shows, since nothing could bring it back.
    void autostart_hides_only_into_a_tray_data() {
        QTest::addColumn<QString>("tray");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("a tray") << "1" << "True";
        QTest::newRow("no tray") << "0" << "False";
    }
    void autostart_hides_only_into_a_tray() {
        QFETCH(QString, tray);
        QFETCH(QString, hidden);
        Home home;
        const Run run = home.run({QStringLiteral("--autostart")}, {{"LW_PROBE_TRAY", tray}});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.value("hide_on_start"), hidden);
    }

    void profiles_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("store");
        QTest::newRow("none") << QStringList{} << "larkwell-desktop";
        QTest::newRow("testing") << QStringList{"--testing"} << "larkwell-desktop-testing";
        QTest::newRow("e2e") << QStringList{"--e2e"} << "larkwell-desktop-e2e";
        QTest::newRow("e2e wins over testing")
            << QStringList{"--testing", "--e2e"} << "larkwell-desktop-e2e";
        QTest::newRow("letter case") << QStringList{"--Testing"} << "larkwell-desktop";
        QTest::newRow("three hyphens") << QStringList{"---testing"} << "larkwell-desktop";
        QTest::newRow("with a value") << QStringList{"--testing=1"} << "larkwell-desktop";
        QTest::newRow("screenshots alone") << QStringList{"--screenshots"} << "larkwell-desktop";
    }
    void profiles() {
        QFETCH(QStringList, args);
        QFETCH(QString, store);
        Home home;
        const Run run = home.run(args);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.value(QStringLiteral("store")), store);
    }

    // The testing profile's values are stored before the log and the data file are looked at,
    // and its data and log live in folders of its own, never in the user's.
    void testing_profile_keeps_apart_from_the_users_data() {
        Home home;
        const Run run = home.run({QStringLiteral("--testing")});
        QCOMPARE(run.code, 0);
        const QString data_dir = QDir(home.path("data")).filePath("larkwell-desktop-testing");
        const QString cache_dir = QDir(home.path("cache")).filePath("larkwell-desktop-testing");
        QCOMPARE(run.value("data_file"), QDir(data_dir).filePath("larkwell-testing.txt"));
        QCOMPARE(run.value("log_file"), QDir(cache_dir).filePath("larkwell-testing.log"));
        QFile log(QDir(cache_dir).filePath("larkwell-testing.log"));
        QVERIFY2(log.open(QIODevice::ReadOnly), "the testing log was set up from the start");
        QVERIFY(
            log.readAll().contains(" - lw.desktop.application - DEBUG - Versions: \n- Larkwell: "));
        QVERIFY(!QFile::exists(QDir(home.path("cache")).filePath("larkwell/larkwell.log")));
    }

    void second_instance_wakes_the_first_and_exits_3() {
        Home home;
        std::unique_ptr<QProcess> first(
            home.start({}, {{QStringLiteral("LW_PROBE_STAY_MS"), QStringLiteral("20000")}}));
        QByteArray first_out;
        QTRY_VERIFY2_WITH_TIMEOUT((first_out += first->readAllStandardOutput()).contains("ready"),
                                  first_out.constData(), 30000);
        const Run second = home.run({});
        QCOMPARE(second.code, 3);
        QVERIFY(second.out.contains("Another instance of Larkwell is running - exiting") ||
                second.err.contains("Another instance of Larkwell is running - exiting"));
        QTRY_VERIFY_WITH_TIMEOUT((first_out += first->readAllStandardOutput()).contains("woken"),
                                 10000);

        // Test profiles neither listen nor look.
        QCOMPARE(home.run({QStringLiteral("--testing")}).code, 0);
        QCOMPARE(home.run({QStringLiteral("--e2e")}).code, 0);
        first->kill();
        first->waitForFinished();
    }

    void without_the_rule_instances_run_side_by_side() {
        Home home;
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", "Application.singleton=False"}}).code, 0);
        std::unique_ptr<QProcess> first(home.start({}, {{"LW_PROBE_STAY_MS", "20000"}}));
        QByteArray first_out;
        QTRY_VERIFY_WITH_TIMEOUT((first_out += first->readAllStandardOutput()).contains("ready"),
                                 30000);
        QCOMPARE(home.run({}).code, 0);
        first->kill();
        first->waitForFinished();
    }

    // Something else on the socket does not stop the program, and it wakes nothing.
    void a_stranger_on_the_socket_does_not_stop_a_start() {
        Home home;
        QLocalServer stranger;
        QVERIFY(stranger.listen(QDir(home.path("run")).filePath("larkwell-desktop.sock")));
        QObject::connect(&stranger, &QLocalServer::newConnection, [&stranger] {
            while (QLocalSocket* socket = stranger.nextPendingConnection()) {
                socket->write("HTTP/1.0 400 Bad Request\r\n\r\n");
                socket->flush();
            }
        });
        std::unique_ptr<QProcess> process(home.start({}));
        QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 60000);
        QCOMPARE(process->exitCode(), 0);
        const QByteArray out = process->readAllStandardOutput();
        QVERIFY(out.contains("store=larkwell-desktop"));
        QVERIFY(out.contains("Something that is not Larkwell answers on"));
    }

    // The fatal path resets the profile that failed and keeps the data file's encryption. It
    // keeps the chosen data file too, unless the start failed on that file: then the box names
    // the default one, which the next start opens.
    void fatal_path_resets_the_running_profile_and_keeps_the_passphrase_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("keeps_data_file");
        QTest::newRow("a failure elsewhere") << "1"
                                             << "The probe fails on purpose" << true;
        // "@" stands for the data file.
        QTest::newRow("a failure of the data file")
            << "data_file"
            << "Could not open the data file @: Is a directory" << false;
    }
    void fatal_path_resets_the_running_profile_and_keeps_the_passphrase() {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        QFETCH(bool, keeps_data_file);
        Home home;
        const QString keyring_on = QStringLiteral("Application.feature_keyring=True");
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", keyring_on}}).code, 0);
        QCOMPARE(home.run({QStringLiteral("--testing")}).code, 0);
        const QString mine = QDir(home.path()).filePath("mine.txt");
        error.replace(u'@', mine);
        const QString values =
            QStringLiteral(
                "Application.theme=dark;Source.encryption_key!=kept pass;"
                "WebsocketEventSource.refresh_token!=token;Source.encryption_enabled=True;"
                "FileEventSource.filename=") +
            mine;
        const Run before = home.run({}, {{"LW_PROBE_SET", values}});
        QCOMPARE(before.value("theme"), QStringLiteral("dark"));
        QCOMPARE(before.value("data_file"), mine);

        const Run testing_fails =
            home.run({QStringLiteral("--testing")},
                     {{"LW_PROBE_FAIL", failure}, {"LW_PROBE_ANSWERS", "restore,ok"}});
        QCOMPARE(testing_fails.code, 2);
        QCOMPARE(home.run({}).value("theme"), QStringLiteral("dark"));

        const Run normal_fails =
            home.run({}, {{"LW_PROBE_FAIL", failure}, {"LW_PROBE_ANSWERS", "restore,ok"}});
        QCOMPARE(normal_fails.code, 2);
        const QStringList prompts = normal_fails.prompts();
        QCOMPARE(prompts.size(), 2);
        QVERIFY2(prompts.at(0).startsWith("Startup error|Larkwell could not start:\\n\\n" + error +
                                          "\\n\\n"),
                 qPrintable(prompts.at(0)));
        QVERIFY(prompts.at(0).contains(
            QStringLiteral("checking the settings file ") +
            QDir(home.path("cfg")).filePath("larkwell/larkwell-desktop.conf") + u'.'));
        QCOMPARE(prompts.at(1), QStringLiteral("Startup error|To finish resetting its "
                                               "configuration, Larkwell will now close."));
        const Run after = home.run({});
        QCOMPARE(after.value("theme"), QStringLiteral("auto"));
        QCOMPARE(after.value("encryption"), QStringLiteral("True"));
        const QString next_file = after.value("data_file");
        if (keeps_data_file) {
            QCOMPARE(next_file, mine);
            QVERIFY2(prompts.at(0).contains(
                         QStringLiteral("You will NOT lose your data if you click 'Restore "
                                        "Defaults': it keeps your data file ") +
                         mine + QStringLiteral(" and its encryption.\\n\\n")),
                     qPrintable(prompts.at(0)));
        } else {
            QVERIFY(next_file.startsWith(home.path("data")));
            QVERIFY2(prompts.at(0).contains(
                         QStringLiteral("keeps the encryption of your data but not the choice of "
                                        "data file, since the start failed on it, and the next "
                                        "start opens ") +
                         next_file + u'.'),
                     qPrintable(prompts.at(0)));
        }
        // The store lost the keyring switch with the reset; the entry itself still holds the key.
        QFile keyring(QDir(home.path()).filePath("keyring.json"));
        QVERIFY(keyring.open(QIODevice::ReadOnly));
        const QByteArray secrets = keyring.readAll();
        QVERIFY(secrets.contains("kept pass"));
        QVERIFY(!secrets.contains("token"));
    }

    void close_in_the_fatal_dialog_changes_nothing() {
        Home home;
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", "Application.theme=dark"}}).code, 0);
        const Run fails = home.run({}, {{"LW_PROBE_FAIL", "1"}, {"LW_PROBE_ANSWERS", "close"}});
        QCOMPARE(fails.code, 2);
        QCOMPARE(fails.prompts().size(), 1);
        QCOMPARE(home.run({}).value("theme"), QStringLiteral("dark"));
    }

    // The log is not the user's data: a log file that cannot be opened (here its folder is a
    // regular file, as a drive not mounted would leave it) does not stop the start. The log
    // goes to the standard error stream, and one box says so, naming the setting and the cause.
    void a_log_file_that_cannot_be_opened_does_not_stop_the_start() {
        Home home;
        const QString blocker = QDir(home.path()).filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString log_file = blocker + "/logs/larkwell.log";
        QCOMPARE(
            home.run({}, {{"LW_PROBE_SET", "Logger.level=DEBUG;Logger.filename=" + log_file}}).code,
            0);
        const Run run = home.run({}, {{"LW_PROBE_STAY_MS", "500"}, {"LW_PROBE_ANSWERS", "ok"}});
        QCOMPARE(run.code, 0);
        QVERIFY(!run.out.contains("FATAL"));
        QCOMPARE(run.value("log_file"), log_file);
        QCOMPARE(run.prompts().size(), 1);
        const QString box = run.prompts().at(0);
        QVERIFY2(box.startsWith("Log file|Larkwell cannot write its log file: Cannot create the "
                                "folder " +
                                blocker + "/logs of the log file: Not a directory.\\n\\n"),
                 qPrintable(box));
        QVERIFY2(box.contains("standard error stream"), qPrintable(box));
        QVERIFY2(box.contains("Settings > General > Log filename (the setting Logger.filename)"),
                 qPrintable(box));
        // The log itself, at its level, on the standard error stream.
        QVERIFY2(run.err.contains(" - lw.desktop.application - WARNING - The log file cannot be "
                                  "written: "),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(" - DEBUG - "), qPrintable(run.err));
        QVERIFY(QFileInfo(blocker).isFile());
    }

    // The log setting may name a folder: the file it makes there ("larkwell.log") is what is
    // checked against the data file.
    void a_log_folder_whose_log_is_the_data_file_stops_the_start() {
        Home home;
        const QString folder = QDir(home.path()).filePath("both");
        QVERIFY(QDir().mkpath(folder));
        const QString data_file = folder + "/larkwell.log";
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", "FileEventSource.filename=" + data_file}}).code, 0);
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", "Logger.filename=" + folder}}).code, 0);
        const Run fails = home.run({}, {{"LW_PROBE_ANSWERS", "close"}});
        QCOMPARE(fails.code, 2);
        QCOMPARE(fails.prompts().size(), 1);
        QVERIFY2(fails.prompts().at(0).contains("The setting Logger.filename (" + folder +
                                                ") would write the log into the data file " +
                                                data_file + "."),
                 qPrintable(fails.prompts().at(0)));
    }

    // A failure inside the application object's construction: the box says what failed,
    // naming the setting, and where the settings file is, though its store never opened; it
    // speaks only of its own two buttons.
    void construction_failure_names_the_error_and_the_settings_file_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("error");
        QTest::newRow("a log level") << "Logger.level=LOUD"
                                     << "The setting Logger.level is not a log level: LOUD. Use "
                                        "DEBUG, INFO, WARNING, ERROR or CRITICAL.";
        QTest::newRow("a font size")
            << "Application.font_main_size=abc"
            << "The setting Application.font_main_size is not a whole number: \"abc\"";
        // The local source would make a file without a name; Restore Defaults gives the
        // default one.
        QTest::newRow("an empty data file")
            << "FileEventSource.filename="
            << "The setting FileEventSource.filename is empty: it names no data file.";
        // "@" stands for the data file.
        QTest::newRow("the log into the data file")
            << "Logger.filename=@"
            << "The setting Logger.filename (@) would write the log into the data file @. Set "
               "it to another file.";
    }
    void construction_failure_names_the_error_and_the_settings_file() {
        QFETCH(QString, setting);
        QFETCH(QString, error);
        Home home;
        if (setting.contains(u'@')) {
            const QString data_file = home.run({}).value("data_file");
            setting.replace(u'@', data_file);
            error.replace(u'@', data_file);
        }
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", setting}}).code, 0);
        const Run fails = home.run({}, {{"LW_PROBE_ANSWERS", "close"}});
        QCOMPARE(fails.code, 2);
        QVERIFY(fails.out.contains("FATAL: Exception on startup"));
        QCOMPARE(fails.prompts().size(), 1);
        const QString box = fails.prompts().at(0);
        QVERIFY2(box.startsWith("Startup error|Larkwell could not start:\\n\\n" + error + "\\n\\n"),
                 qPrintable(box));
        QVERIFY2(box.contains("checking the settings file " +
                              QDir(home.path("cfg")).filePath("larkwell/larkwell-desktop.conf") +
                              u'.'),
                 qPrintable(box));
        QVERIFY(box.contains("click 'Restore Defaults'"));
        QVERIFY(box.endsWith("Click 'Close' to quit and change nothing."));
        QVERIFY(!box.contains("Reset"));
        // With --version the fatal path shows nothing.
        const Run quiet = home.run({QStringLiteral("--version")});
        QCOMPARE(quiet.code, 0);
    }

    // A stored value that the running program would read later, at every replayed or running
    // command, the timer, the sounds or the settings dialog, and fail on there: the start stops
    // at once, and the box names the setting, its value and the settings file. Restore Defaults
    // then keeps the data file, which has nothing to do with it.
    void a_value_that_later_readers_cannot_read_stops_the_start_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("error");
        QTest::newRow("the work duration")
            << "Pomodoro.default_work_duration=abc"
            << "The setting Pomodoro.default_work_duration is not a number of seconds: \"abc\"";
        QTest::newRow("the rest duration")
            << "Pomodoro.default_rest_duration=05:00"
            << "The setting Pomodoro.default_rest_duration is not a number of seconds: \"05:00\"";
        QTest::newRow("a duration beyond any date")
            << "Pomodoro.default_work_duration=1e13"
            << "The setting Pomodoro.default_work_duration is out of range: \"1e13\". Set a "
               "number of seconds from 1 to 7200.";
        // A pomodoro of no time would ring at once and count as done.
        QTest::newRow("a work duration below its least")
            << "Pomodoro.default_work_duration=-5"
            << "The setting Pomodoro.default_work_duration is out of range: \"-5\". Set a "
               "number of seconds from 1 to 7200.";
        QTest::newRow("a work duration beyond its most")
            << "Pomodoro.default_work_duration=99999999999"
            << "The setting Pomodoro.default_work_duration is out of range: \"99999999999\". "
               "Set a number of seconds from 1 to 7200.";
        QTest::newRow("a rest of no time")
            << "Pomodoro.default_rest_duration=0"
            << "The setting Pomodoro.default_rest_duration is out of range: \"0\". Set a "
               "number of seconds from 1 to 3600.";
        // A main window tens of thousands of pixels wide.
        QTest::newRow("a font size beyond its most")
            << "Application.font_main_size=1000"
            << "The setting Application.font_main_size is out of range: \"1000\". Set a whole "
               "number from 3 to 48.";
        QTest::newRow("a volume below its least")
            << "Application.alarm_sound_volume=-1"
            << "The setting Application.alarm_sound_volume is out of range: \"-1\". Set a whole "
               "number from 0 to 100.";
        QTest::newRow("a choice not offered")
            << "Application.timer_ui_mode=hide"
            << "The setting Application.timer_ui_mode is not one of its choices: \"hide\". Set "
               "\"keep\", \"focus\" or \"minimize\".";
        QTest::newRow("an unknown source type")
            << "Source.type=nosuch"
            << "The setting Source.type names no kind of data source that Larkwell has: "
               "\"nosuch\". Set \"local\" or \"ephemeral\".";
        QTest::newRow("the long break")
            << "Pomodoro.long_break_each=four"
            << "The setting Pomodoro.long_break_each is not a whole number: \"four\"";
        QTest::newRow("the notice before a break")
            << "Pomodoro.end_of_work_notification_duration=soon"
            << "The setting Pomodoro.end_of_work_notification_duration is not a number of "
               "seconds: \"soon\"";
        QTest::newRow("a volume")
            << "Application.alarm_sound_volume=loud"
            << "The setting Application.alarm_sound_volume is not a whole number: \"loud\"";
        QTest::newRow("an unknown theme")
            << "Application.theme=neon"
            << "The setting Application.theme is not one of its choices: \"neon\". Set \"auto\", "
               "\"light\", \"very-light\", \"very-light-dark-focus\", \"dark\", \"very-dark\", "
               "\"mixed\", \"reddit\", \"reddit-dark-focus\", \"desert\", \"beach\", \"terra\", "
               "\"motel\", \"lime\", \"resort\", \"purple\" or \"highlight\".";
        QTest::newRow("shortcuts that are not JSON")
            << "Application.shortcuts={oops"
            << "The setting Application.shortcuts is not a JSON object: \"{oops\"";
        QTest::newRow("event commands that are not JSON")
            << "Integration.callbacks=[oops"
            << "The setting Integration.callbacks is not JSON: \"[oops\"";
        // The integration would read nothing of these, without a word.
        QTest::newRow("event commands in a list")
            << "Integration.callbacks=[\"echo\"]"
            << "The setting Integration.callbacks is not a JSON object of event names and "
               "command texts: \"[\"echo\"]\"";
        QTest::newRow("an event command that is not a text")
            << "Integration.callbacks={\"Application.AfterFontsChanged\": 1}"
            << "The setting Integration.callbacks is not a JSON object of event names and "
               "command texts: \"{\"Application.AfterFontsChanged\": 1}\"";
    }
    void a_value_that_later_readers_cannot_read_stops_the_start() {
        QFETCH(QString, setting);
        QFETCH(QString, error);
        Home home;
        const QString mine = QDir(home.path()).filePath("mine.txt");
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", "FileEventSource.filename=" + mine}}).code, 0);
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", setting}}).code, 0);
        const Run fails = home.run({}, {{"LW_PROBE_ANSWERS", "restore,ok"}});
        QCOMPARE(fails.code, 2);
        QCOMPARE(fails.prompts().size(), 2);
        const QString box = fails.prompts().at(0);
        QVERIFY2(box.startsWith("Startup error|Larkwell could not start:\\n\\n" + error + "\\n\\n"),
                 qPrintable(box));
        QVERIFY2(box.contains("checking the settings file " +
                              QDir(home.path("cfg")).filePath("larkwell/larkwell-desktop.conf") +
                              u'.'),
                 qPrintable(box));
        QVERIFY2(box.contains("it keeps your data file " + mine + " and its encryption."),
                 qPrintable(box));
        const Run after = home.run({});
        QCOMPARE(after.code, 0);
        QCOMPARE(after.value("data_file"), mine);
    }

    // What the machine or the data fill, what the program writes for itself and a log level
    // that the logger takes though the dialog does not offer it: the start goes on.
    void values_left_to_their_readers_do_not_stop_the_start_data() {
        QTest::addColumn<QString>("setting");
        QTest::newRow("an audio output unplugged") << "Application.audio_output=gone-headset";
        QTest::newRow("a colour scheme") << "Application.eyecandy_gradient=NoSuchGradient";
        QTest::newRow("a category of the data") << "Application.default_workitem_category=1a2b";
        QTest::newRow("a log level") << "Logger.level=INFO";
        QTest::newRow("a window on a wide desktop") << "Application.window_width=7680";
    }
    void values_left_to_their_readers_do_not_stop_the_start() {
        QFETCH(QString, setting);
        Home home;
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", setting}}).code, 0);
        const Run again = home.run({});
        QCOMPARE(again.code, 0);
        QVERIFY(again.prompts().isEmpty());
    }

    void reset_keeps_the_data_file_and_its_encryption() {
        Home home;
        QCOMPARE(home.run({}, {{"LW_PROBE_SET", "Application.feature_keyring=True"}}).code, 0);
        const QString mine = QDir(home.path()).filePath("mine.txt");
        QCOMPARE(home.run({}, {{"LW_PROBE_SET",
                                "Application.theme=dark;Source.encryption_key!=kept pass;"
                                "Source.encryption_enabled=True;FileEventSource.filename=" +
                                    mine}})
                     .code,
                 0);
        const Run reset = home.run({QStringLiteral("--reset")});
        QCOMPARE(reset.value("theme"), QStringLiteral("auto"));
        // The data file and its encryption stay too.
        QCOMPARE(reset.value("data_file"), mine);
        QCOMPARE(reset.value("encryption"), QStringLiteral("True"));
        QCOMPARE(home.run({}).value("data_file"), mine);
        QFile keyring(QDir(home.path()).filePath("keyring.json"));
        QVERIFY(keyring.open(QIODevice::ReadOnly));
        QVERIFY(keyring.readAll().contains("kept pass"));
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
