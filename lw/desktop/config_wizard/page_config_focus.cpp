/*
 * Offers two styles of the focus bar as radio buttons, each above a live preview. The constructor
 * builds both choices and then starts a timer that, once a second, sets the two dials to the same
 * value. get_setting reads the answer straight from the buttons, so nothing is stored here.
 * unsubscribe ends the timer and both previews.
 */
#include "lw/desktop/config_wizard/page_config_focus.h"

#include "lw/desktop/focus/interruption_dialog.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/timer/abstract_timer_display.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/render/timer_widget.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lw {

// The wrapper is created under the widget's present parent; setLayout then makes the widget a
// child of the wrapper. The parent thus owns the widget through the wrapper, and the object name
// lets a style sheet address the area behind it.
QWidget* wrap_in_widget(QWidget* widget) {
    auto* wrapper = new QWidget(widget->parentWidget());
    wrapper->setObjectName(QStringLiteral("FocusBackground"));
    wrapper->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    wrapper->setLayout(layout);
    return wrapper;
}

PageConfigFocus::PageConfigFocus(AbstractApplication& application, Actions& actions) {
    const QString flavor = application.get_settings()->get(S::APPLICATION_FOCUS_FLAVOR);
    auto* layout = new QVBoxLayout();

    auto* intro = new QLabel(QStringLiteral(
        "This wizard will help you configure Larkwell after installation. First choose how "
        "would you like to see the Focus bar:"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Each style: its option, then its preview. No timer: the dial moves only when the tick
    // sets it; read-only: the shared focus actions and focus mode stay as the main window's pane
    // has them.
    const auto add_choice = [&](const QString& text, const QString& style, QRadioButton*& option,
                                FocusWidget*& preview, TimerWidget*& dial) {
        // Both buttons have the page as their parent, which makes them exclude each other without
        // a button group.
        option = new QRadioButton(text, this);
        // A stored style that is neither of the two leaves both buttons unchecked.
        option->setChecked(flavor == style);
        layout->addWidget(option);
        preview = new FocusWidget(this, &application, nullptr, application.get_source_holder(),
                                  application.get_settings(), &actions, style, true, &ask_reason);
        dial = preview->timer_widget();
        layout->addWidget(wrap_in_widget(preview));
    };
    add_choice(QStringLiteral("Minimalistic"), QStringLiteral("minimal"), _option_minimal, _focus1,
               _widget1);
    add_choice(QStringLiteral("Classic"), QStringLiteral("classic"), _option_classic, _focus2,
               _widget2);

    auto* outro = new QLabel(QStringLiteral("You can change this in Settings > Appearance"));
    outro->setWordWrap(true);
    layout->addWidget(outro);
    setLayout(layout);

    // Comes after both choices are built, because _handle_tick uses both dials without a null
    // check.
    _timer = std::make_shared<QtTimer>(QStringLiteral("Configuration wizard step 1"));
    // The timer goes with the page, and with it every later call.
    _timer->schedule(1000, [this](const std::optional<Params>&, Timestamp) { _handle_tick(); });
    _handle_tick(); // the first value shows before the first timeout
}

PageConfigFocus::~PageConfigFocus() = default;

QString PageConfigFocus::get_setting() const {
    // With neither button checked the answer is "minimal".
    return _option_classic->isChecked() ? QStringLiteral("classic") : QStringLiteral("minimal");
}

void PageConfigFocus::unsubscribe() {
    // The timer stops first, so that no tick is still scheduled for previews that have been ended.
    _timer->cancel();
    _focus1->kill();
    _focus2->kill();
}

void PageConfigFocus::_handle_tick() {
    _widget1->set_values(_tick, 10, std::nullopt, std::nullopt, timer_mode::WORKING);
    _widget2->set_values(_tick, 10, std::nullopt, std::nullopt, timer_mode::WORKING);
    // The dials show 10 down to 0 and then 10 again, so one round takes 11 ticks: after 0 is shown
    // the counter drops to -1 and is reset.
    if (--_tick < 0)
        _tick = 10;
}

} // namespace lw
