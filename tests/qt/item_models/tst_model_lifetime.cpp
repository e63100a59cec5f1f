// The list models' subscriptions end with them: a model destroyed while calls for it are still
// queued (as the desktop's invoker posts them) gets none of them, and leaves no handler behind
// on the holder or on the source.

#include "lw/qt/item_models/backlog_model.h"
#include "lw/qt/item_models/category_model.h"
#include "lw/qt/item_models/user_model.h"

#include "tests/qt/item_models/model_fixture.h"

#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

std::unique_ptr<QStandardItemModel> make_model(const QString& kind,
                                               const std::shared_ptr<EventSourceHolder>& holder) {
    if (kind == u"backlogs")
        return std::make_unique<BacklogModel>(nullptr, holder);
    if (kind == u"categories")
        return std::make_unique<CategoryModel>(nullptr, holder);
    return std::make_unique<UserModel>(nullptr, holder);
}

} // namespace

class TestModelLifetime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_destroyed_model_gets_no_queued_call_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("source_events");
        QTest::newRow("backlogs") << "backlogs"
                                  << QStringList{events::AfterBacklogCreate, events::AfterBacklogDelete,
                                                 events::AfterBacklogRename,
                                                 events::AfterBacklogReorder};
        QTest::newRow("categories")
            << "categories"
            << QStringList{events::AfterCategoryCreate, events::AfterCategoryDelete,
                           events::AfterCategoryRename, events::AfterCategoryReorder};
        QTest::newRow("users") << "users"
                               << QStringList{events::AfterUserCreate, events::AfterUserDelete,
                                              events::AfterUserRename,
                                              events::SourceMessagesProcessed};
    }
    void a_destroyed_model_gets_no_queued_call() {
        QFETCH(QString, kind);
        QFETCH(QStringList, source_events);
        QueuedInvoker queue;
        ModelFixture f(&queue);
        auto model = make_model(kind, f.holder);
        new QAbstractItemModelTester(model.get(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     model.get());
        f.request();
        queue.run_all(); // the source change: the model follows the new source
        // Calls for the model wait in the queue: the end of the replay and one event of each
        // kind of list.
        f.source->start();
        f.backlog(QStringLiteral("A"));
        f.category(QStringLiteral("C"), QStringLiteral("#root"));
        f.add_user(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        QVERIFY(queue.pending() > 0);

        const qsizetype on_holder = f.holder->handler_count(events::AfterSourceChanged).first;
        QList<qsizetype> on_source;
        for (const QString& event : source_events)
            on_source << f.source->handler_count(event).first;
        model.reset();
        // Exactly the model's own handler is gone from each event it followed.
        QCOMPARE(f.holder->handler_count(events::AfterSourceChanged).first, on_holder - 1);
        for (qsizetype i = 0; i < source_events.size(); ++i)
            QCOMPARE(f.source->handler_count(source_events[i]).first, on_source[i] - 1);
        // The calls queued before are dropped (a call reaching the freed model is reported by
        // the address sanitizer).
        queue.run_all();
        QCOMPARE(queue.pending(), 0);
    }
};

QTEST_MAIN(TestModelLifetime)
#include "tst_model_lifetime.moc"
