#include "lw/desktop/application/source_reports.h"

#include "lw/core/base/log.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/application/source_producers.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/adapters/keyring.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"
#include "lw/qt/adapters/qt_settings.h"


#include <optional>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.application"));
    return log;
}

} // namespace

SourceReports::SourceReports(std::shared_ptr<QtSettings> settings,
                             std::shared_ptr<EventSourceHolder> holder, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _holder(std::move(holder)) {}

void SourceReports::watch(const SourcePtr& source) {
    // What makes the loaded data unusable is said once, here, where the source knows it; the
    // views show their empty state.
    source->on(events::SourceMessagesProcessed,
               Handler::method(this, "_report_unusable_data",
                               [this, weak = std::weak_ptr(source)](const Params&) {
                                   report_unusable_data(weak.lock());
                                   report_shared_data_file(weak.lock());
                               }),
               true);
    source->on(events::SourceNotice,
               Handler::method(this, "_on_source_notice",
                               [this, weak = std::weak_ptr(source)](const Params& notice) {
                                   on_source_notice(weak.lock(), notice);
                               }));
}

void SourceReports::report_unusable_data(const SourcePtr& source) {
    if (!source || source != _holder->get_source() || source->get_state() != SourceState::Ready)
        return;
    const QString why = source->get_unusable_reason();
    if (why.isEmpty()) {
        report_skipped_lines(source);
        return;
    }
    logger().warning(QStringLiteral("The data cannot be used: ") + why);
    Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Cannot use the data"), why);
}

void SourceReports::report_shared_data_file(const SourcePtr& source) {
    if (!source || source != _holder->get_source() || source->get_state() != SourceState::Ready)
        return;
    const QString lock_problem = data_file_lock_problem(source);
    if (!lock_problem.isEmpty() && !_told_lock_problems.contains(lock_problem)) {
        _told_lock_problems.insert(lock_problem);
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Lock of the data file not used"),
                             lock_problem);
    }
    const QString why = shared_file_warning(source);
    if (why.isEmpty())
        return;
    logger().warning(why);
    // Asked once a run for a data file: every reload would ask again. The answer is needed at
    // once: a question, over the main window.
    const QString file = source->get_data_file();
    if (_shared_file_declined.contains(file))
        return;
    if (Prompts::question(Prompts::main_window(), QStringLiteral("Data file open twice"),
                          why + QStringLiteral("\n\nTurn \"Watch changes\" on here now? The "
                                               "other process follows the file only once it is "
                                               "restarted."),
                          PromptButton::Yes | PromptButton::No,
                          PromptButton::Yes) != PromptButton::Yes) {
        _shared_file_declined.insert(file);
        return;
    }
    // A new source, which follows the other process's changes, replaces this one.
    _settings->set({{S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("True")}});
}

void SourceReports::report_skipped_lines(const SourcePtr& source) {
    const QString notice =
        skipped_lines_notice(source->get_skipped_lines(), source->get_data_file());
    if (notice.isEmpty() || notice == _told_skipped_lines)
        return;
    _told_skipped_lines = notice;
    logger().warning(notice);
    Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Lines of the data file skipped"),
                         notice);
}

void SourceReports::on_source_notice(const SourcePtr& source, const Params& params) {
    // The source tells this from inside its work (an append, a report of a change): the box and
    // the reload wait until it has finished, so that neither a box's event loop nor a source
    // closed under it runs in the middle of a change.
    post_to_main_thread(this, [this, weak = std::weak_ptr(source), params] {
        show_source_notice(weak.lock(), params);
    });
}

void SourceReports::show_source_notice(const SourcePtr& source, const Params& params) {
    // A source replaced meanwhile has been told to nobody: the current one reads the file anew.
    if (!source || source != _holder->get_source())
        return;
    if (params.value(u"reload").to_bool()) {
        logger().info(QStringLiteral("Application: The data file changed under the source; "
                                     "loading it again"));
        _holder->close_current_source();
        _holder->request_new_source();
    }
    const QString message = params.value(u"message").to_string();
    if (message.isEmpty())
        return;
    // Shown after what the reload set going has run: a box's event loop, over a window that
    // the reload may close (the rest screen), is never where a reload's work happens.
    Prompts::post_notice(PromptIcon::Warning, params.value(u"title").to_string(), message);
}

void SourceReports::bad_file_for_file_source() {
    const QString file = _settings->get(S::FILEEVENTSOURCE_FILENAME);
    const QString filter = QStringLiteral("Larkwell data files (*.txt);;All files (*)");
    // Until a file is accepted or the user gives up, the box comes back: after a cancelled
    // picker and after a refused file alike.
    for (;;) {
        Prompts::Extras extras;
        extras.button_texts = {{PromptButton::Open, QStringLiteral("Open...")},
                               {PromptButton::Save, QStringLiteral("New...")}};
        const PromptButton answer = Prompts::message_box(
            PromptIcon::Critical, Prompts::main_window(), QStringLiteral("Bad data file"),
            QStringLiteral("The data file you chose (%1) is a directory. Please select a valid "
                           "file.\n\nChoose Open to open an existing data file, or New to start "
                           "a new, empty one. Until then there is no data to show.")
                .arg(file),
            PromptButton::Open | PromptButton::Save | PromptButton::Cancel, PromptButton::Open,
            extras);
        std::optional<QString> chosen;
        if (answer == PromptButton::Open)
            chosen = Prompts::open_file(Prompts::main_window(),
                                        QStringLiteral("Open a data file"), file, filter);
        else if (answer == PromptButton::Save)
            chosen = Prompts::save_file(Prompts::main_window(),
                                        QStringLiteral("New data file"), file, filter, false);
        else
            return;
        if (!chosen)
            continue;
        // The new file's picker does not ask about an existing file: the check below does.
        const AcceptedDataFile accepted = SettingsDialog::accept_data_file(
            Prompts::main_window(), *chosen, _settings->get(S::LOGGER_FILENAME),
            answer == PromptButton::Save);
        if (!accepted)
            continue;
        // A settings file that cannot take the change (the store says why) leaves no new file.
        if (!_settings->set_now({{S::FILEEVENTSOURCE_FILENAME, *chosen}}))
            accepted.discard_made();
        return;
    }
}

bool SourceReports::tell_keyring_condition(const std::exception& error) {
    const auto* keyring = dynamic_cast<const KeyringUnusableError*>(&error);
    if (!keyring)
        return false;
    logger().warning(keyring->title() + QStringLiteral(": ") + keyring->message());
    Prompts::post_notice(PromptIcon::Warning, keyring->title(), keyring->message());
    return true;
}

} // namespace lw
