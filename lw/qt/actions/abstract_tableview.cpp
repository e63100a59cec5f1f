#include "lw/qt/actions/abstract_tableview.h"

#include "lw/core/base/class_name.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/delegates/shown_text.h"
#include "lw/qt/item_models/abstract_drop_model.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>

namespace lw {

namespace {
const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.abstract_tableview"));
    return logger;
}

int row_height_of(const QString& text) {
    bool ok = false;
    const int height = text.trimmed().toInt(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("The table row height must be a whole number of pixels, "
                                        "not \"") +
                         text + u'"');
    return height;
}

const QStringList& view_events() {
    static const QStringList names{events::BeforeSelectionChanged, events::AfterSelectionChanged,
                                   events::AfterUpstreamSelected};
    return names;
}
} // namespace

AbstractTableView::AbstractTableView(QWidget* parent,
                                     std::shared_ptr<EventSourceHolder> source_holder,
                                     QStandardItemModel* model, const QString& name,
                                     Actions& actions, const QString& placeholder_loading,
                                     const QString& placeholder_upstream,
                                     const QString& placeholder_empty, int editable_column)
    : QTableView(parent),
      AbstractEventEmitter(view_events(), source_holder->get_settings()->callback_invoker()),
      _source_holder(std::move(source_holder)), _actions(actions),
      _placeholder_loading(placeholder_loading), _placeholder_upstream(placeholder_upstream),
      _placeholder_empty(placeholder_empty), _editable_column(editable_column) {
    // The headers are hidden before the model comes: a shown header measures every section
    // when the model is set (in a bold font, which costs a font of its own).
    horizontalHeader()->setVisible(false);
    horizontalHeader()->setMinimumSectionSize(10);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setVisible(false);
    setModel(model);
    // Names of any length: a row lays out only their first part, the editor holds them whole.
    setItemDelegate(new NameDelegate(this));
    setObjectName(name);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    _update_row_height(
        row_height_of(_actions.get_settings()->get(S::APPLICATION_TABLE_ROW_HEIGHT)));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AbstractTableView::_on_current_changed);
    _source_holder->on(events::BeforeSourceChanged,
                       Handler::method(this, QStringLiteral("reset"), &AbstractTableView::_reset));
    // A replay that fails announces nothing to the views: while one runs, the view looks at
    // the source's state now and then, so that it shows its error text once the source failed.
    _failure_watch = new QTimer(this);
    _failure_watch->setInterval(FAILURE_WATCH_MS);
    connect(_failure_watch, &QTimer::timeout, this, [this] {
        if (_is_data_loaded || !_source || _source_failed()) {
            _failure_watch->stop();
            viewport()->update();
            if (!_is_data_loaded && _source_failed())
                _on_source_failed();
        }
    });
    _source_holder->get_settings()->on(events::AfterSettingsChanged,
                                       Handler::method(this, QStringLiteral("_on_setting_changed"),
                                                       &AbstractTableView::_on_setting_changed));
}

AbstractTableView::~AbstractTableView() = default;

void AbstractTableView::_on_setting_changed(const Params& params) {
    const Params& new_values = params.at(u"new_values").to_map();
    if (!new_values.contains(S::APPLICATION_TABLE_ROW_HEIGHT))
        return;
    _update_row_height(row_height_of(new_values.at(S::APPLICATION_TABLE_ROW_HEIGHT).to_string()));
}

void AbstractTableView::_reset(const Params&) {
    // Closed first, unsaved: Qt's reset hides an editor that its column's delegate
    // still watches, and the delegate commits it on the focus it loses.
    if (state() == QAbstractItemView::EditingState && model())
        for (int row = 0; row < model()->rowCount(); ++row)
            for (int column = 0; column < model()->columnCount(); ++column)
                if (QWidget* editor = indexWidget(model()->index(row, column)))
                    closeEditor(editor, QAbstractItemDelegate::NoHint);
    reset();
}

void AbstractTableView::_update_row_height(int new_height) {
    _row_height = new_height;
    verticalHeader()->setDefaultSectionSize(_row_height);
}

void AbstractTableView::_on_source_changed(const Params& params) {
    _source = AbstractEventSource::source_of(params.value(u"source"));
    _is_data_loaded = false;
    _is_upstream_item_selected = false;
    if (_source) {
        _source->on(events::SourceMessagesProcessed,
                    Handler::method(this, QStringLiteral("_on_data_loaded"),
                                    &AbstractTableView::_on_data_loaded));
        _failure_watch->start();
    }
}

bool AbstractTableView::_source_failed() const {
    return _source && _source->get_state() == SourceState::Failed;
}

AbstractEventSource& AbstractTableView::_require_source(const QString& what) const {
    if (!_source)
        throw Error(QStringLiteral("Trying to ") + what +
                    QStringLiteral(" while there's no event source"));
    return *_source;
}

void AbstractTableView::_on_data_loaded(const Params&) {
    LW_DEBUG(log(), QStringLiteral("Data loaded - ") + objectName());
    _is_data_loaded = true;
    _failure_watch->stop();
    repaint();
}

