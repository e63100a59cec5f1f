/*
 * Exercises a QtTimer through scheduling, expiry, cancelling, rescheduling from its own callback,
 * throwing callbacks and early destruction. Most tests call schedule(), push a timer event into
 * the underlying Qt timer with expire(), then compare the recorded calls and the active state.
 * Timestamps come from a fake clock and callback exceptions land in a string list; init() installs
 * both hooks before each test function and cleanup() removes them afterwards. A few tests run the
 * real event loop or deliver posted events instead.
 */
#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimerEvent>
#include <QtTest>

#include <thread>

using namespace lw;

namespace {

/// Delivers one expiry of a running Qt timer at once, through Qt's own timer-event path, so
/// that no test waits for real time.
void expire(QtTimer& timer) {
    // A failed check returns only from this helper: the test is marked as failed, but its
    // remaining lines still run.
    QVERIFY2(timer.is_active(), "the timer is not running");
    // QTimer ignores events that carry another id, so the id is read from the running timer at
    // each expiry.
    QTimerEvent event(timer.qt_timer()->timerId());
    // sendEvent() is synchronous, so the callback has finished when expire() returns.
    QCoreApplication::sendEvent(timer.qt_timer(), &event);
}

// One recorded callback invocation; params stays empty when schedule() was given none.
struct Call {
    std::optional<Params> params;
    Timestamp when;
};

} // namespace

class TestQtTimer : public QObject {
    Q_OBJECT

    FakeClock _clock{Timestamp::from_utc(2026, 3, 5, 9, 15)};
    // Declared after _clock, so it is destroyed first and never outlives the clock it refers to.
    std::unique_ptr<ClockOverride> _override;
    QStringList _failures;
    ExceptionHandler _previous;

private Q_SLOTS:
    void init() {
        _override = std::make_unique<ClockOverride>(_clock);
        _failures.clear();
        // The handler captures this, so cleanup() must put the previous one back before the
        // fixture goes away.
        _previous = set_exception_handler(
            [this](const std::exception& e) { _failures << QString::fromUtf8(e.what()); });
    }
    void cleanup() {
        set_exception_handler(_previous);
        _override.reset();
    }

    void the_qt_timer_carries_the_name() {
        QtTimer timer(QStringLiteral("Pomodoro Tick"));
        QCOMPARE(timer.qt_timer()->objectName(), QStringLiteral("Pomodoro Tick"));
        QVERIFY(!timer.is_active());
    }

