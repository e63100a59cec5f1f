/*
 * Builds the menu that picks the grouping category: a checkable entry for each direct child of the
 * current user's grouping root, then a separator and the shared action for managing categories. A
 * new source first gets the menu without entries; once it has processed its messages, _load finds
 * the root and fills them in. Later category events rebuild the menu when they concern a child of
 * that root. The choice lives in the source's settings: toggling an entry writes it, and each
 * rebuild reads it back to set the check mark.
 */
#include "lw/qt/workitem_views/category_selector.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"

namespace lw {
namespace {

const QString kGroupingRoot = QStringLiteral("#workitem_groups");
const QString kManageCategories = action_ids::application::MANAGE_CATEGORIES;

/// The grouping root of the current user; null when the tree holds no current user.
std::shared_ptr<Category> grouping_root(const AbstractEventSource& source) {
    const std::shared_ptr<Tenant> tenant = source.get_data();
    const QString me = source.get_settings()->get_username();
    if (!tenant || !tenant->contains(me))
        return nullptr;
    return tenant->get_user(me)->find_category_by_id(kGroupingRoot);
}

} // namespace

// Failed counts as loaded too, because the replay is over in both states and no further
// announcement is to be waited for.
bool is_source_loaded(const AbstractEventSource& source) {
    const SourceState state = source.get_state();
    return state == SourceState::Ready || state == SourceState::Failed;
}

CategorySelector::CategorySelector(QWidget* parent,
                                   std::shared_ptr<EventSourceHolder> source_holder)
    : QMenu(parent), _source_holder(std::move(source_holder)) {
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &CategorySelector::_on_source_changed));
    // The holder may have had its source before this menu subscribed, so the handler is called by
    // hand with the parameters it reads. _load has to come after it, because the handler resets
    // _parent_category.
    if (const SourcePtr source = _source_holder->get_source()) {
        _on_source_changed(
            Params{{QStringLiteral("source"), AbstractEventSource::source_value(source)}});
        // A source whose replay has already ended announces it no more.
        if (is_source_loaded(*source))
            _load(source);
    }
}

CategorySelector::~CategorySelector() = default;

void CategorySelector::_on_source_changed(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    // Dropped before the null check, so that no category of the previous source's tree is held
    // even when there is no new source.
    _parent_category.reset();
    if (!source)
        return;
    // Until the replay has ended the tree is not ours to read: only "Manage Groups...".
    _reload_actions(source->get_settings());
    // The source keeps this handler, so capturing a shared pointer would make the source hold
    // itself alive through its own subscription.
    const std::weak_ptr<AbstractEventSource> weak = source;
    source->on(events::SourceMessagesProcessed,
               Handler::method(this, QStringLiteral("_on_source_loaded"),
                               &CategorySelector::_on_source_loaded));
    source->on(
        QStringLiteral("AfterCategory*"),
        Handler::method(this, QStringLiteral("_on_category_event"), [this, weak](const Params& p) {
            const SourcePtr from = weak.lock();
            const auto category = p.at(u"category").item<Category>();
            if (from && category)
                _update_menu_if_needed(*category, from->get_settings());
        }));
}

void CategorySelector::_on_source_loaded(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    // A source that was replaced during its replay can still finish it; without this check its
    // categories would appear in the menu of the new one.
    if (_source_holder->is_current(source))
        _load(source);
}

void CategorySelector::_load(const SourcePtr& source) {
    // The root has to be set before the rebuild, which adds entries only when there is one.
    _parent_category = grouping_root(*source);
    _reload_actions(source->get_settings());
}

void CategorySelector::_update_menu_if_needed(const Category& category,
                                              const std::shared_ptr<AbstractSettings>& settings) {
    const auto parent = category.get_parent();
    // Events for the root itself or for deeper descendants change nothing in the menu. While the
    // root is unset, as during a replay, no category event causes a rebuild.
    if (_parent_category && parent && parent->equals(*_parent_category))
        _reload_actions(settings);
}

void CategorySelector::_reload_actions(const std::shared_ptr<AbstractSettings>& settings) {
    // Entries and the separator belong to the menu and go; the shared action is only removed.
    clear();
    // The list holds plain pointers to entries that clear() has just deleted, so it must be
    // emptied with the menu.
    _actions.clear();
    if (_parent_category) {
        const QString selected = settings->get(S::APPLICATION_SELECTED_CATEGORY);
        for (const auto& child : _parent_category->values()) {
            QAction* entry = _create_action(*child, selected, settings);
            _actions.append({child->get_uid(), entry});
            addAction(entry);
        }
    }
    addSeparator();
    if (!Actions::ALL)
        throw Error(QStringLiteral("The group menu needs the action registry"));
    addAction((*Actions::ALL)[kManageCategories]);
}

QAction* CategorySelector::_create_action(const Category& cat, const QString& selected_category_uid,
                                          const std::shared_ptr<AbstractSettings>& settings) {
    const QString uid = cat.get_uid();
    // The menu is the parent of the entry, which is why clear() deletes it. Escaping makes an "&"
    // in a category name appear as a character instead of marking a shortcut key.
    auto* entry = new QAction(text::escape_mnemonic(cat.get_name()), this);
    entry->setCheckable(true);
    entry->setObjectName(QStringLiteral("category-selector-") + uid);
    // Checked before the handler is connected: building never writes the setting.
    entry->setChecked(uid == selected_category_uid);
    // Captures the uid by value and not the category, which may be gone by the time the entry is
    // toggled.
    connect(entry, &QAction::toggled, this, [this, uid, settings](bool checked) {
        run_guarded([&] {
            if (checked)
                _on_category_selected(uid, settings);
            else
                _on_category_cleared(settings);
        });
    });
    return entry;
}

void CategorySelector::_on_category_selected(const QString& selected_uid,
                                             const std::shared_ptr<AbstractSettings>& settings) {
    // Unchecking the previous choice stores the empty string first (its own handler).
    const auto entries = _actions;
    // setChecked emits toggled only when the state changes, so the entry just picked does not call
    // this method again.
    for (const auto& [uid, entry] : entries)
        entry->setChecked(uid == selected_uid);
    // Must follow the loop: going from A to B, unchecking A writes the empty string, and only then
    // is B's uid written. In the other order the choice would end up empty.
    settings->set(Params{{S::APPLICATION_SELECTED_CATEGORY, Value(selected_uid)}});
}

// Runs both when the user unticks the chosen entry, which leaves no category selected, and in
// passing when another entry is picked.
void CategorySelector::_on_category_cleared(const std::shared_ptr<AbstractSettings>& settings) {
    settings->set(Params{{S::APPLICATION_SELECTED_CATEGORY, Value(QString())}});
}

} // namespace lw
