#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lw {

/// The command-line options. Each is one whole argument, matched exactly anywhere in the
/// argument list; options take no values and every other argument is ignored.
namespace options {
inline const QString HELP = QStringLiteral("--help");
inline const QString VERSION = QStringLiteral("--version");
inline const QString DEBUG = QStringLiteral("--debug");
inline const QString AUTOSTART = QStringLiteral("--autostart");
inline const QString RESET = QStringLiteral("--reset");
inline const QString TESTING = QStringLiteral("--testing");
inline const QString E2E = QStringLiteral("--e2e");
inline const QString SCREENSHOTS = QStringLiteral("--screenshots");
} // namespace options

inline bool has_option(const QStringList& args, const QString& option) {
    return args.contains(option, Qt::CaseSensitive);
}

/// What "--help" prints: how to start the program and one line per option.
QString help_text();

/// The answer to "--help" or "--version" (help when both are given), which only print: the text
/// to write to standard output, or none when the command line asks for neither. Needs no
/// display and no application object, and touches no profile. Reading the version can fail
/// (the error of `get_current_version`).
std::optional<QString> print_only_answer(const QStringList& args);

/// The settings profile the command line chooses. The three profiles share no values: each has
/// its own settings store, keyring entry and data and cache folders.
enum class Profile { Normal, Testing, E2e };

/// "--e2e" wins over "--testing"; neither gives the normal profile.
Profile profile_of(const QStringList& args);

/// The application name of the profile's settings store: "larkwell-desktop",
/// "larkwell-desktop-testing" or "larkwell-desktop-e2e".
QString settings_app_name(Profile profile);

/// Where a profile keeps its data file and its log by default. The normal profile uses the
/// program's own application-data and cache folders; a test profile uses the folders named after
/// its own store, so a test run never reads or writes the user's data.
QString profile_data_dir(Profile profile);
QString profile_cache_dir(Profile profile);
/// The data file that a start of the profile opens while its settings name none: the default
/// one in `profile_data_dir`, and for the testing profile, which names its own at every start,
/// "larkwell-testing.txt" there.
QString profile_data_file(Profile profile);

} // namespace lw
