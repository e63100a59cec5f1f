#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace lw {

/// Where the program asks for the latest release and how it signs a user in. These are build
/// constants, never user settings: an editable token endpoint would let anyone who can change
/// the settings receive the user's authorisation code.
struct ConnectivityConfig {
    /// The release-information endpoint that answers the latest release as JSON.
    QUrl release_url;
    /// The identity provider's authorisation endpoint.
    QUrl auth_url;
    /// The token endpoint of the product's own server.
    QUrl token_url;
    /// The OAuth client identifier issued for the program; empty when the build has none.
    QString client_id;
    /// The issuers whose identity tokens are accepted.
    QStringList issuers;
    /// The audience an identity token must name (the client identifier when the build gives
    /// none).
    QString audience;
    /// The port of the loopback listener that receives the browser's redirect.
    quint16 local_port = 64166;
    /// Sends a PKCE (S256) challenge and verifier; off only for a token endpoint that cannot
    /// forward the verifier to the identity provider.
    bool pkce = true;
};

/// The build's constants, or the test override while one is installed.
const ConnectivityConfig& connectivity_config();

/// The constants as the build gave them, whatever override is installed.
const ConnectivityConfig& built_in_connectivity_config();

/// Replaces the constants for its lifetime (tests only: it points the endpoints at a local
/// stand-in). Install and remove it on the GUI thread, with no flow under way.
class ConnectivityConfigOverride {
public:
    explicit ConnectivityConfigOverride(ConnectivityConfig config);
    ~ConnectivityConfigOverride();
    ConnectivityConfigOverride(const ConnectivityConfigOverride&) = delete;
    ConnectivityConfigOverride& operator=(const ConnectivityConfigOverride&) = delete;

private:
    ConnectivityConfig _config;
    const ConnectivityConfig* _previous;
};

} // namespace lw
