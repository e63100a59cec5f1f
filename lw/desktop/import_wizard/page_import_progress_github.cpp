// The GitHub import of the progress page: one page of issues per request, each imported when
// its reply arrives, the next requested only then.
#include "lw/desktop/import_wizard/page_import_progress.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/import_export/github_import.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/desktop/import_wizard/github_address.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.import_wizard"));
    return log;
}

const QString AUTHORIZATION = QStringLiteral("Authorization");
const QString FAILED_STATUS = QStringLiteral("ERROR: Cannot get the list of issues from GitHub");

/// A header's name or value as ISO-8859-1 bytes; an Error naming the header (never its value,
/// which may be the token) when a character has no such byte.
QByteArray latin1_header(const QString& text, const QString& header_name) {
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            throw ValueError(QStringLiteral("The request header %1 holds a character that cannot "
                                            "be sent (it is not ISO-8859-1)")
                                 .arg(text::excerpt(header_name)));
    return text.toLatin1();
}

/// Whether JSON text nests arrays and objects deeper than `limit` levels (brackets inside
/// strings do not count). Read before parsing, so that neither the parser nor the copy or
/// destruction of the parsed value goes deeper than that.
bool nests_deeper_than(QByteArrayView json_text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < json_text.size(); ++i) {
        const char c = json_text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

PageImportProgress::~PageImportProgress() {
    // The reply's end must not reach a page that is going.
    if (QNetworkReply* reply = _pending.data()) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

void PageImportProgress::when_idle(std::function<void()> callback) {
    if (!is_requesting()) {
        if (callback)
            callback();
        return;
    }
    _idle_callback = std::move(callback);
}

void PageImportProgress::stop() {
    _stopped = true;
}

void PageImportProgress::_github_failed(const QString& message) {
    logger().warning(message);
    append_to_log(message);
    label->setText(FAILED_STATUS);
}

void PageImportProgress::_import_from_github() {
    const ImportSettings settings = _get_settings();
    const QString repo = settings.value(QStringLiteral("repo")).toString();
    const std::optional<QUrl> url = github_issues_url(_github_api, repo);
    if (!url) {
        _github_failed(QStringLiteral("Cannot import from GitHub: \"%1\" is not an "
                                      "owner/repository pair such as \"octocat/hello-world\"")
                           .arg(text::excerpt(repo)));
        return;
    }
    if (!sent_as_built(*url)) {
        _github_failed(QStringLiteral("Cannot import from GitHub: the issues of \"%1\" cannot be "
                                      "requested, because the network library would change "
                                      "their address (it drops a name of a dot and one "
                                      "character from it). To bring them in, save them as a "
                                      "CSV task list and import that.")
                           .arg(text::excerpt(repo)));
        return;
    }
    const QString token = settings.value(QStringLiteral("token")).toString();
    LW_DEBUG(logger(), QStringLiteral("Will import from GitHub at ") + repo);

    Headers headers{{QStringLiteral("Accept"), QStringLiteral("application/vnd.github+json")},
                    {QStringLiteral("X-GitHub-Api-Version"), QStringLiteral("2022-11-28")}};
    if (!token.isEmpty())
        headers.append({AUTHORIZATION, QStringLiteral("Bearer ") + token});

    const GithubTagOptions tags{
        settings.value(QStringLiteral("tag_creator")).toBool(),
        settings.value(QStringLiteral("tag_assignee")).toBool(),
        settings.value(QStringLiteral("tag_labels")).toBool(),
        settings.value(QStringLiteral("tag_milestone")).toBool(),
        settings.value(QStringLiteral("tag_state")).toBool(),
    };
    const ReplyCallback process_response = [this, repo,
                                            tags](const std::optional<json::Json>& data) {
        if (!data) {
            label->setText(FAILED_STATUS);
            return;
        }
        append_to_log(import_github_issues(*current_source(), repo, *data, tags));
        finish();
    };
    const QUrl origin = *url;
    // The pages that this import has requested, as they went out.
    auto requested = std::make_shared<QSet<QByteArray>>();
    requested->insert(origin.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments));
    const SendAnother send_another =
        [headers, origin, requested, page_limit = max_pages](
            const QNetworkReply& reply) -> std::optional<std::pair<QUrl, Headers>> {
        const std::optional<QString> next =
            next_page_link(QString::fromLatin1(reply.rawHeader("link")));
        if (!next)
            return std::nullopt;
        const QUrl next_url = reply.url().resolved(QUrl(*next));
        // The token goes to the API's own address only: a next page elsewhere ends the import
        // as the last page would.
        if (!same_origin(next_url, origin)) {
            logger().warning(
                QStringLiteral("The next page of issues is at another address (%1); the import "
                               "ends here")
                    .arg(text::excerpt(next_url.toDisplayString(QUrl::RemoveUserInfo))));
            return std::nullopt;
        }
        // A server whose pages lead back to one already read, or on without end, is not
        // followed further; the pages read so far stay imported.
        const QByteArray sent =
            next_url.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments);
        if (requested->contains(sent))
            throw ValueError(
                QStringLiteral("The server named a page that was already read as "
                               "the next page (%1). The import stops here; the "
                               "issues imported so far are kept.")
                    .arg(text::excerpt(next_url.toDisplayString(QUrl::RemoveUserInfo))));
        if (requested->size() >= page_limit)
            throw ValueError(QStringLiteral("The server names more than %1 pages of issues. "
                                            "The import stops after page %1; the issues "
                                            "imported so far are kept.")
                                 .arg(page_limit));
        requested->insert(sent);
        return std::pair{next_url, headers};
    };
    _send_request(origin, headers, process_response, send_another);
}

