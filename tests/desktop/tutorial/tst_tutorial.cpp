// The guided tour over in-memory sources and a small window that holds what the steps point at
// (the two toolbars with their buttons, the two lists, the dial): the walk through the eleven
// steps with real commands, their conditions and anchors, skip and finish, progress across
// restarts and across two writes in one turn, the construction states, source swaps, the
// switch in the settings, and the end of a tour. Progress and skip run both with settings that
// call back at once and with settings that write on a later turn, as the desktop store does.

#include "lw/core/base/clock.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/desktop/tutorial/tutorial.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/info_overlay.h"
#include "lw/qt/render/timer_widget.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/support/ephemeral_producer.h"
#include "tests/support/test_support.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace lw;
using namespace lw::test;

Q_DECLARE_METATYPE(lw::OverlayArrow)

namespace {

namespace ids = action_ids;

const QString SHOW = S::APPLICATION_SHOW_TUTORIAL;
const QString STEPS = S::APPLICATION_COMPLETED_TUTORIAL_STEPS;

/// Settings that write on a later turn (when the queue runs), counting the `set` calls that
/// name the progress key.
class QueuedSettings final : public DeferredSettings {
public:
    static constexpr ClassName<QueuedSettings> CLASS_NAME{u"QueuedSettings"};
    explicit QueuedSettings(QueuedInvoker& queue) : DeferredSettings(queue) {}
    void set(const Params& values, bool force_fire = false) override {
        if (values.contains(STEPS))
            ++progress_writes;
        DeferredSettings::set(values, force_fire);
    }
    int progress_writes = 0;
};

enum class Store { Direct, Queued };

/// What the tour reaches: settings of either kind, a holder of in-memory sources, a main window
/// with the two panes (each a toolbar over its list, without margins) and the dial, and a
/// focus window.
struct Bench {
    explicit Bench(Store kind = Store::Direct) : store(kind) {
        if (kind == Store::Queued)
            settings = queued = make_emitter<QueuedSettings>(queue);
        else
            settings = make_emitter<MockSettings>();
        factory.register_producer(settings->get(S::SOURCE_TYPE), test::ephemeral_producer());
        holder = make_emitter<EventSourceHolder>(
            settings, std::make_shared<NoCryptograph>(*settings), &factory);
        actions = std::make_unique<Actions>(&main, settings);
        const auto noop = [](QObject&, std::optional<bool>) {};
        for (const QString& id :
             {ids::backlogs_table::NEW_BACKLOG, ids::workitems_table::NEW_ITEM,
              ids::workitems_table::START_ITEM, ids::workitems_table::ADD_POMODORO,
              ids::workitems_table::COMPLETE_ITEM})
            actions->add(id, id, std::nullopt, {}, noop);

        main.setGeometry(200, 100, 700, 500);
        auto* layout = new QHBoxLayout(&main);
        backlogs_table =
            pane(layout, QStringLiteral("backlogs_toolbar"), QStringLiteral("backlogs_table"), 1,
                 {ids::backlogs_table::NEW_BACKLOG});
        workitems_table =
            pane(layout, QStringLiteral("workitems_toolbar"), QStringLiteral("workitems_table"), 3,
                 {ids::workitems_table::NEW_ITEM, ids::workitems_table::START_ITEM,
                  ids::workitems_table::ADD_POMODORO, ids::workitems_table::COMPLETE_ITEM});
        dial = new TimerWidget(&main, QStringLiteral("timer"), QStringLiteral("minimal"));
        layout->addWidget(dial);
        main.show();
        focus.setGeometry(50, 50, 300, 100);
    }
    ~Bench() {
        tutorial.reset();
        for (InfoOverlay* bubble : main.findChildren<InfoOverlay*>())
            delete bubble;
    }

    QTableWidget* pane(QHBoxLayout* into, const QString& toolbar_name, const QString& table_name,
                       int columns, const QStringList& toolbar_ids) {
        auto* widget = new QWidget(&main);
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* toolbar = new ConfigurableToolBar(widget, *actions, toolbar_name);
        for (const QString& id : toolbar_ids)
            toolbar->addAction((*actions)[id]);
        column->addWidget(toolbar);
        auto* table = new QTableWidget(2, columns, widget);
        table->setObjectName(table_name);
        column->addWidget(table);
        into->addWidget(widget);
        return table;
    }

