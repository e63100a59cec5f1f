#pragma once

#include "lw/qt/render/abstract_timer_renderer.h"

#include <QLineF>
#include <QPoint>
#include <QPolygonF>

#include <array>

class QBrush;
class QPen;

namespace lw {

/// The default dial: the outline of a stopwatch (ring, crown, side button) with one hand for the
/// share of a running pomodoro or rest, a three-hand clock for tracking and long breaks, a play
/// triangle when the next pomodoro is ready, and an upright hand otherwise. With `thin` every
/// stroke takes the foreground colour; without it the outline takes a colour by mode, chosen
/// against the brightness of the background. `small` changes nothing.
class MinimalTimerRenderer : public AbstractTimerRenderer {
    Q_OBJECT

public:
    /// Everything the drawing derives from the rectangle. The dial is laid out for a square
    /// whose top-left corner is the painter's origin: the crown's height and its x positions are
    /// measured from the origin.
    struct Geometry {
        double size;        ///< the rectangle's width
        double th;          ///< stroke thickness, a tenth of the size
        double shift;       ///< how far the ring sits below the centre, for the crown
        double radius;      ///< of the ring's centre line
        double hand_length; ///< of the longest hand, two pixels inside the ring
        QPoint center;      ///< the rectangle's integer centre, moved down by `shift`
        QLineF crown_bar;
        QLineF crown_stem;
        QLineF button_bar; ///< the crown bar turned a quarter of a half turn clockwise
        QLineF button_stem;
        QPolygonF ready_triangle;
    };

    MinimalTimerRenderer(QWidget* parent, std::optional<QColor> bg_color,
                         std::optional<QColor> fg_color, bool thin = false, bool small = false)
        : AbstractTimerRenderer(parent, bg_color, fg_color, thin, small) {}

    void paint(QPainter& painter, const QRect& rect) override;
    bool has_idle_display() const override { return true; }
    bool has_next_display() const override { return true; }

    static Geometry geometry(const QRect& rect);
    /// A hand from the centre, `length` long, turned clockwise from twelve o'clock by the
    /// fraction `turn` of a full turn.
    static QLineF hand(const QPoint& center, double length, double turn);
    /// The hand of a running pomodoro or rest: `value` of `max_value` as a share of the turn;
    /// a zero maximum gives a hand of length 0.
    static QLineF share_hand(const Geometry& g, double value, double max_value);
    /// The second, minute and hour hands for `seconds` elapsed, in drawing order.
    static std::array<QLineF, 3> clock_hands(const Geometry& g, double seconds);
    /// The outline colour for `mode` (the foreground colour when thin).
    static QColor dial_color(const QString& mode, const QColor& bg, const QColor& fg, bool thin);
    /// The colour of the ready triangle.
    static QColor next_color(const QColor& bg, const QColor& fg, bool thin);

private:
    QPen _dial_pen(double th) const;
    QBrush _next_brush() const;
    QPen _hand_pen(double th) const;
};

} // namespace lw
