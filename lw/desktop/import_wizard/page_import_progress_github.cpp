// The GitHub import of the progress page: one page of issues per request, each imported when
// its reply arrives, the next requested only then.
#include "lw/desktop/import_wizard/page_import_progress.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/import_export/github_import.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/desktop/import_wizard/github_address.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QDateTime>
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

/// Whether `c` can go into a request header as it stands: an ISO-8859-1 character that is not
/// a control character (a line break would end the header's line, and what follows it would be
/// read as another header).
bool fits_a_header(QChar c) {
    const char16_t u = c.unicode();
    return u <= 0xFF && u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0);
}

bool fits_a_header(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return fits_a_header(c); });
}

/// Why `token` cannot be sent in a request header, naming its first character that cannot: a
/// line break, a tab or another control character by its code (no token holds one, so nothing
/// of the token is told), or a character outside ISO-8859-1. Empty when it can be sent.
QString unsendable_token(QStringView token) {
    const auto found =
        std::find_if(token.begin(), token.end(), [](QChar c) { return !fits_a_header(c); });
    if (found == token.end())
        return {};
    const char16_t u = found->unicode();
    if (u > 0xFF)
        return QStringLiteral("the token holds a character that cannot be sent to GitHub (only "
                              "ISO-8859-1 characters can)");
    QString which = QStringLiteral("the control character U+") +
                    QStringLiteral("%1").arg(uint(u), 4, 16, QChar(u'0')).toUpper();
    if (u == u'\n' || u == u'\r')
        which = QStringLiteral("a line break");
    else if (u == u'\t')
        which = QStringLiteral("a tab");
    return QStringLiteral("the token holds %1, which cannot be sent to GitHub").arg(which);
}

