/*
 * Builds the export wizard's three pages and words its failures. The wizard holds the options: the
 * settings page writes them as the user edits, and the progress page reads them when it starts the
 * export. Both pages report a failure through the function here, so a file that cannot be written
 * gets the same message before and after the export begins.
 */
#include "lw/desktop/export_wizard/export_wizard.h"

#include "lw/core/base/errors.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/desktop/export_wizard/page_export_intro.h"
#include "lw/desktop/export_wizard/page_export_progress.h"
#include "lw/desktop/export_wizard/page_export_settings.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"

namespace lw {

ExportWizard::ExportWizard(std::shared_ptr<AbstractEventSource> source, QWidget* parent)
    : QWizard(parent), _source(std::move(source)) {
    setWindowTitle(QStringLiteral("Export"));
    const std::shared_ptr<AbstractSettings> settings = _source->get_settings();
    page_intro = new PageExportIntro();
    page_settings = new PageExportSettings(settings);
    page_progress = new PageExportProgress(_source);
    addPage(page_intro);
    addPage(page_settings);
    addPage(page_progress);
    option_filename.reset();
    option_compressed = false;
    // Must agree with the first state of the plain-text box on the settings page, which sends no
    // signal for it: encryption on means an unchecked box.
    option_encrypted = settings->is_e2e_encryption_enabled();
    setMinimumSize(500, 350);
    setWizardStyle(QWizard::ClassicStyle);
}

void report_export_failure(QWidget* parent, const std::exception_ptr& error) {
    // Rethrowing is how the type of the held exception is found, so error must hold one.
    try {
        std::rethrow_exception(error);
    } catch (const IoError& failure) {
        Prompts::warning(parent, QStringLiteral("Export"),
                         failure.message() +
                             QStringLiteral(".\n\nNothing was exported. Choose another file, in "
                                            "a folder where you may write, and press Start "
                                            "again."));
    } catch (...) {
        report_exception(std::current_exception());
    }
}

} // namespace lw
