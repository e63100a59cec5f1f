/*
 * Presents the work items of one backlog or tag as rows of three cells, and for a backlog with a
 * selected category groups them under header rows. `load` rebuilds all rows from
 * `_backlog_or_tag`, `_hide_completed` and `_selected_category_uid`; source events then patch
 * single rows, or call `load` where the grouping itself changes. Uncategorized rows come first,
 * then each header followed by its members, and the index helpers rely on that layout. A drop runs
 * strategies marked with `UI_CARRY`, and the reorder and category handlers skip events that carry
 * this mark.
 */
#include "lw/qt/workitem_model/workitem_model.h"

#include "lw/core/base/log.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/model_support.h"
#include "lw/qt/item_models/stub_item.h"
#include "lw/qt/workitem_model/category_item.h"
#include "lw/qt/workitem_model/workitem_planned.h"
#include "lw/qt/workitem_model/workitem_pomodoro.h"
#include "lw/qt/workitem_model/workitem_title.h"

#include <algorithm>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger("lw.qt.workitem_model");
    return logger;
}

// Lets log lines name an absent item as "None" instead of dereferencing null.
QString text_of(const AbstractDataItem* item) {
    return item ? item->to_text() : QStringLiteral("None");
}

/// Whether `list` (a payload's list of data items) holds `item`.
bool holds(const ValueList& list, const AbstractDataItem& item) {
    return std::any_of(list.cbegin(), list.cend(), [&item](const Value& v) {
        return same_item(v.to_item().get(), &item);
    });
}

} // namespace

WorkitemModel::WorkitemModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder)
    : AbstractDropModel(1, parent, std::move(source_holder)) {
    _font_sealed.setStrikeOut(true);
    _font_category.setBold(true);
    const SettingsPtr& settings = _source_holder->get_settings();
    // The setting is text: exactly "True" turns hiding on, anything else leaves it off.
    _hide_completed = settings->get(S::APPLICATION_HIDE_COMPLETED) == QLatin1String("True");
    _selected_category_uid = settings->get(S::APPLICATION_SELECTED_CATEGORY);
    _update_row_height(settings->get(S::APPLICATION_TABLE_ROW_HEIGHT).toInt());
    _rename_with(strategy_factory<RenameWorkitemStrategy>());
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                     &WorkitemModel::_on_source_changed));
    settings->on(events::AfterSettingsChanged,
                 Handler::method(this, QStringLiteral("_on_setting_changed"),
                               &WorkitemModel::_on_setting_changed));
    // Fixes three columns with blank titles before any row exists, matching the three cells that
    // each row is built from.
    for (int column = 0; column < 3; ++column)
        setHorizontalHeaderItem(column, new QStandardItem(QString()));
}

// --- Structure and loading ---

QString WorkitemModel::get_primary_type() const {
    return mime_types::WORKITEM;
}

// Running is tested first, so it wins over sealed; a work item that is neither gets the font for
// new ones.
const QFont& WorkitemModel::_get_font(const Workitem& workitem) const {
    if (workitem.is_running())
        return _font_running;
    if (workitem.is_sealed())
        return _font_sealed;
    return _font_new;
}

// `obj` must be a `Workitem`, since the cast result is dereferenced unchecked. The cell order is
// fixed: `_workitem_changed` and `repaint_workitem` look for each cell type in its own column. The
// cells belong to the caller until a row insertion hands them to the model.
QList<QStandardItem*> WorkitemModel::item_for_object(const ItemPtr& obj) {
    const auto workitem = std::dynamic_pointer_cast<Workitem>(obj);
    const QFont& font = _get_font(*workitem);
    return {new WorkitemPlanned(workitem, font), new WorkitemTitle(workitem, font),
            new WorkitemPomodoro(workitem, _row_height)};
}

// The two stubs fill the row to the same three columns as a work item; the header's data is all in
// column 0.
QList<QStandardItem*> WorkitemModel::item_for_category(const std::shared_ptr<Category>& category) {
    return {new CategoryItem(category, _font_category), new StubItem(), new StubItem()};
}

std::shared_ptr<Backlog> WorkitemModel::_shown_backlog() const {
    return std::dynamic_pointer_cast<Backlog>(_backlog_or_tag);
}

std::shared_ptr<Tag> WorkitemModel::_shown_tag() const {
    return std::dynamic_pointer_cast<Tag>(_backlog_or_tag);
}

