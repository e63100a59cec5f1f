/*
 * Defines what the server-protocol commands do when they are executed on the client. Each
 * constructor takes its values from the parameter list by position, and most `execute` bodies are
 * empty because those commands only carry data. The pong command turns into an event. The error
 * command holds the real logic: it compares the server's message with fixed texts, picks a
 * reaction that asks, resets or informs the user, and runs it at once or hands it to the GUI
 * thread, depending on where it was called.
 */
#include "lw/desktop/connectivity/desktop_strategies.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/events/events.h"
#include "lw/core/base/log.h"
#include "lw/qt/connectivity/oauth.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"

#include <QCoreApplication>
#include <QThread>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.desktop_strategies"));
    return log;
}

// This text and the next are compared with the whole message, so a single extra character in the
// server's wording would turn the reaction into a `ServerError`.
const QString kConsentRequired = QStringLiteral("User consent is required");
const QString kDeleted = QStringLiteral("Deleted");
// Matched against the start of the message only, so whatever follows, such as a user name, may
// vary.
const QStringList& sign_in_error_prefixes() {
    static const QStringList prefixes{QStringLiteral("Unknown user"),
                                      QStringLiteral("Wrong password for user"),
                                      QStringLiteral("Invalid Google auth token for user")};
    return prefixes;
}

// Without an application object there is no GUI thread to compare with; the answer is then true
// and the reaction runs in place.
bool on_gui_thread() {
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Turns a null settings pointer into a readable error before it is dereferenced. The reactions
// call it at the point where they write.
const SettingsPtr& settings_of(const SettingsPtr& settings) {
    if (!settings)
        throw Error(QStringLiteral("The server's error cannot be handled: the command has no "
                                   "settings"));
    return settings;
}

// Blocks until the box is answered. Any answer other than Yes returns early and leaves the
// settings as they were.
void ask_consent(const SettingsPtr& settings) {
    const auto answer =
        Prompts::warning(nullptr, QStringLiteral("Do you want to create an account?"), CONSENT_TEXT,
                         PromptButton::Yes | PromptButton::No);
    if (answer != PromptButton::Yes)
        return;
    logger().debug(QStringLiteral("Obtained consent for Larkwell Server, will re-authenticate"));
    // The flag is stored as the text "True". This function does not sign in again itself; it only
    // records the consent.
    settings_of(settings)->set(Params{{S::WEBSOCKETEVENTSOURCE_CONSENT, QStringLiteral("True")}});
}

// Reached when the server's message is exactly "Deleted". With null settings it throws before the
// box opens, so the user is not told of a reset that did not take place.
void reset_account(const SettingsPtr& settings) {
    // The same four values as signing out, in one change, before the user is told.
    settings_of(settings)->set(sign_out_values());
    Prompts::warning(nullptr, QStringLiteral("Deleted"),
                     QStringLiteral("Your account was deleted and Larkwell went offline. Please "
                                    "select another data source."),
                     PromptButton::Ok);
}

// Shows the server's text unchanged and touches no settings, so the stored sign-in values stay as
// they are.
void show_sign_in_error(const QString& message) {
    Prompts::critical(nullptr, QStringLiteral("Server error"), message, PromptButton::Ok);
}

} // namespace

// Body of the box opened by `ask_consent`. The last sentence names the Yes button, so the text and
// the buttons offered there must change together.
const QString CONSENT_TEXT = QStringLiteral(
    "PLEASE READ IT: Support for Larkwell Server is experimental. We host Larkwell Cloud on "
    "best-effort basis and deploy updates frequently, all of which means that in general we "
    "cannot provide reliable 24/7 service. Unplanned downtime should be expected and WILL "
    "happen. \n\n"
    "RELIABILITY: Although we take regular backups and handle your data as carefully as we can, "
    "we cannot guarantee that your data will be stored forever. We may accidentally lose it or "
    "simply terminate our service without warning. We recommend you to export your data to a "
    "local backup file from time to time. \n\n"
    "SECURITY: Your data is encrypted and decrypted on your computer using Fernet algorithm, "
    "which is based on AES cypher. The server deals with encrypted content only, and we don't "
    "have any means of decrypting it, so as long as you keep your encryption key private, your "
    "personal data should be safe.\n\n"
    "If you click Yes, we will automatically create an account for the email you provided.");

