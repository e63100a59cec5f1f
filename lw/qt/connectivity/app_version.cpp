/*
 * Finds out which version is running and which is the latest release, as values that can be
 * ordered. The running version comes from the first line of the bundled changelog, and a bad line
 * there throws. The latest comes from a network request started by get_latest_version, whose reply
 * ends in _success or _error; both report through the same callback, with a version and notes or
 * with two empty values. Texts from either side go through SemanticVersion::parse, which accepts
 * strict semantic versions only.
 */
#include "lw/qt/connectivity/app_version.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"
#include "lw/core/base/log.h"
#include "lw/qt/connectivity/connectivity_config.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.app_version"));
    return log;
}

// From "### v1.4.2 (text)" this captures "1.4.2". The capture is greedy and runs to the last " (",
// so a second bracketed part would end up in it and be refused by the version parser.
const QRegularExpression& changelog_regex() {
    static const QRegularExpression re(QStringLiteral("### v(.+) \\(.*"));
    return re;
}

// Not anchored, so the capture begins after the first "v" anywhere: "Release v1.4.2" gives
// "1.4.2", while "November v1.4.2" gives "ember v1.4.2", which does not parse.
const QRegularExpression& tag_regex() {
    static const QRegularExpression re(QStringLiteral("v(.+)"));
    return re;
}

// Groups 1 to 3 are the numbers, 4 the pre-release and 5 the build part: "1.2.3-rc.1+5" gives
// "rc.1" and "5". \z is used because $ would also accept a trailing line break.
const QRegularExpression& semver_regex() {
    static const QRegularExpression re(
        QStringLiteral("\\A(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"
                       "(?:-((?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)"
                       "(?:\\.(?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*))*))?"
                       "(?:\\+([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?\\z"));
    return re;
}

// Accepts ASCII digits only. An empty text would count as numeric, but the version pattern lets no
// empty identifier through.
bool is_numeric(const QString& identifier) {
    for (QChar c : identifier)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Numeric identifiers have no leading zeros, so the longer one is the larger; comparing by
// length first keeps huge numbers exact.
std::strong_ordering compare_identifiers(const QString& a, const QString& b) {
    const bool a_num = is_numeric(a);
    const bool b_num = is_numeric(b);
    if (a_num && b_num) {
        // "9" against "10" is decided by length, 1 against 2, where a plain text comparison would
        // put "10" first.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return QString::compare(a, b) <=> 0;
    }
    // A numeric identifier ranks below one with letters, so "1" comes before "alpha".
    if (a_num != b_num)
        return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    // Digits inside a mixed identifier are compared as text: "rc10" comes before "rc9".
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0;
}

QString error_name(QNetworkReply::NetworkError err) {
    // valueToKey returns null for a value the enum does not name; the number is logged then.
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(err));
    return name ? QString::fromLatin1(name) : QString::number(int(err));
}

using Callback = LatestVersionCallback;

// No update information: the answer could not be used. Never an error dialog, since this runs
// unattended at start-up.
void no_information(const Callback& callback) {
    callback(std::nullopt, std::nullopt);
}

void _success(const QByteArray& data, const Callback& callback) {
    const QString body = QString::fromUtf8(data);
    json::Json answer;
    try {
        answer = json::parse(body);
    } catch (const Error& e) {
        logger().warning(
            QStringLiteral("Warning -- cannot parse GitHub response (invalid JSON): ") + body +
            u'\n' + e.message());
        no_information(callback);
        return;
    }
    if (!answer.is_object() || !answer.contains("name") || !answer["name"].is_string()) {
        logger().warning(
            QStringLiteral("Warning -- cannot parse GitHub response (no release name): ") + body);
        no_information(callback);
        return;
    }
    const QString name = json::to_qstring(answer["name"]);
    // Notes are optional: with a missing or null body they stay empty and the version is still
    // reported. A body of another type discards the whole answer.
    QString notes;
    if (answer.contains("body") && answer["body"].is_string())
        notes = json::to_qstring(answer["body"]);
    else if (answer.contains("body") && !answer["body"].is_null()) {
        logger().warning(
            QStringLiteral(
                "Warning -- cannot parse GitHub response (release notes are no text): ") +
            body);
        no_information(callback);
        return;
    }
    const auto match = tag_regex().match(name);
    if (!match.hasMatch()) {
        logger().warning(
            QStringLiteral("Cannot extract the latest Larkwell version from GitHub tag name"));
        no_information(callback);
        return;
    }
    std::optional<SemanticVersion> latest;
    try {
        latest = SemanticVersion::parse(match.captured(1));
    } catch (const Error& e) {
        logger().warning(e.message());
        no_information(callback);
        return;
    }
    callback(latest, notes);
}

void _error(QNetworkReply::NetworkError err, const Callback& callback) {
    logger().warning(
        QStringLiteral("Warning -- cannot get the latest Larkwell version info from GitHub: ") +
        error_name(err));
    no_information(callback);
}

