/*
 * Tests a pane that stacks a toolbar over the work item list and ends that toolbar with a button
 * naming the current grouping scheme. The tests build the pane before any source exists, then
 * drive it through settings, commands, source changes or a click answered in advance. The stored
 * scheme uid is the shared state: choosing in the menu writes it, and both the button text and the
 * list's grouping follow it. Queued work has to run before results are read, which click() takes
 * care of for its own part.
 */
#include "lw/qt/workitem_views/workitem_widget.h"

#include "lw/core/commands/category_strategies.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/workitem_views/category_selector.h"

#include "tests/qt/workitem_views/views_fixture.h"

#include <QLayout>
#include <QToolButton>
#include <QtTest>

using namespace lw;
using namespace lw::test;
namespace wa = lw::action_ids::workitems_table;

class TestWorkitemWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewsBench> x;
    // Has the bench's window as parent, but cleanup() deletes it explicitly while the bench is
    // still alive.
    WorkitemWidget* pane = nullptr;

    /// The pane as the main window makes it, before the first source; its list is bound.
    void make_pane() {
        pane = new WorkitemWidget(&x->window, x->application.get(), x->b.holder,
                                  x->b.pomodoro_timer, *x->actions);
        // The bench is given the pane's own list rather than a separate one, so its row checks
        // read what the pane shows.
        x->attach(pane->get_table());
    }
    QString button_text() const { return pane->category_button()->text(); }
    /// Clicks the button; the menu that opens is answered with the entry `choice` (the empty
    /// text dismisses it).
    void click(const QString& choice = QString()) {
        // Set first, since triggering the action opens the menu and the answer must already be
        // waiting. The default action stands in for a mouse click on the button.
        Prompts::set_next_menu_choice(choice);
        pane->category_button()->defaultAction()->trigger();
        x->b.queue.run_all();
    }

