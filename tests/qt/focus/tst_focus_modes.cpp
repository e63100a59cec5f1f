// The focus pane's presentation of each timer mode (texts, dial, the six actions' flags), the
// automatic continuation of a series, and the dial's menu.

#include "tests/qt/focus/focus_fixture.h"

#include "lw/core/base/errors.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/render/abstract_timer_renderer.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lw;
using namespace lw::test;

namespace {

// Turns seconds into a moment on the scale the bench's clock uses. A pomodoro started at 0 with
// 1500 seconds of work and 300 of rest therefore changes state at 1500 and 1800.
Timestamp at(double seconds) {
    return day_at(seconds);
}

/// Brings the bench into a timer state.
using Setup = std::function<void(FocusBench&)>;

const Setup IDLE = [](FocusBench&) {};
const Setup WORKING = [](FocusBench& f) { f.start("w1"); };
// At 1600 the work of 1500 seconds is over and 1800 - 1600 = 200 seconds of rest remain.
const Setup RESTING = [](FocusBench& f) {
    f.start("w1");
    f.b.run_until(at(1600));
};
// The item w2 is tracked: its time counts up from zero, with no planned end.
const Setup TRACKING = [](FocusBench& f) { f.start("w2"); };
// A rest of "0" stands for a break without a planned end. Work ends at 1500, so at 1600 the long
// break has lasted 100 seconds.
const Setup LONG_BREAK = [](FocusBench& f) {
    f.start("w1", "0");
    f.b.run_until(at(1600));
};
// One second past 1500 + 300, so work and rest have both ended and the item can be continued.
const Setup READY = [](FocusBench& f) {
    f.start("w1");
    f.b.run_until(at(1801));
};

/// The flags of an action: "visible enabled", "hidden disabled", ...
QString flags(const QAction* action) {
    // Visibility and enablement are separate properties of an action, so both go into the text and
    // one comparison covers them.
    return QString(action->isVisible() ? "visible " : "hidden ") +
           (action->isEnabled() ? "enabled" : "disabled");
}

// Finds the label by its object name. The result is used without a null check, so the layout under
// test must have a label of that name.
QString header(FocusWidget& pane) {
    return pane.findChild<QLabel*>("headerText")->text();
}
QString subtext(FocusWidget& pane) {
    return pane.findChild<QLabel*>("headerSubtext")->text();
}

/// What the pane shows: mode, texts, dial, and the actions that start or end an item.
QStringList shown(FocusWidget& pane, FocusBench& f) {
    // A flat list of strings lets two states be compared at once, and a mismatch names the first
    // entry that differs. The order has no meaning beyond being the same on both sides.
    return {pane.mode(),
            header(pane),
            subtext(pane),
            pane.timer_widget()->renderer()->get_mode(),
            flags(f.action(action_ids::focus::NEXT_POMODORO)),
            f.action(action_ids::focus::NEXT_POMODORO)->text(),
            flags(f.action(action_ids::focus::COMPLETE_ITEM))};
}

// Stands in the subtext during a long break, where a running pomodoro or a normal rest shows the
// item's title.
const QString RECOMMENDATION =
    QStringLiteral("It is recommended to take a 20-minute break after each 4 pomodoros");

} // namespace

// Needed so that a Setup can be a column of test data and be fetched again. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Setup)

class TestFocusModes : public QObject {
    Q_OBJECT

    std::unique_ptr<FocusBench> f;

