// The six focus actions: what each executes, its reason dialog, which timer it acts on, that a
// disabled action (a shortcut in the focus window) does nothing, and the mute toggle following
// the three sound settings.

#include "tests/qt/focus/focus_fixture.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace lw;
using namespace lw::test;

namespace {

// The tests use two moments after a start at 0 with 1500 seconds of work and 300 of rest: 1600 is
// inside the break, 1801 is one second after its end (1500 + 300 = 1800).
Timestamp at(double seconds) {
    return day_at(seconds);
}

// The five actions that are not checkable, in the order of their registration. The registration
// test compares against this order and appends the mute toggle, so a new or moved action has to be
// changed here too.
const QStringList PLAIN_ACTIONS{action_ids::focus::VOID_POMODORO, action_ids::focus::INTERRUPTION,
                                action_ids::focus::FINISH_TRACKING,
                                action_ids::focus::NEXT_POMODORO, action_ids::focus::COMPLETE_ITEM};

// Searches all descendants and wants the exact text, line breaks included. A label that merely
// contains `text` does not count.
bool has_label(QWidget& widget, const QString& text) {
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

} // namespace

// The tests drive the registered QActions as a menu or shortcut would, then compare the commands
// that reached the source. An action that the pane has disabled ignores trigger(), so tests aimed
// at a handler's own checks enable it by hand first.
class TestFocusActions : public QObject {
    Q_OBJECT

    std::unique_ptr<FocusBench> f;

private Q_SLOTS:
    // The bench registers the actions, but the "focus" domain gets its target in make_pane().
    // Without a pane the triggers below would have no widget to act on.
    void init() {
        f = std::make_unique<FocusBench>();
        f->make_pane("classic");
    }
    void cleanup() {
        // Exceptions from action handlers end up in `errors` instead of in the test, so they are
        // checked here. A test that expects one has to clear the list itself.
        if (f)
            QVERIFY2(f->errors.isEmpty(), qPrintable(f->errors.join("; ")));
        f.reset();
        // Objects released with deleteLater() wait for an event loop. They are deleted here so
        // that a leftover dialog cannot be found by the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void the_actions_are_registered_in_order_with_their_defaults() {
        QStringList focus_ids;
        // The registry also holds the window's focus mode and pin actions, so the keys are
        // filtered by prefix. Their order is compared, not just their presence.
        for (const QString& id : f->actions->keys())
            if (id.startsWith("focus."))
                focus_ids << id;
        QCOMPARE(focus_ids, PLAIN_ACTIONS.mid(0, 5) + QStringList{action_ids::focus::MUTE_AUDIO});
        QCOMPARE(f->action(action_ids::focus::VOID_POMODORO)->text(), "Void Pomodoro");
        QCOMPARE(f->action(action_ids::focus::VOID_POMODORO)->shortcut().toString(), "Ctrl+V");
        // With a shortcut the tooltip is the text followed by the shortcut in parentheses; without
        // one, as for "Complete Item" below, it is the text alone.
        QCOMPARE(f->action(action_ids::focus::VOID_POMODORO)->toolTip(), "Void Pomodoro (Ctrl+V)");
        QCOMPARE(f->action(action_ids::focus::INTERRUPTION)->shortcut().toString(), "Ctrl+T");
        QCOMPARE(f->action(action_ids::focus::FINISH_TRACKING)->text(), "Stop Tracking Time");
        QCOMPARE(f->action(action_ids::focus::FINISH_TRACKING)->shortcut().toString(), "Ctrl+S");
        QCOMPARE(f->action(action_ids::focus::COMPLETE_ITEM)->toolTip(), "Complete Item");
        QVERIFY(f->action(action_ids::focus::NEXT_POMODORO)->shortcut().isEmpty());
        QVERIFY(f->action(action_ids::focus::MUTE_AUDIO)->isCheckable());
        QVERIFY(!f->action(action_ids::focus::VOID_POMODORO)->isCheckable());
    }

