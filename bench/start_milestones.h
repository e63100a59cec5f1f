#pragma once

// What a started process reports to `bench_start`: one line "<milestone> <ns>" on standard
// output, the time read from the system-wide monotonic clock, which the parent reads too.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>

namespace lw::bench {

inline long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

inline void report_milestone(const char* name) {
    std::printf("%s %lld\n", name, monotonic_ns());
    std::fflush(stdout);
}

/// Reports "shown" once the top-level widget named `name` has been exposed and its first frame
/// drawn (the report runs on the next turn of the event loop, after the expose was handled);
/// then calls `after`.
class ShownReporter : public QObject {
public:
    ShownReporter(QString name, std::function<void()> after)
        : _name(std::move(name)), _after(std::move(after)) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (_done || event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !window->isExposed())
            return false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == window && widget->objectName() == _name) {
                _done = true;
                QTimer::singleShot(0, this, [this] {
                    report_milestone("shown");
                    if (_after)
                        _after();
                });
            }
        return false;
    }

private:
    QString _name;
    std::function<void()> _after;
    bool _done = false;
};

} // namespace lw::bench
