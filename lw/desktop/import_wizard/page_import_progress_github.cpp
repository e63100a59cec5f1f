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
#include <QTimer>

#include <algorithm>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.import_wizard"));
    return log;
}

const QString AUTHORIZATION = QStringLiteral("Authorization");
const QString FAILED_STATUS = QStringLiteral("ERROR: Cannot get the list of issues from GitHub");

bool is_latin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

/// A header's name or value as ISO-8859-1 bytes; an Error naming the header (never its value,
/// which may be the token) when a character has no such byte.
QByteArray latin1_header(const QString& text, const QString& header_name) {
    if (!is_latin1(text))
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

/// A limit as the log gives it: "30 seconds", "3 minutes".
QString duration_text(std::chrono::milliseconds limit) {
    const qint64 ms = limit.count();
    if (ms >= 120'000 && ms % 60'000 == 0)
        return QStringLiteral("%1 minutes").arg(ms / 60'000);
    return QStringLiteral("%1 seconds").arg(double(ms) / 1000);
}

const QString ISSUES_KEPT =
    QStringLiteral("The import stops here; the issues imported so far are kept.");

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
    // Nothing lands long after the window has gone: the reply under way gets a little longer,
    // not its full limit.
    if (_pending_deadline && _pending_deadline->remainingTime() > stopped_limit.count())
        _pending_deadline->start(stopped_limit);
}

void PageImportProgress::_github_failed(const QString& message) {
    logger().warning(message);
    append_to_log(message);
    label->setText(FAILED_STATUS);
}

void PageImportProgress::_github_stopped(const QString& message, const QString& why, int pages,
                                         qint64 issues) {
    logger().warning(message);
    append_to_log(message);
    finish();
    label->setText(QStringLiteral("Paging stopped after page %1: %2. Issues imported: %3. You "
                                  "can now close this window.")
                       .arg(pages)
                       .arg(why)
                       .arg(issues));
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
    // A token pasted with a character that has no byte in a header is the user's to mend.
    if (!is_latin1(token)) {
        _github_failed(QStringLiteral("Cannot import from GitHub: the token holds a character "
                                      "that cannot be sent to GitHub (only ISO-8859-1 characters "
                                      "can). Copy the token from GitHub again, paste it alone "
                                      "into the token field, and start the import again."));
        return;
    }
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
    // What this import has read so far.
    struct Progress {
        int pages = 0;
        qint64 issues = 0;
    };
    auto read = std::make_shared<Progress>();
    const ReplyCallback process_response = [this, repo, tags,
                                            read](const std::optional<json::Json>& data) {
        if (!data) {
            label->setText(FAILED_STATUS);
            // What was imported before stays: Finish leaves the wizard.
            if (read->pages > 0 && !std::exchange(_import_complete, true))
                Q_EMIT completeChanged();
            return;
        }
        append_to_log(import_github_issues(*current_source(), repo, *data, tags));
        ++read->pages;
        read->issues += qint64(data->size());
    };
    const QUrl origin = *url;
    // The pages that this import has requested, as they went out.
    auto requested = std::make_shared<QSet<QByteArray>>();
    requested->insert(origin.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments));
    // After the last page the import is done; a server whose paging cannot be followed further
    // ends it early, with the pages read so far kept.
    const SendAnother send_another =
        [this, headers, origin, requested, read, page_limit = max_pages](
            const QNetworkReply& reply) -> std::optional<std::pair<QUrl, Headers>> {
        const auto stopped = [this, read](const QString& message, const QString& why) {
            _github_stopped(message, why, read->pages, read->issues);
            return std::nullopt;
        };
        const QString header = QString::fromLatin1(reply.rawHeader("link"));
        const NextPageLink link = next_page_link(header);
        if (!link.target) {
            if (!link.unreadable.isEmpty())
                return stopped(QStringLiteral("The server's \"link\" header, which names the next "
                                              "page of issues, cannot be read %1 (the header: "
                                              "%2). ")
                                       .arg(link.unreadable, text::excerpt(header)) +
                                   ISSUES_KEPT,
                               QStringLiteral("the server's list of further pages cannot be "
                                              "read"));
            finish();
            return std::nullopt;
        }
        const QUrl next_url = reply.url().resolved(QUrl(*link.target));
        if (!next_url.isValid())
            return stopped(QStringLiteral("The server named a next page of issues at an address "
                                          "that is not valid (%1). ")
                                   .arg(text::excerpt(*link.target)) +
                               ISSUES_KEPT,
                           QStringLiteral("the next page's address is not valid"));
        const QString shown = text::excerpt(next_url.toDisplayString(QUrl::RemoveUserInfo));
        // The token goes to the API's own address only.
        if (!same_origin(next_url, origin))
            return stopped(QStringLiteral("The server named a next page of issues at another "
                                          "address (%1), to which the import sends no request. ")
                                   .arg(shown) +
                               ISSUES_KEPT,
                           QStringLiteral("the next page is at another address"));
        // A server whose pages lead back to one already read, or on without end, is not
        // followed further.
        const QByteArray sent =
            next_url.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments);
        if (requested->contains(sent))
            return stopped(QStringLiteral("The server named a page that was already read as "
                                          "the next page (%1). ")
                                   .arg(shown) +
                               ISSUES_KEPT,
                           QStringLiteral("the server named a page already read as the next "
                                          "one"));
        if (requested->size() >= page_limit)
            return stopped(QStringLiteral("The server names more than %1 pages of issues. The "
                                          "import stops after page %1; the issues imported so "
                                          "far are kept.")
                               .arg(page_limit),
                           QStringLiteral("the server names more than %1 pages, the most that "
                                          "one import reads")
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
    _pending_abandoned.clear();
    // A reply that cannot be a page of issues, or that does not come, is not waited for: it is
    // aborted, and `_success` says why.
    const auto abandon = [this, reply](const QString& why) {
        if (_pending != reply || !_pending_abandoned.isEmpty())
            return;
        _pending_abandoned = why;
        reply->abort();
    };
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    connect(silence, &QTimer::timeout, this, [abandon, limit = silence_limit] {
        abandon(QStringLiteral("REST API request failed: the server's reply made no progress "
                               "for %1. ")
                    .arg(duration_text(limit)) +
                ISSUES_KEPT + QStringLiteral(" Try again later."));
    });
    silence->start(silence_limit);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, abandon, limit = reply_limit] {
        abandon(_stopped ? QStringLiteral("The import stopped when its window was closed: the "
                                          "reply under way did not finish in time and was "
                                          "abandoned. The issues imported so far are kept.")
                         : QStringLiteral("REST API request failed: the server did not finish "
                                          "its reply within %1. ")
                                   .arg(duration_text(limit)) +
                               ISSUES_KEPT + QStringLiteral(" Try again later."));
    });
    deadline->start(reply_limit);
    _pending_deadline = deadline;
    // A body larger than a page of issues can be is not read to its end: the size is checked
    // as the header announces it and as the bytes arrive.
    const auto arrived = [abandon, silence](qint64 size) {
        silence->start();
        if (size > MAX_REPLY_BYTES)
            abandon(QStringLiteral("Cannot import REST API response: The server sent more than "
                                   "%1 MiB for one page of issues, far more than a page holds; "
                                   "it was not read. ")
                        .arg(MAX_REPLY_BYTES / (1024 * 1024)) +
                    ISSUES_KEPT);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, arrived] {
        arrived(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [arrived](qint64 received, qint64) { arrived(received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback, send_another] {
        run_guarded([&] { _success(reply, callback, send_another); });
    });
}

void PageImportProgress::_success(QNetworkReply* reply, const ReplyCallback& callback,
                                  const SendAnother& send_another) {
    const QString abandoned = _pending == reply ? std::exchange(_pending_abandoned, {}) : QString();
    if (_pending == reply)
        _pending = nullptr;
    // The manager takes its reply with it once this delivery has ended.
    reply->manager()->deleteLater();
    if (!abandoned.isEmpty()) {
        const QString& message = abandoned;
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
