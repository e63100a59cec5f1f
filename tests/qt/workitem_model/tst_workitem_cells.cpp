// The cells of the work-item list's rows: the planned marker, the title, the category header
// and the pomodoro cell with its text, size and history tooltip.

#include "lw/core/base/text.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/qt/item_models/item_roles.h"
#include "lw/qt/workitem_model/category_item.h"
#include "lw/qt/workitem_model/workitem_planned.h"
#include "lw/qt/workitem_model/workitem_pomodoro.h"
#include "lw/qt/workitem_model/workitem_title.h"

#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTextDocument>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

QStringList lines_of(const QStandardItem& cell) {
    // The tooltip is rich text: its lines are those of the text it shows.
    QTextDocument shown;
    shown.setHtml(cell.data(Qt::ToolTipRole).toString());
    const QString tooltip = shown.toPlainText();
    // Splitting an empty string gives a list with one empty entry, so a missing tooltip is turned
    // into an empty list here.
    return tooltip.isEmpty() ? QStringList{} : tooltip.split(u'\n');
}

/// "HH:MM" of at_second(seconds) in UTC, the fixture's zone.
QString t(double seconds) {
    return at_second(seconds).to_local(QTimeZone::utc()).toString(QStringLiteral("HH:mm"));
}

} // namespace

