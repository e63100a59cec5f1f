/*
 * Exercises a BacklogTableView with Qt Test, on a bench that supplies the application, source
 * holder, settings, actions and event queue. init() builds a new bench, window and view before
 * each test, and cleanup() takes them down. Tests change data by running strategies through the
 * bench, or act as the user by calling the view and triggering its actions. Many then drain
 * f->queue before they read the selection, the stored setting or the action states. Dialogs and
 * menus go through Prompts: the answer is set first, and the record of what was shown is read
 * afterwards.
 */
#include "lw/qt/backlog_views/backlog_tableview.h"

#include "lw/core/domain/category.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/item_models/backlog_model.h"

#include "tests/qt/backlog_views/views_fixture.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

const QString kNew = action_ids::backlogs_table::NEW_BACKLOG;
const QString kFrom = action_ids::backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE;
const QString kRename = action_ids::backlogs_table::RENAME_BACKLOG;
const QString kDelete = action_ids::backlogs_table::DELETE_BACKLOG;
const QString kDump = action_ids::backlogs_table::DUMP_BACKLOG;

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase(), init(), cleanup() and the
// slots ending in _data, which supply rows to the test of the same name. Helpers therefore stay
// above the Q_SLOTS section, or they would be run as tests too.
class TestBacklogTableView : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt parenting, so it is never deleted in cleanup(). It dangles from
    // window.reset() until the next init().
    BacklogTableView* view = nullptr;
    // Lives as long as the test object, not the bench, so cleanup() has to clear it or calls would
    // leak into the next test.
    Recorder events;

    /// "N F R D U": each action's enabled state as a letter, "-" when off.
    QString enabled() const {
        // Only the first entry spells out std::pair; it fixes the element type that the other
        // braced entries convert to. The order of entries is the order of letters in the expected
        // strings: a loaded source with nothing selected gives "N----".
        QString out;
        for (const auto& [id, letter] : {std::pair{kNew, u'N'},
                                         {kFrom, u'F'},
                                         {kRename, u'R'},
                                         {kDelete, u'D'},
                                         {kDump, u'U'}})
            out += f->action(id)->isEnabled() ? letter : u'-';
        return out;
    }
    // Reads the setting itself, so a test can tell what was persisted apart from what the view
    // shows as current.
    QString stored() const { return f->settings->get(S::APPLICATION_LAST_SELECTED_BACKLOG); }
    void make_view() {
        view = new BacklogTableView(window.get(), *f->application, f->holder, *f->actions);
        view->resize(300, 300);
        view->show();
        // The tester stays attached as a child of the view and rechecks the model as it changes.
        // Any test here can thus fail on a model inconsistency even when its own comparisons hold.
        new QAbstractItemModelTester(view->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, view);
        view->on(QStringLiteral("*"), events.handler());
    }
    void add_workitem(const QString& uid, const QString& backlog, const QString& name) {
        f->run<CreateWorkitemStrategy>({uid, backlog, name});
    }

