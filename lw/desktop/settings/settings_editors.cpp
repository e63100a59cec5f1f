// The option editors of the settings dialog: one per type of the settings table. Each builds its
// widget with the row's page as parent, loads the stored value, registers a getter and a setter
// under the option id and reports its changes as text.

#include "lw/desktop/settings/settings_dialog.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/settings/sandbox.h"
#include "lw/core/settings/settings_values.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lw {

namespace {

/// The item-data role of a choice entry's value.
constexpr int CHOICE_VALUE_ROLE = 500;

// The family text that the macOS font editor stores when its box is ticked; it is compared exactly
// and never requested from the font box.
const QString SYSTEM_FONT = QStringLiteral(".AppleSystemUIFont");

// Parses base 10 text strictly: empty text, "1.5" or a number too large for int raises ValueError
// that names the setting, so a bad stored value is never mistaken for 0.
int whole_number(const QString& option_id, const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok)
        throw ValueError(QStringLiteral("The value of the setting %1 is not a whole number: %2")
                             .arg(option_id, quoted_text(text)));
    return number;
}

// The reverse of `_from_total_seconds` for a valid time. The integer division drops milliseconds:
// 01:02:03 is 3723000 ms and gives "3723".
QString seconds_text(const QTime& time) {
    return QString::number(time.msecsSinceStartOfDay() / 1000);
}

} // namespace

// Splits by truncation, each part taking off what the larger ones hold: 3723 gives 1 hour, then 62
// - 60 = 2 minutes, then 3723 - 3600 - 120 = 3 seconds, so 01:02:03. Callers must test
// `isValid()`.
QTime _from_total_seconds(qint64 total_seconds) {
    const qint64 hours = qint64(std::trunc(double(total_seconds) / 60 / 60));
    const qint64 minutes = qint64(std::trunc(double(total_seconds) / 60)) - hours * 60;
    const qint64 seconds = total_seconds - hours * 3600 - minutes * 60;
    // QTime takes int parts; anything out of a day's range is no valid time either way.
    if (hours < 0 || hours > 23)
        return QTime();
    // The hour test lets small negatives through: -30 truncates to 0 hours and 0 minutes and
    // leaves -30 seconds, which QTime itself turns into an invalid time. The hour test has to come
    // first, as it keeps the values small enough for the casts to int.
    return QTime(int(hours), int(minutes), int(seconds), 0);
}

