/*
 * Builds a wizard page whose form depends on the import type chosen earlier, and turns what the
 * user enters into an ImportSettings map. Entering the page builds one of four forms, and leaving
 * it with Back clears it again. The form's inputs are kept as member pointers that are null unless
 * the current form has them, and both the completeness test and the settings map rely on that.
 * Edits to the required text field make the wizard ask again whether the page is complete;
 * pressing Start then runs the start check, which can keep the user on the page.
 */
#include "lw/desktop/import_wizard/page_import_settings.h"

#include "lw/core/base/errors.h"
#include "lw/core/settings/sandbox.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizard>

namespace lw {

// get_type is called afresh by initializePage, isComplete and get_settings, so its answer has to
// stay the one the form was built for until the form is rebuilt.
PageImportSettings::PageImportSettings(GetImportType get_type, StartCheck check_start)
    : _get_type(std::move(get_type)), _check_start(std::move(check_start)) {
    _reset();
}

void PageImportSettings::initializePage() {
    // A layout that Back left for the event loop to delete goes now: the new form needs its
    // place (Back and Next without a turn of the loop between them).
    delete layout();
    auto* layout_v = new QVBoxLayout(this);
    // Read once so that all the comparisons below see the same value.
    const QString type = _get_type();
    if (type == u"file")
        _init_for_file(layout_v);
    else if (type == u"csv")
        _init_for_csv(layout_v);
    else if (type == u"github")
        _init_for_github(layout_v);
    else
        _init_for_other(layout_v);
    // A commit page shows the Commit button instead of Next, and the user cannot go Back to it
    // from the page after it.
    setCommitPage(true);
    setButtonText(QWizard::CommitButton, QStringLiteral("Start"));
}

// QWizard calls this when the user presses Back. The form is dropped, not kept, because the type
// may be different on the next visit.
void PageImportSettings::cleanupPage() {
    _reset();
}

void PageImportSettings::_reset() {
    // The pointers go null before the widgets are scheduled for deletion, so isComplete and
    // get_settings cannot touch a widget that is about to go, or report a field of the previous
    // type.
    import_location = nullptr;
    import_repo = nullptr;
    import_token = nullptr;
    import_delimiter = nullptr;
    import_skip_header = nullptr;
    import_ignore_errors = nullptr;
    import_type_smart = nullptr;
    import_type_replay = nullptr;
    tag_creator = nullptr;
    tag_assignee = nullptr;
    tag_labels = nullptr;
    tag_milestone = nullptr;
    tag_state = nullptr;
    // deleteLater only queues the deletion, so the child list does not change under this loop. A
    // direct delete here would alter the list while it is being walked.
    for (QObject* child : children()) {
        // The page's layout is a child too but not a widget, so the cast gives null and it is only
        // scheduled for deletion.
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->hide(); // the old form does not show while it waits for deletion
        child->deleteLater();
    }
}

void PageImportSettings::_add_label(QVBoxLayout* layout_v, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout_v->addWidget(label);
}

QCheckBox* PageImportSettings::_add_check_box(QVBoxLayout* layout_v, const QString& text,
                                              bool checked) {
    auto* box = new QCheckBox(text, this);
    box->setChecked(checked);
    layout_v->addWidget(box);
    return box;
}

// Shared by the file and CSV forms. filter is one Qt filter entry; the catch-all is appended to
// it, so "CSV files (*.csv)" becomes "CSV files (*.csv);;All files (*)".
void PageImportSettings::_add_location(QVBoxLayout* layout_v, const QString& label_text,
                                       const QString& caption, const QString& filter) {
    _add_label(layout_v, label_text);
    auto* row = new QHBoxLayout();
    layout_v->addLayout(row);
    import_location = new QLineEdit(this);
    import_location->setPlaceholderText(QStringLiteral("Import filename"));
    // completeChanged makes the wizard call isComplete again and enable or disable Start. It fires
    // for setText as well as typing, so a path from the picker counts even when the field is
    // disabled.
    connect(import_location, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    row->addWidget(import_location);
    // Inside a packaging sandbox only the file picker's portal can grant access to a file.
    if (get_sandbox_type())
        import_location->setEnabled(false);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    // The picker opens an existing file to read, starting at the path in the field.
    connect(browse, &QPushButton::clicked, this, [this, caption, filter] {
        run_guarded([this, &caption, &filter] {
            if (!import_location)
                return;
            const std::optional<QString> chosen =
                Prompts::open_file(window(), caption, import_location->text(),
                                   filter + QStringLiteral(";;All files (*)"));
            // No choice leaves the field as it was. The pointer is tested again because _reset may
            // have cleared it while the picker was open.
            if (chosen && import_location)
                import_location->setText(*chosen);
        });
    });
    row->addWidget(browse);
}

void PageImportSettings::_init_for_file(QVBoxLayout* layout_v) {
    _add_location(layout_v, QStringLiteral("Select source file"),
                  QStringLiteral("Open a data file or backup"),
                  QStringLiteral("Larkwell data files and backups (*.txt *-backup-*)"));
    import_ignore_errors =
        _add_check_box(layout_v, QStringLiteral("Ignore errors and continue"), false);
    // Both radio buttons have the page as parent, which makes them auto-exclusive: checking one
    // unchecks the other.
    import_type_smart = new QRadioButton(
        QStringLiteral("Smart import - safe option, data is appended or renamed"), this);
    import_type_smart->setChecked(true);
    layout_v->addWidget(import_type_smart);
    import_type_replay = new QRadioButton(
        QStringLiteral("Replay imported history - can result in duplicates or deletions"), this);
    layout_v->addWidget(import_type_replay);
}

void PageImportSettings::_init_for_csv(QVBoxLayout* layout_v) {
    _add_location(layout_v,
                  QStringLiteral("Select CSV file. Note that the data should have exactly three "
                                 "columns -- backlog name, task name, and state (\"new\" or "
                                 "\"completed\")."),
                  QStringLiteral("Open a CSV file"), QStringLiteral("CSV files (*.csv)"));
    import_skip_header = _add_check_box(layout_v, QStringLiteral("Skip header (first row)"), false);
    import_delimiter = new QComboBox(this);
    // get_settings passes the selected entry's whole text as "delimiter", for example "Columns are
    // separated by comma (,)", so rewording an entry also changes the value the importer receives.
    import_delimiter->addItems({QStringLiteral("Columns are separated by comma (,)"),
                                QStringLiteral("Columns are separated by semicolon (;)"),
                                QStringLiteral("Columns are separated by tab (\\t)")});
    import_delimiter->setEditable(false);
    import_delimiter->setCurrentIndex(0);
    layout_v->addWidget(import_delimiter);
}

void PageImportSettings::_init_for_github(QVBoxLayout* layout_v) {
    _add_label(layout_v, QStringLiteral("Enter a GitHub owner/repository pair"));
    import_repo = new QLineEdit(this);
    import_repo->setPlaceholderText(QStringLiteral("Example: larkwell-app/larkwell"));
    connect(import_repo, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    layout_v->addWidget(import_repo);
    _add_label(layout_v, QStringLiteral("GitHub API token (for private repos only)"));
    // The token is optional: it is not connected to completeChanged and isComplete ignores it.
    // Password mode masks only the display; text() still returns what was typed.
    import_token = new QLineEdit(this);
    import_token->setEchoMode(QLineEdit::Password);
    layout_v->addWidget(import_token);
    tag_state = _add_check_box(layout_v, QStringLiteral("Create tags for issue state"), false);
    tag_assignee =
        _add_check_box(layout_v, QStringLiteral("Create tags for issue assignee"), false);
    tag_creator = _add_check_box(layout_v, QStringLiteral("Create tags for issue creator"), false);
    tag_labels = _add_check_box(layout_v, QStringLiteral("Create tags for issue labels"), true);
    tag_milestone =
        _add_check_box(layout_v, QStringLiteral("Create tags for issue milestone"), true);
}

void PageImportSettings::_init_for_other(QVBoxLayout* layout_v) {
    _add_label(layout_v, QStringLiteral("Not implemented, sorry"));
}

// Decides whether Start is enabled. Text of only spaces counts as empty, and the null tests give
// false before a form is built or after it is cleared. A type without a form of its own can never
// be complete.
bool PageImportSettings::isComplete() const {
    const QString type = _get_type();
    if (type == u"file" || type == u"csv")
        return import_location && !import_location->text().trimmed().isEmpty();
    if (type == u"github")
        return import_repo && !import_repo->text().trimmed().isEmpty();
    return false;
}

// Called when Start is pressed; true lets the wizard move on. _check_start refuses by throwing: an
// Error is shown to the user as a warning, anything else goes to report_exception, and both paths
// end in false, which keeps the page open with its input intact.
bool PageImportSettings::validatePage() {
    try {
        _check_start();
        return true;
    } catch (const Error& error) {
        Prompts::warning(wizard(), wizard() ? wizard()->windowTitle() : QStringLiteral("Import"),
                         error.message());
    } catch (...) {
        report_exception(std::current_exception());
    }
    return false;
}

// Only inputs of the current form get a key. A CSV form gives import_type, location, delimiter and
// skip_header; an unknown type gives import_type alone.
ImportSettings PageImportSettings::get_settings() const {
    ImportSettings settings{{QStringLiteral("import_type"), _get_type()}};
    if (import_location)
        settings.insert(QStringLiteral("location"), import_location->text());
    if (import_repo)
        settings.insert(QStringLiteral("repo"), import_repo->text());
    if (import_token)
        settings.insert(QStringLiteral("token"), import_token->text());
    if (import_delimiter)
        settings.insert(QStringLiteral("delimiter"), import_delimiter->currentText());
    // A missing button adds no key, while an unchecked one adds false, so a reader can tell "not
    // offered" from "switched off". QAbstractButton covers both check boxes and radio buttons.
    const auto flag = [&settings](const char* key, const QAbstractButton* button) {
        if (button)
            settings.insert(QString::fromLatin1(key), button->isChecked());
    };
    flag("skip_header", import_skip_header);
    flag("ignore_errors", import_ignore_errors);
    flag("type_smart", import_type_smart);
    flag("type_replay", import_type_replay);
    flag("tag_assignee", tag_assignee);
    flag("tag_creator", tag_creator);
    flag("tag_labels", tag_labels);
    flag("tag_state", tag_state);
    flag("tag_milestone", tag_milestone);
    return settings;
}

} // namespace lw
