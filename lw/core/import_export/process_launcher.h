#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lw {

/// One program to start: its name (found the way the platform finds programs), its arguments,
/// each handed over as one argument, and the changes to make to the inherited environment
/// (a value sets a variable, none removes it; no change at all inherits it as it is).
struct LaunchRequest {
    QString program;
    QStringList arguments;
    QHash<QString, std::optional<QString>> environment_changes;

    bool operator==(const LaunchRequest&) const = default;
};

/// The seam through which the core starts external programs, never through a shell: the
/// integration executor hands it finished argument lists, and tests put a recorder in its
/// place to see exactly what would run.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    /// Starts the program and returns at once, without waiting for it or reading its output;
    /// the program inherits the standard streams and the working directory. An `Error` naming
    /// the program when it cannot be started (not found, not executable, refused).
    virtual void start_detached(const LaunchRequest& request) = 0;
};

/// Starts programs with `QProcess::startDetached`: program and arguments go to the operating
/// system's process creation as they are (on Windows quoted so that the program's start-up
/// splits them back into the same arguments).
class SystemProcessLauncher final : public ProcessLauncher {
public:
    void start_detached(const LaunchRequest& request) override;
};

} // namespace lw
