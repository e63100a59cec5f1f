/*
 * Checks the action registry from registration to trigger: which shortcut an action ends up with,
 * what is written to the settings, where a trigger is delivered and when icons are taken again.
 * The tests build their own windows and registries over mock settings, register actions with add,
 * and then feed a JSON map to update_from_settings, change a setting or trigger an action.
 * Actions::ALL, the icon theme name and the installed translator are shared by the whole process,
 * so they must not carry over from one test to the next. The icon tests tell themes and states
 * apart by the colour of a single pixel.
 */
#include "lw/qt/actions/actions.h"

#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/adapters/exception_handler.h"

#include "tests/qt/actions/view_fixture.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>
#include <QtTest>

using namespace lw;
using lw::test::CaughtErrors;

namespace {

/// The object a domain is bound to: records every call it gets.
class Target : public QObject {
    Q_OBJECT

public:
    // Grows in call order and is not reset, so after a second round of triggers the earlier
    // entries are still in it.
    QStringList calls;
    void plain() { calls << QStringLiteral("plain"); }
    void toggled(bool checked) {
        calls << (checked ? QStringLiteral("toggled true") : QStringLiteral("toggled false"));
    }
};

/// A translation of the key names in which the native name of one key (Del) is the portable
/// name of another (Ins, natively Einfg), and Ctrl is called Strg.
class CollidingKeyNames : public QTranslator {
public:
    // Qt asks for key names in the context "QShortcut" when it converts a key sequence to or from
    // native text; portable text does not pass through here. A null result means no translation,
    // and Qt then uses the source text.
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        if (QByteArray(context) != "QShortcut")
            return {};
        if (QByteArray(source) == "Ctrl")
            return QStringLiteral("Strg");
        if (QByteArray(source) == "Del")
            return QStringLiteral("Ins");
        if (QByteArray(source) == "Ins")
            return QStringLiteral("Einfg");
        return {};
    }
    // A QTranslator without a loaded file reports itself empty, and Qt treats the installation of
    // an empty translator as failed. The override is needed because the names here come from code,
    // not from a file.
    bool isEmpty() const override { return false; }
};

// With nullopt the shortcuts key stays unset, which is how a first start looks to the registry.
// Any given text is stored without being parsed, so a test can also hand over "{}" or broken JSON.
std::shared_ptr<MockSettings> settings_with(const std::optional<QString>& shortcuts) {
    auto settings = make_emitter<MockSettings>();
    if (shortcuts)
        settings->set(Params{{S::APPLICATION_SHORTCUTS, *shortcuts}});
    return settings;
}

/// Writes a one-colour PNG icon theme `name` with the icons "tool-on" and "tool-off".
void write_theme(const QString& root, const QString& name, QColor on, QColor off) {
    QDir dir(root);
    // Makes the theme folder and the size folder in one go. It has to come before the files are
    // opened, because QFile does not create missing folders.
    dir.mkpath(name + QStringLiteral("/48x48"));
    QFile index(root + u'/' + name + QStringLiteral("/index.theme"));
    // On failure QVERIFY returns from the function it stands in, which is why this helper returns
    // void.
    QVERIFY(index.open(QIODevice::WriteOnly));
    // Directories has to name the folder made above, or Qt finds no images. Size agrees with the
    // 48 pixel images written below and with the pixmap size that icon_colour asks for.
    index.write("[Icon Theme]\nName=" + name.toUtf8() +
                "\nDirectories=48x48\n\n[48x48]\nSize=48\nType=Fixed\n");
    index.close();
    for (const auto& [icon, colour] :
         {std::pair{QStringLiteral("tool-on"), on}, std::pair{QStringLiteral("tool-off"), off}}) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(root + u'/' + name + QStringLiteral("/48x48/") + icon +
                           QStringLiteral(".png")));
    }
}

// Reads the middle of a 48 pixel pixmap. The theme images are filled with one colour, so this one
// pixel identifies both the theme and the state: in the theme "red", On gives red and Off gives
// dark red.
QColor icon_colour(const QAction& action, QIcon::State state) {
    return action.icon().pixmap(48, QIcon::Normal, state).toImage().pixelColor(24, 24);
}

} // namespace