    // Counts the executed strategies that start a timer. The anchor and the opening bracket keep
    // out texts that merely contain the name. The tests expect 0 after the bench's own start, so a
    // count of 1 means that a pane continued the series.
    int starts() { return int(f->executed().filter(QRegularExpression("^StartTimer\\(")).size()); }

private Q_SLOTS:
    void init() { f = std::make_unique<FocusBench>(); }
    void cleanup() {
        // Every test in this class also checks, at its end, that no failure was recorded on the
        // way. A test that expects an error must therefore catch it itself.
        if (f)
            QVERIFY2(f->errors.isEmpty(), qPrintable(f->errors.join("; ")));
        f.reset();
        // Deferred deletions are carried out now, as no event loop does it between tests, so
        // nothing left over reacts in the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void presentation_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("subtext");
        QTest::addColumn<QString>("dial");
        // Voiding and interrupting share a column because their flags agree in every mode listed
        // here.
        QTest::addColumn<QString>("void_and_interruption");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("mute");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("next_text");
        QTest::addColumn<bool>("complete");
        QTest::newRow("idle") << IDLE << "idle"
                              << "Idle"
                              << "It's time for the next Pomodoro."
                              << "idle"
                              << "hidden disabled"
                              << "hidden disabled"
                              << "hidden disabled"
                              << "visible disabled"
                              << "Next Pomodoro" << false;
        // No time has passed since the start, so the full 1500 seconds show as 25:00.
        QTest::newRow("working") << WORKING << "working"
                                 << "Focus: 25:00 left"
                                 << "Write"
                                 << "working"
                                 << "visible enabled"
                                 << "hidden disabled"
                                 << "visible enabled"
                                 << "visible disabled"
                                 << "Next Pomodoro (Write)" << true;
        // The rest ends at 1800 and the clock stands at 1600, which leaves 200 seconds, or 03:20.
        // The pomodoro can still be voided during its rest.
        QTest::newRow("resting") << RESTING << "resting"
                                 << "Rest: 03:20 left"
                                 << "Write"
                                 << "resting"
                                 << "visible enabled"
                                 << "hidden disabled"
                                 << "visible enabled"
                                 << "visible disabled"
                                 << "Next Pomodoro (Write)" << true;
        // The pane's mode is "working" just as for a pomodoro; only the dial's mode says
        // "tracking". The flags differ too: a tracked item is finished, not voided.
        QTest::newRow("tracking") << TRACKING << "working"
                                  << "Tracking: 0:00:00"
                                  << "Track"
                                  << "tracking"
                                  << "hidden disabled"
                                  << "visible enabled"
                                  << "visible enabled"
                                  << "visible disabled"
                                  << "Next Pomodoro (Track)" << true;
        // The time counts up from the end of the work: 1600 - 1500 = 100 seconds, or 0:01:40. It
        // ends through the same action as tracking, and there is nothing to mute.
        QTest::newRow("long break") << LONG_BREAK << "long-resting"
                                    << "Long break: 0:01:40" << RECOMMENDATION << "long-resting"
                                    << "hidden disabled"
                                    << "visible enabled"
                                    << "hidden disabled"
                                    << "visible disabled"
                                    << "Next Pomodoro (Write)" << true;
        // The only mode in this table in which the next pomodoro can be started. Nothing is
        // running, so there is no item to complete.
        QTest::newRow("ready") << READY << "ready"
                               << "Continue?"
                               << "Write"
                               << "ready"
                               << "hidden disabled"
                               << "hidden disabled"
                               << "hidden disabled"
                               << "visible enabled"
                               << "Next Pomodoro (Write)" << false;
    }
    void presentation() {
        QFETCH(Setup, setup);
        QFETCH(QString, mode);
        QFETCH(QString, header);
        QFETCH(QString, subtext);
        QFETCH(QString, dial);
        QFETCH(QString, void_and_interruption);
        QFETCH(QString, finish);
        QFETCH(QString, mute);
        QFETCH(QString, next);
        QFETCH(QString, next_text);
        QFETCH(bool, complete);
        // The pane is made before the timer state is set up, so it has to reach the expected look
        // through events and not by reading the state when it is built.
        FocusWidget* pane = f->make_pane("classic");
        setup(*f);
        QCOMPARE(pane->mode(), mode);
        // The fetched columns are local variables named like the helper functions, so the helpers
        // need the leading colons.
        QCOMPARE(::header(*pane), header);
        QCOMPARE(::subtext(*pane), subtext);
        QCOMPARE(pane->timer_widget()->renderer()->get_mode(), dial);
        QCOMPARE(flags(f->action(action_ids::focus::VOID_POMODORO)), void_and_interruption);
        QCOMPARE(flags(f->action(action_ids::focus::INTERRUPTION)), void_and_interruption);
        QCOMPARE(flags(f->action(action_ids::focus::FINISH_TRACKING)), finish);
        QCOMPARE(flags(f->action(action_ids::focus::MUTE_AUDIO)), mute);
        QCOMPARE(flags(f->action(action_ids::focus::NEXT_POMODORO)), next);
        QCOMPARE(f->action(action_ids::focus::NEXT_POMODORO)->text(), next_text);
        QCOMPARE(f->action(action_ids::focus::COMPLETE_ITEM)->isEnabled(), complete);
        // Each button shows exactly while its action is enabled.
        for (const QString& id :
             {action_ids::focus::VOID_POMODORO, action_ids::focus::INTERRUPTION,
              action_ids::focus::FINISH_TRACKING, action_ids::focus::NEXT_POMODORO,
              action_ids::focus::COMPLETE_ITEM, action_ids::focus::MUTE_AUDIO})
            QCOMPARE(pane->findChild<QToolButton*>(id)->isVisibleTo(pane),
                     f->action(id)->isEnabled());
    }

