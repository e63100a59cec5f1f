/*
 * Turns a launch request into a detached child process through `QProcess`, and a failed start into
 * an `Error` that carries the reason `QProcess` gives.
 */
#include "lw/core/import_export/process_launcher.h"

#include "lw/core/base/errors.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace lw {

void SystemProcessLauncher::start_detached(const LaunchRequest& request) {
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    // With no changes the environment is left unset on the process, and the child then inherits
    // the parent's.
    if (!request.environment_changes.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment_changes.cbegin();
             it != request.environment_changes.cend(); ++it) {
            // A present but empty string still sets the variable; only an absent value removes it.
            if (it.value())
                environment.insert(it.key(), *it.value());
            else
                environment.remove(it.key());
        }
        process.setProcessEnvironment(environment);
    }
    if (!process.startDetached())
        throw Error(QStringLiteral("Cannot start the program \"%1\": %2")
                        .arg(request.program, process.errorString()));
}

} // namespace lw
