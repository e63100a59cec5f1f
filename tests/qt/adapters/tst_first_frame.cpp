// Work put off until a window's first frame: after the first expose and its paint, on the next
// turn of the event loop; on the next turn for a window that is not shown or is exposed already;
// after the patience for one that is shown but never exposed; never for a window that is gone.
// Work put off until the event loop would wait: after what was queued before it, once, and never
// for an owner that is gone.

#include "lw/qt/adapters/first_frame.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace lw;

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

/// Runs an event loop as the program's, one that waits when there is nothing to do, for `ms`.
void run_waiting_loop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestFirstFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runs_after_the_first_paint() {
        PaintCounter window;
        window.resize(200, 100);
        window.show();
        int paints_seen = -1;
        after_first_frame(&window, [&] { paints_seen = window.paints; });
        QCOMPARE(paints_seen, -1); // never at once
        QTRY_VERIFY(paints_seen >= 0);
        QVERIFY(paints_seen >= 1);
    }

    void a_hidden_window_runs_it_on_the_next_turn() {
        QWidget window;
        bool ran = false;
        after_first_frame(&window, [&] { ran = true; });
        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
    }

    void a_window_exposed_already_does_not_wait_for_the_patience() {
        PaintCounter window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool ran = false;
        after_first_frame(&window, [&] { ran = true; }, 60000);
        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
    }

    void a_window_never_exposed_runs_it_after_the_patience() {
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        bool ran = false;
        after_first_frame(&window, [&] { ran = true; }, 50);
        QTest::qWait(10);
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void runs_once() {
        PaintCounter window;
        window.show();
        int runs = 0;
        after_first_frame(&window, [&] { ++runs; }, 20);
        QTRY_COMPARE(runs, 1);
        window.hide();
        window.show();
        QTest::qWait(60);
        QCOMPARE(runs, 1);
    }

    void nothing_runs_for_a_window_that_is_gone() {
        auto window = std::make_unique<QWidget>();
        window->show();
        bool ran = false;
        after_first_frame(window.get(), [&] { ran = true; }, 20);
        window.reset();
        QTest::qWait(60);
        QVERIFY(!ran);
    }

    void idle_work_runs_after_the_queued_calls_once() {
        QObject owner;
        QStringList order;
        on_idle_turn(&owner, [&] { order << QStringLiteral("idle"); });
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(
                &owner, [&order, i] { order << QString::number(i); }, Qt::QueuedConnection);
        // Running what is queued, without waiting, is no idle turn.
        QCoreApplication::processEvents();
        QCOMPARE(order, QStringList({"0", "1", "2"}));
        run_waiting_loop(50);
        QCOMPARE(order, QStringList({"0", "1", "2", "idle"}));
        run_waiting_loop(20);
        QCOMPARE(order.size(), 4);
    }

    void no_idle_work_for_an_owner_that_is_gone() {
        auto owner = std::make_unique<QObject>();
        bool ran = false;
        on_idle_turn(owner.get(), [&] { ran = true; });
        owner.reset();
        run_waiting_loop(20);
        QVERIFY(!ran);
    }
};

QTEST_MAIN(TestFirstFrame)
#include "tst_first_frame.moc"
