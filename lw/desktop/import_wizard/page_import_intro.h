#pragma once

#include <QString>
#include <QWizardPage>

class QRadioButton;

namespace lw {

/// The import wizard's first page: the kind of source. Ten choices, of which only the Larkwell
/// data file, CSV and GitHub are built; the others are shown disabled.
class PageImportIntro : public QWizardPage {
    Q_OBJECT
public:
    PageImportIntro();

    /// "file", "github" or "csv" for the checked choice, else "other"; read anew at each call.
    QString get_selected_import_type() const;

    QRadioButton* from_file = nullptr;
    QRadioButton* from_csv = nullptr;
    QRadioButton* from_github = nullptr;
    QRadioButton* from_gitlab = nullptr;
    QRadioButton* from_jira = nullptr;
    QRadioButton* from_trello = nullptr;
    QRadioButton* from_ms_todo = nullptr;
    QRadioButton* from_google_tasks = nullptr;
    QRadioButton* from_todoist = nullptr;
    QRadioButton* from_ticktick = nullptr;
};

} // namespace lw
