/*
 * Lists the work items of one backlog or tag and turns the list's actions into commands on the
 * current event source. An action method finds the current item and executes a strategy; the
 * resulting events come back to the handlers here, which refresh the action states or open the
 * title editor. A source change subscribes these handlers to the new source and then empties the
 * list, while choosing a backlog or tag loads the model and spans its group headers. A cache of
 * row heights runs beside the model's rows, and whatever can alter a height has to clear its
 * entries there.
 */
#include "lw/qt/workitem_views/workitem_tableview.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/delegates/pomodoro_delegate.h"
#include "lw/qt/delegates/workitem_state_delegate.h"
#include "lw/qt/delegates/workitem_text_delegate.h"
#include "lw/qt/focus/complete_item.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/workitem_model/workitem_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace lw {
namespace {

// The function-local static is built on the first call, so the logger does not depend on the order
// in which global objects are initialised.
const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.workitem_tableview"));
    return logger;
}

// Marks the one command of a creation whose event opens the title editor: create_workitem sends it
// and carries_edit looks for it.
const QString kEditCarry = QStringLiteral("edit");

/// The model is made before the base installs it, so that it subscribes to the holder first:
/// on every source its handlers then run before the view's.
WorkitemModel* new_workitem_model(QWidget* parent,
                                  const std::shared_ptr<EventSourceHolder>& source_holder) {
    // With a null parent the model has no owner here; the constructor body then hands it to the
    // view.
    return new WorkitemModel(parent, source_holder);
}

/// The list's row header. It is hidden, but while the rows are sized to their contents Qt sizes
/// each row's label too, a text measurement per row after every change: most of the time of one
/// event at 2,000 rows. A hidden label asks for no room.
class RowHeader final : public QHeaderView {
public:
    explicit RowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    // A default QSize is invalid, -1 by -1, so it never exceeds the hint of a row's cells: the
    // cells and the header's minimum section size decide the height.
    QSize sectionSizeFromContents(int) const override { return {}; }
};

// The kind is tested before the text is read, so an event with an empty Value as its carry, which
// create_workitem sends when a category command follows, simply answers false.
bool carries_edit(const Params& params) {
    const Value carry = params.value(u"carry");
    return carry.kind() == Value::Kind::String && carry.to_string() == kEditCarry;
}

} // namespace

// Derives the states from a few flags that build on each other. With null every flag is false, so
// every action is off. A sealed item leaves only delete and restore on, because the other states
// require `editable`, which excludes sealed items.
QList<std::pair<QString, bool>> workitem_action_states(const Workitem* selected,
                                                       const std::function<bool()>& timer_idles) {
    using namespace action_ids::workitems_table;
    const bool is_selected = selected != nullptr;
    const bool sealed = is_selected && selected->is_sealed();
    const bool editable = is_selected && !sealed;
    const bool tracker = is_selected && selected->is_tracker();
    const bool startable = editable && selected->is_startable();
    // An item without pomodoros (size 0) can be started as well as a startable one or a tracker.
    // The timer question stands last so that && skips it when an earlier condition fails; moved
    // forward, it would read the source even with no row selected.
    const bool can_start =
        editable && (startable || selected->size() == 0 || tracker) && timer_idles();
    return {
        {DELETE_ITEM, is_selected},
        {RENAME_ITEM, editable},
        {COMPLETE_ITEM, editable},
        {RESTORE_ITEM, sealed},
        {ADD_POMODORO, editable && !tracker},
        {REMOVE_POMODORO, startable && !tracker},
        {START_ITEM, can_start},
    };
}

// QRect's right and bottom edges lie one short of its size, so a 100 by 50 view at (0, 0) has its
// centre at (49, 24). A 31 by 20 menu then opens at x = 49 - 15.5 = 33.5, cut to 33, and y = 24 -
// 10 = 14.
QPoint centered_popup_position(const QRect& view_geometry, const QSize& menu_size) {
    const QPoint centre = view_geometry.center();
    return {static_cast<int>(std::trunc(centre.x() - menu_size.width() / 2.0)),
            static_cast<int>(std::trunc(centre.y() - menu_size.height() / 2.0))};
}

