/*
 * Draws the timer as a stopwatch outline with a crown and a side button, and inside it a hand,
 * three clock hands or a triangle, depending on the mode. All positions come from one geometry
 * computed afresh for each paint, and hands are given as fractions of a full turn. The outline
 * takes its colour from mode and background, while the hands of running modes use the foreground
 * colour.
 */
#include "lw/qt/render/minimal_timer_renderer.h"

#include "lw/core/timer/abstract_timer_display.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace lw {
namespace {

constexpr double TURN = 2 * std::numbers::pi;

/// The floor remainder: never negative for a positive divisor.
double floor_mod(double value, double divisor) {
    // fmod keeps the sign of the dividend: for -15 and 60 it gives -15, which becomes 45.
    const double r = std::fmod(value, divisor);
    return r < 0 ? r + divisor : r;
}

// value() is the HSV value, the largest of the three channels, so a pure blue background counts as
// light.
bool is_dark(const QColor& bg) {
    return bg.value() < 128;
}

QLineF turned(const QLineF& line, const QPoint& center, double phi) {
    return {rotate_point(line.x1(), line.y1(), center.x(), center.y(), phi),
            rotate_point(line.x2(), line.y2(), center.x(), center.y(), phi)};
}

} // namespace

// Lays everything out from the width alone, with the crown measured from the painter's origin, so
// it expects a square rectangle at (0, 0). Example: width 100 gives thickness 10, shift 5, radius
// 40 and hand length 38. The centre moves down from 49 to 54 to make room for the crown, and the
// outline then spans 9 to 99 vertically.
MinimalTimerRenderer::Geometry MinimalTimerRenderer::geometry(const QRect& rect) {
    Geometry g;
    g.size = rect.width();
    g.th = 0.1 * g.size;
    g.shift = g.th / 2;
    g.radius = (g.size - 2 * g.shift - g.th) / 2;
    g.hand_length = g.radius - 2;
    const QPoint c = rect.center();
    g.center = QPoint(c.x(), int(c.y() + g.shift));
    const double cx = g.center.x();
    const double cy = g.center.y();
    g.crown_bar = QLineF(0.8 * cx, g.th / 4, 1.2 * cx, g.th / 4);
    g.crown_stem = QLineF(cx, g.th / 4 + 1, cx, 2 * g.shift);
    // The side button is the crown turned by 45 degrees clockwise about the dial's centre, so
    // changes to the crown carry over to it.
    g.button_bar = turned(g.crown_bar, g.center, std::numbers::pi / 4);
    g.button_stem = turned(g.crown_stem, g.center, std::numbers::pi / 4);
    const double tip = 0.666 * g.hand_length;
    g.ready_triangle = QPolygonF(
        {QPointF(0.8 * cx, cy - tip), QPointF(cx + tip, cy), QPointF(0.8 * cx, cy + tip)});
    return g;
}

// The cosine is subtracted because y grows downwards: turn 0 points up, and 0.25 points right.
QLineF MinimalTimerRenderer::hand(const QPoint& center, double length, double turn) {
    return {QPointF(center), QPointF(center.x() + length * std::sin(TURN * turn),
                                     center.y() - length * std::cos(TURN * turn))};
}

// A maximum of 0 gives a hand with both ends at the centre instead of a division by zero.
// Otherwise the share is the turn: 15 of 60 points to three o'clock.
QLineF MinimalTimerRenderer::share_hand(const Geometry& g, double value, double max_value) {
    if (max_value == 0)
        return {QPointF(g.center), QPointF(g.center)};
    return hand(g.center, g.hand_length, value / max_value);
}

// Second, minute and hour hand, in the order that the widths in paint() rely on. Each moves
// smoothly, as fractions are kept: 5415 seconds give turns of 0.25, about 0.504 and about 0.125.
std::array<QLineF, 3> MinimalTimerRenderer::clock_hands(const Geometry& g, double seconds) {
    return {hand(g.center, g.hand_length, floor_mod(seconds, 60) / 60),
            hand(g.center, 0.75 * g.hand_length, floor_mod(seconds / 60, 60) / 60),
            hand(g.center, 0.5 * g.hand_length, floor_mod(seconds / 60 / 60, 12) / 12)};
}

