/*
 * Keeps two factories for a logged command name: a full one, which create calls with a definite
 * time and a carry, and one for lines, whose time may be missing and which takes no carry. The add
 * defined here derives the key from the class name and writes both tables in one call. line_lookup
 * reads the line table and create the full one. The shared registry behind STRATEGIES is filled by
 * register_data_strategies on first use.
 */
#include "lw/core/commands/strategy_registry.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"

#include <QRegularExpression>

#include <algorithm>

namespace lw {
namespace {

const Logger& logger() {
    // The messages of this code appear under "lw.core.strategy_factory", which is the name to use
    // when filtering the log.
    static const Logger log(QStringLiteral("lw.core.strategy_factory"));
    return log;
}

const QRegularExpression& STRATEGY_CLASS_NAME_REGEX() {
    // Only plain letters may stand between the leading capital and the suffix. "Create2Strategy"
    // does not match: the digit breaks the run, and nothing is left in front of "Strategy".
    static const QRegularExpression regex(QStringLiteral("([A-Z][a-zA-Z]*)Strategy"));
    return regex;
}

} // namespace

// The result is the text that names the command in the log, "RenameCategory" for
// "RenameCategoryStrategy". Throws a ValueError when the pattern finds nothing.
QString logged_name_of(const QString& class_name) {
    const QRegularExpressionMatch match = STRATEGY_CLASS_NAME_REGEX().match(class_name);
    if (!match.hasMatch())
        throw ValueError(QStringLiteral("Invalid strategy class name: %1").arg(class_name));
    return match.captured(1);
}

QString StrategyRegistry::add(const QString& class_name, StrategyFactory factory) {
    const QString name = logged_name_of(class_name);
    logger().debug(QStringLiteral("Registering strategy %1 -> %2").arg(name, class_name));
    // A factory of any kind, called as a line calls it; `add<T>()` then puts a direct one.
    _line_factories.insert(name, [factory](qint64 seq, const OptTimestamp& when,
                                           const QString& user_identity, const QStringList& params,
                                           const SettingsPtr& settings) {
        // Fills in what a line cannot give: a default Timestamp for a missing time and a default
        // Value as the carry.
        return factory(seq, when.value_or(Timestamp()), user_identity, params, settings, Value());
    });
    // Moved only here, after the lambda above has taken its own copy; moving earlier would leave
    // that copy without a usable factory.
    _factories.insert(name, std::move(factory));
    return name;
}

const StrategyFactory* StrategyRegistry::find(const QString& name) const {
    const auto it = _factories.constFind(name);
    return it == _factories.constEnd() ? nullptr : &*it;
}

// Null for an unknown name, like find, but reads the table of line factories. The pointer is good
// only while the registry keeps the entry.
const LineStrategyFactory* StrategyRegistry::find_line(const QString& name) const {
    const auto it = _line_factories.constFind(name);
    return it == _line_factories.constEnd() ? nullptr : &*it;
}

// The throwing counterpart of find, for callers that cannot go on without the command. The
// reference leads into the registry.
const StrategyFactory& StrategyRegistry::at(const QString& name) const {
    if (const StrategyFactory* factory = find(name))
        return *factory;
    throw LookupError(QStringLiteral("Unknown strategy: %1").arg(name));
}

StrategyPtr StrategyRegistry::create(const QString& name, qint64 seq, const Timestamp& when,
                                     const QString& user_identity, const QStringList& params,
                                     const SettingsPtr& settings, const Value& carry) const {
    return at(name)(seq, when, user_identity, params, settings, carry);
}

QStringList StrategyRegistry::names() const {
    QStringList out = _factories.keys();
    // Sorted so that the result does not depend on the order in which the table yields its keys.
    std::sort(out.begin(), out.end());
    return out;
}

// A command left out of this list is unknown to STRATEGIES(): create throws for its name and
// line_lookup gives an empty factory.
void register_data_strategies(StrategyRegistry& registry) {
    // Users
    registry.add<CreateUserStrategy>();
    registry.add<DeleteUserStrategy>();
    registry.add<RenameUserStrategy>();
    // Backlogs
    registry.add<CreateBacklogStrategy>();
    registry.add<DeleteBacklogStrategy>();
    registry.add<RenameBacklogStrategy>();
    registry.add<ReorderBacklogStrategy>();
    // Categories
    registry.add<CreateCategoryStrategy>();
    registry.add<DeleteCategoryStrategy>();
    registry.add<RenameCategoryStrategy>();
    registry.add<ReorderCategoryStrategy>();
    // Work items
    registry.add<CreateWorkitemStrategy>();
    registry.add<DeleteWorkitemStrategy>();
    registry.add<RenameWorkitemStrategy>();
    registry.add<CompleteWorkitemStrategy>();
    registry.add<RestoreWorkitemStrategy>();
    registry.add<ReorderWorkitemStrategy>();
    registry.add<MoveWorkitemStrategy>();
    registry.add<UpdateWorkitemCategoriesStrategy>();
    // Pomodoros and interruptions
    registry.add<AddPomodoroStrategy>();
    registry.add<RemovePomodoroStrategy>();
    registry.add<AddInterruptionStrategy>();
    // The timer
    registry.add<StartTimerStrategy>();
    registry.add<StopTimerStrategy>();
    registry.add<StartWorkStrategy>();
    registry.add<VoidPomodoroStrategy>();
    registry.add<FinishTrackingStrategy>();
}

// The registry is held by reference and must outlive the returned function. The factory handed out
// is a copy, so it does not depend on the registry's table. Callers must test it for being empty
// before calling it.
LineFactoryLookup line_lookup(const StrategyRegistry& registry) {
    return [&registry](const QString& name) -> LineStrategyFactory {
        const LineStrategyFactory* factory = registry.find_line(name);
        return factory ? *factory : LineStrategyFactory();
    };
}

const StrategyRegistry& STRATEGIES() {
    // The lambda fills a local registry and returns it, so the shared one can be const from the
    // start and is never seen half filled.
    static const StrategyRegistry registry = [] {
        StrategyRegistry r;
        register_data_strategies(r);
        return r;
    }();
    return registry;
}

} // namespace lw
