#pragma once

#include "lw/qt/tray/tray_icon.h"

#include <QString>
#include <QWizardPage>

#include <optional>

class QRadioButton;

namespace lw {

class AbstractApplication;
class Actions;

/// The first-run wizard's last page: the four tray-icon flavours, each with a row that imitates
/// a panel (the idle, working, resting and ready icons and a clock), made once when the page is
/// built. The action registry must hold the entries of the tray icon's menu.
class PageConfigIcons : public QWizardPage {
    Q_OBJECT
public:
    PageConfigIcons(AbstractApplication& application, Actions& actions);

    /// The value of the checked flavour ("classic-light", "thin-light", "classic-dark",
    /// "thin-dark"); none while none is checked.
    std::optional<QString> get_setting() const;

    QRadioButton* option_thin_light() const { return _option_thin_light; }
    QRadioButton* option_thin_dark() const { return _option_thin_dark; }
    QRadioButton* option_classic_light() const { return _option_classic_light; }
    QRadioButton* option_classic_dark() const { return _option_classic_dark; }

private:
    /// Fills one preview row: the spacer that pushes the tray area right, four previews, the
    /// clock.
    void _create_icons(QWidget* container, const QString& kind, const RendererClass& cls);

    Actions& _actions;
    AbstractApplication& _application;
    QRadioButton* _option_thin_light = nullptr;
    QRadioButton* _option_thin_dark = nullptr;
    QRadioButton* _option_classic_light = nullptr;
    QRadioButton* _option_classic_dark = nullptr;
};

} // namespace lw
