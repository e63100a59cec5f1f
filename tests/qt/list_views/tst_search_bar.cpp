/*
 * Drives the search field against a real backlog table and a small work-item list inside one
 * window. make() builds the widgets, wires the backlog selection to the work-item list and then
 * fills a new source with two backlogs of two work items. Showing the bar builds the list of
 * candidates; the tests read it through offered() and matching(). Choosing an entry hides the bar
 * and selects its backlog at once, while the work item is selected after the fixture's queue has
 * run. The completer exists only from the first show on, so a test must show the bar before it
 * uses matching().
 */
#include "lw/qt/list_views/search_bar.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/item_models/model_support.h"

#include "tests/qt/backlog_views/views_fixture.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QStandardItemModel>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

/// The work-item list as the search sees it: the work items of the backlog handed to it.
class WorkitemListStandIn : public AbstractTableView {
public:
    static constexpr ClassName<WorkitemListStandIn> CLASS_NAME{u"WorkitemListStandIn"};

    WorkitemListStandIn(QWidget* parent, std::shared_ptr<EventSourceHolder> holder,
                        Actions& actions)
        : AbstractTableView(parent, holder, new QStandardItemModel(parent),
                            QStringLiteral("workitems_table"), actions, QString(), QString(),
                            QString(), 0) {
        register_emitter(*this);
    }
    // Gives the hide-completed action a member to be bound to. It does nothing, because the tests
    // look at the action's checked state and at what the bar offers.
    void toggle(bool) {}

protected:
    // Clears first, so an upstream that is null or not a backlog leaves an empty list. Each row
    // carries its work item under OBJECT_ROLE, next to the name that is shown.
    void _load_model(const ItemPtr& upstream) override {
        auto* model = static_cast<QStandardItemModel*>(this->model());
        model->clear();
        if (const auto backlog = std::dynamic_pointer_cast<Backlog>(upstream))
            for (const auto& workitem : backlog->values()) {
                auto* item = new QStandardItem(workitem->get_name());
                item->setData(object_variant(workitem), OBJECT_ROLE);
                model->appendRow(item);
            }
    }
};

const QString kHide = action_ids::workitems_table::HIDE_COMPLETED;

} // namespace

