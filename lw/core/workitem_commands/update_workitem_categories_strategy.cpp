#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"

#include "lw/core/domain/category.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

namespace lw {

UpdateWorkitemCategoriesStrategy::UpdateWorkitemCategoriesStrategy(
    qint64 seq, const Timestamp& when, const QString& user_identity, const QStringList& params,
    const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _to_remove = _param(1);
    _to_add = _param(2);
}

void UpdateWorkitemCategoriesStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    // The list to add is resolved first, so it names the missing uid when both lists have one.
    const ItemSet<Category> to_add = resolve_categories(_to_add, *user);
    const ItemSet<Category> to_remove = resolve_categories(_to_remove, *user);
    const ItemSet<Category>& existing = workitem->get_categories();
    bool adds_existing = false;
    to_add.for_each_member([&](const std::shared_ptr<Category>& category) {
        adds_existing = adds_existing || existing.contains(*category);
    });
    if (adds_existing)
        throw ValueError(QStringLiteral("Trying to add duplicate categories to workitem \"%1\"")
                             .arg(_workitem_uid));
    bool removes_missing = false;
    to_remove.for_each_member([&](const std::shared_ptr<Category>& category) {
        removes_missing = removes_missing || !existing.contains(*category);
    });
    if (removes_missing)
        throw ValueError(
            QStringLiteral("Trying to remove non-existing categories from workitem \"%1\"")
                .arg(_workitem_uid));

    Params params;
    if (!is_quiet(emit_event)) // a muted replay: no payload to build
        params = Params{{QStringLiteral("workitem"), workitem},
                        {QStringLiteral("removed"), to_remove.to_value_list()},
                        {QStringLiteral("added"), to_add.to_value_list()}};
    emit_event(events::BeforeWorkitemCategoryChange, params, _carry);

    ItemSet<Category> categories;
    existing.for_each_member([&](const std::shared_ptr<Category>& category) {
        if (!to_remove.contains(*category))
            categories.insert(category);
    });
    to_add.for_each_member(
        [&](const std::shared_ptr<Category>& category) { categories.insert(category); });
    workitem->set_categories(std::move(categories));
    workitem->item_updated(_when);
    emit_event(events::AfterWorkitemCategoryChange, params, _carry);

    // The uses follow the After event: its handlers see the new categories of the work item
    // and still the categories' former uses.
    to_add.for_each_member(
        [&](const std::shared_ptr<Category>& category) { category->add_usage(workitem); });
    // A category that lost track of the work item (not a state the commands make) is passed
    // over: failing here, after the After event, would leave the tree changed and the command
    // unlogged.
    to_remove.for_each_member([&](const std::shared_ptr<Category>& category) {
        if (category->get_uses().contains(*workitem))
            category->remove_usage(*workitem);
    });
}

} // namespace lw
