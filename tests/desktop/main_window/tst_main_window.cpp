// The main window as the start-up sequence builds it, in the testing profile with a temporary
// home: where every pane lands, what the bars show at start, the first-run wizard, the window
// actions, the export action and the first source.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/categories/categories_window.h"
#include "lw/desktop/config_wizard/config_wizard.h"
#include "lw/desktop/export_wizard/export_wizard.h"
#include "lw/desktop/main_window/focus_mode.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/desktop/tutorial/tutorial.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/actions/user_tableview.h"
#include "lw/qt/adapters/info_overlay.h"
#include "lw/qt/adapters/info_overlay_content.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/list_views/search_bar.h"
#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"
#include "lw/qt/tray/tray_icon.h"
#include "lw/qt/widgets/connection_widget.h"
#include "lw/qt/widgets/progress_widget.h"
#include "lw/qt/workitem_views/workitem_tableview.h"
#include "lw/qt/workitem_views/workitem_widget.h"
#include "tests/desktop/application/testing_application.h"
#include "tests/support/shown_windows.h"
#include "tests/support/prompt_guard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace lw;

namespace {

// Gives null both for an index past the end, where itemAt() has no item, and for an item that
// holds a layout instead of a widget. The search bar at index 0 of the right pane is such a
// layout, so the test below reads it through itemAt(0)->layout().
QWidget* widget_at(QLayout* layout, int index) {
    QLayoutItem* item = layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

/// The visible windows whose form names them `name`.
QList<QDialog*> shown_dialogs(const QString& name) {
    // topLevelWidgets() also lists hidden windows, closed ones not yet destroyed among them, so
    // visibility is part of the match. Matching by object name finds windows whose classes this
    // test does not include.
    QList<QDialog*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window);
            dialog && dialog->objectName() == name && dialog->isVisible())
            found << dialog;
    return found;
}

/// The visible export wizards.
QList<ExportWizard*> shown_export_wizards() {
    return test::shown_windows<ExportWizard>();
}

} // namespace

// One application and one main window serve every function, and Qt Test runs them in declaration
// order. State therefore carries over: most functions leave the window shown, focus mode off and
// the settings at values the later ones expect, and the replay test near the end needs the backlog
// and the running pomodoro that the function before it wrote. Moving a function, or running one by
// itself, can change what it finds.
class TstMainWindow : public QObject {
    Q_OBJECT
public:
    // Both arguments are kept as references, so they must outlive this object. The flag is the one
    // the application is asked through, which lets a test take the desktop's tray away simply by
    // assigning to it.
    TstMainWindow(Application& app, bool& tray_available)
        : _app(app), _tray_available(tray_available) {}

private:
    Application& _app;
    /// What the application is told about the desktop's tray.
    bool& _tray_available;
    // Usable once start_main_window() has run in initTestCase(). The tests reach the panes,
    // actions, settings and tray icon through it instead of searching the window for them.
    WindowSlots _s;

