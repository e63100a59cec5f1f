/*
 * Checks how lines of the server protocol turn into strategies and back. ServerSerializer reads
 * both the seven server commands and ordinary data commands, while a SimpleSerializer limited to
 * STRATEGIES() must refuse the server ones. Most tests pass a text line to deserialize() and
 * inspect the resulting object; the round trips also serialize() and compare. The settings and
 * cryptograph are shared by the tests, and the cryptograph must come back as the carry of the
 * commands read. The remaining tests cover encryption, error messages and keeping the credential
 * out of log text.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/strategy_registry.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/desktop/connectivity/desktop_strategies.h"
#include "lw/desktop/connectivity/server_protocol.h"
#include "tests/support/test_support.h"

#include <QtTest>

using namespace lw;
using lw::test::LogCapture;

namespace {

// The head of a line: sequence number, time and user, closed by a colon and a blank. Tests append
// the command name with its quoted parameters.
const QString kPrefix = QStringLiteral("5, 2026-12-16 09:00:00+00:00, a@b.cd: ");
// Once C++ has read the literal, the value holds a backslash followed by a double quote. Both need
// escaping inside a quoted parameter, so the round trip fails if either is mishandled.
const QString kToken = QStringLiteral("tok-3f9a\\\"x");
// The order must match server_lines(), since tests pair the two lists by index. The registry test
// sorts a copy for the same reason.
const QStringList kServerNames{
    QStringLiteral("Authenticate"), QStringLiteral("Replay"), QStringLiteral("ReplayCompleted"),
    QStringLiteral("Error"),        QStringLiteral("Pong"),   QStringLiteral("Ping"),
    QStringLiteral("DeleteAccount")};

std::shared_ptr<MockSettings> settings_with_encryption(bool on) {
    auto s = make_emitter<MockSettings>();
    // The flag is stored as the text "True" or "False", not as a bool.
    s->set(Params{
        {S::SOURCE_ENCRYPTION_ENABLED, on ? QStringLiteral("True") : QStringLiteral("False")}});
    return s;
}

/// A line of every server-protocol command, readable by a server transport.
QStringList server_lines() {
    // ReplayCompleted is the exception in form: it has no sequence number, time or user and no
    // parameters. The others carry two quoted parameters, with an empty one filling any place that
    // is not needed.
    return {kPrefix + QStringLiteral("Authenticate(\"a@b.cd\", \"t\")"),
            kPrefix + QStringLiteral("Replay(\"3\", \"\")"),
            QStringLiteral("ReplayCompleted()"),
            kPrefix + QStringLiteral("Error(\"1\", \"Deleted\")"),
            kPrefix + QStringLiteral("Pong(\"p\", \"\")"),
            kPrefix + QStringLiteral("Ping(\"p\", \"\")"),
            kPrefix + QStringLiteral("DeleteAccount(\"\", \"\")")};
}

} // namespace

class TestServerProtocol : public QObject {
    Q_OBJECT

    std::shared_ptr<MockSettings> _settings = settings_with_encryption(false);
    // Built from *_settings, so it must stay declared after that member.
    std::shared_ptr<AbstractCryptograph> _crypto = std::make_shared<NoCryptograph>(*_settings);

    // Makes a new serializer on each call, yet all of them share the same settings and
    // cryptograph. That is why tests can compare those by identity across separate reads and
    // writes.
    ServerSerializer server() const { return ServerSerializer(_settings, _crypto); }

private Q_SLOTS:
    void registry_holds_the_seven_commands_apart() {
        QCOMPARE(SERVER_STRATEGIES().size(), 7);
        QStringList sorted = kServerNames;
        sorted.sort();
        QCOMPARE(SERVER_STRATEGIES().names(), sorted);
        // The parameters "1" and "x" suit all seven constructors: Replay and Error need a number
        // first, and Error and Authenticate need a second value.
        for (const QString& name : kServerNames) {
            QVERIFY2(!STRATEGIES().contains(name), qPrintable(name));
            // Each entry builds the class that declares that name.
            const auto command =
                SERVER_STRATEGIES().create(name, 1, Timestamp(), QString(),
                                           {QStringLiteral("1"), QStringLiteral("x")}, _settings);
            QCOMPARE(command->class_name(), name + QStringLiteral("Strategy"));
            QCOMPARE(command->get_name(), name);
        }
    }

    void local_serializer_refuses_server_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        const QStringList lines = server_lines();
        for (qsizetype i = 0; i < lines.size(); ++i)
            QTest::newRow(qPrintable(kServerNames[i])) << lines[i] << kServerNames[i];
    }
    void local_serializer_refuses_server_lines() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        // Only the lookup differs from the server case. With STRATEGIES() alone the name is not
        // found, which must raise a LookupError naming the command instead of skipping the line.
        const SimpleSerializer local(_settings, _crypto, line_lookup(STRATEGIES()));
        try {
            local.deserialize(line);
            QFAIL("the local serializer read a server-protocol line");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unknown strategy: ") + name);
        }
    }

    void server_serializer_reads_every_server_line() {
        const QStringList lines = server_lines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const StrategyPtr command = server().deserialize(lines[i]);
            QVERIFY(command);
            QCOMPARE(command->get_name(), kServerNames[i]);
        }
    }

    void server_serializer_reads_data_commands_too() {
        const StrategyPtr command =
            server().deserialize(kPrefix + QStringLiteral("CreateBacklog(\"b1\", \"Inbox\")"));
        // The cast checks the class that was built, which a comparison of names would not.
        QVERIFY(std::dynamic_pointer_cast<CreateBacklogStrategy>(command));
    }

    void pong_line_gives_uid_and_cryptograph_as_carry() {
        const StrategyPtr command =
            server().deserialize(kPrefix + QStringLiteral("Pong(\"ping-1\", \"\")"));
        const auto pong = std::dynamic_pointer_cast<PongStrategy>(command);
        QVERIFY(pong);
        QCOMPARE(pong->get_uid(), QStringLiteral("ping-1"));
        QCOMPARE(pong->get_settings(), SettingsPtr(_settings));
        // Comparing shared pointers compares addresses, so this asks for the very cryptograph
        // given to the serializer, not an equal one.
        QCOMPARE(pong->get_carry().object<std::shared_ptr<AbstractCryptograph>>(), _crypto);
    }

    void replay_number_with_blanks() {
        const auto replay = std::dynamic_pointer_cast<ReplayStrategy>(
            server().deserialize(kPrefix + QStringLiteral("Replay(\" 12 \", \"\")")));
        // The blanks inside the quotes survive the reading of the line and are dropped only when
        // the number is converted.
        QVERIFY(replay);
        QCOMPARE(replay->get_since_seq(), 12);
    }

    void bare_replay_completed_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("readable");
        QTest::newRow("bare") << QStringLiteral("ReplayCompleted()") << true;
        QTest::newRow("blanks around") << QStringLiteral("  ReplayCompleted() \r\n") << true;
        // The bare form must match exactly: even one blank between the parentheses raises a
        // ValueError.
        QTest::newRow("blank inside") << QStringLiteral("ReplayCompleted( )") << false;
    }
    void bare_replay_completed() {
        QFETCH(QString, line);
        QFETCH(bool, readable);
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(ValueError, server().deserialize(line));
            return;
        }
        // The test trims the line before handing it over, so in the "blanks around" row
        // deserialize() receives the plain "ReplayCompleted()".
        const StrategyPtr command = server().deserialize(line.trimmed());
        QVERIFY(std::dynamic_pointer_cast<ReplayCompletedStrategy>(command));
        // With no head to read from, the sequence number falls back to 0 and the user stays empty.
        // Code that orders or filters by these must allow for that.
        QCOMPARE(command->get_sequence(), 0);
        QVERIFY(command->get_params().isEmpty());
        QVERIFY(command->get_user_identity().isEmpty());
    }

    void unreadable_error_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("code not a number") << kPrefix + QStringLiteral("Error(\"abc\", \"m\")");
        QTest::newRow("one parameter") << kPrefix + QStringLiteral("Error(\"1\")");
    }
    void unreadable_error_lines() {
        QFETCH(QString, line);
        // The command name is known in both rows, so the failure is a ValueError about the content
        // and not the LookupError of an unknown name.
        QVERIFY_THROWS_EXCEPTION(ValueError, server().deserialize(line));
    }

    void negative_error_code_is_read() {
        const auto error = std::dynamic_pointer_cast<ErrorStrategy>(
            server().deserialize(kPrefix + QStringLiteral("Error(\"-3\", \"Deleted\")")));
        QVERIFY(error);
        QCOMPARE(error->get_error_code(), -3);
    }

    // An encrypted line starts with '+'. With encryption switched on, server commands must still
    // be written in the clear, while plain lines of either kind remain readable.
    void server_lines_are_never_encrypted() {
        auto settings = settings_with_encryption(true);
        const ServerSerializer s(settings, std::make_shared<FernetCryptograph>(*settings));
        for (const QString& line : server_lines()) {
            const StrategyPtr command = s.deserialize(line);
            QVERIFY(!s.serialize(*command).startsWith(u'+'));
        }
        const StrategyPtr data =
            s.deserialize(kPrefix + QStringLiteral("CreateBacklog(\"b1\", \"Inbox\")"));
        const QString encrypted = s.serialize(*data);
        // The counterpart that gives the loop above its meaning: if encryption were not really on,
        // that loop would pass for the wrong reason.
        QVERIFY(encrypted.startsWith(u'+'));
        QCOMPARE(s.deserialize(encrypted)->get_params(),
                 (QStringList{QStringLiteral("b1"), QStringLiteral("Inbox")}));
    }

    void delete_account_is_written_with_two_empty_parameters() {
        // Built with one parameter but written with two: the serializer fills the missing second
        // place with an empty string.
        const DeleteAccountStrategy command(4, Timestamp::from_utc(2026, 12, 16, 9, 0),
                                            QStringLiteral("a@b.cd"), {QString()}, _settings);
        QCOMPARE(command.get_reason(), QString());
        QCOMPARE(server().serialize(command),
                 QStringLiteral("4, 2026-12-16 09:00:00+00:00, a@b.cd: DeleteAccount(\"\", \"\")"));
    }

    void authenticate_round_trip_keeps_the_token_out_of_the_log() {
        // Captures at Debug level and starts before the write, so it covers both directions of the
        // round trip.
        LogCapture log(LogLevel::Debug);
        const AuthenticateStrategy sent(5, Timestamp::from_utc(2026, 12, 16, 9, 0),
                                        QStringLiteral("a@b.cd"),
                                        {QStringLiteral("a@b.cd"), kToken}, _settings);
        const QString line = server().serialize(sent);
        const auto read =
            std::dynamic_pointer_cast<AuthenticateStrategy>(server().deserialize(line));
        QVERIFY(read);
        QCOMPARE(read->get_username(), QStringLiteral("a@b.cd"));
        QCOMPARE(read->get_token(), kToken);
        QCOMPARE(read->get_carry().object<std::shared_ptr<AbstractCryptograph>>(), _crypto);
        QVERIFY(!log.lines().isEmpty()); // the read was logged...
        // Searches for the part of the token ahead of the backslash and quote. That part is
        // spelled the same with or without escaping, so a leak in either form is found.
        for (const QString& logged : log.lines())
            QVERIFY2(!logged.contains(QStringLiteral("tok-3f9a")), qPrintable(logged));
        // The user name stays readable in the log and only the token is replaced.
        QVERIFY(log.lines().join(u'\n').contains(QStringLiteral("'a@b.cd', *****")));
    }

    // The head of an Authenticate line fails with a message that quotes just the bad field, never
    // the parameters. Month 99 is no date, and twenty nines exceed what 64 bits can hold.
    void authenticate_errors_match_the_line_reader_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad time")
            << QStringLiteral("5, 2026-99-16 09:00:00+00:00, a@b.cd: Authenticate(\"a\", \"t\")")
            << QStringLiteral("Invalid isoformat string: '2026-99-16 09:00:00+00:00'");
        QTest::newRow("huge number")
            << QStringLiteral("99999999999999999999, 2026-12-16 09:00:00+00:00, a@b.cd: "
                              "Authenticate(\"a\", \"t\")")
            << QStringLiteral("Sequence number out of range: 99999999999999999999");
    }
    void authenticate_errors_match_the_line_reader() {
        QFETCH(QString, line);
        QFETCH(QString, message);
        try {
            server().deserialize(line);
            QFAIL("the line was read");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // A line starting with '#' gives a null pointer, not an exception, and the name Authenticate
    // inside it must not change that. Callers therefore have to check for null.
    void comment_naming_authenticate_is_no_command() {
        QVERIFY(!server().deserialize(QStringLiteral("# ") + kPrefix +
                                      QStringLiteral("Authenticate(\"a\", \"t\")")));
    }

    void debug_text_masks_the_credential_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("authenticate")
            << kPrefix + QStringLiteral("Authenticate(\"a@b.cd\", \"secret\")")
            << kPrefix + QStringLiteral("Authenticate(\"a@b.cd\", \"*****\")");
        // The escaped quote belongs to the token. Masking that stopped there would leave the `y`
        // after it visible.
        QTest::newRow("escaped token")
            << kPrefix + QStringLiteral("Authenticate(\"a\", \"x\\\"y\")")
            << kPrefix + QStringLiteral("Authenticate(\"a\", \"*****\")");
        // When the parameters are not properly quoted, the end of the token cannot be told, so the
        // whole list is replaced, user name included.
        QTest::newRow("malformed") << kPrefix + QStringLiteral("Authenticate(\"a\", secret)")
                                   << kPrefix + QStringLiteral("Authenticate(...)");
        QTest::newRow("other command") << kPrefix + QStringLiteral("Ping(\"p\", \"\")")
                                       << kPrefix + QStringLiteral("Ping(\"p\", \"\")");
    }
    void debug_text_masks_the_credential() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(server_line_debug_text(line), expected);
    }
};

QTEST_MAIN(TestServerProtocol)
#include "tst_server_protocol.moc"
