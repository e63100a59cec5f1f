#include "lw/qt/adapters/info_overlay.h"

#include "lw/core/base/text.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/info_overlay_content.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace lw {
namespace {

InfoOverlayFn& installed() {
    static InfoOverlayFn fn;
    return fn;
}

// Two slots, so that a hint and the tour's bubble never take each other's place: a bubble that
// closes empties only the slot that holds it, and a newer bubble in the slot stays known.
QPointer<InfoOverlay>& tutorial_slot() {
    static QPointer<InfoOverlay> current;
    return current;
}

QPointer<InfoOverlay>& hint_slot() {
    static QPointer<InfoOverlay> current;
    return current;
}

int& step_counter() {
    static int step = 0;
    return step;
}

/// Half of `n`, an exact half going to the even neighbour (so 5 / 2 is 2, 7 / 2 is 4).
int half(int n) {
    return int(text::round_half_even(n / 2.0));
}

QLabel* arrow_label(QWidget* bubble, const QString& path) {
    auto* label = new QLabel(bubble);
    label->setPixmap(QPixmap(path));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString tutorial_icon(const QString& name) {
    return QStringLiteral(":/icons/tutorial-") + name + QStringLiteral(".png");
}

// A bubble is a tool-tip window, which the window system keeps above every other window, a box
// included: while a modal window (a box, a dialog) shows, the bubbles step aside, hidden but not
// closed, and come back once no modal window is left.
QList<QPointer<InfoOverlay>>& stepped_aside() {
    static QList<QPointer<InfoOverlay>> bubbles;
    return bubbles;
}

void step_aside() {
    for (QPointer<InfoOverlay>* slot : {&tutorial_slot(), &hint_slot()}) {
        if (InfoOverlay* bubble = slot->data(); bubble && bubble->isVisible()) {
            bubble->hide();
            stepped_aside().append(bubble);
        }
    }
}

void come_back() {
    if (QApplication::activeModalWidget())
        return;
    const QList<QPointer<InfoOverlay>> bubbles = std::exchange(stepped_aside(), {});
    for (const QPointer<InfoOverlay>& bubble : bubbles)
        if (bubble)
            bubble->show();
}

class ModalWatch final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        const auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || window->windowModality() == Qt::NonModal)
            return false;
        if (type == QEvent::Show)
            step_aside();
        else
            // Once the window has left the modal windows.
            QTimer::singleShot(0, this, [] { run_guarded([] { come_back(); }); });
        return false;
    }
};

// Shows a new bubble, or, while a modal window shows, keeps it until that window has gone.
void show_bubble(InfoOverlay* bubble) {
    static QPointer<ModalWatch> watch;
    if (!watch && qApp) {
        watch = new ModalWatch(qApp);
        qApp->installEventFilter(watch);
    }
    if (QApplication::activeModalWidget())
        stepped_aside().append(bubble);
    else
        bubble->show();
}

void show_real_info_overlay(QWidget* parent, const QString& text, QPoint absolute_position,
                            const QString& icon, int duration, std::function<void()> on_close) {
    auto* bubble = new InfoOverlay(parent, text, absolute_position,
                                   icon.isEmpty() ? std::nullopt : std::optional<QString>(icon),
                                   duration, 0.8, std::nullopt, std::move(on_close));
    hint_slot() = bubble;
    show_bubble(bubble);
}

} // namespace

QPoint overlay_top_left(QPoint at, QSize size, OverlayArrow arrow) {
    const int left = at.x() - half(size.width());
    switch (arrow) {
    case OverlayArrow::None:
        return {left, at.y() - half(size.height())};
    case OverlayArrow::Down:
        return {left, at.y() - size.height()};
    case OverlayArrow::Up:
        break;
    }
    return {left, at.y()};
}

void show_info_overlay(QWidget* parent, const QString& text, QPoint absolute_position,
                       const QString& icon, int duration, std::function<void()> on_close) {
    if (const InfoOverlayFn& fn = installed())
        fn(parent, text, absolute_position, icon, duration, std::move(on_close));
    else
        show_real_info_overlay(parent, text, absolute_position, icon, duration,
                               std::move(on_close));
}

InfoOverlayFn set_info_overlay(InfoOverlayFn fn) {
    return std::exchange(installed(), std::move(fn));
}