// The ampersand makes the digit after it the entry's keyboard mnemonic, so the first child, index
// 0, answers to 1. The digit 0 is left to the "Uncategorized" entry of the popup.
QString new_item_category_text(int index, const QString& short_name) {
    return u'&' + QString::number(index + 1) + u' ' + text::escape_mnemonic(short_name);
}

// `source_holder` is passed on as a copy on purpose: it is used twice in one argument list, whose
// evaluation order is unspecified, so moving it could leave new_workitem_model with an empty
// pointer.
WorkitemTableView::WorkitemTableView(QWidget* parent, AbstractApplication* application,
                                     std::shared_ptr<EventSourceHolder> source_holder,
                                     const std::shared_ptr<PomodoroTimer>& timer, Actions& actions)
    : WorkitemTableView(parent, application, source_holder, timer, actions,
                        new_workitem_model(parent, source_holder)) {}

// The base is constructed first with the model and the actions, and the body relies on both: the
// delegates, the column setup and the height tracking need the model, the menu and the states need
// the actions.
WorkitemTableView::WorkitemTableView(QWidget* parent, AbstractApplication* application,
                                     std::shared_ptr<EventSourceHolder> source_holder,
                                     const std::shared_ptr<PomodoroTimer>& timer, Actions& actions,
                                     WorkitemModel* model)
    : AbstractTableView(parent, source_holder, model, QStringLiteral("workitems_table"), actions,
                        QStringLiteral("Loading, please wait..."),
                        QStringLiteral("\u2190 Select a backlog or tag."),
                        QStringLiteral("The selected backlog is empty.\nCreate the first "
                                       "workitem by pressing Ins key."),
                        1),
      _application(application), _model(model) {
    // A view without a parent widget owns its model itself.
    if (!parent)
        _model->setParent(this);
    _configure_delegate();
    _menu = _init_menu(actions);
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &WorkitemTableView::_on_source_changed));
    // Passing null turns the selection actions off without calling the timer question, which would
    // raise an Error here while there is no source.
    update_actions(nullptr);
    // Nothing is shown before the first source: no backlog to create an item in.
    _actions[action_ids::workitems_table::NEW_ITEM]->setEnabled(false);
    // The base subscribed the same handler (by name) to the same settings: this changes nothing.
    _application->get_settings()->on(events::AfterSettingsChanged,
                                     Handler::method(this, QStringLiteral("_on_setting_changed"),
                                                     &AbstractTableView::_on_setting_changed));
    if (timer)
        timer->on(PomodoroTimer::TimerTick,
                  Handler::method(this, QStringLiteral("_on_tick"), &WorkitemTableView::_on_tick));
    else
        log().debug(QStringLiteral("WorkitemTableView will not update automatically on timer "
                                   "ticks"));
    // Spans belong to the view and are tied to row positions, not to the model's items, so each
    // load has to lay them out again.
    connect(_model, &WorkitemModel::data_loaded, this,
            [this] { run_guarded([this] { _create_category_spans(); }); });
    // A header row that the model adds without a load (a group made while the list is grouped)
    // spans its row at once too: in the narrow first column its name would stand a word a line.
    connect(_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid() && _model->is_category_selected())
                    _span_header_rows(first, last);
            });
    // Column 0 keeps a fixed 16 pixels, column 2 is as wide as its contents and the title in
    // column 1 takes the rest. Setting a mode by index needs that section to exist, so the model
    // must be installed with its three columns by now.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    horizontalHeader()->resizeSection(0, 16);
    auto* rows = new RowHeader(this);
    // The default height is copied before setVerticalHeader, which deletes the view's previous
    // header; afterwards there would be nothing left to read it from.
    rows->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    rows->setVisible(false);
    setVerticalHeader(rows);
    _follow_rows_for_heights();
    // Has to follow setVerticalHeader: the resize mode is stored in the header, so a mode set on
    // the previous one would be lost with it.
    _vertical_resizing();
    register_emitter(*this);
}

