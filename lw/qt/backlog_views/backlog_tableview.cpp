/*
 * Shows the current user's backlogs in a table and turns its actions into commands on the event
 * source. A change of source first empties the view and then subscribes it to the new one; when
 * that source's messages have been processed, the current user is loaded and the backlog
 * remembered in the settings is selected again. Workitem and pomodoro events that concern the
 * selected backlog lead back to update_actions, which derives what is enabled from the selected
 * row and the connection. Creating and deleting go out as commands, and the table learns of a new
 * backlog from the event that follows.
 */
#include "lw/qt/backlog_views/backlog_tableview.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/item_models/backlog_model.h"
#include "lw/qt/list_views/list_view_support.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>

namespace lw {

namespace {

namespace ids = action_ids::backlogs_table;

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.backlog_tableview"));
    return logger;
}

/// "2024-03-05, Tuesday": the local date now and the weekday's full name in the current locale.
QString date_prefix() {
    const Clock& clock = Clock::current();
    const QDate today = clock.local_date(clock.now());
    return today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(", ") +
           QLocale().dayName(today.dayOfWeek(), QLocale::LongFormat);
}

} // namespace

// The base class and the _model member need the same model, so it is made here and handed to the
// second constructor. It starts without a parent because the view does not exist yet; the second
// constructor adopts it.
BacklogTableView::BacklogTableView(QWidget* parent, AbstractApplication& application,
                                   std::shared_ptr<EventSourceHolder> source_holder,
                                   Actions& actions)
    : BacklogTableView(parent, application, source_holder, new BacklogModel(nullptr, source_holder),
                       actions) {}

BacklogTableView::BacklogTableView(QWidget* parent, AbstractApplication& application,
                                   std::shared_ptr<EventSourceHolder> source_holder,
                                   BacklogModel* model, Actions& actions)
    : AbstractTableView(
          parent, source_holder, model, QStringLiteral("backlogs_table"), actions,
          QStringLiteral("Loading, please wait..."), QStringLiteral("No data or connection error."),
          QStringLiteral(
              "You haven't got any backlogs yet. Create the first one by pressing Ctrl+N."),
          0),
      _application(application), _model(model) {
    // The model was made first, so its handlers run before the view's on every source; it
    // lives exactly as long as the view.
    _model->setParent(this);
    // Looks the actions up by id, so they must have been registered through define_actions before
    // a table is built.
    _init_menu(actions);
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &BacklogTableView::_on_source_changed));
    on(events::AfterSelectionChanged, Handler::method(this, QStringLiteral("_remember_selection"),
                                                      &BacklogTableView::_remember_selection));
    list_views::follow_connection(*this, _application);
    // With no row selected, this leaves renaming, deleting, dumping and copying from incomplete
    // disabled, while New Backlog follows the connection.
    update_actions(nullptr);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    register_emitter(*this);
}

BacklogTableView::~BacklogTableView() = default;

void BacklogTableView::define_actions(Actions& actions) {
    actions.add(ids::NEW_BACKLOG, QStringLiteral("New Backlog"), QStringLiteral("Ctrl+N"),
                QStringLiteral("tool-add"), action_member(&BacklogTableView::_action_create));
    actions.add(ids::NEW_BACKLOG_FROM_INCOMPLETE, QStringLiteral("New Backlog From Incomplete"),
                QStringLiteral("Ctrl+M"), QStringLiteral("tool-add-prefilled"),
                action_member(&BacklogTableView::_action_create_from_incomplete));
    actions.add(ids::RENAME_BACKLOG, QStringLiteral("Rename Backlog"), QStringLiteral("Ctrl+R"),
                QStringLiteral("tool-rename"),
                action_member(&BacklogTableView::rename_selected_backlog));
    actions.add(ids::DELETE_BACKLOG, QStringLiteral("Delete Backlog"), QStringLiteral("F8"),
                QStringLiteral("tool-delete"),
                action_member(&BacklogTableView::delete_selected_backlog));
    // Unlike the other four, this action is left out of the menu in _init_menu, and update_actions
    // enables it without asking for a connection.
    actions.add(ids::DUMP_BACKLOG, QStringLiteral("Dump (DEBUG)"), QStringLiteral("Ctrl+D"),
                std::monostate(), action_member(&BacklogTableView::dump_selected_backlog));
}

