#include "lw/qt/adapters/exception_handler.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/settings/settings_values.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"

#include <QApplication>
#include <QMutex>
#include <QThread>
#include <QWidget>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.exception_handler"));
    return log;
}

QMutex& handler_mutex() {
    static QMutex mutex;
    return mutex;
}

ExceptionHandler& installed_handler() {
    static ExceptionHandler handler;
    return handler;
}

void default_handler(const std::exception& error) {
    const auto* lw_error = dynamic_cast<const Error*>(&error);
    const QString message = lw_error ? lw_error->message() : QString::fromUtf8(error.what());
    logger().error(
        QStringLiteral("Unhandled failure: %1: %2").arg(exception_type_name(error), message));
}

bool on_gui_thread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

/// What to do about a file that the system refused, whichever file it is.
const QString kFileAdvice = QStringLiteral(
    "Check that the file is where it should be, that it is a regular file that Larkwell may read "
    "and write, and that its disk is neither full nor read-only; then try again.");

/// States of the data or of the machine that the user can end are not faults: the box says what
/// happened and what to do, without the bug report. The failure may come from inside another
/// component's work (a commit of an editor, a model's handler): the box is posted
/// (`Prompts::post_notice`). True when `error` was one:
/// - a change refused while the data file cannot be decrypted, one that the data file could not
///   take (a full disk), and every change refused after that: "Change not saved" (the refusal
///   names the data file and the cause);
/// - a data file that could not be read or made when the source started, and every change
///   refused after that: "Cannot use the data file" (the message names the file, the cause and
///   what to do);
/// - a stored setting that cannot be used where it is read: "Setting cannot be used" (the message
///   names the setting and what to do);
/// - any other refusal of the file system (an `IoError`, which carries the system's cause for a
///   file): "Cannot use the file", with what to do.
bool told_as_a_condition(const std::exception& error) {
    const Error* refused = dynamic_cast<const ChangesRefusedError*>(&error);
    if (!refused)
        refused = dynamic_cast<const UnwrittenChangeError*>(&error);
    if (!refused)
        refused = dynamic_cast<const LogUnwritableError*>(&error);
    if (refused) {
        logger().warning(QStringLiteral("A change was not saved: ") + refused->message());
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Change not saved"),
                             QStringLiteral("Your change was not saved.\n\n") + refused->message());
        return true;
    }
    if (const auto* unavailable = dynamic_cast<const LogUnavailableError*>(&error)) {
        logger().warning(QStringLiteral("The data file cannot be used: ") + unavailable->message());
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Cannot use the data file"),
                             unavailable->message());
        return true;
    }
    if (const auto* setting = dynamic_cast<const SettingValueError*>(&error)) {
        logger().warning(QStringLiteral("A setting could not be used: ") + setting->message());
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Setting cannot be used"),
                             setting->message());
        return true;
    }
    if (const auto* refusal = dynamic_cast<const IoError*>(&error)) {
        logger().warning(QStringLiteral("A file could not be used: ") + refusal->message());
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Cannot use the file"),
                             text::as_sentence(refusal->message()) + QStringLiteral("\n\n") +
                                 kFileAdvice);
        return true;
    }
    return false;
}

void deliver(const std::exception_ptr& error) {
    ExceptionHandler handler;
    {
        QMutexLocker lock(&handler_mutex());
        handler = installed_handler();
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        try {
            if (told_as_a_condition(e))
                return;
            handler ? handler(e) : default_handler(e);
        } catch (const std::exception& inner) {
            // A handler that fails must not take the event loop down with it.
            default_handler(inner);
        }
    } catch (...) {
        const Error unknown(QStringLiteral("Unknown failure"));
        handler ? handler(unknown) : default_handler(unknown);
    }
}

} // namespace

ExceptionHandler set_exception_handler(ExceptionHandler handler) {
    QMutexLocker lock(&handler_mutex());
    return std::exchange(installed_handler(), std::move(handler));
}

void report_exception(std::exception_ptr error) {
    if (on_gui_thread()) {
        deliver(error);
        return;
    }
    post_to_main_thread([error] { deliver(error); });
}

} // namespace lw