WorkitemTableView::~WorkitemTableView() = default;

void WorkitemTableView::define_actions(Actions& actions) {
    using namespace action_ids::workitems_table;
    // The stored value is text. Only the exact "True" starts the toggle checked; any other content
    // starts it unchecked.
    const auto hide = actions.get_settings()->get(S::APPLICATION_HIDE_COMPLETED);
    actions.add(NEW_ITEM, QStringLiteral("New Item"), QStringLiteral("Ins"),
                QStringLiteral("tool-add"), action_member(&WorkitemTableView::create_workitem));
    actions.add(RENAME_ITEM, QStringLiteral("Rename Item"), QStringLiteral("F6"),
                QStringLiteral("tool-rename"),
                action_member(&WorkitemTableView::rename_selected_workitem));
    actions.add(DELETE_ITEM, QStringLiteral("Delete Item"), QStringLiteral("Del"),
                QStringLiteral("tool-delete"),
                action_member(&WorkitemTableView::delete_selected_workitem));
    actions.add(START_ITEM, QStringLiteral("Start Item"), QStringLiteral("Ctrl+S"),
                QStringLiteral("tool-start-item"),
                action_member(&WorkitemTableView::start_selected_workitem));
    actions.add(COMPLETE_ITEM, QStringLiteral("Complete Item"), QStringLiteral("Ctrl+P"),
                QStringLiteral("tool-complete-item"),
                action_member(&WorkitemTableView::complete_selected_workitem));
    // Shares Ctrl+P with COMPLETE_ITEM. This works only while the two are never enabled together,
    // since Qt treats a shortcut of two enabled actions as ambiguous; workitem_action_states
    // ensures it, as one needs a sealed item and the other an unsealed one.
    actions.add(RESTORE_ITEM, QStringLiteral("Undo Completion"), QStringLiteral("Ctrl+P"),
                QStringLiteral("tool-restore-item"),
                action_member(&WorkitemTableView::restore_selected_workitem));
    actions.add(ADD_POMODORO, QStringLiteral("Add Pomodoro"), QStringLiteral("Ctrl++"),
                QStringLiteral("tool-add-pomodoro"),
                action_member(&WorkitemTableView::add_pomodoro));
    actions.add(REMOVE_POMODORO, QStringLiteral("Remove Pomodoro"), QStringLiteral("Ctrl+-"),
                QStringLiteral("tool-remove-pomodoro"),
                action_member(&WorkitemTableView::remove_pomodoro));
    actions.add(HIDE_COMPLETED, QStringLiteral("Hide Completed Items"), QString(),
                std::pair{QStringLiteral("tool-filter-on"), QStringLiteral("tool-filter-off")},
                action_member(&WorkitemTableView::_toggle_hide_completed_workitems), true,
                hide == QLatin1String("True"));
}

// The menu holds the shared actions themselves, so what _enable_action hides disappears from the
// menu too. Of COMPLETE_ITEM and RESTORE_ITEM at most one is therefore visible.
QMenu* WorkitemTableView::_init_menu(Actions& actions) {
    using namespace action_ids::workitems_table;
    auto* menu = new QMenu(this);
    for (const QString& id : {NEW_ITEM, RENAME_ITEM, DELETE_ITEM, START_ITEM, ADD_POMODORO,
                              REMOVE_POMODORO, HIDE_COMPLETED, COMPLETE_ITEM, RESTORE_ITEM})
        menu->addAction(actions[id]);
    // Without this policy Qt does not emit customContextMenuRequested and the lambda below would
    // not run. The lambda reads `_menu` only when a menu is requested, by which time the
    // constructor has assigned it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        run_guarded([&] { Prompts::menu(this, _menu->actions(), mapToGlobal(pos)); });
    });
    return menu;
}

