#include "lw/qt/delegates/workitem_text_delegate.h"

#include "lw/core/base/text.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include <QPainter>
#include <QStaticText>
#include <QStyleOptionViewItem>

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
    return title_html(workitem.get_name(), workitem.is_sealed(), is_placeholder, _text_color);
}

QString WorkitemTextDelegate::cell_html(const QModelIndex& index) const {
    const auto workitem = object_of<Workitem>(index);
    if (!workitem)
        return {};
    return title_html(index.data(Qt::DisplayRole).toString(), workitem->is_sealed(),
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
    QStaticText text(cell_html(index));
    text.setTextFormat(Qt::RichText);
    text.setTextWidth(option.rect.width());
    painter->drawStaticText(text_origin(option), text);
    painter->restore();
}

QSize WorkitemTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + 8);
    return size;
}

} // namespace lw
