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

bool is_ows(QChar c) {
    return c == u' ' || c == u'\t';
}

/// Reads the "link" header's link-values one by one as RFC 8288 (its Appendix B) parses them:
/// "<target>" followed by parameters, each ";" name ["=" (quoted string or text up to the next
/// ";" or ",")], the link-values separated by commas. A quoted string runs to its first
/// unescaped quote, a backslash taking the next character as it is, so that nothing inside it
/// (a comma, "<", "rel=") is read as syntax. Empty list elements are skipped, as HTTP's list
/// syntax asks. Where the header stops following the syntax, reading ends and `error` says where
/// and why.
class LinkReader {
public:
    explicit LinkReader(QStringView header) : _text(header) {}

    /// The next link-value's target and the value of its first "rel" parameter (empty when it
    /// has none); false at the end, or where the header breaks the syntax.
    bool next(QString& target, QString& rel) {
        rel.clear();
        while (_at < _text.size() && (is_ows(_text[_at]) || _text[_at] == u','))
            ++_at;
        if (_at >= _text.size())
            return false;
        if (_text[_at] != u'<')
            return _fail(QStringLiteral("a link must begin with \"<\""));
        const qsizetype close = _text.indexOf(u'>', _at + 1);
        if (close < 0)
            return _fail(QStringLiteral("the address begun with \"<\" is not closed with \">\""));
        target = _text.sliced(_at + 1, close - _at - 1).trimmed().toString();
        _at = close + 1;
        bool rel_seen = false;
        for (;;) {
            _skip_ows();
            if (_at >= _text.size() || _text[_at] != u';')
                break;
            ++_at;
            _skip_ows();
            const QStringView name = _up_to(u" \t=;,");
            _skip_ows();
            QString value;
            if (_at < _text.size() && _text[_at] == u'=') {
                ++_at;
                _skip_ows();
                if (_at < _text.size() && _text[_at] == u'"')
                    value = _quoted();
                else
                    value = _up_to(u";,").toString();
            }
            if (!rel_seen && name.compare(u"rel", Qt::CaseInsensitive) == 0) {
                rel = value;
                rel_seen = true;
            }
        }
        // The link just read counts; what follows it must be the next one.
        if (_at < _text.size() && _text[_at] != u',')
            _fail(QStringLiteral("a link's parameters are followed by text that is neither "
                                 "\";\" nor \",\""));
        return true;
    }

    /// Where and why reading ended before the end of the header ("from character N on: ...");
    /// empty when it did not.
    const QString& error() const { return _error; }

private:
    bool _fail(const QString& why) {
        _error = QStringLiteral("from character %1 on: %2").arg(_at + 1).arg(why);
        _at = _text.size();
        return false;
    }
    void _skip_ows() {
        while (_at < _text.size() && is_ows(_text[_at]))
            ++_at;
    }
    /// The text from the cursor up to the first of `stops` or the end.
    QStringView _up_to(QStringView stops) {
        const qsizetype start = _at;
        while (_at < _text.size() && !stops.contains(_text[_at]))
            ++_at;
        return _text.sliced(start, _at - start);
    }
    /// The quoted string at the cursor, unescaped; one never closed runs to the end.
    QString _quoted() {
        QString value;
        for (++_at; _at < _text.size(); ++_at) {
            if (_text[_at] == u'"') {
                ++_at;
                return value;
            }
            if (_text[_at] == u'\\' && ++_at >= _text.size())
                return value;
            value += _text[_at];
        }
        return value;
    }

    QStringView _text;
    qsizetype _at = 0;
    QString _error;
};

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

NextPageLink next_page_link(const QString& link_header) {
    LinkReader reader(link_header);
    QString target;
    QString rel;
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    while (reader.next(target, rel)) {
        for (const QString& type : rel.split(blanks, Qt::SkipEmptyParts))
            if (type.compare(u"next", Qt::CaseInsensitive) == 0)
                return {target, {}};
    }
    return {std::nullopt, reader.error()};
}

bool sent_as_built(const QUrl& url) {
    return url.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments) ==
           url.toEncoded(QUrl::FullyEncoded);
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
