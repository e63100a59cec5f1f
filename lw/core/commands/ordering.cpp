#include "lw/core/commands/ordering.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace lw {
namespace {

/// Takes the element at `from` out and puts it in front of the element that stood at `to`
/// before the removal; `to` may be the length (the end). The rule of `move_child`.
template <class T> void move_in(QList<T>& list, qsizetype from, qsizetype to) {
    const qsizetype insert_at = to <= from ? to : to - 1;
    T moved = list.takeAt(from);
    list.insert(std::clamp<qsizetype>(insert_at, 0, list.size()), std::move(moved));
}

/// Each uid's first position in the target.
QHash<QString, qsizetype> target_positions(const QStringList& target_uids) {
    QHash<QString, qsizetype> positions;
    positions.reserve(target_uids.size());
    // Backwards, so that the first of repeated uids wins.
    for (qsizetype i = target_uids.size() - 1; i >= 0; --i)
        positions.insert(target_uids[i], i);
    return positions;
}

// --- The greedy search: accepts a move only when it lowers the number of breaks. ---

struct Step {
    qsizetype k; // the moved element's value: its position in the target
    qsizetype j; // the destination index, in the order just before the step
};

/// The current order in target positions; none when a source uid is not in the target.
std::optional<QList<qsizetype>> get_indexes(const QStringList& source_uids,
                                            const QHash<QString, qsizetype>& positions) {
    QList<qsizetype> indexes;
    indexes.reserve(source_uids.size());
    for (const QString& uid : source_uids) {
        const auto it = positions.constFind(uid);
        if (it == positions.constEnd())
            return std::nullopt;
        indexes.append(*it);
    }
    return indexes;
}

/// The positions whose value is not the previous value plus one (-1 before the first).
qsizetype count_deviations(const QList<qsizetype>& indexes) {
    qsizetype count = 0;
    qsizetype previous = -1;
    for (const qsizetype v : indexes) {
        if (v != previous + 1)
            ++count;
        previous = v;
    }
    return count;
}

/// 1 when `value` does not follow `before` (a break), else 0.
qsizetype is_break(qsizetype before, qsizetype value) {
    return value != before + 1 ? 1 : 0;
}

/// The count of `indexes` after the move (from, to), worked out from the three boundaries the
/// move touches instead of on a moved copy, so that one scan costs linear time.
qsizetype count_after_move(const QList<qsizetype>& indexes, qsizetype count, qsizetype from,
                           qsizetype to) {
    const qsizetype n = indexes.size();
    const qsizetype moved = indexes[from];
    // Take the element out: its two boundaries become one.
    const qsizetype left = from > 0 ? indexes[from - 1] : -1;
    count -= is_break(left, moved);
    if (from + 1 < n)
        count += is_break(left, indexes[from + 1]) - is_break(moved, indexes[from + 1]);
    // Put it back in front of the element now at `insert_at` of the shortened list.
    const qsizetype insert_at = std::clamp<qsizetype>(to <= from ? to : to - 1, 0, n - 1);
    const auto shortened = [&](qsizetype k) { return indexes[k < from ? k : k + 1]; };
    const qsizetype before = insert_at > 0 ? shortened(insert_at - 1) : -1;
    count += is_break(before, moved);
    if (insert_at < n - 1) {
        const qsizetype after = shortened(insert_at);
        count += is_break(moved, after) - is_break(before, after);
    }
    return count;
}

/// Scans for the first break whose move to its target place lowers the count, takes it and
/// scans again from the start; stops when no break helps.
QList<Step> greedy_steps(QList<qsizetype> indexes) {
    QList<Step> steps;
    qsizetype deviations = count_deviations(indexes);
    bool accepted = true;
    while (accepted && deviations > 0) {
        accepted = false;
        qsizetype previous = -1;
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const qsizetype k = indexes[i];
            if (k != previous + 1) {
                const qsizetype j = k > i ? k + 1 : k;
                const qsizetype count = count_after_move(indexes, deviations, i, j);
                if (count < deviations) {
                    steps.append({k, j});
                    move_in(indexes, i, j);
                    deviations = count;
                    accepted = true;
                    break;
                }
            }
            previous = k;
        }
    }
    return steps;
}

// --- Checking a plan, and the plan of fewest moves. ---

