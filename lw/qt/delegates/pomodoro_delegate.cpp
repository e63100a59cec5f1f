/*
 * Paints a work item's pomodoros as a row of SVG symbols, or a tracker's text. `paint` filters the
 * cell by kind, draws the shared background and hands the work item to `pomodoro_symbols`, which
 * computes keys and rectangles and touches no painter. Each key is then looked up among the
 * renderers that the constructor loaded, so the keys handed out and the keys loaded must agree.
 */
#include "lw/qt/delegates/pomodoro_delegate.h"

#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include <QPainter>
#include <QStaticText>
#include <QStyleOptionViewItem>
#include <QSvgRenderer>

namespace lw {

QString pomodoro_image_key(const Pomodoro& pomodoro) {
    const bool planned = pomodoro.is_planned();
    if (pomodoro.is_running())
        return planned ? POMODORO_RUNNING_PLANNED : POMODORO_RUNNING_UNPLANNED;
    if (pomodoro.is_finished())
        return planned ? POMODORO_FINISHED_PLANNED : POMODORO_FINISHED_UNPLANNED;
    return planned ? POMODORO_NEW_PLANNED : POMODORO_NEW_UNPLANNED;
}

QList<PomodoroSymbol> pomodoro_symbols(const Workitem& workitem, const QRect& cell,
                                       int symbol_height, int line_height) {
    const double text_padding = padding_for(cell.height(), line_height);
    // The first line's box includes the padding above and below it. With a cell 35 high and lines
    // of 16, the padding is 1.5 and the box 19, so a symbol of 16 starts 1.5 below the cell's top
    // and one of 24 starts 2.5 above it.
    const double one_line_height = line_height + 2 * text_padding;
    const double top = cell.top() + (one_line_height - symbol_height) / 2;
    const double tick_width = symbol_height / 4.0;
    double left = cell.left();
    QList<PomodoroSymbol> out;
    for (const auto& pomodoro : workitem.values()) {
        out.append(
            {pomodoro_image_key(*pomodoro), QRectF(left, top, symbol_height, symbol_height)});
        left += symbol_height;
        // Ticks push the following pomodoros right: with symbols of 16 and two ticks of 4, the
        // next one starts 24 further on.
        for (qsizetype i = 0; i < pomodoro->size(); ++i) {
            out.append({POMODORO_VOIDED, QRectF(left, top, tick_width, symbol_height)});
            left += tick_width;
        }
    }
    return out;
}

PomodoroDelegate::PomodoroDelegate(QObject* parent, const QString& theme,
                                   const QString& selection_color, const QString& crossout_color,
                                   bool display_tags)
    : AbstractItemDelegate(parent, theme, selection_color, crossout_color),
      _display_tags(display_tags) {
    // `paint` dereferences the looked-up renderer without a test, so a key that `pomodoro_symbols`
    // can return has to be in this list.
    for (const QString& key : {POMODORO_VOIDED, POMODORO_NEW_PLANNED, POMODORO_FINISHED_PLANNED,
                               POMODORO_RUNNING_PLANNED, POMODORO_NEW_UNPLANNED,
                               POMODORO_FINISHED_UNPLANNED, POMODORO_RUNNING_UNPLANNED})
        _svg_renderer.insert(key, _get_renderer(key));
}

QString PomodoroDelegate::image_path(const QString& name) const {
    return QStringLiteral(":/icons/") + _theme + QStringLiteral("/24x24/pomodoro-") + name +
           QStringLiteral(".svg");
}

QSvgRenderer* PomodoroDelegate::_get_renderer(const QString& name) {
    // The delegate is the parent and deletes the renderer; the hash only borrows it.
    auto* renderer = new QSvgRenderer(image_path(name), this);
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    return renderer;
}

void PomodoroDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (index.data(KIND_ROLE).toString() != kinds::POMODORO)
        return;
    const auto workitem = object_of<Workitem>(index);
    if (!workitem)
        return;
    painter->save();
    const QRect space = option.rect;
    paint_background(painter, option, _display_tags && workitem->is_sealed());
    if (workitem->is_tracker()) {
        QStaticText text(index.data(Qt::DisplayRole).toString());
        // Narrowed by the 4 px inset, so that the text wraps at the cell's right edge.
        text.setTextWidth(space.width() - 4);
        painter->drawStaticText(QPoint(space.left() + 4, text_origin(option).y()), text);
    } else {
        const int height = index.data(Qt::SizeHintRole).toSize().height();
        for (const PomodoroSymbol& symbol :
             pomodoro_symbols(*workitem, space, height, option.fontMetrics.height()))
            _svg_renderer.value(symbol.key)->render(painter, symbol.rect);
    }
    painter->restore();
}

} // namespace lw
