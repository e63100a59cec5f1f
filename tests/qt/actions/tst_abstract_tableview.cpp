/*
 * Drives a backlog list view through loading, selection, painting, settings and drag and drop, and
 * checks what the user would see and which events come out. TestView writes its update_actions
 * calls into a shared string log, and a wildcard handler adds the view's events to the same log,
 * so one list comparison checks both content and order. The events arrive through the fixture's
 * queue: a test acts, runs the queue, then compares the log. Backlogs are created as b1, b2, b3
 * but shown newest first, so row 0 is b3, row 1 is b2 and row 2 is b1.
 */
#include "lw/core/domain/tags.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/qt/actions/abstract_tableview.h"
#include "lw/qt/item_models/backlog_model.h"
#include "lw/qt/item_models/model_support.h"

#include "tests/qt/actions/view_fixture.h"
#include "tests/support/bundled_font.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

const QString kBacklogType = mime_types::BACKLOG;
const QString kWorkitemType = mime_types::WORKITEM;
const QString kCategoryType = mime_types::CATEGORY;

/// The view under test: the backlog list, its updates of the actions recorded.
class TestView : public AbstractTableView {
public:
    // This text is what class_name() returns and what prefixes the view's log messages, such as
    // "TestView.upstream_selected(None)"; the tests compare both.
    static constexpr ClassName<TestView> CLASS_NAME{u"TestView"};
    // The log is taken by reference and written to by update_actions, so it must outlive the view.
    TestView(ViewFixture& f, BacklogModel* model, QStringList& log)
        : AbstractTableView(nullptr, f.holder, model, QStringLiteral("backlogs_table"), *f.actions,
                            QStringLiteral("Loading, please wait..."),
                            QStringLiteral("Select a user.\nSecond line."),
                            QStringLiteral("There are no backlogs."), 0),
          _model(model), _log(log) {
        // The handler is bound to this object, so it must not be called once the view is gone; the
        // last test destroys a view while calls are still queued.
        f.holder->on(events::AfterSourceChanged,
                     Handler::method(this, QStringLiteral("_on_source_changed"),
                                     &AbstractTableView::_on_source_changed));
        register_emitter(*this);
    }
    // Runs directly inside the selection change, not through the queue, which is why its entry is
    // in the log before the queue has run. A null item is written as "None", the same text uid_of
    // gives for an empty value.
    void update_actions(const ItemPtr& selected) override {
        _log << QStringLiteral("update_actions(") +
                    (selected ? selected->get_uid() : QStringLiteral("None")) + u')';
    }
    /// What Qt's drag start does before the drag runs: the model makes the drag data of the
    /// row (and records it as `dragging`), and this view marks the drag as its own.
    void start_drag_of(int row) {
        // The caller owns what mimeData returns. The tests need just its side effect on the model,
        // so the data is deleted at once.
        delete _model->mimeData({_model->index(row, 0)});
        _drag_started_here = true;
    }
    // Sets the view's half of the drag state alone, leaving the model's dragged row as it is, so
    // that the two can be made to disagree.
    void set_drag_started_here(bool started) { _drag_started_here = started; }

protected:
    void _load_model(const ItemPtr& upstream) override {
        // A null upstream, or one that is not a User, becomes a null user here, and the model is
        // asked to load that.
        _model->load(std::dynamic_pointer_cast<User>(upstream));
    }

private:
    BacklogModel* _model;
    QStringList& _log;
};

/// The rows of the model, top to bottom: each backlog's uid, in brackets for the placeholder.
QStringList rows_of(const BacklogModel& model) {
    QStringList out;
    // The placeholder is told apart by its KIND_ROLE, not by its uid: it keeps the uid of the
    // dragged backlog, so a dragged b3 reads "[b3]".
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString uid = object_of(model.index(row, 0))->get_uid();
        out << (model.index(row, 0).data(KIND_ROLE).toString() == kinds::DROP ? u'[' + uid + u']'
                                                                              : uid);
    }
    return out;
}

