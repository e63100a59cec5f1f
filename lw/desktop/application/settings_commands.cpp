/*
 * Carries out the commands behind the settings dialog's buttons. Repair and compression share one
 * path: the user confirms, _rewrite_or_show_refusal runs the rewrite, _reload_unless_unchanged
 * replaces the source if the file changed, and the log is shown last. The gradient and account
 * commands write settings instead, then pass the same values to the display callback so that the
 * open dialog agrees with the store. Only a completed account deletion returns true and so closes
 * the dialog.
 */
#include "lw/desktop/application/settings_commands.h"

#include "lw/core/base/errors.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/connectivity/desktop_strategies.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "lw/qt/connectivity/heartbeat.h"
#include "lw/qt/connectivity/oauth.h"

#include <QDir>
#include <QGradient>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QWidget>

#include <optional>

namespace lw {
namespace {

const QString REPAIR_TEXT =
    QStringLiteral("Are you sure you want to repair the data source? This action will\n"
                   "1. Reorder operations according to their timestamps,\n"
                   "2. Remove duplicates,\n"
                   "3. Create missing data entities like users and backlogs, on first reference,\n"
                   "4. Renumber / reindex data,\n"
                   "5. Remove any events, which fail after 2 -- 4,\n"
                   "6. Create a backup file and overwrite the original data source one,\n"
                   "7. Display a detailed log of what it did.\n"
                   "\n"
                   "If there are no errors, then this action won't create or overwrite any files.");

const QString COMPRESS_TEXT = QStringLiteral(
    "Are you sure you want to compress the data source? This action will\n"
    "1. Recreate the strategies based on the current data that you see,\n"
    "2. Update timestamps with the latest modification date/time,\n"
    "3. Renumber / reindex data,\n"
    "4. Remove anything that you deleted,\n"
    "5. Create a backup file and overwrite the original data source one,\n"
    "6. Display a detailed log of what it did.\n"
    "\n"
    "As a result you will still see the same data as you do now, but the underlying history "
    "might be lost. This might affect statistics and any other features relying on detailed "
    "historical data.\n"
    "\n"
    "We recommend using this feature only if your loading times became uncomfortably long, or "
    "if you deleted something and want it to be gone forever.");

const QString DELETE_ACCOUNT_TEXT =
    QStringLiteral("Are you sure you want to delete your account? This will erase all\n"
                   "traces of your user on this server. This operation cannot be undone.\n"
                   "Export your data before doing it.\n"
                   "\n"
                   "Type \"delete\" below to confirm.");

// Sends each new account value to the dialog, so that fields already on screen do not keep the
// former ones. The logout caption goes through this callback alone; the callers do not add it to
// what they store.
void show_account_values(const Params& values, const QString& logout_caption,
                         const SettingsCommands::DisplayCallback& callback) {
    for (const auto& [key, value] : values)
        callback(key, value.to_string());
    callback(QStringLiteral("WebsocketEventSource.logout"), logout_caption);
}

} // namespace

void SettingsCommands::_show_log(const QString& title, const QString& label,
                                 const QStringList& lines) {
    Prompts::text(nullptr, title, label, lines.join(u'\n'));
}

// The last line of the log decides: the current source stays only if that line contains "No
// changes were made". An empty log counts as a change and reloads; testing for it first also keeps
// last() from being called on an empty list.
void SettingsCommands::_reload_unless_unchanged(const QStringList& log) {
    if (!log.isEmpty() && log.last().contains(u"No changes were made"))
        return;
    const auto holder = _application.get_source_holder();
    // Closed before the request, so that a source loaded from the old contents does not stay live
    // beside its successor.
    holder->close_current_source();
    holder->request_new_source();
}

bool SettingsCommands::repair_file_event_source(const Params&, const DisplayCallback&) {
    if (Prompts::warning(Application::activeWindow(), QStringLiteral("Confirmation"), REPAIR_TEXT,
                         PromptButton::Ok | PromptButton::Cancel) != PromptButton::Ok)
        return false;
    QStringList log;
    // repair() returns a pair whose first part is the log. The lambda stores it in the outer
    // variable, because the helper's own result only tells success from refusal.
    if (!_rewrite_or_show_refusal(QStringLiteral("Repair"), [&] {
            log = _application.get_source_holder()->get_source()->repair().first;
        }))
        return false;
    // The reload comes before the log box, so a new source has already been requested when the
    // user reads the hint to search for the new items.
    _reload_unless_unchanged(log);
    QString label = QStringLiteral("Please save this log for future reference.");
    if (repair_created_items(log))
        label += QStringLiteral(" You can find all new items by searching (CTRL+F) for [Repaired] "
                                "string.");
    _show_log(QStringLiteral("Repair completed"), label, log);
    return false;
}

bool SettingsCommands::compress_file_event_source(const Params&, const DisplayCallback&) {
    if (Prompts::warning(Application::activeWindow(), QStringLiteral("Confirmation"), COMPRESS_TEXT,
                         PromptButton::Ok | PromptButton::Cancel) != PromptButton::Ok)
        return false;
    // compress() is called on ThreadedEventSource, while repair() is called through the general
    // source, hence the cast. The raw pointer owns nothing and relies on the holder to keep the
    // source alive during the call.
    auto* threaded =
        dynamic_cast<ThreadedEventSource*>(_application.get_source_holder()->get_source().get());
    // The cast gives null for another kind of source and also when there is none. The Error leaves
    // this method directly, as the refusal helper has not been entered yet.
    if (!threaded)
        throw Error(QStringLiteral("Only a data file can be compressed"));
    QStringList log;
    if (!_rewrite_or_show_refusal(QStringLiteral("Compress"), [&] { log = threaded->compress(); }))
        return false;
    _reload_unless_unchanged(log);
    QString label;
    // The label stays empty unless the log yields the path of a backup that still holds clear
    // text. The path is shown with the platform's own separators, for example backslashes on
    // Windows.
    if (const std::optional<QString> backup = clear_text_backup(log))
        label = QStringLiteral("The lines that were in clear text are still in this backup "
                               "file; delete it once you have checked your data:\n%1")
                    .arg(QDir::toNativeSeparators(*backup));
    _show_log(QStringLiteral("The file is compressed"), label, log);
    return false;
}

// A RewriteRefusedError becomes a warning and a SourceLoadingError a plain information box. Any
// other exception passes through to the caller of the command, so a real failure is not shown as a
// refusal. In both cases the reload and the log box are skipped.
bool SettingsCommands::_rewrite_or_show_refusal(const QString& title,
                                                const std::function<void()>& rewrite) {
    try {
        rewrite();
        return true;
    } catch (const RewriteRefusedError& e) {
        Prompts::warning(Application::activeWindow(), title, e.message());
    } catch (const SourceLoadingError& e) {
        Prompts::information(Application::activeWindow(), title, e.message());
    }
    return false;
}

bool SettingsCommands::generate_gradient(const Params&, const DisplayCallback& callback) {
    const QMetaEnum presets = QMetaEnum::fromType<QGradient::Preset>();
    QStringList names;
    for (int i = 0; i < presets.keyCount(); ++i) {
        const QString name = QString::fromLatin1(presets.key(i));
        // NumPresets is the enumeration's end marker, not a gradient, so it must stay out of the
        // draw.
        if (name != u"NumPresets")
            names.append(name);
    }
    // bounded(n) gives 0 to n - 1, so the index stays inside the list: with 3 names it is 0, 1 or
    // 2.
    const QString chosen =
        names.at(int(QRandomGenerator::system()->bounded(quint32(names.size()))));
    // The choice is stored at once, without waiting for the dialog to be accepted; the callback
    // then replaces the name on display.
    _application.get_settings()->set({{QStringLiteral("Application.eyecandy_gradient"), chosen}});
    callback(QStringLiteral("Application.eyecandy_gradient"), chosen);
    return false;
}

bool SettingsCommands::sign_in(const Params&, const DisplayCallback& callback) {
    // The settings change only when authenticate delivers a record; until then the stored account
    // stays as it was. The lambda takes its own copy of the callback, so it does not depend on the
    // caller's object still existing when it runs.
    authenticate(&_application, [this, callback](const AuthenticationRecord& record) {
        const Params values = sign_in_values(record);
        _application.get_settings()->set(values);
        show_account_values(values, QStringLiteral("Sign out <") + record.email + u'>', callback);
    });
    return false;
}

bool SettingsCommands::sign_out(const Params&, const DisplayCallback& callback) {
    const Params values = sign_out_values();
    _application.get_settings()->set(values);
    show_account_values(values, QStringLiteral("Sign out"), callback);
    return false;
}

bool SettingsCommands::delete_account(const Params&, const DisplayCallback& callback) {
    const SourcePtr source = _application.get_source_holder()->get_source();
    const auto heartbeat = _application.get_heartbeat();
    // The tests run left to right, so each pointer is checked before it is used. They come before
    // the question, so that nobody is asked to confirm a deletion that cannot be sent.
    if (!source || !source->can_connect() || !heartbeat || !heartbeat->is_online()) {
        Prompts::warning(Application::activeWindow(), QStringLiteral("No connection"),
                         QStringLiteral("To perform this operation you must be logged in and "
                                        "online."));
        return false;
    }
    const std::optional<QString> typed = Prompts::line(
        Application::activeWindow(), QStringLiteral("Confirmation"), DELETE_ACCOUNT_TEXT);
    // Cancelling the box gives no value and ends silently; a wrong word gets a message below.
    if (!typed)
        return false;
    // Case is ignored but spaces are not: "DELETE" passes, "delete " with a trailing space does
    // not.
    if (typed->toLower() != u"delete") {
        Prompts::information(Application::activeWindow(), QStringLiteral("Canceled"),
                             QStringLiteral("You should've typed \"delete\", canceling account "
                                            "deletion."));
        return false;
    }
    // The deletion goes first: if it throws, the consent setting is left as it was.
    source->execute(strategy_factory<DeleteAccountStrategy>(), {QString()});
    source->set_config_parameters(
        {{QStringLiteral("WebsocketEventSource.consent"), QStringLiteral("False")}});
    callback(QStringLiteral("WebsocketEventSource.consent"), QStringLiteral("False"));
    return true;
}

} // namespace lw
