#include "lw/qt/item_models/abstract_drop_model.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"
#include "lw/qt/item_models/drop_placeholder_item.h"
#include "lw/qt/item_models/model_support.h"

#include <QMimeData>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>

#include <algorithm>
#include <memory>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger("lw.qt.abstract_drop_model");
    return logger;
}

/// The formats as a list literal: ['application/larkwell.backlog.id'].
QString formats_text(const QMimeData* data) {
    QStringList quoted;
    if (data)
        for (const QString& format : data->formats())
            quoted << quoted_text(format);
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

} // namespace

AbstractDropModel::AbstractDropModel(int columns, QObject* parent,
                                     std::shared_ptr<EventSourceHolder> source_holder)
    : QStandardItemModel(0, columns, parent), _source_holder(std::move(source_holder)) {}

Qt::DropActions AbstractDropModel::supportedDropActions() const {
#ifdef Q_OS_MACOS
    return Qt::LinkAction;
#else
    return Qt::MoveAction;
#endif
}

Qt::DropActions AbstractDropModel::supportedDragActions() const {
    return supportedDropActions();
}

int AbstractDropModel::find_placeholder_row() const {
    for (int row = 0; row < rowCount(); ++row)
        if (kind_of(item(row, 0)) == kinds::DROP)
            return row;
    return -1;
}

void AbstractDropModel::_rebuild_row(int row) {
    const ItemPtr obj = object_of(item(row, 0));
    if (!obj)
        return;
    const QList<QStandardItem*> cells = item_for_object(obj);
    for (int column = 0; column < cells.size(); ++column)
        setItem(row, column, cells[column]);
}

void AbstractDropModel::move_drop_placeholder(const std::optional<QModelIndex>& index) {
    if (!index) {
        // The drop: the placeholder becomes a normal row where it stands.
        const int row = find_placeholder_row();
        if (row >= 0)
            _rebuild_row(row);
        return;
    }
    // Below the last row, or a row that no longer exists (an index kept from before rows went).
    if (!index->isValid() || index->row() >= rowCount())
        return;
    const int target = index->row();
    if (kind_of(item(target, 0)) == kinds::DROP)
        return;
    const int placeholder = find_placeholder_row();
    if (placeholder >= 0) {
        insertRow(target, takeRow(placeholder));
        return;
    }
    for (int column = 0; column < columnCount(); ++column) {
        const QStandardItem* cell = item(target, column);
        setItem(target, column,
                new DropPlaceholderItem(object_of(cell),
                                        cell ? cell->data(Qt::DisplayRole) : QVariant(), target));
    }
}

std::optional<int> AbstractDropModel::restore_order() {
    const int row = find_placeholder_row();
    if (row < 0)
        return std::nullopt;
    const QStandardItem* cell = item(row, 0);
    const ItemPtr obj = object_of(cell);
    const int came_from = cell->data(AUX_ROLE).toInt();
    qDeleteAll(takeRow(row));
    if (!obj)
        return std::nullopt;
    // Rows removed meanwhile may have shortened the list: the row goes last then, never lost.
    const int at = std::clamp(came_from, 0, rowCount());
    insertRow(at, item_for_object(obj));
    return at;
}

bool AbstractDropModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& where) {
    bool taken = false;
    run_guarded([&] { taken = _drop(data, row, where); });
    return taken;
}

bool AbstractDropModel::_drop(const QMimeData* data, int row, const QModelIndex& where) {
    LW_DEBUG(log(), QStringLiteral("Dropping ") + formats_text(data) + QStringLiteral(" at ") +
                        QString::number(row) + QStringLiteral(" / ") +
                        QString::number(where.row()));
    const QString primary = get_primary_type();
    // A drop of the own type is a reorder of the row this model's last drag started from; one
    // that did not start here (no drag recorded) is refused below like anything unexpected.
    if (data && data->hasFormat(primary) && where.isValid() && _dragging) {
        const int from_index = _dragging->row();
        const int to_index = where.row();
        move_drop_placeholder(std::nullopt);
        if (from_index == to_index)
            return false;
        reorder(to_index < from_index ? to_index : to_index + 1, to_index,
                QString::fromLatin1(data->data(primary)));
        return true;
    }
    const std::optional<QString> secondary = get_secondary_type();
    if (secondary && data && data->hasFormat(*secondary) && where.isValid())
        return adopt_foreign_item(object_of(where), QString::fromLatin1(data->data(*secondary)));
    restore_order();
    LW_DEBUG(log(), QStringLiteral(
                        "Dropping something unexpected -- restoring original order, just in case"));
    return false;
}

