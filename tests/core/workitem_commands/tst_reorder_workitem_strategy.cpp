/*
 * Checks how a work item is moved to another position in its backlog. The data rows describe moves
 * in a backlog of four items, with the resulting order and the index reported to listeners; the
 * other tests cover unreadable indexes, lookup across several backlogs and sealed items. The
 * command is given just the uid and the index, so it has to find the backlog itself. A move dates
 * the backlog and its owners but not the item.
 */
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestReorderWorkitemStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moves_within_the_backlog_data();
    void moves_within_the_backlog();
    void refusals_data();
    void refusals();
    void second_backlog_and_sealed_items();
};

void TestReorderWorkitemStrategy::moves_within_the_backlog_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("order");
    // The index as parsed, before it is fitted to the list: "100" is reported as 100 although the
    // item lands in position 3.
    QTest::addColumn<qint64>("new_index");

    // The backlog holds A, B, C, D.
    QTest::newRow("A to 2") << "A"
                            << "2" << QStringList{"B", "A", "C", "D"} << qint64(2);
    QTest::newRow("A to 4, the end") << "A"
                                     << "4" << QStringList{"B", "C", "D", "A"} << qint64(4);
    QTest::newRow("A to 1, unchanged") << "A"
                                       << "1" << QStringList{"A", "B", "C", "D"} << qint64(1);
    QTest::newRow("D to 0") << "D"
                            << "0" << QStringList{"D", "A", "B", "C"} << qint64(0);
    QTest::newRow("B to 100") << "B"
                              << "100" << QStringList{"A", "C", "D", "B"} << qint64(100);
    QTest::newRow("C to -1") << "C"
                             << "-1" << QStringList{"A", "B", "C", "D"} << qint64(-1);
    // A negative index counts back from the end, so -1 means in front of the last item. A leaves
    // the front and lands before D, giving B, C, A, D.
    QTest::newRow("A to -1") << "A"
                             << "-1" << QStringList{"B", "C", "A", "D"} << qint64(-1);
    // A negative index that reaches past the front is held at 0, so A stays first.
    QTest::newRow("A to -10") << "A"
                              << "-10" << QStringList{"A", "B", "C", "D"} << qint64(-10);
    QTest::newRow("leading blank") << "A"
                                   << " 2" << QStringList{"B", "A", "C", "D"} << qint64(2);
    // The largest 64-bit value must still lead to the end of the list without overflowing on the
    // way.
    QTest::newRow("far beyond, as parsed")
        << "A"
        << "9223372036854775807" << QStringList{"B", "C", "D", "A"}
        << qint64(9223372036854775807LL);
}

void TestReorderWorkitemStrategy::moves_within_the_backlog() {
    QFETCH(QString, uid);
    QFETCH(QString, index);
    QFETCH(QStringList, order);
    QFETCH(qint64, new_index);
    WorkflowFixture f;
    const auto backlog = f.backlog("b1");
    for (const QString w : {"A", "B", "C", "D"})
        f.workitem("b1", w, w);
    // Fetched by uid before the move, because positions change afterwards.
    const auto workitem = (*backlog)[uid];
    const Timestamp item_modified = workitem->get_last_modified_date();

    const auto command =
        f.run<ReorderWorkitemStrategy>({uid, index}, at_second(0), Value(QStringLiteral("c")));

    QVERIFY(!command->requires_sealing());
    // A positive index counts in the list as it stood before the move. For A to 2 the target is in
    // front of C; once A is taken out that is position 1, which gives B, A, C, D.
    QCOMPARE(backlog->keys(), order);
    // Both events are expected in the rows that leave the order unchanged too, such as A to 1; the
    // command does not skip them.
    QCOMPARE(f.events(), QStringList({"BeforeWorkitemReorder", "AfterWorkitemReorder"}));
    const Params& payload = f.payload(events::BeforeWorkitemReorder);
    // The entry "carry" is present because this run passes one.
    QCOMPARE(payload.keys(), QStringList({"workitem", "new_index", "event", "carry"}));
    QCOMPARE(payload.at(u"workitem").item<Workitem>(), workitem);
    QCOMPARE(payload.at(u"new_index").to_int(), new_index);
    // The backlog is stamped, the work item is not.
    QCOMPARE(backlog->get_last_modified_date(), at_second(0));
    QCOMPARE(f.user->get_last_modified_date(), at_second(0));
    QCOMPARE(f.tenant->get_last_modified_date(), at_second(0));
    QCOMPARE(workitem->get_last_modified_date(), item_modified);
}

void TestReorderWorkitemStrategy::refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    QTest::newRow("fraction") << QStringList{"A", "2.0"} << "Not a whole number: \"2.0\"";
    QTest::newRow("empty") << QStringList{"A", ""} << "Not a whole number: \"\"";
    // One more than the largest signed 64-bit number, so it is refused instead of wrapping round.
    QTest::newRow("beyond 64 bits")
        << QStringList{"A", "9223372036854775808"} << "Not a whole number: \"9223372036854775808\"";
    QTest::newRow("one parameter") << QStringList{"A"} << "ReorderWorkitem is missing parameter 2";
}

void TestReorderWorkitemStrategy::refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    // The command is just made, not run, and the fixture holds no backlog: the parameters are
    // checked on construction.
    QCOMPARE(error_of([&] { f.make<ReorderWorkitemStrategy>(params); }), error);
}

void TestReorderWorkitemStrategy::second_backlog_and_sealed_items() {
    WorkflowFixture f;
    const auto first = f.backlog("b1");
    const auto second = f.backlog("b2");
    f.workitem("b1", "x", "x");
    f.workitem("b2", "A", "A");
    // Sealing does not pin an item to its place; B is still moved to the front below.
    f.workitem("b2", "B", "B")->seal("finished", at_second(-5));
    f.backlog("ob", WorkflowFixture::kOther);
    f.workitem("ob", "O", "O", 0, WorkflowFixture::kOther);

    f.run<ReorderWorkitemStrategy>({"B", "0"}, at_second(0));
    QCOMPARE(second->keys(), QStringList({"B", "A"}));
    // The first backlog keeps its content, since the move touches the one that holds B.
    QCOMPARE(first->keys(), QStringList({"x"}));

    // O belongs to the other user, so the issuer's lookup does not find it.
    QCOMPARE(error_of([&] {
                 f.run<ReorderWorkitemStrategy>({"O", "0"});
             }),
             QStringLiteral("Workitem \"O\" not found"));
    QCOMPARE(error_of([&] {
                 f.run<ReorderWorkitemStrategy>({"A", "0"}, at_second(1), Value(), "ghost@example.com");
             }),
             QStringLiteral("User \"ghost@example.com\" not found"));
}

QTEST_GUILESS_MAIN(TestReorderWorkitemStrategy)
#include "tst_reorder_workitem_strategy.moc"
