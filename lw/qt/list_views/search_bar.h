#pragma once

#include "lw/core/base/value.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <memory>

class QCompleter;
class QStandardItemModel;

namespace lw {

class AbstractTableView;
class Actions;
class EventSourceHolder;
class Workitem;

/// The work items that the search offers, in the order of the data: the current user's
/// backlogs in order, each backlog's work items in order, sealed ones left out when
/// `hide_completed`. Nothing without a source, while its replay runs (the tree belongs to the
/// replay thread), after a failed replay, or when the tree holds no current user.
QList<std::shared_ptr<Workitem>> search_candidates(const SourcePtr& source, bool hide_completed);

/// A one-line field, hidden until `show()`, that finds a work item by a piece of its name: a
/// drop-down under it offers every candidate whose name contains the typed text (any case).
/// Choosing one selects the work item's backlog in the backlog list, then (through the
/// settings' invoker, so after the work-item list has loaded that backlog) the work item in the
/// work-item list, and hides the bar. Escape, a choice and a source change hide it. Each `show()`
/// takes a fresh snapshot of the data.
///
/// It works with the two lists through the table-view base: `select` on each. Whether sealed
/// work items are offered follows the toggle `workitems_table.hideCompleted`, which must be
/// registered before the bar is built.
class SearchBar : public QLineEdit {
    Q_OBJECT
public:
    SearchBar(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder, Actions& actions,
              AbstractTableView* backlogs_table, AbstractTableView* workitems_table);
    ~SearchBar() override;

    /// Builds a fresh list of candidates and shows the bar with the keyboard focus; a bar that
    /// was hidden starts with an empty text. Hides QWidget::show.
    void show();
    /// Hides the bar on Escape; consumes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Whether the next `show()` leaves sealed work items out.
    void hide_completed(bool hide);
    bool is_hiding_completed() const { return _hide_completed; }
    /// The model of the current list; null before the first `show()`.
    QStandardItemModel* candidates_model() const;

    void _on_source_changed(const Params& params);
    /// Carries out the choice of the completer's entry `index`.
    void _select(const QModelIndex& index);

private:
    std::shared_ptr<EventSourceHolder> _source_holder;
    QPointer<AbstractTableView> _backlogs_table;
    QPointer<AbstractTableView> _workitems_table;
    bool _hide_completed;
    Actions& _actions;
};

} // namespace lw
