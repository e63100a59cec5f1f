// The tray icon: its icon, tooltip and balloons per timer mode, the end-of-work balloon, the
// menu, and the single click; first through direct calls of the hooks, then on a running timer.

#include "tests/qt/tray/tray_fixture.h"

#include "lw/core/base/errors.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"

#include <QSignalSpy>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// The recorder writes down each call as one string: the kind of call first, then its arguments.
// Balloon arguments are joined by " | " as title, text and icon, so a change of wording or of
// separator breaks exact comparisons throughout the tests.
const QString IDLE_TIP = QStringLiteral("tooltip It's time for the next Pomodoro.");
const QString READY_BALLOON =
    QStringLiteral("balloon Ready | It's time for the next Pomodoro. | default");
const QString CONTINUE_BALLOON = QStringLiteral("balloon Ready | Continue? | next");

// Only the exact string "classic" selects the classic renderer. Any other text, a mistyped row
// included, silently gives the minimal one. Tests that fetch a local variable of the same name
// must call this as ::flavor.
RendererClass flavor(const QString& name) {
    return name == QLatin1String("classic") ? renderer_class<ClassicTimerRenderer>()
                                            : renderer_class<MinimalTimerRenderer>();
}

// Flattens a menu to text in display order. A separator becomes "---", so its position is compared
// along with the labels. The menu pointer must not be null.
QStringList entries(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

} // namespace

// QtTest calls init and cleanup around each data row, so the rows start from a fresh bench and
// share no timer, settings or recorded calls. A slot whose name ends in _data supplies the rows
// for the slot without that suffix.
class TestTrayIcon : public QObject {
    Q_OBJECT

    std::unique_ptr<TrayBench> f;

private Q_SLOTS:
    void init() { f = std::make_unique<TrayBench>(); }
    // Errors gathered by the bench fail the test even when its own checks passed. They have to be
    // read before the reset destroys the bench that holds them.
    void cleanup() {
        if (f)
            QVERIFY2(f->errors.isEmpty(), qPrintable(f->errors.join("; ")));
        f.reset();
    }

    // The expected lists are compared whole, so they fix the order as well as the content: menu
    // first, then tooltip, then icon.
    void construction_shows_the_idle_state_data() {
        QTest::addColumn<QString>("flavor");
        QTest::addColumn<int>("size"); // 0: none
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("classic: the product image")
            << "classic" << 48 << QStringList{"menu", IDLE_TIP, "icon default"};
        QTest::newRow("minimal: the idle dial")
            << "minimal" << 48 << QStringList{"menu", IDLE_TIP, "icon dial 48x48"};
        QTest::newRow("no size means 48")
            << "minimal" << 0 << QStringList{"menu", IDLE_TIP, "icon dial 48x48"};
        QTest::newRow("other size")
            << "minimal" << 22 << QStringList{"menu", IDLE_TIP, "icon dial 22x22"};
    }
    // Size 0 in a row becomes nullopt, which must give the same 48x48 dial as an explicit 48. The
    // first take() returns what construction itself recorded. With false as the last argument the
    // mode stays "undefined", whereas follows_a_whole_pomodoro leaves that argument out and reads
    // "idle".
    void construction_shows_the_idle_state() {
        QFETCH(QString, flavor);
        QFETCH(int, size);
        QFETCH(QStringList, calls);
        RecordingTray* tray =
            f->make(::flavor(flavor), size ? std::optional<int>(size) : std::nullopt, false);
        QCOMPARE(tray->take(), calls);
        QCOMPARE(tray->objectName(), QStringLiteral("tray"));
        QCOMPARE(tray->renderer()->objectName(), QStringLiteral("TrayIconRenderer"));
        QCOMPARE(tray->mode(), QStringLiteral("undefined"));
        QVERIFY(!tray->isVisible());
        // Only the minimal flavor draws a dial when idle, so only there is the renderer's state
        // checked: value 0 of a maximum of 1.
        if (flavor == QLatin1String("minimal")) {
            QCOMPARE(tray->renderer()->get_mode(), QStringLiteral("idle"));
            QCOMPARE(tray->renderer()->my_value(), 0.0);
            QCOMPARE(tray->renderer()->my_max(), 1.0);
        }
    }