bool AbstractDropModel::canDropMimeData(const QMimeData*, Qt::DropAction, int, int,
                                        const QModelIndex& where) const {
    return where.isValid() && where.data(KIND_ROLE).toString() == kinds::DROP;
}

QStringList AbstractDropModel::mimeTypes() const {
    QStringList types{get_primary_type()};
    if (const std::optional<QString> secondary = get_secondary_type())
        types << *secondary;
    return types;
}

QMimeData* AbstractDropModel::mimeData(const QModelIndexList& indexes) const {
    QMimeData* out = nullptr;
    run_guarded([&] {
        if (indexes.size() != 1)
            throw Error(QStringLiteral("Unexpected number of rows to move: ") +
                        QString::number(indexes.size()));
        _dragging = indexes.first();
        const ItemPtr obj = object_of(indexes.first());
        if (!obj)
            throw Error(QStringLiteral("The dragged row shows no object"));
        auto data = std::make_unique<QMimeData>();
        data->setData(get_primary_type(), obj->get_uid().toLatin1());
        out = data.release();
    });
    return out;
}

std::optional<QString> AbstractDropModel::get_secondary_type() const {
    return std::nullopt;
}

bool AbstractDropModel::adopt_foreign_item(const ItemPtr&, const QString&) {
    return false;
}

void AbstractDropModel::handle_rename(QStandardItem* item, const StrategyFactory& strategy_class) {
    // The stored name going back into the cell after a refusal: no rename of its own.
    if (_putting_back || kind_of(item) != kinds::TITLE)
        return;
    const auto entity = object_of<AbstractDataContainerBase>(item);
    if (!entity)
        return;
    const QString old_name = entity->get_name();
    const QString new_name = sanitize_user_input(item->text());
    // Every change that the models make themselves ends here: the text equals the name.
    if (new_name == old_name)
        return;
    try {
        _current_source()->execute(strategy_class, {entity->get_uid(), new_name});
    } catch (...) {
        const QString message = error_text(std::current_exception());
        log().error(QStringLiteral("Failed to rename ") + old_name + QStringLiteral(" to ") +
                    new_name + QStringLiteral(": ") + message);
        // The name that the data file holds: a rename refused after it ran (its line could not
        // be saved) has left the new name in memory, which must not rename again. The source
        // tells the views of that rename later (its handlers are posted), and they show the
        // name in memory: the stored one goes back once more after them.
        _put_back(item, old_name);
        const QPersistentModelIndex where(item->index());
        post_to_main_thread(this, [this, where, old_name] {
            if (QStandardItem* cell = where.isValid() ? itemFromIndex(where) : nullptr)
                _put_back(cell, old_name);
        });
        // Told once Qt's commit of the editor, inside which this runs, has ended.
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Cannot rename"), message);
    }
}

void AbstractDropModel::_put_back(QStandardItem* item, const QString& name) {
    if (item->text() == name)
        return;
    const QScopedValueRollback putting_back(_putting_back, true);
    if (item->data(Qt::ToolTipRole).isValid())
        set_text_and_tooltip(*item, name);
    else
        item->setText(name);
}

SourcePtr AbstractDropModel::_current_source() const {
    SourcePtr source = _source_holder->get_source();
    if (!source)
        throw Error(QStringLiteral("No data source is open"));
    return source;
}

void AbstractDropModel::_rename_with(const StrategyFactory& strategy_class) {
    connect(this, &QStandardItemModel::itemChanged, this,
            [this, strategy_class](QStandardItem* item) {
                run_guarded([&] { handle_rename(item, strategy_class); });
            });
}

} // namespace lw
