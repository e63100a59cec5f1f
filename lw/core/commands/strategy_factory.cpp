/*
 * Maps the name under which a command is logged, such as "CreateCategory", to a factory that
 * builds the command object. The entries come from register_data_strategies; add cuts the logged
 * name out of the class name and stores the factory under it. Callers then go through create,
 * which throws for an unknown name, or through line_lookup, which adapts a stored factory to the
 * shorter argument list of a line and answers an unknown name with an empty one. STRATEGIES holds
 * one shared registry, filled on first use and constant from then on.
 */
#include "lw/core/commands/strategy_factory.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/commands/user_strategies.h"

#include <QRegularExpression>

#include <algorithm>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.strategy_factory"));
    return log;
}

const QRegularExpression& STRATEGY_CLASS_NAME_REGEX() {
    // Unanchored and greedy: the capture starts at the first capital that fits and runs up to the
    // last "Strategy" in that run of letters, so a qualifier such as "lw::" in front is passed
    // over.
    static const QRegularExpression regex(QStringLiteral("([A-Z][a-zA-Z]*)Strategy"));
    return regex;
}

} // namespace

// "CreateUserStrategy" gives "CreateUser". A bare "Strategy" is a ValueError, since a capital
// letter has to stand before the suffix.
QString logged_name_of(const QString& class_name) {
    const QRegularExpressionMatch match = STRATEGY_CLASS_NAME_REGEX().match(class_name);
    if (!match.hasMatch())
        throw ValueError(QStringLiteral("Invalid strategy class name: %1").arg(class_name));
    return match.captured(1);
}

// Returns the logged name, which is the key for find, at and create. A class name that does not
// fit throws before anything is stored; adding the same logged name again replaces the earlier
// factory.
QString StrategyRegistry::add(const QString& class_name, StrategyFactory factory) {
    const QString name = logged_name_of(class_name);
    logger().debug(QStringLiteral("Registering strategy %1 -> %2").arg(name, class_name));
    _factories.insert(name, std::move(factory));
    return name;
}

// Null for an unknown name. The pointer leads into the registry's own table, so it must not
// outlive the registry or the entry.
const StrategyFactory* StrategyRegistry::find(const QString& name) const {
    const auto it = _factories.constFind(name);
    return it == _factories.constEnd() ? nullptr : &*it;
}

const StrategyFactory& StrategyRegistry::at(const QString& name) const {
    if (const StrategyFactory* factory = find(name))
        return *factory;
    throw LookupError(QStringLiteral("Unknown strategy: %1").arg(name));
}

// An unknown name ends in the LookupError of at before a command is built; an exception from the
// factory itself reaches the caller unchanged.
StrategyPtr StrategyRegistry::create(const QString& name, qint64 seq, const Timestamp& when,
                                     const QString& user_identity, const QStringList& params,
                                     const SettingsPtr& settings, const Value& carry) const {
    return at(name)(seq, when, user_identity, params, settings, carry);
}

QStringList StrategyRegistry::names() const {
    QStringList out = _factories.keys();
    std::sort(out.begin(), out.end());
    return out;
}

// Each type is paired by hand with its class name as text, and the logged name is cut from that
// text, so the two have to be kept alike.
void register_data_strategies(StrategyRegistry& registry) {
    // Users
    registry.add<CreateUserStrategy>(QStringLiteral("CreateUserStrategy"));
    registry.add<DeleteUserStrategy>(QStringLiteral("DeleteUserStrategy"));
    registry.add<RenameUserStrategy>(QStringLiteral("RenameUserStrategy"));
    // Backlogs
    registry.add<CreateBacklogStrategy>(QStringLiteral("CreateBacklogStrategy"));
    registry.add<DeleteBacklogStrategy>(QStringLiteral("DeleteBacklogStrategy"));
    registry.add<RenameBacklogStrategy>(QStringLiteral("RenameBacklogStrategy"));
    registry.add<ReorderBacklogStrategy>(QStringLiteral("ReorderBacklogStrategy"));
    // Categories
    registry.add<CreateCategoryStrategy>(QStringLiteral("CreateCategoryStrategy"));
    registry.add<DeleteCategoryStrategy>(QStringLiteral("DeleteCategoryStrategy"));
    registry.add<RenameCategoryStrategy>(QStringLiteral("RenameCategoryStrategy"));
    registry.add<ReorderCategoryStrategy>(QStringLiteral("ReorderCategoryStrategy"));
    // Work items
    registry.add<CreateWorkitemStrategy>(QStringLiteral("CreateWorkitemStrategy"));
    registry.add<DeleteWorkitemStrategy>(QStringLiteral("DeleteWorkitemStrategy"));
    registry.add<RenameWorkitemStrategy>(QStringLiteral("RenameWorkitemStrategy"));
    registry.add<CompleteWorkitemStrategy>(QStringLiteral("CompleteWorkitemStrategy"));
    registry.add<RestoreWorkitemStrategy>(QStringLiteral("RestoreWorkitemStrategy"));
    registry.add<ReorderWorkitemStrategy>(QStringLiteral("ReorderWorkitemStrategy"));
    registry.add<MoveWorkitemStrategy>(QStringLiteral("MoveWorkitemStrategy"));
    registry.add<UpdateWorkitemCategoriesStrategy>(
        QStringLiteral("UpdateWorkitemCategoriesStrategy"));
    // Pomodoros and interruptions
    registry.add<AddPomodoroStrategy>(QStringLiteral("AddPomodoroStrategy"));
    registry.add<RemovePomodoroStrategy>(QStringLiteral("RemovePomodoroStrategy"));
    registry.add<AddInterruptionStrategy>(QStringLiteral("AddInterruptionStrategy"));
    // The timer
    registry.add<StartTimerStrategy>(QStringLiteral("StartTimerStrategy"));
    registry.add<StopTimerStrategy>(QStringLiteral("StopTimerStrategy"));
    registry.add<StartWorkStrategy>(QStringLiteral("StartWorkStrategy"));
    registry.add<VoidPomodoroStrategy>(QStringLiteral("VoidPomodoroStrategy"));
    registry.add<FinishTrackingStrategy>(QStringLiteral("FinishTrackingStrategy"));
}

// The returned function refers to the registry, and the factories it hands out point at the stored
// ones, so the registry must outlive both and keep its entries in place meanwhile.
LineFactoryLookup line_lookup(const StrategyRegistry& registry) {
    return [&registry](const QString& name) -> LineStrategyFactory {
        const StrategyFactory* factory = registry.find(name);
        if (!factory)
            return {};
        return [factory](qint64 seq, const OptTimestamp& when, const QString& user_identity,
                         const QStringList& params, const SettingsPtr& settings) {
            // A line without a time gets a default Timestamp. The carry is a default Value,
            // because the line signature has no argument for it.
            return (*factory)(seq, when.value_or(Timestamp()), user_identity, params, settings,
                              Value());
        };
    };
}

const StrategyRegistry& STRATEGIES() {
    // Built once, on the first call, even when several threads arrive together. Being const
    // afterwards, it keeps the pointers taken by line_lookup valid.
    static const StrategyRegistry registry = [] {
        StrategyRegistry r;
        register_data_strategies(r);
        return r;
    }();
    return registry;
}

} // namespace lw