/// Whether the plan, applied to the source, puts every item the target holds in target order
/// and leaves every other item where it was.
bool is_complete(const QStringList& source_uids, const QHash<QString, qsizetype>& positions,
                 const QList<QStringList>& plan) {
    QStringList order = source_uids;
    for (const QStringList& step : plan) {
        const qsizetype from = order.indexOf(step[0]);
        if (from < 0)
            return false;
        move_in(order, from, step[1].toLongLong());
    }
    qsizetype previous = -1;
    for (qsizetype p = 0; p < order.size(); ++p) {
        const qsizetype key = positions.value(order[p], -1);
        if (key < 0) {
            if (order[p] != source_uids[p])
                return false;
            continue;
        }
        if (key < previous)
            return false;
        previous = key;
    }
    return true;
}

/// Keeps the longest chain of items that already stand in final order, every item the target
/// lacks among them, and moves each other item, in final order, right behind its final
/// predecessor. Every move places one item for good, so the plan has the fewest moves for
/// that chain.
QList<QStringList> fewest_moves(const QStringList& source_uids,
                                const QHash<QString, qsizetype>& positions) {
    const qsizetype n = source_uids.size();
    QList<qsizetype> keys(n);
    QList<qsizetype> held_at; // source positions of the items the target holds
    for (qsizetype i = 0; i < n; ++i) {
        keys[i] = positions.value(source_uids[i], -1);
        if (keys[i] >= 0)
            held_at.append(i);
    }
    // The final order, by source position: the target's items sorted into their own held_at.
    QList<qsizetype> sorted = held_at;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<qsizetype> final_order(n);
    for (qsizetype i = 0; i < n; ++i)
        final_order[i] = i;
    for (qsizetype m = 0; m < held_at.size(); ++m)
        final_order[held_at[m]] = sorted[m];
    QList<qsizetype> rank(n);
    for (qsizetype p = 0; p < n; ++p)
        rank[final_order[p]] = p;

    // Heaviest increasing chain of ranks in source order. An item the target lacks weighs more
    // than all the others together, so the chain holds every one of them (they are increasing
    // already: they keep their positions in the final order).
    struct Best {
        qint64 weight = 0;
        qsizetype index = -1;
    };
    QList<Best> tree(n + 1); // Fenwick tree of prefix maxima over ranks
    // std::vector: GCC's release build misreads QList's fill constructor as an overflow.
    std::vector<qsizetype> previous(std::size_t(n), -1);
    Best overall;
    for (qsizetype i = 0; i < n; ++i) {
        Best before;
        for (qsizetype r = rank[i]; r > 0; r -= r & -r)
            if (tree[r].weight > before.weight)
                before = tree[r];
        const Best here{before.weight + (keys[i] < 0 ? qint64(n) + 1 : 1), i};
        previous[i] = before.index;
        for (qsizetype r = rank[i] + 1; r <= n; r += r & -r)
            if (here.weight > tree[r].weight)
                tree[r] = here;
        if (here.weight > overall.weight)
            overall = here;
    }
    std::vector<bool> kept(std::size_t(n), false);
    for (qsizetype i = overall.index; i >= 0; i = previous[i])
        kept[i] = true;

    QList<QStringList> plan;
    QList<qsizetype> order(n);
    for (qsizetype i = 0; i < n; ++i)
        order[i] = i;
    for (qsizetype p = 0; p < n; ++p) {
        const qsizetype item = final_order[p];
        if (kept[item])
            continue;
        const qsizetype from = order.indexOf(item);
        const qsizetype to = p == 0 ? 0 : order.indexOf(final_order[p - 1]) + 1;
        if (to == from)
            continue;
        plan.append({source_uids[item], QString::number(to)});
        move_in(order, from, to);
    }
    return plan;
}

} // namespace

QList<QStringList> get_reordering_strategies(const QStringList& source_uids,
                                             const QStringList& target_uids) {
    const QHash<QString, qsizetype> positions = target_positions(target_uids);
    if (const auto indexes = get_indexes(source_uids, positions)) {
        QList<QStringList> plan;
        for (const Step& step : greedy_steps(*indexes))
            plan.append({target_uids[step.k], QString::number(step.j)});
        if (is_complete(source_uids, positions, plan))
            return plan;
    }
    return fewest_moves(source_uids, positions);
}

} // namespace lw
