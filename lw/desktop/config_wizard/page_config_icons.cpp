/*
 * Builds the wizard page where the user picks one of four tray-icon flavours. The constructor
 * reads the stored flavour once and walks a table that yields, for each flavour, a radio button
 * and a preview row below it. The rows are filled by `_create_icons`, which feeds made-up sample
 * data to fake tray icons, so the pictures stay still. The choice lives only in the radio buttons:
 * `get_setting` reads it back from them, and nothing here writes it to the settings.
 */
#include "lw/desktop/config_wizard/page_config_icons.h"

#include "lw/core/base/clock.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/desktop/config_wizard/fake_tray_icon.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace lw {

PageConfigIcons::PageConfigIcons(AbstractApplication& application, Actions& actions)
    : _actions(actions), _application(application) {
    const QString flavor = application.get_settings()->get(S::APPLICATION_TRAY_ICON_FLAVOR);
    auto* layout = new QVBoxLayout();
    auto* intro = new QLabel(QStringLiteral("Now choose how you prefer your icons:"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // One table row per flavour. `field` points at the member that receives the button, so the
    // loop can fill all four members; `kind` goes both to the fake tray icons and into the clock's
    // object name.
    struct Flavor {
        const char* text;
        const char* value;
        QRadioButton** field;
        const char* kind;
        RendererClass cls;
        const char* row_name;
    };
    const Flavor flavors[] = {
        {"Thin, light background", "thin-light", &_option_thin_light, "Light",
         renderer_class<MinimalTimerRenderer>(), "trayLight"},
        {"Thin, dark background", "thin-dark", &_option_thin_dark, "Dark",
         renderer_class<MinimalTimerRenderer>(), "trayDark"},
        {"Classic, light background", "classic-light", &_option_classic_light, "Light",
         renderer_class<ClassicTimerRenderer>(), "trayLight"},
        {"Classic, dark background", "classic-dark", &_option_classic_dark, "Dark",
         renderer_class<ClassicTimerRenderer>(), "trayDark"},
    };
    for (const Flavor& f : flavors) {
        // Children of the page, so Qt keeps exactly one of them checked once one is.
        auto* option = new QRadioButton(QString::fromLatin1(f.text), this);
        // A stored "thin-dark" checks only the second button. A stored value that matches no row
        // leaves all four unchecked, and `get_setting` then returns nothing.
        option->setChecked(flavor == QLatin1String(f.value));
        *f.field = option;
        layout->addWidget(option);
        auto* row = new QWidget(this);
        row->setObjectName(QString::fromLatin1(f.row_name));
        _create_icons(row, QString::fromLatin1(f.kind), f.cls);
        layout->addWidget(row);
    }
    // The intro label was created without a parent; installing the layout makes the page its
    // parent, so Qt deletes it with the page.
    setLayout(layout);
    setFinalPage(true);
}

// At most one button is checked, so the order of the tests does not matter. The texts must stay
// equal to the `value` column of the constructor's table, or a saved choice would not be checked
// again.
std::optional<QString> PageConfigIcons::get_setting() const {
    if (_option_classic_light->isChecked())
        return QStringLiteral("classic-light");
    if (_option_thin_light->isChecked())
        return QStringLiteral("thin-light");
    if (_option_classic_dark->isChecked())
        return QStringLiteral("classic-dark");
    if (_option_thin_dark->isChecked())
        return QStringLiteral("thin-dark");
    return std::nullopt;
}

void PageConfigIcons::_create_icons(QWidget* container, const QString& kind,
                                    const RendererClass& cls) {
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(8, 8, 8, 8);

    // Samples for the working and resting tooltips; never part of any data tree.
    const Timestamp now = Clock::current().now();
    const auto workitem = std::make_shared<Workitem>(QStringLiteral("N/A"), QStringLiteral("1"),
                                                     nullptr, now, Workitem::CategorySet());
    // One sample serves both ticks below. Its own state stays New; the mode passed to `tick` is
    // what tells working from resting.
    const auto pomodoro =
        std::make_shared<Pomodoro>(1, true, PomodoroState::New, 1500.0, 300.0, PomodoroType::Normal,
                                   QStringLiteral("1"), workitem, now);

    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const std::shared_ptr<AbstractSettings> settings = _application.get_settings();
    for (const QString& state :
         {timer_mode::IDLE, timer_mode::WORKING, timer_mode::RESTING, timer_mode::READY}) {
        auto* label = new QLabel(container);
        label->setFixedHeight(22);
        FakeTrayIcon* tray = FakeTrayIcon::make(label, &_actions, kind, state, cls, settings);
        // The ready state matches no branch, so its label keeps what `FakeTrayIcon::make` set up.
        if (state == timer_mode::IDLE)
            tray->reset();
        else if (state == timer_mode::WORKING)
            tray->tick(pomodoro, QStringLiteral("Working"), 0.33, 1, timer_mode::WORKING);
        else if (state == timer_mode::RESTING)
            tray->tick(pomodoro, QStringLiteral("Resting"), 0.66, 1, timer_mode::RESTING);
        layout->addWidget(label);
    }

    // Taken once from the same instant as the samples and shown in the clock's time zone; the
    // label does not advance while the page is open.
    const QString time =
        now.to_local(Clock::current().time_zone()).toString(QStringLiteral("HH:mm"));
    auto* clock = new QLabel(time, container);
    clock->setObjectName(QStringLiteral("fakeClock") + kind);
    layout->addWidget(clock);
}

} // namespace lw
