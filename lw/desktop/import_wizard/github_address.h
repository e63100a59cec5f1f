#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace lw {

/// Whether `repo` is an owner/repository pair as GitHub names them: an owner of letters,
/// digits, hyphens and underscores (at most 39), a slash, and a repository name of letters,
/// digits, dots, hyphens and underscores (at most 100, not "." or ".."). Nothing else is let
/// into a request address: "../", "?" or "#" would send the token to another path.
bool is_owner_repository_pair(const QString& repo);

/// The address of the first page of a repository's issues under the API's base address:
/// "repos/<owner>/<name>/issues?per_page=100", the path built from encoded segments. None when
/// `repo` is not an owner/repository pair.
std::optional<QUrl> github_issues_url(const QUrl& api, const QString& repo);

/// What a "link" response header (RFC 8288) says of the next page.
struct NextPageLink {
    /// The target of the first link-value whose rel names "next", wherever it stands in the list.
    std::optional<QString> target;
    /// When there is none: where and why the header broke the syntax before its end, if it did
    /// (empty when it was read to its end).
    QString unreadable;
};

/// Reads a "link" header as RFC 8288's parsing algorithm does: quoted parameter values with
/// their escapes, so that a quote, comma or link written inside one is text; unquoted values up
/// to the next ";" or ","; relation types separated by blanks or tabs. Reading ends where the
/// header breaks the syntax.
NextPageLink next_page_link(const QString& link_header);

/// Whether Qt's network access sends `url` as it stands. It normalises the path before sending,
/// and the Qt 6.4 of this build also drops a segment of a dot and one character ("o/.n/issues"
/// goes out as "o//issues"): such an address would ask for something else.
bool sent_as_built(const QUrl& url);

/// Same scheme, host and port (the scheme's default port when none is given).
bool same_origin(const QUrl& a, const QUrl& b);

/// Whether a request may go to `url`: HTTPS anywhere, plain HTTP only to the loopback host.
bool allowed_request_address(const QUrl& url);

} // namespace lw