private Q_SLOTS:
    // Pins the default locale so that locale-dependent text, such as weekday names, does not vary
    // with the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() {
        f = std::make_unique<PaneBench>();
        // The actions are defined before the view receives them, and bound last because bind()
        // needs the finished view.
        BacklogTableView::define_actions(*f->actions);
        window = std::make_unique<QWidget>();
        window->show();
        make_view();
        f->actions->bind(QStringLiteral("backlogs_table"), view);
    }
    void cleanup() {
        // The window goes first and takes the view with it. The view was built from the bench's
        // objects, so resetting the bench first would leave it alive without them.
        window.reset();
        f.reset();
        events.calls.clear();
    }

    void defines_five_actions_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("new") << kNew << "New Backlog"
                             << "Ctrl+N";
        QTest::newRow("from incomplete") << kFrom << "New Backlog From Incomplete"
                                         << "Ctrl+M";
        QTest::newRow("rename") << kRename << "Rename Backlog"
                                << "Ctrl+R";
        QTest::newRow("delete") << kDelete << "Delete Backlog"
                                << "F8";
        QTest::newRow("dump") << kDump << "Dump (DEBUG)"
                              << "Ctrl+D";
    }
    void defines_five_actions() {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QCOMPARE(f->action(id)->text(), text);
        // Both sides are compared as key sequences, so the spelling of the shortcut in the row
        // does not matter.
        QCOMPARE(f->action(id)->shortcut(), QKeySequence(shortcut));
        QVERIFY(!f->action(id)->isCheckable());
    }

    void a_stretched_list_with_its_placeholders() {
        QCOMPARE(view->objectName(), QStringLiteral("backlogs_table"));
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(view->current_placeholder(), QStringLiteral("Loading, please wait..."));
        f->new_source();
        QCOMPARE(view->current_placeholder(),
                 QStringLiteral("You haven't got any backlogs yet. Create the first one by "
                                "pressing Ctrl+N."));
        // Creating a backlog needs a source but no selection, so N is on while the other four wait
        // for a current backlog.
        QCOMPARE(enabled(), QStringLiteral("N----"));
        // A null upstream puts the view in its no-data state, where even N goes off.
        view->upstream_selected(nullptr);
        QCOMPARE(view->current_placeholder(), QStringLiteral("No data or connection error."));
        QCOMPARE(enabled(), QStringLiteral("-----"));
    }

    void the_actions_follow_the_selected_backlog_and_its_content() {
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        f->backlog(QStringLiteral("b2"));
        add_workitem(QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Task"));
        // F needs more than a selection: b1 must also hold unfinished work, which is why w1 is
        // added first.
        view->select((*f->user())[QStringLiteral("b1")]);
        f->queue.run_all();
        QCOMPARE(enabled(), QStringLiteral("NFRDU"));

        // Completing the last unfinished work item of the current backlog re-evaluates.
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("finished")});
        // w1 was the only item in b1, so F alone goes off. The queue is not drained between the
        // strategy and this check, so the update has to happen while the strategy runs.
        QCOMPARE(enabled(), QStringLiteral("N-RDU"));
        // A work item of another backlog leaves the actions as they are.
        add_workitem(QStringLiteral("w2"), QStringLiteral("b2"), QStringLiteral("Elsewhere"));
        QCOMPARE(enabled(), QStringLiteral("N-RDU"));
        add_workitem(QStringLiteral("w3"), QStringLiteral("b1"), QStringLiteral("Again"));
        QCOMPARE(enabled(), QStringLiteral("NFRDU"));

        view->deselect();
        QCOMPARE(enabled(), QStringLiteral("N----"));
    }

    void a_source_that_can_connect_waits_for_the_heartbeat() {
        // Set before new_source(), so that it is already in place when the source is made.
        f->connectable = true;
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        add_workitem(QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Task"));
        view->select((*f->user())[QStringLiteral("b1")]);
        f->queue.run_all();
        // The selection and the unfinished item would give "NFRDU" on a source that cannot
        // connect. Here the four actions that create or change backlogs wait for the heartbeat,
        // and only the dump stays on.
        QCOMPARE(enabled(), QStringLiteral("----U"));
        f->heart.online();
        QCOMPARE(enabled(), QStringLiteral("NFRDU"));
        f->heart.offline();
        QCOMPARE(enabled(), QStringLiteral("----U"));
    }

    void the_current_backlog_is_remembered_across_loads_and_source_changes() {
        f->new_source();
        const auto b1 = f->backlog(QStringLiteral("b1"));
        const auto b2 = f->backlog(QStringLiteral("b2"));
        view->select(b1);
        f->queue.run_all();
        QCOMPARE(stored(), QStringLiteral("b1"));

        // Clearing the choice silently (a tag was picked) keeps it; the next load selects it.
        view->deselect();
        f->queue.run_all();
        QCOMPARE(stored(), QStringLiteral("b1"));
        // Emits the end-of-load event by hand on the current source, which makes the view look up
        // the stored uid again without a real load.
        const SourcePtr source = f->holder->get_source();
        Params processed = source->source_params();
        source->_emit(events::SourceMessagesProcessed, processed);
        f->queue.run_all();
        // QCOMPARE wants the same type on both sides, hence the cast to the base item pointer.
        QCOMPARE(view->get_current(), std::static_pointer_cast<AbstractDataItem>(b1));

        // Deleting the current backlog stores the row that becomes current, or nothing.
        Prompts::set_next_answer(PromptButton::Ok);
        view->delete_selected_backlog();
        f->queue.run_all();
        // Which row takes over after the deletion is left open. The check only demands that the
        // setting agrees with the view, and is empty if nothing is current.
        QCOMPARE(stored(), view->get_current() ? view->get_current()->get_uid() : QString());

        // A source change keeps the stored uid; a uid that the new tree lacks selects nothing.
        view->select(b2);
        f->queue.run_all();
        // Drops the events of the selections above, so the last check covers the source change
        // alone.
        events.calls.clear();
        f->new_source();
        QCOMPARE(stored(), QStringLiteral("b2"));
        QVERIFY(!view->get_current());
        QVERIFY(!events.events().contains(QStringLiteral("AfterSelectionChanged")));
    }

    void new_backlogs_are_named_by_the_date_and_opened_for_editing() {
        f->new_source();
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            // Each round must leave the new backlog current and its editor open; the next creation
            // then starts while that editor is still up.
            const QString uid = view->create_backlog();
            f->queue.run_all();
            QCOMPARE(view->get_current()->get_uid(), uid);
            QVERIFY(editing(view));
            names << (*f->user())[uid]->get_name();
        }
        // The bench's clock stands at Monday, 2 March 2026, 09:00 UTC.
        QCOMPARE(names, (QStringList{"2026-03-02, Monday", "2026-03-02, Monday 1",
                                     "2026-03-02, Monday 2"}));
        QCOMPARE(view->model()->index(0, 0).data().toString(), names.last()); // newest first
    }

    void new_backlog_from_incomplete_copies_the_unfinished_work() {
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        // The two category uids are taken from the first scheme, which must hold at least two
        // values for the at(1) below.
        const auto groups = f->user()->find_category_by_id(QStringLiteral("#workitem_groups"));
        const auto scheme = groups->first();
        const QString c1 = scheme->values().at(0)->get_uid();
        const QString c2 = scheme->values().at(1)->get_uid();
        // The four items cover the cases of the copy: w1 has three pomodoros and two categories,
        // w2 is finished, w3 has a tracker pomodoro, and w4 has no pomodoros.
        add_workitem(QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Planned #tag"));
        f->run<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("3")});
        f->run<UpdateWorkitemCategoriesStrategy>({QStringLiteral("w1"), QString(), c1 + u';' + c2});
        add_workitem(QStringLiteral("w2"), QStringLiteral("b1"), QStringLiteral("Done"));
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("finished")});
        add_workitem(QStringLiteral("w3"), QStringLiteral("b1"), QStringLiteral("Tracked"));
        f->run<AddPomodoroStrategy>(
            {QStringLiteral("w3"), QStringLiteral("1"), QStringLiteral("tracker")});
        add_workitem(QStringLiteral("w4"), QStringLiteral("b1"), QStringLiteral("Unplanned"));
        view->select((*f->user())[QStringLiteral("b1")]);
        f->queue.run_all();

        const std::optional<QString> uid = view->create_backlog_from_incomplete();
        f->queue.run_all();
        // QVERIFY leaves the test when the result is empty, so the dereferences below run only
        // with a uid.
        QVERIFY(uid);
        const auto copy = (*f->user())[*uid];
        // w2 is missing because it is finished; the others keep their order, so copies[0], [1] and
        // [2] stem from w1, w3 and w4.
        QCOMPARE(copy->names(), (QStringList{"Planned #tag", "Tracked", "Unplanned"}));
        const auto copies = copy->values();
        QCOMPARE(copies[0]->size(), 3);
        QCOMPARE(copies[0]->values().first()->get_type(), POMODORO_TYPE_NORMAL);
        QCOMPARE(copies[0]->get_categories().size(), 2);
        QVERIFY(copies[0]->get_categories().contains_uid(c1));
        QCOMPARE(copies[1]->size(), 0); // a tracker is copied without pomodoros
        QCOMPARE(copies[2]->size(), 0);
        QCOMPARE((*f->user())[QStringLiteral("b1")]->size(), 4); // the original is untouched
        QCOMPARE(view->get_current()->get_uid(), *uid);          // selected for renaming
        QVERIFY(editing(view));
    }

    void from_incomplete_without_a_selection_creates_nothing() {
        f->new_source();
        // Has to exist before the call to catch its message. Calling the method directly bypasses
        // the disabled action. Unlike rename, delete and dump, which throw without a selection,
        // this one logs and returns an empty optional.
        LogCapture log;
        QVERIFY(!view->create_backlog_from_incomplete());
        QCOMPARE(f->user()->size(), 0);
        QVERIFY(log.messages().contains(QStringLiteral(
            "Trying to create a backlog from incomplete, while there is none selected. Actions "
            "visibility should prevent this from happening.")));
    }

    void deleting_asks_first() {
        f->new_source();
        const auto b1 = f->backlog(QStringLiteral("b1"));
        view->select(b1);
        // The first round declines through a direct call and must leave the backlog in place. The
        // second accepts through the action, which also shows that the action is bound to the
        // view.
        Prompts::set_next_answer(PromptButton::Cancel);
        view->delete_selected_backlog();
        f->queue.run_all();
        QCOMPARE(f->user()->size(), 1);
        const Prompts::Record asked = Prompts::history().last();
        QCOMPARE(asked.icon, PromptIcon::Warning);
        QCOMPARE(asked.title, QStringLiteral("Confirmation"));
        QCOMPARE(asked.text,
                 QStringLiteral("Are you sure you want to delete backlog 'Backlog b1'?"));
        QCOMPARE(asked.buttons, PromptButton::Ok | PromptButton::Cancel);
        Prompts::set_next_answer(PromptButton::Ok);
        f->action(kDelete)->trigger();
        f->queue.run_all();
        QCOMPARE(f->user()->size(), 0);
        QCOMPARE(view->model()->rowCount(), 0);
    }

    void operations_without_a_current_backlog_fail_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename") << "rename"
                                << "Trying to rename a backlog, while there's none selected";
        QTest::newRow("delete") << "delete"
                                << "Trying to delete a backlog, while there's none selected";
        QTest::newRow("dump") << "dump"
                              << "Trying to dump a backlog, while there's none selected";
    }
    void operations_without_a_current_backlog_fail() {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        f->new_source();
        try {
            if (operation == QLatin1String("rename"))
                view->rename_selected_backlog();
            else if (operation == QLatin1String("delete"))
                view->delete_selected_backlog();
            else
                view->dump_selected_backlog();
            // Reached only if the operation returns normally, which counts as a failure here.
            QFAIL("no failure");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        // For delete this means that the missing selection is detected before the confirmation is
        // asked.
        QVERIFY(Prompts::history().isEmpty());
    }

    void rename_and_dump() {
        f->new_source();
        const auto b1 = f->backlog(QStringLiteral("b1"));
        view->select(b1);
        view->rename_selected_backlog();
        QVERIFY(editing(view));
        // The dump is shown in a prompt too, so an answer must be waiting before the action is
        // triggered.
        Prompts::set_next_answer(PromptButton::Ok);
        f->action(kDump)->trigger();
        const Prompts::Record dumped = Prompts::history().last();
        QCOMPARE(dumped.title, QStringLiteral("Backlog dump"));
        QCOMPARE(dumped.text, b1->dump());
    }

    void the_context_menu_offers_four_actions() {
        f->new_source();
        // The first request serves to read the entries, which leave out kDump. The second picks
        // kNew, and the single backlog at the end shows that only this request created one.
        Prompts::set_next_menu_choice(QString());
        Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(Prompts::menus(), (QList<QStringList>{{kNew, kFrom, kRename, kDelete}}));
        Prompts::set_next_menu_choice(kNew);
        Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
        f->queue.run_all();
        QCOMPARE(f->user()->size(), 1);
    }

    void the_menu_widget_pops_up_the_same_entries_and_runs_none() {
        f->new_source();
        QMenu* menu = view->menu();
        QVERIFY(menu);
        QCOMPARE(menu->parent(), view);
        // The widget must hold the very same QAction objects in the same order, since the lists
        // are compared by pointer.
        QCOMPARE(menu->actions(), view->menu_actions());
        menu->popup(view->mapToGlobal(QPoint(10, 10)));
        // The popup may take a few turns of the event loop to appear, so this polls instead of
        // checking once.
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        f->queue.run_all();
        QCOMPARE(f->user()->size(), 0);
        // This menu is a real QMenu and does not pass through Prompts, unlike the context menu
        // request.
        QVERIFY(Prompts::menus().isEmpty());
    }

    void the_view_and_its_model_go_together() {
        // QPointer turns null when the object it watches is destroyed, which shows that the model
        // dies with the view.
        QPointer<BacklogModel> model = &view->backlog_model();
        // Deleting a child widget removes it from its parent, so window.reset() in cleanup() does
        // not delete the view a second time.
        delete view;
        QVERIFY(!model);
        // No check follows: a subscription that outlived the view or model would run on a
        // destroyed object during these two calls.
        f->new_source();
        f->heart.online(); // late events reach neither
    }
};

// Supplies main() with the Qt application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TestBacklogTableView)
#include "tst_backlog_tableview.moc"
