/*
 * Ties the toolbar's visibility to one setting and offers a menu entry to turn it off. The
 * constructor reads the setting once; after that the settings' change event drives visibility. The
 * menu entry only writes "False" to the setting, so hiding takes the same path as a change made
 * anywhere else.
 */
#include "lw/qt/actions/configurable_toolbar.h"

#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/info_overlay.h"
#include "lw/qt/adapters/prompts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace lw {
namespace {

/// The one "windows" style of every toolbar, whatever the application's style; it lives as
/// long as the application.
QStyle* toolbar_style() {
    // QPointer turns null when the application deletes the style, so a later call makes a new one
    // instead of returning a dangling pointer.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("windows"));
        if (style)
            style->setParent(qApp);
    }
    return style;
}

} // namespace

ConfigurableToolBar::ConfigurableToolBar(QWidget* parent, Actions& actions, const QString& name)
    : QToolBar(parent), _actions(actions) {
    // setStyle does not take ownership, which is why the style is parented to the application.
    // With no such style, the toolbar keeps the default one.
    if (QStyle* style = toolbar_style())
        setStyle(style);
    const SettingsPtr& settings = _actions.get_settings();
    setAttribute(Qt::WA_StyledBackground);
    setVisible(settings->get(S::APPLICATION_SHOW_TOOLBAR) == QLatin1String("True"));
    setObjectName(name);
    settings->on(events::AfterSettingsChanged,
                 Handler::method(this, QStringLiteral("_on_setting_changed"),
                                 &ConfigurableToolBar::_on_setting_changed));
}

void ConfigurableToolBar::_on_setting_changed(const Params& params) {
    const Params& new_values = params.at(u"new_values").to_map();
    if (new_values.contains(S::APPLICATION_SHOW_TOOLBAR))
        setVisible(new_values.at(S::APPLICATION_SHOW_TOOLBAR).to_string() == QLatin1String("True"));
}

void ConfigurableToolBar::_hide(QPoint pos) {
    _actions.get_settings()->set(Params{{S::APPLICATION_SHOW_TOOLBAR, QStringLiteral("False")}});
    show_info_overlay(this, QStringLiteral("You can re-enable toolbar in Settings > Appearance"),
                      mapToGlobal(pos), QStringLiteral(":/icons/info.png"), 5);
}

// Qt's default double-click handler forwards its event here, so the type test keeps a double-click
// from opening a second menu.
void ConfigurableToolBar::mousePressEvent(QMouseEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::RightButton)
        return;
    const QPoint pos = event->position().toPoint();
    run_guarded([&] {
        // The menu and its entry serve this one press.
        QAction hide(QStringLiteral("Hide toolbar"));
        hide.setObjectName(QStringLiteral("hideToolbar"));
        // Qt calls this slot, and an exception must not pass through its signal code, hence the
        // inner guard.
        connect(&hide, &QAction::triggered, this,
                [this, pos] { run_guarded([&] { _hide(pos); }); });
        Prompts::menu(this, {&hide}, mapToGlobal(pos));
    });
}

std::optional<QRect> ConfigurableToolBar::get_button_geometry(const QString& action_name) const {
    for (QAction* action : actions())
        if (action->objectName() == action_name)
            return actionGeometry(action);
    return std::nullopt;
}

} // namespace lw