// Thin style uses the foreground colour whatever the mode. The last return covers idle and unknown
// modes.
QColor MinimalTimerRenderer::dial_color(const QString& mode, const QColor& bg, const QColor& fg,
                                        bool thin) {
    if (thin)
        return fg;
    const bool dark = is_dark(bg);
    if (mode == timer_mode::WORKING || mode == timer_mode::TRACKING)
        return QColor(dark ? "#e06666" : "#cc0000");
    if (mode == timer_mode::RESTING || mode == timer_mode::LONG_RESTING)
        return QColor(dark ? "#6d9eeb" : "#3c78d8");
    if (mode == timer_mode::READY)
        return QColor(dark ? "#00e000" : "#006400");
    return QColor(dark ? "#ffffff" : "#000000");
}

// Repeats the colour pair that dial_color uses for the ready mode; change both together to keep
// the triangle and the outline alike.
QColor MinimalTimerRenderer::next_color(const QColor& bg, const QColor& fg, bool thin) {
    if (thin)
        return fg;
    return QColor(is_dark(bg) ? "#00e000" : "#006400");
}

QPen MinimalTimerRenderer::_dial_pen(double th) const {
    return QPen(QBrush(dial_color(get_mode(), _bg_color, _fg_color, _thin)), th, Qt::SolidLine,
                Qt::RoundCap);
}

QBrush MinimalTimerRenderer::_next_brush() const {
    return QBrush(next_color(_bg_color, _fg_color, _thin));
}

QPen MinimalTimerRenderer::_hand_pen(double th) const {
    return QPen(QBrush(_fg_color), th, Qt::SolidLine, Qt::RoundCap);
}

void MinimalTimerRenderer::paint(QPainter& painter, const QRect& rect) {
    const Geometry g = geometry(rect);
    painter.setRenderHint(QPainter::Antialiasing);

    // The outline comes before any brush is set here, so the dial is not filled by this function's
    // own triangle brush.
    painter.setPen(_dial_pen(g.th));
    painter.drawEllipse(QPointF(g.center), g.radius, g.radius);
    painter.setPen(_dial_pen(g.th / 2));
    painter.drawLine(g.crown_bar);
    painter.drawLine(g.crown_stem);
    painter.drawLine(g.button_bar);
    painter.drawLine(g.button_stem);

    if (_mode == timer_mode::READY) {
        // Without a pen the triangle is pure fill and keeps its exact size.
        painter.setPen(Qt::NoPen);
        painter.setBrush(_next_brush());
        painter.drawPolygon(g.ready_triangle);
    } else if (_mode == timer_mode::TRACKING || _mode == timer_mode::LONG_RESTING) {
        const std::array<QLineF, 3> hands = clock_hands(g, _my_value);
        // Matched to the hands by index, from the thin second hand to the thick hour hand: with a
        // thickness of 12 these are 2, 3 and 6.
        const std::array<double, 3> widths{g.th / 6, g.th / 4, g.th / 2};
        for (std::size_t i = 0; i < hands.size(); ++i) {
            painter.setPen(_hand_pen(widths[i]));
            painter.drawLine(hands[i]);
        }
    } else if (_mode != timer_mode::WORKING && _mode != timer_mode::RESTING) {
        // Idle and every unknown mode: the upright hand, in the outline's half-thickness pen.
        painter.drawLine(hand(g.center, g.hand_length, 0));
    } else {
        // Only working and resting get here; their hand shows the share of my_max.
        painter.setPen(_hand_pen(g.th / 2));
        painter.drawLine(share_hand(g, _my_value, _my_max));
    }
    painter.end();
}

} // namespace lw