    // Looks through the whole tree below the main window by type and object name. Layouts are
    // QObjects too, so find<QBoxLayout>() works for them as well. An unknown name or a wrong type
    // gives null, and many callers use the result straight away, so the names here must follow the
    // form's.
    template <class T> T* find(const char* name) const {
        return _s.window->findChild<T*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // When this function fails, Qt Test runs none of the test functions, so no test meets a window
    // that was not built.
    void initTestCase() {
        start_main_window(_app, _s);
        QVERIFY(_s.window->isVisible());
    }

    // Compares the order of items in the layouts, not positions on the screen, so neither the
    // window's size nor its style matters. The casts to QWidget* are there because QCOMPARE wants
    // both sides to have the same type.
    void panes_land_in_their_places() {
        QCOMPARE(widget_at(_s.root_layout, 0), static_cast<QWidget*>(_s.focus_widget));
        QCOMPARE(widget_at(_s.root_layout, 1), find<QWidget>("mainLayout"));

        auto* left = find<QBoxLayout>("leftTableLayoutInternal");
        QCOMPARE(left->count(), 2);
        QCOMPARE(widget_at(left, 0), static_cast<QWidget*>(_s.backlogs_widget));
        QCOMPARE(widget_at(left, 1), static_cast<QWidget*>(_s.users_table));

        auto* right = find<QBoxLayout>("rightTableLayoutInternal");
        QCOMPARE(right->count(), 3);
        QCOMPARE(right->itemAt(0)->layout(), find<QBoxLayout>("searchBar"));
        QCOMPARE(widget_at(right, 1), static_cast<QWidget*>(_s.workitems_widget));
        QCOMPARE(widget_at(right, 2), static_cast<QWidget*>(_s.progress_widget));
        QCOMPARE(widget_at(find<QBoxLayout>("searchBar"), 0), static_cast<QWidget*>(_s.search));

        // Counted from the end: the connection widget is last and the settings button comes right
        // before it. Buttons added further up the tool bar leave these two checks alone.
        auto* toolbar = find<QBoxLayout>("left_toolbar_layout");
        QVERIFY(qobject_cast<ConnectionWidget*>(widget_at(toolbar, toolbar->count() - 1)));
        QCOMPARE(widget_at(toolbar, toolbar->count() - 2), find<QWidget>("toolSettings"));
    }

    // Reads the bars as start-up left them, so it has to stay ahead of the tests that change
    // settings. The status bar already holds its message while hidden, because currentMessage()
    // does not depend on visibility.
    void bars_follow_the_default_settings() {
        QVERIFY(_s.main_menu);
        QVERIFY(!_s.main_menu->isVisible());
        QCOMPARE(_s.main_menu->actions().size(), 4);
        QVERIFY(_s.status);
        QVERIFY(!_s.status->isVisible());
        QCOMPARE(_s.status->currentMessage(), QStringLiteral("Ready"));
        QVERIFY(_s.left_toolbar->isVisible());

        // The expected value is asked of the settings, so the test holds with and without team
        // support. Without it the tool button is hidden, while the action still exists but is
        // disabled.
        const bool teams = _s.settings->is_team_supported();
        QCOMPARE(find<QToolButton>("toolTeams")->isVisible(), teams);
        QCOMPARE((*_s.actions)[action_ids::window::SHOW_USERS]->isEnabled(), teams);
        // Compares pointers: the button has to carry the very action from the shared collection,
        // so that its checked and enabled state follow that action, not just its text.
        QCOMPARE(find<QToolButton>("toolBacklogs")->defaultAction(),
                 (*_s.actions)[action_ids::window::SHOW_BACKLOGS]);
    }

    void the_file_menu_lists_its_entries() {
        QStringList texts;
        for (QAction* action : _s.menu_file->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts,
                 (QStringList{"Settings", "Import data...", "Export data...", "Pomodoro health",
                              "Work summary", "-", "Contact us", "About", "-", "Quit"}));
        QCOMPARE(_s.menu_contact->actions().size(), 6);
    }

    // The menu bar's menus and what each holds, by action text ("-" a separator).
    void the_menu_bar_lists_its_menus_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("backlogs") << "Backlogs"
                                  << QStringList{"New Backlog", "New Backlog From Incomplete",
                                                 "Rename Backlog", "Delete Backlog"};
        QTest::newRow("work items") << "Work items" << QStringList{"New Item",
                                                                   "Rename Item",
                                                                   "Delete Item",
                                                                   "Start Item",
                                                                   "Complete Item",
                                                                   "Undo Completion",
                                                                   "-",
                                                                   "Add Pomodoro",
                                                                   "Remove Pomodoro",
                                                                   "Void Pomodoro",
                                                                   "Stop Tracking Time"};
    }
    // Each row checks the complete list of titles before the entries of its own menu, so a menu
    // added, removed or moved fails every row. Only a title missing from the bar leaves `found`
    // null, and QVERIFY stops there before it is used.
    void the_menu_bar_lists_its_menus() {
        QFETCH(QString, title);
        QFETCH(QStringList, texts);
        QStringList titles;
        const QMenu* found = nullptr;
        for (QAction* entry : _s.main_menu->actions()) {
            titles << entry->text();
            if (entry->text() == title)
                found = entry->menu();
        }
        QCOMPARE(titles, (QStringList{"File", "View", "Backlogs", "Work items"}));
        QVERIFY(found);
        QStringList shown;
        for (QAction* action : found->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(shown, texts);
    }

    // The testing profile starts as a first run: about a second after the start the first-run
    // wizard opens over the main window, not modal; it closes once when rejected.
    void the_first_start_opens_the_configuration_wizard() {
        // The wizard is looked for among the main window's children, which also shows who its
        // parent is. The ten seconds are only an upper limit, as the macro goes on as soon as the
        // wizard exists.
        QTRY_VERIFY_WITH_TIMEOUT(!_s.window->findChildren<ConfigWizard*>().isEmpty(), 10000);
        const QList<ConfigWizard*> wizards = _s.window->findChildren<ConfigWizard*>();
        QCOMPARE(wizards.size(), 1);
        ConfigWizard* wizard = wizards.first();
        QVERIFY(wizard->isVisible());
        QVERIFY(!wizard->isModal());
        QSignalSpy closed(wizard, &ConfigWizard::closed);
        wizard->reject();
        QVERIFY(!wizard->isVisible());
        QCOMPARE(closed.count(), 1);
    }

    void an_upgrade_from_before_0_9_opens_the_wizard_data() {
        QTest::addColumn<QString>("from_version");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a first run") << "0.0.1" << true;
        QTest::newRow("0.8.5") << "0.8.5" << true;
        QTest::newRow("0.9.0") << "0.9.0" << false;
        // Guards against comparing versions as text: "0.10.0" sorts before "0.9.0" character by
        // character, since '1' is less than '9', and would wrongly open the wizard. Compared
        // number by number, 10 is greater than 9 and it stays closed. The 0.9.0 row pins the
        // boundary itself, which no longer counts as an old version.
        QTest::newRow("0.10.0") << "0.10.0" << false;
        QTest::newRow("1.0.0") << "1.0.0" << false;
    }
    void an_upgrade_from_before_0_9_opens_the_wizard() {
        QFETCH(QString, from_version);
        QFETCH(bool, opens);
        // Wizards rejected earlier may still be children of the window, so the test counts the
        // growth, not the total. With one left over, an opening row expects two and the others
        // still one. The new wizard is then taken as the last child.
        const qsizetype before = _s.window->findChildren<ConfigWizard*>().size();
        // Started hidden in the tray: the main window comes first, then the wizard over it.
        _s.window->hide();
        QVERIFY(!_s.focus_window->isVisible());
        _s.main_window->on_upgrade(from_version);
        const QList<ConfigWizard*> wizards = _s.window->findChildren<ConfigWizard*>();
        QCOMPARE(wizards.size(), before + (opens ? 1 : 0));
        QCOMPARE(_s.window->isVisible(), opens);
        if (opens) {
            QVERIFY(wizards.last()->isVisible());
            wizards.last()->reject();
        }
        // The rows that open no wizard leave the window hidden, so it is shown again here for the
        // next row and the tests that follow.
        _s.window->show();
    }

    // The first-run wizard leads to the tour: once it closes, a tour that is switched on shows
    // its first bubble at the New Backlog button, blue with white text under the real style
    // sheet. A second tour takes the place of the first, whose subscriptions end with it.
    void the_wizard_leads_to_the_tour() {
        // Settings writes are queued, so they are flushed here: the tour switch has to be in place
        // before the wizard closes further down, because that is the moment the tour is started.
        _s.settings->set({{S::APPLICATION_SHOW_TUTORIAL, QStringLiteral("True")},
                          {S::APPLICATION_COMPLETED_TUTORIAL_STEPS, QString()}});
        _s.settings->flush_queued_writes();
        // The request for the first source has to have happened before the holder is asked for it,
        // as get_source() is dereferenced in the next wait. The tour is then started over a source
        // that has finished loading.
        QTRY_VERIFY_WITH_TIMEOUT(_s.first_source_requested, 10000);
        const auto holder = _app.get_source_holder();
        QTRY_COMPARE_WITH_TIMEOUT(holder->get_source()->get_state(), SourceState::Ready, 10000);

        _s.main_window->on_upgrade(QStringLiteral("0.0.1"));
        ConfigWizard* wizard = _s.window->findChildren<ConfigWizard*>().last();
        wizard->reject();
        QVERIFY(_s.tutorial);
        QTRY_VERIFY(current_tutorial_overlay());
        InfoOverlay* bubble = current_tutorial_overlay();
        QVERIFY(bubble->get_text().startsWith(QStringLiteral("1 / 11: Welcome to Larkwell!")));
        QCOMPARE(bubble->parentWidget(), static_cast<QWidget*>(_s.window));
        // Rebuilds the expected place step by step: the button's rectangle, the point on it that
        // an upward arrow touches, that point on the screen, and from it the bubble's top left
        // corner for its size. The rectangle is in the coordinates of the tool bar's parent, hence
        // the mapping through parentWidget().
        const auto* toolbar = find<ConfigurableToolBar>("backlogs_toolbar");
        const QPoint at = toolbar->parentWidget()->mapToGlobal(
            toolbar_point(*toolbar->get_button_geometry(action_ids::backlogs_table::NEW_BACKLOG),
                          OverlayArrow::Up));
        QCOMPARE(bubble->pos(), overlay_top_left(at, bubble->size(), OverlayArrow::Up));

        // The colours of the style template, whatever the theme.
        auto* content = bubble->findChild<InfoOverlayContent*>();
        // Grabbing paints the widget, so the pixel shows the background as the style sheet really
        // draws it. The point (2, 2) lies just inside the corner, away from the text.
        const QImage picture = content->grab().toImage();
        QCOMPARE(picture.pixelColor(2, 2), QColor(0x33, 0x66, 0xcc));
        auto* text = content->findChild<QLabel*>(QStringLiteral("overlay_text"));
        QCOMPARE(text->palette().color(text->foregroundRole()), QColor(Qt::white));
        // A look at the window with its bubble, for whoever works on them.
        const QRect area = _s.window->frameGeometry().united(bubble->geometry());
        // Window and bubble are separate top-level widgets, so the picture covers the rectangle
        // around both, and each is drawn at its screen position less that rectangle's corner. With
        // the window at (100, 100) and the bubble at (80, 300) the corner is (80, 100), which puts
        // the window at (20, 0) and the bubble at (0, 200).
        QImage shot(area.size(), QImage::Format_ARGB32);
        shot.fill(Qt::darkGray);
        {
            // The block ends the painter's life before the image is saved, so that painting on it
            // has finished by then.
            QPainter painter(&shot);
            painter.drawPixmap(_s.window->pos() - area.topLeft(), _s.window->grab());
            painter.drawPixmap(bubble->pos() - area.topLeft(), bubble->grab());
        }
        // The result of save() is not looked at: the picture is a by-product and has no say in
        // whether the test passes. Each run overwrites the one before.
        shot.save(QDir::temp().filePath(QStringLiteral("larkwell-tutorial-bubble.png")));

        // Both counts are taken while the first tour is alive. If the second tour adds its
        // handlers and the first one's are removed, the numbers come out unchanged; a tour that
        // stayed subscribed would make them grow.
        const auto before = holder->handler_count(events::AfterSourceChanged);
        const auto settings_handlers = _s.settings->handler_count(events::AfterSettingsChanged);
        _s.main_window->show_tutorial();
        QVERIFY(_s.tutorial);
        QCOMPARE(_s.settings->handler_count(events::AfterSettingsChanged), settings_handlers);
        QCOMPARE(holder->handler_count(events::AfterSourceChanged), before);
        QVERIFY(!bubble->isVisible()); // closed with the tour it belonged to
        QTRY_VERIFY(current_tutorial_overlay() && current_tutorial_overlay()->isVisible());
        QCOMPARE(_s.settings->get(S::APPLICATION_COMPLETED_TUTORIAL_STEPS), QString());

        // Skipped, the tour is off for the rest of these tests.
        current_tutorial_overlay()->findChild<QPushButton*>(QStringLiteral("skip_button"))->click();
        QTRY_COMPARE(_s.settings->get(S::APPLICATION_SHOW_TUTORIAL), QStringLiteral("False"));
    }

    // QWidget::actions() keeps the order in which actions were added, so this compares the order
    // as well as the set. The title is checked right after it changes, without letting the event
    // loop run, so it has to be passed on directly.
    void the_focus_window_carries_every_action_and_the_title() {
        QCOMPARE(_s.focus_window->actions(), _s.actions->values());
        _s.window->setWindowTitle(QStringLiteral("Larkwell - offline"));
        QCOMPARE(_s.focus_window->windowTitle(), QStringLiteral("Larkwell - offline"));
    }

    void window_toggles_store_their_settings_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("backlogs") << action_ids::window::SHOW_BACKLOGS
                                  << "Application.backlogs_visible";
        QTest::newRow("pin") << action_ids::window::PIN_WINDOW << "Application.always_on_top";
    }
    // Two triggers bring the toggle back to where it began, so the row leaves the setting as it
    // was. The expected texts come from the starting state: a toggle that starts checked stores
    // "False" first and "True" second, one that starts unchecked the other way round.
    void window_toggles_store_their_settings() {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QAction* toggle = (*_s.actions)[action];
        const bool before = toggle->isChecked();
        // Settings writes are queued for the GUI thread.
        toggle->trigger();
        QTRY_COMPARE(_s.settings->get(key),
                     before ? QStringLiteral("False") : QStringLiteral("True"));
        toggle->trigger();
        QTRY_COMPARE(_s.settings->get(key),
                     before ? QStringLiteral("True") : QStringLiteral("False"));
    }

