/*
 * Runs the OAuth 2.0 authorisation-code flow on Qt's network classes and turns its result into an
 * `AuthenticationRecord`. Both entry points, with or without a stored refresh token, go through
 * `_perform_flow`, which builds a flow on the shared network manager and loopback listener and
 * returns while the exchange is still running. A grant leads to `_granted`, where the identity
 * token's claims must pass `check_claims` before the callback runs; provider and endpoint errors
 * end in the log.
 */
#include "lw/qt/connectivity/oauth.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/base/clock.h"
#include "lw/core/base/json.h"
#include "lw/core/base/log.h"
#include "lw/qt/connectivity/connectivity_config.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/url_opener.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>
#include <QRandomGenerator>

#include <array>
#include <cmath>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.oauth"));
    return log;
}

// Shared by every flow of the process; the listener keeps its port from the first sign-in on.
// Guarded pointers, so that a parent that goes away takes them with it and the next flow makes
// new ones.
QPointer<QNetworkAccessManager> s_manager;
QPointer<QOAuthHttpServerReplyHandler> s_handler;

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Used in both the authorisation and the token request, since OAuth requires the two redirect
// addresses to match exactly.
QString redirect_uri(quint16 port) {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// A multimap's `insert` keeps earlier values of the same key, so they are removed first; otherwise
// the request could carry the parameter twice.
void set_one(QMultiMap<QString, QVariant>* parameters, const QString& name, const QVariant& v) {
    parameters->remove(name);
    parameters->insert(name, v);
}

// Eight 32-bit words from the system generator are 32 bytes, which encode to 43 characters without
// padding, the shortest verifier PKCE allows.
QString make_code_verifier() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
            .toBase64(kBase64Url));
}

// Hashes the verifier's text, not the 32 bytes behind it, because the server recomputes the hash
// from the text it receives.
QString code_challenge(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(kBase64Url));
}

// Returns the shared listener, or binds one. A later change of `local_port` has no effect while
// the first listener lives, so `_perform_flow` takes the port from the handler.
QOAuthHttpServerReplyHandler* listener(QObject* parent) {
    if (s_handler)
        return s_handler;
    const quint16 port = connectivity_config().local_port;
    // The loopback address only: the redirect carries the authorisation code, which no other
    // machine may be able to send or see.
    auto* handler =
        new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), port, parent);
    if (!handler->isListening()) {
        delete handler;
        const QString message =
            QStringLiteral("The sign-in cannot receive the browser's answer: port %1 on 127.0.0.1 "
                           "is in use by another program. Close it and try again.")
                .arg(port);
        logger().error(message);
        throw SignInError(message);
    }
    s_handler = handler;
    return handler;
}

// Reads the middle part of a `header.payload.signature` token. Text without a dot, bad base64, bad
// JSON and JSON that is no object all end in the same SignInError.
json::Json decode_claims(const QString& id_token) {
    const QStringList parts = id_token.split(u'.');
    if (parts.size() < 2)
        throw SignInError(QStringLiteral("The identity token of the sign-in cannot be read."));
    // Without the abort flag Qt skips characters outside the alphabet and would decode a damaged
    // payload to something else.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw SignInError(QStringLiteral("The identity token of the sign-in cannot be read."));
    json::Json claims;
    try {
        claims = json::parse(QString::fromUtf8(*decoded));
    } catch (const Error&) {
        throw SignInError(QStringLiteral("The identity token of the sign-in cannot be read."));
    }
    if (!claims.is_object())
        throw SignInError(QStringLiteral("The identity token of the sign-in cannot be read."));
    return claims;
}

// The JWT standard lets `aud` be one string or an array of them: with `["x", "app"]` the audience
// `app` matches. Other kinds, and non-string array entries, match nothing.
bool names_audience(const json::Json& aud, const QString& audience) {
    if (aud.is_string())
        return json::to_qstring(aud) == audience;
    if (aud.is_array())
        for (const auto& a : aud)
            if (a.is_string() && json::to_qstring(a) == audience)
                return true;
    return false;
}

