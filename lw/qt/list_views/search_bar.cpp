/*
 * Finds work items by name and carries the choice over to the two list views. Each opening
 * collects the candidates from the current source, puts them into a new completer model with the
 * object stored beside its name, and shows the field. A choice travels back from the completer's
 * index to that object, then to the backlog list and, through the settings' invoker, to the
 * work-item list. The source is fetched from the holder each time it is needed, so no source is
 * kept between calls.
 */
#include "lw/qt/list_views/search_bar.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/abstract_tableview.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/item_models/item_roles.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QStandardItemModel>

namespace lw {

namespace {}

QList<std::shared_ptr<Workitem>> search_candidates(const SourcePtr& source, bool hide_completed) {
    QList<std::shared_ptr<Workitem>> out;
    if (!source || source->get_state() != SourceState::Ready)
        return out;
    std::shared_ptr<User> user;
    // A tree without a current user is reported by exception; it ends here as an empty list, so
    // the bar can still open with nothing to offer.
    try {
        user = source->get_data()->get_current_user();
    } catch (const LookupError&) {
        return out;
    }
    for (const auto& backlog : user->values())
        for (const auto& workitem : backlog->values())
            if (!hide_completed || !workitem->is_sealed())
                out.append(workitem);
    return out;
}

// The toggle is read once here and followed by signal afterwards. The initialiser uses the
// parameter because the member _actions is declared after _hide_completed and is not yet bound at
// that point.
SearchBar::SearchBar(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder,
                     Actions& actions, AbstractTableView* backlogs_table,
                     AbstractTableView* workitems_table)
    : QLineEdit(parent), _source_holder(std::move(source_holder)), _backlogs_table(backlogs_table),
      _workitems_table(workitems_table),
      _hide_completed(actions[action_ids::workitems_table::HIDE_COMPLETED]->isChecked()),
      _actions(actions) {
    setObjectName(QStringLiteral("search"));
    hide();
    setPlaceholderText(QStringLiteral("Search"));
    // The bar filters its own events, so eventFilter sees a key press before the line edit handles
    // it.
    installEventFilter(this);
    connect(_actions[action_ids::workitems_table::HIDE_COMPLETED], &QAction::toggled, this,
            &SearchBar::hide_completed);
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &SearchBar::_on_source_changed));
}

SearchBar::~SearchBar() = default;

void SearchBar::hide_completed(bool hide) {
    _hide_completed = hide;
}

void SearchBar::_on_source_changed(const Params&) {
    if (isVisible())
        hide();
}

QStandardItemModel* SearchBar::candidates_model() const {
    return completer() ? qobject_cast<QStandardItemModel*>(completer()->model()) : nullptr;
}

// QWidget::show is not virtual: a call through a QWidget pointer would show the bar without
// building a new list.
void SearchBar::show() {
    auto* new_completer = new QCompleter(this);
    new_completer->setObjectName(QStringLiteral("search_completer"));
    connect(new_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { run_guarded([&] { _select(index); }); });
    new_completer->setFilterMode(Qt::MatchContains);
    new_completer->setCaseSensitivity(Qt::CaseInsensitive);
    auto* model = new QStandardItemModel(new_completer);
    for (const auto& workitem : search_candidates(_source_holder->get_source(), _hide_completed)) {
        auto* item = new QStandardItem(workitem->get_name());
        // The choice is resolved through this object and not through the text, so two work items
        // with the same name stay distinct.
        item->setData(object_variant(workitem), OBJECT_ROLE);
        model->appendRow(item);
    }
    new_completer->setModel(model);
    // The line edit deletes the previous completer, which is its child, with its model.
    setCompleter(new_completer);
    setFocus();
    // This test has to come before the bar is made visible: calling show() on an open bar keeps
    // what was typed, while a hidden one starts empty.
    if (!isVisible())
        setText(QString());
    QLineEdit::show();
}

// An index that carries no work item changes nothing and leaves the bar open. Otherwise the
// backlog is selected first, because the work item can only be found in the list once its backlog
// is loaded there.
void SearchBar::_select(const QModelIndex& index) {
    const auto workitem = std::dynamic_pointer_cast<Workitem>(object_of(index));
    if (!workitem)
        return;
    // Both tables are held by QPointer, so a list that has been destroyed reads as null and is
    // skipped.
    if (_backlogs_table)
        _backlogs_table->select(workitem->get_parent());
    const SourcePtr source = _source_holder->get_source();
    if (source && _workitems_table) {
        AbstractTableView* table = _workitems_table;
        source->get_settings()->invoke_callback(
            Handler::method(
                table, QStringLiteral("select"),
                [table](const Params& params) { table->select(params.at(u"workitem").to_item()); }),
            Params{{QStringLiteral("workitem"), Value(workitem)}});
    }
    hide();
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    // The order of the tests matters: the cast to QKeyEvent is valid only once the type is known
    // to be KeyPress.
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
        hide();
    return false;
}

} // namespace lw
