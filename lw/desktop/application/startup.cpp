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

QStringList raw_arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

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

} // namespace

QString startup_error_text(const QString& error, const QString& settings_file,
                           const QString& next_data_file) {
    return QStringLiteral("Larkwell could not start:\n\n%1\n\nIt is most likely due to some "
                          "wrong setting. You can try fixing it yourself by checking the settings "
                          "file %2.\n\nAlternatively, click 'Restore Defaults' to restore "
                          "Larkwell settings to their default values. This includes data source "
                          "and connection settings like your saved authentication credentials. "
                          "You will NOT lose your data if you click 'Restore Defaults': it keeps "
                          "the encryption of your data but not the choice of data file, and the "
                          "next start opens %3. If your data is in another file, choose it again "
                          "in Settings > Connection > Data file.\n\nClick 'Close' to quit and "
                          "change nothing.")
        .arg(error, QDir::toNativeSeparators(settings_file),
             QDir::toNativeSeparators(next_data_file));
}

int fatal_startup_error(int& argc, char** argv, const std::optional<QString>& settings_location,
                        const std::exception_ptr& failure, const Application::Options& options) {
    logger().error(QStringLiteral("FATAL: Exception on startup\n") + failure_trace(failure));
    const QStringList raw = raw_arguments(argc, argv);
    // The self-test runs unattended: a box would wait for an answer that never comes.
    if (has_option(raw, options::VERSION) || has_option(raw, options::E2E))
        return 2;

    std::unique_ptr<QApplication> fallback;
    if (!QCoreApplication::instance())
        fallback = std::make_unique<QApplication>(argc, argv);

    // The settings file is named also when its store was never opened.
    const QString settings_file =
        settings_location.value_or(QtSettings::location_of(settings_app_name(profile_of(raw))));
    const PromptButton answer =
        Prompts::critical(nullptr, QStringLiteral("Startup error"),
                          startup_error_text(failure_message(failure), settings_file,
                                             profile_data_file(profile_of(raw))),
                          PromptButton::RestoreDefaults | PromptButton::Close);
    if (answer == PromptButton::RestoreDefaults) {
        try {
            // The profile the process was started with, also when its store was never opened.
            QtSettings::Platform platform;
            platform.keyring = options.keyring;
            auto settings = make_emitter<QtSettings>(settings_app_name(profile_of(raw)), platform);
            // The data file may be what failed: the next start opens the default one.
            settings->clear_keeping(S::KEPT_BY_STARTUP_RESTORE);
        } catch (const ExitRequest&) {
            // The keyring question was answered with Abort: nothing is reset.
        } catch (const std::exception& error) {
            logger().error(QStringLiteral("Could not restore the default settings\n") +
                           describe_exception(error).trace);
        }
        Prompts::information(nullptr, QStringLiteral("Startup error"),
                             QStringLiteral("To finish resetting its configuration, Larkwell will "
                                            "now close."));
    }
    logger().debug(QStringLiteral("Exiting"));
    return 2;
}

int run_startup(int& argc, char** argv, const std::function<int(Application&)>& body,
                const Application::Options& options) {
    std::optional<QString> settings_location;
    std::exception_ptr failure;
    try {
        // "--help" and "--version" only print. They are answered before the application object
        // exists: they need no display, and no settings, data file or log is opened for them.
        register_resource_bundle();
        if (const std::optional<QString> answer = print_only_answer(raw_arguments(argc, argv))) {
            const QByteArray text = answer->toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fflush(stdout);
            return 0;
        }
        Application app(argc, argv, options);
        settings_location = app.get_settings()->location();
        return body(app);
    } catch (const ExitRequest& request) {
        return request.code;
    } catch (...) {
        failure = std::current_exception();
    }
    return fatal_startup_error(argc, argv, settings_location, failure, options);
}

} // namespace lw
