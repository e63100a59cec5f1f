// Every path of the program that touches the keyring entry, on every state the keyring can be
// in during a run, each run as a start of the program of its own (the shell probe, with a
// Secret Service kept in a file, file_keyring_module.h): afterwards the entry holds the user's
// passphrase; a new one only where an unlocked keyring had none; and a keyring that the run
// could not read at its start is neither written nor removed, however it is later.

#include "tests/desktop/application/child_home.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

namespace {

using lw::test::Run;

class Home : public lw::test::Home {
public:
    Home() : lw::test::Home(QStringLiteral(LW_SHELL_PROBE)) {}
};

/// The states of the keyring during one run.
enum class Keyring {
    UnlockedWithEntry,
    UnlockedWithoutEntry,
    UnlockedAtThePrompt,    // locked at the start, the user unlocks at its prompt
    Cancelled,              // locked at the start, the user cancels its prompt
    UnlockedFromOutside,    // locked and cancelled at the start, unlocked before the action
    StartedBeforeTheAction, // no Secret Service at the start ("No keyring": Ignore)
};

const char* name_of(Keyring state) {
    switch (state) {
    case Keyring::UnlockedWithEntry:
        return "unlocked with entry";
    case Keyring::UnlockedWithoutEntry:
        return "unlocked without entry";
    case Keyring::UnlockedAtThePrompt:
        return "locked, unlocked at the prompt";
    case Keyring::Cancelled:
        return "locked, cancelled";
    case Keyring::UnlockedFromOutside:
        return "locked, unlocked from outside before the action";
    case Keyring::StartedBeforeTheAction:
        return "missing, started before the action";
    }
    return "";
}

const QStringList PATHS = {
    "start",   "passphrase change", "encryption on",          "encryption off", "Settings > Reset",
    "--reset", "Restore Defaults",  "testing profile's reset"};

const QString USERS_KEY = QStringLiteral("the user's own");
const QString OLD_TESTING_KEY = QStringLiteral("the testing profile's old key");
const QString TESTING_KEY = QStringLiteral("the testing profile's key");
const QString NOTE = QStringLiteral("is left as it is");

} // namespace

Q_DECLARE_METATYPE(Keyring)

class TstKeyringPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_passphrase_outlives_every_path_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Keyring>("state");
        for (const QString& path : PATHS) {
            for (const Keyring state :
                 {Keyring::UnlockedWithEntry, Keyring::UnlockedWithoutEntry,
                  Keyring::UnlockedAtThePrompt, Keyring::Cancelled, Keyring::UnlockedFromOutside,
                  Keyring::StartedBeforeTheAction}) {
                // Cannot happen: where the start is the action, a keyring unlocked or started
                // before it is one that was unlocked at the start (the first two rows).
                const bool at_start = path == u"start" || path == u"testing profile's reset";
                if (at_start && (state == Keyring::UnlockedFromOutside ||
                                 state == Keyring::StartedBeforeTheAction))
                    continue;
                QTest::addRow("%s, %s", qPrintable(path), name_of(state)) << path << state;
            }
        }
    }
    void the_passphrase_outlives_every_path() {
        QFETCH(QString, path);
        QFETCH(Keyring, state);
        Home home;
        const bool testing = path == u"testing profile's reset";
        const QString app = testing ? QStringLiteral("larkwell-desktop-testing")
                                    : QStringLiteral("larkwell-desktop");
        const bool encrypted = !testing && path != u"encryption on";
        {
            QSettings stored(QDir(home.path("cfg")).filePath("larkwell/" + app + ".conf"),
                             QSettings::IniFormat);
            stored.setValue("Application.feature_keyring", "True");
            stored.setValue("Application.theme", "dark");
            stored.setValue("Source.encryption_enabled", encrypted ? "True" : "False");
        }
        const QString entry_key = app + QStringLiteral("/all-secrets");
        const QString entry = QStringLiteral("{\"Source.encryption_key!\": \"%1\", "
                                             "\"WebsocketEventSource.password!\": \"pw\"}")
                                  .arg(testing ? OLD_TESTING_KEY : USERS_KEY);
        QJsonObject service;
        if (state != Keyring::UnlockedWithoutEntry)
            service.insert("entries", QJsonObject{{entry_key, entry}});
        service.insert("locked", state == Keyring::UnlockedAtThePrompt ||
                                     state == Keyring::Cancelled ||
                                     state == Keyring::UnlockedFromOutside);
        service.insert("unlock_at_prompt", state == Keyring::UnlockedAtThePrompt);
        service.insert("available", state != Keyring::StartedBeforeTheAction);
        const QString service_file = QDir(home.path()).filePath("secret-service.json");
        {
            QFile file(service_file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(service).toJson());
        }

        // The run: the start, what changes in the keyring before the action, the action.
        const bool off = state == Keyring::Cancelled || state == Keyring::UnlockedFromOutside ||
                         state == Keyring::StartedBeforeTheAction;
        QMap<QString, QString> env{{"LW_PROBE_KEYRING_MODULE", service_file},
                                   {"LW_TESTING_KEY", TESTING_KEY}};
        if (state == Keyring::UnlockedFromOutside)
            env.insert("LW_PROBE_BEFORE", "unlock");
        if (state == Keyring::StartedBeforeTheAction)
            env.insert("LW_PROBE_BEFORE", "start");
        // The answers, in the order of the boxes: the start's, then the action's.
        QStringList answers;
        if (state == Keyring::StartedBeforeTheAction) {
            answers << "ignore"; // "No keyring"
            if (encrypted)
                answers << "ok"; // "Encrypted data unavailable"
        } else if (off) {
            answers << "ok"; // "Keyring locked"
        }
        QStringList args;
        if (path == u"passphrase change") {
            env.insert("LW_PROBE_SET", "Source.encryption_key!=changed");
        } else if (path == u"encryption on") {
            env.insert("LW_PROBE_SET", "Source.encryption_enabled=True");
        } else if (path == u"encryption off") {
            env.insert("LW_PROBE_SET", "Source.encryption_enabled=False");
        } else if (path == u"Settings > Reset") {
            env.insert("LW_PROBE_ACTION", "settings_reset");
            answers << "ok"  // "Confirmation"
                    << "ok"; // "Settings reset"
        } else if (path == u"--reset") {
            args << "--reset";
            answers << "ok"; // "Settings reset"
        } else if (path == u"Restore Defaults") {
            env.insert("LW_PROBE_FAIL", "1");
            answers << "restore" // "Startup error"
                    << "ok"      // "Keyring locked", for the store that the reset opens
                    << "ok";     // "Startup error": Larkwell will now close
        } else if (testing) {
            args << "--testing";
        }
        env.insert("LW_PROBE_ANSWERS", answers.join(u','));
        const Run run = home.run(args, env);
        QVERIFY2(run.code == (path == u"Restore Defaults" ? 2 : 0), qPrintable(run.out + run.err));
        for (const char* needed : {"No keyring", "Confirmation", "Startup error"})
            QVERIFY2(!run.out.contains(QStringLiteral("unanswered=") + needed),
                     qPrintable(run.out));

        QFile file(service_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject after = QJsonDocument::fromJson(file.readAll()).object();
        const QString now = after.value("entries").toObject().value(entry_key).toString();
        const QString key = QJsonDocument::fromJson(now.toUtf8())
                                .object()
                                .value("Source.encryption_key!")
                                .toString();

        // A run that could not read the keyring at its start leaves its entry as it was, to the
        // byte. The start-up box's Restore Defaults reads the keyring again, for a settings
        // store of its own: once the keyring is back, that one may keep the passphrase.
        const bool restore_reads_again = path == u"Restore Defaults" && state != Keyring::Cancelled;
        if (off && !restore_reads_again) {
            QCOMPARE(now, entry);
            QCOMPARE(after.value("writes").toInt(), 0);
            QCOMPARE(after.value("removals").toInt(), 0);
        }
        if (testing)
            QCOMPARE(key, off ? OLD_TESTING_KEY : TESTING_KEY);
        else if (path == u"passphrase change" && !off)
            QCOMPARE(key, QStringLiteral("changed"));
        else if (state == Keyring::UnlockedWithoutEntry)
            QVERIFY2(key.size() == 20 && key != USERS_KEY, qPrintable(now)); // generated
        else
            QCOMPARE(key, USERS_KEY);

        // One prompt at the start of a locked keyring, one more where Restore Defaults reads it
        // again still locked; none for a keyring that the run does not use.
        int prompts = 0;
        if (state == Keyring::UnlockedAtThePrompt || state == Keyring::Cancelled ||
            state == Keyring::UnlockedFromOutside)
            prompts = 1;
        if (state == Keyring::Cancelled && path == u"Restore Defaults")
            prompts = 2;
        QCOMPARE(after.value("prompts").toInt(), prompts);

        // The reset's question and its outcome say that the entry is left as it is.
        int noted = 0;
        for (const QString& prompt : run.prompts())
            noted += prompt.contains(NOTE) ? 1 : 0;
        int expected_notes = 0;
        if (off && path == u"Settings > Reset")
            expected_notes = 2;
        else if (off && path == u"--reset")
            expected_notes = 1;
        else if (state == Keyring::Cancelled && path == u"Restore Defaults")
            expected_notes = 1;
        QCOMPARE(noted, expected_notes);
    }
};

QTEST_GUILESS_MAIN(TstKeyringPaths)
#include "tst_keyring_paths.moc"
