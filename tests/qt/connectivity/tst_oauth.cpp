/*
 * Runs the browser sign-in end to end against a local HTTP server and checks the requests sent,
 * the records delivered and the errors raised. authenticate() opens an address through the
 * desktop, FakeBrowser fetches it, Provider redirects it to the loopback listener, and the code
 * that arrives there is exchanged at the same Provider. Records and reported errors collect in
 * _result, which settle() waits for before a test asserts. init() resets that shared state and
 * pins the clock, so tests do not depend on each other. Further tests call extract_email(), the
 * settings values and UrlOpener directly, without the round trip.
 */
#include "lw/core/base/clock.h"
#include "lw/core/base/json.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/qt/connectivity/connectivity_config.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/connectivity/oauth.h"
#include "lw/qt/adapters/url_opener.h"
#include "tests/qt/connectivity/http_stand_in.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

using namespace lw;
using lw::test::HttpRequest;
using lw::test::HttpResponse;
using lw::test::HttpStandIn;
using lw::test::LogCapture;
using lw::test::Recorder;

namespace {

// Tokens and the PKCE challenge share this encoding: the URL-safe alphabet with the trailing '='
// left out.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// Serves both as the client_id of the requests and as the audience claim, so a token from
// good_claims() is addressed to this client.
const QString kClientId =
    QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
const QString kIssuer = QStringLiteral("https://issuer.test");
// A fixed instant at which init() starts the fake clock. Token lifetimes are counted from it, so
// the tests give the same result whatever the machine's date is.
const Timestamp kNow = Timestamp::from_utc(2026, 12, 16, 12, 0);
// The iat and exp claims of a JWT count whole seconds since the epoch, hence the division of the
// microseconds.
const qint64 kNowSeconds = kNow.microseconds() / 1000000;

// Builds header, payload and signature joined by dots. The third part is a constant that does not
// depend on the claims, so a test can encode altered claims without needing a key.
QString jwt(const json::Json& claims) {
    const QByteArray header = QByteArray(R"({"alg":"RS256"})").toBase64(kBase64Url);
    const QByteArray payload = json::dump(claims).toUtf8().toBase64(kBase64Url);
    return QString::fromLatin1(header + '.' + payload + ".c2lnbmF0dXJl");
}

// A claim set that passes the checks at kNow: issued ten seconds earlier and valid for another
// hour. Tests for refusals change one claim of it at a time, so that the error can only come from
// that claim.
json::Json good_claims() {
    return json::Json{{"iss", kIssuer.toStdString()},
                      {"aud", kClientId.toStdString()},
                      {"sub", "1077"},
                      {"email", "ada@example.org"},
                      {"iat", kNowSeconds - 10},
                      {"exp", kNowSeconds + 3600}};
}

// Listening on port 0 makes the system choose an unused port. The probe closes when it goes out of
// scope, which frees the number for the listener under test.
quint16 free_port() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("no free port");
    return probe.serverPort();
}

// Stands in for the web browser: opens the authorisation address with its own network manager,
// which follows the provider's redirect to the program's loopback listener.
class FakeBrowser : public QObject {
    Q_OBJECT
public:
    // Both counters are compared by settle(): while finished is smaller than opened.size(), a page
    // load is still under way.
    QList<QUrl> opened;
    int finished = 0;

public Q_SLOTS:
    // QDesktopServices calls this slot by its name, "open", so renaming it means changing the
    // registration in initTestCase() too.
    void open(const QUrl& url) {
        opened << url;
        QNetworkReply* reply = _manager.get(QNetworkRequest(url));
        // finished is also emitted for a failed load, so refused connections count as well. The
        // reply is deleted later because it must not be destroyed inside its own signal.
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            ++finished;
            reply->deleteLater();
        });
    }

private:
    QNetworkAccessManager _manager;
};

