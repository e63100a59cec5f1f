#pragma once

#include "lw/core/timer/abstract_timer_display.h"
#include "lw/qt/focus/header_background.h"
#include "lw/qt/focus/reason_question.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QToolButton;

namespace lw {

class AbstractApplication;
class AbstractSettings;
class Actions;
class EventSourceHolder;
class PomodoroTimer;
class TimerWidget;

/// The pane's fixed height in pixels.
inline constexpr int DISPLAY_HEIGHT = 80;

/// The focus pane: the strip at the top of the main window (and the whole focus window) that
/// shows what the timer does: a header (the timer state), a subtext (the work item or a short
/// message), the dial and, in the "classic" flavour, the buttons of the six focus actions; the
/// "minimal" flavour shows a hint and opens the actions' menu from the dial. It follows the
/// timer and the source as a timer display, paints its own background (a picture, a gradient
/// or a border line), lets the user drag its window, and switches focus mode on a double click.
///
/// A read-only pane (the configuration wizard's previews) leaves the shared actions and focus
/// mode alone and never continues a series by itself.
///
/// The focus actions act on the pane bound to the "focus" domain of the registry, and void and
/// interruption on the current user's running pomodoro only.
class FocusWidget : public QWidget, public AbstractTimerDisplay {
    Q_OBJECT

public:
    /// `application`, `actions` and `settings` outlive the pane; `timer` may be null (a
    /// preview). `ask_reason` opens the reason question of void and interruption (the
    /// desktop's `ask_reason`); nothing has a default, so that no caller forgets one.
    FocusWidget(QWidget* parent, AbstractApplication* application,
                std::shared_ptr<PomodoroTimer> timer,
                std::shared_ptr<EventSourceHolder> source_holder,
                std::shared_ptr<AbstractSettings> settings, Actions* actions, const QString& flavor,
                bool readonly, AskReason ask_reason);

    /// Registers the six focus actions; once, before any pane exists.
    static void define_actions(Actions& actions);

    /// Rebuilds the flavour part for "classic" or anything else as "minimal", keeping the dial's
    /// last values.
    void set_flavor(const QString& flavor);
    /// Shows the two texts, puts the focus actions into their idle state, resets the dial.
    void reset(const QString& text = QStringLiteral("Idle"),
               const QString& subtext = QStringLiteral("It's time for the next Pomodoro."));
    /// Gives the header the application's current header font.
    void update_fonts();
    /// Reloads the picture when the kind is "image", and repaints.
    void eye_candy();

    void tick(const std::shared_ptr<Pomodoro>& pomodoro, const QString& state_text, double my_value,
              double my_max, const QString& mode) override;
    void mode_changed(const QString& old_mode, const QString& new_mode) override;
    QString display_name() const override { return objectName(); }

    TimerWidget* timer_widget() const { return _timer_widget; }
    QLabel* hint_label() const { return _hint_label; }
    const QColor& border_color() const { return _border_color; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// Ends the pane's own subscriptions (settings, fonts) when it is killed.
    void _on_kill() override;

private:
    using Added = std::variant<QWidget*, QSpacerItem*>;

    // Actions
    void _void_pomodoro();
    void _interruption();
    void _finish_tracking();
    void _next_pomodoro();
    void _complete_item();
    void _mute_audio(bool state);
    QToolButton* _create_button(const QString& name, QWidget* parent = nullptr);
    void _update_mute_action_state(std::optional<QString> play_alarm = std::nullopt,
                                   std::optional<QString> play_rest = std::nullopt,
                                   std::optional<QString> play_tick = std::nullopt);
    QAction* _action(const QString& id) const;
    /// The holder's current source; a LookupError when there is none.
    SourcePtr _source() const;
    /// The current user's running work item, when the source may be read and one runs.
    std::shared_ptr<Workitem> _running_workitem() const;
    void _ask(const ReasonQuestion& question, std::function<void(const ReasonAnswer&)> ok);

    // Modes
    void _timer_clicked(QPoint pos);
    void _continue_series();

    // Layout and background
    QLabel* _initialize_hint_label();
    void _apply_size_policy();
    void _update_colors();
    void _on_setting_changed(const Params& params);
    void _on_fonts_changed(const Params& params);
    void _paint_background(QPainter& painter);
    Handler _handler(const QString& name, void (FocusWidget::*method)(const Params&));

    std::shared_ptr<AbstractSettings> _settings;
    Actions* _actions;
    AbstractApplication* _application;
    AskReason _ask_reason;
    QPixmap _pixmap;
    ScaledPictureCache _scaled_pixmap;
    QSet<QString> _reported_gradients;
    std::optional<QPoint> _moving_around;
    QLabel* _hint_label = nullptr;
    QColor _border_color;
    TimerWidget* _timer_widget = nullptr;
    QList<Added> _added;
    bool _readonly;
    QHBoxLayout* _focus_layout;
    QLabel* _header_text;
    QLabel* _header_subtext;
};

} // namespace lw