// --- Columns and rows ---

bool WorkitemTableView::_is_tags_enabled() const {
    // Read from the settings on each call, so a change takes effect the next time the delegates or
    // the row mode are set up.
    return _application->get_settings()->get(S::APPLICATION_FEATURE_TAGS) == QLatin1String("True");
}

void WorkitemTableView::_configure_delegate() {
    const bool tags = _is_tags_enabled();
    const QHash<QString, QString> theme = _application->get_theme_variables();
    const QString icon_theme = theme.value(QStringLiteral("ICON_THEME"));
    const QString text_color = theme.value(QStringLiteral("TABLE_TEXT_COLOR"));
    const QString selection_color = theme.value(QStringLiteral("SELECTION_BG_COLOR"));
    const QString crossout_color = theme.value(QStringLiteral("TABLE_CROSSOUT_COLOR"));
    // The delegates take the theme when they are made: each call replaces them.
    for (int column = 0; column < 3; ++column) {
        // The view does not own its delegates, so the old one is taken off the column before it is
        // deleted; otherwise the view would keep a dangling pointer. On the first call there is
        // none, and deleting null does nothing.
        QAbstractItemDelegate* old = itemDelegateForColumn(column);
        setItemDelegateForColumn(column, nullptr);
        delete old;
    }
    // With tags off, columns 0 and 1 stay without a delegate of their own and fall back to the
    // view's general one. Column 2 gets its delegate in both cases and is told about the tags.
    if (tags) {
        setItemDelegateForColumn(0, new WorkitemStateDelegate(this, icon_theme, text_color,
                                                              selection_color, crossout_color));
        setItemDelegateForColumn(1, new WorkitemTextDelegate(this, icon_theme, text_color,
                                                             selection_color, crossout_color));
    }
    setItemDelegateForColumn(
        2, new PomodoroDelegate(this, icon_theme, selection_color, crossout_color, tags));
    _forget_row_heights();
}

void WorkitemTableView::_follow_rows_for_heights() {
    // The heights move with their rows before the model changes them, so that whatever Qt
    // measures once the change is announced finds each row's own height or none.
    const auto forget = [this] { _forget_row_heights(); };
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    // Cleared both before and after a layout change: a height measured between the two signals
    // would belong to the old row order.
    connect(_model, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(_model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(_model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // A start beyond the end means that the list is already out of step, while a start
                // equal to its size is a plain append. At this point the model still reports its
                // old row count, so the refilled list has the old length and sizeHintForRow
                // corrects it on its next call.
                if (parent.isValid() || first > _row_heights.size())
                    return _forget_row_heights();
                // The new rows get unknown heights and the later ones shift down with their rows:
                // inserting rows 1 to 2 into [20, 40, 20] gives [20, -1, -1, 40, 20].
                _row_heights.insert(first, last - first + 1, -1);
            });
    connect(_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid() || last >= _row_heights.size())
                    return _forget_row_heights();
                _row_heights.remove(first, last - first + 1);
            });
    // A move leaves the row count unchanged, so the size check in sizeHintForRow could not notice
    // heights standing beside the wrong rows.
    connect(_model, &QAbstractItemModel::rowsAboutToBeMoved, this, forget);
    connect(_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                // The range is cut to the entries that exist, since indexing past the list is
                // undefined. With five entries, a change of rows 2 to 9 resets 2 to 4; with an
                // empty list `last` is -1 and the loop does not run.
                const int last = std::min(bottom_right.row(), int(_row_heights.size()) - 1);
                for (int row = std::max(top_left.row(), 0); row <= last; ++row)
                    _row_heights[row] = -1;
            });
    // A text wrapped at the old width may need more or fewer lines at the new one, so no height
    // outlives a column resize.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, forget);
}

