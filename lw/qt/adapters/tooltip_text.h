#pragma once

#include "lw/core/base/text.h"

#include <QString>
#include <QTextDocument>

namespace lw {

/// A tooltip for a text that may hold outside text (a work item's name), for a place that also
/// hands the text on as it stands (a tray icon's tooltip reaches a StatusNotifier host, which
/// shows it as plain text): the text itself while Qt would show it as plain text, the escaped
/// rich text of `text::as_rich_text` only where Qt would read it as markup.
inline QString tooltip_text(const QString& text) {
    return Qt::mightBeRichText(text) ? text::as_rich_text(text) : text;
}

} // namespace lw
