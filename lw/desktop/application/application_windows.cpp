// The windows and dialogs that the application's actions open.
#include "lw/desktop/application/application.h"

#include "lw/core/base/errors.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/about/about_window.h"
#include "lw/desktop/application/settings_commands.h"
#include "lw/desktop/categories/categories_window.h"
#include "lw/desktop/export_wizard/export_wizard.h"
#include "lw/desktop/import_wizard/import_wizard.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/desktop/stats_window/stats_window.h"
#include "lw/desktop/work_summary_window/work_summary_window.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"

#include <QWidget>

namespace lw {

void Application::show_settings_dialog() {
    using Command =
        bool (SettingsCommands::*)(const Params&, const SettingsCommands::DisplayCallback&);
    const auto handler = [this](Command command) -> SettingsDialog::ButtonHandler {
        return [this, command](const Params& values,
                               const SettingsCommands::DisplayCallback& callback) {
            return (_settings_commands.get()->*command)(values, callback);
        };
    };
    SettingsDialog::ButtonsMapping mapping =
        QList<std::pair<QString, SettingsDialog::ButtonHandler>>{
            {S::FILEEVENTSOURCE_REPAIR, handler(&SettingsCommands::repair_file_event_source)},
            {S::FILEEVENTSOURCE_COMPRESS, handler(&SettingsCommands::compress_file_event_source)},
            {S::APPLICATION_EYECANDY_GRADIENT_GENERATE,
             handler(&SettingsCommands::generate_gradient)},
            {S::WEBSOCKETEVENTSOURCE_AUTHENTICATE, handler(&SettingsCommands::sign_in)},
            {S::WEBSOCKETEVENTSOURCE_LOGOUT, handler(&SettingsCommands::sign_out)},
            {S::WEBSOCKETEVENTSOURCE_DELETE_ACCOUNT, handler(&SettingsCommands::delete_account)},
        };
    auto* dialog = new SettingsDialog(activeWindow(), _settings, std::move(mapping));
    // Changes refused because the data file cannot be decrypted: the right passphrase is the
    // way back, and the key question says so.
    const SourcePtr source = _source_holder->get_source();
    dialog->set_data_unreadable(source && source->get_state() == SourceState::Ready &&
                                !source->get_changes_refusal().isEmpty());
    dialog->set_open_data_file(source ? source->get_data_file() : QString());
    // Made per request: a sign-in that completes later finds it gone and does nothing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    apply_theme_palette(*dialog);
    dialog->show();
}

void Application::show_about() {
    // A window with a parent lives as long as the parent; one without is released on close.
    (new AboutWindow(activeWindow(), _get_versions()))->show();
}

void Application::show_import_wizard() {
    // Not over `open_over_data`: the wizard reads the current source only when its import
    // runs, and refuses to start while there is none or it still loads.
    (new ImportWizard(_source_holder, activeWindow()))->show();
}

void Application::show_export_wizard() {
    open_over_data(QStringLiteral("Export"), [this](const SourcePtr& source) {
        // A source that still replays refuses every reader of its tree and its counts.
        source->get_estimated_count();
        auto* wizard = new ExportWizard(source, activeWindow());
        // An export still running when the wizard closes goes on without it.
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->show();
    });
}

void Application::show_categories() {
    if (!Actions::ALL)
        throw Error(QStringLiteral("The Groups window needs the actions, which do not exist yet"));
    CategoriesWindow::show_or_raise(activeWindow(), _source_holder, *this, *Actions::ALL);
}

void Application::show_stats() {
    open_over_data(QStringLiteral("Pomodoro Health"), [this](const SourcePtr& source) {
        // The window lets itself and its source go when it is closed.
        (new StatsWindow(activeWindow(), get_header_font(), get_theme_variables(), source))->show();
    });
}

void Application::show_work_summary() {
    open_over_data(QStringLiteral("Work Summary"), [this](const SourcePtr& source) {
        (new WorkSummaryWindow(activeWindow(), source))->show();
    });
}

void Application::open_over_data(const QString& title,
                                 const std::function<void(const SourcePtr&)>& open) {
    // While a replay runs the tree belongs to its thread, and the source's readers refuse.
    try {
        const SourcePtr source = _source_holder->get_source();
        if (!source)
            throw SourceLoadingError(
                QStringLiteral("The data is not loaded yet. Please try again in a moment."));
        open(source);
    } catch (const SourceLoadingError& e) {
        Prompts::information(activeWindow(), title, e.message());
    }
}

} // namespace lw
