#pragma once

#include <QLabel>
#include <QString>

namespace lw {

/// A label for texts that may be longer than its room: it shows as much of the text as fits
/// into its width less 30 pixels, cut at the right with an ellipsis, and carries the whole text
/// in its tooltip. Both show the text as plain text. The shown text is recomputed on `setText` and
/// on every resize only.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    /// Keeps `text`, makes it the tooltip and shows its elided form. Hides QLabel::setText,
    /// whose `text()` gives the shown text.
    void setText(const QString& text);

    /// The room the text is elided into: the whole width less 30 pixels.
    static int available_width(int label_width) { return label_width - 30; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _update();

    QString _text;
};

} // namespace lw
