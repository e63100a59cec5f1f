#include "lw/qt/delegates/shown_text.h"

#include "lw/core/base/text.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <limits>

namespace lw {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

/// The lines of the document's first paragraph, laid out at its text width.
int line_count(QTextDocument& document) {
    document.size(); // lays the document out
    const QTextLayout* layout = document.firstBlock().layout();
    return layout ? layout->lineCount() : 0;
}

} // namespace

QString shown_excerpt(const QString& text, qsizetype length) {
    // A code point takes at most two units: a text this short is shown whole.
    if (text.size() <= length)
        return text;
    const QString head = text::left_code_points(text, length);
    return head.size() == text.size() ? text : head + kEllipsis;
}

void elide_to_lines(QTextDocument& document, int lines) {
    if (lines <= 0 || line_count(document) <= lines)
        return;
    const QTextBlock block = document.firstBlock();
    const QTextLine last = block.layout()->lineAt(lines - 1);
    const int start = block.position() + last.textStart();
    int end = start + last.textLength();
    // Cut after the last whole line, then shorten that line until the ellipsis fits on it:
    // by one character, two, four... so that a long word costs few passes.
    for (int step = 0;; step = step == 0 ? 1 : 2 * step) {
        end = std::max(start, end - step);
        QTextCursor cursor(&document);
        cursor.setPosition(end);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.insertText(kEllipsis);
        if (end == start || line_count(document) <= lines)
            return;
    }
}

QString NameDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.userType() == QMetaType::QString)
        return QStyledItemDelegate::displayText(shown_excerpt(value.toString()), locale);
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget* NameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    take_any_length(editor);
    return editor;
}

void take_any_length(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
}

} // namespace lw