// Picks the builder by the type's text. Apart from the label, each builder registers its getter
// and setter before it returns. An unknown type leaves `editor` null and gives the empty list; an
// exception from a builder, such as a stored number that does not parse, passes through to the
// caller.
QList<QWidget*> SettingsDialog::_display_option(QWidget* parent, const QString& option_id,
                                                const QString& option_type,
                                                const QString& option_value,
                                                const QStringList& option_options,
                                                const QString& option_display) {
    QWidget* editor = nullptr;
    // The three text types share one editor and differ only in masking; the getter returns the
    // real text even while the field shows dots.
    if (option_type == u"email" || option_type == u"str" || option_type == u"secret") {
        auto* edit = new QLineEdit(parent);
        if (option_type == u"secret")
            edit->setEchoMode(QLineEdit::Password);
        // Set before the signal is connected, so loading the stored value is not reported as a
        // change.
        edit->setText(option_value);
        connect(edit, &QLineEdit::textChanged, this,
                [this, option_id](const QString& text) { _report(option_id, text); });
        _register(
            option_id, [edit] { return edit->text(); },
            [edit](const QString& value) { edit->setText(value); });
        editor = edit;
    } else if (option_type == u"file") {
        editor = _display_file(parent, option_id, option_value);
    } else if (option_type == u"button") {
        editor = _display_button(parent, option_id, option_options, option_display);
    } else if (option_type == u"int") {
        editor = _display_int(parent, option_id, option_value, option_options);
    } else if (option_type == u"bool") {
        auto* check = new QCheckBox(parent);
        // Only the exact text "True" ticks the box; "true", "1" or empty text loads as unticked.
        // The getter then answers "False", and since the baseline is read from the getter, such a
        // value does not count as changed by itself.
        check->setChecked(option_value == u"True");
        connect(check, &QCheckBox::stateChanged, this, [this, option_id](int state) {
            _report(option_id,
                    state == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False"));
        });
        _register(
            option_id,
            [check] {
                return check->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
            },
            [check](const QString& value) { check->setChecked(value == u"True"); });
        editor = check;
    } else if (option_type == u"choice") {
        editor = _display_choice(parent, option_id, option_value, option_options);
    } else if (option_type == u"font") {
        const bool macos = force_macos_font_editor || QSysInfo::kernelType() == u"darwin";
        editor = macos ? _display_macos_font(parent, option_id, option_value)
                       : _display_font(parent, option_id, option_value);
    } else if (option_type == u"shortcuts") {
        editor = _display_shortcuts(parent, option_id);
    } else if (option_type == u"duration") {
        editor = _display_duration(parent, option_id, option_value, option_options);
    } else if (option_type == u"key") {
        editor = _display_key(parent, option_id, option_value);
    } else if (option_type == u"label") {
        editor = _display_label(parent, option_value, option_options);
    } else if (option_type == u"keyvalue") {
        editor = _display_keyvalue(parent, option_id, option_value, option_options);
    }
    if (!editor)
        return {};
    return {editor};
}

// A line edit and a Browse button in one box. Typing, the picker and the registered setter all end
// in the edit's text, so `textChanged` is the single path to `_report`. Disabling the edit in a
// sandbox stops typing only: the picker and the setter can still set the text, and the change is
// still reported.
QWidget* SettingsDialog::_display_file(QWidget* parent, const QString& option_id,
                                       const QString& value) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(150);
    // The object names are built from the option id, so "x" gives "x-edit" and "x-button", and
    // each part of the row can be looked up by itself.
    edit->setObjectName(option_id + QStringLiteral("-edit"));
    edit->setText(value);
    connect(edit, &QLineEdit::textChanged, this,
            [this, option_id](const QString& text) { _report(option_id, text); });
    _register(
        option_id, [edit] { return edit->text(); },
        [edit](const QString& text) { edit->setText(text); });
    // In a sandbox only the portal's file dialog can name a file the program may open.
    if (get_sandbox_type())
        edit->setEnabled(false);
    // Adding the edit to the layout moves it from the page to `box`, which owns it from then on;
    // the same happens to the button below. The caller therefore handles a single widget.
    layout->addWidget(edit);

    auto* button = new QPushButton(QStringLiteral("Browse..."), parent);
    button->setObjectName(option_id + QStringLiteral("-button"));
    // The picker runs through `run_guarded` because Qt does not support exceptions that leave a
    // slot.
    connect(button, &QPushButton::clicked, this,
            [edit] { run_guarded([edit] { SettingsDialog::do_browse(edit); }); });
    layout->addWidget(button);
    return box;
}

// The first option, if there is one, names the icon: "save" loads ":/icons/save.png". Later
// options are not read. The setter changes the caption, which is how an action's result shows in
// the row.
QWidget* SettingsDialog::_display_button(QWidget* parent, const QString& option_id,
                                         const QStringList& options, const QString& display) {
    auto* button = new QPushButton(display, parent);
    if (!options.isEmpty())
        button->setIcon(
            QIcon(QStringLiteral(":/icons/") + options.first() + QStringLiteral(".png")));
    // The inner lambda borrows `this` and `option_id` from the outer one, so it is valid only
    // during this click and must not be stored for later.
    connect(button, &QPushButton::clicked, this,
            [this, option_id] { run_guarded([&] { _handle_button_click(option_id); }); });
    // A button holds no value, so it never counts as changed.
    _register(
        option_id, [] { return QString(); },
        [button](const QString& caption) { button->setText(caption); });
    return button;
}

// The bounds are set before the value because a spin box clamps to its current range, which is 0
// to 99 at first: loading 150 earlier would leave 99. A stored number outside the bounds shows as
// the nearer bound, and that becomes the baseline.
QWidget* SettingsDialog::_display_int(QWidget* parent, const QString& option_id,
                                      const QString& value, const QStringList& options) {
    const auto [minimum, maximum] = settings_bounds(option_id, options);
    auto* spin = new QSpinBox(parent);
    spin->setMinimum(minimum);
    spin->setMaximum(maximum);
    spin->setValue(whole_number(option_id, value));
    connect(spin, &QSpinBox::valueChanged, this,
            [this, option_id](int number) { _report(option_id, QString::number(number)); });
    // The setter parses like the load does: text that is no whole number throws and leaves the
    // spin box as it was.
    _register(
        option_id, [spin] { return QString::number(spin->value()); },
        [spin, option_id](const QString& text) { spin->setValue(whole_number(option_id, text)); });
    return spin;
}

