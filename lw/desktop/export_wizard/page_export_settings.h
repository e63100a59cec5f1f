#pragma once

#include <QWizardPage>

#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace lw {

class AbstractSettings;
class ExportWizard;

/// The export wizard's settings page: the destination (typed or picked with "Browse..."), the
/// compression and, when end-to-end encryption is on, the choice of plain text. Each edit goes
/// straight to the wizard's options. Its forward button is "Start", which commits: pressing it
/// refuses, with a message and without leaving the page, an export that `check_export` refuses
/// or whose file cannot be written, and asks before an existing file is replaced.
class PageExportSettings : public QWizardPage {
    Q_OBJECT
public:
    explicit PageExportSettings(const std::shared_ptr<AbstractSettings>& settings);

    /// True when the destination, trimmed, is not empty.
    bool isComplete() const override;
    /// Asks the core whether the export may run, the user whether an existing file may be
    /// replaced, and tries whether the file can be written; shows why not and stays when not.
    bool validatePage() override;

    QLabel* label;
    QVBoxLayout* layout_v;
    QHBoxLayout* layout_h;
    QLineEdit* export_location;
    QPushButton* export_location_browse;
    QCheckBox* export_compress;
    /// "Export in plain text (decrypted)": checked means the export is not encrypted.
    QCheckBox* export_encrypt;

private:
    ExportWizard* _wizard() const;
};

} // namespace lw