    // The same action works in both directions. While the main window is hidden the focus window
    // must stay hidden too, since this is hiding the program and not switching to focus mode.
    void show_hide_main_window_and_search() {
        QAction* show_hide = (*_s.actions)[action_ids::window::SHOW_MAIN_WINDOW];
        show_hide->trigger();
        QVERIFY(!_s.window->isVisible());
        QVERIFY(!_s.focus_window->isVisible());
        show_hide->trigger();
        QVERIFY(_s.window->isVisible());

        (*_s.actions)[action_ids::window::SHOW_SEARCH]->trigger();
        QVERIFY(_s.search->isVisible());
    }

    // A second launch: which window is visible (main, focus) and whether the pane is in focus
    // mode -> which window is visible afterwards.
    void another_instance_brings_a_window_forward_data() {
        QTest::addColumn<bool>("in_focus");
        QTest::addColumn<bool>("hide_all");
        QTest::addColumn<bool>("main_after");
        QTest::addColumn<bool>("focus_after");
        QTest::newRow("main window shown") << false << false << true << false;
        QTest::newRow("focus window shown") << true << false << false << true;
        QTest::newRow("all hidden, focus mode") << true << true << false << true;
        QTest::newRow("all hidden, full window") << false << true << true << false;
    }
    void another_instance_brings_a_window_forward() {
        QFETCH(bool, in_focus);
        QFETCH(bool, hide_all);
        QFETCH(bool, main_after);
        QFETCH(bool, focus_after);
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        _s.window->show();
        // Focus mode is set before anything is hidden, because switching it shows one window and
        // hides the other. Done the other way round, the "all hidden" rows would start with a
        // window on the screen.
        focus->setChecked(in_focus);
        if (hide_all) {
            _s.window->hide();
            _s.focus_window->hide();
        }
        // The checks follow with no wait, so the window has to react within the signal itself.
        // With everything hidden the pane's place decides: in focus mode the focus window appears,
        // otherwise the main window.
        Q_EMIT _app.another_instance_launched();
        QCOMPARE(_s.window->isVisible(), main_after);
        QCOMPARE(_s.focus_window->isVisible(), focus_after);
        focus->setChecked(false);
    }

