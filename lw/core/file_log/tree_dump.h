#pragma once

#include <QStringList>

namespace lw {

class Backlog;
class Tenant;

/// How much of the tree the dump shows.
enum class TreeDetail {
    /// What a command list that rebuilds the tree from scratch (a compressed list) must give
    /// again. The durations of pomodoros that never started are left out: they are the settings'
    /// defaults of the day the list is replayed.
    Compression,
    /// Everything that a replay of the same history gives again, with the durations of every
    /// pomodoro and the timer's running pomodoro and planned ring.
    Full,
};

/// One line per user (identity, name, create date), per custom category (sorted: the commands
/// keep no order among siblings), per backlog and work item with its name, state, categories
/// and historical dates to the microsecond, per interval, pomodoro (type, state, planned flag,
/// dates) and interruption, in the tree's order, and one for each user's timer. Two trees that
/// give the same lines hold the same data. Last-modified dates, the pomodoros' numbers and
/// uids, tags (they follow from the names), the backlogs' start dates and the timer's last
/// change are not shown: none of them can be rebuilt from what the tree keeps.
QStringList tree_lines(const Tenant& tenant, TreeDetail detail = TreeDetail::Full);

/// The lines of one backlog and everything below it, as `tree_lines` shows them.
QStringList backlog_lines(const Backlog& backlog, TreeDetail detail = TreeDetail::Full);

/// `tree_lines` with the detail that compression compares.
inline QStringList compressed_tree_lines(const Tenant& tenant) {
    return tree_lines(tenant, TreeDetail::Compression);
}

} // namespace lw
