/*
 * Renames a work item, then brings the issuer's tags into line with the new name. The constructor
 * only picks out the parameters; `execute` compares the work item's tag words from before and
 * after the new name is set. Gained words are handled first, then lost ones, and emptied tags are
 * deleted last. Every tag event goes out between the Before and After rename events, when the work
 * item already has its new name.
 */
#include "lw/core/workitem_commands/rename_workitem_strategy.h"

#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "lw/core/workitem_commands/workitem_lookup.h"

#include <algorithm>

namespace lw {
namespace {

/// The words of `words` that `other` lacks, sorted, so that the tag events of a rename come in
/// the same order on every run.
QStringList words_missing_from(const QSet<QString>& words, const QSet<QString>& other) {
    QStringList out;
    for (const auto& word : words)
        if (!other.contains(word))
            out.append(word);
    // QString's own comparison goes by character codes, not by locale, so the user's language does
    // not affect the order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

RenameWorkitemStrategy::RenameWorkitemStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry) {
    _workitem_uid = _param(0);
    _new_workitem_name = _param(1);
}

void RenameWorkitemStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = lookup_issuer(data, _user_identity);
    const auto workitem = require_user_workitem(*user, _workitem_uid);
    // Giving a sealed work item its own name again is no failure: nothing changes.
    if (_new_workitem_name == workitem->get_name())
        return;
    if (workitem->is_sealed())
        throw ValueError(QStringLiteral("Cannot rename sealed workitem \"%1\"").arg(_workitem_uid));

    // Built before `set_name`, since the old name must be read while the work item still carries
    // it. The After event sends the same set.
    Params params{{QStringLiteral("workitem"), workitem},
                  {QStringLiteral("old_name"), workitem->get_name()},
                  {QStringLiteral("new_name"), _new_workitem_name}};
    emit_event(events::BeforeWorkitemRename, params, _carry);

    // Copied before the name changes, because `get_tags` is asked again afterwards for the
    // comparison. If the tags go from {a, b} to {b, c}, the work item joins c and leaves a, while
    // b gets no event.
    const QSet<QString> old_tags = workitem->get_tags();
    workitem->set_name(_new_workitem_name);
    workitem->item_updated(_when);
    const QSet<QString> new_tags = workitem->get_tags();

    Tags& tags = *user->get_tags();
    for (const auto& word : words_missing_from(new_tags, old_tags)) {
        // A new tag is announced while it is still empty; its first work item follows as a
        // separate TagContentChanged.
        if (!tags.contains(word)) {
            const auto tag = std::make_shared<Tag>(word, user, _when);
            tags.store(word, tag);
            Params tag_params{{QStringLiteral("tag"), tag}};
            emit_event(events::TagCreated, tag_params, _carry);
        }
        const auto tag = tags[word];
        if (!tag->get_workitems().contains(*workitem)) {
            tag->add_workitem(workitem);
            Params tag_params{{QStringLiteral("tag"), tag}};
            emit_event(events::TagContentChanged, tag_params, _carry);
        }
    }

    // Emptied tags are removed only after every content change, so that a handler of
    // TagContentChanged still finds each of them in the container.
    QList<std::shared_ptr<Tag>> emptied;
    for (const auto& word : words_missing_from(old_tags, new_tags)) {
        // A tag that is missing or does not hold the work item is passed over, so no event reports
        // a change that did not happen.
        if (!tags.contains(word))
            continue;
        const auto tag = tags[word];
        if (!tag->get_workitems().contains(*workitem))
            continue;
        tag->remove_workitem(*workitem);
        Params tag_params{{QStringLiteral("tag"), tag}};
        emit_event(events::TagContentChanged, tag_params, _carry);
        if (tag->get_workitems().is_empty())
            emptied.append(tag);
    }
    // The list shares ownership of each tag, so TagDeleted can still carry one that has just left
    // the container.
    for (const auto& tag : emptied) {
        tags.remove(tag->get_uid());
        Params tag_params{{QStringLiteral("tag"), tag}};
        emit_event(events::TagDeleted, tag_params, _carry);
    }

    emit_event(events::AfterWorkitemRename, params, _carry);
}

} // namespace lw