    // Checking the action is all it takes, because its toggle moves the pane to the other window
    // and swaps which of the two is visible. On the way back the pane has to return to index 0 of
    // the root layout, not merely to its old parent, or it would end up below the main area.
    void focus_mode_moves_the_pane_and_back() {
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        _s.window->show();
        focus->setChecked(true);
        QCOMPARE(_s.focus_widget->parentWidget(), static_cast<QWidget*>(_s.focus_window));
        QVERIFY(_s.focus_window->isVisible());
        QVERIFY(!_s.window->isVisible());
        // The focus window wraps the pane exactly in height, and its equal minimum and maximum
        // width mean the user cannot resize it sideways.
        QCOMPARE(_s.focus_window->height(), _s.focus_widget->height());
        QCOMPARE(_s.focus_window->minimumWidth(), _s.focus_window->maximumWidth());

        focus->setChecked(false);
        QCOMPARE(_s.focus_widget->parentWidget(), _s.root_layout_widget);
        QCOMPARE(widget_at(_s.root_layout, 0), static_cast<QWidget*>(_s.focus_widget));
        QVERIFY(!_s.focus_window->isVisible());
        QVERIFY(_s.window->isVisible());
    }

    // A hidden window still knows its width, so the focus window can take it even when the main
    // window is not on the screen at the time.
    void focus_mode_from_a_hidden_window_takes_its_width() {
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        _s.window->hide();
        focus->setChecked(true);
        QCOMPARE(_s.focus_window->width(), _s.window->width());
        QVERIFY(!_s.window->isVisible());
        focus->setChecked(false);
        QVERIFY(_s.window->isVisible()); // leaving always shows the main window
    }

    void focus_window_frame_follows_the_title_setting_data() {
        QTest::addColumn<QString>("show_title");
        QTest::addColumn<bool>("frameless");
        QTest::newRow("title") << "True" << false;
        QTest::newRow("no title") << "False" << true;
        QTest::newRow("anything else") << "yes" << true;
    }
    void focus_window_frame_follows_the_title_setting() {
        QFETCH(QString, show_title);
        QFETCH(bool, frameless);
        // The setting is written and flushed before focus mode is entered, so that the new value
        // is there when the focus window's frame is looked at. Only the exact text "True" keeps
        // the title bar; "yes" gives a frameless window just as "False" does.
        _s.settings->set({{S::APPLICATION_SHOW_WINDOW_TITLE, show_title}});
        _s.settings->flush_queued_writes();
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        focus->setChecked(true);
        QCOMPARE(_s.focus_window->windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
        focus->setChecked(false);
    }

    // mode, timer ticking, start in focus mode, main window shown first -> focus mode after,
    // main window visible after
    void timer_ui_mode_reacts_to_start_and_stop_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<bool>("in_focus");
        QTest::addColumn<bool>("main_shown");
        QTest::addColumn<bool>("focus_after");
        QTest::addColumn<bool>("main_after");
        // The rows spell out the rules. "focus" enters focus mode at a start and leaves it at a
        // stop; "minimize" hides the main window at a start and brings it back at a stop, out of
        // focus mode too; "keep" changes nothing in either direction. An unknown value such as
        // "focused" behaves like "keep".
        QTest::newRow("focus: start") << "focus" << true << false << true << true << false;
        QTest::newRow("focus: stop") << "focus" << false << true << false << false << true;
        QTest::newRow("focus: stop, not in focus")
            << "focus" << false << false << true << false << true;
        QTest::newRow("minimize: start") << "minimize" << true << false << true << false << false;
        QTest::newRow("minimize: stop, hidden")
            << "minimize" << false << false << false << false << true;
        QTest::newRow("minimize: stop, in focus")
            << "minimize" << false << true << false << false << true;
        QTest::newRow("keep: start") << "keep" << true << false << true << false << true;
        QTest::newRow("keep: stop") << "keep" << false << true << false << true << false;
        QTest::newRow("other value") << "focused" << true << false << true << false << true;
    }
    void timer_ui_mode_reacts_to_start_and_stop() {
        QFETCH(QString, mode);
        QFETCH(bool, ticking);
        QFETCH(bool, in_focus);
        QFETCH(bool, main_shown);
        QFETCH(bool, focus_after);
        QFETCH(bool, main_after);
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        _s.window->show();
        // Visibility is set after focus mode, since toggling the action shows and hides windows
        // itself. For "minimize: stop, hidden" the action is already unchecked, so
        // setChecked(false) does nothing, and the next line is what hides the window.
        focus->setChecked(in_focus);
        _s.window->setVisible(main_shown);
        _s.settings->set({{S::APPLICATION_TIMER_UI_MODE, mode}});
        _s.settings->flush_queued_writes();

        // Called directly with the ticking flag, so no pomodoro has to run. The pane's parent is
        // then checked next to the action, because the two together make up focus mode and must
        // not disagree.
        update_mode(_s, ticking);
        QCOMPARE(focus->isChecked(), focus_after);
        QCOMPARE(_s.focus_widget->parentWidget() == _s.focus_window, focus_after);
        QCOMPARE(_s.window->isVisible(), main_after);
        focus->setChecked(false);
    }

