#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

class QMouseEvent;

namespace lw {

class AbstractTimerRenderer;

/// The five values that a dial shows; the team pair is always absent in this program.
struct TimerValues {
    double my_value = 0;
    double my_max = 0;
    std::optional<double> team_value;
    std::optional<double> team_max;
    QString mode;

    bool operator==(const TimerValues&) const = default;
};

/// The dial flavour to build for a stored `Application.focus_flavor`: "classic" stays
/// "classic", everything else is "minimal". A value that is neither logs one warning; the
/// stored value is left as it is.
QString timer_flavor(const QString& stored);

/// The dial on the screen: a fixed-size square that paints nothing itself. Its renderer (of the
/// flavour given at construction, installed as the widget's event filter) paints it; the widget
/// forwards values and colours, remembers the last values for a replacement dial, and reports
/// mouse presses through `clicked`. It may hold one child laid over the dial (`center_button`).
/// The style sheet sets the colours through the `fg_color` and `bg_color` properties.
class TimerWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fg_color READ fg_color WRITE set_fg_color)
    Q_PROPERTY(QColor bg_color READ bg_color WRITE set_bg_color)

public:
    TimerWidget(QWidget* parent, const QString& name, const QString& flavor,
                QWidget* center_button = nullptr, int display_size = 63);

    QColor fg_color() const { return _fg_color; }
    QColor bg_color() const { return _bg_color; }
    /// Recolour and repaint at once; a colour equal to the current one does nothing.
    void set_fg_color(const QColor& color);
    void set_bg_color(const QColor& color);

    /// Blanks the dial (mode "idle"); the last values stay remembered.
    void reset();
    /// Shows the values at once and remembers them.
    void set_values(double my_value, double my_max, std::optional<double> team_value,
                    std::optional<double> team_max, const QString& mode);
    void set_values(const TimerValues& values);
    /// The values of the last `set_values`, none before the first.
    const std::optional<TimerValues>& get_last_values() const { return _last_values; }

    AbstractTimerRenderer* renderer() const { return _timer_display; }

Q_SIGNALS:
    /// A press of any mouse button on the dial, in the widget's coordinates.
    void clicked(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _init_renderer(const QString& flavor);
    void _init_timer_display();

    AbstractTimerRenderer* _timer_display = nullptr;
    QColor _bg_color;
    QColor _fg_color;
    std::optional<TimerValues> _last_values;
};

} // namespace lw
