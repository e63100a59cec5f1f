/*
 * Connects a fixed-size widget to the renderer that draws its dial. The constructor takes the
 * starting colours from the palette, fixes the size and then builds a renderer, which paints as
 * the widget's event filter. New values go to the renderer, are painted at once and are then
 * stored; changed colours go through `_init_timer_display`. A flavour that is not recognised falls
 * back to the minimal dial with a warning.
 */
#include "lw/qt/render/timer_widget.h"

#include "lw/core/base/log.h"
#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QSizePolicy>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.render.timer_widget"));
    return logger;
}

const QString CLASSIC = QStringLiteral("classic");
const QString MINIMAL = QStringLiteral("minimal");

} // namespace

QString timer_flavor(const QString& stored) {
    if (stored == CLASSIC || stored == MINIMAL)
        return stored;
    log().warning(QStringLiteral("Unknown timer flavor \"%1\", showing the minimal dial instead")
                      .arg(stored));
    return MINIMAL;
}

TimerWidget::TimerWidget(QWidget* parent, const QString& name, const QString& flavor,
                         QWidget* center_button, int display_size)
    : QWidget(parent) {
    setObjectName(name);
    // Both colours must be set before `_init_renderer` runs below, because it hands them to the
    // new renderer.
    _bg_color = palette().color(QPalette::Base);
    _fg_color = palette().color(QPalette::Text);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    setSizePolicy(policy);
    setMinimumSize(display_size, display_size);
    setMaximumSize(display_size, display_size);
    setBaseSize(0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("inner_") + name + QStringLiteral("_layout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (center_button)
        layout->addWidget(center_button);
    _init_renderer(flavor);
}

void TimerWidget::_init_renderer(const QString& flavor) {
    // Null on the constructor's call, so there is no filter to detach yet.
    if (_timer_display)
        removeEventFilter(_timer_display);
    if (timer_flavor(flavor) == CLASSIC)
        _timer_display = new ClassicTimerRenderer(this, _bg_color, _fg_color, true, false);
    else
        _timer_display = new MinimalTimerRenderer(this, _bg_color, _fg_color, true, false);
    installEventFilter(_timer_display);
    _timer_display->setObjectName(QStringLiteral("TimerWidgetRenderer"));
}

void TimerWidget::set_fg_color(const QColor& color) {
    if (color == _fg_color)
        return;
    _fg_color = color;
    _init_timer_display();
}

void TimerWidget::set_bg_color(const QColor& color) {
    if (color == _bg_color)
        return;
    _bg_color = color;
    _init_timer_display();
}

void TimerWidget::_init_timer_display() {
    if (_timer_display)
        _timer_display->set_colors(_bg_color, _fg_color);
}

void TimerWidget::reset() {
    _timer_display->reset();
    _timer_display->repaint();
}

void TimerWidget::set_values(double my_value, double my_max, std::optional<double> team_value,
                             std::optional<double> team_max, const QString& mode) {
    _timer_display->set_values(my_value, my_max, team_value, team_max, mode);
    _timer_display->repaint();
    // The new object is complete before the assignment, so `mode` may refer to the string inside
    // `_last_values` itself, as when a caller passes `get_last_values()` back in.
    _last_values = TimerValues{my_value, my_max, team_value, team_max, mode};
}

void TimerWidget::set_values(const TimerValues& values) {
    set_values(values.my_value, values.my_max, values.team_value, values.team_max, values.mode);
}

void TimerWidget::mousePressEvent(QMouseEvent* event) {
    // QWidget's default double-click handler also calls this method, with the type
    // MouseButtonDblClick; the check keeps that second press from emitting `clicked` again.
    if (event->type() == QEvent::MouseButtonPress)
        Q_EMIT clicked(event->position().toPoint());
}

} // namespace lw