// fill with a size also resizes, so afterwards the list has exactly one entry for each row the
// model reports now.
void WorkitemTableView::_forget_row_heights() {
    _row_heights.fill(-1, _model->rowCount());
}

// Answers from the cache and measures through the base only where the entry is -1. Being const, it
// can fill the cache only because the two fields are mutable.
int WorkitemTableView::sizeHintForRow(int row) const {
    if (_row_heights.size() != _model->rowCount()) // a change it could not follow
        _row_heights.fill(-1, _model->rowCount());
    if (row < 0 || row >= _row_heights.size())
        return AbstractTableView::sizeHintForRow(row);
    // The reference points into the list and is written after the base has measured, so nothing
    // reached from that measurement may resize or refill `_row_heights`.
    int& height = _row_heights[row];
    if (height < 0) {
        height = AbstractTableView::sizeHintForRow(row);
        ++_rows_measured;
    }
    return height;
}

void WorkitemTableView::changeEvent(QEvent* event) {
    // The heights go before the base handles the event, because that handling may lay the rows out
    // again and ask for them.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _forget_row_heights();
    AbstractTableView::changeEvent(event);
}

// In the Fixed mode rows keep the header's default size and the cells' hints play no part; with
// tags on, the header takes its sizes from sizeHintForRow.
void WorkitemTableView::_vertical_resizing() {
    verticalHeader()->setSectionResizeMode(_is_tags_enabled() ? QHeaderView::ResizeToContents
                                                              : QHeaderView::Fixed);
}

void WorkitemTableView::_create_category_spans() {
    // Old spans go first, even when the list is no longer grouped; otherwise an ordinary row at
    // the position of a former header would stay merged. The early return below therefore still
    // leaves a correct, spanless table.
    clearSpans();
    _forget_row_heights(); // a header row's cells span the row
    if (!_model->is_category_selected())
        return;
    // For an empty model the last row is -1 and the loop in _span_header_rows does not run.
    _span_header_rows(0, _model->rowCount() - 1);
    // A protected slot of the header: sizes the sections from their hints.
    QMetaObject::invokeMethod(horizontalHeader(), "resizeSections");
}

void WorkitemTableView::_span_header_rows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (_model->index(row, 0).data(KIND_ROLE).toString() != kinds::CATEGORY)
            continue;
        // One row high and three columns wide. The cell in column 0 then has the whole width for
        // its text, so a height taken in the narrow column no longer fits.
        setSpan(row, 0, 1, 3);
        if (row < _row_heights.size())
            _row_heights[row] = -1; // measured again across the row
    }
}

void WorkitemTableView::_on_setting_changed(const Params& params) {
    // The row height follows the fonts as in the other lists (it matters while rows are fixed).
    AbstractTableView::_on_setting_changed(params);
    const Params& new_values = params.at(u"new_values").to_map();
    // Only the presence of the keys is tested. Both helpers read the settings or the theme
    // themselves, so this relies on the new values being in place when the event arrives.
    if (new_values.contains(S::APPLICATION_THEME) ||
        new_values.contains(S::APPLICATION_FEATURE_TAGS)) {
        _configure_delegate();
        _vertical_resizing();
    }
}

// --- Source, upstream and events ---

