/*
 * Shows one level of a user's category tree as a list and runs the user's edits on it. A new
 * source arrives through _on_source_changed, which empties the list and subscribes to the source's
 * events; once its messages are processed, _on_messages looks up the view's root category and
 * hands it to upstream_selected. Opening a category and going back change the level through
 * upstream_selected too, while creating and deleting run as strategies on the source. The model's
 * parent category is the shared state: the depth, the states of the actions, the place of a new
 * category and the way back are worked out from it.
 */
#include "lw/qt/category_views/category_tableview.h"

#include "lw/core/base/log.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/item_models/category_model.h"
#include "lw/qt/list_views/list_view_support.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace lw {

namespace {

namespace ids = action_ids::categories_table;

// Built on first use, so it does not depend on the order in which static objects of different
// files are set up.
const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.category_tableview"));
    return logger;
}

/// Whether a source's tree may be read and shown now: it is not loading (the replay thread owns
/// a loading tree) and holds the current user (an in-memory source that has not started yet
/// holds nobody).
bool has_loaded(const AbstractEventSource& source) {
    // The state is tested before the data is touched, so a source that is not Ready never gets as
    // far as get_data() here.
    if (source.get_state() != SourceState::Ready)
        return false;
    try {
        source.get_data()->get_current_user();
        return true;
    } catch (const LookupError&) {
        return false;
    }
}

} // namespace

// The holder is copied into both uses, not moved: arguments are evaluated in no fixed order, so a
// move in one could leave the other with an empty pointer. The model has no QObject parent until
// the private constructor gives it one.
CategoryTableView::CategoryTableView(QWidget* parent, AbstractApplication& application,
                                     std::shared_ptr<EventSourceHolder> source_holder,
                                     Actions& actions, const QString& root_category_id,
                                     int max_depth)
    : CategoryTableView(parent, application, source_holder,
                        new CategoryModel(nullptr, source_holder), actions, root_category_id,
                        max_depth) {}

CategoryTableView::CategoryTableView(QWidget* parent, AbstractApplication& application,
                                     std::shared_ptr<EventSourceHolder> source_holder,
                                     CategoryModel* model, Actions& actions,
                                     const QString& root_category_id, int max_depth)
    : AbstractTableView(
          parent, source_holder, model, QStringLiteral("categories_table"), actions,
          QStringLiteral("Loading, please wait..."), QStringLiteral("No data or connection error."),
          QStringLiteral(
              "You haven't got any categories yet. Create the first one by pressing Ctrl+N."),
          0),
      _application(application), _model(model), _root_category_id(root_category_id),
      _max_depth(max_depth) {
    // The model was made first, so its handlers run before the view's; it lives exactly as
    // long as the view.
    _model->setParent(this);
    _init_menu(actions);
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &CategoryTableView::_on_source_changed));
    list_views::follow_connection(*this, _application);
    // With no level shown the depth is 0, so this turns off everything but New, which follows the
    // connection.
    update_actions(nullptr);
    // The holder may already have a source, whose change event went by before the subscription
    // above. The handlers are therefore called by hand, in the order the events would need:
    // subscribe and reset first, then find the root level, and last work out the actions for the
    // row that became current.
    if (const SourcePtr source = _source_holder->get_source()) {
        const Params params{{QStringLiteral("source"), AbstractEventSource::source_value(source)}};
        _on_source_changed(params);
        // A source that still loads belongs to its replay: it is shown when the replay ends.
        if (has_loaded(*source)) {
            _on_messages(params);
            _on_data_loaded(params);
            update_actions(get_current());
        }
    }
    // Both calls address columns by number, so they depend on the model's column order.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    setColumnHidden(1, true);
    register_emitter(*this);
}

CategoryTableView::~CategoryTableView() = default;

// Being static, this has no view at hand, so each action is given a member function and not an
// object to call it on.
void CategoryTableView::define_actions(Actions& actions) {
    actions.add(ids::NEW_CATEGORY, QStringLiteral("New Category"), QString(),
                QStringLiteral("tool-add"), action_member(&CategoryTableView::create_category));
    actions.add(ids::RENAME_CATEGORY, QStringLiteral("Rename Category"), QString(),
                QStringLiteral("tool-rename"),
                action_member(&CategoryTableView::rename_selected_category));
    actions.add(ids::DELETE_CATEGORY, QStringLiteral("Delete Category"), QString(),
                QStringLiteral("tool-delete"),
                action_member(&CategoryTableView::delete_selected_category));
    actions.add(ids::DUMP_CATEGORY, QStringLiteral("Dump (DEBUG)"), QString(), std::monostate(),
                action_member(&CategoryTableView::dump_selected_category));
    actions.add(ids::OPEN_SUB_CATEGORY, QStringLiteral("Open"), std::nullopt,
                QStringLiteral("tool-forward"),
                action_member(&CategoryTableView::open_selected_category));
    actions.add(ids::OPEN_PARENT_CATEGORY, QStringLiteral("Back"), std::nullopt,
                QStringLiteral("tool-back"),
                action_member(&CategoryTableView::_action_open_parent));
    disable_actions(actions);
}

