#pragma once

// The focus pane under test: a timer on fake timers with a queued invoker (tests/core/timer),
// the real action registry on a stand-in main window that registers focus mode and pinning, a
// stand-in application with a theme and a header font, and the desktop's reason dialog.

#include "lw/desktop/focus/interruption_dialog.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/render/timer_widget.h"

#include "tests/core/sources/source_fixture.h"
#include "tests/core/timer/timer_fixture.h"
#include "tests/qt/fake_application.h"
#include "tests/support/prompt_guard.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace lw::test {

/// The main window's part: focus mode and pinning, two toggles that record their calls.
class WindowStandIn final : public QWidget {
public:
    void toggle_focus_mode(bool state) { focus_mode_calls << state; }
    void pin(bool state) { pin_calls << state; }
    QList<bool> focus_mode_calls;
    QList<bool> pin_calls;
};

/// Everything a focus pane needs, with the source loaded and "w1" (two normal pomodoros) and
/// "w2" (a tracker) planned. Failures that reach the global handler are collected in `errors`.
class FocusBench {
public:
    explicit FocusBench(bool with_pin = true) {
        Prompts::clear();
        test::fail_unanswered_prompts();
        previous_handler = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        b.new_source();
        b.plan();
        application = make_emitter<FakeApplication>(b.settings, b.holder);
        actions = std::make_unique<Actions>(&window, b.settings);
        FocusWidget::define_actions(*actions);
        actions->add(action_ids::window::FOCUS_MODE, QStringLiteral("Focus Mode"), std::nullopt,
                     QString(), action_member(&WindowStandIn::toggle_focus_mode), true, false);
        if (with_pin)
            actions->add(action_ids::window::PIN_WINDOW, QStringLiteral("Pin Larkwell"),
                         std::nullopt, QStringLiteral("tool-pin"),
                         action_member(&WindowStandIn::pin), true, false);
        actions->bind(QStringLiteral("window"), &window);
        log = std::make_unique<SourceRecorder>(*b.source);
    }
    ~FocusBench() {
        delete pane;
        delete preview;
        set_exception_handler(previous_handler);
        Prompts::clear();
    }
    FocusBench(const FocusBench&) = delete;
    FocusBench& operator=(const FocusBench&) = delete;

    /// The main window's pane, bound to the "focus" domain, as the start-up makes it.
    FocusWidget* make_pane(const QString& flavor = QStringLiteral("minimal")) {
        pane = new FocusWidget(&window, application.get(), b.pomodoro_timer, b.holder, b.settings,
                               actions.get(), flavor, false, ask_reason);
        actions->bind(QStringLiteral("focus"), pane);
        pane->initialized();
        b.queue.run_all();
        return pane;
    }
    /// A wizard preview: read-only, without a timer.
    FocusWidget* make_preview(const QString& flavor = QStringLiteral("minimal")) {
        preview = new FocusWidget(nullptr, application.get(), nullptr, b.holder, b.settings,
                                  actions.get(), flavor, true, ask_reason);
        return preview;
    }

    QAction* action(const QString& id) const { return (*actions)[id]; }
    /// Runs the handler calls that wait, then gives the commands persisted since the last call.
    QStringList executed() {
        b.queue.run_all();
        const QStringList out = log->persisted();
        log->clear();
        return out;
    }
    void start(const QString& uid, const QString& rest = QStringLiteral("300")) {
        b.start_planned(uid, rest);
        log->clear();
    }
    /// The reason dialog that is open, if any.
    InterruptionDialog* dialog() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<InterruptionDialog*>(w); d && d->isVisible())
                return d;
        if (auto* d = window.findChild<InterruptionDialog*>(); d && d->isVisible())
            return d;
        return nullptr;
    }
    /// Types `reason` into the open dialog and presses Ok (or Cancel).
    void answer(const QString& reason, bool ok = true) {
        InterruptionDialog* d = dialog();
        if (!d)
            throw std::logic_error("no reason dialog is open");
        d->findChild<QLineEdit*>()->setText(reason);
        d->findChild<QDialogButtonBox*>()
            ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TimerBench b;
    WindowStandIn window;
    std::shared_ptr<FakeApplication> application;
    std::unique_ptr<Actions> actions;
    std::unique_ptr<SourceRecorder> log;
    AskReason ask_reason = &lw::ask_reason;
    FocusWidget* pane = nullptr;
    FocusWidget* preview = nullptr;
    QStringList errors;
    ExceptionHandler previous_handler;
};

} // namespace lw::test