    // Without a tray icon (no tray on the desktop, or ours switched off) nothing could bring a
    // hidden window back: a close minimises the window instead, unless "Quit on close" asks to
    // quit; with one, a close hides the window into it.
    void a_close_without_a_tray_minimizes_data() {
        QTest::addColumn<bool>("tray");        // the desktop has a tray
        QTest::addColumn<QString>("icon");     // Application.show_tray_icon
        QTest::addColumn<QString>("quit");     // Application.quit_on_close
        QTest::addColumn<bool>("focus_mode");  // the focus window is the one closed
        QTest::addColumn<bool>("minimized");   // else hidden
        QTest::newRow("no tray") << false << "True" << "False" << false << true;
        QTest::newRow("no tray, the focus window") << false << "True" << "False" << true << true;
        QTest::newRow("our icon off") << true << "False" << "False" << false << true;
        QTest::newRow("a tray") << true << "True" << "False" << false << false;
        QTest::newRow("a tray, the focus window") << true << "True" << "False" << true << false;
        QTest::newRow("no tray, quit on close") << false << "True" << "True" << false << false;
    }
    void a_close_without_a_tray_minimizes() {
        QFETCH(bool, tray);
        QFETCH(QString, icon);
        QFETCH(QString, quit);
        QFETCH(bool, focus_mode);
        QFETCH(bool, minimized);
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        _s.settings->set({{S::APPLICATION_SHOW_TRAY_ICON, icon},
                          {S::APPLICATION_QUIT_ON_CLOSE, quit}});
        _s.settings->flush_queued_writes();
        // Delivers what the settings change posted, so that the tray icon and the window have
        // caught up before the tray is taken away and the window is closed.
        QCoreApplication::sendPostedEvents();
        // The test goes on after the last window closes.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        _tray_available = tray;
        // QVERIFY and QCOMPARE leave the function when they fail, so the state is put back by a
        // guard that runs on every way out. Without it one failed row would hand a missing tray or
        // a minimised window to the rows after it.
        const auto back = qScopeGuard([this, focus] {
            _tray_available = true;
            focus->setChecked(false);
            _s.focus_window->setWindowState(Qt::WindowNoState);
            _s.window->setWindowState(Qt::WindowNoState);
            _s.window->show();
            _s.settings->set({{S::APPLICATION_SHOW_TRAY_ICON, QStringLiteral("True")},
                              {S::APPLICATION_QUIT_ON_CLOSE, QStringLiteral("False")}});
            _s.settings->flush_queued_writes();
            QCoreApplication::sendPostedEvents();
        });
        _s.window->show();
        focus->setChecked(focus_mode);
        QMainWindow* closed = focus_mode ? _s.focus_window : _s.window;
        QVERIFY(closed->isVisible());
        // close() returns whether the window accepted the close. A window that minimises instead
        // refuses it, and Qt still calls a minimised window visible, so the first two checks are
        // opposites. In the "quit on close" row the close is accepted even without a tray, and the
        // window goes.
        QCOMPARE(closed->close(), !minimized);
        QCOMPARE(closed->isVisible(), minimized);
        QCOMPARE(closed->isMinimized(), minimized);
    }

    // "Hide application window" hides the main window into the tray while the timer runs; with
    // no tray icon to bring it back it is minimised, and it comes back when the timer stops or
    // the program is started again.
    void hide_application_window_without_a_tray_minimizes() {
        _s.settings->set({{S::APPLICATION_TIMER_UI_MODE, QStringLiteral("minimize")}});
        _s.settings->flush_queued_writes();
        _s.window->show();
        _tray_available = false;
        const auto back = qScopeGuard([this] {
            _tray_available = true;
            _s.window->setWindowState(Qt::WindowNoState);
            _s.window->show();
        });
        update_mode(_s, true);
        QVERIFY(_s.window->isVisible());
        QVERIFY(_s.window->isMinimized());
        update_mode(_s, false);
        QVERIFY(_s.window->isVisible());
        QVERIFY(!_s.window->isMinimized());

        // Minimises the window once more to try the other way back: this time a second launch
        // restores it, while the timer still counts as running.
        update_mode(_s, true);
        QVERIFY(_s.window->isMinimized());
        _s.main_window->on_another_instance();
        QVERIFY(_s.window->isVisible());
        QVERIFY(!_s.window->isMinimized());

        // With the tray back, the window goes into it again.
        _tray_available = true;
        update_mode(_s, true);
        QVERIFY(!_s.window->isVisible());
        update_mode(_s, false);
        QVERIFY(_s.window->isVisible());
    }

