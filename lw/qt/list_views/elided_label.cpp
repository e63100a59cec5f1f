#include "lw/qt/list_views/elided_label.h"

#include <QFontMetrics>

namespace lw {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setText(QString());
}

void ElidedLabel::setText(const QString& text) {
    _text = text;
    setToolTip(text);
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
