/*
 * Runs the program's body under a guard that turns each outcome into an exit code. Print-only
 * arguments are answered first, then the application is built and handed to the body, and an exit
 * request ends with its own code. Any other exception is kept until the application has been
 * destroyed, and then goes to the fatal path. That path logs it, works out whether the data file
 * was at fault, and lets that one decision shape both the text of the box and what a reset keeps.
 */
#include "lw/desktop/application/startup.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/desktop/application/exception_report.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "resources/resource_bundle.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("__main__"));
    return log;
}

// Works from argc and argv alone, since QCoreApplication::arguments() needs an application object
// and both callers may run without one.
QStringList raw_arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// An exception_ptr can be read only by throwing it again. The trace goes to the log, while
// `failure_message` gives the box the short text.
QString failure_trace(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return describe_exception(error).trace;
    } catch (...) {
        return QStringLiteral("Unknown failure\n");
    }
}

/// What went wrong, in the failure's own words.
QString failure_message(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return describe_exception(error).message;
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

/// Whether the start failed on the data file itself: a file's failure that names it, or any
/// failure that names its setting. Restore Defaults then lets the choice of data file go too.
bool failed_on_data_file(const std::exception_ptr& failure, const QString& data_file) {
    try {
        // Caught ahead of the general `Error`, because only a file failure is also matched against
        // the path.
        std::rethrow_exception(failure);
    } catch (const IoError& error) {
        const QString& message = error.message();
        return message.contains(S::FILEEVENTSOURCE_FILENAME) ||
               (!data_file.isEmpty() && (message.contains(data_file) ||
                                         message.contains(QDir::toNativeSeparators(data_file))));
    } catch (const Error& error) {
        return error.message().contains(S::FILEEVENTSOURCE_FILENAME);
    } catch (...) {
        // A failure of another type counts as unrelated to the data file, so the user's choice of
        // file is kept.
        return false;
    }
}

} // namespace

QString startup_error_text(const QString& error, const QString& settings_file,
                           const QString& next_data_file, bool keeps_data_file) {
    // Both variants carry the %3 that is filled in below, so they must be joined to the text
    // before `arg` runs.
    const QString what_stays =
        keeps_data_file
            ? QStringLiteral("it keeps your data file %3 and its encryption.")
            : QStringLiteral("it keeps the encryption of your data but not the choice of data "
                             "file, since the start failed on it, and the next start opens %3. "
                             "If your data is in another file, choose it again in Settings > "
                             "Connection > Data file.");
    // One `arg` call with three values replaces all the markers in a single pass. Chained calls
    // would search the inserted text again, and an error message or path that contains something
    // like %2 would be garbled.
    return (QStringLiteral("Larkwell could not start:\n\n%1\n\nIt is most likely due to some "
                           "wrong setting. You can try fixing it yourself by checking the "
                           "settings file %2.\n\nAlternatively, click 'Restore Defaults' to "
                           "restore Larkwell settings to their default values. This includes data "
                           "source and connection settings like your saved authentication "
                           "credentials. You will NOT lose your data if you click 'Restore "
                           "Defaults': ") +
            what_stays + QStringLiteral("\n\nClick 'Close' to quit and change nothing."))
        .arg(error, QDir::toNativeSeparators(settings_file),
             QDir::toNativeSeparators(next_data_file));
}

