# Connectivity: version check, browser sign-in and heartbeat.

# Build constants of the release check and the sign-in. They are fixed at build time on purpose
# (an editable token endpoint would receive the user's authorisation code); tests replace them
# with ConnectivityConfigOverride.
set(LW_RELEASE_URL "https://api.github.com/repos/larkwell/larkwell-desktop/releases/latest"
    CACHE STRING "Release-information endpoint (latest release as JSON)")
set(LW_OAUTH_AUTH_URL "https://accounts.google.com/o/oauth2/auth"
    CACHE STRING "Identity provider's authorisation endpoint")
set(LW_OAUTH_TOKEN_URL "https://app.larkwell.org/token"
    CACHE STRING "Token endpoint of the product's server")
set(LW_OAUTH_CLIENT_ID "" CACHE STRING "OAuth client identifier; empty disables the sign-in")
set(LW_OAUTH_ISSUERS "https://accounts.google.com,accounts.google.com"
    CACHE STRING "Accepted identity-token issuers, separated by commas")
set(LW_OAUTH_AUDIENCE "" CACHE STRING "Identity-token audience; empty means the client id")
set(LW_OAUTH_LOCAL_PORT 64166 CACHE STRING "Port of the loopback redirect listener")
option(LW_OAUTH_PKCE "Send a PKCE (S256) challenge with the sign-in" ON)

lw_qt_library(lw_qt_connectivity
  SOURCES
    connectivity_config.cpp connectivity_config.h
    app_version.cpp app_version.h
    oauth.cpp oauth.h
    heartbeat.cpp heartbeat.h
  DEPENDS lw_qt_adapters Qt6::Core Qt6::Gui Qt6::Network Qt6::NetworkAuth
)
if(LW_OAUTH_PKCE)
  set(_lw_pkce 1)
else()
  set(_lw_pkce 0)
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/connectivity_config.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS
    "LW_RELEASE_URL=\"${LW_RELEASE_URL}\""
    "LW_OAUTH_AUTH_URL=\"${LW_OAUTH_AUTH_URL}\""
    "LW_OAUTH_TOKEN_URL=\"${LW_OAUTH_TOKEN_URL}\""
    "LW_OAUTH_CLIENT_ID=\"${LW_OAUTH_CLIENT_ID}\""
    "LW_OAUTH_ISSUERS=\"${LW_OAUTH_ISSUERS}\""
    "LW_OAUTH_AUDIENCE=\"${LW_OAUTH_AUDIENCE}\""
    "LW_OAUTH_LOCAL_PORT=${LW_OAUTH_LOCAL_PORT}"
    "LW_OAUTH_PKCE=${_lw_pkce}")

# The changelog that the running version is read from. The application shell takes over the
# resource bundle later; this one call moves with it.
qt_add_resources(lw_qt_connectivity "lw_changelog"
  PREFIX "/"
  BASE ${PROJECT_SOURCE_DIR}/resources
  FILES ${PROJECT_SOURCE_DIR}/resources/CHANGELOG.txt)
