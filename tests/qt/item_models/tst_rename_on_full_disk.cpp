// A rename typed into a list whose data file cannot take it (a full disk, through the file
// operations' failing device): one "Cannot rename" box with the cause, and the cell shows the
// name that the data file holds, in the list of work items, backlogs and groups alike.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/delegates/workitem_text_delegate.h"
#include "lw/qt/item_models/backlog_model.h"
#include "lw/qt/item_models/category_model.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"
#include "lw/qt/workitem_model/workitem_model.h"

#include "lw/qt/adapters/qt_invoker.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/core/sources/deferred_settings.h"
#include "tests/support/prompt_guard.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace lw;
using namespace lw::test;

namespace {

/// The title cell of the row whose object has `uid`; null when there is none.
QStandardItem* title_of(const QStandardItemModel& model, const QString& uid) {
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            QStandardItem* cell = model.item(row, column);
            if (cell && cell->data(KIND_ROLE).toString() == kinds::TITLE &&
                object_of(cell->index()) && object_of(cell->index())->get_uid() == uid)
                return cell;
        }
    return nullptr;
}

} // namespace

class TestRenameOnFullDisk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { init_main_thread_invoker(); }

    void a_rename_the_disk_refuses_leaves_the_stored_name_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("work items") << "workitems";
        QTest::newRow("backlogs") << "backlogs";
        QTest::newRow("groups") << "groups";
    }
    void a_rename_the_disk_refuses_leaves_the_stored_name() {
        QFETCH(QString, list);
        FileLogFixture f;
        f.write_lines({opening()});
        // The source's handlers run later, as the desktop's do.
        QueuedInvoker queue;
        const auto settings = make_emitter<DeferredSettings>(queue);
        settings->set({{S::SOURCE_TYPE, QStringLiteral("local")},
                       {S::FILEEVENTSOURCE_FILENAME, f.path},
                       {S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("False")}});
        queue.run_all();
        const auto cryptograph = std::make_shared<NoCryptograph>(*settings);
        auto ops = std::make_shared<FaultyOps>();
        EventSourceFactory factory;
        factory.register_producer(QStringLiteral("local"),
                                  [ops](const SettingsPtr& s, const CryptographPtr& c,
                                        const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      return make_emitter<FileEventSource>(s, c, root, nullptr,
                                                                           std::nullopt, ops);
                                  });
        const auto holder = make_emitter<EventSourceHolder>(settings, cryptograph, &factory);
        QStringList reported;
        const ExceptionHandler previous = set_exception_handler(
            [&reported](const std::exception& e) { reported << QString::fromUtf8(e.what()); });
        Prompts::clear();
        fail_unanswered_prompts();

        std::unique_ptr<QStandardItemModel> model;
        if (list == u"workitems")
            model = std::make_unique<WorkitemModel>(nullptr, holder);
        else if (list == u"backlogs")
            model = std::make_unique<BacklogModel>(nullptr, holder);
        else
            model = std::make_unique<CategoryModel>(nullptr, holder);
        const SourcePtr source = holder->request_new_source();
        queue.run_all();
        source->start();
        queue.run_all();
        const auto me = source->get_data()->get_current_user();
        source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("Inbox")});
        source->execute<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Write")});
        source->execute<CreateCategoryStrategy>(
            {QStringLiteral("c1"), QStringLiteral("#root"), QStringLiteral("Home")});
        queue.run_all();
        QString uid;
        QString stored;
        if (auto* workitems = dynamic_cast<WorkitemModel*>(model.get())) {
            workitems->load((*me)[QStringLiteral("b1")]);
            uid = QStringLiteral("w1");
            stored = QStringLiteral("Write");
        } else if (auto* backlogs = dynamic_cast<BacklogModel*>(model.get())) {
            backlogs->load(me);
            uid = QStringLiteral("b1");
            stored = QStringLiteral("Inbox");
        } else {
            dynamic_cast<CategoryModel*>(model.get())->load(me->get_root_category());
            uid = QStringLiteral("c1");
            stored = QStringLiteral("Home");
        }
        QStandardItem* title = title_of(*model, uid);
        QVERIFY(title);
        QCOMPARE(title->text(), stored);
        const QByteArray before = f.read();

        ops->write_limit = 10;
        Prompts::set_next_answer(PromptButton::Ok);
        title->setText(QStringLiteral("Renamed"));
        // Told once the edit's commit, inside which the rename ran, has ended.
        QCOMPARE(Prompts::history().size(), 0);
        // The rename's events reach the list after the refusal, as in the running program.
        queue.run_all();
        QCoreApplication::sendPostedEvents();

        QCOMPARE(Prompts::pending_answers(), 0);
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record told = Prompts::history().first();
        QCOMPARE(told.title, QStringLiteral("Cannot rename"));
        QCOMPARE(told.icon, PromptIcon::Warning);
        const QString cause = QStringLiteral("Could not write to the data file %1: No space left "
                                             "on device.")
                                  .arg(QDir::toNativeSeparators(f.path));
        QVERIFY2(told.text.startsWith(cause), qPrintable(told.text));
        title = title_of(*model, uid);
        QVERIFY(title);
        QCOMPARE(title->text(), stored);
        // The work-item list draws the name that its cell shows, not the refused one that the
        // work item in memory still holds.
        if (list == u"workitems") {
            const QString drawn = WorkitemTextDelegate().cell_html(title->index());
            QVERIFY2(drawn.contains(u'>' + stored + u'<') && !drawn.contains(u"Renamed"),
                     qPrintable(drawn));
        }
        QVERIFY(reported.isEmpty());
        // Nothing of the name reached the data file whole: a restart shows the stored name.
        QVERIFY(f.read().startsWith(before));
        QVERIFY(!f.read().contains("Renamed\n"));

        model.reset();
        set_exception_handler(previous);
        Prompts::clear();
    }
};

QTEST_MAIN(TestRenameOnFullDisk)
#include "tst_rename_on_full_disk.moc"
