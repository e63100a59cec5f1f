#include "lw/desktop/import_wizard/import_wizard.h"

#include "lw/core/sources/abstract_event_source.h"
#include "lw/desktop/import_wizard/page_import_intro.h"
#include "lw/desktop/import_wizard/page_import_progress.h"
#include "lw/desktop/import_wizard/page_import_settings.h"

#include <QPointer>

namespace lw {

ImportWizard::ImportWizard(std::shared_ptr<EventSourceHolder> source_holder, QWidget* parent,
                           const QUrl& github_api)
    : QWizard(parent) {
    setWindowTitle(QStringLiteral("Import"));
    page_intro = new PageImportIntro();
    // An import needs data that takes commands, asked of the source the import would change:
    // none before the first source, nor while it replays (SourceLoadingError) or after it failed.
    page_settings = new PageImportSettings(
        [intro = page_intro] { return intro->get_selected_import_type(); },
        [this] { page_progress->current_source()->check_accepts_commands(); });
    page_progress = new PageImportProgress(
        std::move(source_holder), [settings = page_settings] { return settings->get_settings(); },
        github_api);
    addPage(page_intro);
    addPage(page_settings);
    addPage(page_progress);
    setMinimumSize(500, 350);
    setWizardStyle(QWizard::ClassicStyle);
}

void ImportWizard::done(int result) {
    // A data-file or CSV import runs between the event loop's turns: Cancel, Escape and the
    // window's close button stop it, and the page then says what was imported.
    if (page_progress->is_importing()) {
        page_progress->cancel_import();
        return;
    }
    QWizard::done(result);
    // A GitHub import requests no further page once the wizard is closed; the reply under way
    // is still imported.
    page_progress->stop();
    page_progress->when_idle([wizard = QPointer<ImportWizard>(this)] {
        if (wizard)
            wizard->deleteLater();
    });
}

} // namespace lw
