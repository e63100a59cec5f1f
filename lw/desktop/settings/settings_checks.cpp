// The settings dialog's checks before a save: what would break once written is refused with a
// box that says why, and a new data file is made only when the user agrees.

#include "lw/desktop/settings/settings_dialog.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/files.h"
#include "lw/core/base/text.h"
#include "lw/core/import_export/command_template.h"
#include "lw/core/import_export/integration_executor.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/prompts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QSet>
#include <QWidget>

namespace lw {

namespace {

/// The windows whose shortcuts an action answers: those of the widgets it was added to. Two
/// actions with one shortcut and a window in common are ambiguous there, and Qt runs neither.
QSet<QWidget*> windows_of(const QAction& action) {
    QSet<QWidget*> windows;
    for (QObject* object : action.associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object))
            windows.insert(widget->window());
    return windows;
}

QKeySequence portable(const QString& text) {
    return QKeySequence(text, QKeySequence::PortableText);
}

/// The text of a shortcut as the user's keyboard names it.
QString shown(const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::NativeText);
}

/// What `parse` reads from an editor's value; nothing where it refuses the value. The editors
/// write objects of texts, save that the integration table keeps a stored member it has no row
/// for as it was, of whatever kind: such a value goes unchecked here.
template <class Parse>
auto parsed_or_empty(Parse parse, const QString& serialized) -> decltype(parse(serialized)) {
    try {
        return parse(serialized);
    } catch (const ValueError&) {
        return {};
    }
}

/// The first changed shortcut that another action of the same window holds, as the text that
/// says so; nothing when there is none. A pair of actions that the program itself gives one
/// shortcut (they are never enabled together) stays allowed.
std::optional<QString> shortcut_clash(const QString& edited, const QString& baseline) {
    const Actions* actions = Actions::ALL;
    if (!actions)
        return std::nullopt;
    const QHash<QString, QString> now = parsed_or_empty(&Actions::parse_shortcuts, edited);
    const QHash<QString, QString> before = parsed_or_empty(&Actions::parse_shortcuts, baseline);
    for (const QString& id : actions->keys()) {
        const QKeySequence sequence = portable(now.value(id));
        if (sequence.isEmpty() || sequence == portable(before.value(id)))
            continue;
        const QAction* action = (*actions)[id];
        const QSet<QWidget*> windows = windows_of(*action);
        for (const QString& other_id : actions->keys()) {
            if (other_id == id || portable(now.value(other_id)) != sequence)
                continue;
            if (portable(actions->default_shortcut(id)) == sequence &&
                portable(actions->default_shortcut(other_id)) == sequence)
                continue;
            const QAction* other = (*actions)[other_id];
            if (!windows.intersects(windows_of(*other)))
                continue;
            return QStringLiteral("\"%1\" cannot have the shortcut %2: \"%3\" in the same "
                                  "window already has it, and a shortcut that two actions share "
                                  "runs neither of them.\n\nChoose another shortcut for one of "
                                  "them, or clear it.")
                .arg(text::strip_mnemonic(action->text()), shown(sequence),
                     text::strip_mnemonic(other->text()));
        }
    }
    return std::nullopt;
}

/// The first changed integration command that cannot run for any event, as the text that says
/// so; nothing when there is none.
std::optional<QString> faulty_command(const QString& edited, const QString& baseline) {
    const IntegrationConfig commands = parsed_or_empty(&parse_integration_config, edited);
    const IntegrationConfig before = parsed_or_empty(&parse_integration_config, baseline);
    for (const auto& [event, command] : commands) {
        if (before.contains({event, command}))
            continue;
        try {
            check_command_template(command);
        } catch (const CommandTemplateError& e) {
            return QStringLiteral("The command for the event %1 cannot run: %2\n\nCommand: "
                                  "%3\n\nCorrect the command on the Integration tab, or clear it.")
                .arg(event, e.message(), command);
        }
    }
    return std::nullopt;
}

/// The uppermost of the folders of `folder` that do not exist yet; none when it exists.
QString first_missing_folder(const QString& folder) {
    QString missing;
    for (QDir dir(folder); !dir.exists(); dir.setPath(QFileInfo(dir.absolutePath()).path())) {
        if (dir.absolutePath() == missing)
            break; // the root
        missing = dir.absolutePath();
    }
    return missing;
}

/// Whether the data file at `path` may be used: it exists, or the user agrees to a new, empty
/// one there (and to the folders it needs), which is then made at once, so that a path that
/// cannot be written is refused here, with its cause, before it is stored.
AcceptedDataFile new_data_file_accepted(QWidget* parent, const QString& path) {
    const QFileInfo file(path);
    if (file.exists())
        return {true, {}, {}};
    QString text = QStringLiteral("The data file %1 does not exist.\n\nLarkwell would start a "
                                  "new, empty data file there, without the backlogs and work "
                                  "items you have now.")
                       .arg(QDir::toNativeSeparators(path));
    const QString folder = file.absolutePath();
    if (!QFileInfo::exists(folder))
        text += QStringLiteral(" The folder %1 does not exist either; it would be created.")
                    .arg(QDir::toNativeSeparators(folder));
    text += QStringLiteral("\n\nCreate the new data file? Choose No to correct the path.");
    if (Prompts::question(parent, QStringLiteral("Create a new data file?"), text,
                          PromptButton::Yes | PromptButton::No,
                          PromptButton::No) != PromptButton::Yes)
        return {};
    // Empty: the source starts an empty data file as it starts a missing one.
    const AcceptedDataFile made{true, path, first_missing_folder(folder)};
    QString cause;
    if (const auto folder_cause = make_folders(folder)) {
        cause = QStringLiteral("the folder %1 cannot be created (%2)")
                    .arg(QDir::toNativeSeparators(folder), *folder_cause);
    } else {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return made;
        cause = created.errorString();
    }
    AcceptedDataFile{false, path, made.made_folder}.discard_made();
    Prompts::warning(parent, QStringLiteral("Data file"),
                     QStringLiteral("Cannot create the data file %1: %2.\n\nChoose another file, "
                                    "in a folder where you may write.")
                         .arg(QDir::toNativeSeparators(path), cause));
    return {};
}

