#include "lw/core/workitem_commands/create_workitem_strategy.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

CreateWorkitemStrategy::CreateWorkitemStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _workitem_uid(_param(0)),
      _backlog_uid(_param(1)), _workitem_name(_param(2)),
      _categories(params.size() > 3 ? params[3] : QString()) {}

void CreateWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    if (!user->contains(_backlog_uid))
        throw LookupError(QStringLiteral("Backlog \"%1\" not found").arg(_backlog_uid));
    const auto backlog = (*user)[_backlog_uid];
    // The uid must be free in every backlog of the user, not only the receiving one: commands
    // find a work item in the first backlog that holds its uid, so a twin would make them act
    // on the wrong one.
    if (user->find_workitem(_workitem_uid))
        throw ValueError(QStringLiteral("Workitem \"%1\" already exists").arg(_workitem_uid));
    const ItemSet<Category> categories = resolve_categories(_categories, *user);

    const bool quiet = is_quiet(emit_event); // a muted replay: no payloads to build
    Params before;
    if (!quiet)
        before = Params{{QStringLiteral("backlog_uid"), _backlog_uid},
                        {QStringLiteral("workitem_uid"), _workitem_uid},
                        {QStringLiteral("workitem_name"), _workitem_name}};
    emit_event(events::BeforeWorkitemCreate, before, _carry);
    const auto workitem =
        std::make_shared<Workitem>(_workitem_name, _workitem_uid, backlog, _when, categories);
    backlog->store(_workitem_uid, workitem);
    workitem->item_updated(_when);

    // Sorted, so that the events come in the same order on every run.
    const QStringList words = workitem->get_sorted_tags();
    const auto& tags = user->get_tags();
    for (const QString& word : words) {
        if (!tags->contains(word)) {
            const auto tag = std::make_shared<Tag>(word, user, _when);
            tags->store(word, tag);
            Params created;
            if (!quiet)
                created = Params{{QStringLiteral("tag"), tag}};
            emit_event(events::TagCreated, created, _carry);
        }
        const auto tag = (*tags)[word];
        if (!tag->get_workitems().contains(*workitem)) {
            tag->add_workitem(workitem);
            Params changed;
            if (!quiet)
                changed = Params{{QStringLiteral("tag"), tag}};
            emit_event(events::TagContentChanged, changed, _carry);
        }
    }

    Params after;
    if (!quiet)
        after = Params{{QStringLiteral("workitem"), workitem}};
    emit_event(events::AfterWorkitemCreate, after, _carry);
    categories.for_each_member(
        [&workitem](const std::shared_ptr<Category>& category) { category->add_usage(workitem); });
}

} // namespace lw