// Qt Test runs the private slots: initTestCase once at the start, cleanup after each test function
// and each data row, and a slot ending in _data before the test it supplies with rows. The folder
// behind themes is deleted with this object, so the icon files last for the whole run.
class TestActions : public QObject {
    Q_OBJECT

    QTemporaryDir themes;

private Q_SLOTS:
    void initTestCase() {
        write_theme(themes.path(), QStringLiteral("red"), Qt::red, Qt::darkRed);
        write_theme(themes.path(), QStringLiteral("blue"), Qt::blue, Qt::darkBlue);
        // Replaces the search paths of the desktop, so a theme installed on the machine under the
        // same name cannot supply the icons.
        QIcon::setThemeSearchPaths({themes.path()});
    }
    // Also runs after a failed test, so a theme name set by an icon test does not reach the next
    // one.
    void cleanup() { QIcon::setThemeName(QString()); }

    void first_start_stores_every_default_in_order() {
        auto settings = settings_with(std::nullopt);
        // The window is the parent of the actions. Declared before the registry, it is destroyed
        // after it, so the actions are still there while the registry goes away.
        QWidget window;
        Actions actions(&window, settings);
        Target target;
        actions.add(action_ids::backlogs_table::NEW_BACKLOG, QStringLiteral("New Backlog"),
                    QStringLiteral("Ctrl+N"), {}, action_member(&Target::plain));
        // No default at all and an empty default, as in the next call, have the same outcome: no
        // shortcut, and an empty text in the stored map.
        actions.add(action_ids::application::SETTINGS, QStringLiteral("Settings"), std::nullopt, {},
                    action_member(&Target::plain));
        actions.add(action_ids::window::SHOW_BACKLOGS, QStringLiteral("Backlogs"),
                    QStringLiteral(""), {}, action_member(&Target::toggled), true);
        // In "Ctrl++" the first plus joins and the second is the key. It has to be read as Ctrl
        // with Key_Plus and written back unchanged.
        actions.add(action_ids::application::QUIT, QStringLiteral("Quit \u00e9t\u00e9"),
                    QStringLiteral("Ctrl++"), {}, action_member(&Target::plain));

        QCOMPARE(actions[action_ids::backlogs_table::NEW_BACKLOG]->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(actions[action_ids::backlogs_table::NEW_BACKLOG]->toolTip(),
                 QStringLiteral("New Backlog (Ctrl+N)"));
        QCOMPARE(actions[action_ids::application::SETTINGS]->toolTip(), QStringLiteral("Settings"));
        QVERIFY(actions[action_ids::application::SETTINGS]->shortcut().isEmpty());

        actions.all_actions_defined();
        // The comparison is on text, so member order and spacing count. The order is that of the
        // add calls, with backlogs_table ahead of application; a QJsonObject would have sorted the
        // names.
        QCOMPARE(settings->get(S::APPLICATION_SHORTCUTS),
                 QStringLiteral("{\"backlogs_table.newBacklog\": \"Ctrl+N\", "
                                "\"application.settings\": \"\", \"window.showBacklogs\": \"\", "
                                "\"application.quit\": \"Ctrl++\"}"));

        // The store comes back through the window's settings handler: nothing changes.
        actions.update_from_settings(settings->get(S::APPLICATION_SHORTCUTS));
        QCOMPARE(actions[action_ids::backlogs_table::NEW_BACKLOG]->toolTip(),
                 QStringLiteral("New Backlog (Ctrl+N)"));
        QCOMPARE(actions[action_ids::application::QUIT]->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Plus));
        // The empty text in the stored map has to be read back as no shortcut, so that no empty
        // brackets appear after the name.
        QCOMPARE(actions[action_ids::application::SETTINGS]->toolTip(), QStringLiteral("Settings"));
    }

