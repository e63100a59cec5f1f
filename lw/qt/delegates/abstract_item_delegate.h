#pragma once

#include <QBrush>
#include <QItemDelegate>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace lw {

/// The vertical padding above the first whole text line of a cell `cell_height` pixels high
/// in a font whose lines are `line_height` high: the height left over by the whole lines that
/// fit, halved, so that the block of whole lines sits centred in the cell. 0 for a line height
/// of 0. It may end in .5; callers use it unrounded.
double padding_for(int cell_height, int line_height);

/// `padding_for` of the cell's height and the option's font.
double get_padding(const QStyleOptionViewItem& option);

/// Where the strike-through lines of a sealed work item's cell lie: one y per whole text line
/// that fits, through the middle of the line, relative to the cell's top and truncated to a
/// whole pixel. A font whose lines are 0 high counts as 10 high.
QList<int> crossout_line_ys(int cell_height, int line_height);

/// The top-left corner of a cell's text: the cell's left edge, and its top moved down by
/// `get_padding`, truncated to a whole pixel.
QPoint text_origin(const QStyleOptionViewItem& option);

/// The base of the painters of the work-item list: the icon theme, the selection fill and the
/// strike-through of sealed work items, which each painter draws first (`paint_background`) and
/// its content over. Delegates only paint: they change no data and keep no state between paint
/// calls.
class AbstractItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    /// Colours in any form that QColor reads ("#555").
    explicit AbstractItemDelegate(QObject* parent = nullptr,
                                  const QString& theme = QStringLiteral("mixed"),
                                  const QString& selection_color = QStringLiteral("#555"),
                                  const QString& crossout_color = QStringLiteral("#777"));

    /// Fills a selected cell with the selection colour, then, when `is_sealed`, draws the
    /// strike-through lines across the cell's whole width. Leaves the painter as it found it.
    void paint_background(QPainter* painter, const QStyleOptionViewItem& option,
                          bool is_sealed) const;

    const QString& theme() const { return _theme; }

protected:
    QString _theme;
    QBrush _selection_brush;
    QPen _crossout_pen;
};

} // namespace lw