void WorkitemTableView::_on_source_changed(const Params& params) {
    // The base has to run first: the subscriptions below go to `_source`, which must be the new
    // source by then.
    AbstractTableView::_on_source_changed(params);
    if (_source) {
        _source->on(events::AfterWorkitemCreate,
                    Handler::method(this, QStringLiteral("_on_new_workitem"),
                                    &WorkitemTableView::_on_new_workitem));
        // Shares the handler with the creation event because either of the two commands in
        // create_workitem may carry the edit mark.
        _source->on(events::AfterWorkitemCategoryChange,
                    Handler::method(this, QStringLiteral("_on_new_workitem"),
                                    &WorkitemTableView::_on_new_workitem));
        _source->on(QStringLiteral("AfterWorkitem*"),
                    Handler::method(this, QStringLiteral("_on_workitem_event"),
                                    &WorkitemTableView::_on_workitem_event));
        _source->on(QStringLiteral("AfterPomodoro*"),
                    Handler::method(this, QStringLiteral("_on_pomodoro_event"),
                                    &WorkitemTableView::_on_pomodoro_event));
        // Stands for four events: the start and the completion of both work and rest.
        _source->on(QStringLiteral("Timer(Work|Rest)(Start|Complete)"),
                    Handler::method(this, QStringLiteral("_on_timer_event"),
                                    &WorkitemTableView::_on_timer_event));
    }
    selectionModel()->clear();
    // The base's reset dropped the current row without a selection event: the actions still
    // show the states of a work item of the old source.
    update_actions(nullptr);
    upstream_selected(nullptr);
}

void WorkitemTableView::_load_model(const ItemPtr& upstream) {
    _model->load(upstream);
}

void WorkitemTableView::upstream_selected(const ItemPtr& backlog_or_tag) {
    AbstractTableView::upstream_selected(backlog_or_tag);
    // The cast gives null for a tag as well as for no choice at all, so both disable New Item.
    _actions[action_ids::workitems_table::NEW_ITEM]->setEnabled(
        std::dynamic_pointer_cast<Backlog>(backlog_or_tag) != nullptr);
    // Repeating this after data_loaded does no harm, since each run starts by clearing the spans
    // and builds them again from the model's rows.
    _create_category_spans();
}

// Events arrive for items all over the source, so those that do not concern the current row are
// dropped here. Identity is decided by `equals`, not by comparing pointers.
void WorkitemTableView::_update_actions_if_needed(const Workitem& workitem) {
    const ItemPtr current = get_current();
    if (current && current->equals(workitem))
        update_actions(current);
}

void WorkitemTableView::_on_workitem_event(const Params& params) {
    if (const auto workitem = params.at(u"workitem").item<Workitem>())
        _update_actions_if_needed(*workitem);
}

// Pomodoro events come in two shapes: some name the work item directly, others only the pomodoro,
// whose parent is then used. If neither leads to an item, the event is ignored.
void WorkitemTableView::_on_pomodoro_event(const Params& params) {
    std::shared_ptr<Workitem> workitem;
    if (params.contains(u"workitem"))
        workitem = params.at(u"workitem").item<Workitem>();
    else if (const auto pomodoro = params.at(u"pomodoro").item<Pomodoro>())
        workitem = pomodoro->get_parent();
    if (workitem)
        _update_actions_if_needed(*workitem);
}

// The timer's state decides whether any item can be started, so the current row is refreshed
// whichever item the timer runs for.
void WorkitemTableView::_on_timer_event(const Params&) {
    update_actions(get_current());
}

void WorkitemTableView::_on_tick(const Params& params) {
    // Only every tenth count gets through: 20 goes on, 27 returns.
    if (params.at(u"counter").to_int() % 10 != 0)
        return;
    const auto timer = params.at(u"timer").item<TimerData>();
    const auto pomodoro = timer ? timer->get_running_pomodoro() : nullptr;
    if (!pomodoro || pomodoro->get_type() != POMODORO_TYPE_TRACKER)
        return;
    const auto workitem = pomodoro->get_parent();
    // Each link from the timer up to the backlog may be null, hence the checks. The repaint is
    // limited to the case where the tracker's own backlog is the one on show.
    const auto backlog = workitem ? workitem->get_parent() : nullptr;
    const ItemPtr& shown = _model->get_backlog_or_tag();
    if (backlog && shown && backlog->equals(*shown))
        _model->repaint_workitem(*workitem);
}

// --- Actions ---

