/*
 * Works out what the first start of a different version has to write to the settings, and builds
 * the texts and links of the update prompt. plan_upgrade stores nothing itself: the writes are
 * returned in the plan for the caller to apply. The helpers for ignored versions work on the raw
 * comma-separated text of the setting.
 */
#include "lw/desktop/application/upgrade.h"

#include "lw/core/base/log.h"
#include "lw/core/settings/abstract_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.application"));
    return log;
}

const char* const WEBSITE_URL = "https://larkwell.app";

} // namespace

const char* const WEBSITE_NAME = "larkwell.app";

UpgradePlan plan_upgrade(const AbstractSettings& settings, const SemanticVersion& current,
                         const QString& home_dir) {
    UpgradePlan plan;
    const SemanticVersion previous =
        SemanticVersion::parse(settings.get(QStringLiteral("Application.last_version")));
    // Only equality ends here, so going back to an older version also yields a plan.
    if (previous == current)
        return plan;
    plan.previous = previous;
    plan.update.set(QStringLiteral("Application.last_version"), current.to_text());
    logger().info(QStringLiteral("We execute for the first time after upgrade from %1 to %2")
                      .arg(previous.to_text(), current.to_text()));
    // The patch number plays no part: 0.9.5 qualifies like 0.9.1, while 0.10.0 (minor 10) and
    // 1.2.0 do not.
    if (previous.major() == 0 && previous.minor() >= 1 && previous.minor() <= 9) {
        logger().debug(QStringLiteral("Upgrading from 0.9.1 or older, checking data filename"));
        // A data file already set wins over the old default; the plan returned still records the
        // new version.
        if (settings.is_set(QStringLiteral("FileEventSource.filename")))
            return plan;
        const QFileInfo old_file(QDir(home_dir).filePath(QStringLiteral("larkwell-data.txt")));
        if (old_file.exists()) {
            logger().debug(QStringLiteral(
                "Default filename is used and the file exists -- will keep using it"));
            plan.update.set(QStringLiteral("FileEventSource.filename"),
                            old_file.absoluteFilePath());
        }
    }
    return plan;
}

QStringList ignored_updates(const QString& setting) {
    return setting.split(u',');
}

// Entries are neither checked for duplicates nor dropped when empty: adding 1.2.0 to an empty
// setting gives ",1.2.0".
QString with_ignored_update(const QString& setting, const QString& version) {
    QStringList list = ignored_updates(setting);
    list.append(version);
    return list.join(u',');
}

QString update_prompt_text(const SemanticVersion& current, const SemanticVersion& latest) {
    return QStringLiteral("You currently use Larkwell ") + current.to_text() +
           QStringLiteral(". A newer version ") + latest.to_text() +
           QStringLiteral(" is now available at ") + QString::fromLatin1(WEBSITE_NAME) +
           QStringLiteral(". Would you like to download it? [More...](") +
           release_notes_url(latest).toString() + u')';
}

QUrl download_url() {
    return QUrl(QString::fromLatin1(WEBSITE_URL) + QStringLiteral("/#download"));
}

// The version becomes a folder of the site, so 1.2.0 ends in "/v1.2.0/".
QUrl release_notes_url(const SemanticVersion& version) {
    return QUrl(QString::fromLatin1(WEBSITE_URL) + QStringLiteral("/v") + version.to_text() +
                u'/');
}

} // namespace lw
