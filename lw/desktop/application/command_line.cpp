#include "lw/desktop/application/command_line.h"

#include "lw/core/settings/abstract_settings.h"

#include <QDir>
#include <QStandardPaths>

namespace lw {

Profile profile_of(const QStringList& args) {
    if (has_option(args, options::E2E))
        return Profile::E2e;
    if (has_option(args, options::TESTING))
        return Profile::Testing;
    return Profile::Normal;
}

QString settings_app_name(Profile profile) {
    switch (profile) {
    case Profile::E2e:
        return QStringLiteral("larkwell-desktop-e2e");
    case Profile::Testing:
        return QStringLiteral("larkwell-desktop-testing");
    case Profile::Normal:
        break;
    }
    return QStringLiteral("larkwell-desktop");
}

QString profile_data_dir(Profile profile) {
    if (profile == Profile::Normal)
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(settings_app_name(profile));
}

QString profile_cache_dir(Profile profile) {
    if (profile == Profile::Normal)
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(settings_app_name(profile));
}

QString profile_data_file(Profile profile) {
    if (profile == Profile::Testing)
        return QDir(profile_data_dir(profile)).filePath(QStringLiteral("larkwell-testing.txt"));
    return default_data_file(profile_data_dir(profile));
}

} // namespace lw
