/*
 * Checks that invoke_in_main_thread, post_to_main_thread and run_guarded put work off instead of
 * doing it in the caller: a call posted from the GUI thread or from a worker waits in the queue
 * until the GUI thread delivers its posted events. The tests post something, deliver the queue by
 * hand with run_posted(), and then look at what the posted lambdas left in local variables.
 * Failures go to the global exception handler, which init() points at _failures and cleanup() puts
 * back as it was.
 */
#include "lw/core/base/errors.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_invoker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace lw;

namespace {

struct CoreOwner : Anchored {};
struct QtOwner : QObject {};

} // namespace

class TestQtInvoker : public QObject {
    Q_OBJECT

    QStringList _failures;
    // Holds what set_exception_handler() returned in init(). It has to be put back after the test,
    // because the handler installed there captures this object.
    ExceptionHandler _previous;

    // Delivers the queued events of the calling thread without starting an event loop, so a test
    // decides at which point its posted calls run.
    static void run_posted() { QCoreApplication::sendPostedEvents(); }

    // Two calls posted for each kind of deferred call; the owner of one is destroyed before
    // delivery, the other's owner lives on.
    template <class Owner> void run_calls_for_a_dead_owner_are_dropped() {
        int posted_dead = 0, posted_live = 0, handler_dead = 0, handler_live = 0;
        auto dead = std::make_unique<Owner>();
        Owner live;
        post_to_main_thread(dead.get(), [&] { ++posted_dead; });
        post_to_main_thread(&live, [&] { ++posted_live; });
        invoke_in_main_thread(Handler::method(dead.get(), QStringLiteral("h"),
                                              [&](const Params&) { ++handler_dead; }));
        invoke_in_main_thread(
            Handler::method(&live, QStringLiteral("h"), [&](const Params&) { ++handler_live; }));
        // The owner has to go after the posting and before the delivery. The live owner's counters
        // must still reach 1, which shows that calls are dropped for one owner and not for the
        // whole queue.
        dead.reset();
        run_posted();
        QCOMPARE(posted_dead, 0);
        QCOMPARE(handler_dead, 0);
        QCOMPARE(posted_live, 1);
        QCOMPARE(handler_live, 1);
    }

private Q_SLOTS:
    void init() {
        _failures.clear();
        _previous = set_exception_handler(
            [this](const std::exception& e) { _failures << QString::fromUtf8(e.what()); });
    }
    void cleanup() { set_exception_handler(_previous); }

    void runs_later_on_the_gui_thread() {
        bool ran = false;
        invoke_in_main_thread(Handler(QStringLiteral("fn"), [&](const Params&) { ran = true; }));
        QVERIFY(!ran);
        run_posted();
        QVERIFY(ran);
    }

    void a_call_from_a_worker_runs_on_the_gui_thread() {
        QThread* ran_on = nullptr;
        std::thread worker([&] {
            invoke_in_main_thread(Handler(
                QStringLiteral("fn"), [&](const Params&) { ran_on = QThread::currentThread(); }));
        });
        worker.join();
        // The worker has ended here, so a call made directly in it would already have set the
        // pointer. The join also orders the worker's work before this read.
        QVERIFY(!ran_on);
        run_posted();
        QCOMPARE(ran_on, QCoreApplication::instance()->thread());
    }

    void calls_run_in_posting_order_across_threads() {
        QStringList order;
        auto post = [&order](const QString& name) {
            invoke_in_main_thread(Handler(name, [&order, name](const Params&) { order << name; }));
        };
        post(QStringLiteral("gui 1"));
        std::thread worker([&] { post(QStringLiteral("worker")); });
        // Joining before the next post fixes the posting order; without it, "worker" and "gui 2"
        // could be queued either way round.
        worker.join();
        post(QStringLiteral("gui 2"));
        run_posted();
        QCOMPARE(order, (QStringList{"gui 1", "worker", "gui 2"}));
    }

    void named_arguments_reach_the_call_unchanged() {
        // The sentinel proves that the handler ran: had it not been called, the map would still
        // hold this entry and the check for emptiness would fail.
        Params seen{{"sentinel", true}};
        invoke_in_main_thread(Handler(QStringLiteral("fn"), [&](const Params& p) { seen = p; }));
        run_posted();
        QVERIFY(seen.is_empty());

        Params kwargs{{"ex", QStringLiteral("boom")}, {"is_seekable", true}};
        invoke_in_main_thread(Handler(QStringLiteral("fn"), [&](const Params& p) { seen = p; }),
                              kwargs);
        // Changes the caller's map between posting and delivery. The handler must still see
        // "boom", so the arguments are those of the moment of posting.
        kwargs.set(QStringLiteral("ex"), QStringLiteral("changed after posting"));
        run_posted();
        QCOMPARE(seen.keys(), (QStringList{"ex", "is_seekable"}));
        QCOMPARE(seen.at(u"ex").to_string(), QStringLiteral("boom"));
        QCOMPARE(seen.at(u"is_seekable").to_bool(), true);
    }

    void a_failure_reaches_the_global_handler_and_later_calls_run() {
        bool later = false;
        invoke_in_main_thread(Handler(QStringLiteral("fails"), [](const Params&) {
            throw ValueError(QStringLiteral("bad value"));
        }));
        post_to_main_thread([&] { later = true; });
        run_posted();
        QCOMPARE(_failures, QStringList{"bad value"});
        QVERIFY(later);
    }

    void a_failure_on_a_worker_is_reported_on_the_gui_thread() {
        QThread* reported_on = nullptr;
        // Takes the place of the recording handler from init(). The value in _previous is left
        // alone, so cleanup() still restores the handler from before the test.
        set_exception_handler(
            [&](const std::exception&) { reported_on = QThread::currentThread(); });
        std::thread worker(
            [] { run_guarded([] { throw ValueError(QStringLiteral("no such value")); }); });
        worker.join();
        QVERIFY(!reported_on);
        run_posted();
        QCOMPARE(reported_on, QCoreApplication::instance()->thread());
    }

    void calls_for_a_destroyed_core_owner_are_dropped() {
        run_calls_for_a_dead_owner_are_dropped<CoreOwner>();
    }
    void calls_for_a_destroyed_qobject_are_dropped() {
        run_calls_for_a_dead_owner_are_dropped<QtOwner>();
    }

    void a_call_posted_during_a_nested_loop_runs_inside_it() {
        QStringList order;
        post_to_main_thread([&] {
            QEventLoop modal; // stands for a modal dialog's loop
            post_to_main_thread([&] {
                order << QStringLiteral("second");
                modal.quit();
            });
            // The inner call is already queued when this loop starts. The loop ends when that call
            // runs and quits it, so "second" is recorded before the outer call goes on.
            modal.exec();
            order << QStringLiteral("first returns");
        });
        run_posted();
        QCOMPARE(order, (QStringList{"second", "first returns"}));
    }
};

QTEST_GUILESS_MAIN(TestQtInvoker)
#include "tst_qt_invoker.moc"
