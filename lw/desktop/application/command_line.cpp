/*
 * Turns the argument list into either a text to print or a profile, and a profile into the places
 * where its data lives. The value from `profile_of` is the input of the functions below it, and
 * the name that `settings_app_name` gives a test profile is also its folder name, so changing that
 * name moves both. Nothing is stored or created here; the functions only compute texts.
 */
#include "lw/desktop/application/command_line.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/connectivity/app_version.h"

#include <QDir>
#include <QStandardPaths>

namespace lw {

QString help_text() {
    return QStringLiteral(
        "Usage: larkwell [options]\n"
        "\n"
        "Options:\n"
        "  --help         Show this help and exit.\n"
        "  --version      Show the version and exit.\n"
        "  --debug        Log everything, at the debug level.\n"
        "  --autostart    Started at login: stay in the tray if the settings say so.\n"
        "  --reset        Reset the settings to their defaults at start.\n"
        "  --testing      Use the testing profile: its own settings, data file and log.\n"
        "  --e2e          Run the built-in self-test in its own profile, then exit.\n"
        "  --screenshots  With --e2e: run the screenshot tour instead.\n");
}

std::optional<QString> print_only_answer(const QStringList& args) {
    if (has_option(args, options::HELP))
        return help_text();
    // Reached only without "--help", so a version that cannot be read does not stop the help from
    // being printed.
    if (has_option(args, options::VERSION))
        return QStringLiteral("Larkwell v") + get_current_version().to_text() + u'\n';
    return std::nullopt;
}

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
    // Qt builds this location from the application's own names, so they must be set before the
    // call. A test profile starts from the generic folder instead and appends its name, for
    // example "larkwell-desktop-e2e".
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
    // The self-test profile takes the default file name too; its separate folder keeps it apart
    // from the normal one.
    return default_data_file(profile_data_dir(profile));
}

} // namespace lw