void BacklogTableView::_action_create() {
    create_backlog();
}

void BacklogTableView::_action_create_from_incomplete() {
    create_backlog_from_incomplete();
}

QAction* BacklogTableView::_action(const QString& id) const {
    return _actions[id];
}

void BacklogTableView::_init_menu(Actions& actions) {
    _menu = {actions[ids::NEW_BACKLOG], actions[ids::NEW_BACKLOG_FROM_INCOMPLETE],
             actions[ids::RENAME_BACKLOG], actions[ids::DELETE_BACKLOG]};
    list_views::install_context_menu(*this, _menu);
    _popup = new QMenu(this);
    _popup->addActions(_menu);
}

void BacklogTableView::_on_source_changed(const Params& params) {
    AbstractTableView::_on_source_changed(params);
    selectionModel()->clear();
    // The base's reset dropped the current row without a selection event: the actions still
    // show the states of a row of the old source.
    update_actions(nullptr);
    // Has to follow update_actions, which enables New Backlog whenever the application is online.
    // This call disables it again, as there is no user to add a backlog to until _on_messages
    // finds one.
    upstream_selected(nullptr);
    if (!_source)
        return;
    _source->on(events::AfterBacklogCreate, Handler::method(this, QStringLiteral("_on_new_backlog"),
                                                            &BacklogTableView::_on_new_backlog));
    _source->on(
        events::SourceMessagesProcessed,
        Handler::method(this, QStringLiteral("_on_messages"), &BacklogTableView::_on_messages));
    // Any workitem event may change whether the selected backlog still has unsealed work, and New
    // Backlog From Incomplete depends on that, so the whole family of events is matched by a
    // wildcard.
    _source->on(QStringLiteral("AfterWorkitem*"),
                Handler::method(this, QStringLiteral("_on_workitem"), [this](const Params& p) {
                    _update_actions_if_needed(p.value(u"workitem").item<Workitem>());
                }));
    _source->on(QStringLiteral("AfterPomodoro*"),
                Handler::method(this, QStringLiteral("_on_pomodoro"), [this](const Params& p) {
                    // A pomodoro event may carry the workitem itself or just the pomodoro, whose
                    // parent is then the workitem. If neither is there, null is passed on and
                    // _update_actions_if_needed ignores it.
                    if (p.contains(u"workitem")) {
                        _update_actions_if_needed(p.value(u"workitem").item<Workitem>());
                        return;
                    }
                    const auto pomodoro = p.value(u"pomodoro").item<Pomodoro>();
                    _update_actions_if_needed(pomodoro ? pomodoro->get_parent() : nullptr);
                }));
}

void BacklogTableView::upstream_selected(const ItemPtr& upstream) {
    AbstractTableView::upstream_selected(upstream);
    _action(ids::NEW_BACKLOG)->setEnabled(upstream != nullptr);
}

// The upstream of this table is a user. A null upstream, or an item of another type, reaches the
// model as null.
void BacklogTableView::_load_model(const ItemPtr& upstream) {
    _model->load(std::dynamic_pointer_cast<User>(upstream));
}

void BacklogTableView::_on_messages(const Params& params) {
    // When the source is a ThreadedEventSource, the payload names the source it wraps, so the data
    // is read from that one directly.
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    const std::shared_ptr<User> user = source->get_data()->find_current_user();
    if (!user) {
        // The list stays empty; the source's own report says why.
        log().info(QStringLiteral("BacklogTableView: The data holds no current user"));
        return;
    }
    // Must come before the selection is restored, because the new user's rows have to be in the
    // model for select to find one.
    upstream_selected(user);
    const QString uid = _application.get_settings()->get(S::APPLICATION_LAST_SELECTED_BACKLOG);
    // The saved uid may name a backlog that was deleted since or that belongs to another source's
    // data; it is then ignored and nothing is selected here.
    if (!uid.isEmpty() && user->contains(uid))
        select((*user)[uid]);
}