// Each entry is split into a label, which is shown, and a value, which is stored under its own
// item role. Reports, the getter and the setter deal in values only, so a label can be reworded
// without touching stored settings.
QWidget* SettingsDialog::_display_choice(QWidget* parent, const QString& option_id,
                                         const QString& value, const QStringList& options) {
    auto* combo = new QComboBox(parent);
    auto* model = new QStandardItemModel(combo);
    combo->setModel(model);
    // Stays 0 when no entry has the stored value: the first entry is then shown, and its value is
    // what the getter answers and the baseline holds.
    int current = 0;
    int i = 0;
    for (const QString& entry : options) {
        const SettingsChoice choice = parse_settings_choice(option_id, entry);
        if (choice.value == value)
            current = i;
        auto* item = new QStandardItem(choice.label);
        item->setData(choice.value, CHOICE_VALUE_ROLE);
        model->appendRow(item);
        ++i;
    }
    combo->setCurrentIndex(current);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, option_id, model](int index) {
        // With no current entry the index is -1 and the model returns no item; the report then
        // carries empty text, as the getter does.
        const QStandardItem* item = model->item(index);
        _report(option_id, item ? item->data(CHOICE_VALUE_ROLE).toString() : QString());
    });
    // Compares values, not labels, and returns the first matching row, or -1 when there is none.
    // The raw `model` pointer stays valid as long as the combo box, which is its parent.
    const auto find_item = [model](const QString& name) -> int {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->item(row, 0)->data(CHOICE_VALUE_ROLE).toString() == name)
                return row;
        return -1;
    };
    _register(
        option_id, [combo] { return combo->currentData(CHOICE_VALUE_ROLE).toString(); },
        [combo, option_id, find_item](const QString& text) {
            const int row = find_item(text);
            if (row < 0) {
                // The editor shows only its entries; the stored value stays what the handler
                // stored.
                SettingsDialog::_logger().warning(QStringLiteral("The setting %1 has no choice %2")
                                                      .arg(option_id, quoted_text(text)));
                return;
            }
            combo->setCurrentIndex(row);
        });
    return combo;
}

QWidget* SettingsDialog::_display_font(QWidget* parent, const QString& option_id,
                                       const QString& value) {
    auto* box = new QFontComboBox(parent);
    // Connected before the stored font is set, so loading may already report a change. That has no
    // effect while the tabs are being built, because the dialog ignores such reports until then.
    connect(box, &QFontComboBox::currentFontChanged, this,
            [this, option_id](const QFont& font) { _report(option_id, font.family()); });
    box->setCurrentFont(QFont(value));
    // Only the family name makes up the value; size and style of the font are not part of it.
    _register(
        option_id, [box] { return box->currentFont().family(); },
        [box](const QString& family) { box->setCurrentFont(QFont(family)); });
    return box;
}

// Two widgets form one value: `SYSTEM_FONT` while the box is ticked, otherwise the family in the
// font list. The load and the registered setter run the same function, so both leave the widgets
// in the same state.
QWidget* SettingsDialog::_display_macos_font(QWidget* parent, const QString& option_id,
                                             const QString& value) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 6, 0, 0);
    auto* check = new QCheckBox(QStringLiteral("Use macOS system font"), box);
    auto* fonts = new QFontComboBox(box);
    layout->addWidget(check);
    layout->addWidget(fonts);

    // The list is disabled while the system font is chosen, so the user cannot pick a family that
    // the getter would ignore.
    connect(check, &QCheckBox::stateChanged, fonts,
            [fonts](int state) { fonts->setDisabled(state == Qt::Checked); });
    // Unticking reports the family that the list holds at that moment, since this is what the
    // getter answers from then on.
    connect(check, &QCheckBox::stateChanged, this, [this, option_id, fonts](int state) {
        _report(option_id, state == Qt::Checked ? SYSTEM_FONT : fonts->currentFont().family());
    });
    connect(fonts, &QFontComboBox::currentFontChanged, this,
            [this, option_id](const QFont& font) { _report(option_id, font.family()); });

    // The font goes first and the tick last, because both report. For the system font the list may
    // report its substitute family, then the tick reports `SYSTEM_FONT`, so the last report agrees
    // with the getter. In the reverse order the substitute would be reported last.
    const auto set_value = [check, fonts](const QString& text) {
        const bool system = text == SYSTEM_FONT;
        fonts->setCurrentFont(QFont(system ? QStringLiteral("Noto Sans") : text));
        check->setChecked(system);
    };
    set_value(value);
    _register(
        option_id,
        [check, fonts] { return check->isChecked() ? SYSTEM_FONT : fonts->currentFont().family(); },
        set_value);
    return box;
}