/// A header's name or value as ISO-8859-1 bytes; an Error naming the header (never its value,
/// which may be the token) when a character cannot be sent.
QByteArray latin1_header(const QString& text, const QString& header_name) {
    if (!fits_a_header(text))
        throw ValueError(QStringLiteral("The request header %1 holds a character that cannot "
                                        "be sent (a control character, or one that is not "
                                        "ISO-8859-1)")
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

/// The most characters of the server's own words that a message quotes.
constexpr qsizetype REASON_LENGTH = 200;

/// Text from the server as a message quotes it: one short line, without control characters or
/// marks that would turn the rest of the line around.
QString quoted_from_server(const QString& text) {
    return text::shorten(sanitize_imported_name(text), int(REASON_LENGTH));
}

/// Whether a reply body is a web page rather than data.
bool is_web_page(const QNetworkReply& reply, const QByteArray& body) {
    return reply.header(QNetworkRequest::ContentTypeHeader)
               .toString()
               .contains(QStringLiteral("html"), Qt::CaseInsensitive) ||
           body.trimmed().startsWith('<');
}

/// What a reply that is not JSON is, in the user's words.
QString not_json_text(const QNetworkReply& reply, const QByteArray& body) {
    return is_web_page(reply, body)
               ? QStringLiteral("The server replied with a web page (HTML), not with GitHub's "
                                "JSON data.")
               : QStringLiteral("The server's reply is not GitHub's JSON data: it cannot be "
                                "read as JSON.");
}

/// What GitHub says in an error reply, to follow Qt's error text: the excerpt of the "message"
/// of its JSON body, and for a rate limit when it resets (local time); a body that is not JSON
/// is named as such. Empty when the reply says nothing more.
QString error_reply_detail(const QNetworkReply& reply, const QByteArray& body) {
    QStringList said;
    if (!body.trimmed().isEmpty()) {
        std::optional<json::Json> data;
        try {
            if (!nests_deeper_than(body, PageImportProgress::MAX_NESTING))
                data = json::parse(QString::fromUtf8(body));
        } catch (const std::exception&) {
        }
        if (!data)
            said << not_json_text(reply, body);
        if (data && data->is_object()) {
            const auto message = data->find("message");
            if (message != data->end() && message->is_string()) {
                const QString quoted = quoted_from_server(json::to_qstring(*message));
                if (!quoted.isEmpty())
                    said << QStringLiteral("GitHub says: \"%1\".").arg(quoted);
            }
        }
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool resets_known = false;
    const qint64 reset = reply.rawHeader("x-ratelimit-reset").trimmed().toLongLong(&resets_known);
    const bool rate_limited =
        status == 429 ||
        (status == 403 && reply.rawHeader("x-ratelimit-remaining").trimmed() == "0");
    if (rate_limited && resets_known && reset > 0) {
        const Clock& clock = Clock::current();
        const QDateTime at = QDateTime::fromSecsSinceEpoch(reset, clock.time_zone());
        const QString shown =
            at.toString(at.date() == clock.today() ? QStringLiteral("HH:mm:ss")
                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        said << QStringLiteral("The rate limit resets at %1 (local time); start the import "
                               "again after that.")
                    .arg(shown);
    } else if (status == 403 || status == 429) {
        bool waits_known = false;
        const qint64 wait = reply.rawHeader("retry-after").trimmed().toLongLong(&waits_known);
        if (waits_known && wait > 0)
            said << QStringLiteral("GitHub asks to wait %1 seconds before trying again.").arg(wait);
    }
    return said.join(u' ');
}

/// A limit as the log gives it: "30 seconds", "3 minutes".
QString duration_text(std::chrono::milliseconds limit) {
    const qint64 ms = limit.count();
    if (ms >= 120'000 && ms % 60'000 == 0)
        return QStringLiteral("%1 minutes").arg(ms / 60'000);
    return QStringLiteral("%1 seconds").arg(double(ms) / 1000);
}

/// What one GitHub import has brought in so far.
struct GithubProgress {
    /// Pages imported whole.
    int pages = 0;
    GithubImportCounts counts;
};

/// What stays of an import that stops after `progress`: "the issues of pages 1 to 2 are kept:
/// 150 added, 2 updated".
QString kept_text(const GithubProgress& progress) {
    const QString pages = progress.pages == 0 ? QStringLiteral("the issues imported before it")
                          : progress.pages == 1
                              ? QStringLiteral("the issues of page 1")
                              : QStringLiteral("the issues of pages 1 to %1").arg(progress.pages);
    return QStringLiteral("%1 are kept: %2 added, %3 updated")
        .arg(pages)
        .arg(progress.counts.created)
        .arg(progress.counts.updated);
}

/// The sentence that ends a message of paging stopped after `progress`.
QString stops_here(const GithubProgress& progress) {
    return QStringLiteral("The import stops here; ") + kept_text(progress) + u'.';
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
                                         qint64 added, qint64 updated) {
    logger().warning(message);
    append_to_log(message);
    finish();
    label->setText(QStringLiteral("Paging stopped after page %1: %2. Issues added: %3, "
                                  "updated: %4. You can now close this window.")
                       .arg(pages)
                       .arg(why)
                       .arg(added)
                       .arg(updated));
}

void PageImportProgress::_import_from_github() {
    const ImportSettings settings = _get_settings();
    // Blanks around a pasted pair are not part of it, as they are not of the token.
    const QString repo = settings.value(QStringLiteral("repo")).toString().trimmed();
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
    // A token is pasted more often than typed: a line break or blanks that came with it are not
    // part of it.
    const QString token = settings.value(QStringLiteral("token")).toString().trimmed();
    // A token with a character that cannot go into a header is the user's to mend: a line
    // break inside it would end the header early and send the rest as a header of its own.
    if (const QString unsendable = unsendable_token(token); !unsendable.isEmpty()) {
        _github_failed(QStringLiteral("Cannot import from GitHub: %1. Copy the token from GitHub "
                                      "again, paste it alone into the token field, and start the "
                                      "import again.")
                           .arg(unsendable));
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
    // What this import has brought in so far.
    auto read = std::make_shared<GithubProgress>();
    const ReplyCallback process_response = [this, repo, tags,
                                            read](const std::optional<json::Json>& data) {
        if (!data) {
            label->setText(FAILED_STATUS);
            // What was imported before stays, and the log says how much: Finish leaves the
            // wizard.
            if (read->pages > 0 || read->counts.created > 0 || read->counts.updated > 0) {
                const QString kept = QStringLiteral("Page %1 of the issues was not imported; ")
                                         .arg(read->pages + 1) +
                                     kept_text(*read) + u'.';
                logger().warning(kept);
                append_to_log(kept);
            }
            if (read->pages > 0 && !std::exchange(_import_complete, true))
                Q_EMIT completeChanged();
            return;
        }
        append_to_log(import_github_issues(*current_source(), repo, *data, tags, &read->counts));
        ++read->pages;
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
            _github_stopped(message, why, read->pages, read->counts.created, read->counts.updated);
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
                                   stops_here(*read),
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
                               stops_here(*read),
                           QStringLiteral("the next page's address is not valid"));
        const QString shown = text::excerpt(next_url.toDisplayString(QUrl::RemoveUserInfo));
        // The token goes to the API's own address only.
        if (!same_origin(next_url, origin))
            return stopped(QStringLiteral("The server named a next page of issues at another "
                                          "address (%1), to which the import sends no request. ")
                                   .arg(shown) +
                               stops_here(*read),
                           QStringLiteral("the next page is at another address"));
        // A server whose pages lead back to one already read, or on without end, is not
        // followed further.
        const QByteArray sent =
            next_url.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments);
        if (requested->contains(sent))
            return stopped(QStringLiteral("The server named a page that was already read as "
                                          "the next page (%1). ")
                                   .arg(shown) +
                               stops_here(*read),
                           QStringLiteral("the server named a page already read as the next "
                                          "one"));
        if (requested->size() >= page_limit)
            return stopped(QStringLiteral("The server names more than %1 pages of issues. The "
                                          "import stops after page %1; ")
                                   .arg(page_limit) +
                               kept_text(*read) + u'.',
                           QStringLiteral("the server names more than %1 pages, the most that "
                                          "one import reads")
                               .arg(page_limit));
        if (_stopped) {
            const QString message =
                QStringLiteral("The import stopped when its window was closed: page %1 of the "
                               "issues was not requested; ")
                    .arg(read->pages + 1) +
                kept_text(*read) + u'.';
            logger().warning(message);
            append_to_log(message);
            return std::nullopt;
        }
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
    // Qt tells nothing of a reply before its head (status line and headers) has come whole,
    // so until then the silence is the time the head takes: a head sent a byte at a time runs
    // into it as a server that sends none does.
    auto head_arrived = std::make_shared<bool>(false);
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    connect(silence, &QTimer::timeout, this, [abandon, head_arrived, limit = silence_limit] {
        abandon(*head_arrived ? QStringLiteral("REST API request failed: no byte of the server's "
                                               "reply arrived for %1. Try again later.")
                                    .arg(duration_text(limit))
                              : QStringLiteral("REST API request failed: the server did not send "
                                               "the head of its reply (its status and headers) "
                                               "within %1. Try again later.")
                                    .arg(duration_text(limit)));
    });
    silence->start(silence_limit);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, abandon, limit = reply_limit] {
        abandon(_stopped ? QStringLiteral("The import stopped when its window was closed: the "
                                          "reply under way did not finish in time and was "
                                          "abandoned.")
                         : QStringLiteral("REST API request failed: the server did not finish "
                                          "its reply within %1. Try again later.")
                               .arg(duration_text(limit)));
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
                                   "it was not read.")
                        .arg(MAX_REPLY_BYTES / (1024 * 1024)));
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, arrived, head_arrived] {
        *head_arrived = true;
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
            std::optional<json::Json> data;
            try {
                data = json::parse(QString::fromUtf8(body));
            } catch (const ValueError&) {
                // The parser's own words would tell the user nothing.
                throw ValueError(not_json_text(*reply, body));
            }
            callback(data);
            if (const auto next = send_another(*reply))
                _send_request(next->first, next->second, callback, send_another);
        } catch (const std::exception& error) {
            const QString message = QStringLiteral("Cannot import REST API response: ") +
                                    error_text(std::current_exception());
            logger().warning(message + QStringLiteral(" (") + exception_type_name(error) +
                             QStringLiteral(")"));
            append_to_log(message);
            callback(std::nullopt);
        }
    } else {
        QString message = QStringLiteral("REST API request failed: ") + reply->errorString();
        // Qt's text gives the status; GitHub's own words give the reason.
        const QString detail = error_reply_detail(*reply, reply->readAll());
        if (!detail.isEmpty())
            message = text::as_sentence(message) + u' ' + detail;
        logger().warning(message);
        append_to_log(message);
        callback(std::nullopt);
    }
    if (!is_requesting() && _idle_callback)
        std::exchange(_idle_callback, {})();
}

} // namespace lw