// Only the enabled flag changes here; visibility stays as _set_active last left it. The list of
// ids has to be kept in step with define_actions, or a new action would stay enabled with no list
// behind it.
void CategoryTableView::disable_actions(Actions& actions) {
    for (const QString& id :
         {ids::NEW_CATEGORY, ids::RENAME_CATEGORY, ids::DELETE_CATEGORY, ids::DUMP_CATEGORY,
          ids::OPEN_SUB_CATEGORY, ids::OPEN_PARENT_CATEGORY})
        actions[id]->setEnabled(false);
}

// Fixes the argument, which gives the action an entry point without parameters like those of the
// other five.
void CategoryTableView::_action_open_parent() {
    open_parent_category(true);
}

void CategoryTableView::_init_menu(Actions& actions) {
    // Dump is the one of the six actions left out of this list.
    _menu = {actions[ids::OPEN_SUB_CATEGORY], actions[ids::NEW_CATEGORY],
             actions[ids::RENAME_CATEGORY], actions[ids::DELETE_CATEGORY],
             actions[ids::OPEN_PARENT_CATEGORY]};
    list_views::install_context_menu(*this, _menu);
}

// Nothing in this class assigns _source, so the base call has to come first for the subscriptions
// below to go to the new source. With no source the method stops after emptying the list.
void CategoryTableView::_on_source_changed(const Params& params) {
    AbstractTableView::_on_source_changed(params);
    selectionModel()->clear();
    // The base's reset dropped the current row without a selection event: the actions still
    // show the states of a row of the old source.
    update_actions(nullptr);
    // This must follow update_actions: that call leaves New active whenever the application is
    // online, and the null level switches it off again, since there is no parent to create in.
    upstream_selected(nullptr);
    if (!_source)
        return;
    _source->on(events::AfterCategoryCreate,
                Handler::method(this, QStringLiteral("_on_new_category"),
                                &CategoryTableView::_on_new_category));
    _source->on(events::AfterCategoryDelete,
                Handler::method(this, QStringLiteral("_category_removed"),
                                &CategoryTableView::_category_removed));
    _source->on(
        events::SourceMessagesProcessed,
        Handler::method(this, QStringLiteral("_on_messages"), &CategoryTableView::_on_messages));
    // The target takes an item and not Params, hence the lambda. The star subscribes to events by
    // the start of their name; a change to a category other than the current one is dropped in
    // _update_actions_if_needed.
    _source->on(QStringLiteral("AfterCategory*"),
                Handler::method(this, QStringLiteral("_on_category"), [this](const Params& p) {
                    _update_actions_if_needed(p.value(u"category").to_item());
                }));
}

// Starts at the view's root each time, whatever level was shown before.
void CategoryTableView::_on_messages(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    const std::shared_ptr<User> user = source->get_data()->find_current_user();
    if (!user) {
        // The list stays empty; the source's own report says why.
        log().info(QStringLiteral("CategoryTableView: The data holds no current user"));
        return;
    }
    upstream_selected(user->find_category_by_id(_root_category_id));
}

// The base call comes first because select needs the child's row to be in the model already. A
// level without children has no first category, so nothing is selected.
void CategoryTableView::upstream_selected(const ItemPtr& upstream) {
    AbstractTableView::upstream_selected(upstream);
    _actions[ids::NEW_CATEGORY]->setEnabled(upstream != nullptr);
    if (const auto category = std::dynamic_pointer_cast<Category>(upstream))
        if (const auto first = category->first())
            select(first);
}

// The cast turns an item that is not a Category into null, so the model is given either a category
// or nothing.
void CategoryTableView::_load_model(const ItemPtr& upstream) {
    _model->load(std::dynamic_pointer_cast<Category>(upstream));
}

// Walks up from the shown category and counts the steps to the view's root. With the view rooted
// at R and the path R > A > B, showing B steps to A (1) and to R (2) and returns 2. The walk also
// ends at the root of the tree or at a missing parent, so it does not depend on meeting
// _root_category_id.
int CategoryTableView::get_depth() const {
    int depth = 0;
    std::shared_ptr<Category> category = _model->get_parent_category();
    while (category && !category->is_root() && category->get_uid() != _root_category_id) {
        category = std::dynamic_pointer_cast<Category>(category->get_parent());
        ++depth;
    }
    return depth;
}

// The QAction objects are shared, so a change here shows in each menu and toolbar that holds them,
// not just in this view.
void CategoryTableView::_set_active(const QString& id, bool active) const {
    QAction* action = _actions[id];
    action->setEnabled(active);
    action->setVisible(active);
}