// A backlog keeps its own order, which reordering works on. A tag's work items are sorted by their
// last change, oldest first, and those with equal dates keep their relative order. With nothing
// shown the list is empty.
QList<std::shared_ptr<Workitem>> WorkitemModel::_shown_workitems() const {
    if (const auto backlog = _shown_backlog())
        return backlog->values();
    QList<std::shared_ptr<Workitem>> workitems;
    if (const auto tag = _shown_tag())
        workitems = tag->get_workitems().values();
    std::stable_sort(workitems.begin(), workitems.end(), [](const auto& a, const auto& b) {
        return a->get_last_modified_date() < b->get_last_modified_date();
    });
    return workitems;
}

bool WorkitemModel::_is_hidden(const Workitem& workitem) const {
    return _hide_completed && workitem.is_sealed();
}

// A hidden work item gets no row at all, so row numbers and positions in the backlog differ while
// completed ones are hidden.
void WorkitemModel::_append_workitem_row(const std::shared_ptr<Workitem>& workitem) {
    if (!_is_hidden(*workitem))
        appendRow(item_for_object(workitem));
}

// Drops every row and builds them anew; null leaves the model empty. `data_loaded` is emitted in
// either case, after the last row is in place.
void WorkitemModel::load(const ItemPtr& backlog_or_tag) {
    LW_DEBUG(log(), QStringLiteral("WorkitemModel.load(") + text_of(backlog_or_tag.get()) +
                        u')');
    removeRows(0, rowCount());
    _backlog_or_tag = backlog_or_tag;
    if (_backlog_or_tag) {
        const QList<std::shared_ptr<Workitem>> workitems = _shown_workitems();
        if (const auto parent_category = get_selected_category()) {
            // Uncategorized work items go above the first header, since a row below a header
            // counts as a member of that header's category.
            const auto [grouped, uncategorized] = group_by_category(workitems, *parent_category);
            for (const auto& workitem : uncategorized)
                _append_workitem_row(workitem);
            for (const auto& [category, members] : grouped) {
                // The header is added even when the category has no visible members, so an empty
                // category still offers a place to drop on.
                appendRow(item_for_category(category));
                for (const auto& workitem : members)
                    _append_workitem_row(workitem);
            }
        } else {
            for (const auto& workitem : workitems)
                _append_workitem_row(workitem);
        }
    }
    Q_EMIT data_loaded();
}

void WorkitemModel::hide_completed(bool hide) {
    _hide_completed = hide;
    // Rows of hidden work items do not exist, so showing them again needs a full reload.
    load(_backlog_or_tag);
}

// Null means a flat list: a tag or nothing is shown, no category is chosen, the backlog has no
// user, or the user has no category with the stored uid.
std::shared_ptr<Category> WorkitemModel::get_selected_category() const {
    const auto backlog = _shown_backlog();
    if (!backlog || _selected_category_uid.isEmpty())
        return nullptr;
    const auto user = backlog->get_parent();
    return user ? user->find_category_by_id(_selected_category_uid) : nullptr;
}

// Gives each child of `parent_category` a group, even an empty one, in the parent's order. A work
// item in several children joins the first that matches, so it is listed once; one in none of them
// goes to `uncategorized`. Within a group the order of `workitems` is kept.
WorkitemModel::Grouping
WorkitemModel::group_by_category(const QList<std::shared_ptr<Workitem>>& workitems,
                                 const Category& parent_category) {
    Grouping res;
    auto& [grouped, uncategorized] = res;
    const auto& cats = parent_category.values();
    for (const auto& category : cats)
        grouped.append({category, {}});
    for (const auto& workitem : workitems) {
        qsizetype i = 0;
        while (i < cats.size() && !workitem->has_category(*cats[i]))
            ++i;
        // `grouped` was filled from `cats` in the same order, so one index serves both; `i` equal
        // to the size means that no child matched.
        if (i < cats.size())
            grouped[i].second.append(workitem);
        else
            uncategorized.append(workitem);
    }
    return res;
}

void WorkitemModel::repaint_workitem(const Workitem& workitem) {
    // Refreshes the pomodoro cell alone, leaving fonts and title as they are. The casts pass over
    // header rows, whose third cell is a stub.
    for (int row = 0; row < rowCount(); ++row)
        if (same_item(object_of(item(row, 0)).get(), &workitem))
            if (auto* cell = dynamic_cast<WorkitemPomodoro*>(item(row, 2)))
                cell->update_display();
}

