#include "lw/qt/backlog_views/flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace lw {

namespace {

/// Takes a widget out of its parent, hidden for good: a widget added while its parent was
/// shown has a queued show pending (QLayout shows it later), which would otherwise show it as
/// a window of its own, at the screen's corner, until it is deleted.
void detach(QWidget* widget) {
    widget->setParent(nullptr);
    widget->hide();
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    _item_list.append(item);
}

int FlowLayout::count() const {
    return int(_item_list.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    if (index < 0 || index >= _item_list.size())
        return nullptr;
    return _item_list.at(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _item_list.size())
        return nullptr;
    return _item_list.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return _do_layout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _do_layout(rect, false);
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _item_list)
        size = size.expandedTo(item->minimumSize());
    const int top = contentsMargins().top();
    return size + QSize(2 * top, 2 * top);
}

void FlowLayout::removeWidget(QWidget* widget) {
    for (qsizetype i = 0; i < _item_list.size(); ++i) {
        QLayoutItem* item = _item_list.at(i);
        if (item->widget() != widget)
            continue;
        // Detaching the widget invalidates the layout, which forgets its geometry: the pass
        // places the rest within the geometry the layout had.
        const QRect current = geometry();
        _item_list.removeAt(i);
        delete item;
        detach(widget);
        setGeometry(current);
        return;
    }
}

QList<QWidget*> FlowLayout::take_widgets() {
    QList<QWidget*> out = widgets();
    // Emptied first: a detached widget's ChildRemoved then finds no item to look through.
    const QList<QLayoutItem*> items = std::exchange(_item_list, {});
    qDeleteAll(items);
    for (QWidget* widget : out)
        if (widget)
            detach(widget);
    invalidate();
    return out;
}

QList<QWidget*> FlowLayout::widgets() const {
    QList<QWidget*> out;
    out.reserve(_item_list.size());
    for (const QLayoutItem* item : _item_list)
        out.append(item->widget());
    return out;
}

int FlowLayout::_do_layout(const QRect& rect, bool test_only) const {
    int x = rect.x();
    int y = rect.y();
    int line_height = 0;
    const int layout_spacing = spacing();
    for (QLayoutItem* item : _item_list) {
        // Only widget items reach this layout (it is filled through addWidget).
        const QStyle* style = item->widget() ? item->widget()->style() : nullptr;
        const int style_x = style ? style->layoutSpacing(QSizePolicy::PushButton,
                                                         QSizePolicy::PushButton, Qt::Horizontal)
                                  : 0;
        const int style_y = style ? style->layoutSpacing(QSizePolicy::PushButton,
                                                         QSizePolicy::PushButton, Qt::Vertical)
                                  : 0;
        const int space_x = layout_spacing + style_x;
        const int space_y = layout_spacing + style_y;
        const QSize hint = item->sizeHint();
        int next_x = x + hint.width() + space_x;
        if (next_x - space_x > rect.right() && line_height > 0) {
            x = rect.x();
            y = y + line_height + space_y;
            next_x = x + hint.width() + space_x;
            line_height = 0;
        }
        if (!test_only)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = next_x;
        line_height = std::max(line_height, hint.height());
    }
    return y + line_height - rect.y();
}

} // namespace lw
