#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <functional>
#include <optional>

class QObject;

namespace lw {

/// A Semantic Versioning 2.0 version, made from text by the strict rules: MAJOR.MINOR.PATCH
/// without leading zeros, optional "-" pre-release and "+" build identifiers, nothing before or
/// after. Comparison is by precedence, so the build identifiers do not count.
class SemanticVersion {
public:
    /// A ValueError naming the text when it is no valid semantic version.
    static SemanticVersion parse(const QString& text);

    quint64 major() const { return _major; }
    quint64 minor() const { return _minor; }
    quint64 patch() const { return _patch; }
    const QStringList& prerelease() const { return _prerelease; }
    const QStringList& build() const { return _build; }

    /// MAJOR.MINOR.PATCH, then "-" and the pre-release, then "+" and the build identifiers.
    QString to_text() const;

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const {
        return (*this <=> other) == std::strong_ordering::equal;
    }

private:
    SemanticVersion() = default;
    quint64 _major = 0;
    quint64 _minor = 0;
    quint64 _patch = 0;
    QStringList _prerelease;
    QStringList _build;
};

/// The running version, read from the first line of the changelog resource ":/CHANGELOG.txt".
/// Fails with "Cannot extract the current Larkwell version from CHANGELOG.txt" when that line
/// names no version, and with the parser's error when the version is malformed.
SemanticVersion get_current_version();

/// The version that a changelog's first line names (the rules of `get_current_version`).
SemanticVersion version_from_changelog_line(const QString& first_line);

/// Called once per `get_latest_version`: the latest release's version and notes, or two nones
/// when no usable release information came back.
using LatestVersionCallback =
    std::function<void(std::optional<SemanticVersion> latest, std::optional<QString> notes)>;

/// Asks the release endpoint for the latest release and returns at once; `callback` runs later
/// on the GUI thread, exactly once. `parent` owns the network access manager of the call.
void get_latest_version(QObject* parent, LatestVersionCallback callback);

} // namespace lw