// The identity provider and the product's token endpoint in one local server.
struct Provider {
    QString redirect_state;          // empty: echo the request's state
    // The escaped slash shows how often the code is decoded: 4%2F0AbcDef has to arrive in the
    // token request as 4/0AbcDef, neither still escaped nor escaped twice.
    QByteArray code = "4%2F0AbcDef"; // as it appears in the redirect's query
    json::Json claims = good_claims();
    bool send_id_token = true;
    int token_status = 200;

    // Declared last, so the fields that answer() reads exist before the server starts and outlive
    // it. The handler captures this, so a Provider must stay where it was created and not be
    // copied or moved.
    HttpStandIn server{[this](const HttpRequest& r) { return answer(r); }};

    // Plays both endpoints by path and answers 404 to anything else. The fields are read at each
    // request, so a test sets them before it starts the flow.
    HttpResponse answer(const HttpRequest& r) {
        HttpResponse response;
        if (r.url.path() == u"/o/oauth2/auth") {
            const QUrlQuery q = r.query();
            const QString state = redirect_state.isEmpty()
                                      ? q.queryItemValue(QStringLiteral("state"))
                                      : redirect_state;
            response.status = 302;
            response.content_type = "text/html";
            response.location = q.queryItemValue(QStringLiteral("redirect_uri")).toUtf8() +
                                "?code=" + code + "&state=" + QUrl::toPercentEncoding(state);
            return response;
        }
        if (r.url.path() == u"/token") {
            json::Json body{{"access_token", "AT-secret-value"},
                            {"token_type", "Bearer"},
                            {"expires_in", 3600},
                            {"refresh_token", "RT-secret-value"}};
            // When switched off, the key is missing from the answer altogether rather than present
            // with an empty value.
            if (send_id_token)
                body["id_token"] = jwt(claims).toStdString();
            response.body = json::dump(body).toUtf8();
            // A failure status replaces the whole body, so none of the tokens prepared above is
            // sent along with the error.
            if (token_status != 200) {
                response.status = token_status;
                response.body = R"({"error": "invalid_grant", "error_description": "Bad code"})";
            }
            return response;
        }
        response.status = 404;
        return response;
    }

    // Compares the path alone, so the query string of a request plays no part in the match. The
    // result is a copy that later requests do not change.
    QList<HttpRequest> requests_to(const QString& path) const {
        QList<HttpRequest> found;
        for (const HttpRequest& r : server.requests())
            if (r.url.path() == path)
                found << r;
        return found;
    }

    // Starts from the built-in values and points the endpoints, identity and port at this
    // provider. Each call picks a port afresh, so a test that needs the number must keep the
    // returned object instead of calling again.
    ConnectivityConfig config() const {
        ConnectivityConfig c = built_in_connectivity_config();
        c.auth_url = server.url(QStringLiteral("/o/oauth2/auth"));
        c.token_url = server.url(QStringLiteral("/token"));
        c.client_id = kClientId;
        c.issuers = {kIssuer};
        c.audience = kClientId;
        c.local_port = free_port();
        c.pkce = true;
        return c;
    }
};

// What the flow under test has delivered so far. A successful sign-in adds a record and an error
// raised inside the event loop adds a report, but some refusals, such as a wrong state, leave no
// record.
struct Result {
    QList<AuthenticationRecord> records;
    QStringList reported; // what reached the global exception handler
};

} // namespace

class TestOAuth : public QObject {
    Q_OBJECT

    FakeBrowser _browser;
    // The override refers to this clock, so the clock has to live longer. cleanup() therefore
    // resets the override first, and the order of declaration gives the same order on destruction.
    std::unique_ptr<FakeClock> _clock;
    std::unique_ptr<ClockOverride> _clock_override;
    ExceptionHandler _previous_handler;
    Result _result;

    // The callback stores a copy of each record, so tests can inspect it after the flow has ended.
    // It captures this, which outlives the flows a test starts.
    AuthenticationCallback record() {
        return [this](const AuthenticationRecord& r) { _result.records << r; };
    }