    // --- Void and interruption ---

    void void_asks_and_executes_only_on_ok_data() {
        // `commands` is compared in order: the interruption is recorded first, then the timer is
        // stopped.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("no reason")
            << "" << true << QStringList{"AddInterruption(w1, Pomodoro voided)", "StopTimer()"};
        // The line break inside the reason, two characters here, becomes a single space, which
        // keeps the reason on one line.
        QTest::newRow("a reason") << "Boss\r\ncalled" << true
                                  << QStringList{
                                         "AddInterruption(w1, Pomodoro voided: Boss called)",
                                         "StopTimer()"};
        // Blanks are a reason, not an empty one: the separator ": " followed by the three typed
        // blanks gives four blanks after the colon.
        QTest::newRow("blanks only")
            << "   " << true
            << QStringList{"AddInterruption(w1, Pomodoro voided:    )", "StopTimer()"};
        // The typed text is dropped on Cancel, and nothing is recorded.
        QTest::newRow("cancel") << "Boss" << false << QStringList();
    }
    // Triggering the action executes nothing by itself; the commands come from the answer to the
    // dialog.
    void void_asks_and_executes_only_on_ok() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QStringList, commands);
        f->start("w1");
        f->action(action_ids::focus::VOID_POMODORO)->trigger();
        InterruptionDialog* d = f->dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), "Confirmation");
        QCOMPARE(d->parentWidget(), &f->window);
        QCOMPARE(d->findChild<QLineEdit*>()->placeholderText(), "Reason (optional)");
        QVERIFY(has_label(*d, "Are you sure you want to void current pomodoro?"));
        f->answer(typed, ok);
        QCOMPARE(f->executed(), commands);
        QVERIFY(!f->dialog());
        // Ok leaves the timer idle and Cancel leaves the pomodoro running, so the expected state
        // is `ok` itself.
        QCOMPARE(f->b.timer_data()->is_idling(), ok);
    }

    // Unlike voiding, no "Pomodoro voided" prefix is added: an empty reason is passed on as an
    // empty parameter, hence "AddInterruption(w1, )".
    void interruption_records_and_keeps_the_pomodoro_running_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("no reason") << "" << true << QStringList{"AddInterruption(w1, )"};
        QTest::newRow("a reason") << "Phone\nrang" << true
                                  << QStringList{"AddInterruption(w1, Phone rang)"};
        QTest::newRow("cancel") << "Phone" << false << QStringList();
    }
    void interruption_records_and_keeps_the_pomodoro_running() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QStringList, commands);
        f->start("w1");
        f->action(action_ids::focus::INTERRUPTION)->trigger();
        InterruptionDialog* d = f->dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), "Interruption");
        QCOMPARE(d->findChild<QLineEdit*>()->placeholderText(), "What happened (optional)");
        // The label has a fixed line break after "only", and has_label() needs it in the expected
        // text.
        QVERIFY(has_label(*d, "It won't pause or void your current pomodoro, only\nrecord this "
                              "incident for your future reference:"));
        f->answer(typed, ok);
        QCOMPARE(f->executed(), commands);
        // Holds for all rows, Ok included: recording an interruption must not stop the timer.
        QVERIFY(f->b.timer_data()->is_working());
    }

    void void_and_interruption_do_nothing_while_nothing_runs() {
        // Enabled by hand: the pane itself disables them while idle.
        for (const QString& id :
             {action_ids::focus::VOID_POMODORO, action_ids::focus::INTERRUPTION}) {
            // trigger() on a disabled action would not reach the handler, and the test would pass
            // without checking that the handler itself looks for a running pomodoro.
            f->action(id)->setEnabled(true);
            f->action(id)->trigger();
            QVERIFY(!f->dialog());
        }
        QVERIFY(f->executed().isEmpty());
    }

    // The dialog belongs to the pomodoro that ran when it was opened. Both pomodoros here are of
    // "w1", so comparing work item uids could not tell them apart, and a late Ok would void the
    // wrong one.
    void ok_after_the_pomodoro_was_replaced_executes_nothing() {
        f->start("w1");
        f->action(action_ids::focus::VOID_POMODORO)->trigger();
        InterruptionDialog* d = f->dialog();
        QVERIFY(d);
        d->hide(); // the main window was minimised
        // One second past 1500 + 300, so the first pomodoro and its break are over and the second
        // one planned for "w1" can start.
        f->b.run_until(at(1801));
        f->start("w1"); // the next pomodoro of the same item
        QVERIFY(f->b.timer_data()->is_working());
        d->show();
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // The late Ok does not close the dialog; it stays visible and marks itself as too late.
        QVERIFY(d->is_too_late());
        QVERIFY(d->isVisible());
        // start() cleared the log, so a command found here could come from nothing but the late
        // Ok.
        QVERIFY(f->executed().isEmpty());
        QVERIFY(f->b.timer_data()->is_working());
        // The dialog is still open after the refused Ok, so it is closed before the test ends.
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    }

    // Both users are in one source, and the other one comes first with a running timer. Code that
    // took the first user or any running timer would open the dialog for "o1".
    void void_acts_on_the_current_users_timer_only() {
        // Another user, listed first, whose own pomodoro runs as well.
        const QString me = f->b.settings->get_username();
        const QString other = QStringLiteral("other@local.host");
        const Timestamp t0 = at(0);
        const auto settings = f->b.settings;
        // Filled before new_source(), which brings up the source with these strategies. Their
        // order matters: a user comes before the backlog, the backlog before its work item, and
        // the pomodoro before the start that uses it. The numbers run from 1 to 9 without a gap.
        f->b.next_replay = QList<StrategyPtr>{
            std::make_shared<CreateUserStrategy>(1, t0, ADMIN_USER, QStringList{other, "Other"},
                                                 settings),
            std::make_shared<CreateUserStrategy>(2, t0, ADMIN_USER, QStringList{me, "Me"},
                                                 settings),
            std::make_shared<CreateBacklogStrategy>(3, t0, other, QStringList{"ob", "Theirs"},
                                                    settings),
            std::make_shared<CreateWorkitemStrategy>(4, t0, other,
                                                     QStringList{"o1", "ob", "Theirs"}, settings),
            std::make_shared<AddPomodoroStrategy>(5, t0, other, QStringList{"o1", "1"}, settings),
            std::make_shared<StartTimerStrategy>(6, t0, other, QStringList{"o1", "1500", "300"},
                                                 settings),
            std::make_shared<CreateBacklogStrategy>(7, t0, me, QStringList{"b1", "Mine"}, settings),
            std::make_shared<CreateWorkitemStrategy>(8, t0, me, QStringList{"w1", "b1", "Write"},
                                                     settings),
            std::make_shared<AddPomodoroStrategy>(9, t0, me, QStringList{"w1", "1"}, settings),
        };
        f->b.new_source();
        // The recorder from the bench's constructor listens to the previous source, so a new one
        // is needed for the replaced source.
        f->log = std::make_unique<SourceRecorder>(*f->b.source);
        QCOMPARE(f->pane->mode(), "idle"); // mine idles, theirs runs

        // Enabled by hand because my timer is idle. No dialog may open although the other user's
        // pomodoro is running.
        f->action(action_ids::focus::VOID_POMODORO)->setEnabled(true);
        f->action(action_ids::focus::VOID_POMODORO)->trigger();
        QVERIFY(!f->dialog());

        f->start("w1");
        f->action(action_ids::focus::VOID_POMODORO)->trigger();
        QVERIFY(f->dialog());
        // With both timers running, the dialog has to be about my item and not "o1".
        QCOMPARE(f->dialog()->get_workitem_uid(), "w1");
        f->answer("");
        QCOMPARE(f->executed(),
                 (QStringList{"AddInterruption(w1, Pomodoro voided)", "StopTimer()"}));
    }

    // --- Stop tracking, next pomodoro, complete item ---

    void stop_tracking_ends_a_tracker_or_a_long_break_data() {
        // Two states with no fixed end: a tracker, and the open-ended break that a rest of "0"
        // gives.
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("rest");
        QTest::newRow("a tracker") << "w2"
                                   << "300";
        QTest::newRow("a long break") << "w1"
                                      << "0";
    }
    void stop_tracking_ends_a_tracker_or_a_long_break() {
        QFETCH(QString, uid);
        QFETCH(QString, rest);
        f->start(uid, rest);
        if (rest == "0") {
            // The break starts after 1500 seconds of work; at 1600 it is under way, and it stays
            // so until it is stopped.
            f->b.run_until(at(1600));
            // Called for its side effect: it runs the waiting handlers and empties the log, so
            // that StopTimer() stands alone below.
            f->executed();
        }
        // Here the pane has to have enabled the action itself; after the stop it has to disable it
        // again.
        QVERIFY(f->action(action_ids::focus::FINISH_TRACKING)->isEnabled());
        f->action(action_ids::focus::FINISH_TRACKING)->trigger();
        QCOMPARE(f->executed(), QStringList{"StopTimer()"});
        QVERIFY(f->b.timer_data()->is_idling());
        QVERIFY(!f->action(action_ids::focus::FINISH_TRACKING)->isEnabled());
    }

    // Going to 1801 ends the first of the two pomodoros of "w1" and its break. The action then
    // starts the same item again without asking which one, with 1500 and 300 as durations.
    void next_pomodoro_starts_the_item_to_continue() {
        f->start("w1");
        f->b.run_until(at(1801));
        f->executed();
        f->action(action_ids::focus::NEXT_POMODORO)->trigger();
        QCOMPARE(f->executed(), QStringList{"StartTimer(w1, 1500, 300)"});
        QCOMPARE(f->pane->mode(), "working");
    }

    // In a fresh pane no item has been worked on, so there is none to continue. The handler
    // throws, and the bench's exception handler collects the message.
    void next_pomodoro_without_an_item_is_an_error() {
        f->action(action_ids::focus::NEXT_POMODORO)->setEnabled(true);
        f->action(action_ids::focus::NEXT_POMODORO)->trigger();
        QCOMPARE(f->errors, QStringList{"Cannot start next pomodoro on non-existent work item"});
        // The error was expected; left in the list, it would fail cleanup().
        f->errors.clear();
    }

    // Shows that the action goes through the same question as completing from elsewhere. The
    // phases, Escape and the prompt's buttons are covered in tst_complete_item.cpp.
    void complete_item_asks_before_voiding_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("Ok") << int(PromptButton::Ok)
                            << QStringList{"CompleteWorkitem(w1, finished)"};
        QTest::newRow("Cancel") << int(PromptButton::Cancel) << QStringList();
    }
    void complete_item_asks_before_voiding() {
        QFETCH(int, answer);
        QFETCH(QStringList, commands);
        f->start("w1");
        // The answer has to be queued before the trigger, because the question is asked and
        // answered within that call.
        Prompts::set_next_answer(PromptButton(answer));
        f->action(action_ids::focus::COMPLETE_ITEM)->trigger();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history()[0].text,
                 "Are you sure you want to complete workitem 'Write'? This will void current "
                 "pomodoro.");
        QCOMPARE(f->executed(), commands);
    }

    // No answer is queued, since a tracker has no pomodoro to void. Completing also ends the
    // tracking: the pane goes idle without a StopTimer() among the commands.
    void complete_item_completes_a_tracker_at_once() {
        f->start("w2");
        f->action(action_ids::focus::COMPLETE_ITEM)->trigger();
        QVERIFY(Prompts::history().isEmpty());
        QCOMPARE(f->executed(), QStringList{"CompleteWorkitem(w2, finished)"});
        QCOMPARE(f->pane->mode(), "idle");
    }

    // --- Disabled actions: what a shortcut in the focus window may reach ---

    void a_disabled_action_does_nothing_in_any_mode_data() {
        // An empty uid starts nothing, and 0 for `until` leaves the clock alone. "ready" is the
        // state at 1801, when the break is over and the item can be continued.
        QTest::addColumn<QString>("uid");
        QTest::addColumn<double>("until");
        QTest::newRow("idle") << "" << 0.0;
        QTest::newRow("working") << "w1" << 0.0;
        QTest::newRow("tracking") << "w2" << 0.0;
        QTest::newRow("ready") << "w1" << 1801.0;
    }
    void a_disabled_action_does_nothing_in_any_mode() {
        QFETCH(QString, uid);
        QFETCH(double, until);
        if (!uid.isEmpty())
            f->start(uid);
        if (until > 0)
            f->b.run_until(at(until));
        // Discards what reaching the mode recorded, so that the final check sees commands from the
        // triggers alone.
        f->executed();
        const QString mode = f->pane->mode();
        for (const QString& id : PLAIN_ACTIONS) {
            // Which actions are enabled depends on the mode. Those are skipped, as triggering them
            // would rightly execute something or open a dialog.
            if (f->action(id)->isEnabled())
                continue;
            f->action(id)->trigger();
            QVERIFY2(!f->dialog(), qPrintable(id));
        }
        QVERIFY(f->executed().isEmpty());
        QVERIFY(Prompts::history().isEmpty());
        // The triggers must not have moved the pane to another mode either.
        QCOMPARE(f->pane->mode(), mode);
    }

    // --- Mute ---

    void mute_turns_all_sounds_off_and_unmute_all_on() {
        // Muting goes through the pane's button and unmuting through the action, so both ways in
        // are covered. The button is found by its object name, which is the action's id.
        f->start("w1");
        QVERIFY(!f->action(action_ids::focus::MUTE_AUDIO)->isChecked());
        f->pane->findChild<QToolButton*>(action_ids::focus::MUTE_AUDIO)->click();
        // The change of settings reaches its handlers through the queue, so it is run before the
        // state is checked.
        f->b.queue.run_all();
        for (const QString& key : {S::APPLICATION_PLAY_ALARM_SOUND, S::APPLICATION_PLAY_REST_SOUND,
                                   S::APPLICATION_PLAY_TICK_SOUND})
            QCOMPARE(f->b.settings->get(key), "False");
        QVERIFY(f->action(action_ids::focus::MUTE_AUDIO)->isChecked());

        f->action(action_ids::focus::MUTE_AUDIO)->trigger();
        f->b.queue.run_all();
        for (const QString& key : {S::APPLICATION_PLAY_ALARM_SOUND, S::APPLICATION_PLAY_REST_SOUND,
                                   S::APPLICATION_PLAY_TICK_SOUND})
            QCOMPARE(f->b.settings->get(key), "True");
        QVERIFY(!f->action(action_ids::focus::MUTE_AUDIO)->isChecked());
    }

    // The toggle is checked when none of the three settings is on. One sound left on is enough to
    // uncheck it, as the row with the tick shows.
    void the_mute_state_follows_the_sound_settings_data() {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("tick");
        QTest::addColumn<bool>("checked");
        QTest::newRow("all on") << "True"
                                << "True"
                                << "True" << false;
        QTest::newRow("only the tick on") << "False"
                                          << "False"
                                          << "True" << false;
        QTest::newRow("all off") << "False"
                                 << "False"
                                 << "False" << true;
        // A setting is on when it is exactly "True". Lower-case "true" counts as off, so this row
        // has no sound on and is muted.
        QTest::newRow("lower-case true is off") << "true"
                                                << "False"
                                                << "False" << true;
    }
    void the_mute_state_follows_the_sound_settings() {
        QFETCH(QString, alarm);
        QFETCH(QString, rest);
        QFETCH(QString, tick);
        QFETCH(bool, checked);
        Recorder writes;
        // Attached before the write below, so that write may account for one call. A second call
        // would mean that the toggle, while following the settings, had written them back.
        f->b.settings->on(events::BeforeSettingsChanged, writes.handler());
        f->b.settings->set({{S::APPLICATION_PLAY_ALARM_SOUND, alarm},
                            {S::APPLICATION_PLAY_REST_SOUND, rest},
                            {S::APPLICATION_PLAY_TICK_SOUND, tick}});
        f->b.queue.run_all();
        QCOMPARE(f->action(action_ids::focus::MUTE_AUDIO)->isChecked(), checked);
        QVERIFY(writes.calls.size() <= 1); // following the settings never writes them
    }

    // One sound on means not muted, so the trigger checks the toggle and turns the remaining sound
    // off. Flipping each setting separately would have turned the other two on.
    void checking_mute_with_only_the_tick_on_writes_false_everywhere() {
        f->b.settings->set({{S::APPLICATION_PLAY_ALARM_SOUND, "False"},
                            {S::APPLICATION_PLAY_REST_SOUND, "False"}});
        f->b.queue.run_all();
        QVERIFY(!f->action(action_ids::focus::MUTE_AUDIO)->isChecked());
        // No timer runs here, so the action is enabled by hand to make sure that the trigger
        // reaches its handler.
        f->action(action_ids::focus::MUTE_AUDIO)->setEnabled(true);
        f->action(action_ids::focus::MUTE_AUDIO)->trigger();
        f->b.queue.run_all();
        QCOMPARE(f->b.settings->get(S::APPLICATION_PLAY_TICK_SOUND), "False");
        QVERIFY(f->action(action_ids::focus::MUTE_AUDIO)->isChecked());
    }

    // The last change names the tick alone. Whether all sounds are off can then be known only by
    // reading the alarm and rest settings, which were changed earlier.
    void a_change_of_one_sound_key_reads_the_others_from_the_settings() {
        f->b.settings->set({{S::APPLICATION_PLAY_ALARM_SOUND, "False"},
                            {S::APPLICATION_PLAY_REST_SOUND, "False"}});
        f->b.set(S::APPLICATION_PLAY_TICK_SOUND, "False");
        QVERIFY(f->action(action_ids::focus::MUTE_AUDIO)->isChecked());
        // The reverse: a single sound turned on unmutes, although the other two stay off.
        f->b.set(S::APPLICATION_PLAY_TICK_SOUND, "True");
        QVERIFY(!f->action(action_ids::focus::MUTE_AUDIO)->isChecked());
    }

    // Buttons of disabled actions are hidden, not greyed out. The pane itself is never shown in
    // this test, so isVisible() would be false throughout; isVisibleTo() tells whether the button
    // would appear if the pane did.
    void a_button_shows_while_its_action_is_enabled() {
        auto* button = f->pane->findChild<QToolButton*>(action_ids::focus::COMPLETE_ITEM);
        QVERIFY(!button->isVisibleTo(f->pane));
        // No mode changes here: enabling the action is enough to show the button, and disabling it
        // hides the button again.
        f->action(action_ids::focus::COMPLETE_ITEM)->setEnabled(true);
        QVERIFY(button->isVisibleTo(f->pane));
        f->action(action_ids::focus::COMPLETE_ITEM)->setEnabled(false);
        QVERIFY(!button->isVisibleTo(f->pane));
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates before it runs the test slots.
QTEST_MAIN(TestFocusActions)
#include "lw/qt/actions/action_ids.h"
#include "tst_focus_actions.moc"
