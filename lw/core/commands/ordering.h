#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lw {

/// Plans the single moves that bring the items of `source` into the relative order they have in
/// `target`. Each step is the parameter list of a reorder command, [uid, new index as decimal
/// text]; the index counts in the order as it stands just before that step, with the move rule
/// of a container's `move_child` (the item lands in front of the one that stood there; the
/// length puts it last). Items are compared by uid.
///
/// Applying the steps in order to `source` always gives the target's relative order: every
/// source uid that `target` holds ends up in target order, items that `target` lacks keep their
/// positions, and target items that `source` lacks are passed over. (A uid repeated in `target`
/// counts at its first position.) Where a greedy search that only accepts moves which lower the
/// number of breaks in the order finds a complete plan, that plan is returned; for the orders it
/// cannot finish (C, D, A, B against A, B, C, D) a plan of fewest moves is built instead.
QList<QStringList> get_reordering_strategies(const QStringList& source_uids,
                                             const QStringList& target_uids);

/// The same for lists of data items, compared by `get_uid()`.
template <class Item>
QList<QStringList> get_reordering_strategies(const QList<std::shared_ptr<Item>>& source,
                                             const QList<std::shared_ptr<Item>>& target) {
    QStringList source_uids;
    source_uids.reserve(source.size());
    for (const auto& item : source)
        source_uids.append(item->get_uid());
    QStringList target_uids;
    target_uids.reserve(target.size());
    for (const auto& item : target)
        target_uids.append(item->get_uid());
    return get_reordering_strategies(source_uids, target_uids);
}

} // namespace lw
