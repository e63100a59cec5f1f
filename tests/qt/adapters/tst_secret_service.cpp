// The keyring module against a real Secret Service (gnome-keyring) that this test starts on a
// D-Bus of its own: the answers of a read, a read that must not unlock, a write and a removal,
// for an unlocked, a locked and a vanished keyring, with and without the entry. Its collection
// is locked and unlocked from outside over D-Bus, as another program (or the user) would; the
// keyring's unlock prompts reach a stand-in prompter that counts them and shows nothing, so a
// prompt is dismissed at once, as a user who cancels it.
//
// The bus is the test's own, not the one of the test session, since locking the keyring would
// trip the other keyring tests that run at the same time; it offers no service to start, so a
// keyring that this test stops stays away.

// GLib's headers use `signals` as a field name, which the project's QT_NO_KEYWORDS allows.
#include <gio/gio.h>

#include "lw/qt/adapters/keyring.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace lw;

namespace {

const char* const PASSWORD = "larkwell-test";
const char* const COLLECTION = "/org/freedesktop/secrets/collection/login";
const QString SERVICE = QStringLiteral("larkwell-secret-service-test");
const QString USER = QStringLiteral("all-secrets");

const char* const BUS_CONFIG = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

/// How many prompts the keyring began; the stand-in prompter's D-Bus filter counts them.
std::atomic<int> prompts_begun{0};

GDBusMessage* count_prompts(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_member(message), "BeginPrompting") == 0)
        ++prompts_begun;
    // No object answers it: the keyring hears an error and dismisses its prompt.
    return message;
}

/// A private bus with gnome-keyring on it, and a connection of the test's own that plays the
/// prompter and locks or unlocks the keyring from outside.
class SecretServiceBus {
public:
    bool start(QString& why) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            why = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
            return false;
        }
        for (const char* sub : {"home", "data", "run", "bus"})
            QDir(_dir.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(path("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QString::fromLatin1(BUS_CONFIG).arg(path("bus")).toUtf8());
        config.close();

        _bus.setProcessChannelMode(QProcess::SeparateChannels);
        _bus.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config.fileName(),
                    QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!_bus.waitForStarted() || !_bus.waitForReadyRead(10000)) {
            why = QStringLiteral("the bus did not start");
            return false;
        }
        _address = QString::fromUtf8(_bus.readLine()).trimmed();
        // Every D-Bus client of this process (libsecret in the keyring module) uses this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());

        GError* error = nullptr;
        _connection = g_dbus_connection_new_for_address_sync(
            _address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!_connection) {
            why = QString::fromUtf8(error->message);
            g_error_free(error);
            return false;
        }
        g_dbus_connection_add_filter(_connection, count_prompts, nullptr, nullptr);
        GVariant* owned =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "RequestName", g_variant_new("(su)", "org.gnome.keyring.SystemPrompter", 4u), why);
        if (!owned)
            return false;
        g_variant_unref(owned);
        return start_keyring(why);
    }

    ~SecretServiceBus() {
        stop_keyring();
        if (_connection) {
            g_dbus_connection_close_sync(_connection, nullptr, nullptr);
            g_object_unref(_connection);
        }
        if (_bus.state() != QProcess::NotRunning) {
            _bus.terminate();
            _bus.waitForFinished();
        }
    }

    /// Starts gnome-keyring, which unlocks (or makes) its login keyring with the password.
    bool start_keyring(QString& why) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        _keyring.setProcessEnvironment(env);
        _keyring.setProcessChannelMode(QProcess::MergedChannels);
        _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                        QStringLiteral("--components=secrets")});
        if (!_keyring.waitForStarted()) {
            why = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        _keyring.write(PASSWORD);
        _keyring.waitForBytesWritten();
        _keyring.closeWriteChannel();
        // Ready once it owns the service's name.
        for (int i = 0; i < 100; ++i) {
            GVariant* owner =
                call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), why);
            gboolean has = false;
            if (owner) {
                g_variant_get(owner, "(b)", &has);
                g_variant_unref(owner);
            }
            if (has)
                return true;
            QThread::msleep(50);
        }
        why = QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name: ") +
              QString::fromUtf8(_keyring.readAll());
        return false;
    }

    /// Ends the keyring daemon that this test started.
    void stop_keyring() {
        if (_keyring.state() == QProcess::NotRunning)
            return;
        _keyring.terminate();
        if (!_keyring.waitForFinished(10000)) {
            _keyring.kill();
            _keyring.waitForFinished();
        }
    }
    bool is_keyring_running() const { return _keyring.state() != QProcess::NotRunning; }

    /// The keyring's own Lock call, as a screen locker or the Passwords and Keys application
    /// makes it; no prompt.
    bool lock(QString& why) {
        const gchar* const collections[] = {COLLECTION};
        GVariant* out = call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                             "org.freedesktop.Secret.Service", "Lock",
                             g_variant_new("(@ao)", g_variant_new_objv(collections, 1)), why);
        if (out)
            g_variant_unref(out);
        return out;
    }

    /// Unlocks with the password, without a prompt, as the user's login does.
    bool unlock(QString& why) {
        GVariant* opened = call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                "org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")), why);
        if (!opened)
            return false;
        GVariant* output = nullptr;
        const char* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, PASSWORD, strlen(PASSWORD), 1),
            "text/plain");
        GVariant* out = call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                             "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                             "UnlockWithMasterPassword",
                             g_variant_new("(o@(oayays))", COLLECTION, secret), why);
        g_variant_unref(output);
        g_variant_unref(opened);
        if (out)
            g_variant_unref(out);
        return out;
    }

    bool is_locked() {
        QString why;
        GVariant* out =
            call("org.freedesktop.secrets", COLLECTION, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), why);
        if (!out)
            return false;
        GVariant* value = nullptr;
        g_variant_get(out, "(v)", &value);
        const bool locked = g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(out);
        return locked;
    }

