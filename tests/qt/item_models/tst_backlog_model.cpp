// The backlog list's model: loading newest first, following the backlog events, reordering by
// dragging, work items dropped onto backlogs, and the font refresh after midnight.

#include "lw/core/base/text.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/item_models/backlog_item.h"
#include "lw/qt/item_models/backlog_model.h"
#include "lw/qt/item_models/item_kinds.h"

#include "tests/qt/item_models/model_fixture.h"

#include <QMimeData>
#include <QTableView>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Local wall-clock `time` on 2024-03-01 in `zone`, as a UTC instant with microseconds.
Timestamp local(const QTimeZone& zone, QTime time, int micros = 0) {
    // QTime stops at milliseconds, so the microseconds are added afterwards: 23:59:59.999 with 999
    // micros is the last microsecond of the day.
    const QDateTime dt(QDate(2024, 3, 1), time, zone);
    return Timestamp::from_qdatetime(dt) + TimeSpan::from_microseconds(micros);
}

// The user's own order, in which new backlogs go to the end. The model shows the same list
// reversed, so a stored A, B, C, D appears as D, C, B, A.
QStringList stored_uids(const User& user) {
    return user.keys();
}

} // namespace

// Tests here mostly change the data through commands and then compare three things: the rows, the
// stored order and the signals sent. The model never gets told directly about a change made by a
// command; it hears of it from the source's events.
class TestBacklogModel : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelFixture> f;
    // Built in init() on a holder that has no source yet. Each test opens the source itself, so
    // the model also goes through the source change.
    std::unique_ptr<BacklogModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSpy> spy;

    /// A backlog model over a started source whose user has the backlogs A, B, C, D, loaded.
    void open_with_four() {
        // The backlogs are made before load(), while the model shows no user, and so they come in
        // through the load. Afterwards the rows are D, C, B, A at 0 to 3, and the tests count on
        // those numbers.
        f->open();
        for (const char* uid : {"A", "B", "C", "D"})
            f->backlog(QString::fromLatin1(uid));
        model->load(f->me());
        // Throws away the signals of the loading, so that a test sees its own alone.
        spy->take();
    }

    /// A drag of row `from` dropped on row `to`, as the view drives it.
    bool drag_and_drop(int from, int to) {
        // The caller owns the payload. Taking it also makes the model remember the dragged row,
        // which the next line needs to make the placeholder.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
        model->move_drop_placeholder(model->dragging());
        model->move_drop_placeholder(model->index(to, 0));
        // After the hover the placeholder stands at row `to`, so this index is the placeholder,
        // not the row that was there before.
        return model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(to, 0));
    }

