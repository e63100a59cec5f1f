#pragma once

#include "lw/core/base/class_name.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/value.h"
#include "lw/core/events/abstract_event_emitter.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QWidget;

namespace lw {

class AbstractSettings;
using SettingsPtr = std::shared_ptr<AbstractSettings>;

/// What an action runs: it gets the object bound to the action's domain and, for a toggle, the
/// new checked state. Make one from a method with `action_member(&Class::method)`.
using ActionMember = std::function<void(QObject& target, std::optional<bool> checked)>;

/// An action's icon: none, one theme icon name, or a pair (icon while checked, icon while
/// unchecked) that follows theme changes.
using ActionIcon = std::variant<std::monostate, QString, std::pair<QString, QString>>;

namespace detail {
template <class T> T& bound_as(QObject& target) {
    auto* object = dynamic_cast<T*>(&target);
    if (!object)
        throw TypeError(QStringLiteral("The object bound to this action is a ") +
                        meta_class_name(*target.metaObject()) + QStringLiteral(", not a ") +
                        meta_class_name(T::staticMetaObject));
    return *object;
}
} // namespace detail

/// A plain action's method: called with the bound object alone (a toggle's state is dropped).
template <class T> ActionMember action_member(void (T::*method)()) {
    return
        [method](QObject& target, std::optional<bool>) { (detail::bound_as<T>(target).*method)(); };
}

/// A toggle's method: called with the bound object and the new checked state.
template <class T> ActionMember action_member(void (T::*method)(bool)) {
    return [method](QObject& target, std::optional<bool> checked) {
        (detail::bound_as<T>(target).*method)(checked.value_or(false));
    };
}

/// The one registry of the window commands. Each command is a QAction registered under an id
/// made of a domain, one "." and a name (`workitems_table.startItem`); every trigger reaches
/// the operation given for the id, called on the object bound to the id's domain.
///
/// The registry also applies the user's shortcuts: `Application.shortcuts` maps ids to key
/// sequences in QKeySequence's portable text form (the empty text for none) and overrides the
/// defaults that the owners of the actions give. The texts are read and written in the portable
/// form, so what is stored means the same keys on every platform and in every locale.
///
/// GUI thread only. The registry lives as long as the window it was given; the QActions are the
/// window's children.
class Actions : public QObject {
    Q_OBJECT
public:
    /// The live registry: the one constructed last; null before the first one (and after it is
    /// destroyed).
    static inline Actions* ALL = nullptr;

    /// Reads the stored shortcuts; a ValueError when they are not a JSON object of texts, and
    /// `ALL` stays as it was.
    Actions(QWidget* window, SettingsPtr settings);
    ~Actions() override;

    /// Applies a new value of `Application.shortcuts` to the registered actions that it names;
    /// the others keep theirs. A ValueError for text that is not a JSON object of texts, before
    /// anything changes.
    void update_from_settings(const QString& serialized);

    /// Registers one action (see the class comment); `shortcut` is the default (null or empty
    /// for none). A toggle starts in state `is_checked` without calling `member`; every later
    /// change of its state calls it. A repeated id replaces the earlier entry in place.
    QAction* add(const QString& name, const QString& text, const std::optional<QString>& shortcut,
                 const ActionIcon& icon, ActionMember member, bool is_toggle = false,
                 bool is_checked = false);

    /// Binds a domain to the object that receives its actions' calls; binding again replaces it.
    /// A bound object that is destroyed counts as unbound.
    void bind(const QString& domain, QObject* obj);

    /// The action of an id; a LookupError naming the id when none is registered.
    QAction* operator[](const QString& id) const;
    bool contains(const QString& id) const { return _actions.contains(id); }
    qsizetype size() const { return _order.size(); }
    /// The registered ids and actions, in registration order.
    const QStringList& keys() const { return _order; }
    QList<QAction*> values() const;
    QStringList::const_iterator begin() const { return _order.cbegin(); }
    QStringList::const_iterator end() const { return _order.cend(); }

    const SettingsPtr& get_settings() const { return _settings; }
    /// The shortcut that the owner of an action gave it, in portable text (empty for none or
    /// an unknown id), whatever the user chose since.
    QString default_shortcut(const QString& id) const { return _defaults.value(id); }

    /// On the first start (the setting is exactly "{}"), stores every registered action's
    /// current shortcut, in registration order; otherwise does nothing.
    void all_actions_defined();

    /// Runs `member` on the object bound to the domain of `name`. An Error "Attempt to call
    /// unbound action <id>" when the domain is not bound, a ValueError when the id is not a
    /// domain and a name; the member is not called then.
    void _call(const QString& name, const ActionMember& member, std::optional<bool> checked);

    /// The stored shortcut map: id to shortcut text. A ValueError for text that is not a JSON
    /// object whose members are texts.
    static QHash<QString, QString> parse_shortcuts(const QString& serialized);
    /// "Text (Shortcut)", or the text alone for no shortcut.
    static QString tooltip_for(const QString& text, const QString& shortcut);

private:
    static void _apply_shortcut(QAction& action, const QString& shortcut);
    void _on_settings_changed(const Params& params);

    struct IconPair {
        QPointer<QAction> action;
        QString checked_icon;
        QString unchecked_icon;
    };

    QPointer<QWidget> _window;
    QHash<QString, QPointer<QObject>> _domains;
    QStringList _order;
    QHash<QString, QPointer<QAction>> _actions;
    QHash<QString, QString> _shortcuts;
    QHash<QString, QString> _defaults;
    SettingsPtr _settings;
    QList<IconPair> _icon_pairs;
};

/// Gives `action` a two-state icon: theme icon `icon1` while checked, `icon2` while unchecked,
/// each taken from the current icon theme now as a 48-pixel pixmap.
void update_toggle_action_icon(const QString& icon1, const QString& icon2, QAction& action);

} // namespace lw
