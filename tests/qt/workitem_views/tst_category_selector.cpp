/*
 * Checks how the scheme menu follows the data tree and the stored category selection. Each test
 * starts on a fresh bench, prepares source and settings there, then builds the menu and changes
 * something through a command, a click or a new source. The resulting entries are read back as
 * short strings, while a listener collects what gets stored meanwhile, so that a rebuild can be
 * told from a choice. Order matters: a setting written before the menu is built is its starting
 * state and is not collected. Tests drain the bench's queue before they judge a click or a source
 * change.
 */
#include "lw/qt/workitem_views/category_selector.h"

#include "lw/core/commands/category_strategies.h"

#include "lw/qt/actions/action_ids.h"
#include "tests/qt/workitem_views/views_fixture.h"

#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

/// The menu's entries: each scheme's uid with "*" when checked, "-" for the separator, and the
/// shared action's text.
QStringList entries_of(const QMenu& menu) {
    // Uids are read from the object names, not the texts, so renamed schemes keep their mark. The
    // prefix has 18 characters: "category-selector-b" on a checked action gives "b*".
    QStringList out;
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->objectName().startsWith(QStringLiteral("category-selector-")))
            out << a->objectName().mid(18) + (a->isChecked() ? QStringLiteral("*") : QString());
        else
            out << a->text();
    }
    return out;
}

} // namespace

// The bench outlives the menu in each test. The Qt test runner calls init() and cleanup() around
// each data row too, so rows do not see each other's schemes or settings.
class TestCategorySelector : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewsBench> x;
    // Built without a parent widget, so this pointer is its owner. It is declared after the bench
    // and thus destroyed before it as well.
    std::unique_ptr<CategorySelector> menu;
    /// Every value stored under Application.selected_category, in order.
    QStringList writes;

    // The listener is added after the menu is built, so a value that a test stores beforehand
    // stays out of the collected writes. Call it once the starting settings are in place.
    void make_menu() {
        menu = std::make_unique<CategorySelector>(nullptr, x->b.holder);
        x->b.settings->on(events::AfterSettingsChanged,
                          Handler(QStringLiteral("writes"), [this](const Params& p) {
                              // One event can carry several settings, hence the check for the key
                              // before the value is read.
                              const Params& values = p.at(u"new_values").to_map();
                              if (values.contains(S::APPLICATION_SELECTED_CATEGORY))
                                  writes << values.at(S::APPLICATION_SELECTED_CATEGORY).to_string();
                          }));
    }
    /// A loaded source with the schemes "a" and "b" (the latter with the group "b1") after
    /// the built-in ones, and only those two kept for brevity.
    void two_schemes() {
        // The source has to be open first, as the root of the schemes is looked up in the loaded
        // tree.
        x->open();
        for (const auto& scheme :
             x->me()->find_category_by_id(QStringLiteral("#workitem_groups"))->values())
            x->run<DeleteCategoryStrategy>({scheme->get_uid()});
        // Uids and names differ here ("a" and "A"), so an entry list built from the wrong one
        // would not match.
        x->category(QStringLiteral("a"), QStringLiteral("#workitem_groups"), QStringLiteral("A"));
        x->category(QStringLiteral("b"), QStringLiteral("#workitem_groups"), QStringLiteral("B"));
        x->category(QStringLiteral("b1"), QStringLiteral("b"));
    }
    // Gives null when the menu has no entry for the uid; callers use the result unchecked, so they
    // may ask for listed schemes only.
    QAction* entry(const QString& uid) const {
        return menu->findChild<QAction*>(QStringLiteral("category-selector-") + uid);
    }