private:
    QString path(const char* sub) const {
        return QDir(_dir.path()).filePath(QString::fromLatin1(sub));
    }

    GVariant* call(const char* name, const char* object, const char* interface, const char* method,
                   GVariant* args, QString& why) {
        GError* error = nullptr;
        GVariant* out =
            g_dbus_connection_call_sync(_connection, name, object, interface, method, args, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (error) {
            why = QString::fromUtf8(error->message);
            g_error_free(error);
        }
        return out;
    }

    QTemporaryDir _dir;
    QProcess _bus;
    QProcess _keyring;
    QString _address;
    GDBusConnection* _connection = nullptr;
};

enum class Outcome { Value, NoEntry, Stored, Removed, NotRemoved, Locked, Unavailable };

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestSecretService : public QObject {
    Q_OBJECT

    std::unique_ptr<SecretServiceBus> _bus;

private Q_SLOTS:
    void initTestCase() {
        _bus = std::make_unique<SecretServiceBus>();
        QString why;
        if (!_bus->start(why))
            QSKIP(qPrintable(QStringLiteral("No Secret Service of our own: ") + why));
        QVERIFY(platform_keyring()->is_available());
    }

    void init() {
        QString why;
        if (!_bus->is_keyring_running())
            QVERIFY2(_bus->start_keyring(why), qPrintable(why));
        QVERIFY2(_bus->unlock(why), qPrintable(why));
        platform_keyring()->remove(SERVICE, USER);
        prompts_begun = 0;
    }

    /// Each call of the keyring module on each state of the keyring: what it answers, how many
    /// unlock prompts it raised, and what the entry holds afterwards (read once the keyring is
    /// back and unlocked).
    void the_module_tells_each_state_data() {
        QTest::addColumn<QString>("state"); // "unlocked", "locked", "gone"
        QTest::addColumn<bool>("entry");    // an entry stored before
        QTest::addColumn<QString>("call");  // "read", "read_without_unlocking", "write", "remove"
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("prompts");

        const auto row = [](const char* state, bool entry, const char* call, Outcome outcome,
                            int prompts) {
            QTest::addRow("%s, %s, %s", state, entry ? "entry" : "no entry", call)
                << QString::fromLatin1(state) << entry << QString::fromLatin1(call) << outcome
                << prompts;
        };
        row("unlocked", true, "read", Outcome::Value, 0);
        row("unlocked", true, "read_without_unlocking", Outcome::Value, 0);
        row("unlocked", true, "write", Outcome::Stored, 0);
        row("unlocked", true, "remove", Outcome::Removed, 0);
        row("unlocked", false, "read", Outcome::NoEntry, 0);
        row("unlocked", false, "read_without_unlocking", Outcome::NoEntry, 0);
        row("unlocked", false, "write", Outcome::Stored, 0);
        row("unlocked", false, "remove", Outcome::NotRemoved, 0);
        // A locked keyring: a read asks to unlock it (the user cancels); a read that must not
        // unlock asks nothing; neither says "no entry", whether an entry is there or not.
        row("locked", true, "read", Outcome::Locked, 1);
        row("locked", true, "read_without_unlocking", Outcome::Locked, 0);
        row("locked", false, "read", Outcome::Locked, 1);
        row("locked", false, "read_without_unlocking", Outcome::Locked, 0);
        // A write asks to unlock too; refused, it is told as a locked keyring, not as a failure.
        row("locked", true, "write", Outcome::Locked, 1);
        row("locked", false, "write", Outcome::Locked, 1);
        // gnome-keyring neither deletes nor reports a locked item: that is no "no entry".
        row("locked", true, "remove", Outcome::Locked, 0);
        row("locked", false, "remove", Outcome::Locked, 0);
        for (const char* call : {"read", "read_without_unlocking", "write", "remove"})
            row("gone", true, call, Outcome::Unavailable, 0);
    }
    void the_module_tells_each_state() {
        QFETCH(QString, state);
        QFETCH(bool, entry);
        QFETCH(QString, call);
        QFETCH(Outcome, outcome);
        QFETCH(int, prompts);
        const std::shared_ptr<Keyring> keyring = platform_keyring();
        const QString stored = QStringLiteral("{\"Source.encryption_key!\": \"the user's own\"}");
        if (entry)
            keyring->write(SERVICE, USER, stored);
        QString why;
        if (state == u"locked") {
            QVERIFY2(_bus->lock(why), qPrintable(why));
            QVERIFY(_bus->is_locked());
        } else if (state == u"gone") {
            _bus->stop_keyring();
        }

        const QString written = QStringLiteral("{\"Source.encryption_key!\": \"another\"}");
        std::optional<QString> value;
        bool removed = false;
        std::optional<KeyringUnusableError::Reason> unusable;
        try {
            if (call == u"read")
                value = keyring->read(SERVICE, USER);
            else if (call == u"read_without_unlocking")
                value = keyring->read_without_unlocking(SERVICE, USER);
            else if (call == u"write")
                keyring->write(SERVICE, USER, written);
            else
                removed = keyring->remove(SERVICE, USER);
        } catch (const KeyringUnusableError& e) {
            unusable = e.reason();
        } catch (const KeyringError& e) {
            QFAIL(qPrintable(QStringLiteral("Not told as locked or missing: ") + e.message()));
        }
        QCOMPARE(prompts_begun.load(), prompts);
        switch (outcome) {
        case Outcome::Value:
            QCOMPARE(value, std::optional(stored));
            break;
        case Outcome::NoEntry:
            QVERIFY(!unusable);
            QCOMPARE(value, std::nullopt);
            break;
        case Outcome::Removed:
        case Outcome::NotRemoved:
            QVERIFY(!unusable);
            QCOMPARE(removed, outcome == Outcome::Removed);
            break;
        case Outcome::Stored:
            QVERIFY(!unusable);
            break;
        case Outcome::Locked:
            QCOMPARE(unusable, std::optional(KeyringUnusableError::Reason::Locked));
            QVERIFY(_bus->is_locked());
            break;
        case Outcome::Unavailable:
            QCOMPARE(unusable, std::optional(KeyringUnusableError::Reason::Unavailable));
            break;
        }

        // Back, and unlocked from outside: the same keyring object reads what is stored now.
        if (!_bus->is_keyring_running())
            QVERIFY2(_bus->start_keyring(why), qPrintable(why));
        QVERIFY2(_bus->unlock(why), qPrintable(why));
        std::optional<QString> after;
        if (outcome == Outcome::Stored)
            after = written;
        else if (entry && outcome != Outcome::Removed)
            after = stored;
        QCOMPARE(keyring->read(SERVICE, USER), after);
    }
};

QTEST_GUILESS_MAIN(TestSecretService)
#include "tst_secret_service.moc"
