#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

class QEvent;
class QPainter;
class QRect;
class QWidget;

namespace lw {

/// The point (`x`, `y`) turned about (`cx`, `cy`) by `phi` radians; with Qt's downward y axis a
/// positive angle turns clockwise on the screen.
QPointF rotate_point(double x, double y, double cx, double cy, double phi);

/// Base of the timer dials: holds the two colours, the two style flags and the values and mode
/// that the dial shows, and paints them into a rectangle of a painter (`paint`, in the
/// subclasses). A renderer made with a widget is that widget's child and, once the widget has
/// installed it as its event filter, paints it on each of its Paint events; a renderer without a
/// widget paints when its host calls `repaint(painter, rect)` (the tray icon's pixmap).
///
/// `paint` ends the painter as its last step, whatever it draws. GUI thread only.
class AbstractTimerRenderer : public QObject {
    Q_OBJECT

public:
    /// Both colours are required: a missing one is a ValueError "Renderer needs to know the
    /// colors", and no renderer is made. `parent` is the widget to paint, or null.
    AbstractTimerRenderer(QWidget* parent, std::optional<QColor> bg_color,
                          std::optional<QColor> fg_color, bool thin = false, bool small = false);

    /// Stores both colours and repaints at once.
    void set_colors(const QColor& bg_color, const QColor& fg_color);
    /// Back to no values and mode "idle"; paints nothing.
    void reset();
    /// Stores the five values as given, unchecked; paints nothing (call `repaint` next).
    void set_values(double my_value, double my_max, std::optional<double> team_value,
                    std::optional<double> team_max, const QString& mode);

    /// Draws the dial into `rect` and ends the painter.
    virtual void paint(QPainter& painter, const QRect& rect) = 0;
    /// Whether the dial has a picture for "idle", and for "ready".
    virtual bool has_idle_display() const = 0;
    virtual bool has_next_display() const = 0;

    /// Paints the own widget on its Paint events, which it consumes; lets everything else pass.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// With a widget: repaints it synchronously (the arguments are ignored). Without one: paints
    /// at once with the caller's painter and rectangle; without a painter it does nothing.
    void repaint(QPainter* painter = nullptr, const QRect* rect = nullptr);

    const QString& get_mode() const { return _mode; }
    double my_value() const { return _my_value; }
    double my_max() const { return _my_max; }
    std::optional<double> team_value() const { return _team_value; }
    std::optional<double> team_max() const { return _team_max; }
    const QColor& bg_color() const { return _bg_color; }
    const QColor& fg_color() const { return _fg_color; }

protected:
    QWidget* const _widget;
    QColor _bg_color;
    QColor _fg_color;
    const bool _thin;
    const bool _small;
    double _my_value = 0;
    double _my_max = 0;
    std::optional<double> _team_value;
    std::optional<double> _team_max;
    QString _mode;
};

} // namespace lw
