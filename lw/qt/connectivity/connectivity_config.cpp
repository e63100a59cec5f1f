/*
 * Builds the connectivity constants once from build macros and hands out either them or the
 * override that `s_override` points to.
 */
#include "lw/qt/connectivity/connectivity_config.h"

namespace lw {

namespace {

ConnectivityConfig make_built_in() {
    ConnectivityConfig c;
    c.release_url = QUrl(QStringLiteral(LW_RELEASE_URL));
    c.auth_url = QUrl(QStringLiteral(LW_OAUTH_AUTH_URL));
    c.token_url = QUrl(QStringLiteral(LW_OAUTH_TOKEN_URL));
    c.client_id = QStringLiteral(LW_OAUTH_CLIENT_ID);
    // "a,,b" gives two issuers; an empty macro gives none.
    c.issuers = QStringLiteral(LW_OAUTH_ISSUERS).split(u',', Qt::SkipEmptyParts);
    c.audience = QStringLiteral(LW_OAUTH_AUDIENCE);
    if (c.audience.isEmpty())
        c.audience = c.client_id;
    c.local_port = LW_OAUTH_LOCAL_PORT;
    c.pkce = LW_OAUTH_PKCE != 0;
    return c;
}

// Points into a live `ConnectivityConfigOverride`, which owns the value; null means the built-in
// constants.
const ConnectivityConfig* s_override = nullptr;

} // namespace

const ConnectivityConfig& built_in_connectivity_config() {
    static const ConnectivityConfig config = make_built_in();
    return config;
}

const ConnectivityConfig& connectivity_config() {
    return s_override ? *s_override : built_in_connectivity_config();
}

ConnectivityConfigOverride::ConnectivityConfigOverride(ConnectivityConfig config)
    : _config(std::move(config)), _previous(s_override) {
    s_override = &_config;
}

ConnectivityConfigOverride::~ConnectivityConfigOverride() {
    // Overrides nest, so they must be destroyed in reverse order of creation.
    s_override = _previous;
}

} // namespace lw
