// Boxes that the program opens by itself while other work goes on, met by the real start-up
// (testing profile, temporary home) with a script standing in for a sync tool, and with boxes
// that run their own event loop as in the program: a notice that comes during a rest (the rest
// screen the active window, closed by the reload while the box is open), a reload while a name
// is being typed in place, and a change whose own events follow it before the reload that its
// append met.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/workitem.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "lw/qt/tray/rest_fullscreen_widget.h"
#include "lw/qt/workitem_views/workitem_tableview.h"
#include "lw/qt/workitem_views/workitem_widget.h"
#include "tests/desktop/application/testing_application.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lw;

namespace {

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The line that another program adds after the last line of `bytes`: the next number, the
/// same time and user, `command`.
QByteArray next_line(const QByteArray& bytes, const QString& command) {
    const QList<QByteArray> lines = bytes.trimmed().split('\n');
    const QString last = QString::fromUtf8(lines.last());
    const QStringList parts = last.section(u':', 0, -1).split(QStringLiteral(", "));
    const qint64 seq = parts[0].toLongLong();
    const QString stamp = parts[1];
    const QString user = last.section(QStringLiteral(", "), 2).section(u':', 0, 0);
    return QStringLiteral("%1, %2, %3: %4\n").arg(seq + 1).arg(stamp, user, command).toUtf8();
}

/// What a sync tool does: its copy is written beside the file and moved over it.
bool replace_with(const QString& path, const QByteArray& bytes) {
    const QString copy = path + QStringLiteral(".sync");
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return QFile::remove(path) && QFile::rename(copy, path);
}

/// Keeps the parent of the first modal box that shows while it lives.
class BoxWatch {
public:
    BoxWatch() {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (const QWidget* box = QApplication::activeModalWidget(); box && !_seen) {
                _seen = true;
                _parent = box->parentWidget();
            }
        });
        _timer.start();
    }
    bool seen() const { return _seen; }
    const QWidget* parent() const { return _parent; }

private:
    QTimer _timer;
    bool _seen = false;
    const QWidget* _parent = nullptr;
};

} // namespace

class TstBoxesDuringWork : public QObject {
    Q_OBJECT
public:
    explicit TstBoxesDuringWork(Application& app) : _app(app) {}

private:
    Application& _app;
    WindowSlots _s;
    QTemporaryDir _files;

    SourcePtr current() const { return _app.get_source_holder()->get_source(); }
    std::shared_ptr<User> me() const { return current()->get_data()->get_current_user(); }
    bool ready(const SourcePtr& before) const {
        return current() && current() != before && current()->get_state() == SourceState::Ready;
    }

    /// A new data file at `path`, followed ("Watch changes" on), with the rest screen on.
    bool open_data_file(const QString& name, QString& path) {
        path = _files.filePath(name);
        const SourcePtr before = current();
        _s.settings->set({{S::FILEEVENTSOURCE_FILENAME, path},
                          {S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("True")},
                          {S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("True")}});
        _s.settings->flush_queued_writes();
        if (!QTest::qWaitFor([&] { return ready(before); }, 10000))
            return false;
        QTest::qWait(200);
        return true;
    }

    /// Makes `window` the active window, as a click on it would.
    static bool activate(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
    }

private Q_SLOTS:
    void initTestCase() {
        // A box that nobody answers is recorded and dismissed, never shown.
        Prompts::set_unanswered_handler([](const Prompts::Record&) {});
        start_main_window(_app, _s);
        QTRY_VERIFY_WITH_TIMEOUT(current() && current()->get_state() == SourceState::Ready, 10000);
        QTest::qWait(200);
    }

    void cleanup() {
        Prompts::clear();
        // Back to a file without a rest, and no box left to come.
        QString path;
        QVERIFY(open_data_file(QStringLiteral("quiet-%1.txt").arg(++_quiet), path));
        QTest::qWait(300);
        Prompts::clear();
    }

