#include "lw/qt/adapters/qt_timer.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <limits>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.qt_timer"));
    return log;
}

QString thread_id() {
    return QString::number(quintptr(QThread::currentThreadId()));
}

/// Whole milliseconds, the fraction dropped toward zero; out-of-range delays are clamped
/// instead of overflowing the conversion.
int whole_ms(double ms) {
    if (!(ms > 0))
        return 0;
    if (ms >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(ms);
}

// States the order of a cross-thread post and its delivery for the thread sanitizer, which
// cannot see the locks of Qt's event queue.
std::atomic<quint64> s_handoff{0};

class StartEvent : public QEvent {
public:
    explicit StartEvent(double ms) : QEvent(QEvent::User), ms(ms) {}
    double ms;
};

} // namespace

void QExtendedTimer::schedule_start(double ms) {
    LW_DEBUG(logger(),
             QStringLiteral("QExtendedTimer - scheduling, %1, %2").arg(thread_id(), objectName()));
    auto* event = new StartEvent(ms);
    s_handoff.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
}

void QExtendedTimer::customEvent(QEvent* event) {
    s_handoff.load(std::memory_order_acquire);
    if (event->type() != QEvent::User)
        return QTimer::customEvent(event);
    LW_DEBUG(logger(),
             QStringLiteral("QExtendedTimer - customEvent, %1, %2").arg(thread_id(), objectName()));
    start(whole_ms(static_cast<StartEvent*>(event)->ms));
}

QtTimer::QtTimer(const QString& name, QObject* parent)
    : _name(name), _timer(new QExtendedTimer(parent)) {
    logger().debug(QStringLiteral("Creating timer ") + name);
    _timer->setObjectName(name);
    QObject::connect(_timer.data(), &QTimer::timeout, _timer.data(), [this] { _call(); });
}

QtTimer::~QtTimer() {
    if (!_timer)
        return;
    _timer->stop();
    _timer->disconnect();
    // A timer released by its own callback is still inside the Qt timer's signal.
    if (_in_call)
        _timer->deleteLater();
    else
        delete _timer.data();
}

void QtTimer::schedule(double ms, Callback callback, std::optional<Params> params, bool once) {
    _callback = std::move(callback);
    _params = std::move(params);
    _once = once;
    // A hold replaced here is released when this call ends, never in the middle of it.
    auto previous = std::move(_self_hold);
    if (once)
        _self_hold = weak_from_this().lock();
    if (_timer)
        _timer->start(whole_ms(ms));
}

void QtTimer::cancel() {
    // Released at the end of this call, so a timer kept only by itself may go away here.
    auto hold = std::move(_self_hold);
    if (_timer)
        _timer->stop();
}

void QtTimer::_call() {
    // Keeps a self-held timer alive through its own callback; released when this call ends.
    auto hold = std::move(_self_hold);
    _in_call = true;
    if (_once)
        _timer->stop();
    if (logger().is_debug_enabled())
        logger().debug(QStringLiteral("QtTimer - callback, %1, %2").arg(thread_id(), _name));
    // Copies, so that a callback that schedules this timer again does not pull its own
    // function object out from under itself.
    const auto callback = _callback;
    const auto params = _params;
    const AnchorRef self = anchor().ref();
    run_guarded([&] { callback(params, Clock::current().now()); });
    if (self.is_ended()) // the callback released the last reference to this timer
        return;
    hold.reset(); // may release this timer, which then leaves its Qt timer to the event loop
    if (self.is_ended())
        return;
    _in_call = false;
}

} // namespace lw
