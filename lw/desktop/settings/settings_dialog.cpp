#include "lw/desktop/settings/settings_dialog.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/screen_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lw {

namespace {

QString shown_value(const QString& option_id, const QString& value) {
    return is_secret_key(option_id) ? kSecretMask.toString() : value;
}

const QString RESET_TEXT = QStringLiteral(
    "Are you sure you want to reset settings to their default values, including data source "
    "connection?\n\nThe data file stays %1, and its encryption stays as it is.");

const QString RESET_DONE_TEXT =
    QStringLiteral("The settings are back to their default values, except the data file and its "
                   "encryption.");

const QString KEY_WARNING_TEXT = QStringLiteral(
    "WARNING: You are about to change the %1! Read this carefully.\n\nIt is only stored on your "
    "computer, so if you lose this key, you won't be able to restore it. Therefore, please SAVE "
    "A COPY IN A SAFE PLACE.\n\nDO NOT CHANGE THIS KEY IF YOU ALREADY CREATED SOME DATA! If you "
    "do it, Larkwell won't be able to decrypt your old data and so you will lose access to it. "
    "Instead, export your data, and then import it into a clean data store with the new "
    "key.\n\nFinally, you will have to provide the same key in all your Larkwell apps, which "
    "connect to this account.");

const QString ENCRYPTION_ON_TEXT = QStringLiteral(
    "From now on, every change is written to the data file encrypted.\n\nWhat the data file "
    "holds already stays in clear text. To encrypt it as well, click Compress in Settings > "
    "Connection once encryption is on: it rewrites the data file encrypted, and keeps the "
    "earlier clear-text lines in a backup file beside the data file, which you may delete once "
    "you have checked your data.");

const QString ENCRYPTION_OFF_TEXT = QStringLiteral(
    "From now on, every change is written to the data file in clear text.\n\nWhat the data file "
    "holds already stays encrypted, and Larkwell reads it with the passphrase kept in the "
    "keyring: keep that passphrase. Compress in Settings > Connection, clicked while encryption "
    "is off, rewrites the data file with every encrypted line in clear text, and keeps the "
    "encrypted lines in a backup file beside the data file.");

const QString KEY_RECOVERY_TEXT = QStringLiteral(
    "The encrypted lines of the data file cannot be decrypted with the current %1, and no "
    "change is saved until they can.\n\nEnter the passphrase they were written with: the data "
    "file is then read again with it. Another passphrase changes nothing in the data file.\n\n"
    "The key is only stored on your computer: keep a copy in a safe place.");

const QString UNREAD_SECRET_TEXT =
    QStringLiteral("Not shown: the keyring is locked or cannot be reached");

/// Asks for the room its widget needs at the least, so that the dialog opens as large as
/// before; given less, it scrolls.
class FittingScrollArea final : public QScrollArea {
public:
    FittingScrollArea(const QString& name, QWidget* parent) : QScrollArea(parent) {
        setObjectName(name);
        // The scroll bars took their style while the area had no name yet: styled again, they
        // follow the style sheet's rules for this area (the program's hides other scroll bars).
        for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
            bar->style()->unpolish(bar);
            bar->style()->polish(bar);
        }
    }
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->minimumSizeHint().expandedTo(widget()->minimumSize()) +
               QSize(frame, frame);
    }
};

} // namespace

void SettingsDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // As large as the tabs need (at least the size it was given), within the screen's
        // room less the frame that the window manager adds.
        create();
        if (layout())
            layout()->activate();
        resize(size().expandedTo(sizeHint()));
        fit_to_screen(*this);
    }
    QDialog::showEvent(event);
}

const Logger& SettingsDialog::_logger() {
    static const Logger log(QStringLiteral("lw.desktop.settings"));
    return log;
}