void WorkitemModel::_on_setting_changed(const Params& params) {
    const Params& new_values = params.at(u"new_values").to_map();
    // Text that is not a number gives a height of 0, as `toInt` reports failure that way.
    if (new_values.contains(S::APPLICATION_TABLE_ROW_HEIGHT))
        _update_row_height(new_values.at(S::APPLICATION_TABLE_ROW_HEIGHT).to_string().toInt());
    if (new_values.contains(S::APPLICATION_SELECTED_CATEGORY)) {
        const Value uid = new_values.at(S::APPLICATION_SELECTED_CATEGORY);
        // None and an empty text both mean that no category is selected, and the reload then shows
        // a flat list.
        _selected_category_uid = uid.is_none() ? QString() : uid.to_string();
        load(_backlog_or_tag);
    }
}

void WorkitemModel::_on_source_changed(const Params& params) {
    // The rows belong to the old source, so they go first; with no new source the model just stays
    // empty.
    load(nullptr);
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    const auto on = [&](const QString& event, const QString& name,
                        void (WorkitemModel::*member)(const Params&)) {
        source->on(event, Handler::method(this, name, member));
    };
    on(events::AfterWorkitemCreate, QStringLiteral("_workitem_created"),
       &WorkitemModel::_workitem_created);
    on(events::AfterWorkitemDelete, QStringLiteral("_workitem_deleted"),
       &WorkitemModel::_workitem_deleted);
    on(events::AfterWorkitemRename, QStringLiteral("_workitem_renamed"),
       &WorkitemModel::_workitem_renamed);
    on(events::AfterWorkitemReorder, QStringLiteral("_workitem_reordered"),
       &WorkitemModel::_workitem_reordered);
    on(events::AfterWorkitemMove, QStringLiteral("_workitem_moved"),
       &WorkitemModel::_workitem_moved);
    on(events::AfterWorkitemCategoryChange, QStringLiteral("_workitem_category_changed"),
       &WorkitemModel::_workitem_category_changed);
    // Completing, restoring and starting change how a row looks or whether it is hidden, not where
    // it stands, so the three share one handler.
    on(events::AfterWorkitemComplete, QStringLiteral("_workitem_changed"),
       &WorkitemModel::_on_workitem_changed);
    on(events::AfterWorkitemRestore, QStringLiteral("_workitem_changed"),
       &WorkitemModel::_on_workitem_changed);
    on(events::AfterWorkitemStart, QStringLiteral("_workitem_changed"),
       &WorkitemModel::_on_workitem_changed);
    on(events::AfterCategoryCreate, QStringLiteral("_category_created"),
       &WorkitemModel::_category_created);
    on(events::AfterCategoryDelete, QStringLiteral("_category_deleted"),
       &WorkitemModel::_category_deleted);
    on(events::AfterCategoryRename, QStringLiteral("_category_renamed"),
       &WorkitemModel::_category_renamed);
    on(events::AfterCategoryReorder, QStringLiteral("_category_reordered"),
       &WorkitemModel::_category_reordered);
    on(QStringLiteral("AfterPomodoro*"), QStringLiteral("_pomodoro_changed"),
       &WorkitemModel::_on_pomodoro_changed);
}

// --- Following the event source ---

bool WorkitemModel::_workitem_belongs_here(const Workitem& workitem) const {
    // A backlog is matched by the work item's present parent, a tag by its uid among the work
    // item's tags. With nothing shown no work item belongs here.
    if (const auto backlog = _shown_backlog())
        return same_item(workitem.get_parent().get(), backlog.get());
    if (const auto tag = _shown_tag())
        return workitem.get_tags().contains(tag->get_uid());
    return false;
}

// True for a direct child of the selected category while a backlog is shown, which is when the
// category has a header row. The selected category itself is not one of them.
bool WorkitemModel::_category_belongs_here(const Category* category) const {
    if (!category || !_shown_backlog() || _selected_category_uid.isEmpty())
        return false;
    const auto parent = category->get_parent();
    return parent && parent->get_uid() == _selected_category_uid;
}

int WorkitemModel::_find_workitem(const Workitem& workitem) const {
    return find_object_row(*this, workitem);
}