void PageImportProgress::_send_request(const QUrl& url, const Headers& headers,
                                       const ReplyCallback& callback,
                                       const SendAnother& send_another) {
    if (!allowed_request_address(url))
        throw ValueError(QStringLiteral("Refusing to send a request to %1: only HTTPS, or plain "
                                        "HTTP to this computer, is allowed")
                             .arg(text::excerpt(url.toDisplayString(QUrl::RemoveUserInfo))));
    QNetworkRequest request(url);
    bool credentials = false;
    for (const auto& [name, value] : headers) {
        request.setRawHeader(latin1_header(name, name), latin1_header(value, name));
        credentials = credentials || name.compare(AUTHORIZATION, Qt::CaseInsensitive) == 0;
    }
    // A redirect must not carry the token to another host, port or scheme.
    if (credentials)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    auto* manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = manager->get(request);
    _pending = reply;
    _pending_too_large = false;
    // A body larger than a page of issues can be is not read to its end: the size is checked
    // as the header announces it and as the bytes arrive.
    const auto check_size = [this, reply](qint64 size) {
        if (size <= MAX_REPLY_BYTES || _pending != reply || _pending_too_large)
            return;
        _pending_too_large = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, check_size] {
        check_size(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [check_size](qint64 received, qint64) { check_size(received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback, send_another] {
        run_guarded([&] { _success(reply, callback, send_another); });
    });
}

void PageImportProgress::_success(QNetworkReply* reply, const ReplyCallback& callback,
                                  const SendAnother& send_another) {
    const bool too_large = _pending == reply && _pending_too_large;
    if (_pending == reply)
        _pending = nullptr;
    // The manager takes its reply with it once this delivery has ended.
    reply->manager()->deleteLater();
    if (too_large) {
        const QString message =
            QStringLiteral("Cannot import REST API response: The server sent more than %1 MiB for "
                           "one page of issues, far more than a page holds; it was not read. "
                           "The import stops here; the issues imported so far are kept.")
                .arg(MAX_REPLY_BYTES / (1024 * 1024));
        logger().warning(message);
        append_to_log(message);
        callback(std::nullopt);
    } else if (reply->error() == QNetworkReply::NoError) {
        try {
            const QByteArray body = reply->readAll();
            if (nests_deeper_than(body, MAX_NESTING))
                throw ValueError(QStringLiteral("The server's reply nests its values more than "
                                                "%1 levels deep, which no page of issues does; "
                                                "it was not read.")
                                     .arg(MAX_NESTING));
            // Handed on, never copied: a page can be large.
            const std::optional<json::Json> data = json::parse(QString::fromUtf8(body));
            callback(data);
            if (const auto next = send_another(*reply)) {
                if (_stopped) {
                    const QString message = QStringLiteral(
                        "The import stopped when its window was closed: the next page of "
                        "issues was not requested. The issues imported so far are kept.");
                    logger().info(message);
                    append_to_log(message);
                } else {
                    _send_request(next->first, next->second, callback, send_another);
                }
            }
        } catch (const std::exception& error) {
            const QString message = QStringLiteral("Cannot import REST API response: ") +
                                    error_text(std::current_exception());
            logger().warning(message + QStringLiteral(" (") + exception_type_name(error) +
                             QStringLiteral(")"));
            append_to_log(message);
            callback(std::nullopt);
        }
    } else {
        const QString message = QStringLiteral("REST API request failed: ") + reply->errorString();
        logger().warning(message);
        append_to_log(message);
        callback(std::nullopt);
    }
    if (!is_requesting() && _idle_callback)
        std::exchange(_idle_callback, {})();
}

} // namespace lw
