#pragma once

#include "lw/qt/delegates/abstract_item_delegate.h"

#include <QRect>
#include <QString>

class QSvgRenderer;

namespace lw {

/// Where the unplanned marker of a cell goes: the cell shifted 2 px to the left, its top
/// moved down and its bottom up by the padding (whole pixels, a half dropped), then cut to one
/// text line of `line_height`.
QRect unplanned_marker_rect(const QRect& cell, double padding, int line_height);

/// The markup of a category header: the escaped name in bold, in the text colour.
QString category_header_html(const QString& name, const QString& text_color);

/// Paints column 0 of the work-item list: in a work-item row the selection fill, the
/// strike-through of a sealed work item and, for an unplanned one, the unplanned marker one
/// text line high; in a category header row the category's name in bold across the row. The
/// drop placeholder row stays blank.
class WorkitemStateDelegate : public AbstractItemDelegate {
    Q_OBJECT
public:
    explicit WorkitemStateDelegate(QObject* parent = nullptr,
                                   const QString& theme = QStringLiteral("mixed"),
                                   const QString& text_color = QStringLiteral("#000"),
                                   const QString& selection_color = QStringLiteral("#555"),
                                   const QString& crossout_color = QStringLiteral("#777"));

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    /// ":/icons/<theme>/24x24/workitem-unplanned.svg".
    QString marker_path() const;
    const QSvgRenderer& renderer() const { return *_svg_renderer; }
    const QString& text_color() const { return _text_color; }

private:
    QSvgRenderer* _svg_renderer;
    QString _text_color;
};

} // namespace lw
