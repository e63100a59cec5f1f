#pragma once

#include "lw/core/base/value.h"

#include <QRect>
#include <QString>
#include <QToolBar>

#include <optional>

namespace lw {

class Actions;

/// The toolbar at the top of a list pane, filled by the pane with registered actions. All such
/// toolbars share one switch, `Application.show_toolbar`: each is shown exactly while it is
/// "True". A right-button press anywhere on one offers "Hide toolbar", which turns the setting
/// off (so every toolbar goes) and tells in a bubble where to turn it back on. The tutorial asks
/// it where an action's button lies.
class ConfigurableToolBar : public QToolBar {
    Q_OBJECT
public:
    /// `name` is the object name (`backlogs_toolbar`, `workitems_toolbar`,
    /// `categories_toolbar`); the settings come from the registry.
    ConfigurableToolBar(QWidget* parent, Actions& actions, const QString& name);

    /// The rectangle, in toolbar coordinates, of the button of the action whose id is
    /// `action_name`; none when the toolbar holds no such action.
    std::optional<QRect> get_button_geometry(const QString& action_name) const;

    /// Follows `Application.show_toolbar` when a change names it.
    void _on_setting_changed(const Params& params);
    /// Hides every toolbar through the setting and shows where to turn them on again, in a
    /// bubble centred on `pos` (toolbar coordinates).
    void _hide(QPoint pos);

protected:
    /// A right-button press opens the toolbar's menu; no press reaches the base toolbar.
    void mousePressEvent(QMouseEvent* event) override;

private:
    Actions& _actions;
};

} // namespace lw
