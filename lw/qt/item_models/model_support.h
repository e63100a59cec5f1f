#pragma once

#include "lw/core/base/text.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include <QStandardItem>
#include <QStandardItemModel>

namespace lw {

/// Data-item equality where either side may be missing: equal only when both are present and
/// have the same uid.
inline bool same_item(const AbstractDataItem* a, const AbstractDataItem* b) {
    return a && b && a->equals(*b);
}
inline bool same_item(const ItemPtr& a, const ItemPtr& b) {
    return same_item(a.get(), b.get());
}

/// The cell's kind (`KIND_ROLE`); empty for a missing cell or one without a kind.
inline QString kind_of(const QStandardItem* item) {
    return item ? item->data(KIND_ROLE).toString() : QString();
}

/// The cell's domain object (`OBJECT_ROLE`); null for a missing cell or one without an object.
inline ItemPtr object_of(const QStandardItem* item) {
    return item ? item->data(OBJECT_ROLE).value<ItemPtr>() : nullptr;
}
template <class T> std::shared_ptr<T> object_of(const QStandardItem* item) {
    return std::dynamic_pointer_cast<T>(object_of(item));
}

/// The first row, from the top, whose column-0 cell holds `object` in `OBJECT_ROLE` (by
/// data-item equality); -1 when there is none. Rows without an object are passed over.
inline int find_object_row(const QStandardItemModel& model, const AbstractDataItem& object) {
    for (int row = 0; row < model.rowCount(); ++row)
        if (same_item(object_of(model.item(row, 0)).get(), &object))
            return row;
    return -1;
}

/// Removes the first row whose column-0 cell holds `object` (see `find_object_row`); nothing
/// when there is none or `object` is null.
inline void remove_object_row(QStandardItemModel& model, const ItemPtr& object) {
    const int row = object ? find_object_row(model, *object) : -1;
    if (row >= 0)
        model.removeRow(row);
}

/// How much of a name a tooltip shows, in code points: some 13 lines of 80. A longer name (an
/// imported title can be megabytes long) made a tooltip taller than any screen.
inline constexpr qsizetype kTooltipNameLength = 1000;

/// The tooltip of a name: the name up to `kTooltipNameLength` code points (`text::excerpt`),
/// as it stands.
inline QString name_tooltip(const QString& name) {
    return text::as_rich_text(text::excerpt(name, kTooltipNameLength));
}

/// A name cell's text and tooltip: the text is the name as it stands (what the editor gets),
/// the tooltip `name_tooltip`.
inline void set_text_and_tooltip(QStandardItem& item, const QString& text) {
    item.setData(text, Qt::DisplayRole);
    item.setData(name_tooltip(text), Qt::ToolTipRole);
}

/// Whether an event came from a command that a drop in a list started.
inline bool has_ui_carry(const Params& params) {
    const Value carry = params.value(u"carry");
    return carry.kind() == Value::Kind::String && carry.to_string() == UI_CARRY;
}

} // namespace lw
