#include "lw/qt/adapters/exception_handler.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/qt/adapters/qt_invoker.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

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
