/*
 * Executes desktop strategies directly, without parsing a line first, and checks what each leaves
 * behind: prompts, settings writes, emitted events, log text or an exception. A prompt test queues
 * its answer in Prompts, lets Fixture build and run an ErrorStrategy, then reads
 * Prompts::history() and the writes that SetRecorder collected. Prompts is static state shared by
 * the whole program, so init() and cleanup() reset it around each test row. The answer has to be
 * queued before execute(). The later tests look at construction alone: parsed fields, refused
 * parameters and the flags for encryption and sealing.
 */
#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/desktop/connectivity/desktop_strategies.h"
#include "lw/qt/adapters/prompts.h"
#include "tests/support/prompt_guard.h"
#include "tests/support/test_support.h"

#include <QtTest>

#include <thread>

using namespace lw;
using lw::test::LogCapture;

namespace {

const Timestamp kWhen = Timestamp::from_utc(2026, 12, 16, 9, 0);
const QString kUser = QStringLiteral("user@local.host");

// Fixes the sequence number, time and user so that tests differ only in parameters, settings and
// carry. Constructor exceptions pass straight through, which bad_parameters_fail_construction()
// relies on.
template <class T>
std::shared_ptr<T> make(const QStringList& params, SettingsPtr settings = {},
                        const Value& carry = Value()) {
    return std::make_shared<T>(1, kWhen, kUser, params, settings, carry);
}

/// Every `set` of the settings, as the new values in the order given, with the number of
/// prompts that had been answered by then.
struct SetRecorder {
    struct Call {
        QStringList keys;
        QStringList values;
        qsizetype prompts_before;
    };
    QList<Call> calls;

    Handler handler() {
        // The handler keeps a pointer to this recorder, so the recorder must stay at the same
        // address for as long as the settings can emit.
        return Handler(QStringLiteral("record_set"), [this](const Params& params) {
            Call call{{}, {}, Prompts::history().size()};
            for (const auto& [key, value] : params.at(u"new_values").to_map()) {
                call.keys << key;
                call.values << value.to_string();
            }
            // One entry is added per event, not per key, so a test can tell a single set of four
            // keys from four separate sets.
            calls << call;
        });
    }
};

// Member order matters: members are initialised as declared, and the tenant is built from the
// settings. The constructor body subscribes the recorder last, so writes made while the tenant is
// being created are not counted. Do not copy or move a Fixture, because the subscribed handler
// points into its own `sets`.
struct Fixture {
    std::shared_ptr<MockSettings> settings = make_emitter<MockSettings>();
    SetRecorder sets;
    std::shared_ptr<Tenant> tenant = Tenant::create(settings);
    Fixture() { settings->on(events::BeforeSettingsChanged, sets.handler()); }

    // The code is 401 in every call, so differences in outcome between tests come from the message
    // alone. A ServerError thrown by execute() reaches the caller.
    void execute_error(const QString& message) {
        auto error = make<ErrorStrategy>({QStringLiteral("401"), message}, settings);
        error->execute(EmitFn(), *tenant);
    }
};

} // namespace

class TestDesktopStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        Prompts::clear();
        test::fail_unanswered_prompts();
    }
    // Qt Test runs this after every data row. A failed compare returns before the clear, but
    // init() clears again ahead of the next row, so leftovers do not spread.
    void cleanup() {
        QCOMPARE(Prompts::pending_answers(), 0); // every queued answer was asked for
        Prompts::clear();
    }

    void consent_question_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("yes") << PromptButton::Yes << true;
        QTest::newRow("no") << PromptButton::No << false;
        // A box closed without a choice must count as a refusal: only an explicit Yes may store
        // consent.
        QTest::newRow("box closed") << PromptButton::NoButton << false;
    }
    void consent_question() {
        QFETCH(PromptButton, answer);
        QFETCH(bool, stored);
        Fixture f;
        LogCapture log;
        Prompts::set_next_answer(answer);
        f.execute_error(QStringLiteral("User consent is required"));

        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record asked = Prompts::history().first();
        QCOMPARE(asked.icon, PromptIcon::Warning);
        QCOMPARE(asked.title, QStringLiteral("Do you want to create an account?"));
        QCOMPARE(asked.text, CONSENT_TEXT);
        QCOMPARE(asked.buttons, PromptButton::Yes | PromptButton::No);
        const QString consent_line =
            QStringLiteral("Obtained consent for Larkwell Server, will re-authenticate");
        if (stored) {
            QCOMPARE(f.sets.calls.size(), 1);
            QCOMPARE(f.sets.calls[0].keys, QStringList{S::WEBSOCKETEVENTSOURCE_CONSENT});
            QCOMPARE(f.sets.calls[0].values, QStringList{QStringLiteral("True")});
            QVERIFY(log.messages().contains(consent_line));
        } else {
            // Refusing writes nothing at all, not even a "False", so a stored consent value would
            // stay as it was.
            QVERIFY(f.sets.calls.isEmpty());
            QVERIFY(!log.messages().contains(consent_line));
        }
    }

    void consent_text_has_four_paragraphs() {
        // The split removes only the blank lines, so the space that ends the first two paragraphs
        // stays part of the text. Trimming the constant would break the endsWith checks below.
        const QStringList paragraphs = CONSENT_TEXT.split(QStringLiteral("\n\n"));
        QCOMPARE(paragraphs.size(), 4);
        QVERIFY(paragraphs[0].startsWith(QStringLiteral("PLEASE READ IT: ")));
        QVERIFY(paragraphs[0].endsWith(QStringLiteral("WILL happen. ")));
        QVERIFY(paragraphs[1].endsWith(QStringLiteral("from time to time. ")));
        QVERIFY(paragraphs[2].endsWith(QStringLiteral("should be safe.")));
        QCOMPARE(paragraphs[3], QStringLiteral("If you click Yes, we will automatically create an "
                                               "account for the email you provided."));
    }

    void deleted_account_resets_sign_in_before_telling() {
        Fixture f;
        Prompts::set_next_answer(PromptButton::Ok);
        f.execute_error(QStringLiteral("Deleted"));

        // All four keys must arrive in one set, in the order listed. Four separate sets would give
        // a size of 4 here and fail.
        QCOMPARE(f.sets.calls.size(), 1);
        QCOMPARE(
            f.sets.calls[0].keys,
            (QStringList{S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, S::WEBSOCKETEVENTSOURCE_USERNAME,
                         S::WEBSOCKETEVENTSOURCE_CONSENT, S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN}));
        QCOMPARE(f.sets.calls[0].values, (QStringList{QStringLiteral("google"), LOCAL_USER_IDENTITY,
                                                      QStringLiteral("False"), QString()}));
        // Zero prompts at the time of the write proves the order: the sign-in is already reset
        // when the user is told. With the prompt first, this would be 1.
        QCOMPARE(f.sets.calls[0].prompts_before, 0);
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history()[0].icon, PromptIcon::Warning);
        QCOMPARE(Prompts::history()[0].title, QStringLiteral("Deleted"));
        QCOMPARE(Prompts::history()[0].text,
                 QStringLiteral("Your account was deleted and Larkwell went offline. Please "
                                "select another data source."));
        // The record holds a flag set, so the single button is wrapped to give QCOMPARE the same
        // type on both sides.
        QCOMPARE(Prompts::history()[0].buttons, PromptButtons(PromptButton::Ok));
    }

    // Each message starts with a known prefix and continues with text that varies. The prompt must
    // show the whole message, not just the matched part.
    void sign_in_errors_are_shown_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown user") << QStringLiteral("Unknown user a@b.cd");
        QTest::newRow("wrong password alone") << QStringLiteral("Wrong password for user");
        QTest::newRow("bad google token")
            << QStringLiteral("Invalid Google auth token for user a@b.cd");
    }
    void sign_in_errors_are_shown() {
        QFETCH(QString, message);
        Fixture f;
        Prompts::set_next_answer(PromptButton::Ok);
        f.execute_error(message);
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history()[0].icon, PromptIcon::Critical);
        QCOMPARE(Prompts::history()[0].title, QStringLiteral("Server error"));
        QCOMPARE(Prompts::history()[0].text, message);
        QVERIFY(f.sets.calls.isEmpty());
    }

    // These are near misses of the recognised messages. The consent text must match exactly,
    // including case and the lack of a full stop; the sign-in prefixes must be complete and stand
    // at the very start, so one leading blank is enough to miss. Everything unmatched, an empty
    // message included, ends as a ServerError carrying the text unchanged.
    void other_errors_fail_with_the_servers_message_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("consent in lower case") << QStringLiteral("user consent is required");
        QTest::newRow("consent with a full stop") << QStringLiteral("User consent is required.");
        QTest::newRow("third prefix cut short") << QStringLiteral("Invalid Google auth token");
        QTest::newRow("prefix not at the start") << QStringLiteral(" Unknown user a@b.cd");
        QTest::newRow("empty") << QString();
        QTest::newRow("anything else") << QStringLiteral("Internal server error");
    }
    void other_errors_fail_with_the_servers_message() {
        QFETCH(QString, message);
        Fixture f;
        try {
            f.execute_error(message);
            QFAIL("the error did not fail");
        } catch (const ServerError& e) {
            QCOMPARE(e.message(), message);
        }
        // A failing error must not have had a partial effect first: no prompt and no settings
        // write.
        QVERIFY(Prompts::history().isEmpty());
        QVERIFY(f.sets.calls.isEmpty());
    }

    // While this thread waits in join() it handles no events, so the worker can only hand the
    // question over and return. If execute() waited for the answer instead, both threads would
    // block forever.
    void error_off_the_gui_thread_asks_on_the_gui_thread() {
        Fixture f;
        Prompts::set_next_answer(PromptButton::Yes);
        // An exception that leaves a thread function ends the program, so the worker stores it
        // here and the test checks it after the join.
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                f.execute_error(QStringLiteral("User consent is required"));
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        QVERIFY(!failure);
        QVERIFY(Prompts::history().isEmpty()); // nothing was shown on the worker
        QVERIFY(f.sets.calls.isEmpty());
        // QTRY_COMPARE processes events while it waits, which lets the handed-over question run on
        // this thread. The fixture has to live until then, since the reaction still writes to its
        // settings.
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(f.sets.calls.size(), 1);
    }

    // A message that matches no reaction throws in the thread that called execute(), without a
    // detour through the GUI thread. Reading `failure` without a lock is fine because join() comes
    // first.
    void error_off_the_gui_thread_without_a_reaction_fails_there() {
        Fixture f;
        QString failure;
        std::thread worker([&] {
            try {
                f.execute_error(QStringLiteral("Quota exceeded"));
            } catch (const ServerError& e) {
                failure = e.message();
            }
        });
        worker.join();
        QCOMPARE(failure, QStringLiteral("Quota exceeded"));
    }

    void pong_announces_its_uid_with_the_carry() {
        LogCapture log;
        const Value carry(QStringLiteral("the carry"));
        auto pong = make<PongStrategy>({QStringLiteral(" ping-7 "), QString()}, {}, carry);
        QStringList seen;
        auto tenant = Tenant::create(make_emitter<MockSettings>());
        pong->execute(
            [&](const QString& event, Params& params, const Value& c) {
                // Each emission appends three entries, so the compare below also catches a second
                // one: it would make six.
                seen << event << params.at(u"uid").to_string() << c.to_string();
            },
            *tenant);
        QCOMPARE(seen, (QStringList{events::PongReceived, QStringLiteral(" ping-7 "),
                                    QStringLiteral("the carry")}));
        // The uid is neither trimmed in the event nor in the log. The two blanks after the dash
        // are one from the message and one from the uid itself.
        QVERIFY(log.messages().contains(QStringLiteral("Received Pong -  ping-7 ")));
    }

    void commands_that_do_nothing() {
        auto tenant = Tenant::create(make_emitter<MockSettings>());
        int emitted = 0;
        const EmitFn count = [&](const QString&, Params&, const Value&) { ++emitted; };
        make<AuthenticateStrategy>({QStringLiteral("a@b.cd"), QStringLiteral("tok")})
            ->execute(count, *tenant);
        make<ReplayStrategy>({QStringLiteral("3")})->execute(count, *tenant);
        make<ReplayCompletedStrategy>({})->execute(count, *tenant);
        make<PingStrategy>({QStringLiteral("p")})->execute(count, *tenant);
        make<DeleteAccountStrategy>({QString()})->execute(count, *tenant);
        QCOMPARE(emitted, 0);
    }

    // Parameters are converted by type: numbers tolerate surrounding blanks and a minus sign, so "
    // 12 " gives 12 and "-5" gives -5, while text is returned as passed.
    void fields_from_parameters() {
        auto auth = make<AuthenticateStrategy>({QStringLiteral("a@b.cd"), QStringLiteral("tok")});
        QCOMPARE(auth->get_username(), QStringLiteral("a@b.cd"));
        QCOMPARE(auth->get_token(), QStringLiteral("tok"));
        QCOMPARE(make<ReplayStrategy>({QStringLiteral(" 12 ")})->get_since_seq(), 12);
        auto error = make<ErrorStrategy>(
            {QStringLiteral("-5"), QStringLiteral("x"), QStringLiteral("extra")});
        QCOMPARE(error->get_error_code(), -5);
        QCOMPARE(error->get_error_message(), QStringLiteral("x"));
        QCOMPARE(error->get_params().size(), 3); // extra parameters stay, unused
        QCOMPARE(make<PingStrategy>({QStringLiteral("p-1")})->get_uid(), QStringLiteral("p-1"));
        QCOMPARE(make<DeleteAccountStrategy>({QString()})->get_reason(), QString());
    }

    // Parameters are checked in the constructor, so a bad command never exists and execute() need
    // not check again. "1.5" is refused rather than cut to 1.
    void bad_parameters_fail_construction_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("error code not a number")
            << QStringLiteral("Error") << QStringList{QStringLiteral("abc"), QStringLiteral("m")};
        QTest::newRow("error without a message")
            << QStringLiteral("Error") << QStringList{QStringLiteral("1")};
        QTest::newRow("replay number not a number")
            << QStringLiteral("Replay") << QStringList{QStringLiteral("1.5")};
        QTest::newRow("authenticate without a token")
            << QStringLiteral("Authenticate") << QStringList{QStringLiteral("a@b.cd")};
        QTest::newRow("pong without a uid") << QStringLiteral("Pong") << QStringList{};
    }
    void bad_parameters_fail_construction() {
        QFETCH(QString, name);
        QFETCH(QStringList, params);
        auto build = [&]() -> StrategyPtr {
            if (name == u"Error")
                return make<ErrorStrategy>(params);
            if (name == u"Replay")
                return make<ReplayStrategy>(params);
            if (name == u"Authenticate")
                return make<AuthenticateStrategy>(params);
            // Any name not matched above builds a PongStrategy, so a row for another command needs
            // its own branch first.
            return make<PongStrategy>(params);
        };
        QVERIFY_THROWS_EXCEPTION(ValueError, build());
    }

    void names_encryption_and_sealing() {
        const QList<std::pair<StrategyPtr, QString>> all{
            {make<AuthenticateStrategy>({QString(), QString()}), QStringLiteral("Authenticate")},
            {make<ReplayStrategy>({QStringLiteral("1")}), QStringLiteral("Replay")},
            {make<ReplayCompletedStrategy>({}), QStringLiteral("ReplayCompleted")},
            {make<ErrorStrategy>({QStringLiteral("1"), QString()}), QStringLiteral("Error")},
            {make<PongStrategy>({QString()}), QStringLiteral("Pong")},
            {make<PingStrategy>({QString()}), QStringLiteral("Ping")},
            {make<DeleteAccountStrategy>({QString()}), QStringLiteral("DeleteAccount")},
        };
        for (const auto& [command, name] : all) {
            QCOMPARE(command->get_name(), name);
            QVERIFY(!command->encryptable());
            // ReplayCompleted is the one command here that asks for sealing. A new command in the
            // list would have to meet the same expectation or change this line.
            QCOMPARE(command->requires_sealing(), name == u"ReplayCompleted");
        }
    }
};

// The application object is created on the main thread, which makes that thread the GUI thread for
// the two worker tests.
QTEST_MAIN(TestDesktopStrategies)
#include "tst_desktop_strategies.moc"