// One key field edits the shortcut of whichever action the list selects, while a working copy
// holds the shortcuts of all actions. The starting values come from the live actions, not from a
// stored text. Editing changes the working copy alone; the value of the option is that copy as a
// JSON object from action id to shortcut.
QWidget* SettingsDialog::_display_shortcuts(QWidget* parent, const QString& option_id) {
    const Actions* actions = Actions::ALL;
    if (!actions)
        throw Error(QStringLiteral("The shortcuts cannot be edited before the actions exist"));

    // The working copy: every registered action in registration order, with its shortcut now.
    struct Working {
        QStringList ids;
        QHash<QString, QString> shortcuts;
        // Walks `ids` because a QHash promises no order: equal shortcuts must give equal text for
        // the comparison with the baseline to hold. An action without a shortcut is written with
        // an empty string.
        QString to_json() const {
            json::Json map = json::Json::object();
            for (const QString& id : ids)
                map[id.toStdString()] = shortcuts.value(id).toStdString();
            return json::dump(map);
        }
    };
    // Shared, because the getter, the change handler and `sequence_of` outlive this function and
    // must all see the same edits.
    auto working = std::make_shared<Working>();
    working->ids = actions->keys();
    QStringList texts;
    for (const QString& id : std::as_const(working->ids)) {
        const QAction* action = (*actions)[id];
        working->shortcuts.insert(id, action->shortcut().toString(QKeySequence::PortableText));
        texts << text::strip_mnemonic(action->text()); // a list shows no mnemonics
    }
    // The stored texts are portable: read them as such on every platform.
    const auto sequence_of = [working](int row) {
        // A row of -1, which the list has when it is empty, gives an empty sequence instead of an
        // index out of range.
        return row >= 0 && row < working->ids.size()
                   ? QKeySequence(working->shortcuts.value(working->ids.at(row)),
                                  QKeySequence::PortableText)
                   : QKeySequence();
    };

    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* edit = new QKeySequenceEdit(box);
    edit->setObjectName(option_id + QStringLiteral("-edit"));
    // Row 0 matches the entry that the list selects by itself once its items are added. Being set
    // before the signal is connected, it is not reported.
    edit->setKeySequence(sequence_of(0));

    auto* clear = new QPushButton(QStringLiteral("Clear"), box);
    clear->setObjectName(option_id + QStringLiteral("-button"));
    // Clearing goes through the edit's own change signal, so the handler below stores an empty
    // shortcut for the selected action.
    connect(clear, &QPushButton::clicked, edit, &QKeySequenceEdit::clear);

    auto* list = new QComboBox(box);
    list->setObjectName(option_id + QStringLiteral("-list"));
    list->addItems(texts);

    connect(edit, &QKeySequenceEdit::keySequenceChanged, this,
            [this, option_id, working, list](const QKeySequence& sequence) {
                // The new sequence belongs to the action selected now. The list order equals the
                // order of `ids`, so the row is an index into both.
                const int row = list->currentIndex();
                if (row >= 0 && row < working->ids.size())
                    working->shortcuts.insert(working->ids.at(row),
                                              sequence.toString(QKeySequence::PortableText));
                _report(option_id, working->to_json());
            });
    // Selecting another action loads its shortcut into the edit, which fires the handler above.
    // The list's index has already moved by then, so the handler writes the action's own shortcut
    // back to it and the value stays the same.
    connect(list, &QComboBox::currentIndexChanged, edit,
            [edit, sequence_of](int row) { edit->setKeySequence(sequence_of(row)); });

    _register(
        option_id, [working] { return working->to_json(); },
        [](const QString&) {
            SettingsDialog::_logger().error(
                QStringLiteral("Changing shortcuts programmatically is not "
                               "implemented yet"));
        });

    auto* row = new QWidget(box);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->addWidget(edit);
    row_layout->addWidget(clear);
    layout->addWidget(list);
    layout->addWidget(row);
    return box;
}

