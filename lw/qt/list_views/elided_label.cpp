#include "lw/qt/list_views/elided_label.h"

#include "lw/core/base/text.h"

#include <QFontMetrics>

namespace lw {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // The text is a path of group names: shown as typed, never read as markup.
    setTextFormat(Qt::PlainText);
    setText(QString());
}

void ElidedLabel::setText(const QString& text) {
    _text = text;
    setToolTip(text::as_rich_text(text));
    _update();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _update();
}

void ElidedLabel::_update() {
    const QFontMetrics metrics(font());
    QLabel::setText(metrics.elidedText(_text, Qt::ElideRight, available_width(width())));
}

} // namespace lw
