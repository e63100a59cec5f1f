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
class MergeSequence {
public:
    MergeSequence(AbstractEventSource& source, std::shared_ptr<Tenant> data);

    /// The next command, numbered, or null at the end.
    StrategyPtr next();

private:
    using Step = std::function<void()>;

    void _start();
    void _produce(StrategyPtr strategy);
    void _defer(StrategyPtr strategy);
    /// Runs `steps` before every step already waiting, in their order.
    void _then(QList<Step> steps);
    void _merge_workitem(const std::shared_ptr<Workitem>& workitem,
                         const std::shared_ptr<Backlog>& backlog, const QString& me,
                         const SettingsPtr& settings);
    void _merge_pomodoros(const std::shared_ptr<Workitem>& workitem,
                          const std::shared_ptr<Workitem>& target, const QString& me,
                          const SettingsPtr& settings);
    void _merge_history(const std::shared_ptr<Workitem>& workitem,
                        const std::shared_ptr<Workitem>& target, const QString& me,
                        const SettingsPtr& settings);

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

/// `MergeSequence(source, data)`: nothing is read before the first command is asked for.
MergeSequence merge_strategies(AbstractEventSource& source, std::shared_ptr<Tenant> data);

} // namespace lw