int fatal_startup_error(int& argc, char** argv, const std::optional<QString>& settings_location,
                        const std::exception_ptr& failure, const Application::Options& options) {
    // Logged before anything else, so the failure is on record even when no box is shown or the
    // box itself fails.
    logger().error(QStringLiteral("FATAL: Exception on startup\n") + failure_trace(failure));
    const QStringList raw = raw_arguments(argc, argv);
    // The self-test runs unattended: a box would wait for an answer that never comes.
    if (has_option(raw, options::VERSION) || has_option(raw, options::E2E))
        return 2;

    // Declared at function level so that it outlives every box below, including the one that
    // follows a reset.
    std::unique_ptr<QApplication> fallback;
    // Qt allows one application object at a time, so a new one is made only if none exists.
    if (!QCoreApplication::instance())
        fallback = std::make_unique<QApplication>(argc, argv);

    // The settings file is named also when its store was never opened.
    const Profile profile = profile_of(raw);
    const QString settings_file =
        settings_location.value_or(QtSettings::location_of(settings_app_name(profile)));
    // Restore Defaults keeps the data file, unless the start failed on it.
    const std::optional<QString> stored_data_file =
        QtSettings::stored_value(settings_app_name(profile), S::FILEEVENTSOURCE_FILENAME);
    // With nothing stored, the profile's default file is the one the start would have used, so it
    // is the path to look for in the failure.
    const QString data_file = stored_data_file.value_or(profile_data_file(profile));
    // Settled before the box opens, because the promise in its text and the reset must agree. If
    // the failure names /home/me/a.txt and that is the stored file, this is false: the box
    // announces the profile's default file and the reset uses the shorter-lived choice,
    // `KEPT_BY_STARTUP_RESTORE`.
    const bool keeps_data_file = !failed_on_data_file(failure, data_file);
    const PromptButton answer = Prompts::critical(
        nullptr, QStringLiteral("Startup error"),
        startup_error_text(failure_message(failure), settings_file,
                           keeps_data_file ? data_file : profile_data_file(profile),
                           keeps_data_file),
        PromptButton::RestoreDefaults | PromptButton::Close);
    if (answer == PromptButton::RestoreDefaults) {
        // An optional, not a plain string, so that a failure whose message is empty still counts
        // as a failure.
        std::optional<QString> not_reset;
        QString keyring_note;
        try {
            // The profile the process was started with, also when its store was never opened.
            QtSettings::Platform platform;
            platform.keyring = options.keyring;
            auto settings = make_emitter<QtSettings>(settings_app_name(profile), platform);
            settings->clear_keeping(keeps_data_file ? S::KEPT_BY_RESET
                                                    : S::KEPT_BY_STARTUP_RESTORE);
            // Read after the clearing, so that it can tell how the keyring fared in it; it is
            // added to the closing box when not empty.
            keyring_note = settings->reset_keyring_note();
        } catch (const ExitRequest&) {
            // The keyring question was answered with Abort: nothing is reset.
        } catch (const std::exception& error) {
            logger().error(QStringLiteral("Could not restore the default settings\n") +
                           describe_exception(error).trace);
            not_reset = describe_exception(error).message;
        }
        if (not_reset)
            Prompts::warning(nullptr, QStringLiteral("Startup error"),
                             QStringLiteral("Larkwell could not restore its default settings:\n\n"
                                            "%1\n\nLarkwell will now close.")
                                 .arg(*not_reset));
        else
            Prompts::information(
                nullptr, QStringLiteral("Startup error"),
                QStringLiteral("To finish resetting its configuration, Larkwell "
                               "will now close.") +
                    (keyring_note.isEmpty() ? QString() : QStringLiteral("\n\n") + keyring_note));
    }
    logger().debug(QStringLiteral("Exiting"));
    // The code is 2 whichever button was chosen: restored defaults take effect at the next start,
    // not in this process.
    return 2;
}

int run_startup(int& argc, char** argv, const std::function<int(Application&)>& body,
                const Application::Options& options) {
    // Lives outside the try block so that the fatal path can still name the settings file after
    // the application is gone. It stays empty if the constructor throws.
    std::optional<QString> settings_location;
    std::exception_ptr failure;
    try {
        // "--help" and "--version" only print. They are answered before the application object
        // exists: they need no display, and no settings, data file or log is opened for them.
        register_resource_bundle();
        // Given the raw arguments, since no application object exists yet to supply them.
        if (const std::optional<QString> answer = print_only_answer(raw_arguments(argc, argv))) {
            const QByteArray text = answer->toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fflush(stdout);
            return 0;
        }
        Application app(argc, argv, options);
        // Noted before the body runs, so that a failure inside it reports the store that was
        // really in use.
        settings_location = app.get_settings()->location();
        return body(app);
    } catch (const ExitRequest& request) {
        // Needs its own handler ahead of the catch-all, or a deliberate exit would be shown as a
        // startup error.
        return request.code;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only with a failure in hand, as the other paths have returned. Unwinding has already
    // destroyed `app`, which leaves room for the fallback application.
    return fatal_startup_error(argc, argv, settings_location, failure, options);
}

} // namespace lw