    void a_one_shot_schedule_calls_once_with_params_and_utc_time() {
        QtTimer timer(QStringLiteral("Pomodoro Transition"));
        QList<Call> calls;
        const Params params{{"target_state", QStringLiteral("rest")}};
        timer.schedule(
            1500.9,
            [&](const std::optional<Params>& p, Timestamp when) {
                calls.append({p, when});
            },
            params, true);
        QCOMPARE(timer.qt_timer()->interval(), 1500);
        // The one-shot behaviour comes from the adapter, not from Qt's single-shot flag, hence the
        // separate check after expiry that the timer has stopped.
        QVERIFY(!timer.qt_timer()->isSingleShot());
        // Advancing the clock fires nothing by itself; it only moves 09:15:00 to 09:15:01.5, the
        // time the callback must report.
        _clock.advance(TimeSpan::from_microseconds(1'500'000));
        expire(timer);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].params, std::optional<Params>(params));
        QCOMPARE(calls[0].when, Timestamp::from_utc(2026, 3, 5, 9, 15, 1, 500'000));
        QVERIFY(!timer.is_active());
    }

    // Qt Test pairs this with the test of the same name without _data and runs that once per row.
    void out_of_range_delays_are_clamped_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<int>("interval");
        QTest::newRow("fraction dropped") << 1500.7 << 1500;
        QTest::newRow("negative") << -5.0 << 0;
        // 1e12 does not fit in an int, whose maximum is the expected interval.
        QTest::newRow("beyond the Qt range") << 1e12 << std::numeric_limits<int>::max();
    }
    void out_of_range_delays_are_clamped() {
        QFETCH(double, ms);
        QFETCH(int, interval);
        QtTimer timer(QStringLiteral("t"));
        timer.schedule(ms, [](const auto&, Timestamp) {});
        QCOMPARE(timer.qt_timer()->interval(), interval);
        timer.cancel();
    }

    void a_repeating_schedule_calls_until_cancelled() {
        QtTimer timer(QStringLiteral("Pomodoro Tick"));
        QList<Call> calls;
        // Leaving out the last two arguments gives a repeating timer without params.
        timer.schedule(1000, [&](const std::optional<Params>& p, Timestamp w) {
            calls.append({p, w});
        });
        expire(timer);
        expire(timer);
        QCOMPARE(calls.size(), 2);
        QVERIFY(!calls[0].params.has_value());
        QVERIFY(timer.is_active());
        timer.cancel();
        QVERIFY(!timer.is_active());
    }

    void a_new_schedule_replaces_the_running_one() {
        QtTimer timer(QStringLiteral("t"));
        int first = 0;
        int second = 0;
        timer.schedule(1000, [&](const auto&, Timestamp) { ++first; });
        timer.schedule(250, [&](const auto&, Timestamp) { ++second; });
        QCOMPARE(timer.qt_timer()->interval(), 250);
        expire(timer);
        // The single expiry must reach only the newer callback, so the first counter stays at 0.
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
    }

    void cancel_when_idle_does_nothing() {
        QtTimer timer(QStringLiteral("t"));
        timer.cancel();
        timer.cancel();
        int calls = 0;
        timer.schedule(
            10, [&](const auto&, Timestamp) { ++calls; }, std::nullopt, true);
        expire(timer);
        QCOMPARE(calls, 1);
    }

    void a_one_shot_callback_may_schedule_its_timer_again() {
        QtTimer timer(QStringLiteral("Midnight check"));
        int calls = 0;
        // A named callback object lets the lambda refer to itself; it is captured by reference and
        // must outlive every expiry.
        AbstractTimer::Callback again = [&](const auto&, Timestamp) {
            if (++calls == 1)
                timer.schedule(20, again, std::nullopt, true);
        };
        timer.schedule(10, again, std::nullopt, true);
        expire(timer);
        // Stopping a one-shot timer must not undo a schedule made inside its callback: after the
        // first expiry the 20 ms run is still active, and the second call ends it.
        QVERIFY(timer.is_active());
        QCOMPARE(timer.qt_timer()->interval(), 20);
        expire(timer);
        QCOMPARE(calls, 2);
        QVERIFY(!timer.is_active());
    }

    void a_repeating_callback_may_cancel_its_timer() {
        QtTimer timer(QStringLiteral("t"));
        int calls = 0;
        timer.schedule(10, [&](const auto&, Timestamp) {
            ++calls;
            timer.cancel();
        });
        expire(timer);
        QCOMPARE(calls, 1);
        QVERIFY(!timer.is_active());
    }

    void a_failing_callback_reaches_the_global_handler() {
        QtTimer repeating(QStringLiteral("repeating"));
        repeating.schedule(
            10, [](const auto&, Timestamp) { throw ValueError(QStringLiteral("tick failed")); });
        expire(repeating);
        QCOMPARE(_failures, QStringList{"tick failed"});
        // An exception does not stop a repeating timer, while the one-shot timer below ends even
        // though its callback throws.
        QVERIFY(repeating.is_active());

        QtTimer once(QStringLiteral("once"));
        once.schedule(
            10, [](const auto&, Timestamp) { throw ValueError(QStringLiteral("ring failed")); },
            std::nullopt, true);
        expire(once);
        QCOMPARE(_failures.last(), QStringLiteral("ring failed"));
        QVERIFY(!once.is_active());
    }

    void a_dropped_one_shot_timer_still_calls_back_once() {
        int calls = 0;
        // QPointer observes without owning and turns null once the Qt timer is deleted.
        QPointer<QExtendedTimer> qt_timer;
        {
            auto timer = std::make_shared<QtTimer>(QStringLiteral("Upgrade checker"));
            timer->schedule(
                0, [&](const auto&, Timestamp) { ++calls; }, std::nullopt, true);
            qt_timer = timer->qt_timer();
        }
        // The last shared_ptr is gone here, yet the Qt timer lives on to deliver its pending call.
        QVERIFY(qt_timer);
        // A zero interval fires at the next pass of the event loop: no real time passes.
        QTRY_COMPARE(calls, 1);
        // Deferred deletions are requested explicitly, since the nested event processing above
        // need not carry them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!qt_timer); // released after its call
    }

    void a_real_zero_interval_timer_fires_through_the_event_loop() {
        QtTimer timer(QStringLiteral("t"));
        int calls = 0;
        timer.schedule(
            0.7, [&](const auto&, Timestamp) { ++calls; }, std::nullopt, true);
        // The fraction is dropped, so 0.7 becomes 0 and the event loop fires the timer without
        // expire().
        QCOMPARE(timer.qt_timer()->interval(), 0);
        QTRY_COMPARE(calls, 1);
    }

    void the_posted_start_starts_on_the_timer_thread() {
        QtTimer timer(QStringLiteral("t"));
        // Joining at once keeps the captured reference valid and ensures the request is posted
        // before the checks.
        std::thread worker([&] { timer.qt_timer()->schedule_start(1234.5); });
        worker.join();
        QVERIFY(!timer.is_active());
        // The start takes effect only when this thread delivers the posted event; until then the
        // timer is idle.
        QCoreApplication::sendPostedEvents(timer.qt_timer());
        QVERIFY(timer.is_active());
        QCOMPARE(timer.qt_timer()->interval(), 1234);
    }
};

// Supplies a QCoreApplication without a GUI, which the event delivery in these tests needs.
QTEST_GUILESS_MAIN(TestQtTimer)
#include "tst_qt_timer.moc"