    // Once a map is stored, all_actions_defined leaves it exactly as it is, even if it lacks an
    // action. Here a.added works with its default F3 but is not added to the stored text.
    void later_start_stores_nothing() {
        const QString stored = QStringLiteral("{\"a.one\": \"F2\"}");
        auto settings = settings_with(stored);
        QWidget window;
        Actions actions(&window, settings);
        actions.add(QStringLiteral("a.one"), QStringLiteral("One"), QStringLiteral("F1"), {},
                    action_member(&Target::plain));
        actions.add(QStringLiteral("a.added"), QStringLiteral("Added later"), QStringLiteral("F3"),
                    {}, action_member(&Target::plain));
        actions.all_actions_defined();
        QCOMPARE(settings->get(S::APPLICATION_SHORTCUTS), stored);
        QCOMPARE(actions[QStringLiteral("a.added")]->shortcut(), QKeySequence(Qt::Key_F3));
    }

    void effective_shortcut_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("default_shortcut");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("stored empty text removes the default")
            << QStringLiteral("{\"a.act\": \"\"}") << QStringLiteral("Ctrl+N") << QKeySequence()
            << QStringLiteral("Act");
        // A null QString in the default column stands for an action without a default. It differs
        // from an empty text, which would be a default.
        QTest::newRow("stored shortcut without a default")
            << QStringLiteral("{\"a.act\": \"Ctrl+Shift+E\"}") << QString()
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)
            << QStringLiteral("Act (Ctrl+Shift+E)");
        QTest::newRow("stored shortcut replaces the default")
            << QStringLiteral("{\"a.act\": \"F10\"}") << QStringLiteral("Ctrl+N")
            << QKeySequence(Qt::Key_F10) << QStringLiteral("Act (F10)");
        QTest::newRow("id missing from the map takes its default")
            << QStringLiteral("{\"a.other\": \"F10\"}") << QStringLiteral("Ins")
            << QKeySequence(Qt::Key_Insert) << QStringLiteral("Act (Ins)");
        // An empty map counts as a stored value, but it names no action, so the default still
        // applies. Only a member with empty text takes a shortcut away.
        QTest::newRow("empty map")
            << QStringLiteral("{}") << QStringLiteral("Ctrl+N")
            << QKeySequence(Qt::CTRL | Qt::Key_N) << QStringLiteral("Act (Ctrl+N)");
    }

    // Runs each row along two paths that must agree: the map is known when the action is added, or
    // it arrives afterwards. In the first row the second path starts with Ctrl+N and then loses it
    // to the stored empty text.
    void effective_shortcut() {
        QFETCH(QString, stored);
        QFETCH(QString, default_shortcut);
        QFETCH(QKeySequence, shortcut);
        QFETCH(QString, tooltip);
        const std::optional<QString> def =
            default_shortcut.isNull() ? std::nullopt : std::optional<QString>(default_shortcut);

        // At start, from the stored value.
        {
            QWidget window;
            Actions actions(&window, settings_with(stored));
            QAction* action = actions.add(QStringLiteral("a.act"), QStringLiteral("Act"), def, {},
                                          action_member(&Target::plain));
            QCOMPARE(action->shortcut(), shortcut);
            QCOMPARE(action->toolTip(), tooltip);
        }
        // Later, through update_from_settings (the default was applied at start).
        {
            QWidget window;
            // With nothing stored, add applies the default first. The update then has to replace
            // or clear it, or leave it alone if the map does not name a.act.
            Actions actions(&window, settings_with(std::nullopt));
            QAction* action = actions.add(QStringLiteral("a.act"), QStringLiteral("Act"), def, {},
                                          action_member(&Target::plain));
            actions.update_from_settings(stored);
            QCOMPARE(action->shortcut(), shortcut);
            QCOMPARE(action->toolTip(), tooltip);
        }
    }

    void update_keeps_ids_the_map_lacks_and_ignores_unknown_ids() {
        // One member belongs to no registered action, and a.two is missing, so both kinds of
        // mismatch between map and registry occur in one test.
        const QString stored = QStringLiteral("{\"gone.action\": \"F5\", \"a.one\": \"F6\"}");
        auto settings = settings_with(stored);
        QWidget window;
        Actions actions(&window, settings);
        QAction* one = actions.add(QStringLiteral("a.one"), QStringLiteral("One"), {}, {},
                                   action_member(&Target::plain));
        QAction* two = actions.add(QStringLiteral("a.two"), QStringLiteral("Two"),
                                   QStringLiteral("F7"), {}, action_member(&Target::plain));
        QCOMPARE(one->shortcut(), QKeySequence(Qt::Key_F6));
        // Changes the actions only: a.one moves from F6 to F8 while the setting still says F6. As
        // a.two is not in the new map, it keeps F7 and does not lose its shortcut.
        actions.update_from_settings(QStringLiteral("{\"a.one\": \"F8\"}"));
        QCOMPARE(one->shortcut(), QKeySequence(Qt::Key_F8));
        QCOMPARE(two->shortcut(), QKeySequence(Qt::Key_F7));
        QCOMPARE(two->toolTip(), QStringLiteral("Two (F7)"));
        // The registry never rewrites the stored value: the unknown member stays.
        QCOMPARE(settings->get(S::APPLICATION_SHORTCUTS), stored);
    }

    void tooltip_uses_the_current_text() {
        QWidget window;
        Actions actions(&window, settings_with(std::nullopt));
        QAction* action = actions.add(QStringLiteral("a.act"), QStringLiteral("Start"),
                                      QStringLiteral("Ctrl+S"), {}, action_member(&Target::plain));
        action->setText(QStringLiteral("Stop"));
        // The tooltip is put together from the text the action has now, not from the one passed to
        // add: "Start (Ctrl+S)" becomes "Stop (Ctrl+T)". Code that renames an action therefore
        // sees the new name in the tooltip after the next update.
        actions.update_from_settings(QStringLiteral("{\"a.act\": \"Ctrl+T\"}"));
        QCOMPARE(action->toolTip(), QStringLiteral("Stop (Ctrl+T)"));
    }

    void bad_shortcut_values_change_nothing_data() {
        QTest::addColumn<QString>("serialized");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON")
            << QStringLiteral("{oops")
            << QStringLiteral("The setting Application.shortcuts is not a JSON object: \"{oops\"");
        // The message quotes the value as it stands, without escaping the quotes inside it.
        QTest::newRow("an array") << QStringLiteral("[\"a.act\"]")
                                  << QStringLiteral("The setting Application.shortcuts is not a "
                                                    "JSON object: \"[\"a.act\"]\"");
        // The valid F1 for a.act comes before the bad member. If shortcuts were applied while the
        // map is still being read, a.act would end up with F1, so this row shows that the whole
        // map is checked first.
        QTest::newRow("a number as shortcut")
            << QStringLiteral("{\"a.act\": \"F1\", \"a.other\": 5}")
            << QStringLiteral("The setting Application.shortcuts holds a shortcut of a.other that "
                              "is not a text");
    }

    void bad_shortcut_values_change_nothing() {
        QFETCH(QString, serialized);
        QFETCH(QString, error);
        QWidget window;
        Actions actions(&window, settings_with(QStringLiteral("{\"a.act\": \"F2\"}")));
        QAction* action = actions.add(QStringLiteral("a.act"), QStringLiteral("Act"),
                                      QStringLiteral("Ctrl+N"), {}, action_member(&Target::plain));
        try {
            actions.update_from_settings(serialized);
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), error);
        }
        // F2 is the shortcut from before the failed update. Ctrl+N here would mean a fall back to
        // the default, and F1 a map that was applied in part.
        QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(action->toolTip(), QStringLiteral("Act (F2)"));
        // The map stays too: a later action still takes its stored shortcut.
        QAction* again = actions.add(QStringLiteral("a.act"), QStringLiteral("Act"), {}, {},
                                     action_member(&Target::plain));
        // This add passes no default, so F2 can only come from the map read at construction.
        QCOMPARE(again->shortcut(), QKeySequence(Qt::Key_F2));
    }

    // Actions::ALL points to the registry constructed last. A constructor that throws must not
    // change it, or the pointer would refer to an object that never came to life.
    void failed_construction_leaves_the_live_registry() {
        QWidget window;
        Actions first(&window, settings_with(std::nullopt));
        QCOMPARE(Actions::ALL, &first);
        QVERIFY_THROWS_EXCEPTION(ValueError,
                                 Actions(&window, settings_with(QStringLiteral("not json"))));
        QCOMPARE(Actions::ALL, &first);
        {
            Actions second(&window, settings_with(std::nullopt));
            QCOMPARE(Actions::ALL, &second);
        }
        // The end of the second registry clears the pointer; it does not go back to the first one,
        // although that is still alive.
        QCOMPARE(Actions::ALL, nullptr);
    }

    // Shortcuts are stored as portable text, which means the same in every language. If native
    // text were used for reading, the stored "Ins" would become Delete under this translator; if
    // it were used for writing, Ctrl+Del would be stored as "Strg+Ins".
    void shortcuts_keep_their_meaning_in_a_translated_desktop() {
        // Qt keeps only a pointer to an installed translator. The destructor of QTranslator also
        // removes it, which covers a return from a failed comparison before the explicit removal
        // below.
        CollidingKeyNames translation;
        QCoreApplication::installTranslator(&translation);
        // Makes sure the collision is really in force; without it the rest of the test would pass
        // for any reading of the text.
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText),
                 QStringLiteral("Strg+Ins"));
        auto settings = settings_with(QStringLiteral("{\"a.insert\": \"Ins\"}"));
        {
            QWidget window;
            Actions actions(&window, settings);
            QAction* insert =
                actions.add(QStringLiteral("a.insert"), QStringLiteral("Insert"),
                            QStringLiteral("Ctrl+N"), {}, action_member(&Target::plain));
            QCOMPARE(insert->shortcut(), QKeySequence(Qt::Key_Insert));
            actions.update_from_settings(QStringLiteral("{\"a.insert\": \"Ctrl+Ins\"}"));
            QCOMPARE(insert->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
        }
        // The second half covers the writing direction: the default is read and the map is stored
        // while the translator is still installed.
        auto first_start = settings_with(std::nullopt);
        {
            QWidget window;
            Actions actions(&window, first_start);
            actions.add(QStringLiteral("a.delete"), QStringLiteral("Delete"),
                        QStringLiteral("Ctrl+Del"), {}, action_member(&Target::plain));
            actions.all_actions_defined();
        }
        QCoreApplication::removeTranslator(&translation);
        QCOMPARE(first_start->get(S::APPLICATION_SHORTCUTS),
                 QStringLiteral("{\"a.delete\": \"Ctrl+Del\"}"));
    }

    void registration_order_and_lookup() {
        QWidget window;
        Actions actions(&window, settings_with(std::nullopt));
        QAction* b = actions.add(QStringLiteral("b.second"), QStringLiteral("B"), {}, {},
                                 action_member(&Target::plain));
        QAction* a = actions.add(QStringLiteral("a.first"), QStringLiteral("A"), {}, {},
                                 action_member(&Target::plain));
        // Adding an id again puts the new action in the old one's place: size stays 2, and
        // b.second stays ahead of a.first in keys, values and iteration.
        QAction* again = actions.add(QStringLiteral("b.second"), QStringLiteral("B2"), {}, {},
                                     action_member(&Target::plain));
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.keys(),
                 (QStringList{QStringLiteral("b.second"), QStringLiteral("a.first")}));
        QCOMPARE(actions.values(), (QList<QAction*>{again, a}));
        QStringList iterated;
        for (const QString& id : actions)
            iterated << id;
        QCOMPARE(iterated, actions.keys());
        QVERIFY(actions.contains(QStringLiteral("a.first")));
        QVERIFY(!actions.contains(action_ids::window::PIN_WINDOW));
        QCOMPARE(again->objectName(), QStringLiteral("b.second"));
        QCOMPARE(again->parent(), &window);
        // The replaced action stays on the window.
        QVERIFY(window.actions().contains(b));
        QVERIFY(window.actions().contains(again));
        // Looking up an unknown id throws; it neither returns null nor creates an entry. Callers
        // that are not sure of an id have to ask contains first.
        try {
            (void)actions[action_ids::window::PIN_WINDOW];
            QFAIL("no error");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("No action window.pinWindow"));
        }
    }

    void triggers_reach_the_bound_object() {
        CaughtErrors errors;
        QWidget window;
        Actions actions(&window, settings_with(std::nullopt));
        Target first, second;
        QAction* plain = actions.add(QStringLiteral("dom.plain"), QStringLiteral("Plain"), {}, {},
                                     action_member(&Target::plain));
        // The last two arguments make the action checkable and checked from the start. The state
        // set by add is not reported to the member: first.calls below has no entry for it.
        QAction* toggle = actions.add(QStringLiteral("dom.toggle"), QStringLiteral("Toggle"), {},
                                      {}, action_member(&Target::toggled), true, true);
        QVERIFY(toggle->isCheckable());
        QVERIFY(toggle->isChecked());

        // The part of the id before the dot names the domain. Nothing is bound to "dom" yet, so
        // the trigger ends as a message in the global handler and does not throw into the caller.
        plain->trigger();
        QCOMPARE(errors.messages,
                 QStringList{QStringLiteral("Attempt to call unbound action dom.plain")});

        actions.bind(QStringLiteral("dom"), &first);
        plain->trigger();
        toggle->setChecked(true); // already checked: nothing
        // setChecked emits toggled but not triggered, so this call shows that a checkable action
        // reports each change of state, not only clicks. The trigger that follows flips the state
        // back and gives one call, "toggled true".
        toggle->setChecked(false);
        toggle->trigger();
        QCOMPARE(first.calls, (QStringList{QStringLiteral("plain"), QStringLiteral("toggled false"),
                                           QStringLiteral("toggled true")}));

        // Binding a domain again replaces its object: the first target stays at three calls and
        // only the second one hears the trigger. Actions registered earlier follow without being
        // added again.
        actions.bind(QStringLiteral("dom"), &second);
        plain->trigger();
        QCOMPARE(first.calls.size(), 3);
        QCOMPARE(second.calls, QStringList{QStringLiteral("plain")});
        // Still the single message from the trigger before the first bind.
        QCOMPARE(errors.messages.size(), 1);
    }

    void a_destroyed_bound_object_counts_as_unbound() {
        CaughtErrors errors;
        QWidget window;
        Actions actions(&window, settings_with(std::nullopt));
        QAction* plain = actions.add(QStringLiteral("test_domain.add"), QStringLiteral("Add"), {},
                                     {}, action_member(&Target::plain));
        {
            Target groups_window_list;
            actions.bind(QStringLiteral("categories_table"), &groups_window_list);
        }
        plain->trigger();
        QCOMPARE(errors.messages,
                 QStringList{QStringLiteral("Attempt to call unbound action test_domain.add")});
    }

    void bad_ids_fail_before_the_member_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("no dot") << QStringLiteral("nodomain");
        QTest::newRow("two dots") << QStringLiteral("a.b.c");
    }

    void bad_ids_fail_before_the_member() {
        QFETCH(QString, id);
        QWidget window;
        Actions actions(&window, settings_with(std::nullopt));
        Target target;
        // The target is bound both to "a" and to the complete id, so for either row a lookup by
        // domain could find it. Only the check of the id keeps the member from running.
        actions.bind(QStringLiteral("a"), &target);
        actions.bind(id, &target);
        try {
            // Calls the delivery step directly, without a QAction, so the error arrives here as an
            // exception and can be compared.
            actions._call(id, action_member(&Target::plain), std::nullopt);
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid action id ") + id +
                                      QStringLiteral(": an id is a domain, a dot and a name"));
        }
        QVERIFY(target.calls.isEmpty());
    }

    void errors_of_a_member_reach_the_global_handler() {
        CaughtErrors errors;
        QWidget window;
        Actions actions(&window, settings_with(std::nullopt));
        QObject not_a_target;
        // bind takes any QObject. Whether the object fits the member is found out only when the
        // action is triggered, and then reported through the global handler.
        actions.bind(QStringLiteral("dom"), &not_a_target);
        actions
            .add(QStringLiteral("dom.act"), QStringLiteral("Act"), {}, {},
                 action_member(&Target::plain))
            ->trigger();
        QCOMPARE(errors.messages.size(), 1);
        QCOMPARE(errors.messages[0],
                 QStringLiteral("The object bound to this action is a QObject, not a Target"));
    }

    void icons() {
        QIcon::setThemeName(QStringLiteral("red"));

        auto settings = settings_with(std::nullopt);
        QWidget window;
        Actions actions(&window, settings);
        QAction* none = actions.add(QStringLiteral("a.none"), QStringLiteral("None"), {}, {},
                                    action_member(&Target::plain));
        // An empty icon name is treated like no icon at all; both give a null icon.
        QAction* empty = actions.add(QStringLiteral("a.empty"), QStringLiteral("Empty"), {},
                                     QString(), action_member(&Target::plain));
        // The first name of the pair is the icon for the checked state, the second the one for the
        // unchecked state.
        QAction* pair =
            actions.add(QStringLiteral("a.pair"), QStringLiteral("Pair"), {},
                        std::pair{QStringLiteral("tool-on"), QStringLiteral("tool-off")},
                        action_member(&Target::toggled), true);
        QVERIFY(none->icon().isNull());
        QVERIFY(empty->icon().isNull());
        QCOMPARE(icon_colour(*pair, QIcon::On), QColor(Qt::red));
        QCOMPARE(icon_colour(*pair, QIcon::Off), QColor(Qt::darkRed));

        // The pixmaps were taken at the call: a theme switch alone does not change them.
        QIcon::setThemeName(QStringLiteral("blue"));
        // A change to another key must not reload the icons, even though the icon theme is already
        // a different one by now.
        settings->set(Params{{S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("40")}});
        QCOMPARE(icon_colour(*pair, QIcon::On), QColor(Qt::red));

        settings->set(Params{{S::APPLICATION_THEME, QStringLiteral("blue")}});
        QCOMPARE(icon_colour(*pair, QIcon::On), QColor(Qt::blue));
        QCOMPARE(icon_colour(*pair, QIcon::Off), QColor(Qt::darkBlue));
    }

    void theme_handler_ends_with_the_registry() {
        QIcon::setThemeName(QStringLiteral("red"));
        test::QueuedInvoker queue;
        auto settings = make_emitter<test::DeferredSettings>(queue);
        QWidget window;
        // Held by pointer so that the registry can be destroyed while the window, and with it the
        // action, lives on.
        auto actions = std::make_unique<Actions>(&window, settings);
        QAction* pair =
            actions->add(QStringLiteral("a.pair"), QStringLiteral("Pair"), {},
                         std::pair{QStringLiteral("tool-on"), QStringLiteral("tool-off")},
                         action_member(&Target::toggled), true);
        QCOMPARE(settings->handler_count(events::AfterSettingsChanged).first, 1);

        // The new value is "dark" while the icon theme set below is "blue". The icons turn blue,
        // so the handler reacts to the changed key and takes them from the theme QIcon uses at
        // that moment.
        Params change{
            {QStringLiteral("old_values"), Params()},
            {QStringLiteral("new_values"), Params{{S::APPLICATION_THEME, QStringLiteral("dark")}}}};
        QIcon::setThemeName(QStringLiteral("blue"));
        // Emitting the event directly leaves the stored values alone. The handler call only waits
        // in the queue until run_all.
        settings->_emit(events::AfterSettingsChanged, change);
        QCOMPARE(queue.pending(), 1);
        queue.run_all();
        QCOMPARE(icon_colour(*pair, QIcon::On), QColor(Qt::blue));

        QIcon::setThemeName(QStringLiteral("red"));
        settings->_emit(events::AfterSettingsChanged, change);
        // Destroys the registry between the emission and the delivery. Its handler is removed at
        // once, but the call that was already queued remains and has to find out that its receiver
        // is gone.
        actions.reset();
        QCOMPARE(settings->handler_count(events::AfterSettingsChanged).first, 0);
        QCOMPARE(queue.run_all(), 1); // the call queued for the dead registry does nothing
        // The action still exists because the window owns it. Blue under the theme "red" proves
        // that no reload took place.
        QCOMPARE(icon_colour(*pair, QIcon::On), QColor(Qt::blue));
    }
};

// The include that follows is needed because classes with Q_OBJECT are defined in this source
// file; without it their meta-object code would be missing at link time.
QTEST_MAIN(TestActions)
#include "tst_actions.moc"