    // Uses the same rows as the test above. Columns are fetched by name, so those the read-only
    // test does not fetch are simply unused.
    void a_read_only_pane_changes_texts_and_dial_but_no_action_data() { presentation_data(); }
    void a_read_only_pane_changes_texts_and_dial_but_no_action() {
        QFETCH(Setup, setup);
        QFETCH(QString, subtext);
        QFETCH(QString, dial);
        FocusWidget* preview = f->make_preview("classic");
        preview->initialized();
        // Whatever initializing has queued is delivered before the timer state changes, so the
        // checks below see the reaction to the setup alone.
        f->b.queue.run_all();
        setup(*f);
        QCOMPARE(::subtext(*preview), subtext);
        QCOMPARE(preview->timer_widget()->renderer()->get_mode(), dial);
        // Untouched since the registry made them, but for its own reset's mute.
        for (const QString& id :
             {action_ids::focus::VOID_POMODORO, action_ids::focus::INTERRUPTION,
              action_ids::focus::FINISH_TRACKING, action_ids::focus::NEXT_POMODORO,
              action_ids::focus::COMPLETE_ITEM})
            QCOMPARE(flags(f->action(id)), "visible enabled");
        // The text stays without the item's title even in modes where a main pane would add
        // "(Write)" or "(Track)".
        QCOMPARE(f->action(action_ids::focus::NEXT_POMODORO)->text(), "Next Pomodoro");
        QCOMPARE(flags(f->action(action_ids::focus::MUTE_AUDIO)), "hidden disabled");
    }

    void idle_after_ready_drops_the_item_from_next_pomodoro() {
        f->make_pane();
        READY(*f);
        // In the ready mode the action is enabled and reads "Next Pomodoro (Write)". Completing w1
        // removes the item to continue, so the pane must fall back to idle and drop the title.
        f->b.source->execute<CompleteWorkitemStrategy>({"w1", "finished"});
        f->b.queue.run_all();
        QCOMPARE(f->pane->mode(), "idle");
        QCOMPARE(f->action(action_ids::focus::NEXT_POMODORO)->text(), "Next Pomodoro");
        QVERIFY(!f->action(action_ids::focus::NEXT_POMODORO)->isEnabled());
    }

    void a_running_mode_without_a_running_item_shows_the_item_to_continue() {
        FocusWidget* pane = f->make_pane();
        READY(*f);
        // The handler is called directly to announce a running mode while the timer has no running
        // item, as can happen when an event is handled after the state has moved on. The pane then
        // presents the item to continue.
        pane->mode_changed("ready", "working");
        QCOMPARE(::header(*pane), "Continue?");
        QCOMPARE(::subtext(*pane), "Write");
        QCOMPARE(pane->timer_widget()->get_last_values()->mode, "ready");
        QCOMPARE(pane->mode(), "ready"); // the stored mode stays
    }

