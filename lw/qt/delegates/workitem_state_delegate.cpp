/*
 * Paints a cell by the kind of its row: a marker over the shared background for work items, a bold
 * name for categories, nothing for the rest. `paint` takes its geometry from
 * `unplanned_marker_rect` and its markup from `category_header_html`, neither of which needs a
 * painter. The marker's drawing is loaded once in the constructor and reused for each cell.
 */
#include "lw/qt/delegates/workitem_state_delegate.h"

#include "lw/core/base/text.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include <QPainter>
#include <QStaticText>
#include <QStyleOptionViewItem>
#include <QSvgRenderer>
#include <QTextOption>

namespace lw {

QRect unplanned_marker_rect(const QRect& cell, double padding, int line_height) {
    const int p = static_cast<int>(padding);
    // Both side edges move by -2, so the width stays. A cell at (10, 20), 30 wide and 35 high,
    // with padding 1.5 and lines of 16 gives (8, 21), 30 wide and 16 high.
    QRect rect = cell.adjusted(-2, p, -2, -p);
    rect.setHeight(line_height);
    return rect;
}

QString category_header_html(const QString& name, const QString& text_color) {
    // The name must be escaped: `paint` shows the result as rich text, where a "<" could open a
    // tag.
    return QStringLiteral("<span style=\"color: ") + text_color + QStringLiteral(";\"><strong>") +
           text::escape_html(name) + QStringLiteral("</strong></span>");
}

// The base class is built first, so `_theme` is already set when `marker_path` reads it.
WorkitemStateDelegate::WorkitemStateDelegate(QObject* parent, const QString& theme,
                                             const QString& text_color,
                                             const QString& selection_color,
                                             const QString& crossout_color)
    : AbstractItemDelegate(parent, theme, selection_color, crossout_color),
      _svg_renderer(new QSvgRenderer(marker_path(), this)), _text_color(text_color) {
    _svg_renderer->setAspectRatioMode(Qt::KeepAspectRatio);
}

QString WorkitemStateDelegate::marker_path() const {
    return QStringLiteral(":/icons/") + _theme + QStringLiteral("/24x24/workitem-unplanned.svg");
}

void WorkitemStateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QString kind = index.data(KIND_ROLE).toString();
    if (kind == kinds::PLANNED) {
        const auto workitem = object_of<Workitem>(index);
        if (!workitem)
            return;
        painter->save();
        paint_background(painter, option, workitem->is_sealed());
        if (!workitem->is_planned())
            _svg_renderer->render(painter, unplanned_marker_rect(option.rect, get_padding(option),
                                                                 option.fontMetrics.height()));
        painter->restore();
    } else if (kind == kinds::CATEGORY) {
        painter->save();
        QStaticText text(
            category_header_html(index.data(CATEGORY_NAME_ROLE).toString(), _text_color));
        text.setTextFormat(Qt::RichText);
        text.setTextOption(QTextOption(Qt::AlignLeft));
        // Wraps at the width of the option's rectangle, so the header spans the row only if the
        // view passes a row-wide one.
        text.setTextWidth(option.rect.width());
        painter->drawStaticText(text_origin(option), text);
        painter->restore();
    }
}

} // namespace lw
