#include "lw/qt/adapters/first_frame.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lw {
namespace {

/// Watches the window's first expose; a child of the window, so it goes with it.
class FirstFrameWatcher final : public QObject {
public:
    FirstFrameWatcher(QWidget* window, std::function<void()> work, int patience_ms)
        : QObject(window), _work(std::move(work)) {
        QWindow* handle = window->windowHandle();
        // Hidden, or exposed already (a platform that draws while showing): nothing to wait for.
        if (!window->isVisible() || !handle || handle->isExposed()) {
            run_soon();
            return;
        }
        _handle = handle;
        _handle->installEventFilter(this);
        QTimer::singleShot(patience_ms, this, [this] { run_soon(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _handle && event->type() == QEvent::Expose && _handle->isExposed())
            run_soon();
        return false;
    }

private:
    /// The frame is drawn while the expose is handled: the work waits for the loop's next turn.
    void run_soon() {
        if (_due)
            return;
        _due = true;
        if (_handle)
            _handle->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> work = std::move(_work);
            deleteLater();
            work();
        });
    }

    std::function<void()> _work;
    QPointer<QWindow> _handle; // a change of window flags replaces it
    bool _due = false;
};

} // namespace

void after_first_frame(QWidget* window, std::function<void()> work, int patience_ms) {
    new FirstFrameWatcher(window, std::move(work), patience_ms);
}

void on_idle_turn(QObject* context, std::function<void()> work) {
    // The loop announces that it is about to wait once it has run what was queued; the work
    // then runs on the turn after, so that the announcement's other listeners are not held up.
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, context,
        [context, work = std::move(work)] { QTimer::singleShot(0, context, work); },
        Qt::SingleShotConnection);
}

} // namespace lw
