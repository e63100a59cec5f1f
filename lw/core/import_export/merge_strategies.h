#pragma once

#include "lw/core/commands/abstract_strategy.h"

#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace lw {

class AbstractEventSource;
class Backlog;
class Tenant;
class User;
class Workitem;

/// The commands that bring an imported data tree into an existing source without taking
/// anything away: users, custom categories, backlogs, work items (with their categories) and
/// pomodoros that the target lacks, the newer names of what both hold, then, deferred to the
/// end and sorted by time, the missing interruptions, timer runs, completions and the imported
/// order of work items and backlogs.
///
/// Commands are handed out one at a time, numbered from the target's last sequence number + 1,
/// and the consumer must execute each one on the target before it asks for the next: after a
/// work item is created it is looked up in the target, and after pomodoros are added the
/// target's pomodoros are read. When that look-up finds nothing (the consumer skipped a failed
/// command) the sequence stops with an Error.
///
/// A sealed work item keeps its state: an imported canceled work item is completed as
/// "canceled", a finished one as "finished".
///
/// The log that the merge writes into keeps working when it is put in time order (a repair
/// does that): no command is stamped before what it refers to exists, in the target or in the
/// import, and no date that the data keeps changes. Backlogs and work items are created in the
/// order of their dates; a work item older than its backlog is created in an older backlog
/// (`plan_workitem_hosts`, as the compressed list does) and moved at the backlog's date; a
/// category assignment waits for its newest category; the reorder commands of a backlog wait
/// for the work items that it hosted to leave. Pomodoros that were added while their work item
/// ran are added after the timer runs before them, so that they stay unplanned.
class MergeSequence {
public:
    MergeSequence(AbstractEventSource& source, std::shared_ptr<Tenant> data);

    /// The next command, numbered, or null at the end.
    StrategyPtr next();

private:
    using Step = std::function<void()>;
    struct UserMerge;

    void _start();
    void _produce(StrategyPtr strategy);
    void _defer(StrategyPtr strategy);
    /// Runs `steps` before every step already waiting, in their order.
    void _then(QList<Step> steps);
    void _merge_user(const std::shared_ptr<User>& user, const SettingsPtr& settings);
    void _merge_workitem(const std::shared_ptr<Workitem>& workitem,
                         const std::shared_ptr<Backlog>& backlog,
                         const std::shared_ptr<const UserMerge>& merge,
                         const SettingsPtr& settings);
    void _merge_pomodoros(const std::shared_ptr<Workitem>& workitem,
                          const std::shared_ptr<Workitem>& target, const QString& me,
                          const SettingsPtr& settings);
    /// `added`: how many pomodoros the target work item holds by now.
    void _merge_history(const std::shared_ptr<Workitem>& workitem,
                        const std::shared_ptr<Workitem>& target, qsizetype added,
                        const QString& me, const SettingsPtr& settings);

    AbstractEventSource& _source;
    std::shared_ptr<Tenant> _data;
    bool _started = false;
    bool _deferred_released = false;
    qint64 _counter = 0;
    std::deque<StrategyPtr> _ready;
    std::deque<Step> _steps;
    QList<StrategyPtr> _deferred;
    struct Maps;
    std::shared_ptr<Maps> _maps;
};

/// The name of the temporary backlog that hosts imported work items older than every backlog
/// of their user; it is deleted again within the same merge.
extern const QString MERGE_HOST_BACKLOG_NAME;

/// `MergeSequence(source, data)`: nothing is read before the first command is asked for.
MergeSequence merge_strategies(AbstractEventSource& source, std::shared_ptr<Tenant> data);

} // namespace lw
