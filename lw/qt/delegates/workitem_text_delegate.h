#pragma once

#include "lw/qt/delegates/abstract_item_delegate.h"

#include <QString>

#include <memory>

namespace lw {

class Workitem;

/// The markup of a work item's title: the name escaped, every #tag in bold without its "#",
/// in "gray" in the drop placeholder row and in the text colour elsewhere, struck through when
/// the work item is sealed.
QString title_html(const QString& name, bool is_sealed, bool is_placeholder,
                   const QString& text_color);

/// Paints column 1 of the work-item list, the titles, as rich text (`title_html`) over the
/// selection fill and the strike-through of a sealed work item, wrapped at the cell's width,
/// of a long name only its first `kShownLines` lines, the last ending in "…" (`shown_text.h`);
/// each title cell is 8 px taller than the plain item delegate makes it. The cells of a
/// category header row stay blank.
class WorkitemTextDelegate : public AbstractItemDelegate {
    Q_OBJECT
public:
    explicit WorkitemTextDelegate(QObject* parent = nullptr,
                                  const QString& theme = QStringLiteral("mixed"),
                                  const QString& text_color = QStringLiteral("#000"),
                                  const QString& selection_color = QStringLiteral("#555"),
                                  const QString& crossout_color = QStringLiteral("#777"));

    QString _format_html(const Workitem& workitem, bool is_placeholder) const;
    /// What `paint` draws for a title cell: the markup of the name that the cell shows, which
    /// is the stored name (after a rename that the data file refused, the work item in memory
    /// may hold the refused one), struck through when the cell's work item is sealed.
    QString cell_html(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    /// At most `kShownLines` lines of `shown_excerpt` of the name, wrapped at the cell's width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// The plain editor, holding the whole name however long.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    const QString& text_color() const { return _text_color; }

private:
    QString _text_color;
};

} // namespace lw
