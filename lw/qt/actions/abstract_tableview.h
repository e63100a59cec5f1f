#pragma once

#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/qt/item_models/item_roles.h"

#include <QModelIndex>
#include <QString>
#include <QTableView>

#include <memory>
#include <optional>

class QStandardItemModel;
class QTimer;

namespace lw {

class AbstractDropModel;
class Actions;
class EventSourceHolder;

namespace events {
/// A list view's current row changed, before the view updated its actions: {before, after}.
inline const QString BeforeSelectionChanged = QStringLiteral("BeforeSelectionChanged");
/// The same change, after the view updated its actions: {before, after}.
inline const QString AfterSelectionChanged = QStringLiteral("AfterSelectionChanged");
/// A list view handed a new upstream object to its model: {upstream}.
inline const QString AfterUpstreamSelected = QStringLiteral("AfterUpstreamSelected");
} // namespace events

/// The base of every list view: the children of one "upstream" object (a user's backlogs, a
/// backlog's work items, a tenant's users) in a table with one selected row at a time, whose
/// current row is announced as the "downstream" object.
///
/// It gives every list the same look (whole rows, no grid, no headers, Tab leaves the table, row
/// height from `Application.table_row_height`), the selection events BeforeSelectionChanged and
/// AfterSelectionChanged {before, after} with `update_actions` between them, three placeholder
/// texts painted while the data loads, while no upstream object is chosen and while it has no
/// rows, AfterUpstreamSelected {upstream}, selection by object, and the drop placeholder row
/// while a row of the list is dragged inside it.
///
/// Objects travel as `ItemPtr`s: the `OBJECT_ROLE` values of the rows (null for a row without
/// one). The view is also the emitter of its three events; its handlers run through the
/// settings' invoker.
///
/// A concrete view passes its model, object name, texts and editable column; in its own
/// constructor it subscribes `_on_source_changed` to the holder's AfterSourceChanged and then
/// calls `register_emitter(*this)`, under the `CLASS_NAME` it declares. It says how its model loads
/// an upstream object (`_load_model`). The drag handlers work with an `AbstractDropModel`; over a
/// view whose model is none (the user list), drags are ignored.
class AbstractTableView : public QTableView, public AbstractEventEmitter {
    Q_OBJECT
public:
    static constexpr ClassName<AbstractTableView> CLASS_NAME{u"AbstractTableView"};
    /// How often a view whose source still loads looks whether the replay failed.
    static constexpr int FAILURE_WATCH_MS = 250;
    AbstractTableView(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder,
                      QStandardItemModel* model, const QString& name, Actions& actions,
                      const QString& placeholder_loading, const QString& placeholder_upstream,
                      const QString& placeholder_empty, int editable_column);
    ~AbstractTableView() override;

    /// The base registers no actions.
    static void define_actions(Actions&) {}

    /// Hands a new upstream object (or none) to the model and announces it. Overrides call
    /// this first.
    virtual void upstream_selected(const ItemPtr& upstream);
    /// The object of the current row; null when no row is current or the row has none.
    ItemPtr get_current() const;
    /// Enables the view's actions for the current object (none: no current row). The base has
    /// no actions.
    virtual void update_actions(const ItemPtr& selected);
    /// Selects and makes current the first row whose editable-column cell shows `data`, scrolls
    /// to it and returns its index. A LookupError when no row shows it; nothing changes then.
    QModelIndex select(const ItemPtr& data);
    /// Clears the selection and the current row without selection events.
    void deselect();

    bool is_data_loaded() const { return _is_data_loaded; }
    bool is_upstream_item_selected() const { return _is_upstream_item_selected; }
    int row_height() const { return _row_height; }
    /// The placeholder text that would be painted now; empty when none is. Until the data is
    /// loaded: the loading text, or the upstream text once the source has failed.
    QString current_placeholder() const;

    // Handlers, public so that tests and concrete views can call them directly.
    virtual void _on_setting_changed(const Params& params);
    void _update_row_height(int new_height);
    /// Records the new source, shows the loading text and waits for its replay to end.
    virtual void _on_source_changed(const Params& params);
    void _on_data_loaded(const Params& params);
    void _on_current_changed(const QModelIndex& selected, const QModelIndex& deselected);

protected:
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported_actions) override;

    /// Loads the model with the children of `upstream` (none empties it): the list models'
    /// `load`.
    virtual void _load_model(const ItemPtr& upstream) = 0;

    /// The current source, for a change that `what` names ("create a backlog"); an Error that
    /// says so when there is none (before the first source, or after its request failed).
    AbstractEventSource& _require_source(const QString& what) const;
    /// Called once when the current source's replay has failed (the view then shows its error
    /// text): a view may enable what tells the user why.
    virtual void _on_source_failed() {}

    std::shared_ptr<EventSourceHolder> _source_holder;
    SourcePtr _source;
    Actions& _actions;
    bool _is_data_loaded = false;
    bool _is_upstream_item_selected = false;
    QString _placeholder_loading;
    QString _placeholder_upstream;
    QString _placeholder_empty;
    int _editable_column;
    int _row_height = 0;
    /// True while a drag that this view started runs.
    bool _drag_started_here = false;

private:
    /// Runs while the current source loads; see the constructor.
    QTimer* _failure_watch = nullptr;
    /// Drops the current row, the selection and open editors, without selection events. An
    /// editor is closed without committing what it holds: a source about to be replaced takes
    /// no change, and a half-typed name is dropped (no rename, no box).
    void _reset(const Params& params);
    /// Whether the current source's replay (or a later change) failed.
    bool _source_failed() const;
    /// The model as a drop model; null for a model without drag and drop.
    AbstractDropModel* _drop_model() const;
    /// Whether a drag carries this model's own rows, and whether it is this view's own drag.
    bool _is_own_type(const QDropEvent& event) const;
    bool _is_own_drag() const;
};

} // namespace lw
