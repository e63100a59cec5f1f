// The tasks the self-test mode runs on: a pause lets posted calls and timers through, an error
// thrown inside an awaited task reaches the awaiting one, and a task started from a timer slot
// without being awaited runs to its end on a later turn of the event loop.

#include "lw/e2e/task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

lw::Task<int> failing_after_a_pause() {
    co_await lw::pause(5ms);
    throw std::runtime_error("broken step");
}

lw::Task<QString> catching(lw::Task<int> inner) {
    try {
        co_await std::move(inner);
    } catch (const std::runtime_error& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class TestTask : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_pause_lets_posted_calls_run() {
        bool posted_ran = false;
        bool ran_before_resume = false;
        bool task_done = false;
        // (the Qt Test checks return from the function, which a coroutine cannot)
        auto task = [&]() -> lw::Task<> {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { posted_ran = true; }, Qt::QueuedConnection);
            co_await lw::pause(20ms);
            ran_before_resume = posted_ran;
            task_done = true;
        };
        auto running = task();
        QTRY_VERIFY(task_done);
        QVERIFY(ran_before_resume);
    }

    void an_error_reaches_the_awaiting_task() {
        QString caught;
        auto outer = [&]() -> lw::Task<> { caught = co_await catching(failing_after_a_pause()); };
        auto running = outer();
        QTRY_COMPARE(caught, QStringLiteral("broken step"));
    }

    void a_task_started_from_a_timer_slot_runs_later() {
        int steps = 0;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            [](int& s) -> lw::Task<> {
                ++s;
                co_await lw::pause(5ms);
                ++s;
            }(steps);
        });
        timer.start(0);
        QTRY_COMPARE(steps, 2);
    }
};

QTEST_GUILESS_MAIN(TestTask)
#include "tst_task.moc"
