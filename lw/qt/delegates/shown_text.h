#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QTextDocument;

namespace lw {

/// How many lines of a name a row of a list shows at most.
inline constexpr int kShownLines = 3;

/// How much of a name a row of a list lays out and measures, in code points. A name can be
/// megabytes long (an imported title): laid out whole for every row, it froze the list for
/// minutes. The whole name stays in the cell's edit text (the editor) and, up to its own
/// bound, in its tooltip.
inline constexpr qsizetype kShownLength = 400;

/// `text` as a row shows it: unchanged up to `length` code points; a longer one as its first
/// `length` code points followed by "…". Costs no more for a longer text.
QString shown_excerpt(const QString& text, qsizetype length = kShownLength);

/// Shortens a laid-out document of one paragraph to its first `lines` lines, its last line
/// ending in "…" in the format of the text before it. Nothing changes when it has no more
/// lines than that.
void elide_to_lines(QTextDocument& document, int lines);

/// The delegate of the lists of names (backlogs, groups, users, work items without tags): the
/// style's own painting, of `shown_excerpt` of the text, and an editor that holds the whole
/// name, however long (a line edit cuts what it is given at 32,767 characters, and the cut
/// name would be saved when the edit ends).
class NameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

/// Lets a line edit made by an item delegate take a name of any length.
void take_any_length(QWidget* editor);

} // namespace lw