// --- Authenticate ---

AuthenticateStrategy::AuthenticateStrategy(qint64 seq, const Timestamp& when,
                                           const QString& user_identity, const QStringList& params,
                                           const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _username(_param(0)),
      _token(_param(1)) {}

// Empty because signing in is the server's work; on the client the command only carries the user
// name and the credential to be serialized.
void AuthenticateStrategy::execute(const EmitFn&, Tenant&) {}

// --- Replay ---

ReplayStrategy::ReplayStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                               const QStringList& params, const SettingsPtr& settings,
                               const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _since_seq(_int_param(0)) {}

void ReplayStrategy::execute(const EmitFn&, Tenant&) {}

// --- ReplayCompleted ---

ReplayCompletedStrategy::ReplayCompletedStrategy(qint64 seq, const Timestamp& when,
                                                 const QString& user_identity,
                                                 const QStringList& params,
                                                 const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {}

// The body does nothing itself; the command's local effect comes from `requires_sealing` returning
// true.
void ReplayCompletedStrategy::execute(const EmitFn&, Tenant&) {}

// --- Error ---

ErrorStrategy::ErrorStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                             const QStringList& params, const SettingsPtr& settings,
                             const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _error_code(_int_param(0)), _error_message(_param(1)) {}

// Tries the two exact texts first, then the prefixes. For example, "Wrong password for user bob"
// equals neither text, matches the second prefix and ends in the sign-in error box.
void ErrorStrategy::execute(const EmitFn&, Tenant&) {
    std::function<void()> reaction;
    // Local copies for the lambdas to capture. A reaction handed to the GUI thread can run after
    // this command is gone, so capturing `this` would leave it with a dangling pointer.
    const SettingsPtr settings = _settings;
    const QString message = _error_message;
    if (message == kConsentRequired) {
        reaction = [settings] { ask_consent(settings); };
    } else if (message == kDeleted) {
        reaction = [settings] { reset_account(settings); };
    } else {
        for (const QString& prefix : sign_in_error_prefixes())
            if (message.startsWith(prefix)) {
                reaction = [message] { show_sign_in_error(message); };
                break;
            }
    }
    // Must stay ahead of the thread test: an empty `std::function` handed to the GUI thread would
    // throw there when called, while here the caller receives the error with the server's message.
    if (!reaction)
        throw ServerError(message);
    // Run in place, the reaction is finished when `execute` returns, and an exception from it,
    // such as the one for null settings, reaches the caller.
    if (on_gui_thread()) {
        reaction();
        return;
    }
    // A box opened off the GUI thread would crash Qt; the user still gets the question.
    LW_DEBUG(logger(), QStringLiteral("Error %1 handed to the GUI thread").arg(_error_code));
    // From here on the caller learns neither the user's answer nor a failure of the reaction.
    post_to_main_thread(std::move(reaction));
}

// --- Pong ---

PongStrategy::PongStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _uid(_param(0)) {}

// Passes the identifier on so that a listener can pair the answer with its ping; the command's
// carry travels with the event unchanged.
void PongStrategy::execute(const EmitFn& emit_event, Tenant&) {
    if (logger().is_debug_enabled())
        logger().debug(QStringLiteral("Received Pong - ") + _uid);
    Params params{{QStringLiteral("uid"), _uid}};
    emit_event(events::PongReceived, params, _carry);
}

// --- Ping ---

PingStrategy::PingStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _uid(_param(0)) {}

// Executing a ping locally has no effect; in particular it does not produce a pong.
void PingStrategy::execute(const EmitFn&, Tenant&) {}

// --- DeleteAccount ---

DeleteAccountStrategy::DeleteAccountStrategy(qint64 seq, const Timestamp& when,
                                             const QString& user_identity,
                                             const QStringList& params, const SettingsPtr& settings,
                                             const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _reason(_param(0)) {}

// Nothing is reset here. The local sign-in values are cleared only when the server reports
// "Deleted" and `ErrorStrategy` reacts to it.
void DeleteAccountStrategy::execute(const EmitFn&, Tenant&) {}

} // namespace lw