void BacklogTableView::_remember_selection(const Params& params) {
    const ItemPtr after = params.value(u"after").to_item();
    // Losing the selection stores an empty uid, which _on_messages takes as nothing to restore.
    _application.get_settings()->set(
        Params{{S::APPLICATION_LAST_SELECTED_BACKLOG, after ? after->get_uid() : QString()}});
}

// The selected row and the connection decide together. For example, online with a backlog whose
// workitems are all sealed, New, Rename, Delete and Dump are enabled and New Backlog From
// Incomplete is not; offline, Dump alone remains, since it just reads the item.
void BacklogTableView::update_actions(const ItemPtr& selected) {
    LW_DEBUG(log(), QStringLiteral("Backlog table - update_actions(") +
                        list_views::debug_text(selected) + u')');
    const auto backlog = std::dynamic_pointer_cast<Backlog>(selected);
    const bool is_backlog_selected = selected != nullptr;
    bool is_incomplete = false;
    // One unsealed workitem settles the question, so the scan stops there. A backlog without
    // workitems leaves the flag false.
    if (backlog)
        for (const auto& workitem : backlog->values())
            if (!workitem->is_sealed()) {
                is_incomplete = true;
                break;
            }
    const bool online = list_views::is_online(_application);
    // Checked once up front so that the texts are not built when debug logging is off.
    if (log().is_debug_enabled()) {
        log().debug(QStringLiteral(" - Online: ") + list_views::debug_text(online));
        log().debug(QStringLiteral(" - Backlog selected: ") +
                    list_views::debug_text(is_backlog_selected));
        log().debug(QStringLiteral(" - Has incomplete workitems: ") +
                    list_views::debug_text(is_incomplete));
        log().debug(QStringLiteral(" - Heartbeat: ") + list_views::heartbeat_text(_application));
    }
    _action(ids::NEW_BACKLOG)->setEnabled(online);
    _action(ids::NEW_BACKLOG_FROM_INCOMPLETE)
        ->setEnabled(is_backlog_selected && online && is_incomplete);
    _action(ids::RENAME_BACKLOG)->setEnabled(is_backlog_selected && online);
    _action(ids::DELETE_BACKLOG)->setEnabled(is_backlog_selected && online);
    _action(ids::DUMP_BACKLOG)->setEnabled(is_backlog_selected);
}

void BacklogTableView::_update_actions_if_needed(const std::shared_ptr<Workitem>& workitem) {
    if (!workitem)
        return;
    const ItemPtr current = get_current();
    const auto backlog = workitem->get_parent();
    // Events about other backlogs cannot change these actions, so they are dropped here, as is a
    // workitem that has no parent. The current item is passed on, which keeps the states tied to
    // the selected row.
    if (current && backlog && backlog->equals(*current))
        update_actions(current);
}

void BacklogTableView::_on_new_backlog(const Params& params) {
    list_views::follow_creation(*this, params, QStringLiteral("backlog"));
}

void BacklogTableView::_on_source_failed() {
    // Without data there is nothing to add to, but the new backlog's refusal says why.
    _action(ids::NEW_BACKLOG)->setEnabled(true);
}

// The uid is generated here and returned, so a caller can address the new backlog in further
// commands straight away; create_backlog_from_incomplete relies on that. A source that refuses
// commands makes this throw before anything is created.
QString BacklogTableView::create_backlog() {
    AbstractEventSource& source = _require_source(QStringLiteral("create a backlog"));
    // A source that failed has no user to add to: its refusal gives the cause.
    source.check_accepts_commands();
    const std::shared_ptr<User> user = source.get_data()->get_current_user();
    // Backlogs made on the same day start from the same text, such as "2024-03-05, Tuesday", so
    // the user's existing names are passed in to keep the new one distinct.
    const QString new_name = generate_unique_name(date_prefix(), user->names());
    const QString new_uid = generate_uid();
    source.execute<CreateBacklogStrategy>({new_uid, new_name}, true, std::nullopt, false,
                                          Value(QStringLiteral("edit")));
    return new_uid;
}

