#pragma once

#include "lw/core/base/value.h"
#include "lw/qt/connectivity/app_version.h"

#include <QString>

#include <optional>

namespace lw {

class AbstractSettings;

/// What the first start after a version change does to the settings.
struct UpgradePlan {
    /// The version that ran last; none when it equals the running one (nothing to do).
    std::optional<SemanticVersion> previous;
    /// The one settings write: `Application.last_version`, and for releases 0.1 to 0.9 without
    /// a stored data file, `FileEventSource.filename` when "larkwell-data.txt" is in the home
    /// folder.
    Params update;
};

/// A ValueError when the stored last version is not a semantic version.
UpgradePlan plan_upgrade(const AbstractSettings& settings, const SemanticVersion& current,
                         const QString& home_dir);

/// `Application.ignored_updates` split at ","; an empty setting gives one empty entry.
QStringList ignored_updates(const QString& setting);
/// The setting with `version` appended.
QString with_ignored_update(const QString& setting, const QString& version);

/// The Markdown text of the update prompt.
QString update_prompt_text(const SemanticVersion& current, const SemanticVersion& latest);

/// The maker's web site, its download section and its release notes of a version.
extern const char* const WEBSITE_NAME;
QUrl download_url();
QUrl release_notes_url(const SemanticVersion& version);

} // namespace lw
