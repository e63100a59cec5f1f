/*
 * Offers the import sources as a column of radio buttons and turns the checked one into the type
 * text that the wizard hands to its settings page.
 */
#include "lw/desktop/import_wizard/page_import_intro.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lw {

PageImportIntro::PageImportIntro() {
    auto* layout_v = new QVBoxLayout(this);
    auto* label =
        new QLabel(QStringLiteral("This wizard will help you import Larkwell data."), this);
    label->setWordWrap(true);
    layout_v->addWidget(label);
    // Takes the field by reference so that the call itself fills it. The buttons share this page
    // as parent, which makes Qt keep them exclusive: checking one clears the other.
    const auto choice = [this, layout_v](QRadioButton*& member, const QString& text, bool enabled) {
        member = new QRadioButton(text, this);
        member->setEnabled(enabled);
        layout_v->addWidget(member);
    };
    choice(from_file, QStringLiteral("Import from Larkwell data file or backup"), true);
    choice(from_csv, QStringLiteral("Import from CSV"), true);
    choice(from_github, QStringLiteral("Import from GitHub"), true);
    choice(from_gitlab, QStringLiteral("Import from GitLab"), false);
    choice(from_jira, QStringLiteral("Import from JIRA"), false);
    choice(from_trello, QStringLiteral("Import from Trello"), false);
    choice(from_ms_todo, QStringLiteral("Import from Microsoft To Do"), false);
    choice(from_google_tasks, QStringLiteral("Import from Google Tasks"), false);
    choice(from_todoist, QStringLiteral("Import from Todoist"), false);
    choice(from_ticktick, QStringLiteral("Import from TickTick"), false);
    // Must come after the calls above, since the pointer is null until then.
    from_file->setChecked(true);
}

QString PageImportIntro::get_selected_import_type() const {
    if (from_file->isChecked())
        return QStringLiteral("file");
    if (from_github->isChecked())
        return QStringLiteral("github");
    if (from_csv->isChecked())
        return QStringLiteral("csv");
    // A user cannot check a disabled choice, so only code that checks one leads here;
    // PageImportProgress::start() has no branch for this text.
    return QStringLiteral("other");
}

} // namespace lw