void CategoryTableView::update_actions(const ItemPtr& selected) {
    LW_DEBUG(log(), QStringLiteral("Category table - update_actions(") +
                        list_views::debug_text(selected) + u')');
    const bool is_category_selected = selected != nullptr;
    const bool online = list_views::is_online(_application);
    // The texts are put together only when debug logging is on, as this method runs often, for
    // instance on events of the current category.
    if (log().is_debug_enabled()) {
        log().debug(QStringLiteral(" - Online: ") + list_views::debug_text(online));
        log().debug(QStringLiteral(" - Category selected: ") +
                    list_views::debug_text(is_category_selected));
        log().debug(QStringLiteral(" - Heartbeat: ") + list_views::heartbeat_text(_application));
    }
    const int depth = get_depth();
    _set_active(ids::NEW_CATEGORY, online);
    _set_active(ids::RENAME_CATEGORY, is_category_selected && online);
    _set_active(ids::DELETE_CATEGORY, is_category_selected && online);
    // Opening and going back only change what is displayed, so neither asks for a connection. With
    // a _max_depth of 2, Open works at depths 0 and 1 and is off at depth 2.
    _set_active(ids::OPEN_SUB_CATEGORY, is_category_selected && depth < _max_depth);
    _set_active(ids::OPEN_PARENT_CATEGORY, depth > 0);
    _set_active(ids::DUMP_CATEGORY, is_category_selected);
}

// The action states depend on the current row alone, so events about other categories need no
// refresh. Either item may be null, for example when no row is current.
void CategoryTableView::_update_actions_if_needed(const ItemPtr& category) {
    const ItemPtr current = get_current();
    if (category && current && category->equals(*current))
        update_actions(current);
}

void CategoryTableView::_on_new_category(const Params& params) {
    list_views::follow_creation(*this, params, QStringLiteral("category"));
}

// When the category whose children are shown is deleted, the view moves up one level. It passes
// false because the deleted category can no longer be selected there. The deleted object must
// still know its parent, otherwise open_parent_category throws.
void CategoryTableView::_category_removed(const Params& params) {
    const ItemPtr category = params.value(u"category").to_item();
    const auto& shown = _model->get_parent_category();
    if (category && shown && category->equals(*shown))
        open_parent_category(false);
}

void CategoryTableView::create_category() {
    AbstractEventSource& source = _require_source(QStringLiteral("create a category"));
    const std::shared_ptr<Category> parent = _model->get_parent_category();
    if (!parent)
        throw Error(QStringLiteral("Trying to create a category without a parent"));
    // The name is made unique among the names the parent reports, not across the whole tree.
    const QString new_name = generate_unique_name(QStringLiteral("Category"), parent->names());
    source.execute<CreateCategoryStrategy>({generate_uid(), parent->get_uid(), new_name}, true,
                                           std::nullopt, false, Value(QStringLiteral("edit")));
}

// Only opens the editor on the current cell; the new name is not applied by this method.
void CategoryTableView::rename_selected_category() {
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        throw Error(QStringLiteral("Trying to rename a category, while there's none selected"));
    edit(index);
}

void CategoryTableView::delete_selected_category() {
    const auto selected = std::dynamic_pointer_cast<Category>(get_current());
    if (!selected)
        throw Error(QStringLiteral("Trying to delete a category, while there's none selected"));
    // The shared pointer in selected keeps the category alive while the prompt is open, so its uid
    // can still be read if the selection changes meanwhile. The source is asked for only after the
    // answer, so the deletion goes to the one in place at that moment.
    const PromptButton answer =
        Prompts::warning(this, QStringLiteral("Confirmation"),
                         QStringLiteral("Are you sure you want to delete category '") +
                             selected->get_name() + QStringLiteral("'?"),
                         PromptButton::Ok | PromptButton::Cancel);
    if (answer == PromptButton::Ok)
        _require_source(QStringLiteral("delete a category"))
            .execute<DeleteCategoryStrategy>({selected->get_uid()});
}

// The depth limit is not tested here; it is kept by update_actions, which turns the Open action
// off at the deepest level.
void CategoryTableView::open_selected_category() {
    const ItemPtr selected = get_current();
    if (!selected)
        throw Error(QStringLiteral("Trying to open a category, while there's none selected"));
    upstream_selected(selected);
}

void CategoryTableView::open_parent_category(bool select_current) {
    // Held as a copy, because upstream_selected replaces the model's parent category and the old
    // one is still needed for select afterwards.
    const std::shared_ptr<Category> current = _model->get_parent_category();
    if (!current)
        throw Error(QStringLiteral("No category loaded"));
    // A null parent means the top of the tree itself. The view's own root may lie lower, and there
    // the Back action is already off because the depth is 0.
    const auto parent = std::dynamic_pointer_cast<Category>(current->get_parent());
    if (!parent)
        throw Error(
            QStringLiteral("Trying to open parent category, while we are already at the root"));
    upstream_selected(parent);
    if (select_current)
        select(current);
}

// Reads the item without changing it, so it needs no connection.
void CategoryTableView::dump_selected_category() {
    const ItemPtr selected = get_current();
    if (!selected)
        throw Error(QStringLiteral("Trying to dump a category, while there's none selected"));
    Prompts::text(nullptr, QStringLiteral("Category dump"),
                  QStringLiteral("Technical information for debug / development purposes"),
                  selected->dump());
}

} // namespace lw