void AbstractTableView::upstream_selected(const ItemPtr& upstream) {
    LW_DEBUG(log(), class_name() + QStringLiteral(".upstream_selected(") +
                        (upstream ? upstream->to_text() : QStringLiteral("None")) + u')');
    _is_upstream_item_selected = upstream != nullptr;
    _load_model(upstream);
    // An empty model changes no row, so nothing else would paint the other placeholder.
    viewport()->update();
    Params params{{QStringLiteral("upstream"), Value(upstream)}};
    _emit(events::AfterUpstreamSelected, params);
}

ItemPtr AbstractTableView::get_current() const {
    return object_of(currentIndex());
}

void AbstractTableView::update_actions(const ItemPtr&) {}

void AbstractTableView::_on_current_changed(const QModelIndex& selected,
                                            const QModelIndex& deselected) {
    // A slot of the selection model: what fails here goes to the global handler.
    run_guarded([&] {
        const ItemPtr after = object_of(selected);
        const ItemPtr before = object_of(deselected);
        Params params{{QStringLiteral("before"), Value(before)},
                      {QStringLiteral("after"), Value(after)}};
        _emit(events::BeforeSelectionChanged, params);
        update_actions(after);
        Params again{{QStringLiteral("before"), Value(before)},
                     {QStringLiteral("after"), Value(after)}};
        _emit(events::AfterSelectionChanged, again);
    });
}

QString AbstractTableView::current_placeholder() const {
    // A source that failed has no data to wait for.
    if (!_is_data_loaded)
        return _source_failed() ? _placeholder_upstream : _placeholder_loading;
    if (!_is_upstream_item_selected)
        return _placeholder_upstream;
    if (model()->rowCount() == 0)
        return _placeholder_empty;
    return {};
}

void AbstractTableView::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    const QString text = current_placeholder();
    if (text.isEmpty())
        return;
    QPainter painter(viewport());
    painter.save();
    painter.setPen(palette().placeholderText().color());
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
    painter.end();
}

QModelIndex AbstractTableView::select(const ItemPtr& data) {
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, _editable_column);
        const ItemPtr object = object_of(index);
        if (!object || !data || !object->equals(*data))
            continue;
        selectionModel()->select(index, QItemSelectionModel::SelectCurrent |
                                            QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
        setCurrentIndex(index);
        scrollTo(index);
        return index;
    }
    throw LookupError(QStringLiteral("Trying to select a table item ") +
                      (data ? data->to_text() : QStringLiteral("None")) +
                      QStringLiteral(", which does not exist"));
}

void AbstractTableView::deselect() {
    QItemSelectionModel* selection = selectionModel();
    selection->clearSelection();
    const bool was_blocked = selection->blockSignals(true);
    setCurrentIndex(QModelIndex());
    selection->blockSignals(was_blocked);
    update_actions(nullptr);
}

AbstractDropModel* AbstractTableView::_drop_model() const {
    return qobject_cast<AbstractDropModel*>(model());
}

bool AbstractTableView::_is_own_type(const QDropEvent& event) const {
    const AbstractDropModel* drop_model = _drop_model();
    return drop_model && event.mimeData() &&
           event.mimeData()->hasFormat(drop_model->get_primary_type());
}

bool AbstractTableView::_is_own_drag() const {
    return _drag_started_here && _drop_model()->dragging().has_value();
}

void AbstractTableView::startDrag(Qt::DropActions supported_actions) {
    // The drag runs in a nested event loop: the drag events of this very drag arrive meanwhile.
    const QPointer<AbstractTableView> self(this);
    _drag_started_here = true;
    QTableView::startDrag(supported_actions);
    if (self)
        _drag_started_here = false;
}

// A drag of this model's own rows is a reorder only when it started in this view: one from
// another view, window or program gets no placeholder and cannot be dropped here (the model's
// `dragging` would name a row of an earlier drag). Drags of other kinds are accepted, and the
// model decides at the drop.
void AbstractTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (_is_own_type(*event) && !_is_own_drag()) {
        event->ignore();
        return;
    }
    event->accept();
    if (_is_own_type(*event))
        run_guarded([&] { _drop_model()->move_drop_placeholder(_drop_model()->dragging()); });
}

void AbstractTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (_is_own_type(*event) && !_is_own_drag()) {
        event->ignore();
        return;
    }
    event->accept();
    if (_is_own_type(*event))
        run_guarded([&] {
            const QModelIndex index = indexAt(event->position().toPoint());
            deselect();
            _drop_model()->move_drop_placeholder(index);
        });
}

void AbstractTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    run_guarded([&] {
        AbstractDropModel* drop_model = _drop_model();
        if (!drop_model)
            return;
        if (const std::optional<int> row = drop_model->restore_order())
            select(object_of(model()->index(*row, _editable_column)));
    });
}

void AbstractTableView::dropEvent(QDropEvent* event) {
    if (_is_own_type(*event) && !_is_own_drag()) {
        event->ignore();
        return;
    }
    QTableView::dropEvent(event);
}

} // namespace lw