    // Waits for the browser round trip and whatever the flow does after it.
    void settle(int token_requests, const Provider& provider) {
        // Runs the event loop until the condition holds. On a timeout the macro marks the test as
        // failed and returns from settle() alone, so the calling test goes on to its next line.
        QTRY_VERIFY(_browser.finished == _browser.opened.size());
        // Accepts more requests than expected; a test that needs an exact number compares it
        // afterwards.
        QTRY_VERIFY(provider.requests_to(QStringLiteral("/token")).size() >= token_requests);
        if (token_requests > 0) {
            // The server sees the token request before the program has read the answer, so its
            // arrival alone does not mean the flow is over. Either a record or a report ends the
            // wait.
            QTRY_VERIFY(!_result.records.isEmpty() || !_result.reported.isEmpty());
        } else {
            // A refused redirect has no visible effect: give a token request that should not
            // exist the chance to reach the stand-in.
            QTest::qWait(100);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        // The registration goes by scheme and covers plain http only, the scheme of the local
        // addresses used here. It holds for the whole process.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &_browser, "open");
    }
    // Has to be undone before _browser is destroyed, since the registration refers to that object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    // Qt Test runs this before each test function and before each row of a data-driven one.
    void init() {
        _clock = std::make_unique<FakeClock>(kNow);
        _clock_override = std::make_unique<ClockOverride>(*_clock);
        _result = {};
        // The list and the counter must be cleared together, or settle() would compare numbers
        // from different tests and never find them equal.
        _browser.opened.clear();
        _browser.finished = 0;
        // An error raised while the event loop runs a callback has no caller in the test that
        // could catch it. The global handler collects its text here instead; cleanup() puts the
        // earlier handler back.
        _previous_handler = set_exception_handler(
            [this](const std::exception& e) { _result.reported << QString::fromUtf8(e.what()); });
    }
    void cleanup() {
        set_exception_handler(_previous_handler);
        _clock_override.reset();
        _clock.reset();
    }

    void build_constants_and_their_test_override() {
        const ConnectivityConfig& built_in = built_in_connectivity_config();
        QCOMPARE(built_in.local_port, quint16(64166));
        QVERIFY(built_in.pkce);
        QCOMPARE(built_in.auth_url.scheme(), QStringLiteral("https"));
        QCOMPARE(built_in.auth_url.path(), QStringLiteral("/o/oauth2/auth"));
        QCOMPARE(built_in.token_url.scheme(), QStringLiteral("https"));
        QCOMPARE(built_in.token_url.path(), QStringLiteral("/token"));
        QCOMPARE(built_in.release_url.scheme(), QStringLiteral("https"));
        QVERIFY(!built_in.issuers.isEmpty());
        // Compares addresses: with no override in force the accessor returns the built-in object
        // itself, not an equal copy.
        QCOMPARE(&connectivity_config(), &built_in);
        {
            ConnectivityConfig changed = built_in;
            changed.local_port = 1;
            // In force only until the end of this block; the address comparison after it proves
            // that the built-in object is back.
            ConnectivityConfigOverride use(changed);
            QCOMPARE(connectivity_config().local_port, quint16(1));
        }
        QCOMPARE(&connectivity_config(), &built_in);
    }

    void completes_a_sign_in() {
        Provider provider;
        const ConnectivityConfig config = provider.config();
        ConnectivityConfigOverride use(config);
        // Captures from Debug level up, so the check for secrets at the end covers the most
        // detailed lines too.
        LogCapture log(LogLevel::Debug);
        // Created after the provider, the override and the log, and so destroyed before them,
        // together with anything the flow has parented to it.
        QObject parent;
        authenticate(&parent, record());
        settle(1, provider);

        QCOMPARE(_result.reported, QStringList());
        QCOMPARE(_result.records.size(), 1);
        const AuthenticationRecord& r = _result.records[0];
        QCOMPARE(r.type, QStringLiteral("google"));
        QCOMPARE(r.email, QStringLiteral("ada@example.org"));
        QCOMPARE(r.access_token, QStringLiteral("AT-secret-value"));
        QCOMPARE(r.refresh_token, QStringLiteral("RT-secret-value"));
        QCOMPARE(r.id_token, jwt(good_claims()));

        const QString redirect = QStringLiteral("http://127.0.0.1:%1/").arg(config.local_port);
        QCOMPARE(_browser.opened.size(), 1);
        const QUrlQuery auth(_browser.opened[0]);
        QCOMPARE(auth.queryItemValue("scope"), QStringLiteral("email"));
        QCOMPARE(auth.queryItemValue("access_type"), QStringLiteral("offline"));
        QCOMPARE(auth.queryItemValue("response_type"), QStringLiteral("code"));
        QCOMPARE(auth.queryItemValue("client_id"), kClientId);
        // Decoded in full, so the comparison does not depend on whether the colons and slashes
        // were escaped in the address. The token request must later repeat the same redirect_uri.
        QCOMPARE(auth.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
        QCOMPARE(auth.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        QVERIFY(!auth.queryItemValue("state").isEmpty());

        const QList<HttpRequest> token = provider.requests_to(QStringLiteral("/token"));
        // settle() would also return with two requests, so the single exchange is checked here.
        QCOMPARE(token.size(), 1);
        QCOMPARE(token[0].method, QByteArray("POST"));
        const auto form = token[0].form();
        QCOMPARE(form.value("grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(form.value("client_id"), kClientId);
        QCOMPARE(form.value("code"), QStringLiteral("4/0AbcDef")); // decoded once
        QCOMPARE(form.value("redirect_uri"), redirect);
        QVERIFY(!form.contains("client_secret"));
        // The verifier answers the challenge of the authorisation request.
        const QString verifier = form.value("code_verifier");
        // 43 characters is the shortest verifier PKCE allows, and is what 32 bytes take in
        // unpadded base64url: 256 bits at 6 bits each, rounded up.
        QVERIFY(verifier.size() >= 43);
        // S256 defines the challenge as the base64url form of the verifier's SHA-256 hash.
        // Recomputing it ties the two requests together: the verifier in the form must belong to
        // the challenge the browser carried.
        QCOMPARE(auth.queryItemValue("code_challenge"),
                 QString::fromLatin1(
                     QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                         .toBase64(kBase64Url)));

        // No token value and no code reaches the log; the e-mail address does.
        const QString all = log.lines().join(u'\n');
        QVERIFY(all.contains(QStringLiteral("ada@example.org")));
        // The code is searched for without its "4/" prefix, so both the escaped and the decoded
        // form would be found. Of the identity token only the payload is looked for, which also
        // catches a log line that shows just part of the token.
        for (const QString& secret :
             {QStringLiteral("AT-secret-value"), QStringLiteral("RT-secret-value"),
              QStringLiteral("0AbcDef"), jwt(good_claims()).section(u'.', 1, 1), verifier})
            QVERIFY2(!all.contains(secret), qPrintable(secret));
    }

    void refuses_a_wrong_state() {
        Provider provider;
        // The code stays valid and only the state differs from the one sent, so the refusal can
        // have no other cause.
        provider.redirect_state = QStringLiteral("forged-state");
        ConnectivityConfigOverride use(provider.config());
        // Besides silencing the expected warning, this makes the test fail if the warning never
        // appears.
        QTest::ignoreMessage(QtWarningMsg, "State mismatch");
        QObject parent;
        authenticate(&parent, record());
        settle(0, provider);
        QCOMPARE(_browser.opened.size(), 1);
        QCOMPARE(provider.requests_to(QStringLiteral("/token")).size(), 0);
        QCOMPARE(_result.records.size(), 0);
    }

    // Each row changes one claim of an otherwise good token, or leaves the token out. The value is
    // JSON text, which is why strings carry their own quotes while the expiry is a bare number.
    void refuses_untrusted_identity_tokens_data() {
        QTest::addColumn<QByteArray>("claim");
        QTest::addColumn<QByteArray>("value"); // JSON; empty: the claim is removed
        QTest::addColumn<bool>("send_id_token");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong audience")
            << QByteArray("aud") << QByteArray("\"someone-else\"") << true
            << "The sign-in was refused: the identity token was not issued for Larkwell.";
        QTest::newRow("audience list without the program")
            << QByteArray("aud") << QByteArray("[\"a\", \"b\"]") << true
            << "The sign-in was refused: the identity token was not issued for Larkwell.";
        QTest::newRow("wrong issuer")
            << QByteArray("iss") << QByteArray("\"https://evil.test\"") << true
            << "The sign-in was refused: the identity token comes from an unknown issuer.";
        // The boundary case: an expiry equal to the current second already counts as expired.
        QTest::newRow("expired") << QByteArray("exp") << QByteArray::number(kNowSeconds) << true
                                 << "The sign-in was refused: the identity token has expired. "
                                    "Check the computer's clock and sign in again.";
        QTest::newRow("no expiry")
            << QByteArray("exp") << QByteArray() << true
            << "The sign-in was refused: the identity token has no expiry time.";
        QTest::newRow("no e-mail")
            << QByteArray("email") << QByteArray() << true
            << "The sign-in was refused: the identity token names no e-mail address.";
        // An empty claim name leaves the claims as they are; here the token as a whole is
        // withheld.
        QTest::newRow("no identity token")
            << QByteArray() << QByteArray() << false
            << "The sign-in was refused: the server sent no identity token.";
    }
    void refuses_untrusted_identity_tokens() {
        QFETCH(QByteArray, claim);
        QFETCH(QByteArray, value);
        QFETCH(bool, send_id_token);
        QFETCH(QString, message);
        Provider provider;
        provider.send_id_token = send_id_token;
        if (!claim.isEmpty()) {
            if (value.isEmpty())
                provider.claims.erase(claim.toStdString());
            else
                provider.claims[claim.toStdString()] = json::parse(QString::fromUtf8(value));
        }
        ConnectivityConfigOverride use(provider.config());
        QObject parent;
        authenticate(&parent, record());
        // The exchange itself succeeds here. The refusal comes after it, so one token request is
        // expected, and the error arrives through the global handler.
        settle(1, provider);
        QCOMPARE(_result.records.size(), 0);
        QCOMPARE(_result.reported, QStringList{message});
    }

    void logs_a_refused_code_exchange() {
        Provider provider;
        provider.token_status = 400;
        ConnectivityConfigOverride use(provider.config());
        LogCapture log(LogLevel::Debug);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error transferring .*/token"));
        QObject parent;
        authenticate(&parent, record());
        // Waits for the log line instead of calling settle(), because a refused exchange yields
        // neither a record nor a report and settle() would run into its timeout.
        QTRY_VERIFY(log.messages().contains(
            "Error in OAuth2 Authorization Flow: invalid_grant - Bad code"));
        QCOMPARE(provider.requests_to(QStringLiteral("/token")).size(), 1);
        QCOMPARE(_result.records.size(), 0);
        QCOMPARE(_result.reported, QStringList());
        QVERIFY(!log.lines().join(u'\n').contains(u"0AbcDef"));
    }

    void accepts_an_audience_list_naming_the_program() {
        json::Json claims = good_claims();
        // The audience of a JWT may be one string or a list. The matching entry stands second, so
        // looking at the first alone would not be enough.
        claims["aud"] = json::Json::array({"other", kClientId.toStdString()});
        Provider provider;
        // extract_email() is called without a flow here; the override supplies the issuer and
        // audience it checks against.
        ConnectivityConfigOverride use(provider.config());
        QCOMPARE(extract_email(jwt(claims)), QStringLiteral("ada@example.org"));
    }

    void reads_base64url_payloads_without_padding() {
        // A claim that makes the payload use both URL-safe characters and need padding.
        json::Json claims = good_claims();
        QString filler;
        QByteArray payload;
        // Of three neighbouring bytes one is always the third in its base64 group, and its low six
        // bits form a character by themselves: '~' (0x7E) gives 62, written '-', and '?' (0x3F)
        // gives 63, written '_'. Only the padding depends on the payload's length, which each
        // added 'x' changes by one byte.
        for (int i = 0; i < 64; ++i) {
            claims["name"] = (filler + QStringLiteral("~~~???")).toStdString();
            // Encoded with its padding, unlike in jwt(), so that a trailing '=' shows when the
            // length calls for one.
            payload = json::dump(claims).toUtf8().toBase64(QByteArray::Base64UrlEncoding);
            if (payload.contains('-') && payload.contains('_') && payload.endsWith('='))
                break;
            filler += u'x';
        }
        // The loop can also end by running out of attempts, so this confirms that the payload
        // really has the wanted form.
        QVERIFY(payload.contains('-') && payload.contains('_') && payload.endsWith('='));
        Provider provider;
        ConnectivityConfigOverride use(provider.config());
        QCOMPARE(extract_email(jwt(claims)), QStringLiteral("ada@example.org"));
    }

    // The rows fail at successive stages: splitting the token, decoding the payload, and parsing
    // the decoded text.
    void refuses_unreadable_identity_tokens_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("one part") << "abc";
        QTest::newRow("not base64url") << "a.!!!.c";
        QTest::newRow("not JSON") << "a." +
                                         QString::fromLatin1(
                                             QByteArray("nope").toBase64(kBase64Url)) +
                                         ".c";
    }
    void refuses_unreadable_identity_tokens() {
        QFETCH(QString, token);
        // Passes only for a SignInError, so an exception of an unrelated type that escaped from
        // decoding or parsing would fail the test.
        QVERIFY_THROWS_EXCEPTION(SignInError, extract_email(token));
    }

    void sends_no_pkce_when_switched_off() {
        Provider provider;
        ConnectivityConfig config = provider.config();
        config.pkce = false;
        ConnectivityConfigOverride use(config);
        QObject parent;
        authenticate(&parent, record());
        settle(1, provider);
        QCOMPARE(_result.records.size(), 1);
        // Both halves must go together: no challenge in the address and no verifier in the token
        // request.
        QVERIFY(!QUrlQuery(_browser.opened[0]).hasQueryItem("code_challenge"));
        QVERIFY(!provider.requests_to("/token")[0].form().contains("code_verifier"));
    }

    void a_second_sign_in_reuses_the_listener() {
        Provider provider;
        ConnectivityConfigOverride use(provider.config());
        QObject parent;
        authenticate(&parent, record());
        settle(1, provider);
        // A second listener on the same port could not bind and would throw.
        authenticate(&parent, record());
        // settle(1) could return at once here, because the first sign-in already meets its
        // conditions. Only the second record shows that the second one is complete.
        QTRY_COMPARE(_result.records.size(), 2);
        QCOMPARE(_browser.opened.size(), 2);
    }

    void reports_a_port_that_cannot_be_bound() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress(QHostAddress::LocalHost), 0));
        Provider provider;
        ConnectivityConfig config = provider.config();
        // The squatter keeps listening on this port, so the bind has to fail.
        config.local_port = squatter.serverPort();
        ConnectivityConfigOverride use(config);
        LogCapture log(LogLevel::Error);
        QObject parent;
        const QString message = QStringLiteral("The sign-in cannot receive the browser's answer: "
                                               "port %1 on 127.0.0.1 is in use by "
                                               "another program. Close it and try again.")
                                    .arg(config.local_port);
        try {
            authenticate(&parent, record());
            // This failure is thrown straight to the caller of authenticate(), unlike the token
            // refusals, which arrive through the global handler.
            QFAIL("no error raised");
        } catch (const SignInError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(log.messages(), QStringList{message});
        // No address was opened, so the user is not sent to a page whose answer could not be
        // received.
        QVERIFY(_browser.opened.isEmpty());
        // Once the port is free, the next attempt opens the listener.
        squatter.close();
        authenticate(&parent, record());
        settle(1, provider);
        QCOMPARE(_result.records.size(), 1);
    }

    void refuses_without_a_client_identifier() {
        Provider provider;
        ConnectivityConfig config = provider.config();
        config.client_id.clear();
        ConnectivityConfigOverride use(config);
        QObject parent;
        // Everything else in the configuration is usable, and the refusal comes at the call
        // itself, not later through the event loop.
        QVERIFY_THROWS_EXCEPTION(SignInError, authenticate(&parent, record()));
    }

    void refreshes_without_a_browser() {
        Provider provider;
        ConnectivityConfigOverride use(provider.config());
        QObject parent;
        // The stored token goes straight to the token endpoint, so neither the browser nor the
        // loopback listener takes part.
        get_id_token(&parent, record(), QStringLiteral("RT-stored"));
        QTRY_COMPARE(_result.records.size(), 1);
        QVERIFY(_browser.opened.isEmpty());
        const auto form = provider.requests_to("/token")[0].form();
        QCOMPARE(form.value("grant_type"), QStringLiteral("refresh_token"));
        QCOMPARE(form.value("refresh_token"), QStringLiteral("RT-stored"));
        QVERIFY(!form.contains("code_verifier"));
        // The provider answers with a new refresh token, and the record carries that one, not the
        // RT-stored that was sent.
        QCOMPARE(_result.records[0].refresh_token, QStringLiteral("RT-secret-value"));
    }

    void record_text_holds_no_token() {
        // The third value is the refresh token, followed by the access and identity tokens. All
        // are plain strings, so a swapped order would still compile.
        AuthenticationRecord r{"google", "ada@example.org", "RT", "AT", "ID"};
        QCOMPARE(r.to_text(),
                 QStringLiteral("AuthenticationRecord(google):\n - Email: ada@example.org"));
    }

    void stores_and_clears_the_sign_in_in_one_call() {
        auto settings = make_emitter<MockSettings>();
        Recorder changes;
        settings->on(QStringLiteral("AfterSettingsChanged"), changes.handler());
        settings->set(sign_in_values({"google", "ada@example.org", "RT-secret-value", "AT", "ID"}));
        // Several settings change, yet listeners hear of it once, so none of them sees a
        // half-applied sign-in.
        QCOMPARE(changes.calls.size(), 1);
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_AUTH_TYPE), QStringLiteral("google"));
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_USERNAME),
                 QStringLiteral("ada@example.org"));
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_CONSENT), QStringLiteral("False"));
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN),
                 QStringLiteral("RT-secret-value"));
        // Rendered for a log line, the refresh token is masked.
        QVERIFY(!changes.calls[0].params.debug_text().contains(QStringLiteral("RT-secret-value")));
        settings->set(sign_out_values());
        // Signing out puts the local identity back as the user name instead of leaving it blank,
        // and the refresh token reads as empty.
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_USERNAME), LOCAL_USER_IDENTITY);
        QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN), QString());
    }

    void url_opener_hands_addresses_to_the_desktop_unless_only_recording() {
        const QUrl url(QStringLiteral("http://127.0.0.1:9/page?q=a%20b"));
        // Nothing listens there; the fake browser only records the address.
        UrlOpener::open(url);
        QCOMPARE(_browser.opened, QList<QUrl>{url});
        // The connection attempt fails, but a failed load counts as finished too.
        QTRY_COMPARE(_browser.finished, 1);

        // From here on addresses are kept in UrlOpener's own list and the browser's count stays at
        // 1.
        UrlOpener::record_only();
        UrlOpener::open(url);
        QCOMPARE(_browser.opened.size(), 1);
        QCOMPARE(UrlOpener::opened(), QList<QUrl>{url});
        // Drops the recorded addresses and also ends the recording mode: the next address reaches
        // the browser again, which brings its count to 2.
        UrlOpener::clear();
        UrlOpener::open(url);
        QCOMPARE(_browser.opened.size(), 2);
        UrlOpener::clear();
    }
};

QTEST_MAIN(TestOAuth)
#include "tst_oauth.moc"