// Builds single cells on a work item that the fixture changes through its commands at chosen
// seconds, then reads their text, roles, flags and size. Cells are mostly built after the
// commands, so they show the state at that moment. Where one is kept across a change, the test
// calls its update method itself.
class TestWorkitemCells : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkflowFixture> fx;
    std::shared_ptr<Workitem> w;

    /// Work from `start` for `work` seconds, then rest for `rest` seconds, as the timer rings.
    void pomodoro_run(double start, double work, double rest, const QString& planned_rest = "300") {
        // The three moments are absolute: a start at 0 with 1.5 s of work and 60 s of rest rings
        // at 1.5 and 61.5. The planned work stays at 1500 s whatever was asked for, so the
        // durations in the tooltip have to come from the rings.
        fx->run<StartTimerStrategy>({"w", "1500", planned_rest}, at_second(start));
        fx->run<TimerRingInternalStrategy>({}, at_second(start + work));
        fx->run<TimerRingInternalStrategy>({}, at_second(start + work + rest));
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<WorkflowFixture>();
        fx->backlog("b");
        w = fx->workitem("b", "w", "Write #report");
    }
    void cleanup() {
        // The work item belongs to the fixture's data, so this reference is dropped before the
        // fixture is.
        w.reset();
        fx.reset();
    }

    // --- Planned marker ---

    void the_marker_tells_planned_from_unplanned_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<double>("created");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("backlog not started") << false << 10.0 << ""
                                             << "Planned work item";
        QTest::newRow("created before the start") << true << -10.0 << ""
                                                  << "Planned work item";
        // The limit itself still counts as planned: the marker needs a creation time later than
        // the start.
        QTest::newRow("created at the start moment") << true << 0.0 << ""
                                                     << "Planned work item";
        QTest::newRow("created after the start") << true << 10.0 << "*"
                                                 << "Unplanned work item";
    }
    void the_marker_tells_planned_from_unplanned() {
        QFETCH(bool, started);
        QFETCH(double, created);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        // The pomodoro gives the timer something to start. It is added well before second 0, so
        // the start marks the beginning of the backlog in each row that uses it.
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(-100));
        if (started)
            fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(0));
        // This runs after the start even for the row created at -10. The marker thus depends on
        // the two timestamps and not on the order in which the commands were run.
        fx->run<CreateWorkitemStrategy>({"x", "b", "Other"}, at_second(created));
        const auto x = (*(*fx->tenant->get_user(WorkflowFixture::kUser))["b"])["x"];
        QFont font;
        // An unusual font, so that the check below can tell the given font from the default one.
        font.setStrikeOut(true);
        WorkitemPlanned cell(x, font);
        QCOMPARE(cell.text(), text);
        QCOMPARE(cell.toolTip(), tooltip);
        QCOMPARE(cell.data(KIND_ROLE).toString(), "planned");
        QCOMPARE(cell.data(OBJECT_ROLE).value<ItemPtr>(), ItemPtr(x));
        QCOMPARE(cell.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(cell.font(), font);
        // The marker leaves the auxiliary role and the size hint unset, so the view falls back to
        // its own sizing for this column.
        QVERIFY(!cell.data(AUX_ROLE).isValid());
        QVERIFY(!cell.data(Qt::SizeHintRole).isValid());
    }

    // --- Title ---

    void the_title_is_the_whole_name_editable_until_sealed() {
        WorkitemTitle cell(w, QFont());
        QCOMPARE(cell.text(), "Write #report");
        QCOMPARE(cell.toolTip(), text::as_rich_text(u"Write #report"));
        QCOMPARE(cell.data(KIND_ROLE).toString(), "title");
        QCOMPARE(cell.data(OBJECT_ROLE).value<ItemPtr>(), ItemPtr(w));
        const auto editable =
            Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
        QCOMPARE(cell.flags(), editable);
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(0));
        cell.update_flags();
        QVERIFY(w->is_running());
        // A running work item can still be renamed. Sealing it takes away the editable flag alone,
        // so it can still be selected and dragged, and restoring it brings editing back.
        QCOMPARE(cell.flags(), editable);
        fx->run<CompleteWorkitemStrategy>({"w", "finished"}, at_second(10));
        cell.update_flags();
        QCOMPARE(cell.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        fx->run<RestoreWorkitemStrategy>({"w"}, at_second(20));
        cell.update_flags();
        QCOMPARE(cell.flags(), editable);
    }

    // --- Category header ---

    void a_header_carries_uid_and_name_but_no_object() {
        fx->run<CreateCategoryStrategy>({"c1", "#root", "Errands"}, at_second(0));
        const auto category = fx->user->find_category_by_id("c1");
        QFont bold;
        bold.setBold(true);
        CategoryItem cell(category, bold);
        // No flags at all: the header can be neither selected, dragged nor edited. With no object
        // under OBJECT_ROLE, code that reads a row's object gets an invalid value here and has to
        // tell headers apart by their kind.
        QCOMPARE(cell.flags(), Qt::NoItemFlags);
        QVERIFY(!cell.data(OBJECT_ROLE).isValid());
        QCOMPARE(cell.data(KIND_ROLE).toString(), "category");
        QCOMPARE(cell.data(AUX_ROLE).toString(), "c1");
        QCOMPARE(cell.data(CATEGORY_NAME_ROLE).toString(), "Errands");
        QCOMPARE(cell.text(), "Errands");
        QCOMPARE(cell.toolTip(), text::as_rich_text(category->get_plaintext_info()));
        QCOMPARE(cell.toolTip(), text::as_rich_text(u"Errands"));
        QCOMPARE(cell.font(), bold);
        QCOMPARE(cell.get_category(), category);
        fx->run<RenameCategoryStrategy>({"c1", "Chores"}, at_second(10));
        // The name is copied into the cell's roles, so a rename shows after this call. The uid
        // under AUX_ROLE stays the same and is the value to find a header by.
        cell.update_display();
        QCOMPARE(cell.data(CATEGORY_NAME_ROLE).toString(), "Chores");
        QCOMPARE(cell.text(), "Chores");
        QCOMPARE(cell.toolTip(), text::as_rich_text(u"Chores"));
        QCOMPARE(cell.data(AUX_ROLE).toString(), "c1");
    }

    // --- Pomodoro cell ---

    void a_work_item_without_pomodoros_shows_nothing() {
        WorkitemPomodoro cell(w, 30);
        QCOMPARE(cell.text(), QString());
        // With nothing to draw the width is 0, while the height is still the row height that was
        // passed in.
        QCOMPARE(cell.sizeHint(), QSize(0, 30));
        QCOMPARE(cell.toolTip(), QString());
        QCOMPARE(cell.data(KIND_ROLE).toString(), "pomodoro");
        QCOMPARE(cell.data(OBJECT_ROLE).value<ItemPtr>(), ItemPtr(w));
        QCOMPARE(cell.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    void a_sealed_work_item_without_pomodoros_tells_when_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("finished") << "finished";
        QTest::newRow("canceled") << "canceled";
    }
    void a_sealed_work_item_without_pomodoros_tells_when() {
        QFETCH(QString, state);
        fx->run<CompleteWorkitemStrategy>({"w", state}, at_second(90));
        WorkitemPomodoro cell(w, 30);
        // The wording is the same for finished and canceled; the state does not appear in it.
        // Without pomodoros this is the one line of the tooltip.
        QCOMPARE(lines_of(cell), QStringList{"Marked completed at " + t(90)});
    }

    void marks_and_size_follow_the_pomodoros_and_interruptions() {
        fx->run<AddPomodoroStrategy>({"w", "2"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(0));
        fx->run<AddInterruptionStrategy>({"w", "Phone"}, at_second(60));
        fx->run<TimerRingInternalStrategy>({}, at_second(1500));
        fx->run<TimerRingInternalStrategy>({}, at_second(1800));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(1900));
        // Added while the second pomodoro is running, which makes it unplanned. It is drawn with
        // round brackets where planned ones have square ones.
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(1950));
        WorkitemPomodoro cell(w, 30);
        QCOMPARE(cell.text(), "[v],[#],( )");
        // Each pomodoro takes a square of the row height and each interruption a quarter of it: 3
        // * 30 + 30 / 4 = 90 + 7 = 97, in whole numbers. At a height of 41 this gives 123 + 10 =
        // 133.
        QCOMPARE(cell.sizeHint(), QSize(97, 30));
        WorkitemPomodoro tall(w, 41);
        QCOMPARE(tall.sizeHint(), QSize(3 * 41 + 41 / 4, 41));
    }

    void two_interruptions_add_half_a_square() {
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(0));
        fx->run<AddInterruptionStrategy>({"w", "a"}, at_second(60));
        fx->run<AddInterruptionStrategy>({"w", "b"}, at_second(70));
        // The quarter is taken after the interruptions are multiplied in: 2 * 30 / 4 = 15, so 30 +
        // 15 = 45. Rounding each quarter down first would give 7 + 7 and a width of 44.
        QCOMPARE(WorkitemPomodoro(w, 30).sizeHint(), QSize(45, 30));
    }

    void a_tracker_shows_the_time_tracked() {
        fx->run<AddPomodoroStrategy>({"w", "1", "tracker"}, at_second(0));
        fx->run<StartTimerStrategy>({"w"}, at_second(0));
        // 3723 s are 1 hour, 2 minutes and 3 seconds. The running time is read from the clock when
        // the cell is built, and the "+" tells that it is still growing.
        fx->clock.set(at_second(3723));
        WorkitemPomodoro running(w, 30);
        QCOMPARE(running.text(), "1:02:03+");
        const QFontMetrics metrics(QGuiApplication::font());
        // A tracker has no squares to count, so its width is that of the text in the application
        // font plus 8 pixels.
        QCOMPARE(running.sizeHint(), QSize(metrics.horizontalAdvance("1:02:03+") + 8, 30));
        fx->run<StopTimerStrategy>({}, at_second(3723));
        // The clock is moved far beyond the stop to show that the time tracked is now fixed and no
        // longer follows it.
        fx->clock.set(at_second(9000));
        WorkitemPomodoro stopped(w, 30);
        QCOMPARE(stopped.text(), "1:02:03");
        QCOMPARE(stopped.sizeHint(), QSize(metrics.horizontalAdvance("1:02:03") + 8, 30));
        QCOMPARE(lines_of(stopped), QStringList{"Tracked 1:02:03 from " + t(0) + " to " + t(3723)});
    }

    void a_voided_pomodoro_beside_a_tracker_counts_as_nothing() {
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(0));
        fx->run<VoidPomodoroStrategy>({"w"}, at_second(600));
        fx->run<AddPomodoroStrategy>({"w", "1", "tracker"}, at_second(700));
        // The timer would start the voided pomodoro first: the tracker is run by hand.
        const auto tracker = w->values().last();
        // Work from 700 to 760 gives the 60 s shown as "0:01:00". The voided pomodoro adds nothing
        // to the text but keeps its own block in the tooltip, before the tracker's line.
        tracker->start_work(at_second(700));
        tracker->seal(at_second(760));
        tracker->item_updated(at_second(760));
        WorkitemPomodoro cell(w, 30);
        QCOMPARE(cell.text(), "0:01:00");
        QCOMPARE(lines_of(cell), (QStringList{"Pomodoro 1 - planned, new:", " - Created at " + t(0),
                                              " - Voided at " + t(600) + " (Pomodoro voided)",
                                              "Tracked 0:01:00 from " + t(700) + " to " + t(760)}));
    }

    void a_tracker_that_never_started_says_so() {
        fx->run<AddPomodoroStrategy>({"w", "1", "tracker"}, at_second(30));
        WorkitemPomodoro cell(w, 30);
        QCOMPARE(cell.text(), "0:00:00");
        // The text reads as zero without a "+", which alone would not tell a fresh tracker from
        // one stopped at once. The tooltip makes the difference clear.
        QCOMPARE(lines_of(cell), QStringList{"Tracker added at " + t(30) + ", not started"});
    }

    void a_finished_pomodoro_tells_its_whole_history() {
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(60));
        fx->run<AddInterruptionStrategy>({"w", "Phone", "30"}, at_second(600));
        fx->run<TimerRingInternalStrategy>({}, at_second(1560));
        fx->run<TimerRingInternalStrategy>({}, at_second(1860));
        WorkitemPomodoro cell(w, 30);
        // Worked is 1560 - 60 = 1500 s, and rested is 1860 - 1560 = 300 s. The interruption's 30 s
        // are neither shown nor taken off the work.
        QCOMPARE(lines_of(cell),
                 (QStringList{"Pomodoro 1 - planned, finished:", " - Created at " + t(0),
                              " - Started work at " + t(60),
                              " - Interrupted at " + t(600) + " (Phone)", " - Worked for 0:25:00",
                              " - Rested for 0:05:00", " - Completed at " + t(1860)}));
    }

    void running_pomodoros_tell_where_they_are() {
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(60));
        QCOMPARE(lines_of(WorkitemPomodoro(w, 30)),
                 (QStringList{"Pomodoro 1 - planned, work:", " - Created at " + t(0),
                              " - Working since " + t(60)}));
        // Once the rest begins, the line "Working since" turns into "Started work at" with the
        // same moment. The open phase is given by its start, as it has no duration yet.
        fx->run<TimerRingInternalStrategy>({}, at_second(1560));
        QCOMPARE(lines_of(WorkitemPomodoro(w, 30)),
                 (QStringList{"Pomodoro 1 - planned, rest:", " - Created at " + t(0),
                              " - Started work at " + t(60), " - Resting since " + t(1560)}));
    }

    void elapsed_times_are_rounded_half_to_even_data() {
        QTest::addColumn<double>("work");
        QTest::addColumn<double>("rest");
        QTest::addColumn<QStringList>("durations");
        // 1.5 and 2.5 both become 2, the even neighbour. 0.5 and 0.25 become 0, and a duration
        // that rounds to 0 loses its line.
        QTest::newRow("work of 1.5 s")
            << 1.5 << 60.0 << QStringList{" - Worked for 0:00:02", " - Rested for 0:01:00"};
        QTest::newRow("work of 2.5 s")
            << 2.5 << 60.0 << QStringList{" - Worked for 0:00:02", " - Rested for 0:01:00"};
        QTest::newRow("work of half a second: no line")
            << 0.5 << 60.0 << QStringList{" - Rested for 0:01:00"};
        QTest::newRow("rest rounding to 0: no line")
            << 60.0 << 0.25 << QStringList{" - Worked for 0:01:00"};
        // 90000 s are 25 hours, written as a day and the remaining hour.
        QTest::newRow("25 hours of work")
            << 90000.0 << 60.0
            << QStringList{" - Worked for 1 day, 1:00:00", " - Rested for 0:01:00"};
    }
    void elapsed_times_are_rounded_half_to_even() {
        QFETCH(double, work);
        QFETCH(double, rest);
        QFETCH(QStringList, durations);
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        pomodoro_run(0, work, rest);
        const QStringList lines = lines_of(WorkitemPomodoro(w, 30));
        // The first three lines are header, creation and start of work, and the last is the
        // completion, so size - 4 lines lie between. Six lines leave two durations, five leave
        // one.
        QCOMPARE(lines.mid(3, lines.size() - 4), durations);
        QCOMPARE(lines.last(), " - Completed at " + t(work + rest));
    }

    void a_long_break_is_marked() {
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "0"}, at_second(0));
        fx->run<TimerRingInternalStrategy>({}, at_second(1500));
        // A planned rest of 0 marks the long break, which has no end of its own and is ended here
        // by stopping the timer. Its length is the 420 s that really passed, shown as 0:07:00.
        fx->run<StopTimerStrategy>({}, at_second(1500 + 420));
        const QStringList lines = lines_of(WorkitemPomodoro(w, 30));
        QVERIFY(lines.contains(" - Rested for 0:07:00 (long break)"));
    }

    void a_pomodoro_completed_straight_from_work_has_no_rest_line() {
        // Its rest passed while nothing ran: sealed in work, after its planned rest.
        w->add_pomodoro(1, 1500, 300, POMODORO_TYPE_NORMAL, at_second(0));
        const auto p = w->values().first();
        p->start_work(at_second(0));
        // Sealing at 2000 lies beyond the planned 1500 + 300 = 1800, so the pomodoro counts as
        // finished. The work line shows the planned 25 minutes and not the 2000 s since the start,
        // and the completion is the moment of sealing.
        p->seal(at_second(2000));
        QVERIFY(p->is_finished());
        QCOMPARE(lines_of(WorkitemPomodoro(w, 30)),
                 (QStringList{"Pomodoro 1 - planned, finished:", " - Created at " + t(0),
                              " - Started work at " + t(0), " - Worked for 0:25:00",
                              " - Completed at " + t(2000)}));
    }

    void interruption_reasons_are_shown_when_present_data() {
        QTest::addColumn<QVariant>("reason");
        QTest::addColumn<bool>("voids");
        QTest::addColumn<QString>("line");
        // The moment is 60 s after the fixture's second 0, which is 09:00. An empty reason is
        // treated like a missing one, so no empty brackets appear.
        QTest::newRow("a reason") << QVariant("Phone") << false
                                  << " - Interrupted at 09:01 (Phone)";
        QTest::newRow("no reason") << QVariant() << false << " - Interrupted at 09:01";
        QTest::newRow("an empty reason") << QVariant("") << false << " - Interrupted at 09:01";
        QTest::newRow("a void") << QVariant() << true << " - Voided at 09:01";
        // The flag is false here, yet the line says "Voided": a reason that begins like this is
        // enough to tell a void.
        QTest::newRow("a void by its reason") << QVariant("Pomodoro voided by hand") << false
                                              << " - Voided at 09:01 (Pomodoro voided by hand)";
    }
    void interruption_reasons_are_shown_when_present() {
        QFETCH(QVariant, reason);
        QFETCH(bool, voids);
        QFETCH(QString, line);
        w->add_pomodoro(1, 1500, 300, POMODORO_TYPE_NORMAL, at_second(0));
        // An invalid variant stands for no reason at all and becomes nullopt, while an empty
        // string is passed on as it is. This keeps the two rows different.
        const std::optional<QString> text =
            reason.isValid() ? std::optional<QString>(reason.toString()) : std::nullopt;
        w->values().first()->add_interruption(text, std::nullopt, voids, at_second(60));
        QCOMPARE(lines_of(WorkitemPomodoro(w, 30)).last(), line);
    }

    void a_pomodoro_voided_back_to_new_keeps_no_work_line() {
        fx->run<AddPomodoroStrategy>({"w", "1"}, at_second(0));
        fx->run<StartTimerStrategy>({"w", "1500", "300"}, at_second(60));
        fx->run<VoidPomodoroStrategy>({"w"}, at_second(600));
        WorkitemPomodoro cell(w, 30);
        QCOMPARE(cell.text(), "[ ]");
        // The work begun at 60 leaves no line, because voiding puts the pomodoro back to new. The
        // void itself stays in the history, and the text shows an unused planned pomodoro again.
        QCOMPARE(lines_of(cell), (QStringList{"Pomodoro 1 - planned, new:", " - Created at " + t(0),
                                              " - Voided at " + t(600) + " (Pomodoro voided)"}));
    }

    void a_counter_shows_its_header_creation_and_interruptions() {
        fx->run<AddPomodoroStrategy>({"w", "1", "counter"}, at_second(0));
        w->values().first()->add_interruption(QStringLiteral("Chat"), std::nullopt, false,
                                              at_second(120));
        // A counter never runs, so its tooltip stays in state "new" and has neither work nor rest
        // lines. The interruptions recorded on it are listed all the same.
        QCOMPARE(lines_of(WorkitemPomodoro(w, 30)),
                 (QStringList{"Pomodoro 1 - planned, new:", " - Created at " + t(0),
                              " - Interrupted at " + t(120) + " (Chat)"}));
    }

    void times_of_day_are_local_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC") << QByteArray("UTC") << "23:30";
        // 23:30 in UTC is already past midnight here. The hour wraps to 01:30, and nothing in the
        // text tells of the new day.
        QTest::newRow("two hours east") << QByteArray("UTC+02:00") << "01:30";
        QTest::newRow("five hours west") << QByteArray("UTC-05:00") << "18:30";
    }
    void times_of_day_are_local() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        // hhmm() is given no zone and takes it from the current clock, so the zone is set there.
        // The fixture and its clock are made anew for the next row.
        fx->clock.set_time_zone(QTimeZone(zone));
        QCOMPARE(hhmm(Timestamp::from_utc(2024, 3, 1, 23, 30)), text);
    }
};

QTEST_MAIN(TestWorkitemCells)
#include "tst_workitem_cells.moc"