// Finds the first row whose first cell carries neither an object nor a kind. Checking the kind
// keeps category headers out, as they carry no object either. Returns -1 when there is no such
// row.
int WorkitemModel::_find_ghost_workitem() const {
    for (int row = 0; row < rowCount(); ++row) {
        const QStandardItem* cell = item(row, 0);
        if (cell && !cell->data(OBJECT_ROLE).isValid() && !cell->data(KIND_ROLE).isValid())
            return row;
    }
    return -1;
}

// A null category stands for the uncategorized rows, which start at row 0. For a real one this is
// its header's row, or -1 when it has no header here.
int WorkitemModel::_get_category_start_index(const Category* category) const {
    if (!category)
        return 0;
    for (int row = 0; row < rowCount(); ++row) {
        const QStandardItem* cell = item(row, 0);
        if (kind_of(cell) == kinds::CATEGORY &&
            cell->data(AUX_ROLE).toString() == category->get_uid())
            return row;
    }
    return -1;
}

// The row just after the last member of a group, which is the next header or the end. With rows U,
// H1, A, H2, B, where H1 and H2 are headers, null gives 1, H1 gives 3 and H2 gives 5. A category
// without a header gives -1, so callers must check before inserting.
int WorkitemModel::_get_category_insertion_index(const Category* category) const {
    const int header = category ? _get_category_start_index(category) : -1;
    if (category && header < 0)
        return -1;
    for (int row = header + 1; row < rowCount(); ++row)
        if (kind_of(item(row, 0)) == kinds::CATEGORY)
            return row;
    return rowCount();
}

void WorkitemModel::_add_workitem(const std::shared_ptr<Workitem>& workitem) {
    const QList<QStandardItem*> cells = item_for_object(workitem);
    // While grouped, appending would put the row under the last header, so it goes to the end of
    // the uncategorized rows instead.
    if (is_category_selected())
        insertRow(_get_category_insertion_index(nullptr), cells);
    else
        appendRow(cells);
}

