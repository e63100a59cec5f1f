#pragma once

#include <QStringList>

namespace lw {

class Tenant;

/// One line per thing that a compressed command list must rebuild exactly: users, custom
/// categories, backlogs and work items with their names, order, states and historical dates,
/// pomodoros, interruptions and intervals. Two trees that give the same lines hold the same data
/// as far as compression is concerned.
QStringList compressed_tree_lines(const Tenant& tenant);

} // namespace lw
