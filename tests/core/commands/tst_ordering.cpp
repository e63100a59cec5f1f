/*
 * Tests get_reordering_strategies(), which turns a source order and a target order into a list of
 * [uid, index] moves. One table pins the exact plan for small orders; other tests replay the plan
 * through apply() and compare the outcome with a given order, with expected_order() or with the
 * target. apply() simulates the moves while expected_order() works out the result without any, so
 * the two check the planner independently. The tests share no state.
 */
#include "lw/core/commands/ordering.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace lw;

namespace {

/// "BDAC" -> {"B", "D", "A", "C"}: one uid per letter keeps the tables readable.
QStringList uids(const QString& letters) {
    QStringList out;
    for (const QChar c : letters)
        out.append(QString(c));
    return out;
}

/// "D4 B2" -> {{"D", "4"}, {"B", "2"}}.
QList<QStringList> plan_of(const QString& text) {
    // Splitting after the first character works because the uids in these tables are one letter
    // long; the index may have several digits. Empty text gives an empty plan, since empty parts
    // are skipped.
    QList<QStringList> out;
    for (const QString& step : text.split(u' ', Qt::SkipEmptyParts))
        out.append({step.left(1), step.mid(1)});
    return out;
}

/// Applies the plan with the reorder commands' move rule; throws when a step names an item that
/// is not there or an index that is not a number.
QStringList apply(QStringList order, const QList<QStringList>& plan) {
    for (const QStringList& step : plan) {
        if (step.size() != 2)
            throw std::runtime_error("a step is not [uid, index]");
        const qsizetype from = order.indexOf(step[0]);
        bool ok = false;
        const qsizetype to = step[1].toLongLong(&ok);
        if (from < 0 || !ok)
            throw std::runtime_error("a step names no item or no index");
        // The index counts positions before the item is taken out, so a move to the right lands
        // one lower once the gap closes. For D4 on BDAC, from is 1 and to is 4, so D goes in at 3
        // of the remaining BAC and gives BACD; B2 then goes in at 1 of ACD and gives ABCD.
        const qsizetype insert_at = to <= from ? to : to - 1;
        const QString moved = order.takeAt(from);
        // The size is read after takeAt(), so the upper bound is the end of the shortened list. An
        // index out of range is pulled to the nearest end instead of failing.
        order.insert(std::clamp<qsizetype>(insert_at, 0, order.size()), moved);
    }
    return order;
}

/// What a complete plan must give: the items the target holds in target order, in the
/// positions they held; every other item where it was.
QStringList expected_order(const QStringList& source, const QStringList& target) {
    // The two lists run in parallel: held keeps source positions in ascending order, items the
    // uids found there. For CXAB with target ABC, held is 0, 2, 3 and items is C, A, B; sorting
    // only items and writing them back gives AXBC.
    QList<qsizetype> held;
    QStringList items;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (target.contains(source[i])) {
            held.append(i);
            items.append(source[i]);
        }
    }
    // indexOf() gives the first match, so a uid repeated in the target ranks by its first
    // position.
    std::stable_sort(items.begin(), items.end(), [&target](const QString& a, const QString& b) {
        return target.indexOf(a) < target.indexOf(b);
    });
    QStringList out = source;
    for (qsizetype m = 0; m < held.size(); ++m)
        out[held[m]] = items[m];
    return out;
}

} // namespace