QString uid_of(const Value& v) {
    return v.is_none() ? QStringLiteral("None") : v.to_item()->get_uid();
}

/// Records the view's events into the shared log as "Event(before -> after)".
Handler event_logger(QStringList& log) {
    // The view is subscribed with "*", so this one handler receives its different events and has
    // to look up the parameters that the event at hand carries.
    return Handler(QStringLiteral("log"), [&log](const Params& p) {
        const QString event = p.at(u"event").to_string();
        // This event carries an "upstream" instead of a "before" and "after" pair. An event with
        // neither set of parameters would need a branch of its own here.
        if (event == events::AfterUpstreamSelected)
            log << event + u'(' + uid_of(p.at(u"upstream")) + u')';
        else
            log << event + u'(' + uid_of(p.at(u"before")) + QStringLiteral(" -> ") +
                       uid_of(p.at(u"after")) + u')';
    });
}

/// The backlog that the drags of these tests carry.
const QString kDragged = QStringLiteral("b3");

// A leave event carries no position or data, so unlike the other drag events it needs no helper
// from the fixture. It goes to the viewport, which is where an item view receives its drag events.
void send_leave(QAbstractItemView& view) {
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(view.viewport(), &event);
}

/// Whether a pixel is red or red blended into a light grey background, as the edges of red
/// text are drawn. Only glyphs' fully covered pixels are pure red, and which rows of a line hold
/// one depends on the font's shapes (a row through the middle of a line may hold none); the
/// tinted pixels cover each line from its top to its bottom in any font.
bool is_reddish(QColor pixel) {
    // Grey has equal channels and gives 0, pure red gives 255. A fifth of red over a grey of 240
    // is about (243, 192, 192), which gives 51 and still counts; a tenth gives about 25 and does
    // not.
    return pixel.red() - std::max(pixel.green(), pixel.blue()) >= 48;
}

/// The bands of image rows that hold reddish pixels, as (first, last) pairs.
QList<std::pair<int, int>> red_bands_of(const QImage& image) {
    // Reddish rows 10, 11, 12, 20 and 21 give the bands (10, 12) and (20, 21): one row without red
    // is enough to end a band. An image without red gives an empty list.
    QList<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool found = false;
        for (int x = 0; x < image.width() && !found; ++x)
            found = is_reddish(image.pixelColor(x, y));
        if (!found)
            continue;
        // The row directly below the last band extends it; a row further down starts a new band of
        // height one.
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and once per row for
// functions with a _data partner, so no test sees the view, source or log of another.
class TestAbstractTableView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> f;
    // A plain pointer, since the view owns the model once make_view() has set the parent. It
    // dangles after view.reset() until the next make_view().
    BacklogModel* model = nullptr;
    std::unique_ptr<TestView> view;
    QStringList log;

    // The model has to exist before the view, whose constructor takes it, so it starts without a
    // parent and is handed to the view afterwards.
    void make_view() {
        model = new BacklogModel(nullptr, f->holder);
        view = std::make_unique<TestView>(*f, model, log);
        model->setParent(view.get());
        // Checks the model's consistency whenever the model signals a change, and fails the
        // running test on a violation. Being a child of the view, it goes away with it.
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     view.get());
        // Subscribed after construction, so the log holds nothing from the constructor itself.
        view->on(QStringLiteral("*"), event_logger(log));
        // The fixed size matters to the tests that use positions: three rows of 30 pixels fill 90
        // of the 200, which leaves an empty area below the rows to drag over.
        view->resize(300, 200);
    }

    /// A loaded source whose user has the backlogs b1, b2, b3, shown in the view.
    void load_three() {
        f->new_source();
        // The creation order is the stored order; the view shows it reversed, as b3, b2, b1.
        for (const char* uid : {"b1", "b2", "b3"})
            f->backlog(QString::fromLatin1(uid));
        // The user is selected after the backlogs exist, so one load brings in the three rows.
        // Running the queue and clearing the log then lets a test compare the log with just its
        // own effects.
        view->upstream_selected(f->user());
        f->queue.run_all();
        log.clear();
    }

    // In viewport coordinates, as the mouse and drag events need them. The row is looked up at the
    // time of the call, so after a placeholder has moved the same row number may stand for another
    // backlog.
    QPoint row_centre(int row) const { return view->visualRect(model->index(row, 0)).center(); }