private Q_SLOTS:
    void init() { x = std::make_unique<ViewsBench>(); }
    void cleanup() {
        // The list is the pane's child: the bench must not delete it a second time.
        x->view = nullptr;
        // Deleting a child widget also takes it out of its parent, so the window does not delete
        // it again. If a test never made a pane, the pointer is null and this does nothing.
        delete pane;
        pane = nullptr;
        x.reset();
    }

    void a_toolbar_of_the_work_item_actions_above_the_list() {
        make_pane();
        QCOMPARE(pane->objectName(), QStringLiteral("workitems_widget"));
        QVERIFY(pane->testAttribute(Qt::WA_StyledBackground));
        QCOMPARE(pane->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(pane->layout()->spacing(), 0);
        QCOMPARE(pane->layout()->itemAt(0)->widget(), pane->toolbar());
        QCOMPARE(pane->layout()->itemAt(1)->widget(), pane->get_table());
        QCOMPARE(pane->toolbar()->objectName(), QStringLiteral("workitems_toolbar"));
        QStringList entries;
        for (QAction* a : pane->toolbar()->actions()) {
            // Ordinary actions have a widget in the toolbar as well, so the test compares with the
            // category button itself and notes its object name; the others are noted by their
            // text.
            if (QWidget* w = pane->toolbar()->widgetForAction(a); w == pane->category_button())
                entries << w->objectName();
            else
                entries << a->text();
        }
        QCOMPARE(entries,
                 (QStringList{"New Item", "Delete Item", "Rename Item", "Start Item",
                              "Add Pomodoro", "Remove Pomodoro", "Hide Completed Items",
                              "Complete Item", "Undo Completion", "categories_tool_button"}));
        // The very same action object as the shared one, not a copy, so enabling or disabling it
        // shows in the toolbar too.
        QCOMPARE(pane->toolbar()->actions().first(), x->action(wa::NEW_ITEM));
        QCOMPARE(pane->category_button()->popupMode(), QToolButton::DelayedPopup);
        // A menu is already attached before the first click, but it has no entries.
        QVERIFY(pane->category_button()->menu()->actions().isEmpty());
        // Without a source the text is empty; "No Grouping" appears only once a source has been
        // opened.
        QCOMPARE(button_text(), QString());
    }

    void the_button_names_the_stored_scheme_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        // The expected texts end in three spaces, which belong to the button's text and must match
        // exactly.
        QTest::newRow("none") << ""
                              << "No Grouping   ";
        QTest::newRow("a scheme") << "g"
                                  << "Priorities   ";
    }
    void the_button_names_the_stored_scheme() {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        make_pane();
        x->open();
        QCOMPARE(button_text(), QStringLiteral("No Grouping   "));
        // The category is created before its uid is stored, because a uid that names no category
        // would be reset.
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"),
                    QStringLiteral("Priorities"));
        x->set(S::APPLICATION_SELECTED_CATEGORY, stored);
        QCOMPARE(button_text(), text);
        // Asking for the update again must give the same text as the setting change did.
        pane->update_category_name_in_selector();
        QCOMPARE(button_text(), text);
        QVERIFY(x->errors.isEmpty());
    }

    void the_button_follows_a_rename_of_the_scheme() {
        make_pane();
        x->open();
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"),
                    QStringLiteral("Priorities"));
        x->category(QStringLiteral("h"), QStringLiteral("#workitem_groups"),
                    QStringLiteral("Places"));
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("g"));
        // The setting keeps the uid "g" throughout, so the new name must reach the button through
        // the rename itself.
        x->run<RenameCategoryStrategy>({QStringLiteral("g"), QStringLiteral("Urgency")});
        QCOMPARE(button_text(), QStringLiteral("Urgency   "));
        // Another scheme's rename leaves the button alone.
        x->run<RenameCategoryStrategy>({QStringLiteral("h"), QStringLiteral("Rooms")});
        QCOMPARE(button_text(), QStringLiteral("Urgency   "));
        QVERIFY(x->errors.isEmpty());
    }

    /// Until the source has been replayed there is no user to look the scheme up in: the
    /// text waits, and the end of the replay sets it.
    void the_button_waits_for_the_replay() {
        make_pane();
        // The source is requested but not started, which holds the pane in the state before the
        // replay.
        x->b.source = x->b.holder->request_new_source();
        x->b.queue.run_all();
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("g"));
        pane->update_category_name_in_selector();
        QCOMPARE(button_text(), QString());
        x->b.source->start();
        x->b.queue.run_all();
        // The new tree has no such scheme: the choice is dropped.
        QCOMPARE(x->b.settings->get(S::APPLICATION_SELECTED_CATEGORY), QString());
        QCOMPARE(button_text(), QStringLiteral("No Grouping   "));
        QVERIFY(x->errors.isEmpty());
    }

    void a_stored_uid_that_names_no_category_is_reset() {
        LogCapture logs(LogLevel::Warning);
        make_pane();
        // Stored before the source opens, so that the uid is looked up when the source is ready
        // and found missing. The setting then becomes empty, and the log names the uid.
        x->set(S::APPLICATION_SELECTED_CATEGORY, QStringLiteral("gone"));
        x->open();
        QCOMPARE(x->b.settings->get(S::APPLICATION_SELECTED_CATEGORY), QString());
        QCOMPARE(button_text(), QStringLiteral("No Grouping   "));
        QVERIFY(logs.messages().contains(QStringLiteral("Category gone not found")));
        QVERIFY(x->errors.isEmpty());
    }

    void the_first_click_makes_the_menu_and_every_click_opens_it() {
        make_pane();
        x->open();
        click();
        // The cast gives null for a menu of another class, so this also shows that the first click
        // put the real selector in place.
        auto* menu = qobject_cast<CategorySelector*>(pane->category_button()->menu());
        QVERIFY(menu);
        QCOMPARE(Prompts::menus().size(), 1);
        QCOMPARE(Prompts::menus().first().last(), action_ids::application::MANAGE_CATEGORIES);
        click();
        // The second click opens the same menu object again instead of building another.
        QCOMPARE(pane->category_button()->menu(), menu);
        QCOMPARE(Prompts::menus().size(), 2);
    }

    void choosing_a_scheme_groups_the_list_and_names_it() {
        make_pane();
        x->open();
        auto backlog = x->backlog(QStringLiteral("b1"));
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"),
                    QStringLiteral("Priorities"));
        x->category(QStringLiteral("c1"), QStringLiteral("g"));
        pane->upstream_selected(backlog);
        x->b.queue.run_all();
        // A scheme's entry is identified by the prefix "category-selector-" and its uid, so scheme
        // "g" gives "category-selector-g".
        click(QStringLiteral("category-selector-g"));
        QCOMPARE(button_text(), QStringLiteral("Priorities   "));
        // The backlog has no work items, yet the heading of the scheme's child category is still
        // listed, as the only row.
        QCOMPARE(x->rows(), QStringList{QStringLiteral("[c1]")});
        QCOMPARE(pane->get_table()->columnSpan(0, 0), 3);
        // Only the click opened the menu: choosing in it opened nothing more.
        QCOMPARE(Prompts::menus().size(), 1);
    }

    /// The group-by menu across a source change: until the new source has been replayed it
    /// offers only "Manage Groups..." and raises nothing; the button keeps its one menu, which
    /// then lists the new source's schemes.
    void grouping_across_a_source_change() {
        make_pane();
        x->open();
        click();
        auto* menu = qobject_cast<CategorySelector*>(pane->category_button()->menu());
        x->b.holder->close_current_source();
        x->b.source = x->b.holder->request_new_source();
        x->b.queue.run_all();
        // The menu drops the old source's schemes without a click. The two actions left are the
        // ones listed below: an entry without text and the one for managing groups.
        QCOMPARE(menu->actions().size(), 2);
        click();
        QCOMPARE(pane->category_button()->menu(), menu);
        QCOMPARE(Prompts::menus().last(),
                 (QStringList{QString(), action_ids::application::MANAGE_CATEGORIES}));
        // The scheme is added only after the new source has started; the menu kept from before
        // then has to offer it.
        x->b.source->start();
        x->b.queue.run_all();
        x->category(QStringLiteral("g"), QStringLiteral("#workitem_groups"),
                    QStringLiteral("Priorities"));
        click(QStringLiteral("category-selector-g"));
        QCOMPARE(pane->category_button()->menu(), menu);
        QCOMPARE(x->b.settings->get(S::APPLICATION_SELECTED_CATEGORY), QStringLiteral("g"));
        QCOMPARE(button_text(), QStringLiteral("Priorities   "));
        QVERIFY(x->errors.isEmpty());
    }

    void showing_the_toolbar_is_only_logged() {
        LogCapture logs;
        make_pane();
        x->open();
        const QString before = button_text();
        // The text is compared before and after, so a change of this setting must not disturb the
        // button.
        x->set(S::APPLICATION_SHOW_TOOLBAR, QStringLiteral("False"));
        QVERIFY(logs.messages().contains(QStringLiteral("Show workitem toolbar: False")));
        QCOMPARE(button_text(), before);
    }

    void no_upstream_is_passed_on() {
        make_pane();
        x->open();
        auto backlog = x->backlog(QStringLiteral("b1"));
        // A real backlog is selected first, so that passing null is a true change and the list has
        // something to clear.
        pane->upstream_selected(backlog);
        pane->upstream_selected(nullptr);
        QCOMPARE(pane->get_table()->current_placeholder(),
                 QStringLiteral("\u2190 Select a backlog or tag."));
        // With no backlog there is nowhere to add an item, so the shared action is disabled as
        // well.
        QVERIFY(!x->action(wa::NEW_ITEM)->isEnabled());
    }
};

QTEST_MAIN(TestWorkitemWidget)
#include "tst_workitem_widget.moc"