    // The rest screen is the active window when a sync tool's copy lands that lacks a change
    // made here: the reload ends the rest screen while the box says what was lost. The box
    // belongs to the main window and runs to its answer; the rest goes on, and its screen
    // comes back once the box is closed.
    void a_notice_during_a_rest_is_answered_over_the_main_window() {
        QString path;
        QVERIFY(open_data_file(QStringLiteral("rest.txt"), path));
        current()->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("Plans")});
        current()->execute<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("First")});
        current()->execute<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("1")});
        // One second of work, then the pomodoro timer rings it into a ten-minute rest.
        current()->execute<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1"), QStringLiteral("600")});
        RestFullscreenWidget* screen = _s.rest_fullscreen_widget;
        QTRY_VERIFY_WITH_TIMEOUT(screen->rest_window() && screen->rest_window()->isVisible(),
                                 10000);
        QTest::qWait(300);
        QByteArray copy = read(path);
        current()->execute<CreateBacklogStrategy>(
            {QStringLiteral("m"), QStringLiteral("Made here")});
        copy += next_line(copy, QStringLiteral("CreateBacklog(\"o\", \"Other\")"));
        QVERIFY(activate(screen->rest_window()));

        Prompts::clear();
        Prompts::set_boxes_run(true, 700);
        Prompts::set_next_answer(PromptButton::Ok);
        const BoxWatch watch;
        const SourcePtr before = current();
        QVERIFY(replace_with(path, copy));
        QTRY_VERIFY_WITH_TIMEOUT(ready(before), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Prompts::history().size(), 1, 10000);
        const Prompts::Record told = Prompts::history().first();
        QCOMPARE(told.title, QStringLiteral("Changes lost from the data file"));
        QVERIFY2(told.text.contains(QStringLiteral("lacks 1 line written here")),
                 qPrintable(told.text));
        QCOMPARE(told.answer, PromptButton::Ok);
        QVERIFY(watch.seen());
        QCOMPARE(watch.parent(), _s.window);

        QTRY_VERIFY_WITH_TIMEOUT(screen->rest_window() && screen->rest_window()->isVisible(),
                                 5000);
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QVERIFY(me()->contains(QStringLiteral("o")));
        QVERIFY(!me()->contains(QStringLiteral("m")));
        QTest::qWait(300);
        QCOMPARE(Prompts::history().size(), 1);
    }

    // A name half typed in place when the data is read again (a sync tool's copy, a Compress)
    // is dropped with its editor: no rename reaches the source being replaced, and no
    // "Cannot rename" box opens inside the editor's commit.
    void a_reload_drops_a_name_being_typed() {
        QString path;
        QVERIFY(open_data_file(QStringLiteral("rename.txt"), path));
        current()->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("Plans")});
        current()->execute<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("Write")});
        QTest::qWait(200);
        _s.backlogs_widget->get_table()->select((*me())[QStringLiteral("b1")]);
        QTest::qWait(100);
        WorkitemTableView* list = _s.workitems_widget->get_table();
        const auto first = std::dynamic_pointer_cast<Workitem>(
            (*(*me())[QStringLiteral("b1")])[QStringLiteral("w1")]);
        QVERIFY(first);
        list->select(first);
        QTest::qWait(100);
        QVERIFY(activate(_s.window));
        (*_s.actions)[action_ids::workitems_table::RENAME_ITEM]->trigger();
        QTRY_VERIFY(list->indexWidget(list->currentIndex()));
        auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(list->currentIndex()));
        QVERIFY(editor);
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral(" more"));
        QCOMPARE(editor->text(), QStringLiteral("Write more"));

        Prompts::clear();
        Prompts::set_boxes_run(true, 300);
        Prompts::set_next_answer(PromptButton::Ok);
        const SourcePtr before = current();
        // What Compress does once the file is rewritten.
        _app.get_source_holder()->close_current_source();
        _app.get_source_holder()->request_new_source();
        QTRY_VERIFY_WITH_TIMEOUT(ready(before), 10000);
        QTest::qWait(500);
        QCOMPARE(Prompts::history().size(), 0);
        QCOMPARE(Prompts::pending_answers(), 1);
        for (const QLineEdit* left : list->findChildren<QLineEdit*>())
            QVERIFY(!left->isVisible());
        QVERIFY(!read(path).contains("more"));
        const auto reread = std::dynamic_pointer_cast<Workitem>(
            (*(*me())[QStringLiteral("b1")])[QStringLiteral("w1")]);
        QVERIFY(reread);
        QCOMPARE(reread->get_name(), QStringLiteral("Write"));
    }

    // A change's append meets a sync tool's copy (the notice asks for a reload), and a handler
    // of that change's own events makes a change of its own, as the pomodoro timer does. The
    // reload waits until the change's work has ended: the second change is saved, and the data
    // read again holds both.
    void the_reload_that_a_change_met_waits_for_its_work() {
        QString path;
        QVERIFY(open_data_file(QStringLiteral("follow.txt"), path));
        current()->execute<CreateBacklogStrategy>({QStringLiteral("a"), QStringLiteral("First")});
        QTest::qWait(300);
        QByteArray copy = read(path);
        current()->execute<CreateBacklogStrategy>(
            {QStringLiteral("m"), QStringLiteral("Made here")});
        copy += next_line(copy, QStringLiteral("CreateBacklog(\"o\", \"Other\")"));

        const SourcePtr source = current();
        QObject follower;
        QStringList refused;
        // As the program's components do, the follow-up goes to the holder's current source.
        const auto holder = _app.get_source_holder();
        source->on(events::AfterBacklogCreate,
                   Handler::method(&follower, QStringLiteral("follow"),
                                   [holder, &refused](const Params& params) {
                                       if (params.at(u"backlog").item<Backlog>()->get_uid() != u"x")
                                           return;
                                       try {
                                           holder->get_source()->execute<CreateBacklogStrategy>(
                                               {QStringLiteral("y"), QStringLiteral("Follow-up")});
                                       } catch (const std::exception& e) {
                                           refused << QString::fromUtf8(e.what());
                                       }
                                   }));
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok);
        QVERIFY(replace_with(path, copy));
        // In the same turn of the event loop: the append, not the watcher, meets the copy.
        source->execute<CreateBacklogStrategy>({QStringLiteral("x"), QStringLiteral("Mine")});
        QTRY_VERIFY_WITH_TIMEOUT(ready(source), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Prompts::history().size(), 1, 5000);
        QCOMPARE(Prompts::history().first().title,
                 QStringLiteral("Changes lost from the data file"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u'\n')));
        QVERIFY(read(path).contains("Follow-up"));
        QVERIFY(me()->contains(QStringLiteral("x")));
        QVERIFY(me()->contains(QStringLiteral("y")));
        QVERIFY(me()->contains(QStringLiteral("o")));
        QTest::qWait(300);
        QCOMPARE(Prompts::history().size(), 1);
    }

    void cleanupTestCase() {
        Prompts::set_unanswered_handler({});
        QTest::qWait(1200); // the window's size is saved a second after its last resize
        _s.settings->flush_queued_writes();
    }

private:
    int _quiet = 0;
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestingApplication testing(argv[0]);
    Application& app = testing.app();
    int code = 0;
    {
        TstBoxesDuringWork test(app);
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_boxes_during_work.moc"
