#include "lw/qt/delegates/workitem_text_delegate.h"

#include "lw/core/base/text.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include "lw/qt/delegates/shown_text.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <QTextOption>

#include <algorithm>

namespace lw {

QString title_html(const QString& name, bool is_sealed, bool is_placeholder,
                   const QString& text_color) {
    // The tags are found with the pattern the work items use, so each bold word is a tag.
    QString text = text::escape_html(name);
    text.replace(TAG_REGEX, QStringLiteral("<b>\\1</b>"));
    return QStringLiteral("<span style=\"color: ") +
           (is_placeholder ? QStringLiteral("gray") : text_color) +
           QStringLiteral("; text-decoration: ") +
           (is_sealed ? QStringLiteral("line-through") : QStringLiteral("none")) +
           QStringLiteral("; \">") + text + QStringLiteral("</span>");
}

WorkitemTextDelegate::WorkitemTextDelegate(QObject* parent, const QString& theme,
                                           const QString& text_color,
                                           const QString& selection_color,
                                           const QString& crossout_color)
    : AbstractItemDelegate(parent, theme, selection_color, crossout_color),
      _text_color(text_color) {}

QString WorkitemTextDelegate::_format_html(const Workitem& workitem, bool is_placeholder) const {
    return title_html(shown_excerpt(workitem.get_name()), workitem.is_sealed(), is_placeholder,
                      _text_color);
}

QString WorkitemTextDelegate::cell_html(const QModelIndex& index) const {
    const auto workitem = object_of<Workitem>(index);
    if (!workitem)
        return {};
    return title_html(shown_excerpt(index.data(Qt::DisplayRole).toString()), workitem->is_sealed(),
                      index.data(KIND_ROLE).toString() == kinds::DROP, _text_color);
}

void WorkitemTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QString kind = index.data(KIND_ROLE).toString();
    if (kind == kinds::STUB)
        return;
    const auto workitem = object_of<Workitem>(index);
    if (!workitem)
        return;
    painter->save();
    paint_background(painter, option, workitem->is_sealed());
    // At most kShownLines lines of the title, the last ending in "…" when more follows.
    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(painter->font());
    // A word wider than the cell (a long name without blanks) breaks rather than runs past it.
    QTextOption wrapping(Qt::AlignLeft);
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setDefaultTextOption(wrapping);
    text.setHtml(cell_html(index));
    text.setTextWidth(option.rect.width());
    elide_to_lines(text, kShownLines);
    painter->translate(text_origin(option));
    text.drawContents(painter);
    painter->restore();
}

QSize WorkitemTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // As the plain item delegate measures the cell's text, wrapped at the cell's width, but of
    // the part of the name that is shown, and at most kShownLines lines high.
    const QVariant size_role = index.data(Qt::SizeHintRole);
    if (size_role.isValid())
        return size_role.toSize() + QSize(0, 8);
    const QFont font = index.data(Qt::FontRole).value<QFont>().resolve(option.font);
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    const bool wrap = option.features & QStyleOptionViewItem::WrapText && option.rect.isValid();
    const qreal width = wrap ? option.rect.width() - 2 * margin : QWIDGETSIZE_MAX;
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString text = shown_excerpt(name);
    // A title that fills every line it may have (in the narrowest characters, had it room for
    // all of them) is that many lines high: nothing to lay out. Thousands of long titles are
    // measured at once.
    const QFontMetricsF metrics(font);
    const qreal narrowest = std::min({metrics.horizontalAdvance(u' '),
                                      metrics.horizontalAdvance(u'i'),
                                      metrics.horizontalAdvance(u'.')});
    if (wrap && narrowest > 0 && name.size() * narrowest > kShownLines * width)
        return {qCeil(width) + 4 * margin,
                qCeil(kShownLines * (metrics.ascent() + metrics.descent())) + 8};
    QTextLayout layout(QString(text).replace(u'\n', QChar::LineSeparator), font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (int lines = 0; lines < kShownLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // The plain delegate pads the text's width by two margins on each side.
    return {qCeil(widest) + 4 * margin, qCeil(height) + 8};
}

QWidget* WorkitemTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QItemDelegate::createEditor(parent, option, index);
    take_any_length(editor);
    return editor;
}

} // namespace lw