    void deliver() {
        if (store == Store::Queued)
            queue.run_all();
    }
    void set(const QString& key, const QString& value) {
        settings->set(Params{{key, value}});
        deliver();
    }
    SourcePtr new_source() {
        holder->close_current_source();
        source = holder->request_new_source();
        deliver();
        source->start();
        deliver();
        return source;
    }
    void start_tour() { tutorial = std::make_unique<Tutorial>(holder, settings, &main, &focus); }
    /// A tour over a source that has run a command already: step 1 runs at once when pending.
    void start_tour_over_used_data() {
        new_source();
        run<CreateBacklogStrategy>({QStringLiteral("b0"), QStringLiteral("Old")});
        start_tour();
    }

    template <class T> void run(const QStringList& params) {
        source->execute<T>(params, true, clock.now());
        deliver();
    }
    void ring() {
        source->execute<TimerRingInternalStrategy>({}, false, clock.now());
        deliver();
    }
    /// Starts the next pomodoro of "w1" and rings it through its work and its rest.
    void work_through_a_pomodoro() {
        run<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")});
        clock.advance(TimeSpan::from_seconds(1501));
        ring();
        clock.advance(TimeSpan::from_seconds(301));
        ring();
    }

    QString bubble_text() const {
        InfoOverlay* bubble = current_tutorial_overlay();
        return bubble && bubble->isVisible() ? bubble->get_text().section(u':', 0, 0) : QString();
    }
    /// Presses the skip (or finish) button of the current bubble.
    void press_skip() {
        current_tutorial_overlay()->findChild<QPushButton*>(QStringLiteral("skip_button"))->click();
        deliver();
    }
    /// Clicks the current bubble away, as the user would.
    void click_bubble() {
        QTest::mouseClick(
            current_tutorial_overlay()->findChild<QLabel*>(QStringLiteral("overlay_text")),
            Qt::LeftButton);
        deliver();
    }
    QString progress() const { return settings->get(STEPS); }
    /// The number of the tour's subscriptions to the holder (both tiers of both events).
    qsizetype holder_handlers() const {
        qsizetype n = 0;
        for (const QString& event : {events::BeforeSourceChanged, events::AfterSourceChanged}) {
            const auto [first, last] = holder->handler_count(event);
            n += first + last;
        }
        return n;
    }

    QPoint button_point(const QString& id, OverlayArrow arrow) const {
        const auto* toolbar = main.findChild<ConfigurableToolBar*>(
            id.startsWith(QLatin1String("backlogs")) ? QStringLiteral("backlogs_toolbar")
                                                     : QStringLiteral("workitems_toolbar"));
        return toolbar->mapToGlobal(toolbar_point(*toolbar->get_button_geometry(id), arrow));
    }
    QPoint cell(const QTableWidget* table, double x, int row, int col, OverlayArrow arrow) const {
        return table->mapToGlobal(
            cell_point(table->visualRect(table->model()->index(row, col)), x, arrow));
    }

    FakeClock clock{Timestamp::from_utc(2024, 3, 1, 9)};
    ClockOverride use_clock{clock};
    Store store;
    QueuedInvoker queue;
    std::shared_ptr<QueuedSettings> queued;
    std::shared_ptr<AbstractSettings> settings;
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    SourcePtr source;
    QWidget main;
    QWidget focus;
    std::unique_ptr<Actions> actions;
    QTableWidget* backlogs_table = nullptr;
    QTableWidget* workitems_table = nullptr;
    TimerWidget* dial = nullptr;
    std::unique_ptr<Tutorial> tutorial;
};

void add_stores() {
    QTest::addColumn<Store>("store");
    QTest::newRow("settings that call back at once") << Store::Direct;
    QTest::newRow("settings that write on a later turn") << Store::Queued;
}

} // namespace

Q_DECLARE_METATYPE(Store)

class TstTutorial : public QObject {
    Q_OBJECT

