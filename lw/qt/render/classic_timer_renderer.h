#pragma once

#include "lw/qt/render/abstract_timer_renderer.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace lw {

/// The classic dial: a pie sector, green to red, of what is left of the pomodoro or the rest
/// (while tracking or on a long break: how far the current hour has run), inside a ring with a
/// hole and twelve dots on its rim. With `small` (the tray icon) the pie reaches the centre. It
/// draws only in "working", "resting", "long-resting" and "tracking"; it never paints a
/// background, and `thin` and the background colour change nothing.
class ClassicTimerRenderer : public AbstractTimerRenderer {
    Q_OBJECT

public:
    /// The rectangles of one paint.
    struct Geometry {
        QRectF my_rect;   ///< the dial: the rectangle less 5 % of its size on each side
        double my_width;  ///< the ring's thickness across
        double my_height; ///< and down
        std::optional<QRectF> hole_rect; ///< none when small
    };
    /// A sector as `QPainter::drawPie` takes it, angles in sixteenths of a degree.
    struct Sector {
        int hue;
        int start;
        int span;
    };

    ClassicTimerRenderer(QWidget* parent, std::optional<QColor> bg_color,
                         std::optional<QColor> fg_color, bool thin = false, bool small = false)
        : AbstractTimerRenderer(parent, bg_color, fg_color, thin, small) {}

    void paint(QPainter& painter, const QRect& rect) override;
    bool has_idle_display() const override { return false; }
    bool has_next_display() const override { return false; }

    static Geometry geometry(const QRect& rect, bool small);
    /// The sector of `value` out of `max_value` (0 stands for 1), beginning at twelve o'clock
    /// and running clockwise; the hue runs from red (0) to green (120), or back when inverted.
    static Sector sector(double value, double max_value, bool invert_colors = false);
    /// The sector to draw for the mode and values, none when there is none to draw.
    static std::optional<Sector> sector_for(const QString& mode, double my_value, double my_max);
    /// The twelve rim dots, every 30 degrees from straight below the centre.
    static QList<QPointF> points(const QRectF& my_rect);

    void clip(QPainter& painter, const std::optional<QRectF>& rect, const QRect& entire,
              double shift = 0) const;
    void clear_pie_outline(QPainter& painter, const QRectF& rect) const;
    void draw_sector(QPainter& painter, const QRectF& my_rect, const Sector& sector) const;
    void draw_points(QPainter& painter, const QRectF& my_rect) const;
};

} // namespace lw
