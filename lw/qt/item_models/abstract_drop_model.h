#pragma once

#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/item_models/item_roles.h"

#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMimeData;

namespace lw {

/// The base of the list models whose rows the user reorders by dragging (backlogs, categories,
/// work items). One dragged row travels as its object's uid under the model's own MIME type;
/// while the drag moves over the view, the dragged row itself is shown in grey at the row under
/// the cursor (the drop placeholder row, whose cells are `DropPlaceholderItem`s); the drop turns
/// it back into a normal row where it stands and lets the subclass execute the reorder command.
/// A row of another model's type (`get_secondary_type`) dropped onto a row goes to
/// `adopt_foreign_item`. An edited name cell becomes a rename command (`handle_rename`).
///
/// The model keeps no domain state and never changes the data tree: rows are built from their
/// objects by `item_for_object`, and every change is a command on the holder's current source.
/// The placeholder row is not recorded; it is found by scanning column 0 for kind "drop".
///
/// A subclass guarantees: every row has a column-0 cell with its kind, and every draggable row
/// carries its object there; exactly one cell per row is drag-enabled; the cells that take a
/// drop of the secondary type are drop-enabled. GUI thread only.
class AbstractDropModel : public QStandardItemModel {
    Q_OBJECT
public:
    AbstractDropModel(int columns, QObject* parent,
                      std::shared_ptr<EventSourceHolder> source_holder);

    /// `LinkAction` on macOS, `MoveAction` elsewhere.
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    /// Drives the placeholder row while a drag moves over the view:
    /// - none: the placeholder row (if any) becomes a normal row where it stands;
    /// - an invalid index, or the placeholder's own row: nothing;
    /// - a placeholder row exists: it moves to the index's row;
    /// - none exists yet: the index's row becomes the placeholder row.
    void move_drop_placeholder(const std::optional<QModelIndex>& index);
    /// Puts the placeholder row back, with real cells, at the row it came from and returns that
    /// row; none when there is no placeholder row.
    std::optional<int> restore_order();

    /// Handles a drop onto `where` (see the source for the cases). Failures are reported to the
    /// global exception handler and refuse the drop.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& where) override;
    /// True exactly when `where` is a valid cell of kind "drop".
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& where) const override;
    /// The primary type, then the secondary one when there is one.
    QStringList mimeTypes() const override;
    /// The drag payload of exactly one index: its object's uid under the primary type. Records
    /// the index in `dragging`. Any other number of indexes is reported to the global exception
    /// handler, and no drag data is made (null).
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    /// The MIME type of this model's own rows.
    virtual QString get_primary_type() const = 0;
    /// The MIME type of another model's rows that this model adopts; none by default.
    virtual std::optional<QString> get_secondary_type() const;
    /// Called after a row of the model's own type was dropped at a new place: `uid` is the
    /// dragged object's, `raw_index` the row where it now stands, `to_index` the insertion
    /// position counted in the order before the move (`raw_index`, plus 1 when it moved down).
    /// The row already stands in its new place: the subclass executes its commands with the
    /// carry "ui" and must not move the row again.
    virtual void reorder(int to_index, int raw_index, const QString& uid) = 0;
    /// Called when a row of the secondary type with `uid` is dropped onto the row of `target`;
    /// whether the drop was taken. The base takes nothing.
    virtual bool adopt_foreign_item(const ItemPtr& target, const QString& uid);
    /// Turns an edit of a "title" cell into `strategy_class` [uid, new name] on the current
    /// source; any other change (other kinds, a text equal to the name) does nothing. A refused
    /// rename is logged, the old name (the stored one) is put back without a rename of its own,
    /// and one "Cannot rename" box gives the cause.
    void handle_rename(QStandardItem* item, const StrategyFactory& strategy_class);
    /// The cells of the row for `obj`, one per column, as the model builds them when it loads;
    /// the caller takes ownership.
    virtual QList<QStandardItem*> item_for_object(const ItemPtr& obj) = 0;

    /// The index of the cell that the last drag started from (not a persistent index: its row
    /// is the row at the start of the drag); none before the first drag. Never cleared.
    const std::optional<QModelIndex>& dragging() const { return _dragging; }

    /// The first row from the top whose column-0 cell has the kind "drop"; -1 when none.
    int find_placeholder_row() const;

protected:
    /// The holder's current source; an Error when there is none.
    SourcePtr _current_source() const;
    /// Connects `itemChanged` to `handle_rename` with the subclass's rename command.
    void _rename_with(const StrategyFactory& strategy_class);

    /// Given at construction, not owned; asked for the current source at each use.
    std::shared_ptr<EventSourceHolder> _source_holder;

private:
    /// Replaces the row's cells with new cells for the object of its column-0 cell.
    void _rebuild_row(int row);
    bool _drop(const QMimeData* data, int row, const QModelIndex& where);
    /// Shows `name` in the title cell `item` without a rename of its own.
    void _put_back(QStandardItem* item, const QString& name);

    mutable std::optional<QModelIndex> _dragging;
    /// True while a refused rename puts the stored name back into its cell.
    bool _putting_back = false;
};

} // namespace lw
