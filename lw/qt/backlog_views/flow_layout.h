#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

namespace lw {

/// Places its widgets left to right in the order they were added and starts a new line below
/// whenever the next one would reach the right edge, so the height it needs follows the width
/// it gets. Every widget keeps exactly its size hint. The gap after a widget is the layout's
/// spacing plus its style's push-button spacing; margins are left to the rectangle's owner (only
/// the minimum size counts the top margin, twice). It keeps nothing but its items.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    /// Deletes the items; the widgets stay alive.
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    /// The item at `index`, which passes to the caller; null (and no change) out of range.
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    /// Takes the first item that holds `widget` out, deletes the item, detaches the widget
    /// (null parent, so hidden; the caller owns it now) and places the rest again at once.
    /// Nothing happens when no item holds it. Hides QLayout::removeWidget: call it on the
    /// FlowLayout.
    void removeWidget(QWidget* widget);
    /// Takes every item out at once: deletes the items and detaches their widgets (null parent,
    /// hidden for good), which it returns in order; the caller owns them now. No widget is placed
    /// again on the way, so emptying a layout of n widgets costs n, not n * n.
    QList<QWidget*> take_widgets();
    /// The widgets of the items, in order.
    QList<QWidget*> widgets() const;

    /// One pass over the items in the width of `rect`: returns the height they need from the
    /// top of `rect`, and moves them only when `test_only` is false.
    int _do_layout(const QRect& rect, bool test_only) const;

private:
    QList<QLayoutItem*> _item_list;
};

} // namespace lw
