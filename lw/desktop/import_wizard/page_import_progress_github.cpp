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
#include <QTextEdit>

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

void PageImportProgress::_github_failed(const QString& message) {
    logger().warning(message);
    log->append(message);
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
        log->append(import_github_issues(*current_source(), repo, *data, tags));
        finish();
    };
    const QUrl origin = *url;
    const SendAnother send_another =
        [headers, origin](const QNetworkReply& reply) -> std::optional<std::pair<QUrl, Headers>> {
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
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback, send_another] {
        run_guarded([&] { _success(reply, callback, send_another); });
    });
}

void PageImportProgress::_success(QNetworkReply* reply, const ReplyCallback& callback,
                                  const SendAnother& send_another) {
    if (_pending == reply)
        _pending = nullptr;
    // The manager takes its reply with it once this delivery has ended.
    reply->manager()->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        const QString body = QString::fromUtf8(reply->readAll());
        try {
            const json::Json data = json::parse(body);
            callback(data);
            if (const auto next = send_another(*reply))
                _send_request(next->first, next->second, callback, send_another);
        } catch (const std::exception& error) {
            const QString message = QStringLiteral("Cannot import REST API response: ") +
                                    error_text(std::current_exception());
            logger().warning(message + QStringLiteral(" (") + exception_type_name(error) +
                             QStringLiteral(")"));
            log->append(message);
            callback(std::nullopt);
        }
    } else {
        const QString message = QStringLiteral("REST API request failed: ") + reply->errorString();
        logger().warning(message);
        log->append(message);
        callback(std::nullopt);
    }
    if (!is_requesting() && _idle_callback)
        std::exchange(_idle_callback, {})();
}

} // namespace lw
