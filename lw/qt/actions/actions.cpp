/*
 * Keeps the registry of QActions by id and routes each firing to the object bound to the id's
 * domain. Shortcuts are read from the settings first, so that add() can prefer a stored one to the
 * default it is given. A firing passes through run_guarded to _call, which finds the target only
 * then; bind() may therefore come after add(), but must come before the first firing. Once the
 * actions are added, all_actions_defined() fills in a shortcuts setting that is still empty.
 */
#include "lw/qt/actions/actions.h"

#include "lw/core/base/json.h"
#include "lw/core/base/text.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/lazy_icon.h"
#include "lw/qt/adapters/tooltip_text.h"

#include <QIcon>
#include <QKeySequence>
#include <QWidget>

namespace lw {

// No action exists yet, so reading the setting here only fills the stored shortcuts. A malformed
// setting throws before ALL is set, and ALL never points to a half-built object.
Actions::Actions(QWidget* window, SettingsPtr settings)
    : _window(window), _settings(std::move(settings)) {
    update_from_settings(_settings->get(S::APPLICATION_SHORTCUTS));
    ALL = this;
}

// ALL is cleared only if it still points here; a registry created later keeps its place.
Actions::~Actions() {
    if (ALL == this)
        ALL = nullptr;
}

// Turns {"application.quit": "Ctrl+Q"} into one entry and "{}" into none. One value that is not a
// text rejects the whole setting.
QHash<QString, QString> Actions::parse_shortcuts(const QString& serialized) {
    json::Json parsed;
    try {
        parsed = json::parse(serialized);
    } catch (const ValueError&) {
        // Unreadable JSON becomes null, which is no object either, so both cases end in the error
        // below.
        parsed = nullptr;
    }
    if (!parsed.is_object())
        throw ValueError(QStringLiteral("The setting %1 is not a JSON object: \"%2\"")
                             .arg(S::APPLICATION_SHORTCUTS, text::excerpt(serialized)));
    QHash<QString, QString> out;
    for (const auto& [id, value] : parsed.items()) {
        if (!value.is_string())
            throw ValueError(QStringLiteral("The setting %1 holds a shortcut of %2 that is not a "
                                            "text")
                                 .arg(S::APPLICATION_SHORTCUTS, json::from_utf8(id)));
        out.insert(json::from_utf8(id), json::to_qstring(value));
    }
    return out;
}

// "Quit" with "Ctrl+Q" gives "Quit (Ctrl+Q)"; without a shortcut there are no empty brackets.
QString Actions::tooltip_for(const QString& text, const QString& shortcut) {
    if (shortcut.isEmpty())
        return text;
    return text + QStringLiteral(" (") + shortcut + u')';
}

void Actions::_apply_shortcut(QAction& action, const QString& shortcut) {
    // Portable text is also what all_actions_defined() writes, so a stored shortcut reads back the
    // same on every platform. An empty text removes the shortcut.
    action.setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    // A text set later may name a work item (the next pomodoro's), its "&" doubled for the
    // mnemonic: the tooltip shows the text as a menu shows it, and as rich text wherever Qt
    // would otherwise take it for markup.
    const QString tooltip = tooltip_for(text::strip_mnemonic(action.text()), shortcut);
    action.setToolTip(tooltip_text(tooltip));
}

void Actions::update_from_settings(const QString& serialized) {
    // Parsed into a local first: if this throws, the shortcuts in force stay as they were.
    QHash<QString, QString> shortcuts = parse_shortcuts(serialized);
    _shortcuts = std::move(shortcuts);
    for (const QString& id : std::as_const(_order)) {
        const auto stored = _shortcuts.constFind(id);
        QAction* action = _actions.value(id);
        // An id missing from the setting keeps its present shortcut and does not fall back to its
        // default. A stored empty text does count and clears it.
        if (stored != _shortcuts.cend() && action)
            _apply_shortcut(*action, *stored);
    }
}

QAction* Actions::add(const QString& name, const QString& text,
                      const std::optional<QString>& shortcut, const ActionIcon& icon,
                      ActionMember member, bool is_toggle, bool is_checked) {
    auto* action = new QAction(text, _window);
    action->setObjectName(name);
    _defaults.insert(name, shortcut.value_or(QString()));
    // A stored shortcut wins even when it is empty; the default serves only an id that the setting
    // lacks.
    _apply_shortcut(*action, _shortcuts.value(name, shortcut.value_or(QString())));

    if (const auto* single = std::get_if<QString>(&icon)) {
        action->setIcon(single->isEmpty() ? QIcon() : QIcon::fromTheme(*single));
    } else if (const auto* pair = std::get_if<std::pair<QString, QString>>(&icon)) {
        update_toggle_action_icon(pair->first, pair->second, *action);
        // Subscribes once, for the first icon pair, so this test must run before the append below.
        if (_icon_pairs.isEmpty())
            _settings->on(events::AfterSettingsChanged,
                          Handler::method(this, QStringLiteral("_on_settings_changed"),
                                          &Actions::_on_settings_changed));
        _icon_pairs.append({action, pair->first, pair->second});
    }

    if (is_toggle) {
        action->setCheckable(true);
        action->setChecked(is_checked);
        // Connected after the initial state is set, so registering a checked toggle does not call
        // its member. Later, toggled also fires when code changes the state, not only on a click.
        connect(action, &QAction::toggled, this, [this, name, member](bool checked) {
            run_guarded([&] { _call(name, member, checked); });
        });
    } else {
        connect(action, &QAction::triggered, this,
                [this, name, member] { run_guarded([&] { _call(name, member, std::nullopt); }); });
    }

    // Qt needs the action on a widget for its shortcut to work while no menu or toolbar shows it.
    if (_window)
        _window->addAction(action);
    // Adding an id again keeps its first position, while lookups return the newer action.
    if (!_actions.contains(name))
        _order.append(name);
    _actions.insert(name, action);
    return action;
}

void Actions::bind(const QString& domain, QObject* obj) {
    _domains.insert(domain, obj);
}

QAction* Actions::operator[](const QString& id) const {
    const auto found = _actions.constFind(id);
    if (found == _actions.cend())
        throw LookupError(QStringLiteral("No action ") + id);
    return found->data();
}

QList<QAction*> Actions::values() const {
    QList<QAction*> out;
    out.reserve(_order.size());
    for (const QString& id : _order)
        out.append(_actions.value(id).data());
    return out;
}

void Actions::all_actions_defined() {
    // Only the exact text "{}" counts as not filled in yet; any other value is left alone.
    if (_settings->get(S::APPLICATION_SHORTCUTS) != QLatin1String("{}"))
        return;
    json::Json map = json::Json::object();
    for (const QString& id : std::as_const(_order)) {
        const QAction* action = _actions.value(id);
        const QString shortcut =
            action ? action->shortcut().toString(QKeySequence::PortableText) : QString();
        map[id.toStdString()] = shortcut.toStdString();
    }
    _settings->set(Params{{S::APPLICATION_SHORTCUTS, json::dump(map)}});
}

// "window.pinWindow" goes to the object bound as "window". An id with no dot or with two throws
// here, when it fires, not in add().
void Actions::_call(const QString& name, const ActionMember& member, std::optional<bool> checked) {
    const QStringList parts = name.split(u'.');
    if (parts.size() != 2)
        throw ValueError(QStringLiteral("Invalid action id ") + name +
                         QStringLiteral(": an id is a domain, a dot and a name"));
    QObject* target = _domains.value(parts[0]).data();
    if (!target)
        throw Error(QStringLiteral("Attempt to call unbound action ") + name);
    member(*target, checked);
}

void Actions::_on_settings_changed(const Params& params) {
    const Value new_values = params.value(u"new_values");
    if (new_values.is_none() || !new_values.to_map().contains(S::APPLICATION_THEME))
        return;
    // The icons are built anew because one already drawn holds pixmaps of the former theme.
    for (const IconPair& pair : std::as_const(_icon_pairs))
        if (pair.action)
            update_toggle_action_icon(pair.checked_icon, pair.unchecked_icon, *pair.action);
}

// The first icon is for the checked state, the second for the unchecked one. Both names are
// captured by value, as the drawing happens after this function has returned.
void update_toggle_action_icon(const QString& icon1, const QString& icon2, QAction& action) {
    // Rendered when first drawn: most toggles are not on the first frame (menus, the focus
    // window), and the icon theme is the one in force at that moment.
    action.setIcon(lazy_icon([icon1, icon2] {
        QIcon icon;
        icon.addPixmap(QIcon::fromTheme(icon1).pixmap(48), QIcon::Normal, QIcon::On);
        icon.addPixmap(QIcon::fromTheme(icon2).pixmap(48), QIcon::Normal, QIcon::Off);
        return icon;
    }));
}

} // namespace lw