std::optional<QString> BacklogTableView::create_backlog_from_incomplete() {
    // Called just for its check; the commands below go through _source.
    _require_source(QStringLiteral("create a backlog"));
    // Taken before create_backlog, so the backlog being copied stays the same whatever the
    // creation event does to the current row.
    const auto selected = std::dynamic_pointer_cast<Backlog>(get_current());
    if (!selected) {
        log().error(QStringLiteral(
            "Trying to create a backlog from incomplete, while there is none selected. Actions "
            "visibility should prevent this from happening."));
        return std::nullopt;
    }
    int added_workitems = 0;
    const QString new_backlog_uid = create_backlog();
    // Copies the unfinished work under new uids and sends no command for the original workitems,
    // which stay as they are. The workitem is created first because the category and pomodoro
    // commands refer to its uid.
    for (const auto& workitem : selected->get_incomplete_workitems()) {
        const QString new_workitem_uid = generate_uid();
        _source->execute<CreateWorkitemStrategy>(
            {new_workitem_uid, new_backlog_uid, workitem->get_name()}, true, std::nullopt, false,
            Value(QString()));
        QStringList categories;
        for (const auto& category : workitem->get_categories().values())
            categories << category->get_uid();
        // All categories travel in one command, their uids joined by semicolons: uids a and b
        // become "a;b". A workitem without categories needs no command.
        if (!categories.isEmpty())
            _source->execute<UpdateWorkitemCategoriesStrategy>(
                {new_workitem_uid, QString(), categories.join(u';')});
        ++added_workitems;
        const auto pomodoros = workitem->get_incomplete_pomodoros();
        // The type of the first incomplete pomodoro stands for the whole workitem. If it is
        // normal, the copy gets as many pomodoros as were incomplete, so three give "3"; with
        // another type, or with none left, the copy starts without pomodoros.
        if (!pomodoros.isEmpty() && pomodoros.first()->get_type() == POMODORO_TYPE_NORMAL)
            _source->execute<AddPomodoroStrategy>(
                {new_workitem_uid, QString::number(pomodoros.size())});
    }
    // The new backlog already exists at this point, so it is kept empty and its uid is still
    // returned.
    if (added_workitems == 0)
        log().warning(QStringLiteral("Created a backlog from incomplete, but without any "
                                     "workitems. Actions visibility should prevent this from "
                                     "happening."));
    return new_backlog_uid;
}

void BacklogTableView::rename_selected_backlog() {
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        throw Error(QStringLiteral("Trying to rename a backlog, while there's none selected"));
    // Opens the cell's editor and returns; no rename command is sent from this method.
    edit(index);
}

void BacklogTableView::delete_selected_backlog() {
    const auto selected = std::dynamic_pointer_cast<Backlog>(get_current());
    if (!selected)
        throw Error(QStringLiteral("Trying to delete a backlog, while there's none selected"));
    // The shared pointer taken above keeps the backlog object alive while the question is open, so
    // its uid can still be read after the answer.
    const PromptButton answer =
        Prompts::warning(this, QStringLiteral("Confirmation"),
                         QStringLiteral("Are you sure you want to delete backlog '") +
                             selected->get_name() + QStringLiteral("'?"),
                         PromptButton::Ok | PromptButton::Cancel);
    // The source is asked for after the answer, so the command goes to the one in place when the
    // user confirms. Any answer but Ok leaves everything unchanged.
    if (answer == PromptButton::Ok)
        _require_source(QStringLiteral("delete a backlog"))
            .execute<DeleteBacklogStrategy>({selected->get_uid()});
}

void BacklogTableView::dump_selected_backlog() {
    const ItemPtr selected = get_current();
    if (!selected)
        throw Error(QStringLiteral("Trying to dump a backlog, while there's none selected"));
    Prompts::text(nullptr, QStringLiteral("Backlog dump"),
                  QStringLiteral("Technical information for debug / development purposes"),
                  selected->dump());
}

} // namespace lw