// Throws at the first claim that fails, in the order issuer, audience, expiry. A missing claim,
// one of the wrong kind, or an empty configured audience fails like a wrong value.
void check_claims(const json::Json& claims) {
    const ConnectivityConfig& config = connectivity_config();
    const auto iss = claims.find("iss");
    if (iss == claims.end() || !iss->is_string() ||
        !config.issuers.contains(json::to_qstring(*iss)))
        throw SignInError(QStringLiteral(
            "The sign-in was refused: the identity token comes from an unknown issuer."));
    const auto aud = claims.find("aud");
    if (aud == claims.end() || config.audience.isEmpty() || !names_audience(*aud, config.audience))
        throw SignInError(QStringLiteral(
            "The sign-in was refused: the identity token was not issued for Larkwell."));
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number() || !std::isfinite(exp->get<double>()))
        throw SignInError(
            QStringLiteral("The sign-in was refused: the identity token has no expiry time."));
    // `exp` is in seconds, the clock reading in microseconds: 1700000000500000 becomes
    // 1700000000.5, so an `exp` of 1700000000 has expired. There is no leeway, and an equal time
    // counts as expired too.
    const double now_s = double(Clock::current().now().microseconds()) / 1e6;
    if (exp->get<double>() <= now_s)
        throw SignInError(QStringLiteral("The sign-in was refused: the identity token has expired. "
                                         "Check the computer's clock and sign in again."));
}

// Edits the parameters the flow is about to send. A refresh is neither of the two stages and
// passes through unchanged. An empty `verifier` means PKCE is off.
void _fix_parameters(QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters,
                     quint16 port, const QString& verifier) {
    const QString redirect = redirect_uri(port);
    if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
        set_one(parameters, QStringLiteral("access_type"), QStringLiteral("offline"));
        set_one(parameters, QStringLiteral("redirect_uri"), redirect);
        if (!verifier.isEmpty()) {
            set_one(parameters, QStringLiteral("code_challenge"), code_challenge(verifier));
            set_one(parameters, QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        }
    } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
        set_one(parameters, QStringLiteral("client_id"), connectivity_config().client_id);
        const QString code = parameters->value(QStringLiteral("code")).toString();
        // The code may still be percent-encoded from the redirect address: `4%2Fab` becomes
        // `4/ab`, while a code without `%` stays the same.
        set_one(parameters, QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
        set_one(parameters, QStringLiteral("redirect_uri"), redirect);
        if (!verifier.isEmpty())
            set_one(parameters, QStringLiteral("code_verifier"), verifier);
    }
}

// Serves new sign-ins and refreshes alike. `extract_email` throws when a claim check fails, so the
// callback is reached with a checked token or not at all.
void _granted(QOAuth2AuthorizationCodeFlow* flow, const AuthenticationCallback& callback) {
    LW_DEBUG(logger(), QStringLiteral("Access granted"));
    // Runs from a Qt signal: a refused result or a failing callback goes to the global handler.
    run_guarded([&] {
        const QVariant id_token = flow->extraTokens().value(QStringLiteral("id_token"));
        if (!id_token.isValid() || id_token.toString().isEmpty())
            throw SignInError(
                QStringLiteral("The sign-in was refused: the server sent no identity token."));
        AuthenticationRecord record;
        record.email = extract_email(id_token.toString());
        record.type = QStringLiteral("google");
        record.access_token = flow->token();
        record.id_token = id_token.toString();
        record.refresh_token = flow->refreshToken();
        LW_DEBUG(logger(), QStringLiteral("OAuth access granted / refreshed: ") + record.to_text());
        callback(record);
    });
}

void _error(const QString& err, const QString& description) {
    // The provider's error code and text only: the redirect's address may hold the code.
    logger().error(QStringLiteral("Error in OAuth2 Authorization Flow: ") + err +
                   (description.isEmpty() ? QString() : QStringLiteral(" - ") + description));
}

// The flow reports nothing when the token endpoint refuses the code or cannot be reached (its
// reply handler drops the failed reply), so the failure is logged here, with the endpoint's
// error code and text only.
void _token_reply_finished(QNetworkReply* reply) {
    // The manager's signal reports each finished request, so successes and replies from other
    // addresses are left out; queries are dropped on both sides before comparing.
    if (reply->error() == QNetworkReply::NoError ||
        reply->request().url().adjusted(QUrl::RemoveQuery) !=
            connectivity_config().token_url.adjusted(QUrl::RemoveQuery))
        return;
    // Fallback texts, kept when the body is no JSON object with a string `error`. With no HTTP
    // answer at all the status attribute is unset and reads as 0.
    QString err = QStringLiteral("token endpoint answered HTTP %1")
                      .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    QString description = reply->errorString();
    try {
        // `peek` leaves the body in place for the flow's own reply handler. Of a longer answer the
        // first 64 KiB are read.
        const json::Json answer = json::parse(QString::fromUtf8(reply->peek(64 * 1024)));
        if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
            err = json::to_qstring(answer["error"]);
            description =
                answer.contains("error_description") && answer["error_description"].is_string()
                    ? json::to_qstring(answer["error_description"])
                    : QString();
        }
    } catch (const Error&) {
        // Not an OAuth error answer: the status and Qt's text say enough.
    }
    _error(err, description);
}