SettingsDialog::SettingsDialog(QWidget* parent, std::shared_ptr<AbstractSettings> data,
                               ButtonsMapping buttons_mapping)
    : QDialog(parent), _data(std::move(data)), _buttons_mapping(std::move(buttons_mapping)) {
    resize(500, 450);
    setWindowTitle(QStringLiteral("Settings"));
    _init_sign_out_button();

    _buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close |
                                        QDialogButtonBox::Reset | QDialogButtonBox::Save,
                                    this);
    connect(_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        const QDialogButtonBox::ButtonRole role = _buttons->buttonRole(button);
        run_guarded([&] { _on_action(role); });
    });

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settings_tabs"));
    // Every tab shows its whole title: the dialog is made as wide as the tabs need, in the
    // fonts of the moment, instead of scrolling or cutting them.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    for (const QString& category : _data->get_categories())
        tabs->addTab(_create_tab(_data->get_settings(category)), category);

    // What the editors show now is what the user starts from; stored values that an editor
    // cannot show as they are (a number out of range, an unknown choice) are no edit.
    for (const QString& id : std::as_const(_option_order))
        _baselines.insert(id, _widgets_get_value.value(id)());
    _built = true;
    _recompute_visibility(QString(), QString());

    auto* footer = new QLabel(this);
    footer->setWordWrap(true);
    QFont font;
    font.setPointSize(8);
    footer->setFont(font);
    // A path: shown as it stands, never read as markup.
    footer->setTextFormat(Qt::PlainText);
    footer->setText(QStringLiteral("Settings saved in ") + _data->location());

    // However large the fonts, the buttons below stay on the screen: the tabs scroll when the
    // screen has no room for them.
    auto* scroll = new FittingScrollArea(QStringLiteral("settings_scroll"), this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(tabs);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(footer);
    layout->addWidget(_buttons);

    _set_buttons_state(false);
    _data->init_audio_outputs();
}