    // Builds plain TrayIcon objects through the factory instead of recording ones. A dark tray
    // needs a black background with white foreground, a light one the reverse, and both fixed
    // icons must load in either case.
    void colours_follow_the_tray_background() {
        for (bool dark : {true, false}) {
            std::unique_ptr<TrayIcon> tray(
                TrayIcon::create(nullptr, nullptr, nullptr, f->actions.get(), 48,
                                 renderer_class<ClassicTimerRenderer>(), dark, f->b.settings));
            QCOMPARE(tray->renderer()->bg_color(), QColor(dark ? "#000000" : "#ffffff"));
            QCOMPARE(tray->renderer()->fg_color(), QColor(dark ? "#ffffff" : "#000000"));
            QVERIFY(!tray->next_icon().isNull());
            QVERIFY(!tray->default_icon().isNull());
        }
    }

    // Without the focus actions the first two entries vanish but the separator stays, so the menu
    // then begins with "---".
    void menu_holds_the_registry_actions_data() {
        QTest::addColumn<bool>("focus_actions");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("all five") << true << QStringList{"Void Pomodoro", "Stop Tracking Time",
                                                         "---",           "Show / Hide Main Window",
                                                         "Settings",      "Quit"};
        QTest::newRow("without the focus actions")
            << false << QStringList{"---", "Show / Hide Main Window", "Settings", "Quit"};
    }
    void menu_holds_the_registry_actions() {
        QFETCH(bool, focus_actions);
        QFETCH(QStringList, entries);
        // Assigning a new bench directly would construct it before the one from init is destroyed,
        // and two clock overrides would overlap. The explicit reset puts the destruction first.
        f.reset(); // one clock override at a time
        f = std::make_unique<TrayBench>(focus_actions);
        RecordingTray* tray = f->make();
        QCOMPARE(::entries(tray->menu()), entries);
        QCOMPARE(tray->given_menu, tray->menu());
        // Compares pointers, not labels: the menu must hold the registry's own action object, so
        // that triggering the entry triggers the registered action.
        QCOMPARE(tray->menu()->actions().last(), (*f->actions)[action_ids::application::QUIT]);
    }

    // Going to "idle" or "undefined" resets tooltip and icon, and adds the ready balloon only if
    // work or a rest was under way before. Going to a rest gives just a balloon, and only when
    // coming from "working".
    void mode_changes_data() {
        QTest::addColumn<QString>("flavor");
        QTest::addColumn<QString>("old_mode");
        QTest::addColumn<QString>("new_mode");
        QTest::addColumn<bool>("continue_set");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("source change while working")
            << "minimal"
            << "working"
            << "undefined" << false << QStringList{IDLE_TIP, "icon dial 48x48", READY_BALLOON};
        QTest::newRow("stop while resting, classic")
            << "classic"
            << "resting"
            << "idle" << false << QStringList{IDLE_TIP, "icon default", READY_BALLOON};
        QTest::newRow("stop during a long break")
            << "classic"
            << "long-resting"
            << "idle" << false << QStringList{IDLE_TIP, "icon default", READY_BALLOON};
        QTest::newRow("loaded while idle: no balloon")
            << "minimal"
            << "undefined"
            << "idle" << false << QStringList{IDLE_TIP, "icon dial 48x48"};
        QTest::newRow("ready to idle: no balloon")
            << "classic"
            << "ready"
            << "idle" << false << QStringList{IDLE_TIP, "icon default"};
        // The old mode is a null string here. It must count as nothing having run, so the idle
        // state is shown without a balloon.
        QTest::newRow("preview's first call")
            << "classic" << QString() << "idle" << false << QStringList{IDLE_TIP, "icon default"};
        QTest::newRow("rest begins")
            << "minimal"
            << "working"
            << "resting" << false << QStringList{"balloon Work is done | Have some rest | default"};
        QTest::newRow("long break begins")
            << "minimal"
            << "working"
            << "long-resting" << false
            << QStringList{"balloon A series is done | Enjoy a long rest | default"};
        // Without a preceding "working" no work has just ended, so announcing a rest would be
        // misleading.
        QTest::newRow("restart during a rest: nothing") << "minimal"
                                                        << "undefined"
                                                        << "resting" << false << QStringList{};
        QTest::newRow("work starts: nothing") << "minimal"
                                              << "idle"
                                              << "working" << false << QStringList{};
        QTest::newRow("ready, classic: the next icon")
            << "classic"
            << "resting"
            << "ready" << true
            << QStringList{"tooltip Continue? (Write)", CONTINUE_BALLOON, "icon next"};
        QTest::newRow("ready, minimal: the ready dial")
            << "minimal"
            << "resting"
            << "ready" << true
            << QStringList{"tooltip Continue? (Write)", CONTINUE_BALLOON, "icon dial 48x48"};
        // With no remembered work item there is no name to put in the tooltip, so no tooltip call
        // is expected and the earlier text remains.
        QTest::newRow("ready without a work item keeps the tooltip")
            << "classic"
            << "resting"
            << "ready" << false << QStringList{CONTINUE_BALLOON, "icon next"};
    }
    void mode_changes() {
        QFETCH(QString, flavor);
        QFETCH(QString, old_mode);
        QFETCH(QString, new_mode);
        QFETCH(bool, continue_set);
        QFETCH(QStringList, calls);
        RecordingTray* tray = f->make(::flavor(flavor), 48, continue_set);
        if (continue_set) {
            // Make the base remember "w1" as it does at the end of work.
            f->b.start_planned(QStringLiteral("w1"));
            // Work lasts 1500 seconds and the rest 300, so second 1600 falls 100 seconds into the
            // rest: the work item is already remembered, but the timer has not yet reached "ready"
            // by itself.
            f->b.run_until(day_at(1600));
        }
        // Drops the calls from construction and from the timer run, leaving only those of the
        // direct hook call below.
        tray->take();
        tray->mode_changed(old_mode, new_mode);
        QCOMPARE(tray->take(), calls);
        // The renderer is switched to "ready" with 0 of 1 in both flavors, even though the classic
        // one shows the next icon instead of a dial.
        if (new_mode == QLatin1String("ready")) {
            QCOMPARE(tray->renderer()->get_mode(), QStringLiteral("ready"));
            QCOMPARE(tray->renderer()->my_value(), 0.0);
            QCOMPARE(tray->renderer()->my_max(), 1.0);
        }
    }