private Q_SLOTS:
    // The list of writes is a member of the test object, which lives through the whole run, so it
    // has to be emptied by hand.
    void init() {
        x = std::make_unique<ViewsBench>();
        writes.clear();
    }
    // The menu goes first because it was built on the holder that the bench owns.
    void cleanup() {
        menu.reset();
        x.reset();
    }

    // The expected uids are read from the tree instead of being spelled out, so the test holds for
    // whichever built-in schemes there are. What it fixes is their order, the separator and the
    // closing entry.
    void the_built_in_schemes_in_their_order() {
        x->open();
        make_menu();
        QStringList expected;
        for (const auto& scheme :
             x->me()->find_category_by_id(QStringLiteral("#workitem_groups"))->values())
            expected << scheme->get_uid();
        // Without a scheme in the tree the comparison below would prove nothing about the order.
        QVERIFY(!expected.isEmpty());
        expected << QStringLiteral("-") << QStringLiteral("Manage Groups...");
        QCOMPARE(entries_of(*menu), expected);
        // Compares pointers: the menu must hold the application's shared action itself, not one
        // with the same text.
        QCOMPARE(menu->actions().last(), x->action(action_ids::application::MANAGE_CATEGORIES));
        const auto first =
            x->me()->find_category_by_id(QStringLiteral("#workitem_groups"))->first();
        QCOMPARE(menu->actions().first()->text(), first->get_name());
        QVERIFY(menu->actions().first()->isCheckable());
        QVERIFY(writes.isEmpty());
    }

    // Only a scheme can be checked. A group inside a scheme ("b1"), an unknown uid ("zz") and an
    // empty value leave both entries unchecked.
    void the_stored_scheme_is_checked_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("a scheme") << "b" << QStringList{"a", "b*", "-", "Manage Groups..."};
        QTest::newRow("a group of a scheme")
            << "b1" << QStringList{"a", "b", "-", "Manage Groups..."};
        QTest::newRow("no category") << "zz" << QStringList{"a", "b", "-", "Manage Groups..."};
        QTest::newRow("none") << "" << QStringList{"a", "b", "-", "Manage Groups..."};
    }
    void the_stored_scheme_is_checked() {
        QFETCH(QString, stored);
        QFETCH(QStringList, entries);
        two_schemes();
        // Stored before the menu exists, so the check mark comes from the menu's construction, and
        // the empty list of writes afterwards shows that an unusable value is left as it is.
        x->set(S::APPLICATION_SELECTED_CATEGORY, stored);
        make_menu();
        QCOMPARE(entries_of(*menu), entries);
        QVERIFY(writes.isEmpty());
    }

    // The last column lists the writes in order. Going from "b" to "a" stores "" for the entry
    // that is unchecked and then "a"; choosing the checked "a" again only unchecks it and stores
    // "".
    void choosing_a_scheme_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("none checked")
            << ""
            << "a" << QStringList{"a*", "b", "-", "Manage Groups..."} << QStringList{"a"};
        QTest::newRow("another checked")
            << "b"
            << "a" << QStringList{"a*", "b", "-", "Manage Groups..."} << QStringList{"", "a"};
        QTest::newRow("the checked one again")
            << "a"
            << "a" << QStringList{"a", "b", "-", "Manage Groups..."} << QStringList{""};
    }
    void choosing_a_scheme() {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, stored);
        two_schemes();
        x->set(S::APPLICATION_SELECTED_CATEGORY, before);
        make_menu();
        // Triggering a checkable action flips its state, which is how a second choice of the same
        // scheme clears the selection.
        entry(chosen)->trigger();
        x->b.queue.run_all();
        QCOMPARE(entries_of(*menu), entries);
        QCOMPARE(writes, stored);
        // The last write has to win: with "" and "a" in the opposite order the setting would end
        // up empty although "a" is checked.
        QCOMPARE(x->b.settings->get(S::APPLICATION_SELECTED_CATEGORY), stored.last());
    }

    // The closing entry opens one window and, unlike the scheme entries, leaves the stored
    // category alone.
    void manage_groups_opens_the_groups_window() {
        two_schemes();
        make_menu();
        menu->actions().last()->trigger();
        x->b.queue.run_all();
        QCOMPARE(x->app_part.categories_windows, 1);
        QVERIFY(writes.isEmpty());
    }

    // "b" is selected in each row. Commands on schemes rebuild the entries, those on groups inside
    // a scheme must not. Moving "a" to position "2" puts it behind "b", and deleting "b" leaves
    // "a" unchecked.
    void scheme_commands_rebuild_the_menu_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("create") << "create" << QStringList{"a", "b*", "c", "-", "Manage Groups..."}
                                << true;
        QTest::newRow("rename") << "rename" << QStringList{"a", "b*", "-", "Manage Groups..."}
                                << true;
        QTest::newRow("reorder") << "reorder" << QStringList{"b*", "a", "-", "Manage Groups..."}
                                 << true;
        QTest::newRow("delete") << "delete" << QStringList{"b*", "-", "Manage Groups..."} << true;
        QTest::newRow("delete a scheme with groups")
            << "delete b" << QStringList{"a", "-", "Manage Groups..."} << true;
        QTest::newRow("create a group")
            << "create group" << QStringList{"a", "b*", "-", "Manage Groups..."} << false;
        QTest::newRow("rename a group")
            << "rename group" << QStringList{"a", "b*", "-", "Manage Groups..."} << false;
        QTest::newRow("delete a group")
            << "delete group" << QStringList{"a", "b*", "-", "Manage Groups..."} << false;
    }
    void scheme_commands_rebuild_the_menu() {
        QFETCH(QString, command);
        QFETCH(QStringList, entries);
        QFETCH(bool, rebuilt);
        two_schemes();
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("b"));
        make_menu();
        QAction* old_entry = menu->actions().first();
        QAction* manage = menu->actions().last();
        // A QPointer turns null once its object is destroyed, so it shows whether the first entry
        // was replaced, even where the new list looks the same, as after a rename.
        QPointer<QAction> watched(old_entry);
        if (command == u"create")
            x->category(QStringLiteral("c"), QStringLiteral("#workitem_groups"));
        else if (command == u"rename")
            x->run<RenameCategoryStrategy>({QStringLiteral("a"), QStringLiteral("Alpha")});
        else if (command == u"reorder")
            x->run<ReorderCategoryStrategy>({QStringLiteral("a"), QStringLiteral("2")});
        else if (command == u"delete")
            x->run<DeleteCategoryStrategy>({QStringLiteral("a")});
        else if (command == u"delete b")
            x->run<DeleteCategoryStrategy>({QStringLiteral("b")});
        else if (command == u"create group")
            x->category(QStringLiteral("a1"), QStringLiteral("a"));
        else if (command == u"rename group")
            x->run<RenameCategoryStrategy>({QStringLiteral("b1"), QStringLiteral("Renamed")});
        else if (command == u"delete group")
            x->run<DeleteCategoryStrategy>({QStringLiteral("b1")});
        QCOMPARE(entries_of(*menu), entries);
        QCOMPARE(watched.isNull(), rebuilt);
        // The shared action is not the menu's own, so it must survive a rebuild that destroys the
        // scheme entries.
        QCOMPARE(menu->actions().last(), manage);
        if (command == u"rename")
            QCOMPARE(entry(QStringLiteral("a"))->text(), QStringLiteral("Alpha"));
        // Checking "b" again during a rebuild must not count as a choice, or each scheme command
        // would write the setting.
        QVERIFY(writes.isEmpty());
        QVERIFY(x->errors.isEmpty());
    }

    /// A new source has no data until its replay ends: the menu then offers only "Manage
    /// Groups..." (never nothing), raises nothing, and lists the new source's schemes once it
    /// has loaded.
    void a_source_change_waits_for_the_replay() {
        two_schemes();
        make_menu();
        x->b.holder->close_current_source();
        x->b.source = x->b.holder->request_new_source();
        x->b.queue.run_all();
        QCOMPARE(entries_of(*menu), (QStringList{"-", "Manage Groups..."}));
        QVERIFY(!menu->parent_category());
        QVERIFY(x->errors.isEmpty());
        x->b.source->start();
        x->b.queue.run_all();
        // The old source held just two schemes, so more than two can only come from the new one.
        QVERIFY(menu->scheme_actions().size() > 2);
        QCOMPARE(
            menu->scheme_actions().first().first,
            x->me()->find_category_by_id(QStringLiteral("#workitem_groups"))->first()->get_uid());
        // The new source's scheme commands reach the menu, the old source's do not.
        x->category(QStringLiteral("new"), QStringLiteral("#workitem_groups"));
        QCOMPARE(menu->scheme_actions().last().first, QStringLiteral("new"));
        QVERIFY(x->errors.isEmpty());
    }

    // Here the menu is built between the request for a source and its start. It has to find out by
    // itself that there is no data yet, then fill up when the replay ends.
    void a_menu_made_while_the_source_loads_waits_too() {
        x->b.source = x->b.holder->request_new_source();
        x->b.queue.run_all();
        make_menu();
        QCOMPARE(entries_of(*menu), (QStringList{"-", "Manage Groups..."}));
        x->b.source->start();
        x->b.queue.run_all();
        QVERIFY(menu->scheme_actions().size() > 2);
        QVERIFY(x->errors.isEmpty());
    }

    void a_tree_without_the_current_user_offers_no_schemes() {
        make_menu();
        // An empty replay creates nothing, not even the user whose schemes the menu lists. It is
        // put in place before the source that uses it is requested.
        x->b.next_replay = QList<StrategyPtr>();
        x->b.source = x->b.holder->request_new_source();
        x->b.queue.run_all();
        x->b.source->start();
        // Neither the pomodoro timer of the bench nor the menu fails on data without the user.
        x->b.queue.run_all();
        QCOMPARE(entries_of(*menu), (QStringList{"-", "Manage Groups..."}));
        QVERIFY(x->errors.isEmpty());
        // A menu made afterwards neither.
        CategorySelector later(nullptr, x->b.holder);
        QCOMPARE(entries_of(later), (QStringList{"-", "Manage Groups..."}));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code has to be
// included below it.
QTEST_MAIN(TestCategorySelector)
#include "tst_category_selector.moc"
