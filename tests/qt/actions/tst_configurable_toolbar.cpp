/*
 * Checks that toolbars show and hide with the toolbar setting, open a menu on a right press and
 * report where the button of an action lies. The fixture supplies settings, actions and a queue; a
 * change reaches the toolbars only when the queue is run, so tests call run_all before looking at
 * the result. Menu answers are handed to Prompts before the click, and Prompts::menus tells
 * afterwards which menus were opened. The info overlay is swapped for a recorder in init and put
 * back in cleanup.
 */
#include "lw/qt/actions/configurable_toolbar.h"

#include "lw/qt/actions/action_ids.h"
#include "lw/qt/adapters/info_overlay.h"
#include "lw/qt/adapters/prompts.h"

#include "tests/qt/actions/view_fixture.h"
#include "tests/support/prompt_guard.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

// Only gives add a member to point to. No action is triggered in these tests, so run has nothing
// to record.
class Target : public QObject {
public:
    void run() {}
};

// One recorded call of the info overlay, with the fields in the order in which the recorder fills
// them. The parent is not owned; tests only compare the pointer.
struct Bubble {
    QWidget* parent;
    QString text;
    QPoint position;
    QString icon;
    int duration;
};

} // namespace

class TestConfigurableToolBar : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> f;
    // Owns the toolbars as its children. It is destroyed before the fixture, because the toolbars
    // refer to the fixture's actions.
    std::unique_ptr<QWidget> window;
    QList<Bubble> bubbles;
    InfoOverlayFn previous_overlay;

    // The window owns the result, so the pointer is valid until cleanup. A toolbar takes its
    // visibility from the setting when it is built, so a stored value has to be set before this
    // call.
    ConfigurableToolBar* toolbar(const QString& name) {
        // A pane puts its toolbar at the top of its layout.
        auto* bar = new ConfigurableToolBar(window.get(), *f->actions, name);
        window->layout()->addWidget(bar);
        return bar;
    }

    void set_toolbar_setting(const QString& value) {
        f->settings->set(Params{{S::APPLICATION_SHOW_TOOLBAR, value}});
        // Without this the change would still be waiting in the queue and the toolbars would look
        // as before.
        f->queue.run_all();
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ViewFixture>();
        window = std::make_unique<QWidget>();
        // A layout constructed with a widget installs itself there and belongs to it. toolbar
        // relies on finding it through window->layout().
        new QVBoxLayout(window.get());
        window->resize(400, 300);
        bubbles.clear();
        // The recorder captures this object, so the previous overlay is kept and restored in
        // cleanup.
        previous_overlay =
            set_info_overlay([this](QWidget* parent, const QString& text, QPoint position,
                                    const QString& icon, int duration, std::function<void()>) {
                bubbles.append({parent, text, position, icon, duration});
            });
        Prompts::clear();
        test::fail_unanswered_prompts();
    }
    void cleanup() {
        set_info_overlay(previous_overlay);
        Prompts::clear();
        window.reset();
        f.reset();
    }

    void is_built_as_the_setting_says_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        // A null text means that the setting is left unset, unlike the last row, which stores an
        // empty text. Unset shows the toolbar; of the stored values only the exact "True" does.
        QTest::newRow("default") << QString() << true;
        QTest::newRow("True") << QStringLiteral("True") << true;
        QTest::newRow("False") << QStringLiteral("False") << false;
        QTest::newRow("lower-case true") << QStringLiteral("true") << false;
        QTest::newRow("1") << QStringLiteral("1") << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
    }

    void is_built_as_the_setting_says() {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        if (!stored.isNull())
            set_toolbar_setting(stored);
        auto* bar = toolbar(QStringLiteral("workitems_toolbar"));
        // A child widget counts as visible only when its window is shown, so the comparison has to
        // come after this.
        window->show();
        QCOMPARE(bar->isVisible(), shown);
        QCOMPARE(bar->objectName(), QStringLiteral("workitems_toolbar"));
        QVERIFY(bar->testAttribute(Qt::WA_StyledBackground));
        QCOMPARE(bar->style()->name(), QStringLiteral("windows"));
    }

    void every_toolbar_follows_the_setting() {
        set_toolbar_setting(QStringLiteral("False"));
        auto* backlogs = toolbar(QStringLiteral("backlogs_toolbar"));
        auto* workitems = toolbar(QStringLiteral("workitems_toolbar"));
        window->show();
        QVERIFY(!backlogs->isVisible() && !workitems->isVisible());
        set_toolbar_setting(QStringLiteral("True"));
        QVERIFY(backlogs->isVisible() && workitems->isVisible());
        // A change of other keys leaves them alone, even one hidden by hand.
        workitems->hide();
        // The setting still says "True". A handler that applied the current value on every change
        // would bring the hidden toolbar back here.
        f->settings->set(Params{{S::APPLICATION_THEME, QStringLiteral("dark")}});
        f->queue.run_all();
        QVERIFY(backlogs->isVisible());
        QVERIFY(!workitems->isVisible());
    }

    void hide_toolbar_from_the_menu() {
        auto* backlogs = toolbar(QStringLiteral("backlogs_toolbar"));
        auto* workitems = toolbar(QStringLiteral("workitems_toolbar"));
        window->show();
        // The answer has to be in place first, because the menu is opened and answered within the
        // click.
        Prompts::set_next_menu_choice(QStringLiteral("hideToolbar"));
        // A point near the right edge, away from the origin, so the position check below would
        // notice a bubble placed at the corner of the toolbar.
        const QPoint click(workitems->width() - 5, workitems->height() / 2);
        QTest::mouseClick(workitems, Qt::RightButton, {}, click);

        QCOMPARE(Prompts::menus(), QList<QStringList>{QStringList{QStringLiteral("hideToolbar")}});
        QCOMPARE(bubbles.size(), 1);
        QCOMPARE(bubbles[0].parent, workitems);
        QCOMPARE(bubbles[0].text,
                 QStringLiteral("You can re-enable toolbar in Settings > Appearance"));
        QCOMPARE(bubbles[0].position, workitems->mapToGlobal(click));
        QCOMPARE(bubbles[0].icon, QStringLiteral(":/icons/info.png"));
        QCOMPARE(bubbles[0].duration, 5);
        // The desktop store writes later: the bubble was placed while the toolbar still showed.
        QVERIFY(workitems->isVisible());
        // Runs the store and the handlers it sets off. Both toolbars disappear, not only the one
        // that was clicked.
        f->queue.run_all();
        QCOMPARE(f->settings->get(S::APPLICATION_SHOW_TOOLBAR), QStringLiteral("False"));
        QVERIFY(!backlogs->isVisible() && !workitems->isVisible());
    }

    void presses_that_open_nothing_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("choice");
        QTest::newRow("left click") << int(Qt::LeftButton) << QStringLiteral("hideToolbar");
        QTest::newRow("middle click") << int(Qt::MiddleButton) << QStringLiteral("hideToolbar");
        QTest::newRow("menu dismissed") << int(Qt::RightButton) << QString();
    }

    void presses_that_open_nothing() {
        QFETCH(int, button);
        QFETCH(QString, choice);
        auto* bar = toolbar(QStringLiteral("workitems_toolbar"));
        window->show();
        // For the left and middle button the answer should stay unused. If a menu did open, it
        // would choose hideToolbar and the checks below would notice.
        Prompts::set_next_menu_choice(choice);
        QTest::mouseClick(bar, Qt::MouseButton(button), {}, QPoint(5, 5));
        f->queue.run_all();
        QCOMPARE(Prompts::menus().size(), button == Qt::RightButton ? 1 : 0);
        QVERIFY(bubbles.isEmpty());
        QVERIFY(!f->settings->is_set(S::APPLICATION_SHOW_TOOLBAR));
        QVERIFY(bar->isVisible());
    }

    void a_right_press_on_a_button_opens_the_menu() {
        Target target;
        auto* bar = toolbar(QStringLiteral("backlogs_toolbar"));
        bar->addAction(f->actions->add(action_ids::backlogs_table::NEW_BACKLOG,
                                       QStringLiteral("New Backlog"), {}, {},
                                       action_member(&Target::run)));
        window->show();
        Prompts::set_next_menu_choice(QString());
        // Dereferencing is fine because the action was added above. The window is shown first so
        // that the layout has given the button its place.
        const QRect button = *bar->get_button_geometry(action_ids::backlogs_table::NEW_BACKLOG);
        // The press goes to the button widget itself, in its own coordinates. A QToolButton
        // ignores presses of the right button, so Qt passes them on to the toolbar.
        QTest::mouseClick(bar->childAt(button.center()), Qt::RightButton, {},
                          QPoint(button.width() / 2, button.height() / 2));
        QCOMPARE(Prompts::menus().size(), 1);
    }

    void a_double_click_opens_one_menu() {
        auto* bar = toolbar(QStringLiteral("workitems_toolbar"));
        window->show();
        Prompts::set_next_menu_choice(QString());
        // The second answer is a spare: if a second menu opened, it would be answered and then
        // show up in the count.
        Prompts::set_next_menu_choice(QString());
        // Qt hands the second press of a double click over as a double-click event.
        QTest::mousePress(bar, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(5, 5));
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5),
                           bar->mapToGlobal(QPointF(5, 5)), Qt::RightButton, Qt::RightButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &second);
        QCOMPARE(Prompts::menus().size(), 1);
    }

    void button_geometry() {
        Target target;
        auto* bar = toolbar(QStringLiteral("backlogs_toolbar"));
        QAction* create =
            f->actions->add(action_ids::backlogs_table::NEW_BACKLOG, QStringLiteral("New Backlog"),
                            QStringLiteral("Ctrl+N"), {}, action_member(&Target::run));
        QAction* remove =
            f->actions->add(action_ids::backlogs_table::DELETE_BACKLOG, QStringLiteral("Delete"),
                            {}, {}, action_member(&Target::run));
        bar->addAction(create);
        bar->addAction(remove);
        // This button belongs to no registered action, and the lookups by id have to cope with it.
        bar->addWidget(new QToolButton);
        window->show();
        QCOMPARE(bar->get_button_geometry(action_ids::backlogs_table::NEW_BACKLOG),
                 std::optional<QRect>(bar->actionGeometry(create)));
        QCOMPARE(bar->get_button_geometry(action_ids::backlogs_table::DELETE_BACKLOG),
                 std::optional<QRect>(bar->actionGeometry(remove)));
        // Shows that the two rectangles really differ, so the comparisons above could not pass
        // with the wrong button.
        QVERIFY(bar->actionGeometry(create).left() < bar->actionGeometry(remove).left());
        // An id with no button on this toolbar gives nullopt, so callers have to test the result
        // before using it.
        QCOMPARE(bar->get_button_geometry(action_ids::workitems_table::START_ITEM), std::nullopt);
    }

    void a_toolbar_destroyed_with_calls_queued_gets_none() {
        auto* bar = toolbar(QStringLiteral("categories_toolbar"));
        // Taken with the toolbar already built and compared relatively, so other handlers on the
        // same event do not matter.
        const auto before = f->settings->handler_count(events::AfterSettingsChanged).first;
        Params change{{QStringLiteral("old_values"), Params()},
                      {QStringLiteral("new_values"),
                       Params{{S::APPLICATION_SHOW_TOOLBAR, QStringLiteral("False")}}}};
        f->settings->_emit(events::AfterSettingsChanged, change);
        QVERIFY(f->queue.pending() > 0);
        // Deleting a child by hand takes it off its parent, so the window does not delete it again
        // in cleanup.
        delete bar;
        QCOMPARE(f->settings->handler_count(events::AfterSettingsChanged).first, before - 1);
        QCOMPARE(f->queue.run_all(), 1); // the call queued for the dead toolbar does nothing
    }
};

QTEST_MAIN(TestConfigurableToolBar)
#include "tst_configurable_toolbar.moc"
