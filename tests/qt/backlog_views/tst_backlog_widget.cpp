/*
 * Checks how the backlog pane joins its toolbar, list and tag strip, and above all that the list
 * and the strip hold one selection between them. A fresh bench, window and pane are built before
 * each test, with two tags already in the data and a recorder on the events of either widget. A
 * test selects, clicks or changes a setting, runs the bench queue so that the change is delivered,
 * and then compares widget state, recorded events and last_selection(). Three tests replace or
 * hide the strip's surroundings to cover the feature setting and a crowded pane.
 */
#include "lw/qt/backlog_views/backlog_widget.h"

#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/tags_widget.h"

#include "tests/qt/backlog_views/views_fixture.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

using namespace lw;
using namespace lw::test;

class TestBacklogWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    // Owns the pane through Qt parenthood, so `pane` dangles once this is reset. A test that
    // resets the window must assign `pane` again before using it.
    std::unique_ptr<QWidget> window;
    BacklogWidget* pane = nullptr;
    Recorder table_events;
    Recorder tag_events;

    // Button names keep the "#" while tag uids drop it: the button "#red" stands for the tag with
    // uid "red". A missing button throws, so a caller never has to check for null.
    QPushButton* tag_button(const QString& name) const {
        for (QPushButton* b : pane->get_tags()->buttons())
            if (b->objectName() == name)
                return b;
        throw std::logic_error("no such tag button");
    }
    void set_feature(const QString& value) {
        f->settings->set(Params{{S::APPLICATION_FEATURE_TAGS, value}});
        f->queue.run_all();
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<PaneBench>();
        // The actions are defined first because the pane is built from the same action set.
        BacklogTableView::define_actions(*f->actions);
        window = std::make_unique<QWidget>();
        pane = new BacklogWidget(window.get(), *f->application, f->holder, *f->actions);
        window->show();
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        f->backlog(QStringLiteral("b2"));
        // Two "#" words in one name yield two tags, which gives the tests both a "#red" and a
        // "#blue" button.
        f->run<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("#red #blue")});
        // QtTest runs all tests on one object, so the recorders still hold the calls of the test
        // before. They are emptied and attached only after the data exists, which keeps set-up
        // events out of them.
        table_events = Recorder();
        tag_events = Recorder();
        pane->get_table()->on(QStringLiteral("*Selection*"), table_events.handler());
        pane->get_tags()->on(QStringLiteral("*"), tag_events.handler());
    }
    void cleanup() {
        // The pane was given the bench's application, holder and actions, so it has to go before
        // the bench does.
        window.reset();
        f.reset();
    }

    void built_of_toolbar_list_and_tag_strip() {
        QCOMPARE(pane->objectName(), QStringLiteral("backlogs_widget"));
        QVERIFY(pane->testAttribute(Qt::WA_StyledBackground));
        auto* layout = qobject_cast<QVBoxLayout*>(pane->layout());
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->itemAt(0)->widget(), pane->toolbar());
        QCOMPARE(layout->itemAt(1)->widget(), pane->get_table());
        // The tags scroll when they need more room than the pane has beside the list.
        auto* tags_area = qobject_cast<QScrollArea*>(layout->itemAt(2)->widget());
        QVERIFY(tags_area);
        QCOMPARE(tags_area->widget(), pane->get_tags());
        QCOMPARE(pane->toolbar()->objectName(), QStringLiteral("backlogs_toolbar"));
        QStringList ids;
        for (QAction* a : pane->toolbar()->actions())
            ids << a->objectName();
        // The lists are compared in order, so moving a toolbar action fails here as well as adding
        // or dropping one.
        QCOMPARE(ids, (QStringList{action_ids::backlogs_table::NEW_BACKLOG,
                                   action_ids::backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE,
                                   action_ids::backlogs_table::DELETE_BACKLOG,
                                   action_ids::backlogs_table::RENAME_BACKLOG}));
        QCOMPARE(pane->get_table(), pane->get_table());
        QVERIFY(pane->get_tags()->isVisible());
    }

    void a_tag_clears_the_backlog_silently() {
        pane->get_table()->select((*f->user())[QStringLiteral("b1")]);
        f->queue.run_all();
        // Selecting b1 reports events of its own. They are dropped here so that whatever is
        // recorded later comes from the tag click.
        table_events.calls.clear();
        tag_button(QStringLiteral("#red"))->click();
        f->queue.run_all();
        // Qt keeps the current index apart from the selected ones, so both are checked. The delete
        // action must be off too, although no event announced the change.
        QVERIFY(!pane->get_table()->currentIndex().isValid());
        QVERIFY(pane->get_table()->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!f->action(action_ids::backlogs_table::DELETE_BACKLOG)->isEnabled());
        QVERIFY(table_events.calls.isEmpty());
        QCOMPARE(pane->last_selection()->get_uid(), QStringLiteral("red"));
    }

    void a_backlog_clears_the_tag_silently() {
        tag_button(QStringLiteral("#red"))->click();
        f->queue.run_all();
        tag_events.calls.clear();
        pane->get_table()->select((*f->user())[QStringLiteral("b2")]);
        f->queue.run_all();
        // The mirror case: selecting b2 unchecks the tag, and the strip reports nothing about it.
        QVERIFY(!tag_button(QStringLiteral("#red"))->isChecked());
        QVERIFY(tag_events.calls.isEmpty());
        QCOMPARE(pane->last_selection()->get_uid(), QStringLiteral("b2"));
    }

    void changes_within_one_widget_or_to_none_clear_nothing() {
        pane->get_table()->select((*f->user())[QStringLiteral("b1")]);
        f->queue.run_all();
        tag_button(QStringLiteral("#red"))->click();
        f->queue.run_all();
        tag_button(QStringLiteral("#blue"))->click(); // tag to tag
        f->queue.run_all();
        QCOMPARE(pane->last_selection()->get_uid(), QStringLiteral("blue"));
        // A click on the checked button unchecks it, which leaves neither a tag nor a backlog
        // selected, so last_selection() is null.
        tag_button(QStringLiteral("#blue"))->click(); // tag to none
        f->queue.run_all();
        QVERIFY(!pane->last_selection());
        tag_events.calls.clear();
        pane->get_table()->select((*f->user())[QStringLiteral("b2")]); // none to backlog
        f->queue.run_all();
        QVERIFY(tag_events.calls.isEmpty());
        QCOMPARE(pane->last_selection()->get_uid(), QStringLiteral("b2"));
    }

    void the_tag_strip_follows_the_feature_setting() {
        set_feature(QStringLiteral("False"));
        QVERIFY(!pane->get_tags()->isVisible());
        set_feature(QStringLiteral("true")); // only "True" counts as on
        QVERIFY(!pane->get_tags()->isVisible());
        set_feature(QStringLiteral("True"));
        QVERIFY(pane->get_tags()->isVisible());
        // An unrelated setting changes here; the strip must not react to it.
        f->settings->set(Params{{S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("40")}});
        f->queue.run_all();
        QVERIFY(pane->get_tags()->isVisible());
    }

    /// At a large font many tags once took the whole pane: no backlog could be seen or chosen.
    void the_list_keeps_rows_beside_many_tags() {
        QStringList names;
        for (int i = 0; i < 120; ++i)
            names << QStringLiteral("#tag_number_%1").arg(i);
        window.reset();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the pane gets the full 220 by 400 of the window, which fixes the room
        // the list and the tags compete for.
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new BacklogWidget(window.get(), *f->application, f->holder, *f->actions);
        layout->addWidget(pane);
        window->resize(220, 400);
        window->show();
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        f->run<CreateWorkitemStrategy>(
            {QStringLiteral("w2"), QStringLiteral("b1"), names.join(u' ')});
        // Lets Qt deliver pending layout work, since the heights below mean nothing before it.
        QCoreApplication::processEvents();
        QCOMPARE(pane->get_tags()->buttons().size(), 120);
        QVERIFY(pane->get_tags()->isVisible());
        BacklogTableView* list = pane->get_table();
        QVERIFY2(list->height() >= 3 * list->verticalHeader()->defaultSectionSize(),
                 qPrintable(QString::number(list->height())));
        // The tags take the rest, within the window, and scroll.
        const QWidget* area = pane->get_tags()->parentWidget()->parentWidget();
        QVERIFY(area->height() > 0);
        QVERIFY(area->geometry().bottom() <= pane->height());
        // The strip being taller than the area that shows it proves that there is something to
        // scroll.
        QVERIFY(pane->get_tags()->height() > area->height());
    }

    void the_strip_stays_hidden_when_the_feature_is_off_at_start() {
        window.reset();
        // The setting changes while no pane exists, so the new pane can only learn of it by
        // reading it when built.
        set_feature(QStringLiteral("False"));
        window = std::make_unique<QWidget>();
        pane = new BacklogWidget(window.get(), *f->application, f->holder, *f->actions);
        window->show();
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        f->run<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("#green")});
        // The button is made even though the strip is hidden: the setting governs what is shown,
        // not which tags are tracked.
        QCOMPARE(pane->get_tags()->buttons().size(), 1);
        QVERIFY(!pane->get_tags()->isVisible());
    }
};

QTEST_MAIN(TestBacklogWidget)
#include "tst_backlog_widget.moc"
