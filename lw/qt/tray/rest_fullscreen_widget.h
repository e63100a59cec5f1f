#pragma once

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/timer/abstract_timer_display.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lw {

class AbstractApplication;
class EventSourceHolder;
class PomodoroTimer;
class TimerWidget;

/// The rest screen: while a rest runs it takes the whole primary screen, above every other
/// window, with a large dial, the state text, the hint "Click to dismiss" and the button "Do not
/// show this screen again". It comes up on entering "resting" or "long-resting" while
/// `Application.full_screen_notifications` is "True", and goes on the end of the rest, a left or
/// right press, Escape, the setting turning "False" and its button (which turns it "False").
///
/// A screen that the user dismissed stays away for the rest of that rest, also when the data
/// is read again (a reload replays the rest and enters its mode anew). The screen never covers
/// a modal window, whose box it would hide while that box blocks every click on the screen:
/// a rest that begins while one is open, or a modal window that opens over the screen, makes
/// it wait until no modal window is left, and it comes up then if the rest still runs.
///
/// The widget is built once and always has one owner window: a holder window that is never
/// shown, or, while the screen is shown, a new rest window made for that showing. The holder is a
/// window child of the given parent, so the screen lives as long as the parent (or until
/// `kill`). A rest window that goes while a box of its own is open (one that code opened over
/// the active window) is hidden at once and deleted once the box is gone. GUI thread only.
class RestFullscreenWidget : public QWidget, public AbstractTimerDisplay {
    Q_OBJECT

public:
    /// Distance in pixels between the button and the right and bottom edges.
    static constexpr int CORNER_MARGIN = 32;

    /// `application` and `settings` outlive the screen. Shows nothing.
    RestFullscreenWidget(QWidget* parent, AbstractApplication* application,
                         std::shared_ptr<PomodoroTimer> timer,
                         std::shared_ptr<EventSourceHolder> source_holder,
                         std::shared_ptr<AbstractSettings> settings,
                         const QString& flavor = QStringLiteral("minimal"));
    ~RestFullscreenWidget() override;

    /// Rebuilds the dial for the flavour ("classic" gets a centre button; anything else is
    /// "minimal"), showing what the old dial showed.
    void set_flavor(const QString& flavor);
    /// Gives the header label the application's current header font.
    void update_fonts();

    void tick(const std::shared_ptr<Pomodoro>& pomodoro, const QString& state_text, double my_value,
              double my_max, const QString& mode) override;
    void mode_changed(const QString& old_mode, const QString& new_mode) override;
    QString display_name() const override { return objectName(); }

    /// The rest window while the screen is shown, else null.
    QMainWindow* rest_window() const;
    TimerWidget* timer_widget() const { return _timer_widget; }

protected:
    /// Watches, while a rest wants the screen, for modal windows that come and go.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Ends the screen when it is killed: its own subscriptions end, it hides, and the holder
    /// window, with the widget, is released later.
    void _on_kill() override;

private:
    void _show();
    /// Hides the screen for good: until the next entry into a rest mode.
    void _hide();
    /// Closes the rest window, if one is shown, and nothing else.
    void _close_window();
    /// The user's dismissal: hides the screen for the rest of this rest.
    void _dismiss();
    /// Shows the screen for the running rest unless the user dismissed it, or waits while a
    /// modal window is open.
    void _show_for_rest();
    /// After modal windows came or went: steps aside for one, or comes back once none is left.
    void _check_modal_windows();
    void _watch_modal_windows(bool on);
    /// Names the running rest: its work item and its pomodoro's start of work, which a reload
    /// gives back as they were.
    QString _rest_key() const;
    void _disable_rest_screen();
    void _on_setting_changed(const Params& params);
    void _on_fonts_changed(const Params& params);

    std::shared_ptr<AbstractSettings> _settings;
    AbstractApplication* _application;
    /// A window that tells the screen when it goes, before it releases its children.
    class OwnerWindow;

    OwnerWindow* _window = nullptr;
    QLabel* _header_text = nullptr;
    QLabel* _hint_text = nullptr;
    TimerWidget* _timer_widget = nullptr;
    QList<QWidget*> _added;
    QPushButton* _do_not_show_again_button = nullptr;
    OwnerWindow* _prevent_deletion = nullptr;
    QVBoxLayout* _layout = nullptr;
    /// The rest that the user dismissed the screen for (empty when none).
    QString _dismissed_rest;
    /// A rest wants the screen, but a modal window is open.
    bool _waiting_for_modal = false;
    bool _watching_modal_windows = false;
    bool _check_queued = false;
};

} // namespace lw