void WorkitemModel::_add_category(const std::shared_ptr<Category>& category) {
    appendRow(item_for_category(category));
    // Tells the views that the layout below the rows may have changed (a header cell spans its
    // row once laid out again); over the new header row, a range that item models may report.
    const int row = rowCount() - 1;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Falls back on a row without an object when the work item has no row of its own; with neither,
// nothing is removed.
void WorkitemModel::_remove_if_found(const Workitem& workitem) {
    int row = _find_workitem(workitem);
    if (row < 0)
        row = _find_ghost_workitem();
    if (row >= 0)
        removeRow(row);
}

// Brings the one row of `workitem` up to date and stops there. A work item without a row is
// ignored, so handlers may pass any work item of the source without checking that it is shown.
void WorkitemModel::_workitem_changed(const Workitem& workitem) {
    for (int row = 0; row < rowCount(); ++row) {
        // The cell's own reference: reading the role would copy the object's pointer twice, and
        // this scan runs for every event of a work item.
        auto* planned = dynamic_cast<WorkitemPlanned*>(item(row, 0));
        // The object role must still be valid too, or the row is passed over even though its cell
        // holds an equal work item.
        if (!planned || !planned->get_workitem()->equals(workitem) ||
            !planned->data(OBJECT_ROLE).isValid())
            continue;
        // Completing a work item while completed ones are hidden ends here: its row is removed,
        // and the function must return because `row` now names another one.
        if (_is_hidden(workitem)) {
            removeRow(row);
            return;
        }
        const QFont& font = _get_font(workitem);
        planned->update_font(font);
        planned->update_planned();
        if (auto* title = dynamic_cast<WorkitemTitle*>(item(row, 1))) {
            title->update_display();
            title->update_font(font);
            title->update_flags();
        }
        if (auto* pomodoro = dynamic_cast<WorkitemPomodoro*>(item(row, 2)))
            pomodoro->update_display();
        return;
    }
}

// Headers are matched by the uid stored in the cell, which a rename leaves alone; the name would
// no longer match.
void WorkitemModel::_category_changed(const Category& category) {
    for (int row = 0; row < rowCount(); ++row) {
        auto* header = dynamic_cast<CategoryItem*>(item(row, 0));
        if (header && header->data(AUX_ROLE).toString() == category.get_uid()) {
            header->update_display();
            return;
        }
    }
}

void WorkitemModel::_workitem_created(const Params& params) {
    const auto workitem = params.at(u"workitem").item<Workitem>();
    if (workitem && _workitem_belongs_here(*workitem))
        _add_workitem(workitem);
}

void WorkitemModel::_workitem_deleted(const Params& params) {
    const auto workitem = params.at(u"workitem").item<Workitem>();
    // Work items of other backlogs or tags are filtered out first, as `_remove_if_found` could
    // otherwise take an unrelated row through its fallback.
    if (workitem && _workitem_belongs_here(*workitem))
        _remove_if_found(*workitem);
}

void WorkitemModel::_workitem_renamed(const Params& params) {
    const auto workitem = params.at(u"workitem").item<Workitem>();
    if (!workitem)
        return;
    // A rename can change which tags a work item has, so with a tag shown its row may have to
    // appear or go. One that already has a row is not added twice.
    if (const auto tag = _shown_tag()) {
        if (workitem->get_tags().contains(tag->get_uid())) {
            if (_find_workitem(*workitem) < 0)
                _add_workitem(workitem);
        } else {
            _remove_if_found(*workitem);
        }
    }
    // Writes the new title for a backlog and a tag alike. It also takes out a row added just above
    // if the work item is hidden, since `_add_workitem` does not check that.
    _workitem_changed(*workitem);
}

void WorkitemModel::_workitem_moved(const Params& params) {
    // Nothing shown: nothing to remove or add (a move read from a changed data file).
    if (!_backlog_or_tag)
        return;
    const auto workitem = params.at(u"workitem").item<Workitem>();
    if (!workitem)
        return;
    // For a shown backlog, a work item that leaves is known by the payload's `old_backlog`,
    // because its parent is already the new one; one that arrives is known by that new parent.
    const auto old_backlog = params.value(u"old_backlog").to_item();
    if (same_item(old_backlog, _backlog_or_tag) ||
        workitem->get_tags().contains(_backlog_or_tag->get_uid()))
        _remove_if_found(*workitem);
    else if (_workitem_belongs_here(*workitem))
        _add_workitem(workitem);
}

void WorkitemModel::_on_workitem_changed(const Params& params) {
    if (const auto workitem = params.at(u"workitem").item<Workitem>())
        _workitem_changed(*workitem);
}

void WorkitemModel::_on_pomodoro_changed(const Params& params) {
    // Some of these events carry the pomodoro alone, so its parent is used when the payload has no
    // work item. If neither is there, nothing is refreshed.
    std::shared_ptr<Workitem> workitem = params.value(u"workitem").item<Workitem>();
    if (!workitem)
        if (const auto pomodoro = params.value(u"pomodoro").item<Pomodoro>())
            workitem = pomodoro->get_parent();
    if (workitem)
        _workitem_changed(*workitem);
}

void WorkitemModel::_category_created(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    // The null check is inside `_category_belongs_here`, so a payload without a category stops
    // here as well.
    if (_category_belongs_here(category.get()))
        _add_category(category);
}

void WorkitemModel::_category_deleted(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    if (!category)
        return;
    // Losing a child regroups its members, which may now fall under another child or none, so the
    // rows are rebuilt. Losing the selected category clears the setting instead, and
    // `_on_setting_changed` reloads the list without groups.
    if (_category_belongs_here(category.get()))
        load(_backlog_or_tag);
    else if (_selected_category_uid == category->get_uid())
        _source_holder->get_settings()->set(
            Params{{S::APPLICATION_SELECTED_CATEGORY, QString()}});
}

void WorkitemModel::_category_renamed(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    if (_category_belongs_here(category.get()))
        _category_changed(*category);
}

void WorkitemModel::_category_reordered(const Params& params) {
    const auto category = params.at(u"category").item<Category>();
    // The headers follow the order of the children, and so does the choice of group for a work
    // item in several of them, so all rows are rebuilt.
    if (_category_belongs_here(category.get()))
        load(_backlog_or_tag);
}

// --- Reordering and regrouping ---

void WorkitemModel::reorder(int to_index, int raw_index, const QString& uid) {
    const auto backlog = _shown_backlog();
    if (!backlog)
        return;
    // Turns a position among visible rows into one in the whole backlog by counting the sealed
    // work items passed on the way. With A sealed, B, C sealed, D, E and a `to_index` of 2, the
    // loop passes A and C and stops at D, so the target is 2 + 2 = 4, just before E.
    int to_add = 0;
    if (_hide_completed) {
        int visible_index = 0;
        for (const auto& workitem : backlog->values()) {
            if (workitem->is_sealed()) {
                ++to_add;
            } else if (++visible_index >= to_index) {
                break;
            }
        }
    }
    LW_DEBUG(log(), QStringLiteral("When reordering ") + uid + QStringLiteral(" having to add ") +
                        QString::number(to_add) +
                        QStringLiteral(" items before our target index ") +
                        QString::number(to_index) + QStringLiteral(" (hide completed)"));
    // Headers take up rows but are not in the backlog, so those above the drop are subtracted:
    // with rows U, H1, A, H2, B a drop at 4 has two headers above it and becomes 2.
    int to_remove = 0;
    if (is_category_selected())
        for (int row = 0; row < raw_index; ++row)
            if (kind_of(item(row, 0)) == kinds::CATEGORY)
                ++to_remove;
    LW_DEBUG(log(), QStringLiteral("When reordering ") + uid +
                        QStringLiteral(" having to remove ") + QString::number(to_remove) +
                        QStringLiteral(" items before our target index ") +
                        QString::number(to_index) + QStringLiteral(" (category headers)"));
    const auto workitem = backlog->get(uid);
    // Thrown before either strategy runs, so an unknown uid changes neither categories nor order.
    if (!workitem)
        throw LookupError(QStringLiteral("Workitem \"%1\" not found").arg(uid));
    _update_category(workitem, raw_index);
    // The index is sent as text, like the other strategy parameters. `UI_CARRY` comes back with
    // the event and makes `_workitem_reordered` leave the rows alone.
    _current_source()->execute<ReorderWorkitemStrategy>(
        {uid, QString::number(to_index + to_add - to_remove)}, true, std::nullopt, false,
        Value(UI_CARRY));
}

// Gives the work item the category of the group it was dropped into. If it already has that
// category nothing is changed, not even its other categories. Above the first header there is no
// category, so `to_add` stays empty and the work item just loses its children of the selected one.
void WorkitemModel::_update_category(const std::shared_ptr<Workitem>& workitem, int raw_index) {
    const auto category = _get_category_for_index(raw_index);
    QString to_add;
    if (category) {
        if (workitem->has_category(*category)) {
            LW_DEBUG(log(), QStringLiteral("Already has category ") + category->to_text() +
                                QStringLiteral(", nothing to do"));
            return;
        }
        to_add = category->get_uid();
    }
    QStringList to_remove;
    // Limited to children of the selected category; categories under other parents are not part of
    // this grouping and stay.
    if (const auto parent_category = get_selected_category())
        for (const auto& c : workitem->get_categories().values())
            if (same_item(c->get_parent().get(), parent_category.get()))
                to_remove << c->get_uid();
    if (to_remove.isEmpty() && to_add.isEmpty())
        return;
    // The uids travel as one parameter joined by semicolons, for instance "a;b"; an empty text
    // means that none is removed.
    const QString removed = to_remove.join(u';');
    LW_DEBUG(log(), QStringLiteral("Updating categories on workitem ") + workitem->to_text() +
                        QStringLiteral(": will remove \"") + removed +
                        QStringLiteral("\", will add \"") + to_add + u'"');
    _current_source()->execute<UpdateWorkitemCategoriesStrategy>(
        {workitem->get_uid(), removed, to_add}, true, std::nullopt, false, Value(UI_CARRY));
}

std::shared_ptr<Category> WorkitemModel::_get_category_for_index(int raw_index) const {
    // Walks up from the drop row, that row included, to the nearest header. An index past the end
    // starts at the last row, and an empty model starts at -1, so the loop does not run and the
    // result is null.
    for (int row = std::min(raw_index, rowCount() - 1); row >= 0; --row)
        if (const auto* header = dynamic_cast<const CategoryItem*>(item(row, 0)))
            return header->get_category();
    return nullptr;
}

// Null has two meanings here, no selected category or a work item in none of its children, so
// `_workitem_reordered` checks for the selected category itself first.
std::shared_ptr<Category> WorkitemModel::_get_workitem_group(const Workitem& workitem) const {
    const auto parent_category = get_selected_category();
    if (!parent_category)
        return nullptr;
    // The first child in the category's own order, as the load groups the rows.
    for (const auto& child : parent_category->values())
        if (workitem.has_category(*child))
            return child;
    return nullptr;
}

// Moves the row with its existing cells, so they are not built anew. With `simple` the index
// already counts the rows without the moved one; otherwise it refers to the rows as they are now.
// A work item without a row, such as a hidden one, is left alone.
void WorkitemModel::_move_row(const Workitem& workitem, int new_index, bool simple) {
    const int old_index = _find_workitem(workitem);
    if (old_index < 0)
        return;
    // Taking the row out shifts everything below it up by one: moving row 1 to before a header at
    // row 5 means inserting at 4.
    if (!simple && new_index > old_index)
        --new_index;
    // `takeRow` hands the cells over to this function, so they must go back into the model on
    // every path from here.
    const QList<QStandardItem*> cells = takeRow(old_index);
    // Never past the rows that remain: the row must not be lost.
    insertRow(std::clamp(new_index, 0, rowCount()), cells);
}

// Follows a reorder that did not come from a drop in this model. The new row is worked out from
// the backlog, which must already be in its new order; the payload's `new_index` is just logged,
// as it counts neither hidden work items nor headers.
void WorkitemModel::_workitem_reordered(const Params& params) {
    if (has_ui_carry(params))
        return;
    const auto backlog = _shown_backlog();
    const auto workitem = params.at(u"workitem").item<Workitem>();
    if (!backlog || !workitem || !_workitem_belongs_here(*workitem))
        return;
    LW_DEBUG(log(), QStringLiteral("Moving the row to ") +
                        params.value(u"new_index").debug_text() +
                        QStringLiteral(" because workitem was reordered externally"));
    const auto parent_category = get_selected_category();
    int visible_index = 0;
    if (!parent_category) {
        // The row equals the number of visible work items before this one, so the loop stops
        // before counting the moved one.
        for (const auto& w : backlog->values()) {
            if (same_item(w.get(), workitem.get()))
                break;
            if (!_is_hidden(*w))
                ++visible_index;
        }
    } else {
        // Positions are counted within the work item's own group, as members of other groups stand
        // elsewhere in the list.
        const auto group = _get_workitem_group(*workitem);
        const auto is_member = [&](const Workitem& w) {
            return group ? w.has_category(*group) : w.is_uncategorized(*parent_category);
        };
        if (group) {
            // Starts at the header's row and counts the members up to and including the moved one,
            // since the header takes a row itself: with the header at row 1, the second member
            // lands at row 3.
            visible_index = _get_category_start_index(group.get());
            if (visible_index < 0)
                return;
            for (const auto& w : backlog->values()) {
                if (is_member(*w) && !_is_hidden(*w))
                    ++visible_index;
                if (same_item(w.get(), workitem.get()))
                    break;
            }
        } else {
            // This group starts at row 0 and has no header, so the moved work item is not counted:
            // the third visible member lands at row 2.
            for (const auto& w : backlog->values()) {
                if (same_item(w.get(), workitem.get()))
                    break;
                if (is_member(*w) && !_is_hidden(*w))
                    ++visible_index;
            }
        }
    }
    LW_DEBUG(log(), QStringLiteral("Final visible index: ") + QString::number(visible_index));
    _move_row(*workitem, visible_index, true);
}

// Moves a row to another group after a category change from outside this model. Added categories
// are tried before removed ones, so a work item that swaps one child for another goes to its new
// group rather than to the uncategorized rows.
void WorkitemModel::_workitem_category_changed(const Params& params) {
    if (has_ui_carry(params))
        return;
    const auto workitem = params.at(u"workitem").item<Workitem>();
    if (!_shown_backlog() || !workitem || !_workitem_belongs_here(*workitem))
        return;
    const auto parent_category = get_selected_category();
    if (!parent_category)
        return;
    // The children in the category's own order, as the load groups the rows.
    const ValueList& added = params.at(u"added").to_list();
    for (const auto& child : parent_category->values()) {
        if (!holds(added, *child))
            continue;
        // The row goes to the end of the group. The index still counts the row to be moved, so
        // `_move_row` is called without `simple` and corrects it.
        const int new_index = _get_category_insertion_index(child.get());
        if (new_index >= 0) {
            _move_row(*workitem, new_index);
            return;
        }
    }
    // Reached when no added child has given the row a place: having lost a child, it goes to the
    // end of the uncategorized rows. With rows U, H1, A, where A leaves H1, the index is 1 and the
    // result is U, A, H1. Changes that touch no child of the selected category move nothing.
    const ValueList& removed = params.at(u"removed").to_list();
    for (const auto& child : parent_category->values()) {
        if (!holds(removed, *child))
            continue;
        const int new_index = _get_category_insertion_index(nullptr);
        if (new_index >= 0) {
            _move_row(*workitem, new_index);
            return;
        }
    }
}

} // namespace lw
