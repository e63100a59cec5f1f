#include "lw/desktop/import_wizard/github_address.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace lw {
namespace {

int default_port(const QString& scheme) {
    if (scheme == u"https")
        return 443;
    if (scheme == u"http")
        return 80;
    return -1;
}

/// The parameter `name` of one link-value's parameters (after the target), unquoted; empty
/// when it is absent.
QString link_parameter(QStringView params, QStringView name) {
    qsizetype i = 0;
    const qsizetype n = params.size();
    while (i < n) {
        while (i < n && (params[i] == u';' || params[i].isSpace()))
            ++i;
        const qsizetype name_start = i;
        while (i < n && params[i] != u'=' && params[i] != u';')
            ++i;
        const QStringView found = params.sliced(name_start, i - name_start).trimmed();
        QString value;
        if (i < n && params[i] == u'=') {
            ++i;
            while (i < n && params[i].isSpace())
                ++i;
            if (i < n && params[i] == u'"') {
                ++i;
                while (i < n && params[i] != u'"') {
                    if (params[i] == u'\\' && i + 1 < n)
                        ++i;
                    value += params[i++];
                }
                ++i;
            } else {
                while (i < n && params[i] != u';')
                    value += params[i++];
                value = value.trimmed();
            }
        }
        if (found.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

bool is_owner_repository_pair(const QString& repo) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[A-Za-z0-9_-]{1,39}/([A-Za-z0-9._-]{1,100})\z)"));
    const QRegularExpressionMatch match = pattern.match(repo);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1);
    return name != u"." && name != u"..";
}

std::optional<QUrl> github_issues_url(const QUrl& api, const QString& repo) {
    if (!is_owner_repository_pair(repo))
        return std::nullopt;
    const qsizetype slash = repo.indexOf(u'/');
    QString path = api.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    path += QStringLiteral("repos/") +
            QString::fromLatin1(QUrl::toPercentEncoding(repo.left(slash))) + u'/' +
            QString::fromLatin1(QUrl::toPercentEncoding(repo.mid(slash + 1))) +
            QStringLiteral("/issues");
    QUrl url = api;
    url.setPath(path, QUrl::StrictMode);
    url.setQuery(QStringLiteral("per_page=100"));
    url.setFragment(QString());
    return url;
}

std::optional<QString> next_page_link(const QString& link_header) {
    const QStringView header(link_header);
    qsizetype i = 0;
    const qsizetype n = header.size();
    while (i < n) {
        const qsizetype open = header.indexOf(u'<', i);
        if (open < 0)
            return std::nullopt;
        const qsizetype close = header.indexOf(u'>', open + 1);
        if (close < 0)
            return std::nullopt;
        const QStringView target = header.sliced(open + 1, close - open - 1);
        // The parameters run to the comma that ends this link-value (a quoted comma is not one).
        qsizetype end = close + 1;
        bool quoted = false;
        while (end < n && (quoted || header[end] != u',')) {
            if (header[end] == u'"')
                quoted = !quoted;
            ++end;
        }
        const QString rel = link_parameter(header.sliced(close + 1, end - close - 1), u"rel");
        for (const QString& type : rel.split(u' ', Qt::SkipEmptyParts))
            if (type.compare(u"next", Qt::CaseInsensitive) == 0)
                return target.trimmed().toString();
        i = end + 1;
    }
    return std::nullopt;
}

bool same_origin(const QUrl& a, const QUrl& b) {
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(default_port(scheme)) == b.port(default_port(scheme));
}

bool allowed_request_address(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    if (url.host().compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace lw
