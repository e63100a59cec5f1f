#pragma once

// The tray icon under test: a recording subclass in place of the system tray (offscreen has
// none), on a pomodoro timer with fake timers and a queued invoker, and the real action registry
// with the five entries of the tray's menu.

#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"
#include "lw/qt/tray/tray_icon.h"

#include "tests/core/timer/timer_fixture.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <memory>

namespace lw::test {

/// A tray whose display operations only record what they were given: "icon default",
/// "icon next", "icon dial 48x48", "tooltip <text>", "balloon <title> | <text> | default",
/// "menu".
class RecordingTray : public TrayIcon {
public:
    RecordingTray(QObject* parent, std::shared_ptr<PomodoroTimer> timer,
                  std::shared_ptr<EventSourceHolder> holder, Actions* actions,
                  std::optional<int> size, const RendererClass& cls, bool is_dark,
                  SettingsPtr settings)
        : TrayIcon(parent, std::move(timer), std::move(holder), actions, size, cls, is_dark,
                   std::move(settings)) {}

    void setIcon(const TrayImage& image) override {
        if (const auto* pixmap = std::get_if<QPixmap>(&image)) {
            last_pixmap = *pixmap;
            calls << QStringLiteral("icon dial %1x%2").arg(pixmap->width()).arg(pixmap->height());
        } else {
            calls << QStringLiteral("icon ") + icon_name(std::get<QIcon>(image));
        }
    }
    void setToolTip(const QString& text) override { calls << QStringLiteral("tooltip ") + text; }
    void showMessage(const QString& title, const QString& message, const QIcon& icon) override {
        calls << QStringLiteral("balloon %1 | %2 | %3").arg(title, message, icon_name(icon));
    }
    void setContextMenu(QMenu* menu) override {
        calls << QStringLiteral("menu");
        given_menu = menu;
    }

    QString icon_name(const QIcon& icon) const {
        if (icon.cacheKey() == default_icon().cacheKey())
            return QStringLiteral("default");
        if (icon.cacheKey() == next_icon().cacheKey())
            return QStringLiteral("next");
        return QStringLiteral("other");
    }
    /// The calls since the last `take`.
    QStringList take() {
        QStringList out = calls;
        calls.clear();
        return out;
    }

    QStringList calls;
    QPixmap last_pixmap;
    QMenu* given_menu = nullptr;
};

/// Counts the calls of the main window's show / hide action.
class WindowCounter : public QWidget {
public:
    void toggle() { ++shows; }
    int shows = 0;
};

/// A loaded source with "w1" (two normal pomodoros) and "w2" (one tracker), the registry with
/// the tray's five actions (the two focus ones optional), and failures of the global handler
/// collected in `errors`.
class TrayBench {
public:
    explicit TrayBench(bool focus_actions = true) {
        previous_handler = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        b.new_source();
        b.plan();
        actions = std::make_unique<Actions>(&window, b.settings);
        const auto noop = [](QObject&, std::optional<bool>) {};
        if (focus_actions) {
            actions->add(action_ids::focus::VOID_POMODORO, QStringLiteral("Void Pomodoro"),
                         std::nullopt, {}, noop);
            actions->add(action_ids::focus::FINISH_TRACKING, QStringLiteral("Stop Tracking Time"),
                         std::nullopt, {}, noop);
        }
        actions->add(action_ids::window::SHOW_MAIN_WINDOW,
                     QStringLiteral("Show / Hide Main Window"), std::nullopt, {},
                     action_member(&WindowCounter::toggle));
        actions->add(action_ids::application::SETTINGS, QStringLiteral("Settings"), std::nullopt,
                     {}, noop);
        actions->add(action_ids::application::QUIT, QStringLiteral("Quit"), std::nullopt, {}, noop);
        actions->bind(QStringLiteral("window"), &window);
        actions->bind(QStringLiteral("focus"), &window);
        actions->bind(QStringLiteral("application"), &window);
    }
    ~TrayBench() {
        delete tray;
        set_exception_handler(previous_handler);
    }
    TrayBench(const TrayBench&) = delete;
    TrayBench& operator=(const TrayBench&) = delete;

    /// A tray; one that follows the timer and holder is caught up with the loaded source and its
    /// calls are cleared.
    RecordingTray* make(const RendererClass& cls = renderer_class<MinimalTimerRenderer>(),
                        std::optional<int> size = 48, bool follow = true) {
        tray = TrayIcon::create<RecordingTray>(&window, follow ? b.pomodoro_timer : nullptr,
                                               follow ? b.holder : nullptr, actions.get(), size,
                                               cls, true, b.settings);
        if (follow) {
            tray->initialized();
            b.queue.run_all();
            tray->take();
        }
        return tray;
    }

    TimerBench b;
    WindowCounter window;
    std::unique_ptr<Actions> actions;
    RecordingTray* tray = nullptr;
    QStringList errors;
    ExceptionHandler previous_handler;
};

} // namespace lw::test
