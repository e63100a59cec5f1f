#pragma once

#include "lw/core/base/value.h"
#include "lw/core/settings/abstract_settings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLineEdit;

namespace lw {

class Logger;

/// The time `total_seconds` after midnight, with whole seconds. From 86400 seconds on the hour
/// is 24 or more and the time is not valid.
QTime _from_total_seconds(qint64 total_seconds);

/// What `SettingsDialog::accept_data_file` answers: whether the data file may be used, and the
/// new, empty file (and the folders) it made for that when the user agreed to one.
struct AcceptedDataFile {
    bool accepted = false;
    /// The file made, empty: none when the file existed.
    QString made_file;
    /// The uppermost folder made for it: none when its folder existed.
    QString made_folder;

    explicit operator bool() const { return accepted; }
    /// Removes what was made for a change that was not stored after all: the file while it is
    /// still empty, then each folder made for it while it is empty.
    void discard_made() const;
};

/// The settings dialog: one tab per category of the settings table, one form row per setting,
/// each with the editor of its type, and Apply, Close, Reset and Save. Modeless; a new dialog is
/// built for every request, and it may be deleted when it closes.
///
/// Every editor registers a getter (its value as text) and a setter under its option id. The
/// getters' values once the dialog is built are the baselines: an option counts as changed
/// while its getter differs from its baseline. That one test enables Apply and Save, asks for
/// the key warning and decides what a save writes, so a value that changed elsewhere while the
/// dialog was open is never written back unless the user edited it here. Rows that are never
/// shown (window size, tutorial progress, the sign-in token) are never written.
///
/// The static file pickers serve every window that asks for a path.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    using Getter = std::function<QString()>;
    using Setter = std::function<void(const QString&)>;
    /// Shows a value in the editor of a setting (a button row: its caption); writes nothing.
    using DisplayCallback = std::function<void(const QString& name, const QString& value)>;
    /// A button row's action: gets every editor's value and a callback that shows new values in
    /// the dialog, now or later (it does nothing once the dialog is gone); true closes the
    /// dialog. It stores what it reports itself.
    using ButtonHandler =
        std::function<bool(const Params& values, const DisplayCallback& callback)>;
    /// Option id of a button row to its action; none: no button has an action.
    using ButtonsMapping = std::optional<QList<std::pair<QString, ButtonHandler>>>;

    /// Builds the whole window from the settings table; the caller shows it. A failure of the
    /// settings or of an editor leaves the constructor.
    SettingsDialog(QWidget* parent, std::shared_ptr<AbstractSettings> data,
                   ButtonsMapping buttons_mapping);
    ~SettingsDialog() override;

    /// Lets the user pick a file, existing or not, starting from the edit's text; on acceptance
    /// the chosen path becomes the edit's text (reported through `textChanged`), on cancel the
    /// edit stays as it was.
    static void do_browse(QLineEdit* edit);
    /// Lets the user pick a file, existing or not, with `preselected` selected (empty: nothing).
    /// Calls `callback` once with the chosen path when the user accepts, not at all on cancel;
    /// returns after the dialog has closed and the callback has run. The question goes through
    /// `Prompts::save_file`, so tests answer it from the queue.
    static void do_browse_simple(const QString& preselected,
                                 const std::function<void(const QString&)>& callback);
    /// Asks, before a changed key setting named `name` is written, whether to go on; true only
    /// for Yes.
    static bool display_key_warning(const QString& name);
    /// Tells the dialog that the open data file's encrypted lines cannot be decrypted now:
    /// entering the passphrase they were written with is then the way back, and a changed key
    /// is asked about in those words rather than warned against.
    void set_data_unreadable(bool unreadable) { _data_unreadable = unreadable; }
    /// Tells the dialog the data file that the open source reads and appends to (empty: none),
    /// which the log must never be written to.
    void set_open_data_file(const QString& path) { _open_data_file = path; }
    /// Whether `path` may become the data file, said in a box when not: a folder and the log
    /// file that `log_setting` makes (or its rotated older file) are refused; a file that does
    /// not exist is asked about ("Create a new data file?"), and on Yes it is made at once,
    /// empty, with its folders (refused with the cause when that fails). With `as_new` (picked
    /// as a new file) an existing file is asked about too ("... already exists. Open it as the
    /// data file?"). An empty path has no name to use: refused. Accepted when it may be used.
    static AcceptedDataFile accept_data_file(QWidget* parent, const QString& path,
                                             const QString& log_setting, bool as_new = false);

    // --- The parts of the dialog, open to tests ---