    QStringList errors;
    ExceptionHandler previous_handler;

private Q_SLOTS:
    void init() {
        errors.clear();
        previous_handler = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    void cleanup() {
        set_exception_handler(previous_handler);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    // --- Where the bubbles point ---

    void a_cell_point_lies_across_the_cell_data() {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<double>("x");
        QTest::addColumn<OverlayArrow>("arrow");
        QTest::addColumn<QPoint>("point");
        const QRect cell(QPoint(0, 0), QPoint(199, 23));
        QTest::newRow("0.15, above") << cell << 0.15 << OverlayArrow::Down << QPoint(30, 5);
        QTest::newRow("0.5: 99.5 to the even 100")
            << cell << 0.5 << OverlayArrow::Up << QPoint(100, 28);
        QTest::newRow("0.4, below") << cell << 0.4 << OverlayArrow::Up << QPoint(80, 28);
        QTest::newRow("0.5 of 0..201: 100.5 to the even 100")
            << QRect(QPoint(0, 0), QPoint(201, 23)) << 0.5 << OverlayArrow::Up << QPoint(100, 28);
        QTest::newRow("no cell, above") << QRect() << 0.15 << OverlayArrow::Down << QPoint(0, 5);
        QTest::newRow("no cell, below") << QRect() << 0.5 << OverlayArrow::Up << QPoint(0, 4);
        QTest::newRow("a second row") << QRect(QPoint(10, 24), QPoint(109, 47)) << 0.15
                                      << OverlayArrow::Down << QPoint(25, 29);
    }
    void a_cell_point_lies_across_the_cell() {
        QFETCH(QRect, cell);
        QFETCH(double, x);
        QFETCH(OverlayArrow, arrow);
        QFETCH(QPoint, point);
        QCOMPARE(cell_point(cell, x, arrow), point);
    }

    void toolbar_and_dial_points_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("expected");
        const QRect button(QPoint(4, 2), QPoint(27, 25));
        QTest::newRow("button, bubble below")
            << toolbar_point(button, OverlayArrow::Up) << QPoint(15, 25);
        QTest::newRow("button, bubble above")
            << toolbar_point(button, OverlayArrow::Down) << QPoint(15, 2);
        QTest::newRow("the 63-pixel dial") << dial_point(QRect(0, 0, 63, 63)) << QPoint(31, 72);
    }
    void toolbar_and_dial_points() {
        QFETCH(QPoint, point);
        QFETCH(QPoint, expected);
        QCOMPARE(point, expected);
    }

    // --- The walk ---

    void the_tour_walks_its_eleven_steps_data() { add_stores(); }
    // Each step's event shows its bubble at its anchor; each step is recorded when the next
    // bubble replaces its own; the conditions of the pomodoro steps hold; the finish button
    // ends the tour.
    void the_tour_walks_its_eleven_steps() {
        QFETCH(Store, store);
        Bench b(store);
        b.start_tour();
        QCOMPARE(b.bubble_text(), QString()); // waiting for the first source
        b.new_source();
        auto expect = [&](const QString& text, QPoint at, OverlayArrow arrow) {
            InfoOverlay* bubble = current_tutorial_overlay();
            QVERIFY(bubble && bubble->isVisible());
            QCOMPARE(bubble->get_text().section(u':', 0, 0), text);
            QCOMPARE(bubble->pos(), overlay_top_left(at, bubble->size(), arrow));
            QCOMPARE(bubble->findChild<QPushButton*>(QStringLiteral("skip_button"))->text(),
                     text == "11 / 11" ? QStringLiteral(" Finish ")
                                       : QStringLiteral(" Skip tutorial "));
        };
        const auto up = OverlayArrow::Up;
        const auto down = OverlayArrow::Down;
        expect("1 / 11", b.button_point(ids::backlogs_table::NEW_BACKLOG, up), up);
        QCOMPARE(b.progress(), QString());

        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        expect("2 / 11", b.cell(b.backlogs_table, 0.15, 0, 0, down), down);
        QCOMPARE(b.progress(), QStringLiteral("SourceMessagesProcessed"));
        b.run<RenameBacklogStrategy>({"b1", "Today"});
        expect("3 / 11", b.button_point(ids::workitems_table::NEW_ITEM, up), up);
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        expect("4 / 11", b.cell(b.workitems_table, 0.15, 0, 1, down), down);
        b.run<RenameWorkitemStrategy>({"w1", "Write"});
        expect("5 / 11", b.button_point(ids::workitems_table::ADD_POMODORO, down), down);

        // Two pomodoros show nothing; the third shows bubble 6; a fourth changes nothing.
        b.run<AddPomodoroStrategy>({"w1", "2"});
        expect("5 / 11", b.button_point(ids::workitems_table::ADD_POMODORO, down), down);
        b.run<AddPomodoroStrategy>({"w1", "1"});
        expect("6 / 11", b.cell(b.workitems_table, 0.5, 0, 2, up), up);
        InfoOverlay* six = current_tutorial_overlay();
        b.run<AddPomodoroStrategy>({"w1", "1"});
        QCOMPARE(current_tutorial_overlay(), six);
        // Removing keeps bubble 7 while two or more remain.
        b.run<RemovePomodoroStrategy>({"w1", "1"});
        QCOMPARE(b.bubble_text(), QStringLiteral("7 / 11"));
        b.run<RemovePomodoroStrategy>({"w1", "1"});
        QCOMPARE(b.bubble_text(), QStringLiteral("7 / 11"));
        expect("7 / 11", b.button_point(ids::workitems_table::START_ITEM, down), down);

        // Bubble 8 waits 100 ms, then points under the dial.
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        QCOMPARE(b.bubble_text(), QStringLiteral("7 / 11"));
        QCOMPARE(b.tutorial->_pending_delays(), 1);
        QTRY_COMPARE(b.bubble_text(), QStringLiteral("8 / 11"));
        QCOMPARE(b.tutorial->_pending_delays(), 0);
        expect("8 / 11", b.dial->mapToGlobal(dial_point(b.dial->rect())), up);
        QVERIFY(current_tutorial_overlay()->get_text().endsWith(
            QStringLiteral("clicking the timer indicator and selecting \"Void Pomodoro\".")));

        // The first pomodoro voided (an interruption, then the stop): bubble 9, which records
        // nothing when it is clicked away.
        b.clock.advance(TimeSpan::from_seconds(60));
        b.run<VoidPomodoroStrategy>({"w1"});
        expect("9 / 11", b.cell(b.workitems_table, 0.4, 0, 2, up), up);
        QVERIFY(current_tutorial_overlay()->get_text().contains(
            QStringLiteral("We are very sorry that you had to void your first pomodoro. Note a "
                           "little tick meaning an interruption.")));
        const QString before_nine = b.progress();
        QVERIFY(before_nine.endsWith(QLatin1String("AfterPomodoroWorkStart")));
        b.click_bubble();
        QCOMPARE(b.progress(), before_nine);

        // A voided pomodoro goes back to new and is the next to start (step 8 is done: no
        // bubble). Finished, it is the second ended attempt: bubble 10, whose step is the
        // completion only.
        b.work_through_a_pomodoro();
        expect("10 / 11", b.button_point(ids::workitems_table::COMPLETE_ITEM, down), down);
        QCOMPARE(b.progress(), before_nine);
        b.run<CompleteWorkitemStrategy>({"w1", "finished"});
        expect("11 / 11", b.cell(b.workitems_table, 0.15, 0, 1, up), up);
        QStringList recorded = b.progress().split(u',');
        QVERIFY(recorded.contains(QStringLiteral("AfterPomodoroComplete")));
        QVERIFY(!recorded.contains(QStringLiteral("AfterPomodoroVoided")));
        QCOMPARE(recorded.size(), 9);

        // Finish: the tour goes off and hears nothing more.
        b.press_skip();
        QCOMPARE(b.settings->get(SHOW), QStringLiteral("False"));
        QCOMPARE(b.progress().split(u',').size(), 10);
        QCOMPARE(b.holder_handlers(), 0);
        b.run<CreateBacklogStrategy>({"b2", "Another"});
        QVERIFY(!current_tutorial_overlay());
    }

    void the_first_pomodoro_bubble_tells_a_void_from_a_completion_data() {
        QTest::addColumn<bool>("interrupted"); // an interruption recorded during the work
        QTest::addColumn<bool>("voided");      // else rung through its work and rest
        QTest::addColumn<QString>("wording");
        const QString completed = QStringLiteral("Congratulations! You successfully completed "
                                                 "your first pomodoro. Note how its icon changed.");
        const QString voided = QStringLiteral("We are very sorry that you had to void your "
                                              "first pomodoro. Note a little tick meaning an "
                                              "interruption.");
        QTest::newRow("completed") << false << false << completed;
        QTest::newRow("completed after an interruption") << true << false << completed;
        QTest::newRow("voided") << false << true << voided;
    }
    // Bubble 9 apologises for a void only: an interruption neither pauses nor voids.
    void the_first_pomodoro_bubble_tells_a_void_from_a_completion() {
        QFETCH(bool, interrupted);
        QFETCH(bool, voided);
        QFETCH(QString, wording);
        Bench b;
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed,AfterPomodoroWorkStart"));
        b.new_source();
        b.start_tour();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        b.run<AddPomodoroStrategy>({"w1", "1"});
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        b.clock.advance(TimeSpan::from_seconds(60));
        if (interrupted)
            b.run<AddInterruptionStrategy>({"w1", "A phone call"});
        if (voided) {
            b.run<VoidPomodoroStrategy>({"w1"});
        } else {
            b.clock.advance(TimeSpan::from_seconds(1441));
            b.ring();
            b.clock.advance(TimeSpan::from_seconds(301));
            b.ring();
        }
        QCOMPARE(b.bubble_text(), QStringLiteral("9 / 11"));
        QVERIFY2(current_tutorial_overlay()->get_text().contains(wording),
                 qPrintable(current_tutorial_overlay()->get_text()));
    }

    // A pending step runs whenever its event comes, whatever came before; a completed one never.
    void steps_run_in_any_order_and_once() {
        Bench b;
        b.new_source();
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed,AfterWorkitemCreate"));
        b.start_tour();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"}); // step 4 is done: nothing
        QCOMPARE(b.bubble_text(), QStringLiteral("2 / 11"));
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed"));
        b.run<CreateWorkitemStrategy>({"w2", "b1", "Item"}); // before step 2 is done
        QCOMPARE(b.bubble_text(), QStringLiteral("4 / 11"));
        QCOMPARE(b.progress(), QStringLiteral("SourceMessagesProcessed,AfterBacklogCreate"));
    }

    void the_work_start_bubble_follows_the_window_and_the_flavour_data() {
        QTest::addColumn<bool>("focus_mode");
        QTest::addColumn<QString>("flavor");
        QTest::addColumn<QString>("ending");
        QTest::newRow("main window, minimal") << false << "minimal"
                                              << "clicking the timer indicator and selecting "
                                                 "\"Void Pomodoro\".";
        QTest::newRow("main window, classic")
            << false << "classic"
            << "clicking X button in the middle of the timer indicator.";
        QTest::newRow("focus window, another value") << true << "Classic"
                                                     << "clicking the timer indicator and "
                                                        "selecting \"Void Pomodoro\".";
    }
    // In focus mode the dial lives in the focus window, which then parents the bubble.
    void the_work_start_bubble_follows_the_window_and_the_flavour() {
        QFETCH(bool, focus_mode);
        QFETCH(QString, flavor);
        QFETCH(QString, ending);
        Bench b;
        b.set(S::APPLICATION_FOCUS_FLAVOR, flavor);
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed"));
        b.new_source();
        b.start_tour();
        if (focus_mode) {
            b.main.hide();
            b.dial->setParent(&b.focus);
            b.focus.show();
        }
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        b.run<AddPomodoroStrategy>({"w1", "1"});
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        QTRY_COMPARE(b.bubble_text(), QStringLiteral("8 / 11"));
        InfoOverlay* bubble = current_tutorial_overlay();
        QCOMPARE(bubble->parentWidget(), focus_mode ? &b.focus : &b.main);
        QVERIFY(bubble->get_text().endsWith(ending));
        QCOMPARE(bubble->pos(), overlay_top_left(b.dial->mapToGlobal(QPoint(31, 72)),
                                                 bubble->size(), OverlayArrow::Up));
    }

    // With the main window hidden and the pane still in it, no window shows a dial: nothing
    // shows, the step stays pending, and the timer is freed all the same.
    void a_work_start_without_a_dial_shows_nothing() {
        Bench b;
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed"));
        b.new_source();
        b.start_tour();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.click_bubble();
        b.main.hide();
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        b.run<AddPomodoroStrategy>({"w1", "1"});
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        QCOMPARE(b.tutorial->_pending_delays(), 1);
        QTRY_COMPARE(b.tutorial->_pending_delays(), 0);
        QVERIFY(b.focus.findChildren<InfoOverlay*>().isEmpty());
        QVERIFY(b.tutorial->_is_to_complete(events::AfterPomodoroWorkStart));
    }

    // --- Progress ---

    void skipping_records_the_step_then_switches_off_data() { add_stores(); }
    void skipping_records_the_step_then_switches_off() {
        QFETCH(Store, store);
        Bench b(store);
        b.start_tour_over_used_data();
        QCOMPARE(b.bubble_text(), QStringLiteral("1 / 11"));
        b.press_skip();
        QVERIFY(!current_tutorial_overlay());
        QCOMPARE(b.settings->get(SHOW), QStringLiteral("False"));
        QCOMPARE(b.progress(), QStringLiteral("SourceMessagesProcessed"));
        QCOMPARE(b.holder_handlers(), 0);
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        QVERIFY(!current_tutorial_overlay());
        // A later tour stays off.
        b.start_tour();
        QCOMPARE(b.holder_handlers(), 0);
    }

    void progress_survives_a_restart_data() { add_stores(); }
    // A tour made later over the same settings (a restart) goes on with the pending steps.
    void progress_survives_a_restart() {
        QFETCH(Store, store);
        Bench b(store);
        b.start_tour_over_used_data();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.click_bubble();
        QCOMPARE(b.progress(), QStringLiteral("SourceMessagesProcessed,AfterBacklogCreate"));
        b.tutorial.reset();
        b.start_tour(); // the source has run commands: step 1 would run now, but it is done
        QCOMPARE(b.bubble_text(), QString());
        b.run<CreateBacklogStrategy>({"b2", "Backlog"});
        QCOMPARE(b.bubble_text(), QString());
        b.run<RenameBacklogStrategy>({"b2", "Today"});
        QCOMPARE(b.bubble_text(), QStringLiteral("3 / 11"));
    }

    // The mend: two steps recorded in one turn, before the first write has come back, are both
    // kept; each change is one write.
    void two_records_in_one_turn_keep_both_steps_data() { add_stores(); }
    void two_records_in_one_turn_keep_both_steps() {
        QFETCH(Store, store);
        Bench b(store);
        b.new_source();
        b.start_tour();
        const int writes = b.queued ? b.queued->progress_writes : 0;
        b.tutorial->_mark_completed(events::AfterBacklogCreate);
        b.tutorial->_mark_completed(events::AfterBacklogRename);
        QVERIFY(!b.tutorial->_is_to_complete(events::AfterBacklogCreate));
        QVERIFY(!b.tutorial->_is_to_complete(events::AfterBacklogRename));
        if (b.queued)
            QCOMPARE(b.queued->progress_writes, writes + 2);
        b.deliver();
        QCOMPARE(b.progress(), QStringLiteral("AfterBacklogCreate,AfterBacklogRename"));
        QCOMPARE(b.tutorial->_completed_steps(), b.progress().split(u','));
        // The same step again changes nothing.
        b.tutorial->_mark_completed(events::AfterBacklogCreate);
        b.deliver();
        QCOMPARE(b.progress(), QStringLiteral("AfterBacklogCreate,AfterBacklogRename"));
    }

    // Eleven entries switch the tour off, whatever they are; the stored list is used as it
    // stands.
    void the_eleventh_entry_switches_the_tour_off_data() { add_stores(); }
    void the_eleventh_entry_switches_the_tour_off() {
        QFETCH(Store, store);
        Bench b(store);
        b.set(STEPS, QStringLiteral("a,,b,b,c,d,e,f,g"));
        b.new_source();
        b.start_tour();
        b.tutorial->_mark_completed(events::AfterBacklogCreate);
        b.deliver();
        QCOMPARE(b.settings->get(SHOW), QStringLiteral("True"));
        b.tutorial->_mark_completed(events::AfterBacklogRename);
        b.deliver();
        QCOMPARE(b.progress(),
                 QStringLiteral("a,,b,b,c,d,e,f,g,AfterBacklogCreate,AfterBacklogRename"));
        QCOMPARE(b.settings->get(SHOW), QStringLiteral("False"));
        QCOMPARE(b.holder_handlers(), 0);
    }

    // --- Construction, swaps, the switch, the end ---

    void construction_data() {
        QTest::addColumn<QString>("show");
        QTest::addColumn<bool>("with_source");
        QTest::addColumn<bool>("ran_commands");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<int>("holder_handlers");
        QTest::newRow("off") << "False" << true << true << ""
                             << "" << 0;
        QTest::newRow("off, any other text") << "true" << true << true << ""
                                             << "" << 0;
        QTest::newRow("no source yet: the holder only") << "True" << false << false << ""
                                                        << "" << 2;
        // (the first-run wizard closes after the replay of a new, empty data file has ended)
        QTest::newRow("an empty source, loaded: step 1 at once") << "True" << true << false << ""
                                                                 << "1 / 11" << 2;
        QTest::newRow("a source that ran commands: step 1 at once") << "True" << true << true << ""
                                                                    << "1 / 11" << 2;
        QTest::newRow("step 1 done: nothing") << "True" << true << true << "SourceMessagesProcessed"
                                              << "" << 2;
    }
    void construction() {
        QFETCH(QString, show);
        QFETCH(bool, with_source);
        QFETCH(bool, ran_commands);
        QFETCH(QString, done);
        QFETCH(QString, bubble);
        QFETCH(int, holder_handlers);
        Bench b;
        b.set(SHOW, show);
        b.set(STEPS, done);
        if (with_source) {
            b.new_source();
            if (ran_commands)
                b.run<CreateBacklogStrategy>({"b0", "Old"});
        }
        const qsizetype settings_handlers =
            b.settings->handler_count(events::AfterSettingsChanged).first;
        b.start_tour();
        QCOMPARE(b.bubble_text(), bubble);
        QCOMPARE(b.holder_handlers(), holder_handlers);
        QCOMPARE(b.settings->handler_count(events::AfterSettingsChanged).first,
                 settings_handlers + 1);
        if (!with_source) // it joins the first source
            b.new_source();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        QCOMPARE(b.bubble_text(), show == "True" ? QStringLiteral("2 / 11") : QString());
    }

    // A swap moves the dispatcher: the outgoing source reaches the tour no more, the new one
    // once per event.
    void a_swap_moves_the_dispatcher() {
        Bench b;
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed"));
        const SourcePtr old = b.new_source();
        b.start_tour();
        QCOMPARE(old->handler_count(events::AfterBacklogCreate).first, 1);
        const SourcePtr fresh = b.new_source();
        QCOMPARE(old->handler_count(events::AfterBacklogCreate).first, 0);
        for (const QString& event : {events::SourceMessagesProcessed, events::AfterBacklogCreate,
                                     events::AfterPomodoroComplete, events::AfterPomodoroVoided,
                                     events::AfterWorkitemComplete})
            QCOMPARE(fresh->handler_count(event).first, 1);
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        QCOMPARE(b.bubble_text(), QStringLiteral("2 / 11"));
    }

    // Off through the settings drops every subscription; on again subscribes to the holder
    // only, once however often it is switched on, and the steps resume after the next swap.
    void the_switch_in_the_settings() {
        Bench b;
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed"));
        b.new_source();
        b.start_tour();
        b.set(QStringLiteral("Application.theme"), QStringLiteral("dark")); // not the switch
        QCOMPARE(b.holder_handlers(), 2);
        b.set(SHOW, QStringLiteral("False"));
        QCOMPARE(b.holder_handlers(), 0);
        QCOMPARE(b.source->handler_count(events::AfterBacklogCreate).first, 0);
        b.set(SHOW, QStringLiteral("True"));
        b.settings->set(Params{{SHOW, QStringLiteral("True")}}, true);
        QCOMPARE(b.holder_handlers(), 2);
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        QCOMPARE(b.bubble_text(), QString());
        b.new_source();
        QCOMPARE(b.source->handler_count(events::AfterBacklogCreate).first, 1);
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        QCOMPARE(b.bubble_text(), QStringLiteral("2 / 11"));
    }

    // A tour that is destroyed hears nothing more; its bubble's callbacks and its pending
    // delay timer end with it.
    void a_destroyed_tour_leaves_nothing_behind() {
        Bench b;
        b.new_source();
        b.run<CreateBacklogStrategy>({"b0", "Old"});
        const qsizetype settings_handlers =
            b.settings->handler_count(events::AfterSettingsChanged).first;
        b.start_tour();
        QCOMPARE(b.bubble_text(), QStringLiteral("1 / 11"));
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        b.run<AddPomodoroStrategy>({"w1", "1"});
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        const QString progress = b.progress();
        b.tutorial.reset();
        QCOMPARE(b.holder_handlers(), 0);
        QCOMPARE(b.source->handler_count(events::AfterWorkitemComplete).first, 0);
        QCOMPARE(b.settings->handler_count(events::AfterSettingsChanged).first, settings_handlers);
        current_tutorial_overlay()->close();
        QTest::qWait(150); // the delay runs out into nothing
        QCOMPARE(b.progress(), progress);
        QVERIFY(!current_tutorial_overlay());
    }

    // Each finished pomodoro and each void counts, also two of the same pomodoro; an
    // interruption that voids nothing does not.
    void counting_ended_attempts() {
        Bench b;
        b.set(SHOW, QStringLiteral("False"));
        b.new_source();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        b.run<AddPomodoroStrategy>({"w1", "3"});
        QCOMPARE(count_ended_attempts(*b.source), 0);
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        b.run<AddInterruptionStrategy>({"w1", "phone"}); // still running, only interrupted
        QCOMPARE(count_ended_attempts(*b.source), 0);
        b.run<VoidPomodoroStrategy>({"w1"}); // new again, with both interruptions
        QCOMPARE(count_ended_attempts(*b.source), 1);
        b.work_through_a_pomodoro(); // the same one, finished
        QCOMPARE(count_ended_attempts(*b.source), 2);
        b.run<StartTimerStrategy>({"w1", "1500", "300"});
        b.run<VoidPomodoroStrategy>({"w1"});
        QCOMPARE(count_ended_attempts(*b.source), 3);
        b.work_through_a_pomodoro();
        QCOMPARE(count_ended_attempts(*b.source), 4);
    }

    void the_second_attempt_shows_bubble_ten_data() {
        QTest::addColumn<bool>("void_first");
        QTest::addColumn<QString>("nine");
        QTest::newRow("voided, then finished")
            << true << "We are very sorry that you had to void your first pomodoro.";
        QTest::newRow("finished, then finished")
            << false << "Congratulations! You successfully completed your first pomodoro.";
    }
    // Bubble 9 follows the first ended attempt with its text; whatever pomodoro is started next,
    // its end shows bubble 10.
    void the_second_attempt_shows_bubble_ten() {
        QFETCH(bool, void_first);
        QFETCH(QString, nine);
        Bench b;
        b.set(STEPS, QStringLiteral("SourceMessagesProcessed,AfterBacklogCreate,AfterBacklogRename,"
                                    "AfterWorkitemCreate,AfterWorkitemRename,AfterPomodoroAdd,"
                                    "AfterPomodoroRemove,AfterPomodoroWorkStart"));
        b.new_source();
        b.start_tour();
        b.run<CreateBacklogStrategy>({"b1", "Backlog"});
        b.run<CreateWorkitemStrategy>({"w1", "b1", "Item"});
        b.run<AddPomodoroStrategy>({"w1", "2"});
        if (void_first) {
            b.run<StartTimerStrategy>({"w1", "1500", "300"});
            b.clock.advance(TimeSpan::from_seconds(60));
            b.run<VoidPomodoroStrategy>({"w1"});
        } else {
            b.work_through_a_pomodoro();
        }
        QCOMPARE(b.bubble_text(), QStringLiteral("9 / 11"));
        QVERIFY2(current_tutorial_overlay()->get_text().contains(nine),
                 qPrintable(current_tutorial_overlay()->get_text()));
        b.work_through_a_pomodoro();
        QCOMPARE(b.bubble_text(), QStringLiteral("10 / 11"));
    }
};

QTEST_MAIN(TstTutorial)
#include "tst_tutorial.moc"