// The caller's callback runs from a Qt signal: what it throws goes to the global handler.
Callback guarded(Callback callback) {
    return [callback = std::move(callback)](std::optional<SemanticVersion> latest,
                                            std::optional<QString> notes) {
        run_guarded([&] { callback(std::move(latest), std::move(notes)); });
    };
}

} // namespace

SemanticVersion SemanticVersion::parse(const QString& text) {
    const auto m = semver_regex().match(text);
    SemanticVersion v;
    bool ok_major = false, ok_minor = false, ok_patch = false;
    if (m.hasMatch()) {
        v._major = m.captured(1).toULongLong(&ok_major);
        v._minor = m.captured(2).toULongLong(&ok_minor);
        v._patch = m.captured(3).toULongLong(&ok_patch);
    }
    // The flags start as false, so one test covers both a text that does not match and a number
    // too large for 64 bits, such as "99999999999999999999.0.0".
    if (!(ok_major && ok_minor && ok_patch))
        throw ValueError(QStringLiteral("%1 is not a valid semantic version").arg(text));
    // Splitting an absent group would give a list with one empty entry, and the version would then
    // pass for a pre-release.
    if (m.hasCaptured(4))
        v._prerelease = m.captured(4).split(u'.');
    if (m.hasCaptured(5))
        v._build = m.captured(5).split(u'.');
    return v;
}

QString SemanticVersion::to_text() const {
    QString s = QStringLiteral("%1.%2.%3").arg(_major).arg(_minor).arg(_patch);
    if (!_prerelease.isEmpty())
        s += u'-' + _prerelease.join(u'.');
    if (!_build.isEmpty())
        s += u'+' + _build.join(u'.');
    return s;
}

// The build part takes no part in the order: 1.0.0+1 and 1.0.0+2 come out as equal.
std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto c = _major <=> other._major; c != 0)
        return c;
    if (auto c = _minor <=> other._minor; c != 0)
        return c;
    if (auto c = _patch <=> other._patch; c != 0)
        return c;
    // A pre-release ranks below its release.
    if (_prerelease.isEmpty() || other._prerelease.isEmpty())
        return other._prerelease.size() == _prerelease.size()
                   ? std::strong_ordering::equal
                   : (_prerelease.isEmpty() ? std::strong_ordering::greater
                                            : std::strong_ordering::less);
    const qsizetype n = std::min(_prerelease.size(), other._prerelease.size());
    for (qsizetype i = 0; i < n; ++i)
        if (auto c = compare_identifiers(_prerelease[i], other._prerelease[i]); c != 0)
            return c;
    // All shared identifiers are equal here, so the longer list ranks higher: 1.0.0-rc is below
    // 1.0.0-rc.1.
    return _prerelease.size() <=> other._prerelease.size();
}

SemanticVersion version_from_changelog_line(const QString& first_line) {
    const auto match = changelog_regex().match(first_line);
    if (!match.hasMatch())
        throw ValueError(
            QStringLiteral("Cannot extract the current Larkwell version from CHANGELOG.txt"));
    return SemanticVersion::parse(match.captured(1));
}

SemanticVersion get_current_version() {
    QFile file(QStringLiteral(":/CHANGELOG.txt"));
    QString first_line;
    // If the resource cannot be opened, the line stays empty and the failure surfaces as the
    // ValueError for an unreadable version.
    if (file.open(QIODevice::ReadOnly))
        first_line = QString::fromUtf8(file.readLine());
    return version_from_changelog_line(first_line);
}

// Returns at once; the callback runs later from the event loop. The manager is a child of parent
// and the context of both connections, so destroying parent first means the callback is not
// called.
void get_latest_version(QObject* parent, LatestVersionCallback callback) {
    auto* manager = new QNetworkAccessManager(parent);
    QNetworkReply* reply = manager->get(QNetworkRequest(connectivity_config().release_url));
    // Qt may report a failed reply through both errorOccurred and finished, in either order;
    // the first one decides and the other is ignored.
    auto handled = std::make_shared<bool>(false);
    // Returns true to the first caller only. The flag is shared because each handler holds its own
    // copy of this lambda.
    auto done = [handled, manager]() {
        if (*handled)
            return false;
        *handled = true;
        // Deletion has to be deferred: this runs inside a signal of the reply, and the finished
        // handler still reads the body afterwards.
        manager->deleteLater(); // takes the reply with it
        return true;
    };
    auto cb = guarded(std::move(callback));
    QObject::connect(reply, &QNetworkReply::errorOccurred, manager,
                     [done, cb](QNetworkReply::NetworkError err) {
                         if (done())
                             _error(err, cb);
                     });
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, done, cb]() {
        const auto err = reply->error();
        if (!done())
            return;
        // The error is checked here too, for the case where finished arrives before errorOccurred.
        if (err != QNetworkReply::NoError)
            _error(err, cb);
        else
            _success(reply->readAll(), cb);
    });
}

} // namespace lw