void WorkitemTableView::_enable_action(const QString& name, bool is_enabled) {
    QAction* action = _actions[name];
    action->setEnabled(is_enabled);
    action->setVisible(is_enabled);
}

// Anything that is not a work item is treated like no selection. The lambda needs a loaded source
// with a current user, but it runs only for an unsealed item that could otherwise start.
void WorkitemTableView::update_actions(const ItemPtr& selected) {
    const auto workitem = std::dynamic_pointer_cast<Workitem>(selected);
    const auto states = workitem_action_states(workitem.get(), [this] {
        return _current_source().get_data()->get_current_user()->get_timer()->is_idling();
    });
    for (const auto& [name, enabled] : states)
        _enable_action(name, enabled);
}

AbstractEventSource& WorkitemTableView::_current_source() const {
    return _require_source(QStringLiteral("change work items"));
}

// `what` completes the message: "delete a workitem" gives "Trying to delete a workitem, while
// there's none selected". The caller receives shared ownership, so the item outlives a change of
// the current row.
std::shared_ptr<Workitem> WorkitemTableView::_current_workitem(const QString& what) const {
    auto workitem = std::dynamic_pointer_cast<Workitem>(get_current());
    if (!workitem)
        throw Error(QStringLiteral("Trying to ") + what +
                    QStringLiteral(", while there's none "
                                   "selected"));
    return workitem;
}

// The setting holds "none", "ask" or the uid of a category, which is returned as it is. "ask"
// opens the popup only while the list is grouped; otherwise the item gets no category.
std::optional<QString> WorkitemTableView::get_category_for_new_item() {
    const QString choice =
        _current_source().get_settings()->get(S::APPLICATION_DEFAULT_WORKITEM_CATEGORY);
    if (choice == QLatin1String("none"))
        return std::nullopt;
    if (choice != QLatin1String("ask"))
        return choice;
    const std::shared_ptr<Category> grouping = _model->get_selected_category();
    if (!grouping)
        return std::nullopt;

    QMenu popup(this);
    QAction* none = popup.addAction(QStringLiteral("&0 Uncategorized"));
    none->setObjectName(QStringLiteral("new-item-uncategorized"));
    int index = 0;
    for (const auto& child : grouping->values()) {
        QAction* entry = popup.addAction(new_item_category_text(index++, child->get_short_name()));
        entry->setObjectName(QStringLiteral("new-item-category-") + child->get_uid());
        entry->setData(child->get_uid());
    }
    // The laid-out size of the menu decides where it opens: centred over the list.
    popup.adjustSize();
    const QPoint pos = centered_popup_position(geometry(), popup.size());
    // geometry() is relative to the parent widget, so the parent does the mapping. A view without
    // a parent is a window, whose geometry is in screen coordinates already.
    const QPoint global = parentWidget() ? parentWidget()->mapToGlobal(pos) : pos;
    const QAction* chosen = Prompts::menu(this, popup.actions(), global);
    // "Uncategorized" carries no data, so choosing it gives the same result as dismissing the
    // popup: no category, and create_workitem still creates the item. The uid is returned as a
    // copy because the entries die with the popup.
    if (!chosen || !chosen->data().isValid())
        return std::nullopt;
    return chosen->data().toString();
}

void WorkitemTableView::create_workitem() {
    const ItemPtr& shown = _model->get_backlog_or_tag();
    if (!shown)
        throw Error(QStringLiteral(
            "Trying to create a workitem while there's no backlog nor tag selected"));
    const auto backlog = std::dynamic_pointer_cast<Backlog>(shown);
    if (!backlog)
        throw Error(QStringLiteral(
            "Trying to create a workitem directly in a tag -- shouldn't be possible"));
    const std::optional<QString> category = get_category_for_new_item();
    const QString name = generate_unique_name(QStringLiteral("Do something"), backlog->names());
    // The uid is made here rather than by the command, so that the category command below can name
    // the same item.
    const QString uid = generate_uid();
    AbstractEventSource& source = _current_source();
    // Exactly one command carries the edit mark. Without a category it is this one; with a
    // category it is the second, so that the editor opens once the item has been put into its
    // group and not before.
    source.execute<CreateWorkitemStrategy>({uid, backlog->get_uid(), name}, true, std::nullopt,
                                           false, category ? Value() : Value(kEditCarry));
    if (category)
        source.execute<UpdateWorkitemCategoriesStrategy>({uid, QString(), *category}, true,
                                                         std::nullopt, false, kEditCarry);
}