/// Whether an existing file picked as a new data file is to be opened as the data file.
bool existing_data_file_accepted(QWidget* parent, const QString& path) {
    return Prompts::question(parent, QStringLiteral("Data file exists"),
                             QStringLiteral("%1 already exists. Open it as the data file?")
                                 .arg(QDir::toNativeSeparators(path)),
                             PromptButton::Yes | PromptButton::No,
                             PromptButton::No) == PromptButton::Yes;
}

} // namespace

void AcceptedDataFile::discard_made() const {
    if (!made_file.isEmpty()) {
        const QFileInfo file(made_file);
        if (file.isFile() && file.size() == 0)
            QFile::remove(made_file);
    }
    if (made_folder.isEmpty())
        return;
    // From the file's folder up to the uppermost one made; a folder that holds anything stays.
    const QString top = QDir(made_folder).absolutePath();
    QDir dir(QFileInfo(made_file).absolutePath());
    for (;;) {
        const QString current = dir.absolutePath();
        if (!current.startsWith(top) || !QDir().rmdir(current) || current == top)
            return;
        dir.setPath(QFileInfo(current).path());
    }
}

AcceptedDataFile SettingsDialog::accept_data_file(QWidget* parent, const QString& path,
                                                  const QString& log_setting, bool as_new) {
    const auto refuse = [parent](const QString& text) {
        Prompts::warning(parent, QStringLiteral("Data file"), text, PromptButton::Ok);
        return AcceptedDataFile{};
    };
    if (path.trimmed().isEmpty())
        return refuse(QStringLiteral("The data file has no name. Choose a file: an existing data "
                                     "file, or the name of a new one."));
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir())
        return refuse(QStringLiteral("The data file %1 is a folder. Choose a file: an existing "
                                     "data file, or the name of a new one inside the folder.")
                          .arg(shown));
    if (log_writes_to(log_setting, path))
        return refuse(QStringLiteral("Cannot use %1 as the data file: it is the log file. Choose "
                                     "another file.")
                          .arg(shown));
    if (as_new && QFileInfo::exists(path))
        return {existing_data_file_accepted(parent, path), {}, {}};
    return new_data_file_accepted(parent, path);
}

bool SettingsDialog::_check_before_save(const QStringList& changed, AcceptedDataFile& made) {
    const auto refuse = [this](const QString& title, const QString& text) {
        Prompts::warning(this, title, text, PromptButton::Ok);
        return false;
    };
    if (changed.contains(S::APPLICATION_SHORTCUTS))
        if (const auto clash = shortcut_clash(_widgets_get_value.value(S::APPLICATION_SHORTCUTS)(),
                                              _baselines.value(S::APPLICATION_SHORTCUTS)))
            return refuse(QStringLiteral("Shortcut already in use"), *clash);
    if (changed.contains(S::INTEGRATION_CALLBACKS))
        if (const auto fault = faulty_command(_widgets_get_value.value(S::INTEGRATION_CALLBACKS)(),
                                              _baselines.value(S::INTEGRATION_CALLBACKS)))
            return refuse(QStringLiteral("Integration command"), *fault);

    // The data file is read only by the local source: a path that leads nowhere would start a
    // new, empty file without a word.
    const auto value_of = [this](const QString& id) {
        const auto getter = _widgets_get_value.constFind(id);
        return getter != _widgets_get_value.cend() ? (*getter)() : _data->get(id);
    };
    const bool local = value_of(S::SOURCE_TYPE) == u"local";
    const QString data_file = value_of(S::FILEEVENTSOURCE_FILENAME);
    const QString log_setting = value_of(S::LOGGER_FILENAME);
    if ((changed.contains(S::FILEEVENTSOURCE_FILENAME) || changed.contains(S::SOURCE_TYPE)) &&
        local) {
        made = accept_data_file(this, data_file, log_setting);
        if (!made)
            return false;
    }
    // Log lines appended to the data file would make it unreadable; the rotation of the log
    // would replace it.
    if (changed.contains(S::LOGGER_FILENAME) && (log_writes_to(log_setting, _open_data_file) ||
                                                 (local && log_writes_to(log_setting, data_file))))
        return refuse(QStringLiteral("Log filename"),
                      QStringLiteral("Cannot write the log to %1: it is the data file. Choose "
                                     "another file.")
                          .arg(QDir::toNativeSeparators(log_file_of(log_setting))));
    // A log that cannot be written would fail at every start: refused while it can be changed.
    if (changed.contains(S::LOGGER_FILENAME))
        if (const auto problem = log_file_problem(log_file_of(log_setting)))
            return refuse(QStringLiteral("Log filename"),
                          QStringLiteral("Cannot write the log to %1: %2. Choose another file.")
                              .arg(QDir::toNativeSeparators(log_file_of(log_setting)), *problem));
    return true;
}

} // namespace lw
