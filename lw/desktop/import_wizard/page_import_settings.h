#pragma once

#include "lw/desktop/import_wizard/import_settings.h"

#include <QWizardPage>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace lw {

/// The import wizard's settings page: each entry with Next builds the form of the import type
/// chosen at that moment (a data file, a CSV task list, a GitHub repository, or "Not
/// implemented, sorry"), and Back removes it. It is the commit page; its button reads "Start",
/// and pressing it first asks `check_start`, which refuses (with a message, staying on the
/// page) while there is no data to import into.
///
/// The members point at the widgets of the form that is built, and are null otherwise.
class PageImportSettings : public QWizardPage {
    Q_OBJECT
public:
    /// Throws an `Error` saying why an import cannot start now.
    using StartCheck = std::function<void()>;

    /// `get_type` is called when the page is entered and when its completeness is asked, never
    /// here.
    PageImportSettings(GetImportType get_type, StartCheck check_start);

    void initializePage() override;
    void cleanupPage() override;
    /// A location (data file, CSV) or a repository (GitHub) that is not blank; never for
    /// another type.
    bool isComplete() const override;
    /// Runs `check_start`; a refusal is said in a warning and keeps the user here.
    bool validatePage() override;

    /// The choices as they stand now; only "import_type" while no form is built.
    ImportSettings get_settings() const;

    QLineEdit* import_location = nullptr;
    QLineEdit* import_repo = nullptr;
    QLineEdit* import_token = nullptr;
    QComboBox* import_delimiter = nullptr;
    QCheckBox* import_skip_header = nullptr;
    QCheckBox* import_ignore_errors = nullptr;
    QRadioButton* import_type_smart = nullptr;
    QRadioButton* import_type_replay = nullptr;
    QCheckBox* tag_creator = nullptr;
    QCheckBox* tag_assignee = nullptr;
    QCheckBox* tag_labels = nullptr;
    QCheckBox* tag_milestone = nullptr;
    QCheckBox* tag_state = nullptr;

private:
    void _reset();
    void _init_for_file(QVBoxLayout* layout_v);
    void _init_for_csv(QVBoxLayout* layout_v);
    void _init_for_github(QVBoxLayout* layout_v);
    void _init_for_other(QVBoxLayout* layout_v);
    /// The label, the location field and its "Browse..." button of the data-file and CSV forms.
    /// Browse asks for an existing file under `caption`, offering `filter` (the form's kind of
    /// file, in QFileDialog's form) and all files.
    void _add_location(QVBoxLayout* layout_v, const QString& label_text, const QString& caption,
                       const QString& filter);
    void _add_label(QVBoxLayout* layout_v, const QString& text);
    QCheckBox* _add_check_box(QVBoxLayout* layout_v, const QString& text, bool checked);

    GetImportType _get_type;
    StartCheck _check_start;
};

} // namespace lw
