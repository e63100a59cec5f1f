#pragma once

#include "lw/core/commands/abstract_strategy.h"

#include <QList>

#include <functional>
#include <optional>

namespace lw {

class AbstractEventSource;

/// Commands handed out one at a time: the whole list is built on the first request, and each
/// command gets the next number of a count from 1 just before it is handed out.
class StrategySequence {
public:
    using Builder = std::function<QList<StrategyPtr>()>;

    explicit StrategySequence(Builder build) : _build(std::move(build)) {}

    /// The next command, numbered, or null at the end.
    StrategyPtr next();
    /// Every command not handed out yet, numbered, in order.
    QList<StrategyPtr> to_list();

private:
    Builder _build;
    std::optional<QList<StrategyPtr>> _list;
    qsizetype _index = 0;
};

/// The minimal command list that rebuilds the source's tree: one create per living user,
/// custom category, backlog and work item with its present name and place, the commands that
/// re-create each pomodoro, interruption, timer interval and completion, and the present order
/// of work items and backlogs; in ascending time, numbered 1, 2, 3, ...
///
/// Dates the tree keeps as history (create dates, intervals, completions) keep their stamps.
/// Where that would put a command before what it needs, the list adds what makes it work
/// instead: a work item older than its present backlog is created in an older backlog of its
/// user (or in a temporary one, deleted afterwards) and then moved; a category assignment is
/// stamped no earlier than its newest category; the reorder commands of a container are
/// planned from the order that the replay will have built at their time.
StrategySequence compressed_strategies(const AbstractEventSource& source);

/// The name of the temporary backlog that hosts work items older than every backlog of their
/// user.
extern const QString COMPRESSION_HOST_BACKLOG_NAME;

} // namespace lw
