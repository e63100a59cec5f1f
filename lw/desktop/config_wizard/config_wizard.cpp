#include "lw/desktop/config_wizard/config_wizard.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/desktop/config_wizard/page_config_focus.h"
#include "lw/desktop/config_wizard/page_config_icons.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QAbstractButton>

namespace lw {

ConfigWizard::ConfigWizard(AbstractApplication& application, Actions& actions, QWidget* parent)
    : QWizard(parent), _settings(application.get_settings()),
      _page_focus(new PageConfigFocus(application, actions)),
      _page_icons(new PageConfigIcons(application, actions)) {
    addPage(_page_focus);
    addPage(_page_icons);
    setWindowTitle(QStringLiteral("First-time configuration"));
    setMinimumSize(600, 500);
    setWizardStyle(QWizard::ClassicStyle);
    // The wizard's own Finish handling (accept) was connected when the button was made, so it
    // runs first.
    connect(button(QWizard::FinishButton), &QAbstractButton::clicked, this,
            [this] { run_guarded([this] { _on_finish(); }); });
    connect(this, &ConfigWizard::closed, this, &ConfigWizard::unsubscribe);
}

void ConfigWizard::done(int result) {
    QWizard::done(result);
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closed();
}

void ConfigWizard::_on_finish() {
    if (result() != QDialog::Accepted)
        return; // the last page refused to finish
    // With no tray style chosen (a stored value that is none of the four) the stored one stays.
    const QString tray =
        _page_icons->get_setting().value_or(_settings->get(S::APPLICATION_TRAY_ICON_FLAVOR));
    _settings->set({{S::APPLICATION_FOCUS_FLAVOR, _page_focus->get_setting()},
                    {S::APPLICATION_TRAY_ICON_FLAVOR, tray}});
}

void ConfigWizard::unsubscribe() {
    _page_focus->unsubscribe();
}

} // namespace lw