    /// Renames the sign-out row of the table after the current user, before the rows are built.
    void _init_sign_out_button();
    /// Acts on a button of the button box by its role.
    void _on_action(QDialogButtonBox::ButtonRole role);
    /// Every editor's current value, by option id, in registration order.
    Params _computed_values() const;
    /// The change report of every editor.
    void _on_value_changed(const QString& option_id, const QString& new_value);
    /// Applies every row's rule to the editors' values, `new_value` standing for `option_id`.
    void _recompute_visibility(const QString& option_id, const QString& new_value);
    /// Enables or disables Apply and Save together.
    void _set_buttons_state(bool is_enabled);
    /// Writes the changed options with one `set_now`; false when the user refused a key change
    /// (nothing is written then) or the store could not keep them (the edits stay).
    bool _save_settings();
    /// The options whose editor differs from its baseline, in registration order, never-shown
    /// rows left out.
    QStringList _changed_options() const;
    /// Checks the changed options before they are written: a shortcut that another action of
    /// its window holds, an integration command that cannot run, a data file that
    /// `accept_data_file` refuses, and a log file that is the open or the chosen data file or
    /// that cannot be appended to, are refused with a box that says why; a data file that does
    /// not exist is asked about first.
    /// False when nothing may be written. `made` receives the new data file that a Yes made,
    /// if any, for the caller to discard should the change not be stored after all.
    bool _check_before_save(const QStringList& changed, AcceptedDataFile& made);
    /// Builds the editor of one row: a list with its one widget, empty for a type without an
    /// editor (nothing is registered then).
    QList<QWidget*> _display_option(QWidget* parent, const QString& option_id,
                                    const QString& option_type, const QString& option_value,
                                    const QStringList& option_options,
                                    const QString& option_display);
    /// Runs the action of a button row, or says that it has none.
    void _handle_button_click(const QString& option_id);
    /// The callback of the button actions: the value is stored already, so it becomes the
    /// option's baseline, then its editor shows it. A LookupError for an option without editor.
    void _value_changed_externally(const QString& name, const QString& value);
    /// The page of one category.
    QWidget* _create_tab(const QList<SettingsRow>& settings);

    const QHash<QString, Getter>& getters() const { return _widgets_get_value; }
    const QHash<QString, Setter>& setters() const { return _widgets_set_value; }
    const QHash<QString, QString>& baselines() const { return _baselines; }
    QDialogButtonBox* buttons() const { return _buttons; }
    /// The callback handed to the button actions: it reaches this dialog while it exists.
    DisplayCallback display_callback();

protected:
    /// Opens no larger than the room its screen leaves: what does not fit scrolls.
    void showEvent(QShowEvent* event) override;

private:
    /// The question before a changed key is written: the warning, or, while the data cannot
    /// be decrypted, what entering the right passphrase does. True to go on.
    bool _confirm_key_change(const QString& name) const;
    /// The question before encryption is turned on: what it leaves in clear text.
    bool _confirm_encryption_on() const;
    /// Says what turning encryption off means for the lines already encrypted; true on Ok.
    bool _confirm_encryption_off() const;
    /// The dialog's and its editors' logger, "lw.desktop.settings".
    static const Logger& _logger();
    void _register(const QString& option_id, Getter getter, Setter setter);
    /// Reports a change of an editor, with any failure handed to the global handler.
    void _report(const QString& option_id, const QString& new_value);

    QWidget* _display_file(QWidget* parent, const QString& option_id, const QString& value);
    QWidget* _display_button(QWidget* parent, const QString& option_id, const QStringList& options,
                             const QString& display);
    QWidget* _display_int(QWidget* parent, const QString& option_id, const QString& value,
                          const QStringList& options);
    QWidget* _display_choice(QWidget* parent, const QString& option_id, const QString& value,
                             const QStringList& options);
    QWidget* _display_font(QWidget* parent, const QString& option_id, const QString& value);
    QWidget* _display_macos_font(QWidget* parent, const QString& option_id, const QString& value);
    QWidget* _display_shortcuts(QWidget* parent, const QString& option_id);
    QWidget* _display_duration(QWidget* parent, const QString& option_id, const QString& value,
                               const QStringList& options);
    QWidget* _display_key(QWidget* parent, const QString& option_id, const QString& value);
    QWidget* _display_label(QWidget* parent, const QString& value, const QStringList& options);
    QWidget* _display_keyvalue(QWidget* parent, const QString& option_id, const QString& value,
                               const QStringList& options);

    std::shared_ptr<AbstractSettings> _data;
    ButtonsMapping _buttons_mapping;
    /// Option ids in the order their editors registered (tabs, then rows).
    QStringList _option_order;
    QHash<QString, Getter> _widgets_get_value;
    QHash<QString, Setter> _widgets_set_value;
    QList<std::pair<QPointer<QWidget>, Visibility>> _widgets_visibility;
    QHash<QString, QString> _baselines;
    QSet<QString> _never_shown;
    QDialogButtonBox* _buttons = nullptr;
    /// False while the tabs are built: editors that report their load then change nothing.
    bool _built = false;
    bool _data_unreadable = false;
    QString _open_data_file;

public:
    /// Builds the font editor of macOS on any system (tests).
    static inline bool force_macos_font_editor = false;
};

} // namespace lw
