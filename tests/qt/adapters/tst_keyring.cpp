/*
 * Checks that the platform keyring stores, replaces, separates and removes entries, and that it
 * reports a missing session bus as an error. Tests against the real store use a service name that
 * init makes afresh and cleanup clears, so they don't meet each other's entries. The case without
 * a bus needs a changed environment, so one test starts this same executable again with a marker
 * variable set and has it run a single function.
 */
#include "lw/qt/adapters/keyring.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <QtTest>

using namespace lw;

/// Runs against the real Secret Service that the test session starts; skipped without one.
class TestKeyring : public QObject {
    Q_OBJECT

    QString _service;

    static bool have_secret_service() { return qEnvironmentVariable("LW_SECRET_SERVICE") == u"1"; }

private Q_SLOTS:
    // The child returns before the check and the naming: it has to run without a store, and the
    // empty _service then keeps cleanup away from the keyring even if LW_SECRET_SERVICE was
    // inherited.
    void init() {
        if (qEnvironmentVariableIsSet("LW_KEYRING_CHILD"))
            return;
        if (!have_secret_service())
            QSKIP("No Secret Service in this session (run through scripts/test-session.sh)");
        _service =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void cleanup() {
        if (!_service.isEmpty() && have_secret_service())
            platform_keyring()->remove(_service, QStringLiteral("all-secrets"));
    }

    void the_store_is_available() { QVERIFY(platform_keyring()->is_available()); }

    void an_entry_round_trips_byte_for_byte() {
        auto keyring = platform_keyring();
        // An absent entry reads as nullopt, not as an exception.
        QCOMPARE(keyring->read(_service, QStringLiteral("all-secrets")), std::nullopt);
        // The doubled backslash puts a literal escape of six ASCII characters in the text, so a
        // store that decoded or rewrote the JSON would fail the comparison.
        const QString password = QStringLiteral("{\"Source.encryption_key!\": \"p\\u00e4ss\"}");
        keyring->write(_service, QStringLiteral("all-secrets"), password);
        QCOMPARE(keyring->read(_service, QStringLiteral("all-secrets")), std::optional(password));
        keyring->write(_service, QStringLiteral("all-secrets"), QStringLiteral("{}"));
        QCOMPARE(keyring->read(_service, QStringLiteral("all-secrets")),
                 std::optional(QStringLiteral("{}")));
    }

    void entries_of_other_services_are_apart() {
        auto keyring = platform_keyring();
        keyring->write(_service, QStringLiteral("all-secrets"), QStringLiteral("mine"));
        // The name differs only by one added character, so a loose match on its start would show
        // here.
        QCOMPARE(keyring->read(_service + u'x', QStringLiteral("all-secrets")), std::nullopt);
    }

    void remove_tells_whether_there_was_an_entry() {
        auto keyring = platform_keyring();
        QVERIFY(!keyring->remove(_service, QStringLiteral("all-secrets")));
        keyring->write(_service, QStringLiteral("all-secrets"), QStringLiteral("x"));
        QVERIFY(keyring->remove(_service, QStringLiteral("all-secrets")));
        QCOMPARE(keyring->read(_service, QStringLiteral("all-secrets")), std::nullopt);
    }

    /// A session bus that is not there: the probe says no, and reads fail with a message
    /// instead of falling back to anything.
    void without_a_session_bus_the_store_is_missing() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LW_KEYRING_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/larkwell-test-bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child_without_bus")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY2(child.exitCode() == 0, out.constData());
        // A skipped function also exits with 0, so the PASS line is what proves that the child ran
        // its checks.
        QVERIFY2(out.contains("PASS   : TestKeyring::child_without_bus()"), out.constData());
    }

    void child_without_bus() {
        if (!qEnvironmentVariableIsSet("LW_KEYRING_CHILD"))
            QSKIP("Runs in a child process of without_a_session_bus_the_store_is_missing");
        auto keyring = platform_keyring();
        QVERIFY(!keyring->is_available());
        // Throwing keeps a store that cannot be reached apart from an entry that is absent, which
        // reads as nullopt.
        QVERIFY_THROWS_EXCEPTION(
            KeyringError, keyring->read(QStringLiteral("larkwell-test"), QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(KeyringError,
                                 keyring->write(QStringLiteral("larkwell-test"),
                                                QStringLiteral("x"), QStringLiteral("secret")));
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