class TestSearchBar : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    // Parent of the two tables and the bar, which are deleted with it. The raw pointers below are
    // therefore valid from make() until cleanup().
    std::unique_ptr<QWidget> window;
    BacklogTableView* backlogs = nullptr;
    WorkitemListStandIn* workitems = nullptr;
    SearchBar* bar = nullptr;

    // Order matters: the actions are defined before the widgets that use them, and the source
    // comes last, so that the widgets are already listening when it changes. The four work items
    // are created in the order that the tests expect to be offered.
    void make(bool hide_completed = false) {
        BacklogTableView::define_actions(*f->actions);
        f->actions->add(kHide, QStringLiteral("Hide Completed Items"), std::nullopt, QString(),
                        action_member(&WorkitemListStandIn::toggle), true, hide_completed);
        window = std::make_unique<QWidget>();
        backlogs = new BacklogTableView(window.get(), *f->application, f->holder, *f->actions);
        workitems = new WorkitemListStandIn(window.get(), f->holder, *f->actions);
        f->actions->bind(QStringLiteral("workitems_table"), workitems);
        // The main window's wiring: the chosen backlog fills the work-item list.
        backlogs->on(events::AfterSelectionChanged,
                     Handler(QStringLiteral("wiring"), [this](const Params& p) {
                         workitems->upstream_selected(p.value(u"after").to_item());
                     }));
        bar = new SearchBar(window.get(), f->holder, *f->actions, backlogs, workitems);
        // A child widget counts as visible only when its window is shown. Without this, the
        // isVisible() checks on the bar could never succeed.
        window->show();
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        f->backlog(QStringLiteral("b2"));
        add(QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Pomodoro planning"));
        add(QStringLiteral("w2"), QStringLiteral("b1"), QStringLiteral("Lunch"));
        add(QStringLiteral("w3"), QStringLiteral("b2"), QStringLiteral("Two POMs"));
        add(QStringLiteral("w4"), QStringLiteral("b2"), QStringLiteral("Lunch"));
    }
    void add(const QString& uid, const QString& backlog, const QString& name) {
        f->run<CreateWorkitemStrategy>({uid, backlog, name});
    }
    // Gives an empty list both when the bar has no candidates model and when that model has no
    // rows.
    QStringList offered() const {
        QStringList out;
        if (QStandardItemModel* model = bar->candidates_model())
            for (int row = 0; row < model->rowCount(); ++row)
                out << model->index(row, 0).data().toString();
        return out;
    }
    /// The entries of the open list that the typed `text` matches.
    QStringList matching(const QString& text) const {
        // Setting the prefix filters the completion model as typing would, and the filter stays in
        // force. The choosing tests rely on that: they call this first and then pick a row of the
        // filtered model.
        bar->completer()->setCompletionPrefix(text);
        QStringList out;
        const QAbstractItemModel* m = bar->completer()->completionModel();
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->index(row, 0).data().toString();
        return out;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<PaneBench>(); }
    void cleanup() {
        // The window goes first, because its widgets use the application, holder and actions that
        // belong to the fixture.
        window.reset();
        f.reset();
    }

    void a_hidden_field_until_asked_for() {
        make();
        QCOMPARE(bar->objectName(), QStringLiteral("search"));
        QCOMPARE(bar->placeholderText(), QStringLiteral("Search"));
        QVERIFY(!bar->isVisible());
        QVERIFY(!bar->completer());
        bar->show();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->completer()->objectName(), QStringLiteral("search_completer"));
        QCOMPARE(bar->completer()->filterMode(), Qt::MatchContains);
        QCOMPARE(bar->completer()->caseSensitivity(), Qt::CaseInsensitive);
    }

    void offers_the_user_work_items_in_the_order_of_the_data() {
        make();
        bar->show();
        QCOMPARE(offered(), (QStringList{"Pomodoro planning", "Lunch", "Two POMs", "Lunch"}));
        QCOMPARE(matching(QStringLiteral("pom")), (QStringList{"Pomodoro planning", "Two POMs"}));
        // "unc" occurs in the middle of "Lunch", so entries match anywhere in the name. Equal
        // names are offered twice, once for each work item.
        QCOMPARE(matching(QStringLiteral("unc")), (QStringList{"Lunch", "Lunch"}));
        QCOMPARE(matching(QStringLiteral("zzz")), QStringList());
    }

    void another_user_work_items_are_never_offered() {
        make();
        f->another_user(QStringLiteral("Pomodoro of Bob"));
        bar->show();
        QCOMPARE(offered(), (QStringList{"Pomodoro planning", "Lunch", "Two POMs", "Lunch"}));
    }

    void completed_work_items_follow_the_toggle() {
        make(true);
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("finished")});
        bar->show();
        QCOMPARE(offered(), (QStringList{"Pomodoro planning", "Two POMs", "Lunch"}));
        // Unchecking leaves the open list at three entries. Showing the bar again, even while it
        // is visible, rebuilds the list and brings back the completed w2.
        f->action(kHide)->setChecked(false);
        QCOMPARE(offered().size(), 3); // an open list is not rebuilt
        bar->show();
        QCOMPARE(offered().size(), 4);
    }

    void showing_again_keeps_the_text_and_a_hidden_bar_starts_empty() {
        make();
        bar->show();
        bar->setText(QStringLiteral("lun"));
        add(QStringLiteral("w5"), QStringLiteral("b1"), QStringLiteral("New"));
        // Called while the bar is visible: the list is rebuilt and now has w5, but the typed text
        // stays. Only the show after Escape starts with an empty field.
        bar->show();
        QCOMPARE(bar->text(), QStringLiteral("lun"));
        QCOMPARE(offered().size(), 5);
        QTest::keyClick(bar, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        bar->show();
        QCOMPARE(bar->text(), QString());
    }

    void choosing_selects_the_backlog_then_the_work_item() {
        make();
        bar->show();
        matching(QStringLiteral("two"));
        // The prefix "two" leaves a single entry, "Two POMs", in row 0 of the completion model.
        // The index is one of that filtered model, which is what the completer passes on when a
        // user picks an entry.
        const QModelIndex entry = bar->completer()->completionModel()->index(0, 0);
        Q_EMIT bar->completer()->activated(entry);
        QVERIFY(!bar->isVisible());
        QCOMPARE(backlogs->get_current()->get_uid(), QStringLiteral("b2"));
        f->queue.run_all(); // the work-item list loads b2, then the work item is selected
        QCOMPARE(workitems->get_current()->get_uid(), QStringLiteral("w3"));
    }

    void the_second_of_two_equal_names_leads_to_its_own_work_item() {
        make();
        bar->show();
        matching(QStringLiteral("lunch"));
        // Row 1 of the two "Lunch" entries is w4 in b2; w2 in b1 is row 0. A lookup by name would
        // end at w2, so the entry itself has to lead to its work item.
        Q_EMIT bar->completer()->activated(bar->completer()->completionModel()->index(1, 0));
        f->queue.run_all();
        QCOMPARE(backlogs->get_current()->get_uid(), QStringLiteral("b2"));
        QCOMPARE(workitems->get_current()->get_uid(), QStringLiteral("w4"));
    }

    void nothing_is_offered_while_the_source_loads() {
        make();
        // Showing the bar during loading is allowed but offers nothing, and the list is not filled
        // when loading ends. The bar has to be shown again.
        f->holder->get_source()->_begin_loading();
        bar->show();
        QCOMPARE(offered(), QStringList());
        f->holder->get_source()->_end_loading();
        bar->show();
        QCOMPARE(offered().size(), 4);
        QVERIFY(search_candidates(nullptr, false).isEmpty());
    }

    void a_source_change_hides_the_bar() {
        make();
        bar->show();
        // The candidates belong to the old source, so the change has to close the open bar.
        f->new_source();
        QVERIFY(!bar->isVisible());
        bar->show();
        QCOMPARE(offered(), QStringList()); // the new source's user has no work items
    }

    void escape_hides_and_other_keys_pass() {
        make();
        bar->show();
        QTest::keyClicks(bar, QStringLiteral("ab"));
        QCOMPARE(bar->text(), QStringLiteral("ab"));
        QVERIFY(bar->isVisible());
        QTest::keyClick(bar, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
    }
};

QTEST_MAIN(TestSearchBar)
#include "tst_search_bar.moc"
