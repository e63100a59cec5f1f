#pragma once

// The table of a Markdown summary as Qt's reader makes it, which the window shows.

#include <QList>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace lw::test {

/// The cells of the first table of `document`, row by row; nothing when it holds no table.
inline QList<QStringList> table_cells(const QTextDocument& document) {
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        const auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QList<QStringList> rows;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList row;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                row << cursor.selectedText();
            }
            rows << row;
        }
        return rows;
    }
    return {};
}

} // namespace lw::test
