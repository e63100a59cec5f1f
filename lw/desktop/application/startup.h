#pragma once

#include "lw/desktop/application/application.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace lw {

/// The start-up guard. Builds the application object from the arguments and runs `body` with
/// it; returns the process's exit code:
/// - "--help" or "--version" prints its answer (`print_only_answer`) and ends with 0 before the
///   application object is made, so neither needs a display or touches a profile;
/// - an `ExitRequest` (another instance, the end of the event loop) ends with its code;
/// - any other failure takes the fatal path: the log line "FATAL: Exception on startup", then,
///   unless "--version" or "--e2e" (which runs unattended) is among the raw arguments, the
///   "Startup error" box, whose "Restore Defaults" resets the running profile's settings
///   (keeping the data file and its passphrase; the data file goes when the start failed on
///   it), and exit code 2. When the application object could not
///   be built, a plain Qt application is made for the box.
int run_startup(int& argc, char** argv, const std::function<int(Application&)>& body,
                const Application::Options& options = {});

/// The text of the "Startup error" box: `error` is the failure's message (a setting at fault is
/// named there), `settings_file` the settings store's file, `next_data_file` the data file that
/// a start after Restore Defaults opens: the chosen one when `keeps_data_file`, else the
/// default one (the start failed on the chosen one). It speaks of the box's two buttons only.
QString startup_error_text(const QString& error, const QString& settings_file,
                           const QString& next_data_file, bool keeps_data_file);

/// The fatal path after a failure (the application object is gone by then). Returns 2.
int fatal_startup_error(int& argc, char** argv, const std::optional<QString>& settings_location,
                        const std::exception_ptr& failure, const Application::Options& options);

} // namespace lw
