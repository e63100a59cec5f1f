/*
 * Checks the pane that stacks a toolbar, a breadcrumb trail and the category list. The text of the
 * trail is tested first on its own, from a category up to the root, and then in the pane, where it
 * has to follow the level that the list shows. The tests read the trail from the label's tool tip,
 * which carries the whole path as rich text. Changes reach the pane through the bench's queue, so
 * a drain comes before the trail is compared, except where the pane is built over a loaded source.
 */
#include "lw/core/base/text.h"
#include "lw/qt/category_views/category_widget.h"

#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/category_views/category_tableview.h"
#include "lw/qt/list_views/elided_label.h"

#include "tests/qt/backlog_views/views_fixture.h"

#include <QVBoxLayout>
#include <QtTest>

using namespace lw;
using namespace lw::test;

class TestCategoryWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    // Parent of the pane, and declared after the bench so that it is destroyed before the objects
    // that the pane refers to.
    std::unique_ptr<QWidget> window;

    // The pane gets the window as its parent, so callers don't delete it. Binding the table is
    // what lets a triggered action reach it; the depth of 1 allows one step down from the item
    // groups.
    CategoryWidget* make_pane() {
        auto* pane = new CategoryWidget(window.get(), *f->application, f->holder, *f->actions,
                                        QStringLiteral("#workitem_groups"), 1);
        f->actions->bind(QStringLiteral("categories_table"), pane->get_table());
        return pane;
    }
    std::shared_ptr<Category> category(const QString& uid) const {
        return f->user()->find_category_by_id(uid);
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<PaneBench>();
        CategoryTableView::define_actions(*f->actions);
        window = std::make_unique<QWidget>();
    }
    void cleanup() {
        // The pane was given the application, holder and actions of the bench, so it has to go
        // before them.
        window.reset();
        f.reset();
    }

    void breadcrumbs_name_the_path_from_the_root_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("expected");
        // An empty uid stands for no category at all; the test turns it into a null pointer
        // instead of looking it up.
        QTest::newRow("none") << QString() << "N/A";
        QTest::newRow("the root") << "#root"
                                  << "All";
        QTest::newRow("a child of the root") << "#workitem_groups"
                                             << "All > Item Groups";
        QTest::newRow("two levels below") << "a"
                                          << "All > Item Groups > A (first)";
        QTest::newRow("three levels below") << "b"
                                            << "All > Item Groups > A (first) > B & c";
    }
    void breadcrumbs_name_the_path_from_the_root() {
        QFETCH(QString, uid);
        QFETCH(QString, expected);
        f->new_source();
        // Builds the chain from the top down, since "b" names "a" as its parent. For "b" the trail
        // is then "All > Item Groups > A (first) > B & c", with the brackets and the ampersand
        // unchanged.
        f->run<CreateCategoryStrategy>(
            {QStringLiteral("a"), QStringLiteral("#workitem_groups"), QStringLiteral("A (first)")});
        f->run<CreateCategoryStrategy>(
            {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B & c")});
        QCOMPARE(breadcrumbs_text(uid.isEmpty() ? nullptr : category(uid)), expected);
    }

    void toolbar_trail_and_list_in_one_column() {
        // The pane is built without loading a source, so only its fixed structure is examined.
        CategoryWidget* pane = make_pane();
        QCOMPARE(pane->objectName(), QStringLiteral("categories_widget"));
        QVERIFY(pane->testAttribute(Qt::WA_StyledBackground));
        auto* layout = qobject_cast<QVBoxLayout*>(pane->layout());
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->itemAt(0)->widget(), pane->toolbar());
        QCOMPARE(layout->itemAt(1)->widget(), pane->breadcrumbs());
        QCOMPARE(layout->itemAt(2)->widget(), pane->get_table());
        QCOMPARE(pane->toolbar()->objectName(), QStringLiteral("categories_toolbar"));
        QCOMPARE(pane->breadcrumbs()->objectName(), QStringLiteral("categories_breadcrumbs"));
        // The order counts as well as the set: Delete stands before Rename, and Back before Open.
        // Dump has no button here.
        QStringList ids;
        for (QAction* a : pane->toolbar()->actions())
            ids << a->objectName();
        QCOMPARE(ids, (QStringList{action_ids::categories_table::NEW_CATEGORY,
                                   action_ids::categories_table::DELETE_CATEGORY,
                                   action_ids::categories_table::RENAME_CATEGORY,
                                   action_ids::categories_table::OPEN_PARENT_CATEGORY,
                                   action_ids::categories_table::OPEN_SUB_CATEGORY}));
        // No source yet: the trail stays empty until the list shows a level.
        QCOMPARE(pane->breadcrumbs()->toolTip(), QString());
    }

    // The pane exists before the source, so it can learn of each level only from events. The trail
    // goes from "N/A" to the root level, one name further on Open and back again.
    void the_trail_follows_the_list() {
        CategoryWidget* pane = make_pane();
        f->holder->close_current_source();
        const SourcePtr source = f->holder->request_new_source();
        f->queue.run_all();
        // The source has been requested but not started, so there is no level yet and the trail
        // names none.
        QCOMPARE(pane->breadcrumbs()->toolTip(), text::as_rich_text(QStringLiteral("N/A")));
        source->start();
        f->queue.run_all();
        QCOMPARE(pane->breadcrumbs()->toolTip(),
                 text::as_rich_text(QStringLiteral("All > Item Groups")));
        // No row is selected by the test: the list makes its first category current once the
        // source has started, and that is the one opened.
        f->action(action_ids::categories_table::OPEN_SUB_CATEGORY)->trigger();
        f->queue.run_all();
        const QString group = category(QStringLiteral("#workitem_groups"))->first()->get_name();
        QCOMPARE(pane->breadcrumbs()->toolTip(),
                 text::as_rich_text(QStringLiteral("All > Item Groups > ") + group));
        f->action(action_ids::categories_table::OPEN_PARENT_CATEGORY)->trigger();
        f->queue.run_all();
        QCOMPARE(pane->breadcrumbs()->toolTip(),
                 text::as_rich_text(QStringLiteral("All > Item Groups")));
    }

    // The counterpart of the test above: with the source loaded first, the trail must be right
    // when the constructor returns, without a drain.
    void a_list_that_loaded_while_built_shows_its_trail_at_once() {
        f->new_source();
        CategoryWidget* pane = make_pane();
        QCOMPARE(pane->breadcrumbs()->toolTip(),
                 text::as_rich_text(QStringLiteral("All > Item Groups")));
    }
};

QTEST_MAIN(TestCategoryWidget)
#include "tst_category_widget.moc"