    void pinning_keeps_what_was_shown_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("in_focus");
        QTest::newRow("pin, full window") << "True" << false;
        QTest::newRow("unpin, full window") << "False" << false;
        QTest::newRow("pin, focus mode") << "True" << true;
        QTest::newRow("unpin, focus mode") << "False" << true;
    }
    void pinning_keeps_what_was_shown() {
        QFETCH(QString, value);
        QFETCH(bool, in_focus);
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        _s.window->show();
        focus->setChecked(in_focus);
        // Changing the flags of a top-level widget makes Qt hide it, so whatever was visible has
        // to be shown again, and nothing else. In focus mode that means only the focus window;
        // showing both would leave the empty main window on the screen.
        pin_if_needed(_s, value);
        const bool pinned = value == QLatin1String("True");
        // Both windows take the flag, not just the visible one, so a later switch of mode keeps
        // the pin. After unpinning, the close button hint is checked too, because replacing the
        // flags could drop it and leave a window that cannot be closed from its frame.
        for (QWidget* window :
             {static_cast<QWidget*>(_s.window), static_cast<QWidget*>(_s.focus_window)}) {
            QCOMPARE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), pinned);
            if (!pinned)
                QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        }
        QCOMPARE(_s.window->isVisible(), !in_focus);
        QCOMPARE(_s.focus_window->isVisible(), in_focus);
        focus->setChecked(false);
        pin_if_needed(_s, QStringLiteral("False"));
    }

    void a_detached_pane_is_an_error() {
        _s.settings->set({{S::APPLICATION_TIMER_UI_MODE, QStringLiteral("minimize")}});
        _s.settings->flush_queued_writes();
        // Gives the pane a parent that is neither window. The mode is read from where the pane is,
        // so a foreign parent has no answer and both calls throw instead of guessing.
        QWidget elsewhere;
        _s.focus_widget->setParent(&elsewhere);
        QVERIFY_THROWS_EXCEPTION(Error, update_mode(_s, false));
        _s.window->hide(); // with both windows hidden, show / hide looks for the pane
        QVERIFY_THROWS_EXCEPTION(Error, _s.main_window->toggle_main_window());
        // The pane has to leave `elsewhere` before the function ends, as a QWidget deletes its
        // children. Setting the parent alone would not put it back into the layout, so it is
        // inserted at index 0, its usual place.
        _s.focus_widget->setParent(_s.root_layout_widget);
        _s.root_layout->insertWidget(0, _s.focus_widget);
        _s.window->show();
    }

    // A helper among the slots: Qt Test runs only slots without arguments that return void, so it
    // is not taken for a test. It writes the values, flushes the queue and lets pending events
    // run, so the window has reacted by the time it returns.
    void set(const Params& values) {
        _s.settings->set(values);
        _s.settings->flush_queued_writes();
        QCoreApplication::processEvents();
    }

    // Maps the names in the table below to widgets; the return type keeps Qt Test from running it.
    // Any name not listed, "pane" among them, means the container of the left lists, so a misspelt
    // name would quietly test that container.
    QWidget* part(const QString& name) const {
        if (name == u"menu")
            return _s.main_menu;
        if (name == u"status")
            return _s.status;
        if (name == u"toolbar")
            return _s.left_toolbar;
        if (name == u"backlogs")
            return _s.backlogs_widget;
        if (name == u"users")
            return _s.users_table;
        return _s.left_table_layout;
    }

    // The settings change, then each part with whether it is shown afterwards.
    void settings_reactions_show_and_hide_data() {
        // The columns are parallel lists: values[i] belongs to keys[i] and shown[i] to parts[i].
        // The loops run over keys and parts, so the partner lists must be at least as long.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("menu bar") << QStringList{"Application.show_main_menu"}
                                  << QStringList{"True"} << QStringList{"menu"}
                                  << QList<bool>{true};
        QTest::newRow("status bar")
            << QStringList{"Application.show_status_bar"} << QStringList{"True"}
            << QStringList{"status"} << QList<bool>{true};
        QTest::newRow("left tool bar off")
            << QStringList{"Application.show_left_toolbar"} << QStringList{"False"}
            << QStringList{"toolbar"} << QList<bool>{false};
        QTest::newRow("any other value hides")
            << QStringList{"Application.show_left_toolbar"} << QStringList{"true"}
            << QStringList{"toolbar"} << QList<bool>{false};
        // From here on the rows cover the container of the two lists on the left. It stays as long
        // as either list is shown and goes only when both are hidden, so that no empty column is
        // left beside the work items.
        QTest::newRow("users shown keeps the pane")
            << QStringList{"Application.users_visible"} << QStringList{"True"}
            << QStringList{"users", "backlogs", "pane"} << QList<bool>{true, true, true};
        QTest::newRow("backlogs hidden, users shown")
            << QStringList{"Application.users_visible", "Application.backlogs_visible"}
            << QStringList{"True", "False"} << QStringList{"users", "backlogs", "pane"}
            << QList<bool>{true, false, true};
        QTest::newRow("both lists hidden hide the pane")
            << QStringList{"Application.users_visible", "Application.backlogs_visible"}
            << QStringList{"False", "False"} << QStringList{"users", "backlogs", "pane"}
            << QList<bool>{false, false, false};
        // The expected values here are simply the defaults: menu, status bar and users hidden, the
        // rest shown. That is also why each row has to put the defaults back at its end.
        QTest::newRow("unrelated keys touch nothing")
            << QStringList{"Application.timer_ui_mode"} << QStringList{"keep"}
            << QStringList{"menu", "status", "toolbar", "backlogs", "users", "pane"}
            << QList<bool>{false, false, true, true, false, true};
    }
    void settings_reactions_show_and_hide() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QStringList, parts);
        QFETCH(QList<bool>, shown);
        // Clears the message first, so that the "Settings changed" found below must come from this
        // change and not from the row before.
        _s.status->showMessage(QString());
        Params change;
        for (qsizetype i = 0; i < keys.size(); ++i)
            change.set(keys[i], values[i]);
        set(change);
        QCOMPARE(_s.status->currentMessage(), QStringLiteral("Settings changed"));
        // isHidden() tells whether the part itself was hidden, while isVisible() would also be
        // false whenever something above it is. With the container hidden, only isHidden() still
        // says how each list was set. It has to be the opposite of `shown`, hence the inequality.
        for (qsizetype i = 0; i < parts.size(); ++i)
            QVERIFY2(part(parts[i])->isHidden() != shown[i], qPrintable(parts[i]));

        // Back to the defaults for the next row.
        set({{S::APPLICATION_SHOW_MAIN_MENU, QStringLiteral("False")},
             {S::APPLICATION_SHOW_STATUS_BAR, QStringLiteral("False")},
             {S::APPLICATION_SHOW_LEFT_TOOLBAR, QStringLiteral("True")},
             {S::APPLICATION_USERS_VISIBLE, QStringLiteral("False")},
             {S::APPLICATION_BACKLOGS_VISIBLE, QStringLiteral("True")}});
    }

    void a_tray_flavour_change_replaces_the_icon_data() {
        QTest::addColumn<bool>("show_first");
        QTest::newRow("flavour before show") << false;
        QTest::newRow("show before flavour") << true;
    }
    void a_tray_flavour_change_replaces_the_icon() {
        QFETCH(bool, show_first);
        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // old icon is really gone and not merely hidden.
        QPointer<TrayIcon> old = _s.tray.data();
        QVERIFY(old);
        Params change;
        if (show_first)
            change.set(S::APPLICATION_SHOW_TRAY_ICON, QStringLiteral("False"));
        // Both settings travel in one change and the rows differ only in which is put in first.
        // Either way a new icon must exist and be hidden: if the flavour is handled first, the
        // replacement still has to obey the switch that follows, and if it is handled second, the
        // replacement must not pop up visible.
        change.set(S::APPLICATION_TRAY_ICON_FLAVOR, QStringLiteral("thin-light"));
        if (!show_first)
            change.set(S::APPLICATION_SHOW_TRAY_ICON, QStringLiteral("False"));
        set(change);
        QVERIFY(_s.tray && _s.tray != old);
        QVERIFY(!_s.tray->isVisible());
        QVERIFY(dynamic_cast<MinimalTimerRenderer*>(_s.tray->renderer()));
        QTRY_VERIFY(!old); // the replaced icon goes

        set({{S::APPLICATION_TRAY_ICON_FLAVOR, QStringLiteral("classic-dark")}});
        // Going back to a classic flavour also gives the next row a real change of flavour to
        // start from; setting "thin-light" twice in a row would be no change.
        QVERIFY(dynamic_cast<ClassicTimerRenderer*>(_s.tray->renderer()));
    }

    void the_first_source_is_started_once_the_loop_runs() {
        // The pointer is awaited by itself first, since the next wait calls get_state() through it
        // on every poll and would dereference null before the first source exists.
        QTRY_VERIFY_WITH_TIMEOUT(_app.get_source_holder()->get_source() != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(_app.get_source_holder()->get_source()->get_state(),
                                  SourceState::Ready, 10000);
    }

    // The export wizard opens on the current source; while the data still loads a message
    // says so instead.
    void export_opens_a_wizard_once_the_data_is_there() {
        QAction* export_data = (*_s.actions)[action_ids::application::EXPORT];
        QVERIFY(export_data->isEnabled());
        const SourcePtr source = _app.get_source_holder()->get_source();
        export_data->trigger();
        QList<ExportWizard*> shown = shown_export_wizards();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->source(), source);
        QCOMPARE(shown.first()->windowTitle(), QStringLiteral("Export"));
        QVERIFY(!shown.first()->isModal());
        // The wizard deletes itself after closing, so the test follows it through a QPointer and
        // waits for the deletion, which needs the event loop. The check further down that no
        // wizard is shown then starts from none.
        QPointer<ExportWizard> opened = shown.first();
        opened->close();
        QTRY_VERIFY(!opened);

        // The holder hands out a wrapper around the real source, and the loading state is set on
        // the wrapped one. Begin, trigger and end follow each other directly, so the export action
        // meets a source that is still loading without a real replay having to be caught in time.
        auto* threaded = dynamic_cast<ThreadedEventSource*>(source.get());
        QVERIFY(threaded);
        // Clearing first makes the later count of one mean just this message. The answer is set
        // beforehand because the message asks for it during trigger(), before the test gets
        // control back.
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok);
        threaded->get_wrapped()->_begin_loading(); // as while a replay runs
        export_data->trigger();
        threaded->get_wrapped()->_end_loading();
        QVERIFY(shown_export_wizards().isEmpty());
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().icon, PromptIcon::Information);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Export"));
        QCOMPARE(Prompts::history().first().text,
                 QStringLiteral("The data is still loading. Please try again in a moment."));
        Prompts::clear();
    }

    void about_opens_a_window_with_the_versions() {
        QAction* about = (*_s.actions)[action_ids::application::ABOUT];
        QVERIFY(about->isEnabled());
        about->trigger();
        const QList<QDialog*> shown = shown_dialogs(QStringLiteral("Dialog"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->windowTitle(), QStringLiteral("About"));
        QVERIFY(!shown.first()->isModal());
        // Only the first line of the versions text is looked for: section(u'\n', 0, 0) turns
        // "a\nb" into "a". The window may therefore lay out the remaining lines as it likes.
        QVERIFY(shown.first()
                    ->findChild<QTextEdit*>(QStringLiteral("system_info"))
                    ->toPlainText()
                    .contains(_app._get_versions().section(u'\n', 0, 0)));
        shown.first()->close();
        QVERIFY(shown_dialogs(QStringLiteral("Dialog")).isEmpty());
    }

    // "Work summary" opens a new window over the data each time it fires.
    void work_summary_opens_a_new_window_each_time() {
        QTRY_COMPARE_WITH_TIMEOUT(_app.get_source_holder()->get_source()->get_state(),
                                  SourceState::Ready, 10000);
        QAction* summary = (*_s.actions)[action_ids::application::WORK_SUMMARY];
        QVERIFY(summary->isEnabled());
        summary->trigger();
        summary->trigger();
        // Two triggers with nothing closed in between have to give two visible windows, unlike the
        // Groups window below, where the second trigger finds the first one's window again.
        const QList<QDialog*> shown = shown_dialogs(QStringLiteral("WorkSummaryWindow"));
        QCOMPARE(shown.size(), 2);
        for (QDialog* dialog : shown) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Work Summary"));
            QVERIFY(!dialog->isModal());
            dialog->close();
        }
        QTRY_VERIFY(shown_dialogs(QStringLiteral("WorkSummaryWindow")).isEmpty());
    }

    // "Manage Groups..." opens the one Groups window, a second trigger raises it, and the
    // category actions reach its list until it closes.
    void manage_groups_opens_one_groups_window() {
        QAction* manage = (*_s.actions)[action_ids::application::MANAGE_CATEGORIES];
        QVERIFY(manage->isEnabled());
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok); // would close an error box
        manage->trigger();
        // The object that open_window() returns is not the dialog itself but owns access to it
        // through dialog(). So the test checks both: the same object after the second trigger, and
        // a single visible dialog.
        QPointer<CategoriesWindow> opened = CategoriesWindow::open_window();
        QVERIFY(opened);
        manage->trigger();
        QCOMPARE(CategoriesWindow::open_window(), opened.data());
        QCOMPARE(shown_dialogs(QStringLiteral("CategoriesWindow")).size(), 1);
        QVERIFY(Prompts::history().isEmpty()); // no error reached the global handler
        Prompts::clear();

        opened->dialog()->close();
        QTRY_VERIFY(!opened);
        QVERIFY(shown_dialogs(QStringLiteral("CategoriesWindow")).isEmpty());
    }

    // Walks the chain a user would: a new backlog becomes the current one, which enables New Item,
    // and a selected item enables Start Item. The steps are polled because each result arrives
    // through the event loop. The row counts of one rely on no earlier test having created a
    // backlog.
    void actions_write_a_backlog_a_work_item_and_a_pomodoro_to_the_data_file() {
        const Actions& actions = *_s.actions;
        actions[action_ids::backlogs_table::NEW_BACKLOG]->trigger();
        auto* backlogs = _s.backlogs_widget->get_table();
        QTRY_COMPARE(backlogs->model()->rowCount(), 1);
        QTRY_VERIFY(backlogs->currentIndex().isValid());

        // The selection reached the work-item list, which now takes new items.
        QAction* new_item = actions[action_ids::workitems_table::NEW_ITEM];
        QTRY_VERIFY(new_item->isEnabled());
        new_item->trigger();
        auto* workitems = _s.workitems_widget->get_table();
        QTRY_COMPARE(workitems->model()->rowCount(), 1);
        // The item is made current by hand here, as Start Item works on the current row of this
        // table.
        workitems->setCurrentIndex(workitems->model()->index(0, 0));
        QAction* start = actions[action_ids::workitems_table::START_ITEM];
        QTRY_VERIFY(start->isEnabled());
        start->trigger();

        const QString path = _s.settings->get(QStringLiteral("FileEventSource.filename"));
        // Opens the file afresh on each poll, so text written in the meantime is seen. A file that
        // cannot be opened yet gives an empty text, and the polling simply goes on.
        const auto data_text = [&path] {
            QFile data(path);
            return data.open(QIODevice::ReadOnly) ? QString::fromUtf8(data.readAll()) : QString();
        };
        // Three triggers have to leave four commands in the file: the item also gets a pomodoro to
        // run, although no action for adding one was triggered. On failure the message shows the
        // missing command and the whole file.
        for (const char* command : {"CreateBacklog", "CreateWorkitem", "AddPomodoro", "StartTimer"})
            QTRY_VERIFY2(data_text().contains(QLatin1String(command)),
                         qPrintable(QLatin1String(command) + u'\n' + data_text()));
    }

    // A new source over the same file stands for a restart: the replay brings back what the
    // actions wrote, and the running pomodoro puts the window into its timer mode again.
    void a_new_source_replays_the_data_and_restores_the_timer_mode() {
        set({{S::APPLICATION_TIMER_UI_MODE, QStringLiteral("focus")}});
        QAction* focus = (*_s.actions)[action_ids::window::FOCUS_MODE];
        // Focus mode is switched off first, so that finding it on after the replay can only come
        // from the running pomodoro.
        focus->setChecked(false);
        const auto holder = _app.get_source_holder();
        holder->close_current_source();
        const SourcePtr source = holder->request_new_source();
        QTRY_COMPARE_WITH_TIMEOUT(source->get_state(), SourceState::Ready, 10000);
        QTRY_VERIFY(focus->isChecked());
        QCOMPARE(_s.focus_widget->parentWidget(), static_cast<QWidget*>(_s.focus_window));
        // Still one backlog, so the rows of the closed source are gone and the replay has not been
        // added on top of them.
        QCOMPARE(_s.backlogs_widget->get_table()->model()->rowCount(), 1);

        // The next source change leaves focus mode before the new source starts.
        set({{S::APPLICATION_TIMER_UI_MODE, QStringLiteral("keep")}});
        // With "keep" the running pomodoro does not touch the mode, neither entering nor leaving
        // it. Focus mode being off afterwards must therefore come from the change of source.
        holder->close_current_source();
        const SourcePtr next = holder->request_new_source();
        QTRY_COMPARE_WITH_TIMEOUT(next->get_state(), SourceState::Ready, 10000);
        QVERIFY(!focus->isChecked());
        QCOMPARE(_s.focus_widget->parentWidget(), _s.root_layout_widget);
    }

    void cleanupTestCase() {
        // The window's size is saved a second after its last resize; let that run, so that
        // no timer is left armed when the window goes.
        QTest::qWait(1200);
        // The size saved during the wait is itself a queued settings write, so the flush has to
        // come after it.
        _s.settings->flush_queued_writes();
    }
};

// The platform is chosen before the application object exists, because Qt loads its platform
// plugin while constructing it; set later, the variable would have no effect. Offscreen lets the
// tests run without a display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestingApplication testing(argv[0]);
    Application& app = testing.app();
    test::fail_unanswered_prompts();
    int code = 0;
    {
        // The test object holds references into `testing`, so it lives in an inner block and is
        // gone before the application is torn down. qExec() returns the number of failed tests,
        // which makes an exit code of 0 a pass.
        TstMainWindow test(app, testing.tray_available);
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_main_window.moc"
