// The user list's model: every user but the System user, what each user's timer was doing when
// the row was made, loading once the source has processed its messages, and the user events.

#include "lw/core/base/text.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/qt/item_models/user_model.h"

#include "tests/qt/item_models/model_fixture.h"

#include <QtTest>

using namespace lw;
using namespace lw::test;

// Each test gets its own fixture and model from init(). Most tests fill the model by calling
// load() with the source's data. One test lets the model load itself through a queue, with a local
// fixture and model instead of the members.
class TestUserModel : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelFixture> f;
    // Declared after the fixture because it is built on the fixture's holder. The tester and the
    // spy in turn are given a raw pointer to this model, so both have to go before it does.
    std::unique_ptr<UserModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSpy> spy;

    /// The current user's row text after its timer was started on a work item with one
    /// pomodoro of `type` (rest `rest` seconds) and the clock moved on by `after` seconds.
    QString row_after(const QString& type, const QString& rest, double after) {
        // The steps depend on each other: the source is opened, the work item needs its backlog,
        // the pomodoro needs the work item, and the timer starts last. An empty `rest` starts the
        // timer with the work item alone; otherwise a work period of 1500 seconds is passed along
        // with the rest.
        f->open();
        f->backlog(QStringLiteral("b"));
        f->workitem(QStringLiteral("b"), QStringLiteral("w"));
        f->run<AddPomodoroStrategy>({QStringLiteral("w"), QStringLiteral("1"), type});
        f->run<StartTimerStrategy>(
            rest.isEmpty() ? QStringList{QStringLiteral("w")}
                           : QStringList{QStringLiteral("w"), QStringLiteral("1500"), rest});
        // The clock stops at exactly 1500 seconds so that the ring falls on the end of the work
        // period, and what is left of `after` counts as rest. With `after` 1800 and a rest of 600,
        // 300 seconds pass after the ring and 300 remain, which reads "5 minutes".
        if (after >= 1500) {
            f->clock.advance(TimeSpan::from_seconds(1500));
            // Moving the clock does not turn focus into rest; the ring has to be executed. Without
            // this step the row would still say Focus, as
            // a_focus_that_passed_its_end_reads_not_available shows.
            f->source->execute<TimerRingInternalStrategy>({}, false);
            after -= 1500;
        }
        f->clock.advance(TimeSpan::from_seconds_f(after));
        // Loading comes after the last clock move, because a row keeps the text it got when it was
        // made.
        model->load(f->source->get_data());
        return model->index(0, 0).data().toString();
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ModelFixture>();
        model = std::make_unique<UserModel>(nullptr, f->holder);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        spy = std::make_unique<ModelSpy>(model.get());
    }
    // The reverse of the order in init(): the spy and the tester watch the model, and the model
    // uses the fixture's holder.
    void cleanup() {
        spy.reset();
        tester.reset();
        model.reset();
        f.reset();
    }

    // Also pins down that load() accepts null data and leaves the model without rows.
    void a_new_model_has_one_column_with_an_empty_header_and_no_rows() {
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->horizontalHeaderItem(0)->text(), QString());
        model->load(nullptr);
        QCOMPARE(model->rowCount(), 0);
    }

    void the_row_text_tells_the_timer_state_data() {
        QTest::addColumn<QString>("state");
        // A QVariant, because the remaining time is either a number or a ready text. The idle and
        // tracking rows pass the number 0, which must not show up in the result.
        QTest::addColumn<QVariant>("remaining");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << "Idle" << QVariant(0) << "Ann";
        QTest::newRow("tracking") << "Tracking" << QVariant(0) << "Ann: Tracking";
        QTest::newRow("focus") << "Focus" << QVariant("Less than a minute")
                               << "Ann: Focus, Less than a minute left";
        QTest::newRow("rest") << "Rest" << QVariant("5 minutes") << "Ann: Rest, 5 minutes left";
        QTest::newRow("past the end") << "Focus" << QVariant("N/A") << "Ann: Focus, N/A left";
    }
    void the_row_text_tells_the_timer_state() {
        QFETCH(QString, state);
        QFETCH(QVariant, remaining);
        QFETCH(QString, text);
        // Keeps the kind of the column's value: a string stays a string and a number becomes an
        // int Value.
        const Value left = remaining.typeId() == QMetaType::QString ? Value(remaining.toString())
                                                                    : Value(remaining.toInt());
        QCOMPARE(user_row_text(QStringLiteral("Ann"), state, left), text);
    }

    void a_users_row_follows_what_its_timer_does_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<double>("after");
        QTest::addColumn<QString>("suffix");
        // A negative `after` marks the case in which no timer is started, so row_after() is not
        // called at all.
        QTest::newRow("idle") << ""
                              << "" << -1.0 << "";
        // 1460 of the 1500 seconds of work have passed, so 40 remain and no ring is executed.
        QTest::newRow("40 seconds of work left")
            << "normal"
            << "300" << 1460.0 << ": Focus, Less than a minute left";
        QTest::newRow("resting with 5 minutes left") << "normal"
                                                     << "600" << 1800.0 << ": Rest, 5 minutes left";
        // The ring comes at 1500 and 100 seconds of the break pass. A rest of 0 has no end to
        // count down to, hence N/A.
        QTest::newRow("an open-ended long break") << "normal"
                                                  << "0" << 1600.0 << ": Rest, N/A left";
        QTest::newRow("tracking") << "tracker"
                                  << "" << 60.0 << ": Tracking";
    }
    void a_users_row_follows_what_its_timer_does() {
        QFETCH(QString, type);
        QFETCH(QString, rest);
        QFETCH(double, after);
        QFETCH(QString, suffix);
        QString text;
        if (after < 0) {
            f->open();
            model->load(f->source->get_data());
            text = model->index(0, 0).data().toString();
        } else {
            text = row_after(type, rest, after);
        }
        const QString name = f->me()->get_name();
        // The expected name is read from the fixture's user, so the table holds just what follows
        // it.
        QCOMPARE(text, name + suffix);
        const QModelIndex cell = model->index(0, 0);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), text::as_rich_text(text));
        QCOMPARE(cell.data(KIND_ROLE).toString(), "title");
        QCOMPARE(object_of<User>(cell), f->me());
        // An exact comparison, so an additional flag such as editable or draggable would fail here
        // too.
        QCOMPARE(model->flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QVERIFY(cell.data(Qt::FontRole).canConvert<QFont>());
        // Both fonts are plain default fonts.
        QCOMPARE(cell.data(Qt::FontRole).value<QFont>(), QFont());
    }

    // The clock stands 100 seconds past the end of the 1500 second focus and no ring was executed.
    // The state stays Focus, and the time left reads N/A rather than a negative number.
    void a_focus_that_passed_its_end_reads_not_available() {
        f->open();
        f->backlog(QStringLiteral("b"));
        f->workitem(QStringLiteral("b"), QStringLiteral("w"));
        f->run<AddPomodoroStrategy>({QStringLiteral("w"), QStringLiteral("1")});
        f->run<StartTimerStrategy>(
            {QStringLiteral("w"), QStringLiteral("1500"), QStringLiteral("300")});
        f->clock.advance(TimeSpan::from_seconds(1600));
        model->load(f->source->get_data());
        QCOMPARE(model->index(0, 0).data().toString(), f->me()->get_name() + ": Focus, N/A left");
    }

    void only_the_system_user_gives_no_rows() {
        f->open();
        model->load(Tenant::create(f->settings));
        QCOMPARE(model->rowCount(), 0);
    }

    void loading_lists_the_users_but_the_system_user_once() {
        f->open();
        f->add_user(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        model->load(f->source->get_data());
        // Drops the signals of the first load, so that the list below holds those of the second
        // load alone.
        spy->take();
        model->load(f->source->get_data());
        QCOMPARE(row_uids(*model), (QStringList{f->me()->get_uid(), "bob@example.com"}));
        QCOMPARE(column_texts(*model), (QStringList{f->me()->get_name(), "Bob"}));
        // A second load replaces the rows instead of adding to them: both old rows go in one
        // removal, then the users come in one by one, each insertion followed by a layout change.
        QCOMPARE(
            spy->take_structure(),
            (QStringList{"rowsAboutToBeRemoved 0 1", "rowsRemoved 0 1", "rowsAboutToBeInserted 0 0",
                         "rowsInserted 0 0", "layoutAboutToBeChanged", "layoutChanged",
                         "rowsAboutToBeInserted 1 1", "rowsInserted 1 1", "layoutAboutToBeChanged",
                         "layoutChanged"}));
    }

    void the_model_loads_itself_once_the_messages_are_processed() {
        QueuedInvoker queue;
        ModelFixture g(&queue);
        UserModel later(nullptr, g.holder);
        QAbstractItemModelTester later_tester(
            &later, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // As the application does: the source starts once the source change was handled.
        g.request();
        // Delivers the source change before the source starts. Starting queues further work, which
        // is why the model is still empty on the next check and filled after the second run_all().
        queue.run_all();
        g.source->start();
        QCOMPARE(later.rowCount(), 0);
        queue.run_all();
        QCOMPARE(row_uids(later), QStringList{g.me()->get_uid()});
        // A new source: the rows stay until its messages are processed.
        g.request();
        queue.run_all();
        QCOMPARE(later.rowCount(), 1);
        g.source->start();
        QCOMPARE(later.rowCount(), 1);
        // Taken before the queue runs, to compare the row with the new source's own user object.
        // The uid alone could not tell a stale row from a new one if both users had the same uid.
        const auto fresh = g.source->get_data()->get_current_user();
        queue.run_all();
        QCOMPARE(row_uids(later), QStringList{fresh->get_uid()});
        QCOMPARE(object_of<User>(later.index(0, 0)), fresh);
    }

    void a_created_user_is_appended() {
        f->open();
        model->load(f->source->get_data());
        spy->take();
        f->add_user(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        QCOMPARE(column_texts(*model), (QStringList{f->me()->get_name(), "Bob"}));
        // One insertion at the end and no removal: the event adds a row without reloading the
        // list.
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeInserted 1 1", "rowsInserted 1 1",
                              "layoutAboutToBeChanged", "layoutChanged"}));
    }

    void a_deleted_user_loses_exactly_its_row() {
        f->open();
        f->add_user(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        f->add_user(QStringLiteral("cid@example.com"), QStringLiteral("Cid"));
        model->load(f->source->get_data());
        spy->take();
        f->run_as<DeleteUserStrategy>(ADMIN_USER, {QStringLiteral("bob@example.com")});
        QCOMPARE(column_texts(*model), (QStringList{f->me()->get_name(), "Cid"}));
        QCOMPARE(spy->take_structure(),
                 (QStringList{"rowsAboutToBeRemoved 1 1", "rowsRemoved 1 1"}));
        // Empties the model while the source still has Cid. Deleting him then raises an event for
        // a user without a row, which must leave the model as it is.
        model->load(nullptr);
        f->run_as<DeleteUserStrategy>(ADMIN_USER, {QStringLiteral("cid@example.com")});
        QCOMPARE(model->rowCount(), 0);
    }

    void a_renamed_user_is_rewritten_in_place() {
        f->open();
        f->add_user(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        f->add_user(QStringLiteral("cid@example.com"), QStringLiteral("Cid"));
        model->load(f->source->get_data());
        spy->take();
        f->run_as<RenameUserStrategy>(
            ADMIN_USER, {QStringLiteral("bob@example.com"), QStringLiteral("Robert")});
        // Robert stays in the middle row, so a rename neither moves the row nor sorts the list by
        // name. The tooltip has to change together with the text.
        QCOMPARE(column_texts(*model), (QStringList{f->me()->get_name(), "Robert", "Cid"}));
        QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(),
                 text::as_rich_text(u"Robert"));
    }

    void rows_do_not_count_down_by_themselves() {
        // 60 of 1500 seconds have passed, so 1440 are left, which is 24 minutes.
        const QString text = row_after(QStringLiteral("normal"), QStringLiteral("300"), 60);
        QVERIFY(text.endsWith(QLatin1String("Focus, 24 minutes left")));
        f->clock.advance(TimeSpan::from_seconds(600));
        // Runs the event loop for a moment, so that a refresh driven by a timer would get its
        // chance. By the clock 14 minutes are left now, but the row must still say 24.
        QTest::qWait(20);
        QCOMPARE(model->index(0, 0).data().toString(), text);
    }
};

QTEST_MAIN(TestUserModel)
#include "tst_user_model.moc"