    // Even the classic flavor shows a painted dial once a tick arrives, at the requested 32
    // pixels. The 300-character name must reach the tooltip uncut, and the rename has to come
    // before the tick that reads the name.
    void tick_sets_tooltip_and_dial() {
        RecordingTray* tray = f->make(renderer_class<ClassicTimerRenderer>(), 32, false);
        tray->take();
        const QString long_name = QString(300, u'x');
        f->b.source->execute<RenameWorkitemStrategy>({"w1", long_name});
        tray->tick(f->b.pomodoro("w1"), QStringLiteral("Focus: 24:59 left"), 1499, 1500,
                   QStringLiteral("working"));
        QCOMPARE(tray->take(),
                 (QStringList{"tooltip Focus: 24:59 left (" + long_name + ")", "icon dial 32x32"}));
        QCOMPARE(tray->renderer()->my_value(), 1499.0);
        QCOMPARE(tray->renderer()->my_max(), 1500.0);
        QCOMPARE(tray->renderer()->get_mode(), QStringLiteral("working"));
        QVERIFY(!tray->renderer()->team_value().has_value());
        QVERIFY(!tray->renderer()->team_max().has_value());
        // The dial really is painted into the icon, on a transparent ground.
        QImage image = tray->last_pixmap.toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    /// What the tray hands Qt, which passes it on unchanged to a StatusNotifier host as the
    /// tooltip's title: plain text, unless Qt's own tooltip would read it as markup.
    void the_tooltip_is_plain_text_unless_it_reads_as_markup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("a plain name") << "Plan trip"
                                      << "Focus: 24:59 left (Plan trip)";
        // A bracket followed by a space opens no tag, so the text stays plain and the ampersands
        // are not escaped.
        QTest::newRow("an ampersand and a lone bracket") << "R&D < 5 & more"
                                                         << "Focus: 24:59 left (R&D < 5 & more)";
        QTest::newRow("an entity") << "&amp;"
                                   << "Focus: 24:59 left (&amp;)";
        // A complete tag makes the text read as markup. The entire tooltip is then escaped and
        // wrapped in a paragraph, so the user sees the literal characters of the name rather than
        // bold text.
        QTest::newRow("a tag")
            << "<b>x</b>"
            << "<p style=\"white-space: pre;\">Focus: 24:59 left (&lt;b&gt;x&lt;/b&gt;)</p>";
    }
    // Uses a real TrayIcon because the check is on the final toolTip() that Qt holds, not on a
    // recorded call.
    void the_tooltip_is_plain_text_unless_it_reads_as_markup() {
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        TrayIcon* tray =
            TrayIcon::create(&f->window, nullptr, nullptr, f->actions.get(), 48,
                             renderer_class<MinimalTimerRenderer>(), true, f->b.settings);
        QCOMPARE(tray->toolTip(), QStringLiteral("It's time for the next Pomodoro."));
        f->b.source->execute<RenameWorkitemStrategy>({"w1", name});
        tray->tick(f->b.pomodoro("w1"), QStringLiteral("Focus: 24:59 left"), 1499, 1500,
                   QStringLiteral("working"));
        QCOMPARE(tray->toolTip(), tooltip);
        // Ends the tray while the window, actions and settings it was created with still exist.
        delete tray;
    }

