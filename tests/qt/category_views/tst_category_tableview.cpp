/*
 * Drives a category table view through its actions and reads back the rows, the current item, the
 * placeholder and the state of the actions. A test usually loads a source into the bench, builds
 * the view over it, triggers something, drains the bench's queue and compares. Whether the source
 * is loaded before the view is built matters: over a loaded source the view has to fill itself
 * while being constructed, otherwise it has to wait for the event that ends the loading. Expected
 * rows come from the domain objects, so the model is checked against the tree and not against
 * itself.
 */
#include "lw/qt/category_views/category_tableview.h"

#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/item_models/category_model.h"

#include "tests/qt/backlog_views/views_fixture.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

const QString kNew = action_ids::categories_table::NEW_CATEGORY;
const QString kRename = action_ids::categories_table::RENAME_CATEGORY;
const QString kDelete = action_ids::categories_table::DELETE_CATEGORY;
const QString kDump = action_ids::categories_table::DUMP_CATEGORY;
const QString kOpen = action_ids::categories_table::OPEN_SUB_CATEGORY;
const QString kBack = action_ids::categories_table::OPEN_PARENT_CATEGORY;
// The level shown at depth 0 unless a test names another root. Tests rely on the default data
// having at least one category below it, as they use first() on it directly.
const QString kGroups = QStringLiteral("#workitem_groups");

} // namespace

class TestCategoryTableView : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    // Declared after the bench so that it is also destroyed before it. The view gets this window
    // as its parent, which makes the raw pointer below usable only between make_view() and
    // cleanup().
    std::unique_ptr<QWidget> window;
    CategoryTableView* view = nullptr;
    Recorder events;

    // Builds the view in the state that the source has at this moment. The recorder is attached
    // only after construction, so whatever the view emits while catching up with a loaded source
    // is missing from `events`.
    void make_view(const QString& root = kGroups, int max_depth = 1) {
        view = new CategoryTableView(window.get(), *f->application, f->holder, *f->actions, root,
                                     max_depth);
        view->resize(300, 300);
        // Checks the model's consistency on every change and reports a violation as a test
        // failure. It is a child of the view, so it goes away together with the model it watches.
        new QAbstractItemModelTester(view->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, view);
        view->on(QStringLiteral("*"), events.handler());
        f->actions->bind(QStringLiteral("categories_table"), view);
        // editing() accepts only a visible editor, and no child widget is visible before its
        // window is shown.
        window->show();
    }
    /// Each action's state, in the order New Rename Delete Open Back dUmp; "-" when inactive
    /// (disabled and hidden), "?" when the two disagree.
    QString active() const {
        QString out;
        // Each action has a fixed position, so "NRD-BU" reads as everything active but Open, and
        // "N-----" as New alone.
        for (const auto& [id, letter] : {std::pair{kNew, u'N'},
                                         {kRename, u'R'},
                                         {kDelete, u'D'},
                                         {kOpen, u'O'},
                                         {kBack, u'B'},
                                         {kDump, u'U'}}) {
            QAction* a = f->action(id);
            out += a->isEnabled() != a->isVisible() ? u'?' : (a->isEnabled() ? letter : u'-');
        }
        return out;
    }
    std::shared_ptr<Category> category(const QString& uid) const {
        return f->user()->find_category_by_id(uid);
    }
    QStringList rows() const {
        QStringList out;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            out << view->model()->index(row, 0).data().toString();
        return out;
    }
    // The names in the category's own order, so comparing them with rows() checks the order as
    // well as the content.
    QStringList names_below(const QString& uid) const { return category(uid)->names(); }

