// The work-item model's reordering and regrouping: a drop inside the list turned into the
// category change and the reorder, with the index corrected for hidden work items and header
// rows; reorders and category changes from elsewhere moving the row.

#include "lw/core/domain/tag.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"

#include "tests/qt/workitem_model/workitem_model_fixture.h"

#include <QMimeData>
#include <QtTest>

using namespace lw;
using namespace lw::test;

// Tests the model from two sides. For drops, drag_and_drop() makes the calls of a view's drag and
// a recorder shows which commands were persisted; for changes from elsewhere, commands are run
// directly and the resulting rows are read. The carry joins the two: events of a drop come back
// marked "ui", and the model leaves its rows alone for them because the drop has already moved
// them. Tests build the work items and categories first, then load the backlog, and only then
// record or clear, so that setup does not show up in the results.
class TestWorkitemModelReorder : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkitemModelFixture> x;
    // Filled by grouped(); tests with a flat list or their own layout make a local recorder
    // instead.
    std::unique_ptr<SourceRecorder> rec;

    void make(const QStringList& uids) {
        for (const QString& uid : uids)
            x->workitem(uid);
    }
    /// S with the children H1 and H2; rows U, U2, [H1], X, [H2], Y.
    void grouped() {
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("H1"), QStringLiteral("S"));
        x->f.category(QStringLiteral("H2"), QStringLiteral("S"));
        // Creation order is backlog order, so U, U2, X and Y have the indexes 0 to 3. Headers take
        // up rows but no index: X ends up on row 3 with index 2, Y on row 5 with index 3.
        make({"U", "U2", "X", "Y"});
        x->categorize(QStringLiteral("X"), QString(), QStringLiteral("H1"));
        x->categorize(QStringLiteral("Y"), QString(), QStringLiteral("H2"));
        x->select_category(QStringLiteral("S"));
        x->show_backlog();
        QCOMPARE(x->rows(), (QStringList{"U", "U2", "[H1]", "X", "[H2]", "Y"}));
        // Made after the setup commands, so persisted() starts out empty for the test that called
        // grouped().
        rec = std::make_unique<SourceRecorder>(*x->f.source);
    }
    /// The drag of row `from` dropped on row `to`, as the view drives it; what the drop said.
    bool drag_and_drop(int from, int to) {
        // mimeData() starts the drag, which is why dragging() can be used on the next line. The
        // caller owns the returned object, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(x->model.mimeData({x->model.index(from, 1)}));
        // The placeholder first takes the place of the dragged row itself and then moves to the
        // target, so by the time of the drop the rows are already in their new order.
        x->model.move_drop_placeholder(x->model.dragging());
        x->model.move_drop_placeholder(x->model.index(to, 0));
        // Row and column -1 with a valid parent is Qt's form for a drop directly on an item. The
        // index is looked up after the placeholder has moved, so it names the row now at `to`, not
        // the one that was there when the drag began.
        return x->model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, x->model.index(to, 1));
    }
    /// The rows as a fresh load would make them.
    QStringList reloaded() {
        // A second model on the same source, given the same list and the same hiding, builds its
        // rows from scratch. Comparing with it shows whether rows moved one at a time match what
        // loading gives.
        WorkitemModel fresh(nullptr, x->f.holder);
        fresh.load(x->model.get_backlog_or_tag());
        fresh.hide_completed(x->model.is_hiding_completed());
        return WorkitemModelFixture::rows_of(fresh);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // backlog or the settings left by another.
    void init() { x = std::make_unique<WorkitemModelFixture>(); }
    void cleanup() {
        // The recorder was built on the fixture's source, so it goes before the fixture.
        rec.reset();
        x.reset();
    }

    void a_flat_drop_sends_the_new_backlog_index_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("rows");
        // Going up, the index sent equals the target row: w4 goes in before w1, which has index 1.
        QTest::newRow("row 4 up onto row 1") << 4 << 1 << "ReorderWorkitem(w4, 1)"
                                             << QStringList{"w0", "w4", "w1", "w2", "w3"};
        // Going down, the index is one more than the target row, because it is counted with the
        // moved work item still in its old place. To land after w4 (index 4), w1 is sent to 5, the
        // end of the five.
        QTest::newRow("row 1 down onto row 4") << 1 << 4 << "ReorderWorkitem(w1, 5)"
                                               << QStringList{"w0", "w2", "w3", "w4", "w1"};
        QTest::newRow("row 0 down one") << 0 << 1 << "ReorderWorkitem(w0, 2)"
                                        << QStringList{"w1", "w0", "w2", "w3", "w4"};
    }
    void a_flat_drop_sends_the_new_backlog_index() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, command);
        QFETCH(QStringList, rows);
        x->open();
        make({"w0", "w1", "w2", "w3", "w4"});
        x->show_backlog();
        SourceRecorder recorder(*x->f.source);
        QVERIFY(drag_and_drop(from, to));
        QCOMPARE(recorder.persisted(), QStringList{command});
        QCOMPARE(x->rows(), rows);
        QCOMPARE(x->stored(), rows);
        // The event came back with the carry "ui": the rows did not move again.
        QCOMPARE(x->loaded.count(), 0);
    }

    // The placeholder goes away to row 2 and comes back to row 1, so the rows have moved in
    // between; what counts is the place at the drop. dropMimeData() then returns false and no
    // command is sent.
    void a_drop_back_onto_its_own_row_executes_nothing() {
        x->open();
        make({"w0", "w1", "w2"});
        x->show_backlog();
        SourceRecorder recorder(*x->f.source);
        std::unique_ptr<QMimeData> data(x->model.mimeData({x->model.index(1, 1)}));
        x->model.move_drop_placeholder(x->model.dragging());
        x->model.move_drop_placeholder(x->model.index(2, 0));
        x->model.move_drop_placeholder(x->model.index(1, 0));
        QVERIFY(!x->model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, x->model.index(1, 1)));
        QVERIFY(recorder.persisted().isEmpty());
        QCOMPARE(x->rows(), (QStringList{"w0", "w1", "w2"}));
    }

    void hidden_work_items_are_counted_in_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("stored");
        // The backlog is A, S, B, C with S hidden, so A, B, C are the rows 0 to 2. Dropping A on
        // row 2 gives 3 among the visible ones, and the hidden S before that place makes it 4.
        QTest::newRow("A below C") << 0 << 2 << "ReorderWorkitem(A, 4)" << QStringList{"S", "B", "C", "A"};
        // Nothing hidden lies before the top, so 0 stays 0 and S keeps its place between A and B.
        QTest::newRow("C to the top") << 2 << 0 << "ReorderWorkitem(C, 0)" << QStringList{"C", "A", "S", "B"};
    }
    void hidden_work_items_are_counted_in() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, command);
        QFETCH(QStringList, stored);
        x->open();
        make({"A", "S", "B", "C"});
        x->complete(QStringLiteral("S"));
        x->show_backlog();
        x->model.hide_completed(true);
        QCOMPARE(x->rows(), (QStringList{"A", "B", "C"}));
        SourceRecorder recorder(*x->f.source);
        LogCapture logs;
        QVERIFY(drag_and_drop(from, to));
        QCOMPARE(recorder.persisted(), QStringList{command});
        QCOMPARE(x->stored(), stored);
        // The message gives the index before the correction: for A, 1 item is added to 3, which
        // makes the 4 in the command; for C, 0 is added to 0.
        QVERIFY(logs.messages().contains(
            QStringLiteral("When reordering %1 having to add %2 items before our target index %3 "
                           "(hide completed)")
                .arg(from == 0 ? "A" : "C")
                .arg(from == 0 ? 1 : 0)
                .arg(from == 0 ? 3 : 0)));
    }

    void a_drop_into_another_group_changes_the_category_first_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("commands");
        // Y lands directly before X, under the H1 header. It takes X's backlog index 2, not the
        // row number 3, since the header is not counted.
        QTest::newRow("Y up into H1's group")
            << 5 << 3
            << QStringList{"UpdateWorkitemCategories(Y, H2, H1)", "ReorderWorkitem(Y, 2)"};
        // Above the first header there is no category, so H1 is removed and nothing is added; the
        // third argument stays empty.
        QTest::newRow("X up into the uncategorized rows")
            << 3 << 0 << QStringList{"UpdateWorkitemCategories(X, H1, )", "ReorderWorkitem(X, 0)"};
        QTest::newRow("uncategorized within its group: the reorder alone")
            << 1 << 0 << QStringList{"ReorderWorkitem(U2, 0)"};
        // Below Y there is no work item to go before, so the index is 4, the length of the backlog
        // with U still counted in it.
        QTest::newRow("U onto the last row: the last group, the end of the backlog")
            << 0 << 5 << QStringList{"UpdateWorkitemCategories(U, , H2)", "ReorderWorkitem(U, 4)"};
    }
    void a_drop_into_another_group_changes_the_category_first() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, commands);
        grouped();
        QVERIFY(drag_and_drop(from, to));
        QCOMPARE(rec->persisted(), commands);
        // The rows stay as the drop left them, and a reload agrees.
        QCOMPARE(x->rows(), reloaded());
        // Both commands of a drop must pass the carry on. Without "ui" the model would treat the
        // events as changes from elsewhere and move the row a second time.
        for (const auto& call : rec->recorder.calls)
            if (call.event.startsWith(QLatin1String("AfterWorkitem")))
                QCOMPARE(call.params.at(u"carry").to_string(), "ui");
    }

    void the_pinned_grouped_drop() {
        // U at row 0, H1 at 1, X at 2, H2 at 3, Y at 4: Y dropped between H1 and X.
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("H1"), QStringLiteral("S"));
        x->f.category(QStringLiteral("H2"), QStringLiteral("S"));
        make({"U", "X", "Y"});
        x->categorize(QStringLiteral("X"), QString(), QStringLiteral("H1"));
        x->categorize(QStringLiteral("Y"), QString(), QStringLiteral("H2"));
        x->select_category(QStringLiteral("S"));
        x->show_backlog();
        SourceRecorder recorder(*x->f.source);
        // The rows are U, [H1], X, [H2], Y, while the backlog is U, X, Y. Dropped on row 2, Y goes
        // before X and so gets X's index 1.
        QVERIFY(drag_and_drop(4, 2));
        QCOMPARE(recorder.persisted(), (QStringList{"UpdateWorkitemCategories(Y, H2, H1)",
                                                    "ReorderWorkitem(Y, 1)"}));
        QCOMPARE(x->rows(), (QStringList{"U", "[H1]", "Y", "X", "[H2]"}));
    }

    void a_drop_inside_its_own_group_only_reorders() {
        grouped();
        x->workitem(QStringLiteral("Y2"));
        x->categorize(QStringLiteral("Y2"), QString(), QStringLiteral("H2"));
        // Loads the rows again with Y2 in place: [H2] is row 4, Y row 5 and Y2 row 6. The recorder
        // is then cleared of the commands that made Y2.
        x->model.load(x->backlog);
        rec->clear();
        LogCapture logs;
        QVERIFY(drag_and_drop(6, 5));
        // Index 3 is that of Y in the backlog U, U2, X, Y, Y2. The category step finds H2 already
        // set and sends no command.
        QCOMPARE(rec->persisted(), QStringList{"ReorderWorkitem(Y2, 3)"});
        QVERIFY(logs.messages().contains(
            "Already has category Category H2 - Category H2, 2 uses, nothing to do"));
    }

    void a_drop_while_a_tag_is_shown_executes_nothing() {
        x->open();
        x->workitem(QStringLiteral("w0"), QStringLiteral("A #t"));
        x->workitem(QStringLiteral("w1"), QStringLiteral("B #t"));
        x->model.load(x->f.source->find_tag(QStringLiteral("t")));
        SourceRecorder recorder(*x->f.source);
        // The drop itself succeeds and the rows change places on screen, but a tag's list has no
        // backlog order to write to, so nothing is persisted.
        QVERIFY(drag_and_drop(0, 1));
        QVERIFY(recorder.persisted().isEmpty());
        QCOMPARE(x->rows(), (QStringList{"w1", "w0"}));
    }

    void a_failing_category_change_is_reported_and_nothing_reordered() {
        grouped();
        // While the source is loading it refuses commands, which makes the first of the drop's two
        // commands fail.
        x->f.source->_begin_loading();
        QVERIFY(!drag_and_drop(5, 3));
        // There is just one message, although a drop from H2 into H1 normally sends two commands:
        // the reorder is not tried after the failed category change.
        QCOMPARE(x->f.failures, QStringList{"The data is still loading. Please try again in a moment."});
        x->f.source->_end_loading();
        QVERIFY(rec->persisted().isEmpty());
        // The row stays where the drop put it, a normal row again.
        QCOMPARE(x->rows(), (QStringList{"U", "U2", "[H1]", "Y", "X", "[H2]"}));
    }

    // --- From elsewhere ---

    void an_outside_reorder_moves_the_row_data() {
        QTest::addColumn<QVariant>("carry");
        QTest::addColumn<QStringList>("rows");
        // Index 3 is counted with w0 still in front, so it means "before w3": w0 lands on row 2,
        // between w2 and w3.
        QTest::newRow("no carry") << QVariant() << QStringList{"w1", "w2", "w0", "w3"};
        QTest::newRow("another carry") << QVariant("edit") << QStringList{"w1", "w2", "w0", "w3"};
        // The command changes the stored order here too, but the rows stay as they are: with "ui"
        // the model takes it that a drop has already moved them.
        QTest::newRow("the carry of a drop") << QVariant("ui") << QStringList{"w0", "w1", "w2", "w3"};
    }
    void an_outside_reorder_moves_the_row() {
        QFETCH(QVariant, carry);
        QFETCH(QStringList, rows);
        x->open();
        make({"w0", "w1", "w2", "w3"});
        x->show_backlog();
        x->f.run<ReorderWorkitemStrategy>({QStringLiteral("w0"), QStringLiteral("3")},
                                          carry.isValid() ? Value(carry.toString()) : Value());
        QCOMPARE(x->rows(), rows);
        // No data_loaded signal: the one row was moved without loading the list again.
        QCOMPARE(x->loaded.count(), 0);
    }

    void an_outside_reorder_skips_hidden_work_items() {
        x->open();
        make({"w0", "s1", "w1", "s2", "w2"});
        x->complete(QStringLiteral("s1"));
        x->complete(QStringLiteral("s2"));
        x->show_backlog();
        x->model.hide_completed(true);
        // The backlog is w0, s1, w1, s2, w2, and index 4 means before w2. Stored, that gives s1,
        // w1, s2, w0, w2; without the hidden ones w0 is on row 1, not on row 3.
        x->f.run<ReorderWorkitemStrategy>({QStringLiteral("w0"), QStringLiteral("4")});
        QCOMPARE(x->rows(), reloaded());
        QCOMPARE(x->rows(), (QStringList{"w1", "w0", "w2"}));
        // A hidden work item has no row to move.
        x->spy.take();
        // The signals of the first move were dropped just before, so an empty list here shows that
        // no row was inserted, removed or moved for s1.
        x->f.run<ReorderWorkitemStrategy>({QStringLiteral("s1"), QStringLiteral("0")});
        QCOMPARE(x->spy.take_structure(), QStringList{});
    }

    void an_outside_reorder_in_a_grouped_list_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("new_index");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("an uncategorized one to the top")
            << "U2" << 0 << QStringList{"U2", "U", "[H1]", "X", "[H2]", "Y", "Y2"};
        // Index 0 is the top of the whole backlog, but a row never leaves its group through a
        // reorder: Y2 only moves ahead of Y under [H2].
        QTest::newRow("a categorized one within its group")
            << "Y2" << 0 << QStringList{"U", "U2", "[H1]", "X", "[H2]", "Y2", "Y"};
    }
    void an_outside_reorder_in_a_grouped_list() {
        QFETCH(QString, uid);
        QFETCH(int, new_index);
        QFETCH(QStringList, rows);
        grouped();
        x->workitem(QStringLiteral("Y2"));
        x->categorize(QStringLiteral("Y2"), QString(), QStringLiteral("H2"));
        x->model.load(x->backlog);
        x->f.run<ReorderWorkitemStrategy>({uid, QString::number(new_index)});
        QCOMPARE(x->rows(), rows);
        QCOMPARE(x->rows(), reloaded());
    }

    void an_outside_category_change_moves_the_row_to_the_end_of_its_group_data() {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("add");
        QTest::addColumn<QVariant>("carry");
        QTest::addColumn<QStringList>("rows");
        // U is first in the backlog and X comes later, yet U is put after X: the row goes to the
        // end of the new group, whatever its backlog index.
        QTest::newRow("U into H1") << "" << "H1" << QVariant()
                                   << QStringList{"U2", "[H1]", "X", "U", "[H2]", "Y"};
        // Without a category, Y goes to the end of the uncategorized rows, which is just above the
        // first header.
        QTest::newRow("Y out of H2") << "H2" << "" << QVariant()
                                     << QStringList{"U", "U2", "Y", "[H1]", "X", "[H2]"};
        // [H1] keeps its header row even though X was its only work item.
        QTest::newRow("X from H1 to H2") << "H1" << "H2" << QVariant()
                                         << QStringList{"U", "U2", "[H1]", "[H2]", "Y", "X"};
        QTest::newRow("the carry of a drop") << "" << "H1" << QVariant("ui")
                                             << QStringList{"U", "U2", "[H1]", "X", "[H2]", "Y"};
    }
    void an_outside_category_change_moves_the_row_to_the_end_of_its_group() {
        QFETCH(QString, remove);
        QFETCH(QString, add);
        QFETCH(QVariant, carry);
        QFETCH(QStringList, rows);
        grouped();
        // The work item follows from the data: U is the one added to H1, Y the one that only loses
        // H2, and X the one that goes from H1 to H2.
        const QString uid = add == "H1" ? "U" : remove == "H2" ? "Y" : "X";
        x->categorize(uid, remove, add, carry.isValid() ? Value(carry.toString()) : Value());
        QCOMPARE(x->rows(), rows);
        QCOMPARE(x->loaded.count(), 0);
    }

    void a_category_change_outside_the_grouping_moves_nothing() {
        grouped();
        x->f.category(QStringLiteral("other"), QStringLiteral("#root"));
        // "other" sits under #root and not under S, so U still has none of the categories shown as
        // groups and stays among the uncategorized rows.
        x->categorize(QStringLiteral("U"), QString(), QStringLiteral("other"));
        QCOMPARE(x->rows(), (QStringList{"U", "U2", "[H1]", "X", "[H2]", "Y"}));
    }

    void a_hidden_work_items_category_change_moves_nothing() {
        grouped();
        x->complete(QStringLiteral("U"));
        x->model.hide_completed(true);
        x->spy.take();
        // U has no row while completed work items are hidden, so its new category must not produce
        // any structure signal, not even a header change.
        x->categorize(QStringLiteral("U"), QString(), QStringLiteral("H1"));
        QCOMPARE(x->spy.take_structure(), QStringList{});
    }

    void groups_follow_the_child_order_when_rows_move_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("an outside reorder") << "reorder";
        QTest::newRow("two categories added at once") << "categorize";
    }
    void groups_follow_the_child_order_when_rows_move() {
        QFETCH(QString, change);
        // Children made in the order zeta, alpha: the child order is not the uid order.
        x->open();
        x->f.category(QStringLiteral("S"), QStringLiteral("#root"));
        x->f.category(QStringLiteral("zeta"), QStringLiteral("S"));
        x->f.category(QStringLiteral("alpha"), QStringLiteral("S"));
        // The backlog order is z1, z2, w, a1. w will have both categories but is shown once, under
        // zeta, because zeta is the first child of S, though "alpha;zeta" names alpha first.
        make({"z1", "z2", "w", "a1"});
        x->categorize(QStringLiteral("z1"), QString(), QStringLiteral("zeta"));
        x->categorize(QStringLiteral("z2"), QString(), QStringLiteral("zeta"));
        x->categorize(QStringLiteral("a1"), QString(), QStringLiteral("alpha"));
        // For the reorder, w has both categories before the list is loaded; in the other case it
        // gets them afterwards, so that the model has to choose the group while moving the row.
        if (change == "reorder")
            x->categorize(QStringLiteral("w"), QString(), QStringLiteral("alpha;zeta"));
        x->select_category(QStringLiteral("S"));
        x->show_backlog();
        if (change == "reorder")
            x->f.run<ReorderWorkitemStrategy>({QStringLiteral("w"), QStringLiteral("0")});
        else
            x->categorize(QStringLiteral("w"), QString(), QStringLiteral("alpha;zeta"));
        QCOMPARE(x->rows(), reloaded());
        // Reordered to index 0, w leads the zeta group. When it is categorized instead it goes to
        // the group's end, behind z1 and z2, which is also its place by backlog order, so the
        // reload agrees.
        QCOMPARE(x->rows().mid(0, 2), (QStringList{"[zeta]", change == "reorder" ? "w" : "z1"}));
    }
};

QTEST_MAIN(TestWorkitemModelReorder)
#include "tst_workitem_model_reorder.moc"