private Q_SLOTS:
    // The placeholder's painted lines are checked pixel by pixel: in the program's own font.
    void initTestCase() { QVERIFY(use_bundled_font()); }

    void init() {
        f = std::make_unique<ViewFixture>();
        log.clear();
        make_view();
    }
    void cleanup() {
        // The view was built on the fixture's holder and actions, so it has to go before the
        // fixture does.
        view.reset();
        f.reset();
    }

    // No source is loaded and no setting changed here, so these are the values the constructor
    // leaves, including the default row height of 30.
    void looks_like_every_list() {
        QCOMPARE(view->objectName(), QStringLiteral("backlogs_table"));
        QVERIFY(!view->tabKeyNavigation());
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!view->showGrid());
        QVERIFY(view->horizontalHeader()->isHidden());
        QVERIFY(view->verticalHeader()->isHidden());
        QCOMPARE(view->horizontalHeader()->minimumSectionSize(), 10);
        QVERIFY(!view->horizontalHeader()->stretchLastSection());
        QCOMPARE(view->dragDropMode(), QAbstractItemView::DragDrop);
        QVERIFY(view->acceptDrops());
        QCOMPARE(view->row_height(), 30);
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), 30);
        QCOMPARE(view->class_name(), QStringLiteral("TestView"));
    }

    // The placeholder is read between the steps without running the queue, except where a replay
    // has to end: selecting an upstream changes the text at once, while the events about it wait.
    void placeholders_follow_loading_upstream_and_rows() {
        QCOMPARE(view->current_placeholder(), QStringLiteral("Loading, please wait..."));
        // With false the replay is left in the queue, so the source exists but its data has not
        // loaded yet. Without the argument new_source() returns with the loading done.
        f->new_source(false);
        QCOMPARE(view->current_placeholder(), QStringLiteral("Loading, please wait..."));
        f->queue.run_all();
        QVERIFY(view->is_data_loaded());
        QCOMPARE(view->current_placeholder(), QStringLiteral("Select a user.\nSecond line."));

        // Loaded without an upstream and loaded with a null upstream read the same.
        view->upstream_selected(nullptr);
        QCOMPARE(view->current_placeholder(), QStringLiteral("Select a user.\nSecond line."));
        view->upstream_selected(f->user());
        QCOMPARE(view->current_placeholder(), QStringLiteral("There are no backlogs."));
        f->backlog(QStringLiteral("b1"));
        view->upstream_selected(f->user());
        QCOMPARE(view->current_placeholder(), QString());
        f->queue.run_all();
        // Three selections give three events, the repeated one for the same user included. No
        // update_actions entry appears, because no row was ever current.
        QCOMPARE(log, (QStringList{
                          QStringLiteral("AfterUpstreamSelected(None)"),
                          QStringLiteral("AfterUpstreamSelected(") + LOCAL_USER_IDENTITY + u')',
                          QStringLiteral("AfterUpstreamSelected(") + LOCAL_USER_IDENTITY + u')'}));

        // A source change brings the loading text back; rows do not end it, nor does an
        // upstream object: only the end of the replay does.
        const SourcePtr source = f->new_source(false);
        // Puts a row in the user while the replay is still queued, to show that a filled list
        // alone does not clear the loading text.
        source->execute<CreateBacklogStrategy>({QStringLiteral("b2"), QStringLiteral("B2")});
        view->upstream_selected(f->user());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(view->current_placeholder(), QStringLiteral("Loading, please wait..."));
        f->queue.run_all();
        QCOMPARE(view->current_placeholder(), QString());
    }

    void a_placeholder_is_painted_centred_in_its_colour() {
        QPalette palette = view->palette();
        // Red is used because nothing else in the view is painted with it, so a reddish pixel can
        // be taken for placeholder text.
        palette.setColor(QPalette::PlaceholderText, QColor(255, 0, 0));
        view->setPalette(palette);
        f->new_source();
        const QImage image = view->grab().toImage();
        const auto bands = red_bands_of(image);
        QCOMPARE(bands.size(), 2); // two centred lines
        // Halfway between the top of the first line and the bottom of the last: bands (84, 96) and
        // (102, 114) give (84 + 114) / 2 = 99. The grabbed image is that of the whole view, so it
        // is compared with the viewport's geometry within the view. Two pixels of slack allow for
        // glyphs that do not fill their line evenly.
        const int middle = (bands.first().first + bands.last().second) / 2;
        QVERIFY2(qAbs(middle - view->viewport()->geometry().center().y()) <= 2,
                 qPrintable(QString::number(middle)));

        view->upstream_selected(f->user());
        f->backlog(QStringLiteral("b1"));
        view->upstream_selected(f->user());
        // With a row in the list the placeholder is empty, so no red may be left.
        QVERIFY(red_bands_of(view->grab().toImage()).isEmpty());
    }

    void a_changed_placeholder_is_painted_again() {
        // Counts the paintings of the viewport, where the placeholder is drawn.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints;
                // Returning false lets the paint event go on to the viewport; the filter counts
                // and does not block.
                return false;
            }
        } counter;
        // A hidden widget gets no paint events, so the view must be on screen before anything is
        // counted.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->viewport()->installEventFilter(&counter);
        // Delivers the paintings still pending from showing the window, so they are not credited
        // to the first change.
        QCoreApplication::processEvents();

        // A repaint request is merely posted, so the events have to be processed before the count
        // is read. The test asks for at least one painting, since Qt may merge or split them.
        const auto painted_after = [&](const std::function<void()>& change) {
            counter.paints = 0;
            change();
            QCoreApplication::processEvents();
            return counter.paints > 0;
        };
        QVERIFY(painted_after([&] {
            f->new_source(false);
            f->queue.run_all();
        }));
        QCOMPARE(view->current_placeholder(), QStringLiteral("Select a user.\nSecond line."));
        // An empty list changes no row: the new placeholder must be painted all the same.
        QVERIFY(painted_after([&] { view->upstream_selected(f->user()); }));
        QCOMPARE(view->current_placeholder(), QStringLiteral("There are no backlogs."));
        QVERIFY(painted_after([&] { view->upstream_selected(nullptr); }));
        // The counter is a local of this test while the view lives on until cleanup().
        view->viewport()->removeEventFilter(&counter);
    }

    void loading_and_upstream_are_logged() {
        // Has to exist before the source is made, as the "Data loaded" message is written during
        // new_source().
        LogCapture capture;
        f->new_source();
        view->upstream_selected(nullptr);
        view->upstream_selected(f->user());
        QVERIFY(capture.messages().contains(QStringLiteral("Data loaded - backlogs_table")));
        QVERIFY(capture.messages().contains(QStringLiteral("TestView.upstream_selected(None)")));
        QVERIFY(capture.messages().contains(QStringLiteral("TestView.upstream_selected(") +
                                            f->user()->to_text() + u')'));
    }

    void row_height_follows_the_setting_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("height");
        QTest::newRow("row height")
            << S::APPLICATION_TABLE_ROW_HEIGHT << QStringLiteral("40") << 40;
        // A change of some other setting must leave the default height of 30 alone.
        QTest::newRow("another key") << S::APPLICATION_THEME << QStringLiteral("dark") << 30;
    }

    void row_height_follows_the_setting() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, height);
        load_three();
        f->settings->set(Params{{key, value}});
        f->queue.run_all();
        QCOMPARE(view->row_height(), height);
        // Asks for the height of an existing row as well, since a new default that did not reach
        // the rows already shown would satisfy the check above.
        QCOMPARE(view->rowHeight(2), height);
    }

    void a_row_height_that_is_no_number_is_refused() {
        Params change{{QStringLiteral("new_values"),
                       Params{{S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("tall")}}}};
        try {
            // Called directly rather than through the settings and the queue, so the exception
            // comes straight to this test.
            view->_on_setting_changed(change);
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("The table row height must be a whole number of "
                                                 "pixels, not \"tall\""));
        }
        // The refused value must leave the old height in force.
        QCOMPARE(view->row_height(), 30);
    }

    void a_click_reports_the_change_after_updating_the_actions() {
        load_three();
        view->show();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row_centre(1));
        // Checked before the queue runs: the actions are already up to date by the time a listener
        // hears of the new selection.
        QCOMPARE(log, QStringList{QStringLiteral("update_actions(b2)")});
        f->queue.run_all();
        QCOMPARE(log, (QStringList{QStringLiteral("update_actions(b2)"),
                                   QStringLiteral("BeforeSelectionChanged(None -> b2)"),
                                   QStringLiteral("AfterSelectionChanged(None -> b2)")}));
        QCOMPARE(view->get_current()->get_uid(), QStringLiteral("b2"));

        log.clear();
        // Clicking or selecting the row that is already current is no change, so neither the
        // actions nor the listeners hear of it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row_centre(1));
        view->select(f->user()->get(QStringLiteral("b2")));
        f->queue.run_all();
        QVERIFY(log.isEmpty());

        view->select(f->user()->get(QStringLiteral("b1")));
        f->queue.run_all();
        QCOMPARE(log, (QStringList{QStringLiteral("update_actions(b1)"),
                                   QStringLiteral("BeforeSelectionChanged(b2 -> b1)"),
                                   QStringLiteral("AfterSelectionChanged(b2 -> b1)")}));
        // b1 is the oldest backlog and so the last row. The old row must have lost its selection.
        QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList{model->index(2, 0)});
    }

    void selecting_an_object_that_is_not_listed_changes_nothing() {
        load_three();
        view->select(f->user()->get(QStringLiteral("b1")));
        f->queue.run_all();
        log.clear();
        // The "#stray" in the title makes a tag in the user's tags: a real object that has a uid
        // but no row in this list.
        f->holder->get_source()->execute<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Stray #stray")});
        f->queue.run_all();
        const auto tag = f->user()->get_tags()->get(QStringLiteral("stray"));
        QVERIFY(tag);
        try {
            view->select(tag);
            QFAIL("no error");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Trying to select a table item #stray, which does not exist"));
        }
        // Runs what the failed call might have queued, so that the empty log means no event was
        // sent rather than one still waiting.
        f->queue.run_all();
        QVERIFY(log.isEmpty());
        QCOMPARE(view->currentIndex().row(), 2);
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    }

    void deselect_emits_nothing_data() {
        QTest::addColumn<bool>("with_current");
        QTest::newRow("a row current") << true;
        QTest::newRow("nothing selected") << false;
    }

    void deselect_emits_nothing() {
        QFETCH(bool, with_current);
        load_three();
        if (with_current) {
            view->select(f->user()->get(QStringLiteral("b2")));
            f->queue.run_all();
            log.clear();
        }
        // The actions are updated even when nothing was selected, but no selection event follows
        // in either case.
        view->deselect();
        f->queue.run_all();
        QCOMPARE(log, QStringList{QStringLiteral("update_actions(None)")});
        QVERIFY(!view->currentIndex().isValid());
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(view->get_current(), nullptr);
    }

    void a_reload_moves_the_current_row_to_none() {
        load_three();
        view->select(f->user()->get(QStringLiteral("b2")));
        f->queue.run_all();
        log.clear();
        // Selecting the same user again reloads the model, which drops the current row. Unlike
        // deselect(), this is reported as a change from b2 to None, and ahead of
        // AfterUpstreamSelected.
        view->upstream_selected(f->user());
        f->queue.run_all();
        QCOMPARE(log, (QStringList{QStringLiteral("update_actions(None)"),
                                   QStringLiteral("BeforeSelectionChanged(b2 -> None)"),
                                   QStringLiteral("AfterSelectionChanged(b2 -> None)"),
                                   QStringLiteral("AfterUpstreamSelected(") + LOCAL_USER_IDENTITY +
                                       u')'}));
    }

    void a_source_change_resets_without_events() {
        load_three();
        view->select(f->user()->get(QStringLiteral("b2")));
        f->queue.run_all();
        log.clear();
        f->holder->close_current_source();
        f->holder->request_new_source();
        f->queue.run_all();
        // Even update_actions is absent here, which sets a source change apart from both
        // deselect() and a reload.
        QVERIFY(log.isEmpty());
        QVERIFY(!view->currentIndex().isValid());
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(view->current_placeholder(), QStringLiteral("Loading, please wait..."));
    }

    void an_own_drag_moves_the_placeholder_and_leaving_restores_the_row() {
        load_three();
        QCOMPARE(rows_of(*model), (QStringList{"b3", "b2", "b1"}));
        view->select(f->user()->get(QStringLiteral("b3")));
        f->queue.run_all();
        log.clear();
        // Marks b3 as dragged in the model and the drag as the view's own; both are needed for the
        // placeholder to appear.
        view->start_drag_of(0);

        QVERIFY(send_drag<QDragEnterEvent>(*view, kBacklogType, row_centre(0), kDragged));
        QCOMPARE(rows_of(*model), (QStringList{"[b3]", "b2", "b1"}));
        // Over the last row the placeholder moves to the end, and b2 and b1 close up above it.
        QVERIFY(send_drag<QDragMoveEvent>(*view, kBacklogType, row_centre(2), kDragged));
        QCOMPARE(rows_of(*model), (QStringList{"b2", "b1", "[b3]"}));
        QVERIFY(!view->currentIndex().isValid());
        // A y of 190 is below the three rows, which end at 90. The placeholder is last already and
        // stays there.
        QVERIFY(send_drag<QDragMoveEvent>(*view, kBacklogType, QPoint(5, 190), kDragged));
        QCOMPARE(rows_of(*model), (QStringList{"b2", "b1", "[b3]"}));
        f->queue.run_all();
        // The dragged row stops being current without a selection event; just the actions are
        // told.
        QCOMPARE(log, (QStringList{QStringLiteral("update_actions(None)"),
                                   QStringLiteral("update_actions(None)")}));

        log.clear();
        // Leaving puts b3 back in row 0 and makes it current again. Its events start from None, as
        // the drag had left the view without a current row.
        send_leave(*view);
        f->queue.run_all();
        QCOMPARE(rows_of(*model), (QStringList{"b3", "b2", "b1"}));
        QCOMPARE(log, (QStringList{QStringLiteral("update_actions(b3)"),
                                   QStringLiteral("BeforeSelectionChanged(None -> b3)"),
                                   QStringLiteral("AfterSelectionChanged(None -> b3)")}));
        QCOMPARE(view->currentIndex().row(), 0);
    }

    void an_own_drop_reorders() {
        load_three();
        view->start_drag_of(0);
        send_drag<QDragEnterEvent>(*view, kBacklogType, row_centre(0), kDragged);
        send_drag<QDragMoveEvent>(*view, kBacklogType, row_centre(2), kDragged);
        QVERIFY(send_drag<QDropEvent>(*view, kBacklogType, row_centre(2), kDragged));
        f->queue.run_all();
        QStringList stored;
        for (const auto& backlog : f->user()->values())
            stored << backlog->get_uid();
        // Shown as b2, b1, b3 after the drop, which reversed is the stored order b3, b1, b2.
        QCOMPARE(stored, (QStringList{"b3", "b1", "b2"}));
    }

    // A reorder takes both marks, the view's flag and the model's dragged row. The rows with the
    // backlog type lack one or both of them, and the category row is of a type that makes no
    // placeholder.
    void drags_that_are_no_reorder_of_this_view_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("started_here");
        QTest::addColumn<bool>("earlier_drag");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another kind of row") << kCategoryType << false << false << true;
        QTest::newRow("own type from elsewhere") << kBacklogType << false << false << false;
        QTest::newRow("own type from elsewhere after a drag of ours")
            << kBacklogType << false << true << false;
        QTest::newRow("own drag without a dragged row") << kBacklogType << true << false << false;
    }

    void drags_that_are_no_reorder_of_this_view() {
        QFETCH(QString, type);
        QFETCH(bool, started_here);
        QFETCH(bool, earlier_drag);
        QFETCH(bool, accepted);
        CaughtErrors errors;
        load_three();
        view->select(f->user()->get(QStringLiteral("b2")));
        f->queue.run_all();
        log.clear();
        // Leaves a dragged row recorded in the model, as a drag that ended earlier would, while
        // the view's flag is set separately below.
        if (earlier_drag)
            delete model->mimeData({model->index(0, 0)});
        view->set_drag_started_here(started_here);

        QCOMPARE(send_drag<QDragEnterEvent>(*view, type, row_centre(0), kDragged), accepted);
        QCOMPARE(send_drag<QDragMoveEvent>(*view, type, row_centre(2), kDragged), accepted);
        QCOMPARE(rows_of(*model), (QStringList{"b3", "b2", "b1"}));
        if (type == kBacklogType) {
            QCOMPARE(send_drag<QDropEvent>(*view, type, row_centre(2), kDragged), false);
            f->queue.run_all();
            // The first stored backlog is still b1, the last one shown, so the refused drop has
            // not reordered anything.
            QCOMPARE(f->user()->values().first()->get_uid(), QStringLiteral("b1"));
        }
        // A leave would restore and select a dragged row, as in the test of an own drag. Here
        // there is nothing to restore, so b2 in row 1 has to stay current.
        send_leave(*view);
        f->queue.run_all();
        // No placeholder, no deselection, no command.
        QCOMPARE(rows_of(*model), (QStringList{"b3", "b2", "b1"}));
        QVERIFY(log.isEmpty());
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(errors.messages.isEmpty());
    }

    void a_work_item_dropped_onto_a_backlog_moves_there() {
        load_three();
        f->holder->get_source()->execute<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Task")});
        f->queue.run_all();
        const QString w1 = QStringLiteral("w1");
        // Row 1 is b2, so the item should go from b1 to b2.
        QVERIFY(send_drag<QDragEnterEvent>(*view, kWorkitemType, row_centre(1), w1));
        QVERIFY(send_drag<QDragMoveEvent>(*view, kWorkitemType, row_centre(1), w1));
        // Another model's rows make no placeholder here.
        QCOMPARE(rows_of(*model), (QStringList{"b3", "b2", "b1"}));
        QVERIFY(send_drag<QDropEvent>(*view, kWorkitemType, row_centre(1), w1));
        f->queue.run_all();
        // Both sides are checked: a copy would pass the second test but not this one.
        QVERIFY(!f->user()->get(QStringLiteral("b1"))->get(w1));
        QVERIFY(f->user()->get(QStringLiteral("b2"))->get(w1));
        QCOMPARE(rows_of(*model), (QStringList{"b3", "b2", "b1"}));
    }

    void a_view_destroyed_with_calls_queued_gets_none() {
        LogCapture capture;
        f->new_source(false);
        f->settings->set(Params{{S::APPLICATION_TABLE_ROW_HEIGHT, QStringLiteral("50")}});
        // Makes sure there is something left to deliver; with an empty queue the rest of the test
        // would prove nothing.
        QVERIFY(f->queue.pending() > 0);
        view.reset();
        // A call still bound to the destroyed view would run here.
        f->queue.run_all();
        QVERIFY(!capture.messages().contains(QStringLiteral("Data loaded - backlogs_table")));
        // The settings and the holder live on in the fixture, so the view must have taken its
        // handlers off them when it was destroyed.
        QCOMPARE(f->settings->handler_count(events::AfterSettingsChanged).first, 0);
        QCOMPARE(f->holder->handler_count(events::BeforeSourceChanged).first, 0);
    }
};

// Widgets need a QApplication, which this main creates since QApplication is included.
QTEST_MAIN(TestAbstractTableView)
#include "tst_abstract_tableview.moc"
