#pragma once

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/timer/abstract_timer_display.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QMenu;

namespace lw {

class AbstractTimerRenderer;
class Actions;
class EventSourceHolder;
class PomodoroTimer;

/// Makes a dial painter: (widget or null, background, foreground, thin, small), the arguments of
/// the renderers' constructors.
using RendererClass = std::function<std::unique_ptr<AbstractTimerRenderer>(
    QWidget*, std::optional<QColor>, std::optional<QColor>, bool, bool)>;

/// The renderer class `R` as a `RendererClass`.
template <class R> RendererClass renderer_class() {
    return [](QWidget* parent, std::optional<QColor> bg, std::optional<QColor> fg, bool thin,
              bool small) -> std::unique_ptr<AbstractTimerRenderer> {
        return std::make_unique<R>(parent, bg, fg, thin, small);
    };
}

/// What the tray shows as its icon: a fixed image (the product image, the next icon) or the
/// dial painted into a pixmap.
using TrayImage = std::variant<QIcon, QPixmap>;

/// The timer display in the desktop's system tray: the running pomodoro's dial painted into the
/// icon once a second, a tooltip with the state and the work item, balloon messages at the turns
/// of the work/rest cycle and shortly before the end of work, a menu of five application actions,
/// and a single click that continues the work item that is ready or shows / hides the main
/// window.
///
/// Everything it shows goes through four virtual display operations (`setIcon`, `setToolTip`,
/// `showMessage`, `setContextMenu`), which default to the system tray's own; a preview or a test
/// replaces them. Trays are made by `create`, which builds the menu and shows the idle state
/// once the object is complete, so that a subclass's display operations see those first calls
/// too. GUI thread only.
class TrayIcon : public QSystemTrayIcon, public AbstractTimerDisplay {
    Q_OBJECT

public:
    /// Makes a `T` (a TrayIcon or a subclass) from the constructor's arguments, then hands it its
    /// menu (`setContextMenu`, once) and shows the idle state (`reset`). The icon stays hidden.
    template <class T = TrayIcon, class... Args> static T* create(Args&&... args) {
        T* tray = new T(std::forward<Args>(args)...);
        TrayIcon* base = tray;
        base->_initialize_menu();
        base->reset();
        return tray;
    }
    ~TrayIcon() override;

    /// The idle state: its tooltip, and the idle dial or the product image.
    void reset();
    /// Draws the renderer's current values into a size x size pixmap and shows it.
    void paint();

    void tick(const std::shared_ptr<Pomodoro>& pomodoro, const QString& state_text, double my_value,
              double my_max, const QString& mode) override;
    void work_ending(const std::shared_ptr<Pomodoro>& pomodoro) override;
    void mode_changed(const QString& old_mode, const QString& new_mode) override;
    QString display_name() const override { return objectName(); }

    // The display operations; the tray's own code always calls them through these.
    virtual void setIcon(const TrayImage& image);
    virtual void setToolTip(const QString& text);
    virtual void showMessage(const QString& title, const QString& message, const QIcon& icon);
    virtual void setContextMenu(QMenu* menu);

    /// The single-click reaction: continue the ready work item, or show / hide the main window.
    void _tray_clicked();

    AbstractTimerRenderer* renderer() const { return _timer_renderer.get(); }
    QMenu* menu() const { return _menu.get(); }
    const QIcon& default_icon() const { return _default_icon; }
    const QIcon& next_icon() const { return _next_icon; }

protected:
    /// `timer` and `source_holder` may both be null (a preview driven by direct calls); `size`
    /// none means 48. `actions` and `settings` outlive the tray. Use `create`.
    TrayIcon(QObject* parent, std::shared_ptr<PomodoroTimer> timer,
             std::shared_ptr<EventSourceHolder> source_holder, Actions* actions,
             std::optional<int> size, const RendererClass& cls, bool is_dark,
             std::shared_ptr<AbstractSettings> settings);

private:
    void _initialize_menu();
    void _enter_ready();
    int _side() const { return _size.value_or(48); }

    std::optional<int> _size;
    std::shared_ptr<AbstractSettings> _settings;
    QIcon _default_icon;
    QIcon _next_icon;
    Actions* _actions;
    std::unique_ptr<AbstractTimerRenderer> _timer_renderer;
    std::unique_ptr<QMenu> _menu;
};

} // namespace lw