// Throws before a flow exists when the client identifier is missing or the port cannot be bound.
// After that the outcome arrives through signals, so the granted handler keeps its own copy of
// `callback`.
void _perform_flow(QObject* parent, AuthenticationCallback callback,
                   const std::optional<QString>& refresh_token) {
    const ConnectivityConfig& config = connectivity_config();
    if (config.client_id.isEmpty())
        throw SignInError(QStringLiteral("This build of Larkwell has no sign-in configured."));
    if (!s_manager) {
        s_manager = new QNetworkAccessManager(parent);
        // Connected when the manager is made and not per flow, or a failed token request would be
        // logged again for every earlier sign-in.
        QObject::connect(s_manager, &QNetworkAccessManager::finished, s_manager,
                         &_token_reply_finished);
    }
    QOAuthHttpServerReplyHandler* handler = listener(parent);

    auto* flow = new QOAuth2AuthorizationCodeFlow(config.client_id, config.auth_url,
                                                  config.token_url, s_manager, parent);
    flow->setScope(QStringLiteral("email"));
    if (refresh_token)
        flow->setRefreshToken(*refresh_token);
    QObject::connect(flow, &QAbstractOAuth::authorizeWithBrowser, flow,
                     [](const QUrl& url) { UrlOpener::open(url); });
    flow->setReplyHandler(handler);
    const quint16 port = handler->port();
    // One verifier per flow, captured by value below, because the token request must show the same
    // verifier whose hash the authorisation request carried.
    const QString verifier = config.pkce ? make_code_verifier() : QString();
    flow->setModifyParametersFunction(
        [port, verifier](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            _fix_parameters(stage, parameters, port, verifier);
        });
    // The flow is both sender and context, so the connection ends with it. It goes through
    // `deleteLater` since its own signal is still being delivered.
    QObject::connect(flow, &QAbstractOAuth::granted, flow, [flow, callback]() {
        _granted(flow, callback);
        flow->deleteLater();
    });
    QObject::connect(flow, &QAbstractOAuth2::error, flow,
                     [flow](const QString& err, const QString& description, const QUrl&) {
                         _error(err, description);
                         flow->deleteLater();
                     });
    QObject::connect(flow, &QAbstractOAuth::requestFailed, flow, [flow](QAbstractOAuth::Error err) {
        _error(QStringLiteral("request failed (%1)").arg(int(err)), QString());
        flow->deleteLater();
    });
    if (refresh_token) {
        LW_DEBUG(logger(), QStringLiteral("Refreshing access token"));
        flow->refreshAccessToken();
    } else {
        LW_DEBUG(logger(), QStringLiteral("Requesting access grant"));
        flow->grant();
    }
}

} // namespace

QString AuthenticationRecord::to_text() const {
    return QStringLiteral("AuthenticationRecord(") + type + QStringLiteral("):\n - Email: ") +
           email;
}

void authenticate(QObject* parent, AuthenticationCallback callback) {
    LW_DEBUG(logger(), QStringLiteral("Authenticating for a refresh token"));
    _perform_flow(parent, std::move(callback), std::nullopt);
}

// An empty `refresh_token` still takes the refresh path, because `_perform_flow` tests whether the
// optional holds a value and not its text.
void get_id_token(QObject* parent, AuthenticationCallback callback, const QString& refresh_token) {
    LW_DEBUG(logger(), QStringLiteral("Getting ID token for refresh token"));
    _perform_flow(parent, std::move(callback), refresh_token);
}

Params sign_in_values(const AuthenticationRecord& record) {
    return Params{{S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, QStringLiteral("google")},
                  {S::WEBSOCKETEVENTSOURCE_USERNAME, record.email},
                  {S::WEBSOCKETEVENTSOURCE_CONSENT, QStringLiteral("False")},
                  {S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN, record.refresh_token}};
}

Params sign_out_values() {
    return Params{{S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, QStringLiteral("google")},
                  {S::WEBSOCKETEVENTSOURCE_USERNAME, LOCAL_USER_IDENTITY},
                  {S::WEBSOCKETEVENTSOURCE_CONSENT, QStringLiteral("False")},
                  {S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN, QString()}};
}

// The address is read after the checks, so a refused token yields none. A missing or non-string
// claim is an error, not an empty result.
QString extract_email(const QString& id_token) {
    const json::Json claims = decode_claims(id_token);
    LW_DEBUG(logger(), QStringLiteral("Extracted JWT info: ") + json::dump(claims));
    check_claims(claims);
    const auto email = claims.find("email");
    if (email == claims.end() || !email->is_string())
        throw SignInError(
            QStringLiteral("The sign-in was refused: the identity token names no e-mail address."));
    return json::to_qstring(*email);
}

} // namespace lw