private Q_SLOTS:
    // Defining the actions here, before a view exists, lets defines_six_actions() look them up
    // without building one.
    void init() {
        f = std::make_unique<PaneBench>();
        CategoryTableView::define_actions(*f->actions);
        window = std::make_unique<QWidget>();
    }
    void cleanup() {
        // The window goes first because its view was given the application, the source holder and
        // the actions of the bench.
        window.reset();
        f.reset();
        // QtTest runs all functions and data rows on one object, so calls recorded by one test
        // would otherwise be counted in the next.
        events.calls.clear();
    }

    void defines_six_actions_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("new") << kNew << "New Category";
        QTest::newRow("rename") << kRename << "Rename Category";
        QTest::newRow("delete") << kDelete << "Delete Category";
        QTest::newRow("dump") << kDump << "Dump (DEBUG)";
        QTest::newRow("open") << kOpen << "Open";
        QTest::newRow("back") << kBack << "Back";
    }
    void defines_six_actions() {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QCOMPARE(f->action(id)->text(), text);
        QVERIFY(f->action(id)->shortcut().isEmpty());
        // QAction derives its tool tip from the text when none is set, so an action defined
        // without one passes too.
        QCOMPARE(f->action(id)->toolTip(), text);
    }

    // Nothing is drained after make_view(): the rows, the selection and the action states must be
    // right as soon as the constructor returns.
    void catches_up_with_a_source_that_has_loaded() {
        f->new_source();
        make_view();
        QCOMPARE(view->objectName(), QStringLiteral("categories_table"));
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QVERIFY(view->isColumnHidden(1));
        QVERIFY(view->is_data_loaded());
        QCOMPARE(rows(), names_below(kGroups));
        QCOMPARE(view->get_current(),
                 std::static_pointer_cast<AbstractDataItem>(category(kGroups)->first()));
        QCOMPARE(active(), QStringLiteral("NRDO-U"));
        QCOMPARE(view->current_placeholder(), QString());
    }

    void waits_for_a_source_that_is_still_loading() {
        // The steps are taken one by one here, because the view has to be built between the start
        // of the source and the end of its loading.
        f->holder->close_current_source();
        const SourcePtr source = f->holder->request_new_source();
        f->queue.run_all();
        source->start();
        // From here on the source reports that it is loading, so the view built next must show the
        // waiting text and no rows, although start() has already been called.
        source->_begin_loading(); // as a replay on the worker thread would be
        make_view();
        QVERIFY(!view->is_data_loaded());
        QCOMPARE(rows(), QStringList());
        QCOMPARE(view->current_placeholder(), QStringLiteral("Loading, please wait..."));
        source->_end_loading();
        Params processed = source->source_params(); // the end of the replay arrives
        source->_emit(events::SourceMessagesProcessed, processed);
        f->queue.run_all();
        QVERIFY(view->is_data_loaded());
        QCOMPARE(rows(), names_below(kGroups));
    }

    // With a maximum depth of 1 there are two levels, 0 and 1. Open is therefore offered only on
    // the first and Back only on the second.
    void open_and_back_move_one_level_within_the_depth() {
        f->new_source();
        make_view();
        const auto group = category(kGroups)->first();
        view->open_selected_category();
        QCOMPARE(view->category_model().get_parent_category(), group);
        QCOMPARE(view->get_depth(), 1);
        QCOMPARE(view->get_current(), std::static_pointer_cast<AbstractDataItem>(group->first()));
        QCOMPARE(active(), QStringLiteral("NRD-BU"));

        f->action(kBack)->trigger();
        QCOMPARE(view->get_depth(), 0);
        // Going back makes the group that was just left the current item again.
        QCOMPARE(view->get_current(), std::static_pointer_cast<AbstractDataItem>(group));
        QCOMPARE(active(), QStringLiteral("NRDO-U"));
        f->queue.run_all();
        // One event comes from opening the group and one from going back. The level chosen during
        // construction was announced before the recorder was attached.
        QCOMPARE(events.events().count(QStringLiteral("AfterUpstreamSelected")), 2);
    }

    // At a limit of 0 the root level is already the deepest, so Open stays off even though a
    // category is current, as the active Rename and Delete show.
    void a_maximum_depth_of_zero_never_opens() {
        f->new_source();
        make_view(kGroups, 0);
        QCOMPARE(active(), QStringLiteral("NRD--U"));
    }

    void new_categories_are_named_uniquely_and_opened_for_editing() {
        f->new_source();
        make_view();
        // A category made by the test is sure to have no children, which gives the empty level
        // that the placeholder and the first generated name need.
        f->run<CreateCategoryStrategy>({QStringLiteral("g"), kGroups, QStringLiteral("Empty")});
        view->select(category(QStringLiteral("g")));
        view->open_selected_category();
        QCOMPARE(rows(), QStringList());
        QCOMPARE(view->current_placeholder(),
                 QStringLiteral("You haven't got any categories yet. Create the first one by "
                                "pressing Ctrl+N."));
        // With no current category only the actions that work on the level itself remain, New and
        // Back.
        QCOMPARE(active(), QStringLiteral("N---B-"));
        // The rounds yield "Category", "Category 1" and "Category 2". As editing() compares the
        // editor's text with the current row's name, an editor left open by an earlier round
        // cannot satisfy the check.
        for (int i = 0; i < 3; ++i) {
            f->action(kNew)->trigger();
            f->queue.run_all();
            QCOMPARE(view->get_current()->get_uid(),
                     category(QStringLiteral("g"))->values().last()->get_uid());
            QVERIFY(editing(view));
        }
        QCOMPARE(rows(), (QStringList{"Category", "Category 1", "Category 2"}));
        QCOMPARE(active(), QStringLiteral("NRD-BU"));
    }

    void deleting_asks_first() {
        f->new_source();
        make_view();
        const auto first = category(kGroups)->first();
        const qsizetype before = category(kGroups)->size();
        // The answer must be in place before the call, since the question is asked while the
        // deletion runs. Cancel has to leave the size unchanged, and Ok, given further down, has
        // to lower it by one.
        Prompts::set_next_answer(PromptButton::Cancel);
        view->delete_selected_category();
        f->queue.run_all();
        QCOMPARE(category(kGroups)->size(), before);
        QCOMPARE(Prompts::history().last().text,
                 QStringLiteral("Are you sure you want to delete category '") + first->get_name() +
                     QStringLiteral("'?"));
        Prompts::set_next_answer(PromptButton::Ok);
        f->action(kDelete)->trigger();
        f->queue.run_all();
        QCOMPARE(category(kGroups)->size(), before - 1);
        QCOMPARE(rows(), names_below(kGroups));
    }

    void the_shown_level_deleted_moves_up() {
        f->new_source();
        make_view();
        const auto group = category(kGroups)->first();
        view->open_selected_category();
        // The group is deleted by a command while the view shows its inside, so the view has to
        // leave a level that no longer exists.
        f->run<DeleteCategoryStrategy>({group->get_uid()});
        QCOMPARE(view->category_model().get_parent_category(), category(kGroups));
        QCOMPARE(view->get_current(),
                 std::static_pointer_cast<AbstractDataItem>(category(kGroups)->first()));
        // The group was the first child before, so this makes sure that the selection went to its
        // successor and not to the deleted object.
        QVERIFY(!view->get_current()->equals(*group));
    }

    void a_source_that_can_connect_waits_for_the_heartbeat() {
        // The bench reads this flag when it makes a source, so setting it after new_source() would
        // have no effect on that source.
        f->connectable = true;
        f->new_source();
        make_view();
        // Until a pong arrives the actions that change data are off, while Open and Dump, which
        // only read, stay on. online() and offline() drain the queue themselves, so the states can
        // be compared right after them.
        QCOMPARE(active(), QStringLiteral("---O-U"));
        f->heart.online();
        QCOMPARE(active(), QStringLiteral("NRDO-U"));
        f->heart.offline();
        QCOMPARE(active(), QStringLiteral("---O-U"));
    }

    void a_root_that_the_tree_lacks_shows_nothing() {
        CaughtErrors errors;
        f->new_source();
        make_view(QStringLiteral("#missing"));
        QCOMPARE(view->current_placeholder(), QStringLiteral("No data or connection error."));
        // New does not depend on a current category and stays active, which is why triggering it
        // can reach the error about the lacking parent.
        QCOMPARE(active(), QStringLiteral("N-----"));
        f->action(kNew)->trigger();
        QCOMPARE(errors.messages, QStringList{"Trying to create a category without a parent"});
    }

    void a_new_source_returns_to_the_root_level() {
        f->new_source();
        make_view();
        // Leaves the view one level down, so that the depth of 0 after the change of source is a
        // real return.
        view->open_selected_category();
        f->new_source();
        QCOMPARE(view->get_depth(), 0);
        QCOMPARE(rows(), names_below(kGroups));
    }

    void operations_without_a_current_category_fail_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename") << kRename
                                << "Trying to rename a category, while there's none selected";
        QTest::newRow("delete") << kDelete
                                << "Trying to delete a category, while there's none selected";
        QTest::newRow("open") << kOpen << "Trying to open a category, while there's none selected";
        QTest::newRow("dump") << kDump << "Trying to dump a category, while there's none selected";
        QTest::newRow("back at the root")
            << kBack << "Trying to open parent category, while we are already at the root";
        // The empty id marks the one row that needs another preparation; the test replaces it with
        // the id of Back.
        QTest::newRow("back with nothing shown") << QString() << "No category loaded";
    }
    void operations_without_a_current_category_fail() {
        QFETCH(QString, id);
        QFETCH(QString, message);
        CaughtErrors errors;
        f->new_source();
        make_view(QStringLiteral("#root"));
        view->deselect();
        if (id.isEmpty()) {
            // Takes the shown level away, so that Back fails for want of a category instead of
            // reporting that it is at the root.
            view->upstream_selected(nullptr);
            f->action(kBack)->setEnabled(true);
            id = kBack;
        }
        // A disabled QAction ignores trigger(), so the handler with its error check would not be
        // reached.
        f->action(id)->setEnabled(true); // as a direct call would find it
        f->action(id)->trigger();
        QCOMPARE(errors.messages, QStringList{message});
    }

    void dump_shows_the_category() {
        f->new_source();
        make_view();
        Prompts::set_next_answer(PromptButton::Ok);
        f->action(kDump)->trigger();
        QCOMPARE(Prompts::history().last().title, QStringLiteral("Category dump"));
        // The first category is the current one after construction, so its dump is the expected
        // text.
        QCOMPARE(Prompts::history().last().text, category(kGroups)->first()->dump());
    }

    void the_context_menu_lists_five_actions() {
        f->new_source();
        make_view();
        Prompts::set_next_menu_choice(QString());
        // Emitting the signal by hand opens the menu without a mouse event. Dump is active here
        // but is not among the entries.
        Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(Prompts::menus(), (QList<QStringList>{{kOpen, kNew, kRename, kDelete, kBack}}));
    }
};

QTEST_MAIN(TestCategoryTableView)
#include "tst_category_tableview.moc"
