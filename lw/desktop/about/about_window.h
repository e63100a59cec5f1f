#pragma once

#include <QObject>
#include <QString>

class QDialog;
class QWidget;

namespace lw {

/// The about dialog: the product's name, logo and running version, two links, and four tabs
/// with the release notes, the credits, the licence and the software versions of this
/// installation. The layout is the form ":/about.ui"; every `show` reads the version and the
/// texts afresh. The dialog is modeless and is hidden, not deleted, on close. A window without
/// a parent is released when its dialog closes; otherwise it lives as long as its parent.
class AboutWindow : public QObject {
    Q_OBJECT

public:
    /// Loads the form; shows nothing. `software_versions` is shown verbatim in "System info".
    AboutWindow(QWidget* parent, const QString& software_versions);
    ~AboutWindow() override;

    /// Fills the dialog and shows it; may be called again.
    void show();

    QDialog* dialog() const { return _about_window; }

private:
    QString _software_versions;
    QDialog* _about_window = nullptr;
};

/// The "System info" text: the heading line, an empty line and the versions, unrendered.
QString system_info_text(const QString& software_versions);

} // namespace lw