    void ready_without_an_item_to_continue_is_an_error() {
        FocusWidget* pane = f->make_pane();
        try {
            // Nothing has been worked on yet, so there is no item to offer. Calling the handler
            // directly brings about this otherwise contradictory state.
            pane->mode_changed("idle", "ready");
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "There is no work item to continue");
        }
    }

    void ticks_show_the_state_text_and_the_dial_values() {
        FocusWidget* pane = f->make_pane();
        WORKING(*f);
        // After 90 whole seconds 1500 - 90 = 1410 remain, which is 23:30. The extra half second
        // keeps the clock clear of a tick's boundary.
        f->b.run_until(at(90.5));
        QCOMPARE(::header(*pane), "Focus: 23:30 left");
        const auto values = pane->timer_widget()->get_last_values();
        QCOMPARE(values->my_max, 1500.0);
        QCOMPARE(values->my_value, 1410.0);
        // A personal pomodoro fills only the dial's own values; the team pair stays unset.
        QVERIFY(!values->team_value && !values->team_max);
    }

    // --- Continuing a series by itself ---

    void the_series_continues_by_itself_only_when_asked_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("voided");
        QTest::addColumn<int>("expected");
        QTest::newRow("asked, a completed pomodoro") << "True"
                                                     << "300" << false << 1;
        // A long break is ended by hand, and that alone must not start the next pomodoro.
        QTest::newRow("asked, after a long break") << "True"
                                                   << "0" << false << 0;
        // Stopping the timer during work voids the pomodoro, which breaks the series even though
        // the setting asks to continue.
        QTest::newRow("asked, the last one voided") << "True"
                                                    << "300" << true << 0;
        // The setting is compared as exact text, so "true" counts as not asked.
        QTest::newRow("lower-case true") << "true"
                                         << "300" << false << 0;
        QTest::newRow("not asked") << "False"
                                   << "300" << false << 0;
    }
    void the_series_continues_by_itself_only_when_asked() {
        QFETCH(QString, setting);
        QFETCH(QString, rest);
        QFETCH(bool, voided);
        QFETCH(int, expected);
        // Set before the pane is made, so the setting is in force for the whole test.
        f->b.set(S::POMODORO_START_NEXT_AUTOMATICALLY, setting);
        f->make_pane();
        f->start("w1", rest);
        if (voided) {
            // The clock has not moved since the start, so this stops a pomodoro that is still in
            // its work phase.
            f->b.source->execute<StopTimerStrategy>({});
        } else if (rest == "0") {
            // The work ends at 1500, so the timer is in the long break when the stop below
            // arrives.
            f->b.run_until(at(1600));
            f->b.source->execute<StopTimerStrategy>({}); // ends the long break
        } else {
            // Just past the end of the rest at 1800: the pomodoro completes without a stop
            // command.
            f->b.run_until(at(1801));
        }
        // Stopping and continuing work through queued events. Without this run the pane could be
        // checked before it has reacted.
        f->b.queue.run_all();
        QCOMPARE(starts(), expected);
        // Without a continuation the pane offers the item in each of these cases, also after a
        // void or a long break.
        QCOMPARE(f->pane->mode(), expected ? "working" : "ready");
    }

    void a_read_only_pane_never_continues_the_series() {
        f->b.set(S::POMODORO_START_NEXT_AUTOMATICALLY, "True");
        // Both a main pane and a preview hear the end of the rest. If each continued the series, a
        // second start would be attempted.
        f->make_pane();
        f->make_preview()->initialized();
        f->b.queue.run_all();
        f->start("w1");
        f->b.run_until(at(1801));
        QCOMPARE(starts(), 1); // the main pane's, and no second try
        // The preview starts nothing itself but still follows the timer that the main pane has
        // started.
        QCOMPARE(f->preview->mode(), "working");
    }

    // --- The dial's menu ---

    void the_dial_menu_lists_the_actions_for_the_mode_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("entries");
        // The part of the menu common to all modes; "-" stands for a separator. Completing an item
        // is listed even while idle, when its action is disabled.
        const QStringList tail{"-",
                               action_ids::window::FOCUS_MODE,
                               action_ids::window::PIN_WINDOW,
                               "-",
                               action_ids::focus::MUTE_AUDIO,
                               "-",
                               action_ids::focus::COMPLETE_ITEM};
        QTest::newRow("idle") << IDLE << tail;
        // During work and rest alike, the two entries for a running pomodoro come ahead of the
        // common part.
        QTest::newRow("working") << WORKING
                                 << QStringList{action_ids::focus::INTERRUPTION,
                                                action_ids::focus::VOID_POMODORO} +
                                        tail;
        QTest::newRow("resting") << RESTING
                                 << QStringList{action_ids::focus::INTERRUPTION,
                                                action_ids::focus::VOID_POMODORO} +
                                        tail;
        QTest::newRow("tracking") << TRACKING
                                  << QStringList{action_ids::focus::FINISH_TRACKING} + tail;
        // A long break is ended like a tracked item, so its menu offers the same first entry.
        QTest::newRow("long break")
            << LONG_BREAK << QStringList{action_ids::focus::FINISH_TRACKING} + tail;
        // The next pomodoro can be started in this mode, but not from this menu: only the common
        // part is listed.
        QTest::newRow("ready") << READY << tail;
    }
    void the_dial_menu_lists_the_actions_for_the_mode() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, entries);
        FocusWidget* pane = f->make_pane();
        setup(*f);
        // The menu opens within the mouse press, so the answer has to be in place beforehand. An
        // empty choice closes the menu without triggering an action.
        Prompts::set_next_menu_choice("");
        QTest::mousePress(pane->timer_widget(), Qt::LeftButton, Qt::NoModifier, QPoint(31, 31));
        // A list holding one list: exactly one menu was opened, with these entries in this order.
        QCOMPARE(Prompts::menus(), QList<QStringList>{entries});
    }

    void a_dial_click_hides_the_hint_for_good() {
        FocusWidget* pane = f->make_pane();
        Recorder changes;
        // Attached after the pane is made, so the recorder counts only changes that the clicks
        // cause.
        f->b.settings->on(events::AfterSettingsChanged, changes.handler());
        QVERIFY(!pane->hint_label()->isHidden());
        Prompts::set_next_menu_choice("");
        QTest::mousePress(pane->timer_widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // The click only queues the change; the label hides once the event has been delivered.
        f->b.queue.run_all();
        QCOMPARE(f->b.settings->get(S::APPLICATION_SHOW_CLICK_HERE_HINT), "False");
        QVERIFY(pane->hint_label()->isHidden());
        QCOMPARE(changes.calls.size(), 1);

        // The second click writes the same value again. An event for it would make the other
        // listeners react to nothing.
        Prompts::set_next_menu_choice("");
        QTest::mousePress(pane->timer_widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        f->b.queue.run_all();
        QCOMPARE(changes.calls.size(), 1); // "False" again changes nothing
    }

    // Another program's lines read in one batch (a sync tool delivering another device's hour,
    // all in the past): once their events are handled, the pane shows what a restart on the
    // file shows, no failure reaches the bug box, and the series does not go on by itself.
    void another_programs_pomodoro_read_at_once_data() {
        // Each command: seconds from now, name, parameters.
        QTest::addColumn<QList<QStringList>>("commands");
        // The times are seconds before now, and what follows the name goes into the line as its
        // parameters.
        const QStringList add{"-7200", "AddPomodoro", "w1", "1"};
        const QStringList start{"-7200", "StartTimer", "w1", "1500", "300"};
        // The stop comes 600 seconds after the start, well before the planned 1500, so the
        // pomodoro is cut short.
        QTest::newRow("started and stopped")
            << QList<QStringList>{add, start, {"-6600", "StopTimer", "", ""}};
        // The same stop, preceded by an interruption at the same moment that carries the reason
        // for the void.
        QTest::newRow("voided")
            << QList<QStringList>{add, start, {"-6600", "AddInterruption", "w1", "Pomodoro voided"},
                                  {"-6600", "StopTimer", "", ""}};
        // No stop is needed: -7200 + 1500 + 300 = -5400, so both phases ended long before the file
        // is read.
        QTest::newRow("run to its end, rest included") << QList<QStringList>{add, start};
        // The work ends at -5700 and the stop comes at -3600, so the long break has lasted 2100
        // seconds.
        QTest::newRow("a long break, stopped")
            << QList<QStringList>{
                   add, {"-7200", "StartTimer", "w1", "1500", "0"}, {"-3600", "StopTimer", "", ""}};
        // The second pomodoro began 60 seconds ago, so the pane must end up showing a running
        // timer and not the state after the first one.
        QTest::newRow("two pomodoros, the second still running")
            << QList<QStringList>{add, start, {"-6600", "StopTimer", "", ""},
                                  {"-60", "StartTimer", "w1", "1500", "300"}};
    }
    void another_programs_pomodoro_read_at_once() {
        QFETCH(QList<QStringList>, commands);
        QTemporaryDir dir;
        const QString path = dir.filePath("data.txt");
        // With this watcher the test decides when the source learns of the changed file, so no
        // real notification can split the batch or arrive late.
        auto watcher = std::make_shared<FakeWatcher>();
        // The file settings have to be in place before the new source is made below, as it is
        // built from these settings.
        f->b.set(S::FILEEVENTSOURCE_FILENAME, path);
        f->b.set(S::FILEEVENTSOURCE_WATCH_CHANGES, "True");
        f->b.set(S::POMODORO_START_NEXT_AUTOMATICALLY, "True");
        // Replaces the way the bench makes sources of the current type. The sources made below
        // then read the file and share this one watcher, which the lambda keeps alive by holding a
        // copy of the pointer.
        f->b.factory.register_producer(
            f->b.settings->get(S::SOURCE_TYPE),
            [watcher](const SettingsPtr& s, const CryptographPtr& c,
                      const std::shared_ptr<Tenant>& root) -> SourcePtr {
                return make_emitter<FileEventSource>(s, c, root, watcher);
            });
        f->b.new_source();
        f->b.plan();
        FocusWidget* pane = f->make_pane("classic");
        f->executed();

        QByteArray batch;
        // Numbering goes on from the last line the source knows. Each command takes the next
        // number, so afterwards this variable holds the number of the batch's last line.
        qint64 seq = f->b.source->get_last_sequence();
        for (const QStringList& c : commands)
            batch += LineCodec::format_plain({++seq, day_at(c[0].toDouble()),
                                              f->b.settings->get_username(), c[1], c.mid(2)})
                         .toUtf8() +
                     '\n';
        // Appending keeps the lines that the bench's plan has already put into the file. The whole
        // batch is written and closed before the watcher fires, so the source finds all of it in
        // one read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append) && file.write(batch) == batch.size());
        file.close();
        // The source reads the batch when the watcher fires, and the queue then delivers the
        // resulting events. Both steps run guarded, since a failure can come from either.
        run_guarded([&] {
            watcher->fire(path);
            f->b.queue.run_all();
        });
        QCOMPARE(f->b.source->get_last_sequence(), seq); // every line taken up
        QVERIFY2(f->errors.isEmpty(), qPrintable(f->errors.join("; ")));
        // The pane must not answer another program's events with a strategy of its own, even
        // though continuing the series is switched on.
        QVERIFY(f->executed().isEmpty());
        // Taken before the source is replaced, because the same pane shows the new source's state
        // afterwards.
        const QStringList after_batch = shown(*pane, *f);

        // A fresh source reads the same file from its beginning, as a restart would. Events
        // handled one by one and a state read as a whole must lead to the same picture.
        f->b.new_source();
        QCOMPARE(after_batch, shown(*pane, *f));
    }

    void a_menu_choice_triggers_the_shared_action() {
        FocusWidget* pane = f->make_pane();
        Prompts::set_next_menu_choice(action_ids::window::FOCUS_MODE);
        QTest::mousePress(pane->timer_widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // One call, and with true: the menu entry triggers the same action object that the window
        // listens to.
        QCOMPARE(f->window.focus_mode_calls, QList<bool>{true});
        Prompts::set_next_menu_choice(action_ids::focus::COMPLETE_ITEM); // disabled while idle
        QTest::mousePress(pane->timer_widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // Choosing a disabled entry must do nothing, because triggering a disabled action has no
        // effect.
        QVERIFY(f->executed().isEmpty());
    }
};

// Supplies main() with an application object, which the widgets need. The moc output included
// below belongs to the class declared in this source file.
QTEST_MAIN(TestFocusModes)
#include "tst_focus_modes.moc"