    // The setting is compared as text and only the exact "True" switches the balloon on. Even then
    // the hook stays silent if the timer is not working.
    void work_ending_balloon_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("working");
        QTest::addColumn<QStringList>("calls");
        const QStringList wrap_up{
            "balloon Time to wrap up | You have 25:00 to finish this pomodoro | default"};
        QTest::newRow("on, working") << "True" << true << wrap_up;
        QTest::newRow("off") << "False" << true << QStringList{};
        QTest::newRow("lower-case true is off") << "true" << true << QStringList{};
        QTest::newRow("empty is off") << "" << true << QStringList{};
        QTest::newRow("not working") << "True" << false << QStringList{};
    }
    void work_ending_balloon() {
        QFETCH(QString, setting);
        QFETCH(bool, working);
        QFETCH(QStringList, calls);
        f->b.set(S::POMODORO_END_OF_WORK_NOTIFICATIONS, setting);
        RecordingTray* tray = f->make(renderer_class<ClassicTimerRenderer>(), 48, false);
        if (working)
            f->b.start_planned(QStringLiteral("w1"));
        // Recomputes the remaining time from the bench clock. No time has passed since the start,
        // so the full 1500 seconds remain and the balloon says 25:00.
        f->b.timer_data()->update_remaining_duration(f->b.clock.now());
        tray->take();
        tray->work_ending(f->b.pomodoro("w1"));
        QCOMPARE(tray->take(), calls);
    }

    // The activation reason travels through the table as an int and is cast back when the signal
    // is emitted.
    void only_a_single_click_acts_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("shows");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << 1;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 0;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0;
        QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << 0;
    }
    void only_a_single_click_acts() {
        QFETCH(int, reason);
        QFETCH(int, shows);
        RecordingTray* tray = f->make();
        // Emitting the signal by hand replaces a real click on the desktop's tray. Nothing can be
        // continued here, so a single click falls back to showing the window.
        Q_EMIT tray->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(f->window.shows, shows);
    }

    void click_without_the_window_action_does_nothing() {
        // Swaps in a registry with no actions registered. This must precede make(), because the
        // tray fills its menu from the registry on construction.
        f->actions = std::make_unique<Actions>(&f->window, f->b.settings);
        RecordingTray* tray = f->make();
        QCOMPARE(entries(tray->menu()), QStringList{"---"});
        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(f->window.shows, 0);
    }

    // --- On a running timer ---

    void follows_a_whole_pomodoro() {
        RecordingTray* tray = f->make(renderer_class<ClassicTimerRenderer>());
        QCOMPARE(tray->mode(), QStringLiteral("idle"));
        f->b.start_planned(QStringLiteral("w1"));
        QCOMPARE(tray->take(),
                 (QStringList{"tooltip Focus: 25:00 left (Write)", "icon dial 48x48"}));
        f->b.run_until(day_at(1));
        QCOMPARE(tray->take(),
                 (QStringList{"tooltip Focus: 24:59 left (Write)", "icon dial 48x48"}));
        // Second 1501 is one second into the 300-second rest, hence 04:59. Many ticks were
        // recorded since second 1, so the balloon and tooltip are searched for and only the last
        // call is pinned.
        f->b.run_until(day_at(1501));
        QStringList calls = tray->take();
        QVERIFY2(calls.contains("balloon Work is done | Have some rest | default"),
                 qPrintable(calls.join('\n')));
        QCOMPARE(calls.last(), QStringLiteral("icon dial 48x48"));
        QVERIFY(calls.contains("tooltip Rest: 04:59 left (Write)"));
        // 1500 seconds of work plus 300 of rest end at 1800, so one second later the tray is
        // "ready" and its last three calls are those of that mode change.
        f->b.run_until(day_at(1801));
        calls = tray->take();
        QCOMPARE(calls.mid(calls.size() - 3),
                 (QStringList{"tooltip Continue? (Write)", CONTINUE_BALLOON, "icon next"}));
        QCOMPARE(tray->mode(), QStringLiteral("ready"));

        // The click continues the work item.
        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        // The queue is drained before looking at the timer, so that work put there by the click
        // has taken effect.
        f->b.queue.run_all();
        QVERIFY(f->b.timer_data()->is_working());
        QCOMPARE(f->window.shows, 0);
        QCOMPARE(tray->mode(), QStringLiteral("working"));
    }

    void end_of_work_balloon_on_the_timer() {
        RecordingTray* tray = f->make(renderer_class<ClassicTimerRenderer>());
        f->b.start_planned(QStringLiteral("w1"));
        // Stops one second before work ends. The ticks up to there must produce the wrap-up
        // balloon exactly once, not repeat it.
        f->b.run_until(day_at(1499));
        const QStringList calls = tray->take();
        QVERIFY2(calls.filter("Time to wrap up").size() == 1, qPrintable(calls.join('\n')));
    }

    // The column "started" means started by the click. It is therefore false for the running
    // timer, which was already working and only gets its window shown.
    void click_shows_the_window_unless_a_work_item_can_go_on_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("shows");
        QTest::addColumn<bool>("started");
        QTest::newRow("idle, nothing to continue") << "idle" << 1 << false;
        QTest::newRow("timer runs") << "working" << 1 << false;
        QTest::newRow("ready") << "ready" << 0 << true;
        QTest::newRow("ready, but no startable pomodoro left") << "ready-exhausted" << 1 << false;
        QTest::newRow("ready, but work item completed") << "ready-completed" << 1 << false;
    }
    void click_shows_the_window_unless_a_work_item_can_go_on() {
        QFETCH(QString, state);
        QFETCH(int, shows);
        QFETCH(bool, started);
        // This work item gets a single pomodoro, so running it through work and rest leaves
        // nothing to start for the "ready-exhausted" row.
        f->b.source->execute<CreateWorkitemStrategy>({"w3", "b1", "Single"});
        f->b.source->execute<AddPomodoroStrategy>({"w3", "1"});
        f->b.queue.run_all();
        RecordingTray* tray = f->make();
        if (state != QLatin1String("idle")) {
            f->b.start_planned(state == QLatin1String("ready-exhausted") ? QStringLiteral("w3")
                                                                         : QStringLiteral("w1"));
        }
        // The prefix matches all three ready states; second 1801 lies just past work and rest.
        if (state.startsWith(QLatin1String("ready")))
            f->b.run_until(day_at(1801));
        // Completes the item after the tray has become ready, so the click has to look at the
        // item's present state and not rely on the mode alone.
        if (state == QLatin1String("ready-completed")) {
            f->b.source->execute<CompleteWorkitemStrategy>({"w1", "finished"});
            f->b.queue.run_all();
        }
        // Sampled before the click. For "working" it is true and must stay true; for "ready" it is
        // false, and only a start by the click can make the final comparison hold.
        const bool was_working = f->b.timer_data()->is_working();
        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        f->b.queue.run_all();
        QCOMPARE(f->window.shows, shows);
        QCOMPARE(f->b.timer_data()->is_working(), started || was_working);
    }
};

// Supplies main() with the Qt application object the tray and menu need. Because the Q_OBJECT
// class is defined in a .cpp, the moc output must be included after it.
QTEST_MAIN(TestTrayIcon)
#include "lw/qt/actions/action_ids.h"
#include "tst_tray_icon.moc"
