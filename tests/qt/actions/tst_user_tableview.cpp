/*
 * Drives a UserTableView on a source holder whose sources are in memory and checks its rows,
 * placeholder text, events and selection. A fresh fixture, parent widget and view are built before
 * each test, and a wildcard recorder collects the view's events. The source's notifications wait
 * in the fixture's queue, so a test acts, runs the queue and then looks at the view. Sources come
 * from new_source, or from separate close, request and start calls where a test has to stop
 * between those steps.
 */
#include "lw/qt/actions/user_tableview.h"

#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/qt/item_models/user_model.h"

#include "tests/qt/actions/view_fixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

const QString kNoUsers = QStringLiteral(
    "There are no users.\nYou should never see this message. Please report a bug in GitHub.");
const QString kNoTenant = QStringLiteral(
    "Select a tenant.\nYou should never see this message. Please report a bug in GitHub.");
// Expected from construction until the end of a source's replay has been delivered, and again
// after the source is replaced.
const QString kLoading = QStringLiteral("Loading, please wait...");

// Reads column 0 in row order, so comparing the result checks the row count, the order and the
// text together.
QStringList names_in(const UserTableView& view) {
    QStringList out;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        out << view.model()->index(row, 0).data().toString();
    return out;
}

} // namespace

class TestUserTableView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> f;
    std::unique_ptr<QWidget> window;
    // Owned by the parent widget, so it is valid from init until cleanup resets window, or until a
    // test deletes it.
    UserTableView* view = nullptr;
    Recorder events;

private Q_SLOTS:
    void init() {
        f = std::make_unique<ViewFixture>();
        window = std::make_unique<QWidget>();
        view = new UserTableView(window.get(), nullptr, f->holder, *f->actions);
        view->resize(300, 200);
        // Checks the model's signals and indexes throughout every test and reports an
        // inconsistency as a test failure. As a child of the view it goes when the view goes.
        new QAbstractItemModelTester(view->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, view);
        events.calls.clear();
        view->on(QStringLiteral("*"), events.handler());
    }
    void cleanup() {
        // The window goes first and takes the view with it while the holder and the actions still
        // exist; the other order would pull them from under a live view.
        window.reset();
        f.reset();
    }

    void a_read_only_list_of_one_column() {
        QCOMPARE(view->objectName(), QStringLiteral("users_table"));
        QCOMPARE(view->parentWidget(), window.get());
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(view->dragDropMode(), QAbstractItemView::NoDragDrop);
        QVERIFY(!view->acceptDrops());
        QCOMPARE(view->current_placeholder(), kLoading);
    }

    void lists_the_users_once_the_source_has_loaded() {
        // With false the source change is delivered and the source is started, but what the start
        // queued is still waiting. That is why the view is still loading, with no rows, until the
        // next run_all.
        const SourcePtr source = f->new_source(false);
        QCOMPARE(view->current_placeholder(), kLoading);
        QCOMPARE(view->model()->rowCount(), 0);
        f->queue.run_all();
        QCOMPARE(names_in(*view), QStringList{f->user()->get_name()});
        QCOMPARE(view->current_placeholder(), QString());
        // The source change selects no upstream, then the end of the replay selects the source's
        // data: two events of the same name, told apart by their upstream parameter.
        QCOMPARE(events.events(), (QStringList{QStringLiteral("AfterUpstreamSelected"),
                                               QStringLiteral("AfterUpstreamSelected")}));
        QVERIFY(events.calls[0].params.at(u"upstream").is_none());
        QCOMPARE(events.calls[1].params.at(u"upstream").to_item(),
                 std::static_pointer_cast<AbstractDataItem>(source->get_data()));
    }

    void a_tenant_with_the_system_user_alone_lists_nobody() {
        f->holder->close_current_source();
        // Requested but never started, so the end of the replay is emitted by hand below.
        const SourcePtr source = f->holder->request_new_source();
        f->queue.run_all();
        // A source that needed no replay: its tenant holds the System user only.
        Params processed = source->source_params();
        source->_emit(events::SourceMessagesProcessed, processed);
        f->queue.run_all();
        QCOMPARE(view->model()->rowCount(), 0);
        QCOMPARE(view->current_placeholder(), kNoUsers);
        // A direct call, so the placeholder changes without running the queue.
        view->upstream_selected(nullptr);
        QCOMPARE(view->current_placeholder(), kNoTenant);
    }

    void replacing_the_source_empties_the_list_and_clears_the_selection() {
        f->new_source();
        // Gives the view a selection to lose; without it the checks on the current index and the
        // selected indexes below would pass trivially.
        view->select(f->user());
        f->queue.run_all();
        events.calls.clear();

        f->holder->close_current_source();
        f->holder->request_new_source();
        // The new source is announced but not started, which holds the view in the state between
        // two sources.
        f->queue.run_all();
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(!view->currentIndex().isValid());
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(view->current_placeholder(), kLoading);
        // Losing the selection this way raises no selection events; the upstream event is the
        // whole record.
        QCOMPARE(events.events(), QStringList{QStringLiteral("AfterUpstreamSelected")});

        // Starts the source requested above, so the emptied view must fill again from the source
        // it already knows.
        f->holder->get_source()->start();
        f->queue.run_all();
        QCOMPARE(names_in(*view), QStringList{f->user()->get_name()});
    }

    void selecting_a_user_reports_the_user() {
        f->new_source();
        events.calls.clear();
        view->show();
        // visualRect is in viewport coordinates, so the click goes to the viewport, not to the
        // view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        f->queue.run_all();
        QCOMPARE(events.events(), (QStringList{QStringLiteral("BeforeSelectionChanged"),
                                               QStringLiteral("AfterSelectionChanged")}));
        // Nothing was selected before the click, hence no previous user.
        QVERIFY(events.calls[1].params.at(u"before").is_none());
        QCOMPARE(events.calls[1].params.at(u"after").to_item()->get_uid(), LOCAL_USER_IDENTITY);
        QCOMPARE(view->get_current()->get_uid(), LOCAL_USER_IDENTITY);
    }

    void no_editor_opens() {
        f->new_source();
        view->show();
        const QModelIndex first = view->model()->index(0, 0);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
        // F2 acts on the current item, so one is set explicitly, whatever the double click did.
        view->setCurrentIndex(first);
        QTest::keyClick(view, Qt::Key_F2);
        // The search covers nested children, so it would find an editor placed inside the
        // viewport.
        QVERIFY(!view->findChild<QLineEdit*>());
        QCOMPARE(view->model()->data(first).toString(), f->user()->get_name());
    }

    void a_drag_from_another_list_is_ignored() {
        CaughtErrors errors;
        f->new_source();
        QMimeData data;
        data.setData(QStringLiteral("application/larkwell.backlog.id"), "b1");
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Drag events reach an item view through its viewport. The sequence is that of a real drag
        // passing over: enter, move, leave.
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(view->viewport(), &leave);
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(names_in(*view), QStringList{f->user()->get_name()});
    }

    void the_view_and_its_model_go_together() {
        QPointer<UserModel> model = &view->user_model();
        // Deleting a child removes it from its parent, so the window's reset in cleanup does not
        // delete the view twice. The QPointer turns null when the model is destroyed.
        delete view;
        QVERIFY(!model);
        QCOMPARE(f->holder->handler_count(events::AfterSourceChanged).first, 0);
        // One more source change with the view gone: a handler left behind on the holder would now
        // run against a deleted view.
        f->new_source();
    }
};

QTEST_MAIN(TestUserTableView)
#include "tst_user_tableview.moc"
