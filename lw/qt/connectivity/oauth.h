#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/base/value.h"

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace lw {

/// What a granted sign-in hands back. Its text form carries no token.
struct AuthenticationRecord {
    QString type;
    QString email;
    QString refresh_token;
    QString access_token;
    QString id_token;

    /// "AuthenticationRecord(<type>):\n - Email: <email>".
    QString to_text() const;
};

/// A sign-in that cannot start or whose result cannot be trusted. The message never holds a
/// token or a code.
class SignInError : public Error {
public:
    static constexpr ClassName<SignInError> CLASS_NAME{u"SignInError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

using AuthenticationCallback = std::function<void(const AuthenticationRecord& record)>;

/// Starts the browser sign-in (OAuth 2.0 authorisation code with a loopback redirect) and
/// returns at once. `callback` runs later, once, when access is granted and the identity token
/// passed its checks. A granted result that is refused (a bad identity token) or a failing
/// callback goes to the global exception handler; an error of the provider or the token
/// endpoint is logged; nothing runs when the user abandons the browser page. `parent` owns the flow
/// and, at the first sign-in, the shared network manager and loopback listener. A SignInError, at
/// once, when the build has no client identifier or the listener's port cannot be bound.
void authenticate(QObject* parent, AuthenticationCallback callback);

/// Exchanges a stored refresh token for new tokens without a browser; otherwise as
/// `authenticate`.
void get_id_token(QObject* parent, AuthenticationCallback callback, const QString& refresh_token);

/// The settings of a sign-in, for one `set` call: `WebsocketEventSource.auth_type` "google",
/// `.username` the e-mail address, `.consent` "False" and the secret `.refresh_token!`.
Params sign_in_values(const AuthenticationRecord& record);
/// The same four keys for signing out: "google", the local user identity, "False", "".
Params sign_out_values();

/// The "email" claim of an identity token, after checking that the token names an accepted
/// issuer, the program's audience and an expiry still ahead. The signature is not checked: the
/// token comes straight from the token endpoint over TLS. A SignInError when a check fails or
/// the token cannot be read.
QString extract_email(const QString& id_token);

} // namespace lw