void show_tutorial_overlay(QWidget* parent, const std::optional<QString>& text,
                           std::optional<QPoint> pos, const QString& icon,
                           std::function<void()> on_close, std::function<void()> on_skip,
                           OverlayArrow arrow, bool is_last) {
    if (!text || !pos)
        return;
    if (const QPointer<InfoOverlay> current = tutorial_slot()) {
        if (current->isVisible() && current->get_text() == *text)
            return;
        current->close();
    }
    if (const QPointer<InfoOverlay> hint = hint_slot(); hint && hint->isVisible())
        hint->close();
    auto* bubble = new InfoOverlay(parent, *text, *pos, tutorial_icon(icon), 0, 1, std::nullopt,
                                   std::move(on_close), {}, std::move(on_skip), arrow, is_last);
    tutorial_slot() = bubble;
    show_bubble(bubble);
}

void show_tutorial(QWidget* parent, TutorialSteps get_step, std::optional<int> width, bool first,
                   OverlayArrow arrow) {
    if (first)
        step_counter() = 0;
    const int step = ++step_counter();
    const std::optional<TutorialStep> found = get_step(step);
    if (!found)
        return;
    const auto& [text, point, icon] = *found;
    if (!text || !point)
        return;
    // Closing the bubble, in any way, shows the next step from the counter as it stands then.
    auto next = [parent, get_step, width, arrow] {
        show_tutorial(parent, get_step, width, false, arrow);
    };
    std::function<void()> back;
    if (step > 1)
        back = [parent, get_step, width, arrow] {
            step_counter() -= 2;
            show_tutorial(parent, get_step, width, false, arrow);
        };
    auto* bubble = new InfoOverlay(parent, *text, *point, tutorial_icon(icon), 0, 1, width,
                                   std::move(next), std::move(back), {}, arrow, false);
    tutorial_slot() = bubble;
    show_bubble(bubble);
}

InfoOverlay* current_tutorial_overlay() {
    return tutorial_slot().data();
}

InfoOverlay* current_info_overlay() {
    return hint_slot().data();
}

int tutorial_step() {
    return step_counter();
}

} // namespace lw

// --- InfoOverlay ------------------------------------------------------------------------------

InfoOverlay::InfoOverlay(QWidget* parent, const QString& text, QPoint absolute_position,
                         const std::optional<QString>& icon, int duration, double font_scale,
                         std::optional<int> width, std::function<void()> on_close,
                         std::function<void()> on_prev, std::function<void()> on_skip,
                         lw::OverlayArrow arrow, bool is_last)
    : QFrame(parent), _text(text), _on_close(std::move(on_close)) {
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    if (arrow == lw::OverlayArrow::None)
        setAttribute(Qt::WA_StyledBackground);
    if (parent)
        parent->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    if (arrow == lw::OverlayArrow::Up) {
        layout->addWidget(lw::arrow_label(this, QStringLiteral(":/icons/triangle-up.svg")));
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // The delay counts from construction; the first timeout closes the bubble, which stops it.
    _timer = new QTimer(this);
    if (duration > 0) {
        _timer->setInterval(duration * 1000);
        connect(_timer, &QTimer::timeout, this, [this] { lw::run_guarded([this] { close(); }); });
        _timer->start();
    }

    layout->addWidget(new InfoOverlayContent(this, text, icon, font_scale, std::move(on_prev),
                                             std::move(on_skip), is_last));
    if (arrow == lw::OverlayArrow::Down) {
        layout->addWidget(lw::arrow_label(this, QStringLiteral(":/icons/triangle-down.svg")));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    if (width) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFixedWidth(*width);
    }

    // Placed once: not clamped to the screen, not placed again when the size changes.
    adjustSize();
    move(lw::overlay_top_left(absolute_position, size(), arrow));
}

bool InfoOverlay::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Move) {
        const auto* moved = static_cast<QMoveEvent*>(event);
        move(pos() + moved->pos() - moved->oldPos());
    }
    return false;
}

void InfoOverlay::mousePressEvent(QMouseEvent*) {
    lw::run_guarded([this] { close(); });
}

void InfoOverlay::close() {
    if (QWidget* parent = parentWidget())
        parent->removeEventFilter(this);
    _timer->stop();
    // Closed while a box shows: it does not come back.
    lw::stepped_aside().removeAll(this);
    QFrame::close();
    // Kept while `on_close` runs: it may show the next bubble, which then takes the slot.
    const QPointer<InfoOverlay> self = this;
    if (const std::function<void()> on_close = _on_close)
        on_close();
    if (!self)
        return;
    for (QPointer<InfoOverlay>* slot : {&lw::tutorial_slot(), &lw::hint_slot()})
        if (slot->data() == this)
            slot->clear();
}