class TestOrdering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeps_complete_greedy_plans_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("plan");
        QTest::newRow("empty source") << ""
                                      << ""
                                      << "";
        QTest::newRow("already in order") << "ABCD"
                                          << "ABCD"
                                          << "";
        QTest::newRow("worked example") << "BDAC"
                                        << "ABCD"
                                        << "D4 B2";
        QTest::newRow("first break rejected, last fixes all") << "BCDA"
                                                              << "ABCD"
                                                              << "A0";
        QTest::newRow("to the end") << "EABCD"
                                    << "ABCDE"
                                    << "E5";
        QTest::newRow("target item missing from source") << "AC"
                                                         << "ABC"
                                                         << "";
        // Traced through apply(): C3 turns DCBA into DBCA, A0 gives ADBC and D4 gives ABCD.
        QTest::newRow("reversed") << "DCBA"
                                  << "ABCD"
                                  << "C3 A0 D4";
        QTest::newRow("repeated target uid counts at its first position") << "BA"
                                                                          << "ABA"
                                                                          << "B2";
    }
    // Compares the plan itself, not just the order it produces, so a different plan that sorts
    // equally well still fails here.
    void keeps_complete_greedy_plans() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, plan);
        QCOMPARE(get_reordering_strategies(uids(source), uids(target)), plan_of(plan));
    }

    void completes_what_the_greedy_search_cannot_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("moves");
        // The greedy search finds no move that lowers the count of breaks here.
        QTest::newRow("two halves swapped") << "CDAB"
                                            << "ABCD"
                                            << "ABCD" << 2;
        QTest::newRow("items the target lacks keep their places") << "CXAB"
                                                                  << "ABC"
                                                                  << "AXBC" << 2;
        QTest::newRow("only items the target lacks") << "XY"
                                                     << "AB"
                                                     << "XY" << 0;
        QTest::newRow("one held item among others") << "XAY"
                                                    << "A"
                                                    << "XAY" << 0;
    }
    // Checks the order reached and the number of moves, but not which moves they are.
    void completes_what_the_greedy_search_cannot() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, result);
        QFETCH(int, moves);
        const auto plan = get_reordering_strategies(uids(source), uids(target));
        QCOMPARE(apply(uids(source), plan), uids(result));
        QCOMPARE(plan.size(), moves);
    }

    // Completeness over random orders: random targets, random sources drawn from them with
    // items left out and items the target lacks mixed in.
    void every_plan_is_complete() {
        QRandomGenerator random(20240305);
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        for (int trial = 0; trial < 4000; ++trial) {
            const int n = random.bounded(0, 14);
            QStringList target = uids(alphabet.left(n));
            std::shuffle(target.begin(), target.end(), random);
            QStringList source;
            // Even trials keep every target item; odd ones drop each with a chance of one in five.
            for (const QString& uid : target)
                if (trial % 2 == 0 || random.bounded(5) > 0)
                    source.append(uid);
            // Every third trial adds up to three uids such as x1, which cannot clash with the
            // capital letters of the target.
            if (trial % 3 == 0)
                for (int extra = random.bounded(0, 4); extra > 0; --extra)
                    source.append(QStringLiteral("x%1").arg(extra));
            std::shuffle(source.begin(), source.end(), random);

            const auto plan = get_reordering_strategies(source, target);
            const QStringList result = apply(source, plan);
            if (result != expected_order(source, target))
                QFAIL(
                    qPrintable(QStringLiteral("%1 -> %2: plan gives %3")
                                   .arg(source.join(u','), target.join(u','), result.join(u','))));
            QVERIFY(plan.size() <= source.size());
            // apply() clamps its index, so a negative one would move the item to the front and
            // could still give the right order; that is why the sign is checked apart from the
            // result.
            for (const QStringList& step : plan)
                QVERIFY(step[1].toLongLong() >= 0);
        }
    }

    void does_not_change_its_inputs() {
        // This order needs two moves, so the planner has work to do on lists that must stay as
        // they were.
        const QStringList source = uids(QStringLiteral("CDAB"));
        const QStringList target = uids(QStringLiteral("ABCD"));
        get_reordering_strategies(source, target);
        QCOMPARE(source, uids(QStringLiteral("CDAB")));
        QCOMPARE(target, uids(QStringLiteral("ABCD")));
    }

    void long_orders_are_planned() {
        // The restart after each accepted move is a loop, not a recursion bounded by a depth.
        QStringList target;
        for (int i = 0; i < 600; ++i)
            target.append(QString::number(i));
        // A full reversal puts every neighbouring pair out of order. Only the final order is
        // checked, not the length of the plan.
        QStringList source = target;
        std::reverse(source.begin(), source.end());
        const auto plan = get_reordering_strategies(source, target);
        QCOMPARE(apply(source, plan), target);
    }
};

QTEST_GUILESS_MAIN(TestOrdering)
#include "tst_ordering.moc"
