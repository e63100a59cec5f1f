/*
 * Works out the vertical layout of a cell and paints what lies under its content. The
 * strike-through lines and the text origin both start from `padding_for`, so they line up. A
 * delegate has to call `paint_background` before drawing its own content, or the selection fill
 * covers it.
 */
#include "lw/qt/delegates/abstract_item_delegate.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace lw {

double padding_for(int cell_height, int line_height) {
    if (line_height == 0)
        return 0.0;
    return (cell_height % line_height) / 2.0;
}

double get_padding(const QStyleOptionViewItem& option) {
    return padding_for(option.rect.height(), option.fontMetrics.height());
}

QList<int> crossout_line_ys(int cell_height, int line_height) {
    // Avoids a division by zero while the padding stays 0: a cell 35 high then gets lines at 5, 15
    // and 25.
    const int lh = line_height == 0 ? 10 : line_height;
    const int lines = static_cast<int>(double(cell_height) / lh);
    const double padding = padding_for(cell_height, line_height);
    QList<int> ys;
    // A cell 35 high with lines of 16 holds 2 of them with padding 1.5, so 9.5 and 25.5 become 9
    // and 25.
    for (int i = 0; i < lines; ++i)
        ys.append(static_cast<int>(lh * (i + 0.5) + padding));
    return ys;
}

QPoint text_origin(const QStyleOptionViewItem& option) {
    return {option.rect.left(), static_cast<int>(option.rect.top() + get_padding(option))};
}

AbstractItemDelegate::AbstractItemDelegate(QObject* parent, const QString& theme,
                                           const QString& selection_color,
                                           const QString& crossout_color)
    : QItemDelegate(parent), _theme(theme),
      _selection_brush(QColor::fromString(selection_color), Qt::SolidPattern),
      _crossout_pen(QColor::fromString(crossout_color)) {}

void AbstractItemDelegate::paint_background(QPainter* painter, const QStyleOptionViewItem& option,
                                            bool is_sealed) const {
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, _selection_brush);
    if (is_sealed) {
        painter->setPen(_crossout_pen);
        // Moves the origin to the cell's corner, since the ys count from its top; `restore` undoes
        // it.
        painter->translate(option.rect.topLeft());
        for (int y : crossout_line_ys(option.rect.height(), option.fontMetrics.height()))
            painter->drawLine(0, y, option.rect.width(), y);
    }
    painter->restore();
}

} // namespace lw