// The value is a number of seconds as text, shown as a time of day: "90" appears as 00:01:30. A
// stored fraction is cut off, so "90.7" also shows 00:01:30, and the getter answers "90", which is
// then the baseline.
QWidget* SettingsDialog::_display_duration(QWidget* parent, const QString& option_id,
                                           const QString& value, const QStringList& options) {
    const auto [minimum, maximum] = settings_bounds(option_id, options);
    auto* edit = new QTimeEdit(parent);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Stepping acts on the current section, so it starts with the seconds rather than the hours.
    edit->setCurrentSection(QDateTimeEdit::SecondSection);
    // A bound that no time of day can hold leaves the editor's own (00:00:00 to 23:59:59).
    const QTime lowest = _from_total_seconds(minimum);
    // A maximum of 86400 would need hour 24 and is therefore invalid; the editor then keeps its
    // own end of 23:59:59.
    const QTime highest = _from_total_seconds(maximum);
    if (lowest.isValid())
        edit->setMinimumTime(lowest);
    if (highest.isValid())
        edit->setMaximumTime(highest);
    connect(edit, &QTimeEdit::userTimeChanged, this,
            [this, option_id](QTime time) { _report(option_id, seconds_text(time)); });

    bool ok = false;
    const double stored = value.toDouble(&ok);
    if (!ok || !std::isfinite(stored))
        throw ValueError(QStringLiteral("The value of the setting %1 is not a number of seconds: "
                                        "%2")
                             .arg(option_id, quoted_text(value)));
    const double whole = std::trunc(stored);
    // The limit keeps the cast defined, since converting a double that qint64 cannot hold is
    // undefined behaviour. Nothing is lost by it: 1e9 seconds is far beyond a day and would be
    // invalid anyway.
    QTime time = std::abs(whole) < 1e9 ? _from_total_seconds(qint64(whole)) : QTime();
    // No time of day holds a day or more, nor less than nothing: the nearer end stands for it.
    if (!time.isValid())
        time = whole < 0 ? edit->minimumTime() : edit->maximumTime();
    // The edit clamps to the bounds set above: with a minimum of 60, a stored 30 shows as
    // 00:01:00. That is why the bounds come first.
    edit->setTime(time);
    _register(
        option_id, [edit] { return seconds_text(edit->time()); },
        [](const QString&) {
            SettingsDialog::_logger().error(
                QStringLiteral("Changing durations programmatically is not "
                               "implemented yet"));
        });
    return edit;
}

// A masked text field with a button that reveals it. Masking affects the display alone: the getter
// and the reports carry the plain text in either state.
QWidget* SettingsDialog::_display_key(QWidget* parent, const QString& option_id,
                                      const QString& value) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(option_id + QStringLiteral("-edit"));
    edit->setText(value);
    edit->setEchoMode(QLineEdit::Password);
    auto* button = new QPushButton(QStringLiteral("Show"), box);
    button->setObjectName(option_id + QStringLiteral("-button"));
    layout->addWidget(edit);
    layout->addWidget(button);

    // The id reported alongside the key's own, with a trailing "!" kept at the end: "key!" gives
    // "key_cache!" and "key" gives "key_cache". The copy is needed because `remove` changes the
    // string it is called on.
    const QString cache_id = option_id.endsWith(u'!')
                                 ? QString(option_id).remove(u'!') + QStringLiteral("_cache!")
                                 : option_id + QStringLiteral("_cache");
    // This slot flips the masking and the next one flips the caption. They stay in step because
    // both start from the hidden state and both run on each click.
    connect(button, &QPushButton::clicked, edit, [edit] {
        edit->setEchoMode(edit->echoMode() == QLineEdit::Normal ? QLineEdit::Password
                                                                : QLineEdit::Normal);
    });
    connect(button, &QPushButton::clicked, button, [button] {
        button->setText(button->text() == u"Hide" ? QStringLiteral("Show")
                                                  : QStringLiteral("Hide"));
    });
    // Each edit is reported under both ids with the same text, the key first. Only the key's own
    // id gets a getter and a setter here.
    connect(edit, &QLineEdit::textChanged, this, [this, option_id, cache_id](const QString& text) {
        _report(option_id, text);
        _report(cache_id, text);
    });
    _register(
        option_id, [edit] { return edit->text(); },
        [edit](const QString& text) { edit->setText(text); });
    return box;
}