private Q_SLOTS:
    // Opens no source, in contrast to the drop model's tests: some tests need to set the clock or
    // look at the model first.
    void init() {
        f = std::make_unique<ModelFixture>();
        model = std::make_unique<BacklogModel>(nullptr, f->holder);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        spy = std::make_unique<ModelSpy>(model.get());
    }
    // Spy and tester go before the model they watch, and the model before the fixture that holds
    // its source.
    void cleanup() {
        spy.reset();
        tester.reset();
        model.reset();
        f.reset();
    }

    void a_new_model_has_one_column_with_an_empty_header_and_no_rows() {
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->horizontalHeaderItem(0)->text(), QString());
        QCOMPARE(model->get_primary_type(), "application/larkwell.backlog.id");
        QCOMPARE(model->get_secondary_type(),
                 std::optional<QString>("application/larkwell.workitem.id"));
        QCOMPARE(model->midnight_timer().name(), "Midnight check for BacklogModel");
        // The timer runs from construction on, before any user is loaded.
        QVERIFY(model->midnight_timer().is_active());
    }

    void loading_lists_the_backlogs_newest_first() {
        f->open();
        model->load(f->me());
        QCOMPARE(model->rowCount(), 0);
        // Unloads the user, so that the backlogs made next give no rows and the load below is the
        // one that lists them.
        model->load(nullptr);
        for (const char* uid : {"A", "B", "C"})
            f->backlog(QString::fromLatin1(uid));
        spy->take();
        model->load(f->me());
        QCOMPARE(row_uids(*model), (QStringList{"C", "B", "A"}));
        model->load(f->me());
        QCOMPARE(row_uids(*model), (QStringList{"C", "B", "A"}));
        // Each load appends one row at a time. The second load first removes all three rows in one
        // step, which is why loading the same user twice shows no backlog twice.
        QCOMPARE(spy->take_structure(),
                 (QStringList{
                     "rowsAboutToBeInserted 0 0", "rowsInserted 0 0", "rowsAboutToBeInserted 1 1",
                     "rowsInserted 1 1", "rowsAboutToBeInserted 2 2", "rowsInserted 2 2",
                     "rowsAboutToBeRemoved 0 2", "rowsRemoved 0 2", "rowsAboutToBeInserted 0 0",
                     "rowsInserted 0 0", "rowsAboutToBeInserted 1 1", "rowsInserted 1 1",
                     "rowsAboutToBeInserted 2 2", "rowsInserted 2 2"}));
        // Loading null clears the rows and the user but keeps the column.
        model->load(nullptr);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 1);
        QVERIFY(!model->get_user());
    }

    void every_cell_is_an_editable_draggable_title() {
        f->open();
        const auto backlog = f->backlog(QStringLiteral("A"));
        model->load(f->me());
        const QModelIndex cell = model->index(0, 0);
        QCOMPARE(cell.data(KIND_ROLE).toString(), "title");
        QCOMPARE(object_of<Backlog>(cell), backlog);
        QCOMPARE(cell.data().toString(), "Backlog A");
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), text::as_rich_text(u"Backlog A"));
        // The clock has not moved since the backlog was made, so it counts as made today and has
        // the default font. The test of the midnight refresh shows the other font.
        QCOMPARE(cell.data(Qt::FontRole).value<QFont>(), QFont());
        // Unlike the cells of a plain list, these take drops even when no drag of their own is
        // running, because a work item can be dropped onto a backlog.
        QCOMPARE(model->flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled |
                                         Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
                                         Qt::ItemIsEditable);
        // On a placeholder this role holds the starting row, so an ordinary cell must have it
        // empty.
        QVERIFY(!cell.data(AUX_ROLE).isValid());
        QVERIFY(!cell.data(CATEGORY_NAME_ROLE).isValid());
    }

    // One insertion at row 0 and no reload: the row goes where a fresh load would put the newest
    // backlog.
    void a_created_backlog_of_the_loaded_user_goes_on_top() {
        open_with_four();
        f->backlog(QStringLiteral("E"));
        QCOMPARE(row_uids(*model), (QStringList{"E", "D", "C", "B", "A"}));
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeInserted 0 0", "rowsInserted 0 0"}));
    }

    void a_created_backlog_of_anyone_else_gets_no_row_data() {
        QTest::addColumn<bool>("user_loaded");
        QTest::newRow("another user's backlogs shown") << true;
        QTest::newRow("nothing shown") << false;
    }
    // The creation event comes from the same source whoever issued the command, so the model has
    // to compare the owner with the loaded user. With nobody loaded, no owner matches.
    void a_created_backlog_of_anyone_else_gets_no_row() {
        QFETCH(bool, user_loaded);
        f->open();
        const auto bob = f->add_user(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        f->backlog(QStringLiteral("A"));
        model->load(user_loaded ? f->me() : nullptr);
        spy->take();
        // Runs the command in Bob's name, so backlog X belongs to him and not to the current user.
        f->run_as<CreateBacklogStrategy>(bob->get_uid(),
                                         {QStringLiteral("X"), QStringLiteral("X")});
        QCOMPARE(row_uids(*model), user_loaded ? QStringList{"A"} : QStringList{});
        QCOMPARE(spy->take(), QStringList{});
        // ... so the next drag counts positions in the loaded user's list only.
        if (user_loaded) {
            f->backlog(QStringLiteral("B"));
            // The rows are B, A, and A goes from row 1 to row 0, which must store B, A. Had X been
            // counted, the index sent with the command would be worked out from the wrong length.
            QVERIFY(drag_and_drop(1, 0));
            QCOMPARE(stored_uids(*f->me()), (QStringList{"B", "A"}));
        }
    }

    void a_deleted_backlog_loses_exactly_its_row() {
        open_with_four();
        // With the rows D, C, B, A, backlog C is row 1, and that row alone is removed.
        f->run<DeleteBacklogStrategy>({QStringLiteral("C")});
        QCOMPARE(row_uids(*model), (QStringList{"D", "B", "A"}));
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 1 1", "rowsRemoved 1 1"}));
        // With no user loaded the deletion of D finds no row, and the event must pass without
        // effect.
        model->load(nullptr);
        f->run<DeleteBacklogStrategy>({QStringLiteral("D")});
        QCOMPARE(model->rowCount(), 0);
    }

    void a_renamed_backlog_shows_its_new_name_in_place() {
        open_with_four();
        SourceRecorder rec(*f->source);
        // Runs the command directly, as a rename made elsewhere would, so the new name reaches the
        // cell through the event and not through an edit.
        f->run<RenameBacklogStrategy>({QStringLiteral("B"), QStringLiteral("Errands")});
        QCOMPARE(column_texts(*model),
                 (QStringList{"Backlog D", "Backlog C", "Errands", "Backlog A"}));
        QCOMPARE(model->index(2, 0).data(Qt::ToolTipRole).toString(),
                 text::as_rich_text(u"Errands"));
        // The refresh reaches the rename handling, which executes nothing more.
        QCOMPARE(rec.persisted(), QStringList{"RenameBacklog(B, Errands)"});
        // Name and tooltip both change, and both reports concern the cell of B at row 2. Nothing
        // structural is sent, so a view keeps its selection.
        QCOMPARE(spy->take(), (QStringList{"dataChanged 2,0 2,0", "dataChanged 2,0 2,0"}));
    }

    void editing_a_name_renames_the_backlog() {
        open_with_four();
        SourceRecorder rec(*f->source);
        // Row 3 is A. The edit runs the rename with the line feed turned into a blank, and the
        // event then writes the stored name back, so the cell ends up with "Inbox new" and not
        // with the text typed.
        model->item(3, 0)->setText(QStringLiteral("Inbox\nnew"));
        QCOMPARE(rec.persisted(), QStringList{"RenameBacklog(A, Inbox new)"});
        QCOMPARE(model->index(3, 0).data().toString(), "Inbox new");
    }

    void a_refused_rename_puts_the_old_name_back() {
        open_with_four();
        LogCapture logs(LogLevel::Error);
        // A source that is loading again refuses every command.
        f->source->_begin_loading();
        // Without an answer ready, the warning would fail the test.
        Prompts::set_next_answer(PromptButton::Ok);
        model->item(3, 0)->setText(QStringLiteral("Renamed"));
        // The old name is back at once, before the posted events are handled; the warning is
        // looked at after them.
        QCOMPARE(model->index(3, 0).data().toString(), "Backlog A");
        QCOMPARE((*f->me())[QStringLiteral("A")]->get_name(), "Backlog A");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history()[0].title, "Cannot rename");
        QCOMPARE(Prompts::history()[0].text,
                 "The data is still loading. Please try again in a moment.");
        // Takes the source out of its loading state again before cleanup() tears everything down.
        f->source->_end_loading();
    }

    // The index counts in the stored list A, B, C, D before the backlog is taken out, and the rows
    // are the result reversed. A at 4 is stored as B, C, D, A and shown as A, D, C, B. A at -1
    // means index 3, before D, which is stored as B, C, A, D. Indexes outside the list end at its
    // ends.
    void an_outside_reorder_moves_the_row_by_the_command_rule_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("new_index");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("A to the end of the stored list")
            << "A" << 4 << QStringList{"A", "D", "C", "B"};
        QTest::newRow("D to the start") << "D" << 0 << QStringList{"C", "B", "A", "D"};
        QTest::newRow("C in place") << "C" << 2 << QStringList{"D", "C", "B", "A"};
        QTest::newRow("B past the end goes last") << "B" << 10 << QStringList{"B", "D", "C", "A"};
        QTest::newRow("A at -1 counts back from the end")
            << "A" << -1 << QStringList{"D", "A", "C", "B"};
        QTest::newRow("D at -10 goes first") << "D" << -10 << QStringList{"C", "B", "A", "D"};
    }
    void an_outside_reorder_moves_the_row_by_the_command_rule() {
        QFETCH(QString, uid);
        QFETCH(int, new_index);
        QFETCH(QStringList, rows);
        open_with_four();
        f->run<ReorderBacklogStrategy>({uid, QString::number(new_index)});
        QCOMPARE(row_uids(*model), rows);
        // The rows are the user's stored order reversed, as after a reload.
        QStringList reversed = stored_uids(*f->me());
        // Compares with the stored order as well as with the written rows, so the model's own
        // index arithmetic cannot drift from that of the command.
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(row_uids(*model), reversed);
        // The same cell moved: no row was rebuilt.
        QCOMPARE(model->rowCount(), 4);
    }

    void an_outside_reorder_signals_a_take_and_an_insert() {
        open_with_four();
        // Kept to compare by address afterwards: the item found at row 0 must be this very one,
        // taken out and put in again.
        QStandardItem* a_cell = model->item(3, 0);
        f->run<ReorderBacklogStrategy>({QStringLiteral("A"), QStringLiteral("4")});
        QCOMPARE(model->item(0, 0), a_cell);
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 3 3", "rowsRemoved 3 3",
                              "rowsAboutToBeInserted 0 0", "rowsInserted 0 0"}));
    }

    void a_reorder_that_a_drop_started_moves_nothing() {
        open_with_four();
        // The carry "ui" marks a reorder that comes from a drop in this model. The drop has
        // already moved the row, and following the event too would move it a second time. Here no
        // drop took place, so the rows keep their old order while the stored list becomes B, C, D,
        // A.
        f->run<ReorderBacklogStrategy>({QStringLiteral("A"), QStringLiteral("4")},
                                       Value(QStringLiteral("ui")));
        QCOMPARE(row_uids(*model), (QStringList{"D", "C", "B", "A"}));
        QCOMPARE(spy->take(), QStringList{});
        // Another carry counts as a reorder made elsewhere.
        f->run<ReorderBacklogStrategy>({QStringLiteral("D"), QStringLiteral("0")},
                                       Value(QStringLiteral("edit")));
        // The stored list is now D, B, C, A, yet the rows are not its reverse: the model moves the
        // one row named by the event within the rows it shows, here D from the top to the bottom,
        // and does not reload.
        QCOMPARE(row_uids(*model), (QStringList{"C", "B", "A", "D"}));
    }

    // The command's index is the number of rows minus the drop's insert position. A dropped at row
    // 0 gives 4 - 0 = 4. D moved down to row 2 has insert position 3, which gives 4 - 3 = 1. B
    // moved up to row 1 gives 4 - 1 = 3.
    void a_drag_executes_the_reorder_in_stored_order_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("A from row 3 to row 0")
            << 3 << 0 << "ReorderBacklog(A, 4)" << QStringList{"B", "C", "D", "A"}
            << QStringList{"A", "D", "C", "B"};
        QTest::newRow("D from row 0 to row 2")
            << 0 << 2 << "ReorderBacklog(D, 1)" << QStringList{"A", "D", "B", "C"}
            << QStringList{"C", "B", "D", "A"};
        QTest::newRow("B from row 2 to row 1")
            << 2 << 1 << "ReorderBacklog(B, 3)" << QStringList{"A", "C", "B", "D"}
            << QStringList{"D", "B", "C", "A"};
    }
    void a_drag_executes_the_reorder_in_stored_order() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, command);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, rows);
        open_with_four();
        SourceRecorder rec(*f->source);
        // Runs the whole way: the drop turns the placeholder into a row, the reorder becomes a
        // command, and its event returns to the model before this call ends.
        QVERIFY(drag_and_drop(from, to));
        QCOMPARE(rec.persisted(), QStringList{command});
        QCOMPARE(stored_uids(*f->me()), stored);
        QCOMPARE(row_uids(*model), rows);
        // All cells are titles, so no placeholder is left from the drag.
        QCOMPARE(row_kinds(*model), (QStringList{"title", "title", "title", "title"}));
        // The event came back with the carry "ui" and moved nothing again.
        const auto reorder = std::find_if(
            rec.recorder.calls.cbegin(), rec.recorder.calls.cend(),
            [](const Recorder::Call& c) { return c.event == events::AfterBacklogReorder; });
        // Checked before the iterator is used below.
        QVERIFY(reorder != rec.recorder.calls.cend());
        QCOMPARE(reorder->params.at(u"carry").to_string(), "ui");
    }

    // The drop answers true only when the work item really moves. Its own backlog and an unknown
    // uid both give false and run no command.
    void a_work_item_dropped_onto_a_backlog_moves_there_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("workitem");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("onto another backlog") << "B"
                                              << "w1" << true << QStringList{"MoveWorkitem(w1, B)"};
        QTest::newRow("onto its own backlog") << "A"
                                              << "w1" << false << QStringList{};
        QTest::newRow("an unknown work item") << "B"
                                              << "nope" << false << QStringList{};
    }
    void a_work_item_dropped_onto_a_backlog_moves_there() {
        QFETCH(QString, target);
        QFETCH(QString, workitem);
        QFETCH(bool, taken);
        QFETCH(QStringList, commands);
        open_with_four();
        f->workitem(QStringLiteral("A"), QStringLiteral("w1"));
        SourceRecorder rec(*f->source);
        // Made by hand, as the payload of a row from another list. This model has no drag of its
        // own then, so the drop goes by its secondary type.
        QMimeData data;
        data.setData(mime_types::WORKITEM, workitem.toLatin1());
        const int row = int(row_uids(*model).indexOf(target));
        QCOMPARE(model->dropMimeData(&data, Qt::MoveAction, -1, -1, model->index(row, 0)), taken);
        QCOMPARE(rec.persisted(), commands);
        // Moving a work item changes what the backlogs hold, not their order.
        QCOMPARE(row_uids(*model), (QStringList{"D", "C", "B", "A"}));
        QCOMPARE(model->find_placeholder_row(), -1);
    }

    void a_work_item_drop_reaches_the_model_through_the_view() {
        open_with_four();
        f->workitem(QStringLiteral("A"), QStringLiteral("w1"));
        SourceRecorder rec(*f->source);
        // A local, so the view is gone before cleanup() deletes the model, which setModel() does
        // not hand over to it.
        QTableView view;
        view.setModel(model.get());
        view.setAcceptDrops(true);
        view.setDragDropMode(QAbstractItemView::DragDrop);
        view.resize(300, 200);
        view.show();
        // Row 2 is B. The centre of the cell counts as on the item; a point near its edge could
        // count as between two rows. The view needs its size and layout first, hence the resize
        // and show above.
        const QPoint on_b = view.visualRect(model->index(2, 0)).center();
        QMimeData data;
        data.setData(mime_types::WORKITEM, QByteArrayLiteral("w1"));
        // The events go to the viewport, where an item view receives its drags, and in the order
        // of a real one: enter, move, drop. sendEvent() handles each before it returns.
        QDragEnterEvent enter(on_b, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(on_b, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QDropEvent drop(on_b, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        QCOMPARE(rec.persisted(), QStringList{"MoveWorkitem(w1, B)"});
    }

    // The result is the time to the next local midnight plus 60 seconds, cut to whole seconds.
    // 23:59:30.5 leaves 29.5 + 60 = 89.5 s, so 89000 ms. Midnight itself counts to the next one:
    // 86400 + 60 s. A quarter second past noon leaves 43199.75 + 60 s, so 43259000 ms.
    void midnight_arithmetic_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("micros");
        QTest::addColumn<qint64>("ms");
        // Fixed offsets on both sides of UTC: the same local time must give the same wait, which
        // fails if the day is taken in UTC.
        for (const QByteArray& zone :
             {QByteArray("UTC"), QByteArray("UTC+02:00"), QByteArray("UTC-05:00")}) {
            QTest::addRow("%s 23:59:30.5", zone.constData())
                << zone << QTime(23, 59, 30, 500) << 0 << qint64(89000);
            QTest::addRow("%s midnight", zone.constData())
                << zone << QTime(0, 0) << 0 << qint64(86460000);
            QTest::addRow("%s noon and a quarter second", zone.constData())
                << zone << QTime(12, 0, 0, 250) << 0 << qint64(43259000);
            QTest::addRow("%s a microsecond before midnight", zone.constData())
                << zone << QTime(23, 59, 59, 999) << 999 << qint64(60000);
        }
    }
    void midnight_arithmetic() {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, time);
        QFETCH(int, micros);
        QFETCH(qint64, ms);
        const QTimeZone tz(zone);
        // A zone id that the platform does not know gives an invalid zone, and the comparison
        // below would then mean nothing.
        QVERIFY(tz.isValid());
        QCOMPARE(ms_until_after_midnight(local(tz, time, micros), tz), ms);
    }

    void the_timer_is_armed_for_a_minute_past_the_next_local_midnight() {
        const QTimeZone east("UTC+02:00");
        f->clock.set_time_zone(east);
        // Zone and time are set before the model is made, because the constructor arms the timer.
        // The model from init() was armed with the earlier clock, so a fresh one is needed.
        f->clock.set(local(east, QTime(23, 59, 30, 500)));
        BacklogModel fresh(nullptr, f->holder);
        QCOMPARE(fresh.midnight_timer().qt_timer()->interval(), 89000);
        QVERIFY(fresh.midnight_timer().qt_timer()->isActive());
    }

    void after_midnight_the_fonts_are_refreshed_and_the_timer_rearmed() {
        const QTimeZone east("UTC+02:00");
        f->clock.set_time_zone(east);
        // Set before the backlogs are made, so that they are created at 23:00 local time and count
        // as today's.
        f->clock.set(local(east, QTime(23, 0)));
        open_with_four();
        QVERIFY((*f->me())[QStringLiteral("A")]->is_today());
        // One hour and one minute on: 00:01 of the next local day, the moment for which the timer
        // is armed.
        f->clock.set(local(east, QTime(23, 0)) + TimeSpan::from_seconds(3600 + 60));
        QVERIFY(!(*f->me())[QStringLiteral("A")]->is_today());
        // Called directly, since the fake clock does not make the Qt timer fire.
        model->_at_midnight();
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->index(row, 0).data(Qt::FontRole).value<QFont>(),
                     BacklogItem::font_new());
        // 00:01 local: the next check is a minute after the following midnight.
        QCOMPARE(model->midnight_timer().qt_timer()->interval(), (86400 - 60 + 60) * 1000);
        // The fonts are set again, but equal: the rows report changes, nothing structural.
        QCOMPARE(spy->take_structure(), QStringList{});
    }

    void a_source_change_empties_the_list() {
        open_with_four();
        // Opens a second source on the same holder. The change empties the model and drops its
        // user, so the four backlogs made next have no loaded user to belong to.
        f->open();
        for (const char* uid : {"A", "B", "C", "D"})
            f->backlog(QString::fromLatin1(uid));
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->get_user());
        // It follows the new source's events, and the new source's only.
        model->load(f->me());
        f->backlog(QStringLiteral("E"));
        // E appears once. A model still listening in more than one place could have added it
        // again.
        QCOMPARE(row_uids(*model), (QStringList{"E", "D", "C", "B", "A"}));
    }

    void a_source_change_handled_later_reads_nothing_before_it() {
        QueuedInvoker queue;
        // Its own fixture beside `f`, with handlers that wait in the queue as on the desktop. It
        // is a local and ends before cleanup(), giving the exception handler back to `f`. The
        // queue is declared first, since the fixture's settings refer to it.
        ModelFixture g(&queue);
        BacklogModel later(nullptr, g.holder);
        QAbstractItemModelTester later_tester(
            &later, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Announces the new source, but the model's handler is still waiting in the queue. The
        // model must be usable in between, without reading anything from a source that it has not
        // taken up.
        g.request();
        QCOMPARE(later.rowCount(), 0);
        queue.run_all(); // the source change: the model empties and subscribes
        g.source->start();
        g.backlog(QStringLiteral("A"));
        queue.run_all(); // SourceMessagesProcessed, then the creation (no user loaded yet)
        QCOMPARE(later.rowCount(), 0);
        // Loading reads the user's data directly and needs no event, so A has its row at once.
        later.load(g.me());
        g.backlog(QStringLiteral("B"));
        QCOMPARE(later.rowCount(), 1); // the event is still queued
        queue.run_all();
        // B gets its row when its event is handled, on top and once.
        QCOMPARE(row_uids(later), (QStringList{"B", "A"}));
    }
};

// The .moc below is needed because the class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestBacklogModel)
#include "tst_backlog_model.moc"