SettingsDialog::~SettingsDialog() {
    // Editors may still report while Qt takes them down; by then nothing may read them.
    _built = false;
    _widgets_get_value.clear();
    _widgets_set_value.clear();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void SettingsDialog::_init_sign_out_button() {
    for (const SettingsCategory& category : _data->definitions()) {
        if (category.name != u"Connection")
            continue;
        for (const SettingsRow& row : category.rows) {
            if (row.id != S::WEBSOCKETEVENTSOURCE_LOGOUT)
                continue;
            SettingsRow renamed = row;
            renamed.display_name =
                QStringLiteral("Sign out <") + _data->get_username() + QStringLiteral(">");
            _data->replace_row(row.id, std::move(renamed));
            return;
        }
    }
}

void SettingsDialog::_on_action(QDialogButtonBox::ButtonRole role) {
    switch (role) {
    case QDialogButtonBox::ApplyRole:
        _save_settings();
        break;
    case QDialogButtonBox::RejectRole:
        close();
        break;
    case QDialogButtonBox::ResetRole: {
        // A keyring that this run does not use keeps its entry: the question says so, and the
        // outcome once more.
        const QString note = _data->reset_keyring_note();
        const QString text = RESET_TEXT.arg(_data->get(S::FILEEVENTSOURCE_FILENAME)) +
                             (note.isEmpty() ? QString() : QStringLiteral("\n\n") + note);
        if (Prompts::warning(this, QStringLiteral("Confirmation"), text,
                             PromptButton::Ok | PromptButton::Cancel,
                             PromptButton::Cancel) == PromptButton::Ok) {
            // Keeps the data file and what its encryption needs at the next start. A settings
            // file that cannot be saved resets nothing, and the dialog stays.
            try {
                _data->reset_keeping_data_access();
            } catch (const IoError& error) {
                _logger().warning(error.message());
                Prompts::warning(this, QStringLiteral("Settings not reset"), error.message());
                break;
            }
            if (!note.isEmpty())
                Prompts::information(this, QStringLiteral("Settings reset"),
                                     RESET_DONE_TEXT + QStringLiteral("\n\n") + note);
            close();
        }
        break;
    }
    case QDialogButtonBox::AcceptRole:
        if (_save_settings())
            close();
        break;
    default:
        break;
    }
}

Params SettingsDialog::_computed_values() const {
    Params values;
    for (const QString& id : _option_order)
        values.set(id, _widgets_get_value.value(id)());
    return values;
}

void SettingsDialog::_on_value_changed(const QString& option_id, const QString& new_value) {
    if (_logger().is_debug_enabled())
        _logger().debug(QStringLiteral("Changed ") + option_id + QStringLiteral(" to ") +
                        shown_value(option_id, new_value));
    // An editor that reports its load while the tabs are built changes nothing: the rules of
    // the rows would read values that have no editor yet.
    if (!_built)
        return;
    _set_buttons_state(!_changed_options().isEmpty());
    _recompute_visibility(option_id, new_value);
}

void SettingsDialog::_recompute_visibility(const QString& option_id, const QString& new_value) {
    Params computed = _computed_values();
    computed.set(option_id, new_value);
    for (const auto& [widget, rule] : std::as_const(_widgets_visibility))
        if (widget)
            widget->setVisible(rule(computed));
}

void SettingsDialog::_set_buttons_state(bool is_enabled) {
    _buttons->button(QDialogButtonBox::Apply)->setEnabled(is_enabled);
    _buttons->button(QDialogButtonBox::Save)->setEnabled(is_enabled);
}

QStringList SettingsDialog::_changed_options() const {
    QStringList changed;
    for (const QString& id : _option_order) {
        if (_never_shown.contains(id))
            continue;
        if (_widgets_get_value.value(id)() != _baselines.value(id))
            changed << id;
    }
    return changed;
}

bool SettingsDialog::_save_settings() {
    const QStringList changed = _changed_options();
    // A new data file made for this save goes again unless the save stores it: a refusal below
    // leaves nothing behind.
    AcceptedDataFile made;
    auto discard = qScopeGuard([&made] { made.discard_made(); });
    if (!_check_before_save(changed, made))
        return false;
    Params to_set;
    for (const QString& id : changed) {
        if (_data->get_type(id) == u"key" && !_confirm_key_change(_data->get_display_name(id)))
            return false;
        if (id == S::SOURCE_ENCRYPTION_ENABLED && _widgets_get_value.value(id)() == u"True" &&
            !_confirm_encryption_on())
            return false;
        if (id == S::SOURCE_ENCRYPTION_ENABLED && _widgets_get_value.value(id)() == u"False" &&
            !_confirm_encryption_off())
            return false;
        to_set.set(id, _widgets_get_value.value(id)());
    }
    // Stored before the dialog goes on: a settings file that cannot take them keeps the edits
    // here, and Apply and Save with them (the store has said why).
    const QPointer<SettingsDialog> self(this);
    if (!_data->set_now(to_set))
        return false;
    discard.dismiss();
    if (!self)
        return false;
    for (const auto& [id, value] : to_set)
        _baselines.insert(id, value.to_string());
    _set_buttons_state(false);
    return true;
}

bool SettingsDialog::_confirm_key_change(const QString& name) const {
    if (!_data_unreadable)
        return display_key_warning(name);
    return Prompts::question(nullptr, QStringLiteral("Change ") + name + QStringLiteral("?"),
                             KEY_RECOVERY_TEXT.arg(name), PromptButton::Yes | PromptButton::Cancel,
                             PromptButton::Yes) == PromptButton::Yes;
}

bool SettingsDialog::_confirm_encryption_on() const {
    return Prompts::question(nullptr, QStringLiteral("Turn on encryption?"), ENCRYPTION_ON_TEXT,
                             PromptButton::Ok | PromptButton::Cancel,
                             PromptButton::Ok) == PromptButton::Ok;
}

bool SettingsDialog::_confirm_encryption_off() const {
    return Prompts::question(nullptr, QStringLiteral("Turn off encryption?"), ENCRYPTION_OFF_TEXT,
                             PromptButton::Ok | PromptButton::Cancel,
                             PromptButton::Ok) == PromptButton::Ok;
}

bool SettingsDialog::display_key_warning(const QString& name) {
    return Prompts::warning(nullptr, QStringLiteral("Change ") + name + QStringLiteral("?"),
                            KEY_WARNING_TEXT.arg(name), PromptButton::Yes | PromptButton::Cancel,
                            PromptButton::Cancel) == PromptButton::Yes;
}

void SettingsDialog::_handle_button_click(const QString& option_id) {
    if (_buttons_mapping) {
        for (const auto& [id, handler] : *_buttons_mapping) {
            if (id != option_id)
                continue;
            const QPointer<SettingsDialog> self(this);
            const bool close_dialog = handler(_computed_values(), display_callback());
            if (close_dialog && self)
                close();
            return;
        }
    }
    Prompts::warning(this, QStringLiteral("Not available"),
                     QStringLiteral("This button doesn't do anything"), PromptButton::Close);
}

SettingsDialog::DisplayCallback SettingsDialog::display_callback() {
    // A sign-in may complete long after the dialog has gone.
    return [self = QPointer<SettingsDialog>(this)](const QString& name, const QString& value) {
        if (self)
            self->_value_changed_externally(name, value);
    };
}

void SettingsDialog::_value_changed_externally(const QString& name, const QString& value) {
    if (_logger().is_debug_enabled())
        _logger().debug(QStringLiteral("Update the setting display of ") + name +
                        QStringLiteral(" to ") + shown_value(name, value));
    const auto setter = _widgets_set_value.constFind(name);
    if (setter == _widgets_set_value.cend())
        throw LookupError(QStringLiteral("The settings dialog has no editor for ") + name);
    // The handler has stored the value already: it is no edit of the user's.
    const bool has_getter = _widgets_get_value.contains(name);
    if (has_getter)
        _baselines.insert(name, value);
    (*setter)(value);
    if (has_getter)
        _baselines.insert(name, _widgets_get_value.value(name)());
    if (_built)
        _set_buttons_state(!_changed_options().isEmpty());
}

QWidget* SettingsDialog::_create_tab(const QList<SettingsRow>& settings) {
    // Owned here until the tab widget adopts it, so that a failing row frees it.
    auto page = std::make_unique<QWidget>();
    auto* form = new QFormLayout(page.get());
    for (const SettingsRow& row : settings) {
        const QList<QWidget*> widgets =
            _display_option(page.get(), row.id, row.type, row.value.value_or(QString()),
                            row.options ? *row.options : QStringList(), row.display_name);
        if (!widgets.isEmpty() && row.visibility == _never_show)
            _never_shown.insert(row.id);
        // A secret that the keyring could not give now (locked, or gone) is shown as such,
        // not as an empty value.
        if (!widgets.isEmpty() && is_secret_key(row.id) && !row.value) {
            auto* edit = qobject_cast<QLineEdit*>(widgets.first());
            if (!edit)
                edit = widgets.first()->findChild<QLineEdit*>();
            if (edit)
                edit->setPlaceholderText(UNREAD_SECRET_TEXT);
        }

        QLabel* label = nullptr;
        if (!row.display_name.isEmpty()) {
            label = new QLabel(row.type == u"button" ? QString() : row.display_name, page.get());
            label->setObjectName(QStringLiteral("label-") + row.id);
            _widgets_visibility.append({label, row.visibility});
        }
        if (widgets.isEmpty()) {
            auto* line = new QFrame(page.get());
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedHeight(10);
            _widgets_visibility.append({line, row.visibility});
            if (label)
                form->addRow(label, line);
            else
                form->addRow(line);
            continue;
        }
        QWidget* editor = widgets.first();
        editor->setObjectName(row.id);
        _widgets_visibility.append({editor, row.visibility});
        if (label)
            form->addRow(label, editor);
        else
            form->addRow(editor);
    }
    return page.release();
}

void SettingsDialog::_register(const QString& option_id, Getter getter, Setter setter) {
    if (!_widgets_get_value.contains(option_id))
        _option_order.append(option_id);
    _widgets_get_value.insert(option_id, std::move(getter));
    _widgets_set_value.insert(option_id, std::move(setter));
}

void SettingsDialog::_report(const QString& option_id, const QString& new_value) {
    run_guarded([&] { _on_value_changed(option_id, new_value); });
}

void SettingsDialog::do_browse(QLineEdit* edit) {
    do_browse_simple(edit->text(), [edit](const QString& path) { edit->setText(path); });
}

void SettingsDialog::do_browse_simple(const QString& preselected,
                                      const std::function<void(const QString&)>& callback) {
    const std::optional<QString> chosen =
        Prompts::save_file(QApplication::activeWindow(), QString(), preselected, QString(), false);
    if (chosen)
        callback(*chosen);
}

} // namespace lw
