// The reason dialog of void and interruption: its texts, how each button and key closes it, its
// subscription to completions, and the pomodoro it is bound to: Ok acts only while that very
// pomodoro still runs in that source, else the dialog is too late.

#include "lw/desktop/focus/interruption_dialog.h"

#include "lw/core/workitem_commands/timer_strategies.h"

#include "tests/core/timer/timer_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

Timestamp at(double seconds) {
    return day_at(seconds);
}

const QString TOO_LATE = QStringLiteral("Too late, the pomodoro has just finished.");

} // namespace

// Before each test the bench starts a pomodoro on "w1", and the dialog binds to what runs when it
// is constructed. A test then ends, replaces or leaves that pomodoro and presses a button. The
// dialog learns that it is too late in two ways: from a completion while it is subscribed, or from
// its own check when Ok is pressed. Many tests switch off the first way to prove the second.
class TestInterruptionDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;

    // open() shows the dialog and returns at once, so the test can go on acting on it. Showing it
    // is also what starts the subscription.
    std::unique_ptr<InterruptionDialog> open_dialog() {
        auto dialog = std::make_unique<InterruptionDialog>(nullptr, b->holder, "Confirmation",
                                                           "Are you sure?", "Reason (optional)");
        dialog->open();
        return dialog;
    }
    // Adds both counts the source reports. The bench may have handlers of its own, so tests
    // compare with an earlier count and not with a fixed number.
    qsizetype completion_handlers() const {
        const auto [first, last] = b->source->handler_count(events::AfterPomodoroComplete);
        return first + last;
    }
    static QPushButton* ok(InterruptionDialog& d) {
        return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    static QPushButton* cancel(InterruptionDialog& d) {
        return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    }
    static QLabel* warning(InterruptionDialog& d) { return d.findChild<QLabel*>("warning"); }
    // The warning, the disabled Ok button and the flag must agree. isVisibleTo() asks whether the
    // label would show along with its dialog, so it also works for a dialog that is not on the
    // screen.
    static bool shows_too_late(InterruptionDialog& d) {
        return warning(d)->isVisibleTo(&d) && !ok(d)->isEnabled() && d.is_too_late();
    }
    /// Runs the pomodoro of "w1" to the end of its rest: AfterPomodoroComplete.
    void complete_w1() {
        // 1500 seconds of work and 300 of rest end at 1800. One second more, 1801, is surely past
        // the end.
        b->run_until(at(1500 + 300 + 1));
        QVERIFY(b->timer_data()->is_idling());
    }

private Q_SLOTS:
    void init() {
        b = std::make_unique<TimerBench>();
        b->new_source();
        b->plan();
        b->start("w1");
        // Runs the handlers left from starting the pomodoro, so they cannot mix with what a test
        // causes later.
        b->queue.run_all();
    }
    void cleanup() { b.reset(); }

    void the_dialog_shows_the_callers_texts() {
        InterruptionDialog d(nullptr, b->holder, "Interruption",
                             "It won't pause or void your current pomodoro, only\nrecord this",
                             "What happened (optional)");
        QCOMPARE(d.windowTitle(), "Interruption");
        QVERIFY(d.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
        // The warning is a label as well, so the labels are searched for the one with the caller's
        // text, line break included.
        bool label_found = false;
        for (auto* label : d.findChildren<QLabel*>())
            label_found |=
                label->text() == "It won't pause or void your current pomodoro, only\nrecord this";
        QVERIFY(label_found);
        QCOMPARE(d.findChild<QLineEdit*>()->placeholderText(), "What happened (optional)");
        QCOMPARE(warning(d)->text(), TOO_LATE);
        QVERIFY(!warning(d)->isVisibleTo(&d));
        QCOMPARE(d.get_reason(), "");
        QCOMPARE(d.get_workitem_uid(), "w1");
        QCOMPARE(d.get_source(), b->source);
    }

    void ok_accepts_with_the_reason_as_typed_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a reason") << "Phone call";
        QTest::newRow("nothing") << "";
        QTest::newRow("blanks") << "   ";
    }
    void ok_accepts_with_the_reason_as_typed() {
        QFETCH(QString, typed);
        // Counted before the dialog opens. The count must be one higher while it is open and back
        // at this value after it closes.
        const qsizetype before = completion_handlers();
        LogCapture logs;
        auto d = open_dialog();
        QCOMPARE(completion_handlers(), before + 1);
        d->findChild<QLineEdit*>()->setText(typed);
        // A value no row types, so an accept that never happened can be told from an empty reason.
        QString reason_at_accept = QStringLiteral("<none>");
        connect(d.get(), &QDialog::accepted, this, [&] { reason_at_accept = d->get_reason(); });
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        ok(*d)->click();
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(reason_at_accept, typed);
        QVERIFY(!d->isVisible());
        QCOMPARE(completion_handlers(), before);
        // The order is part of the check: the dialog subscribes on opening, logs the role of the
        // button, and unsubscribes last. The capture starts before open_dialog() so as to hold the
        // first line.
        QCOMPARE(logs.lines().filter("lw.desktop.interruption_dialog"),
                 (QStringList{
                     "DEBUG lw.desktop.interruption_dialog: Subscribed to AfterPomodoroComplete",
                     "DEBUG lw.desktop.interruption_dialog: Closing Interruption dialog with role "
                     "AcceptRole",
                     "DEBUG lw.desktop.interruption_dialog: Unsubscribed from "
                     "AfterPomodoroComplete"}));
    }

    void every_other_way_out_rejects_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close button") << 2;
    }
    void every_other_way_out_rejects() {
        QFETCH(int, way);
        const qsizetype before = completion_handlers();
        auto d = open_dialog();
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        QSignalSpy rejected(d.get(), &QDialog::rejected);
        // Each way must reject exactly once and end the subscription, whether or not a button was
        // involved.
        if (way == 0)
            cancel(*d)->click();
        else if (way == 1)
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else
            d->close();
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!d->isVisible());
        QCOMPARE(completion_handlers(), before);
    }

    void a_completion_while_open_makes_it_too_late() {
        auto d = open_dialog();
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        complete_w1();
        QVERIFY(shows_too_late(*d));
        ok(*d)->click(); // disabled: nothing
        // Return in the field would normally press the default button. With Ok disabled it must
        // neither accept nor close the dialog.
        QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Return);
        QCOMPARE(accepted.size(), 0);
        QVERIFY(d->isVisible());
        QVERIFY(cancel(*d)->isEnabled() && d->findChild<QLineEdit*>()->isEnabled());

        // A second completion changes nothing further.
        b->start("w1");
        // The second pomodoro starts at 1801 and needs 1800 seconds, so it ends at 3601. The clock
        // runs to 3602.
        b->run_until(at(2 * (1500 + 300 + 1)));
        QVERIFY(shows_too_late(*d));

        cancel(*d)->click();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(!d->isVisible());
    }

    void a_void_while_open_shows_nothing_until_ok_which_is_then_too_late() {
        auto d = open_dialog();
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        b->source->execute<StopTimerStrategy>({}); // voids the normal pomodoro
        b->queue.run_all();
        // Voiding does not bring the completion the dialog listens for, so it still looks usable.
        // The check on Ok has to find out.
        QVERIFY(!warning(*d)->isVisibleTo(d.get()));
        QVERIFY(ok(*d)->isEnabled());
        ok(*d)->click();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(shows_too_late(*d));
        QVERIFY(d->isVisible());
    }

    void a_newer_pomodoro_on_the_same_item_is_not_the_dialogs_pomodoro_data() {
        QTest::addColumn<bool>("same_pomodoro");
        // The voided pomodoro is startable again: the same uid, a later start.
        QTest::newRow("voided and restarted") << true;
        QTest::newRow("completed, the next one started") << false;
    }
    void a_newer_pomodoro_on_the_same_item_is_not_the_dialogs_pomodoro() {
        QFETCH(bool, same_pomodoro);
        const QString first_uid = b->pomodoro("w1", 0)->get_uid();
        auto d = open_dialog();
        d->hide(); // the parent window was minimised: the subscription has ended
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        if (same_pomodoro) {
            // Moves the clock from the first start to second 60. Without this the restarted
            // pomodoro would have the same uid and the same start, and nothing would tell the two
            // apart.
            b->clock.set(at(60));
            b->source->execute<StopTimerStrategy>({});
            b->queue.run_all();
        } else {
            complete_w1();
        }
        b->start("w1");
        b->queue.run_all();
        // Confirms that each row set up its case. In the first the uid is equal, so a check of the
        // uid alone would wrongly accept.
        QCOMPARE(b->timer_data()->get_running_pomodoro()->get_uid() == first_uid, same_pomodoro);
        d->show();
        QVERIFY(!warning(*d)->isVisibleTo(d.get())); // no subscription renewed
        ok(*d)->click();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(shows_too_late(*d));
    }

    void a_replaced_source_makes_it_too_late() {
        auto d = open_dialog();
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        // Holding the old source keeps its address in use, so the comparison with the new one is
        // meaningful.
        const SourcePtr old = b->source;
        b->new_source();
        QVERIFY(old != b->source);
        ok(*d)->click();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(shows_too_late(*d));
    }

    void a_dialog_opened_while_nothing_runs_is_too_late_on_ok() {
        b->source->execute<StopTimerStrategy>({});
        b->queue.run_all();
        auto d = open_dialog();
        // Bound to nothing, the dialog has an empty uid. Nothing runs in the source either, but
        // that must not count as a match when Ok is pressed.
        QCOMPARE(d->get_workitem_uid(), "");
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        ok(*d)->click();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(shows_too_late(*d));
    }

    void a_completion_after_closing_has_no_effect() {
        auto d = open_dialog();
        cancel(*d)->click();
        // Closing ended the subscription, so this completion leaves the warning hidden and Ok
        // enabled.
        complete_w1();
        QVERIFY(!warning(*d)->isVisibleTo(d.get()));
        QVERIFY(ok(*d)->isEnabled());
    }

    void a_dialog_hidden_and_shown_again_no_longer_hears_completions() {
        auto d = open_dialog();
        d->hide();
        // Showing the dialog again does not subscribe again, so the completion below goes unheard.
        d->show();
        complete_w1();
        QVERIFY(!warning(*d)->isVisibleTo(d.get()));
    }

    void a_posted_completion_for_a_deleted_dialog_is_dropped() {
        auto* d = new InterruptionDialog(nullptr, b->holder, "Confirmation", "Sure?", "Reason");
        d->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<InterruptionDialog> guard(d);
        d->open();
        // The ring that ends the rest runs; its handler calls wait in the queue; the dialog
        // goes first.
        b->run_until(at(1500 + 299));
        QVERIFY(b->timer_data()->is_resting() && b->transition->is_armed());
        b->clock.set(at(1801));
        b->transition->fire(); // AfterPomodoroComplete is queued for the dialog
        QVERIFY(b->queue.pending() > 0);
        d->close();
        // Deletion on close is only posted, and no event loop runs here, so the deletion is
        // carried out explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        b->queue.run_all(); // must not reach the deleted dialog (the sanitizer would tell)
    }

    void accepting_a_dialog_deleted_on_close_reads_the_reason_first() {
        auto* d = new InterruptionDialog(nullptr, b->holder, "Confirmation", "Sure?", "Reason");
        d->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<InterruptionDialog> guard(d);
        d->open();
        d->findChild<QLineEdit*>()->setText("Door");
        QString reason;
        // Reads the field inside the signal, while the dialog still exists. After the posted
        // deletion there would be nothing left to read.
        connect(d, &QDialog::accepted, this, [&] { reason = d->get_reason(); });
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(reason, "Door");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
    }

    void ask_reason_answers_once_and_deletes_its_dialog_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Ok") << true;
        QTest::newRow("Cancel") << false;
    }
    void ask_reason_answers_once_and_deletes_its_dialog() {
        QFETCH(bool, accept);
        QList<ReasonAnswer> answers;
        QWidget parent;
        // The dialog is created as a child of `parent`, which is how the test finds it. The
        // answers are collected in a list so that a second call would be noticed.
        ask_reason(&parent, b->holder, {"Interruption", "What?", "Reason"},
                   [&](const ReasonAnswer& a) { answers << a; });
        QPointer<InterruptionDialog> d = parent.findChild<InterruptionDialog*>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), "Interruption");
        QVERIFY(d->isVisible());
        d->findChild<QLineEdit*>()->setText("Door");
        (accept ? ok(*d) : cancel(*d))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d);
        // Cancel gives no answer at all, not an empty one. After Ok the answer still holds its
        // reason, source and uid although the dialog is gone.
        QCOMPARE(answers.size(), accept ? 1 : 0);
        if (accept) {
            QCOMPARE(answers[0].reason, "Door");
            QCOMPARE(answers[0].source, b->source);
            QCOMPARE(answers[0].workitem_uid, "w1");
        }
    }
};

QTEST_MAIN(TestInterruptionDialog)
#include "tst_interruption_dialog.moc"