// Events without the mark leave the selection alone, so items created or regrouped by other means
// do not pull the user away from the current row.
void WorkitemTableView::_on_new_workitem(const Params& params) {
    if (!carries_edit(params))
        return;
    const auto workitem = params.at(u"workitem").item<Workitem>();
    edit(select(workitem));
}

// Only opens the editor on the current cell; no command is executed here.
void WorkitemTableView::rename_selected_workitem() {
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        throw Error(QStringLiteral("Trying to rename a workitem, while there's none selected"));
    edit(index);
}

void WorkitemTableView::delete_selected_workitem() {
    // The item is fetched before the question is asked and kept, so the answer applies to the item
    // named in the prompt even if the current row changes meanwhile.
    const auto workitem = _current_workitem(QStringLiteral("delete a workitem"));
    const PromptButton answer =
        Prompts::warning(this, QStringLiteral("Confirmation"),
                         QStringLiteral("Are you sure you want to delete workitem '") +
                             workitem->get_name() + QStringLiteral("'?"),
                         PromptButton::Ok | PromptButton::Cancel);
    if (answer == PromptButton::Ok)
        _current_source().execute<DeleteWorkitemStrategy>({workitem->get_uid()});
}

void WorkitemTableView::start_selected_workitem() {
    const auto workitem = _current_workitem(QStringLiteral("start a workitem"));
    start_workitem(*workitem, _current_source());
}

void WorkitemTableView::complete_selected_workitem() {
    // Does not go through _current_workitem, so complete_item receives null when no work item is
    // current and has to handle that itself.
    complete_item(std::dynamic_pointer_cast<Workitem>(get_current()), this, _current_source());
}

void WorkitemTableView::restore_selected_workitem() {
    const auto workitem = _current_workitem(QStringLiteral("restore a workitem"));
    // An item that is not sealed is passed over silently, whereas a missing selection raises an
    // Error above.
    if (workitem->is_sealed())
        _current_source().execute<RestoreWorkitemStrategy>({workitem->get_uid()});
}

void WorkitemTableView::add_pomodoro() {
    const auto workitem = _current_workitem(QStringLiteral("add pomodoro to a workitem"));
    // Command parameters are text, so the count of one pomodoro is sent as "1".
    _current_source().execute<AddPomodoroStrategy>(
        {workitem->get_uid(), QStringLiteral("1"), POMODORO_TYPE_NORMAL});
}

// Nothing here checks that the item has a pomodoro to remove; that rule lives in the state of
// REMOVE_POMODORO, which is enabled only for startable items that are not trackers.
void WorkitemTableView::remove_pomodoro() {
    const auto workitem = _current_workitem(QStringLiteral("remove pomodoro from a workitem"));
    _current_source().execute<RemovePomodoroStrategy>({workitem->get_uid(), QStringLiteral("1")});
}

void WorkitemTableView::_toggle_hide_completed_workitems(bool checked) {
    // The model filters at once and the setting is stored afterwards as text, which define_actions
    // compares with "True" to give the toggle its first state.
    _model->hide_completed(checked);
    // A setting of the list, not of the data: it changes with or without a source.
    _source_holder->get_settings()->set(
        Params{{S::APPLICATION_HIDE_COMPLETED, Value(bool_text(checked))}});
}

} // namespace lw
