/*
 * Draws the timer as a coloured pie in a ring with dots on its rim. The static functions turn a
 * rectangle, mode and values into plain numbers, and the drawing steps consume them. paint() fixes
 * the order: clip out the hole, draw the pie and dots, then reset the clip and outline the hole.
 * The clip has to be in place before each of these steps, since the shapes drawn also cover the
 * hole.
 */
#include "lw/qt/render/classic_timer_renderer.h"

#include "lw/core/timer/abstract_timer_display.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <numbers>

namespace lw {
namespace {

// MARGIN and DIAL belong together: DIAL is 1 less a margin on both sides, and THICKNESS is a share
// of the dial, not of the whole rectangle.
constexpr double MARGIN = 0.05;
constexpr double DIAL = 0.9;
constexpr double THICKNESS = 0.3;
// QPainter counts angles in sixteenths of a degree: 360 * 16 = 5760 and 90 * 16 = 1440. Zero lies
// at three o'clock and positive angles run anticlockwise, so a quarter turn is twelve o'clock.
constexpr int FULL_TURN = 5760;
constexpr int QUARTER_TURN = 1440;
constexpr int PEN_WIDTH = 2;

bool is_running_mode(const QString& mode) {
    return mode == timer_mode::WORKING || mode == timer_mode::RESTING ||
           mode == timer_mode::LONG_RESTING || mode == timer_mode::TRACKING;
}

} // namespace

// Example: a 100 by 100 rectangle at (0, 0) gives a dial at (5, 5) of size 90, a ring 27 thick and
// a hole at (32, 32) of size 36.
ClassicTimerRenderer::Geometry ClassicTimerRenderer::geometry(const QRect& rect, bool small) {
    const double rw = rect.width();
    const double rh = rect.height();
    Geometry g;
    g.my_width = rw * DIAL * THICKNESS;
    g.my_height = rh * DIAL * THICKNESS;
    g.my_rect = QRectF(rect.left() + rw * MARGIN, rect.top() + rh * MARGIN,
                       rect.width() - 2 * rw * MARGIN, rect.height() - 2 * rh * MARGIN);
    if (!small)
        g.hole_rect =
            QRectF(g.my_rect.left() + g.my_width, g.my_rect.top() + g.my_height,
                   g.my_rect.width() - 2 * g.my_width, g.my_rect.height() - 2 * g.my_height);
    return g;
}

// The start is the clockwise end of the sector, because a positive span runs anticlockwise back to
// twelve. Example: 15 of 60 gives hue 30, start 5760 (three o'clock) and span 1440, the quarter
// between twelve and three; inverted, the hue is 90.
ClassicTimerRenderer::Sector ClassicTimerRenderer::sector(double value, double max_value,
                                                          bool invert_colors) {
    const int hue_from = invert_colors ? 120 : 0;
    const int hue_to = invert_colors ? 0 : 120;
    // Avoids a division by zero; a value of 0 then gives an empty span.
    if (max_value == 0)
        max_value = 1;
    return {int((hue_to - hue_from) * value / max_value + hue_from),
            int(FULL_TURN * (1.0 - value / max_value) + QUARTER_TURN),
            int(FULL_TURN * value / max_value)};
}

// The two open-ended modes ignore my_max and show the minutes within the hour. Example: 5400
// seconds are 90 minutes, the remainder is 30, and the result is half a dial with hue 60. Other
// modes need a positive maximum, or only the dots and the outline of the hole are drawn.
std::optional<ClassicTimerRenderer::Sector>
ClassicTimerRenderer::sector_for(const QString& mode, double my_value, double my_max) {
    if (mode == timer_mode::TRACKING || mode == timer_mode::LONG_RESTING) {
        // Python's modulo: the remainder takes the divisor's sign.
        double minutes = std::fmod(my_value / 60, 60.0);
        if (minutes < 0)
            minutes += 60.0;
        return sector(minutes, 60, true);
    }
    if (my_max > 0)
        return sector(my_value, my_max);
    return std::nullopt;
}

QList<QPointF> ClassicTimerRenderer::points(const QRectF& my_rect) {
    const QPointF center = my_rect.center();
    const double radius = my_rect.width() / 2.0;
    QList<QPointF> out;
    for (int hour = 0; hour < 12; ++hour) {
        const double theta = hour * std::numbers::pi / 6;
        out.append(
            QPointF(center.x() + radius * std::sin(theta), center.y() + radius * std::cos(theta)));
    }
    return out;
}

// Replaces the previous clip instead of narrowing it. The shift widens the hole's radii: a hole 36
// wide has radius 18, and 19 with a shift of 1.
void ClassicTimerRenderer::clip(QPainter& painter, const std::optional<QRectF>& rect,
                                const QRect& entire, double shift) const {
    QPainterPath full;
    full.addRect(entire);
    if (rect) {
        QPainterPath hole;
        hole.addEllipse(rect->center(), rect->width() / 2 + shift, rect->height() / 2 + shift);
        full = full.subtracted(hole);
    }
    painter.setClipPath(full);
}

// The ellipse is also filled with whatever brush the painter holds, which is the sector's colour
// after draw_sector. The clip set just before keeps that fill, and the inner half of the 3 wide
// line, out of the hole.
void ClassicTimerRenderer::clear_pie_outline(QPainter& painter, const QRectF& rect) const {
    QPen pen_border(_fg_color);
    pen_border.setWidthF(3);
    painter.setPen(pen_border);
    painter.drawEllipse(rect);
}

void ClassicTimerRenderer::draw_sector(QPainter& painter, const QRectF& my_rect,
                                       const Sector& s) const {
    painter.setPen(QPen(_fg_color, PEN_WIDTH));
    painter.setBrush(QColor::fromHsl(s.hue, 255, 128));
    painter.drawPie(my_rect, s.start, s.span);
}

void ClassicTimerRenderer::draw_points(QPainter& painter, const QRectF& my_rect) const {
    painter.setPen(QPen(_fg_color, PEN_WIDTH));
    for (const QPointF& point : points(my_rect))
        painter.drawPoint(point);
}

// Modes without a picture leave the rectangle untouched but still end the painter, so a caller
// cannot go on drawing with it in either case.
void ClassicTimerRenderer::paint(QPainter& painter, const QRect& rect) {
    if (!is_running_mode(get_mode())) {
        painter.end();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(rect, _small);
    // drawPie fills right to the centre; this clip is what makes the pie a ring.
    if (g.hole_rect)
        clip(painter, g.hole_rect, rect, 1);
    if (const std::optional<Sector> s = sector_for(get_mode(), _my_value, _my_max))
        draw_sector(painter, g.my_rect, *s);
    draw_points(painter, g.my_rect);
    if (g.hole_rect) {
        clip(painter, g.hole_rect, rect, 0);
        clear_pie_outline(painter, *g.hole_rect);
    }
    painter.end();
}

} // namespace lw
