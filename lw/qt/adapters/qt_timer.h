#pragma once

#include "lw/core/events/anchor.h"
#include "lw/core/timer/abstract_timer.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

namespace lw {

/// The Qt timer that `QtTimer` drives. It is never made single-shot; `schedule_start` starts it
/// from another thread by posting itself an event (kept for completeness; nothing uses it).
class QExtendedTimer : public QTimer {
    Q_OBJECT
public:
    explicit QExtendedTimer(QObject* parent = nullptr) : QTimer(parent) {}

    void schedule_start(double ms);

protected:
    void customEvent(QEvent* event) override;
};

/// The desktop `AbstractTimer`: a named wrapper around one Qt timer, living on the thread that
/// creates it (the GUI thread). Callbacks run from that thread's event loop; a failure of a
/// callback goes to the global exception handler and leaves the timer as the callback found it.
///
/// A timer created with `std::make_shared` and scheduled `once` keeps itself alive until that
/// call has run (or it is cancelled), so a creator may drop it right after `schedule`.
class QtTimer : public AbstractTimer,
                public Anchored,
                public std::enable_shared_from_this<QtTimer> {
public:
    explicit QtTimer(const QString& name, QObject* parent = nullptr);
    ~QtTimer() override;
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void schedule(double ms, Callback callback, std::optional<Params> params = std::nullopt,
                  bool once = false) override;
    void cancel() override;

    const QString& name() const { return _name; }
    /// The Qt timer (null when a Qt parent has already deleted it).
    QExtendedTimer* qt_timer() const { return _timer.data(); }
    bool is_active() const { return _timer && _timer->isActive(); }

private:
    void _call();

    QString _name;
    QPointer<QExtendedTimer> _timer;
    Callback _callback;
    std::optional<Params> _params;
    bool _once = false;
    bool _in_call = false;
    std::shared_ptr<QtTimer> _self_hold; // set while a one-shot call is pending, see above
};

} // namespace lw
