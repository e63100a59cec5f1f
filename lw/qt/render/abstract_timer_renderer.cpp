/*
 * Holds the state of a timer dial and decides when it is painted, leaving the drawing to
 * subclasses. Values are stored first and shown by a separate repaint. With a widget, that repaint
 * raises a Paint event, which comes back through the event filter and ends in paint(); without
 * one, paint() is called directly on the caller's painter.
 */
#include "lw/qt/render/abstract_timer_renderer.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/class_name.h"
#include "lw/core/timer/abstract_timer_display.h"

#include <QDebug>
#include <QEvent>
#include <QPaintEvent> // the debug text of events
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.render.abstract_timer_renderer"));
    return logger;
}

// Hands the parent through unchanged so that the check can sit in the QObject initialiser, ahead
// of the members that dereference both optionals.
QWidget* require_colors(QWidget* parent, const std::optional<QColor>& bg,
                        const std::optional<QColor>& fg) {
    if (!bg || !fg)
        throw ValueError(QStringLiteral("Renderer needs to know the colors"));
    return parent;
}

} // namespace

// Example: (10, 0) turned about (0, 0) by pi/2 gives (0, 10), from three o'clock to six o'clock on
// the screen.
QPointF rotate_point(double x, double y, double cx, double cy, double phi) {
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    return {cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c};
}

// The colours are checked before the QObject joins its parent, so a refused renderer never
// shows up among the widget's children.
AbstractTimerRenderer::AbstractTimerRenderer(QWidget* parent, std::optional<QColor> bg_color,
                                             std::optional<QColor> fg_color, bool thin, bool small)
    : QObject(require_colors(parent, bg_color, fg_color)), _widget(parent), _bg_color(*bg_color),
      _fg_color(*fg_color), _thin(thin), _small(small) {
    // _mode has no initialiser of its own; this gives it the idle value.
    reset();
}

void AbstractTimerRenderer::set_colors(const QColor& bg_color, const QColor& fg_color) {
    _bg_color = bg_color;
    _fg_color = fg_color;
    // Called without painter and rectangle, so a renderer without a widget only stores the colours
    // and its host must repaint.
    repaint();
}

void AbstractTimerRenderer::reset() {
    _my_value = 0;
    _my_max = 0;
    _team_value.reset();
    _team_max.reset();
    _mode = timer_mode::IDLE;
}

void AbstractTimerRenderer::set_values(double my_value, double my_max,
                                       std::optional<double> team_value,
                                       std::optional<double> team_max, const QString& mode) {
    _my_value = my_value;
    _my_max = my_max;
    _team_value = team_value;
    _team_max = team_max;
    _mode = mode;
}

bool AbstractTimerRenderer::eventFilter(QObject* watched, QEvent* event) {
    if (!_widget) {
        QString event_text;
        QDebug(&event_text) << event;
        log().error(QStringLiteral("Cannot filter events like %1 on a %2")
                        .arg(event_text, meta_class_name(*metaObject())));
        return false;
    }
    if (watched != _widget || event->type() != QEvent::Paint)
        return false;
    QPainter painter(_widget);
    paint(painter, _widget->contentsRect());
    // Consuming the event keeps the widget's own paintEvent from running, so the dial is all that
    // is drawn for it.
    return true;
}

void AbstractTimerRenderer::repaint(QPainter* painter, const QRect* rect) {
    if (_widget) {
        // Reaches paint() only by way of eventFilter, so the filter must be installed on the
        // widget for the dial to appear.
        _widget->repaint();
        return;
    }
    if (painter && rect)
        paint(*painter, *rect);
}

} // namespace lw