// Shows text and registers nothing, so the row has no value to compare or save. The option
// "copyable" lets the user select the text with mouse or keyboard.
QWidget* SettingsDialog::_display_label(QWidget* parent, const QString& value,
                                        const QStringList& options) {
    auto* label = new QLabel(parent);
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // The texts come from the table as they are, "<https://...>" included.
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    if (options.contains(QStringLiteral("copyable")))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A table with one row per known event and an editable command beside it. The value is a JSON
// object from event name to command; events without a command are left out of it.
QWidget* SettingsDialog::_display_keyvalue(QWidget* parent, const QString& option_id,
                                           const QString& value, const QStringList& options) {
    json::Json stored = json::parse(value);
    if (!stored.is_object()) {
        SettingsDialog::_logger().warning(
            QStringLiteral("The setting %1 is not a JSON object; it is shown empty")
                .arg(option_id));
        // The getter then answers from an empty table, and so does the baseline: the stored text
        // is not replaced merely because the dialog was opened and saved.
        stored = json::Json::object();
    }
    // A sorted copy, so the rows appear in alphabetical order however the table of settings lists
    // the events.
    QStringList keys = options;
    std::sort(keys.begin(), keys.end());

    // Commands stored for events that have no row yet (their emitter registers later) are kept
    // as they are, after the rows.
    auto kept = std::make_shared<json::Json>(json::Json::object());
    // With a row for "a" only and stored commands for "a" and "b", the command of "b" goes into
    // `kept`. Without this, the first save of an edited table would drop it.
    for (auto member = stored.begin(); member != stored.end(); ++member)
        if (!keys.contains(json::from_utf8(member.key())))
            (*kept)[member.key()] = member.value();

    // A string shows without its JSON quotes; any other JSON value shows as its JSON text.
    const auto command_text = [](const json::Json& command) {
        return command.is_string() ? json::to_qstring(command) : json::dump(command);
    };

    auto* table = new QTableWidget(parent);
    table->setColumnCount(2);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Event")));
    table->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Command")));
    table->verticalHeader()->setVisible(false);
    table->setRowCount(int(keys.size()));
    for (int row = 0; row < keys.size(); ++row) {
        auto* name = new QTableWidgetItem(keys.at(row));
        // Not editable, because the getter and the setter read the event's name back from this
        // cell.
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(row, 0, name);
        const std::string member = keys.at(row).toStdString();
        auto* command = new QTableWidgetItem(
            stored.contains(member) ? command_text(stored.at(member)) : QString());
        command->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        table->setItem(row, 1, command);
    }
    table->resizeColumnsToContents();

    const auto get_value = [table, kept] {
        json::Json object = json::Json::object();
        for (int row = 0; row < table->rowCount(); ++row) {
            // Both cells exist in every row, since the loop above filled them and the user can add
            // no rows. Blank or whitespace-only text counts as no command, so emptying a cell
            // removes the event from the value.
            const QString command = table->item(row, 1)->text().trimmed();
            if (!command.isEmpty())
                object[table->item(row, 0)->text().toStdString()] = command.toStdString();
        }
        // `kept` holds only names without a row, so this adds members and never replaces a command
        // from the table.
        for (auto member = kept->begin(); member != kept->end(); ++member)
            object[member.key()] = member.value();
        return json::dump(object);
    };
    const auto set_value = [table, command_text](const QString& text) {
        // Parsed and checked before any cell is touched, so text that is no object throws and
        // leaves the table unchanged. Each cell that is set afterwards reports the whole value by
        // itself.
        const json::Json object = json::parse(text);
        if (!object.is_object())
            throw ValueError(QStringLiteral("The commands of the events are not a JSON object"));
        for (int row = 0; row < table->rowCount(); ++row) {
            const std::string name = table->item(row, 0)->text().toStdString();
            if (object.contains(name))
                table->item(row, 1)->setText(command_text(object.at(name)));
        }
    };
    // Connected after the rows are filled, so building the table reports nothing. The handler has
    // its own copy of `get_value`, which shares `kept` with the registered getter.
    connect(table, &QTableWidget::itemChanged, this,
            [this, option_id, get_value](QTableWidgetItem*) { _report(option_id, get_value()); });
    _register(option_id, get_value, set_value);
    return table;
}

} // namespace lw
