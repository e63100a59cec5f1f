/*
 * Builds the inside of a bubble: one row with the optional image and the text, then a skip row and
 * a Back row when their callbacks are given. The widget starts without a parent and is adopted
 * when the bubble adds it to its own layout. Clicks run the callbacks through the guarded runner,
 * so a throwing callback is reported and doesn't reach Qt's event loop.
 */
#include "lw/qt/adapters/info_overlay_content.h"

#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/info_overlay.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace {

/// `font` with its point size times `factor`, cut toward zero. A font sized in pixels (point
/// size -1) or one scaled below a point keeps its size, as Qt would ignore the new one anyway.
QFont scaled(QFont font, double factor) {
    // For a font sized in pixels, -1 * 0.8 is -0.8, which is cut to 0 and fails the test below.
    const int points = int(font.pointSize() * factor);
    if (points >= 1)
        font.setPointSize(points);
    return font;
}

} // namespace

InfoOverlayContent::InfoOverlayContent(InfoOverlay* bubble, const QString& text,
                                       const std::optional<QString>& icon, double font_scale,
                                       std::function<void()> on_prev, std::function<void()> on_skip,
                                       bool is_last)
    : QWidget(nullptr) {
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(12, 12, 12, 12);
    main_layout->setSpacing(6);
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);

    auto* top_layout = new QHBoxLayout();
    top_layout->setSpacing(6);
    main_layout->addLayout(top_layout);
    if (icon) {
        auto* icon_label = new QLabel(this);
        icon_label->setPixmap(QPixmap(*icon));
        // A short icon stays level with the first line of a long text.
        icon_label->setAlignment(Qt::AlignTop);
        top_layout->addWidget(icon_label);
    }
    auto* main_label = new QLabel(this);
    main_label->setObjectName(QStringLiteral("overlay_text"));
    main_label->setText(text);
    main_label->setWordWrap(true);
    main_label->setFont(scaled(main_label->font(), font_scale));
    top_layout->addWidget(main_label);
    // Takes the spare width, so that image and text stay at the left.
    top_layout->addStretch();

    if (on_skip) {
        auto* skip_row = new QHBoxLayout();
        skip_row->setContentsMargins(0, 8, 0, 0);
        main_layout->addLayout(skip_row);
        auto* skip_button = new QPushButton(
            is_last ? QStringLiteral(" Finish ") : QStringLiteral(" Skip tutorial "), this);
        skip_button->setObjectName(QStringLiteral("skip_button"));
        // `on_skip` may destroy the bubble; the pointer is then null and the close is left out.
        // Otherwise `close()` runs the bubble's `on_close` after `on_skip`.
        const QPointer<InfoOverlay> closing = bubble;
        connect(skip_button, &QPushButton::clicked, this, [on_skip = std::move(on_skip), closing] {
            // The bubble closes even when skipping failed.
            lw::run_guarded(on_skip);
            if (closing)
                lw::run_guarded([&] { closing->close(); });
        });
        skip_row->addStretch();
        skip_row->addWidget(skip_button);
    }

    if (on_prev) {
        auto* back_row = new QHBoxLayout();
        back_row->setContentsMargins(8, 0, 8, 8);
        back_row->setSpacing(2);
        main_layout->addLayout(back_row);
        // The text is rich text, so the "<" before the link has to be escaped.
        auto* prev_button = new QLabel(QStringLiteral("&lt; <a href=\"#\">Back</a>"), this);
        prev_button->setObjectName(QStringLiteral("prev_button"));
        // Unlike skip, this does not close the bubble. In `show_tutorial` at step 3, the callback
        // lowers the counter to 1 and the next call raises it to 2.
        connect(prev_button, &QLabel::linkActivated, this,
                [on_prev = std::move(on_prev)] { lw::run_guarded(on_prev); });
        prev_button->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Starts from the font already scaled: 9 points at 0.8 give 7 for the text, then 5 here.
        prev_button->setFont(scaled(main_label->font(), 0.8));
        back_row->addWidget(prev_button);
        back_row->addStretch();
    }
}
