// The assembled program, as the start-up builds it (testing profile, temporary home, headless),
// with every registered action triggered in every state of the data where it is enabled: no
// source yet, a failed start, an empty data file, a backlog with work items, a running pomodoro,
// a rest, a tracker, and the Groups window open. Only the prompt seam is answered, from its
// queue; a question nobody queued, an error that reaches the global handler and a crash fail the
// test. The table holds a row for every registered action: a new action needs its row here.

#include "lw/core/base/errors.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/categories/categories_window.h"
#include "lw/desktop/focus/interruption_dialog.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/url_opener.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "lw/qt/category_views/category_tableview.h"
#include "lw/qt/tray/rest_fullscreen_widget.h"
#include "lw/qt/workitem_views/workitem_tableview.h"
#include "lw/qt/workitem_views/workitem_widget.h"
#include "tests/desktop/application/testing_application.h"
#include "tests/support/shown_windows.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWizard>

using namespace lw;
namespace ids = lw::action_ids;

namespace {

// The states of the program, one letter each, in the order the rows visit them.
constexpr char NO_SOURCE = 'N';  // the first source's request failed: there is none
constexpr char FAILED = 'F';     // the data file cannot be made: the replay failed
constexpr char EMPTY = 'E';      // a new data file: the user and nothing else
constexpr char BACKLOG = 'B';    // a backlog with two work items, the first selected
constexpr char RUNNING = 'R';    // the first work item's pomodoro runs
constexpr char REST = 'S';       // its rest runs, the rest screen is up
constexpr char AFTER_REST = 'A'; // its rest has ended: the series may go on
constexpr char TRACKER = 'T';    // the second work item tracks time
constexpr char GROUPS = 'G';     // a backlog, and the Groups window with its first group
const QString STATES = QStringLiteral("NFEBRSATG");
const QString ALL = STATES;

QString state_name(QChar state) {
    switch (state.toLatin1()) {
    case NO_SOURCE:
        return QStringLiteral("no source");
    case FAILED:
        return QStringLiteral("failed start");
    case EMPTY:
        return QStringLiteral("empty file");
    case BACKLOG:
        return QStringLiteral("backlog");
    case RUNNING:
        return QStringLiteral("running pomodoro");
    case REST:
        return QStringLiteral("rest");
    case AFTER_REST:
        return QStringLiteral("after a rest");
    case TRACKER:
        return QStringLiteral("tracker");
    default:
        return QStringLiteral("groups window");
    }
}

/// What a trigger needs besides the trigger itself.
enum class How {
    Trigger,     // once
    Look,        // once, and it changes nothing that the next row would see
    Toggle,      // twice, so that the next row finds it as it was
    Text,        // shows a text through the prompt seam
    Reason,      // opens the reason question, which is answered
    CloseWindow, // opens a window, closed afterwards
};

struct Row {
    QString id;
    /// The states where the action is enabled (and triggered); in all others it is disabled.
    QString enabled_in;
    How how = How::Trigger;
    /// The states where it asks for a confirmation first (answered Ok).
    QString confirms_in = {};
};

// One row per registered action. The import action is a placeholder for now, disabled
// everywhere. The windows that read the data say so in a box while there is no data.
const QList<Row>& table() {
    static const QList<Row> rows{
        {ids::application::SETTINGS, ALL, How::CloseWindow},
        {ids::application::IMPORT, ALL, How::CloseWindow},
        {ids::application::EXPORT, ALL, How::CloseWindow, QStringLiteral("N")},
        {ids::application::STATS, ALL, How::CloseWindow, QStringLiteral("N")},
        {ids::application::WORK_SUMMARY, ALL, How::CloseWindow, QStringLiteral("N")},
        {ids::application::QUIT, ALL, How::Look},
        {ids::application::ABOUT, ALL, How::CloseWindow},
        {ids::application::TOOLBAR, ALL, How::Toggle},
        {ids::application::MANAGE_CATEGORIES, ALL, How::CloseWindow},
        {ids::application::CONTACT_GITHUB, ALL, How::Look},
        {ids::application::CONTACT_DISCORD, ALL, How::Look},
        {ids::application::CONTACT_REDDIT, ALL, How::Look},
        {ids::application::CONTACT_LINKEDIN, ALL, How::Look},
        {ids::application::CONTACT_TELEGRAM, ALL, How::Look},
        {ids::application::CONTACT_EMAIL, ALL, How::Look},

        // After a failed start it tells why nothing can be added.
        {ids::backlogs_table::NEW_BACKLOG, QStringLiteral("FEBRSATG"), How::Trigger,
         QStringLiteral("F")},
        {ids::backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE, QStringLiteral("BRSATG")},
        {ids::backlogs_table::RENAME_BACKLOG, QStringLiteral("BRSATG")},
        {ids::backlogs_table::DELETE_BACKLOG, QStringLiteral("BRSATG"), How::Trigger,
         QStringLiteral("BRSATG")},
        {ids::backlogs_table::DUMP_BACKLOG, QStringLiteral("BRSATG"), How::Text},

        {ids::workitems_table::NEW_ITEM, QStringLiteral("BRSATG")},
        {ids::workitems_table::RENAME_ITEM, QStringLiteral("BRSATG")},
        {ids::workitems_table::DELETE_ITEM, QStringLiteral("BRSATG"), How::Trigger,
         QStringLiteral("BRSATG")},
        {ids::workitems_table::START_ITEM, QStringLiteral("BAG")},
        {ids::workitems_table::COMPLETE_ITEM, QStringLiteral("BRSATG"), How::Trigger,
         QStringLiteral("RS")},
        {ids::workitems_table::RESTORE_ITEM, {}},
        {ids::workitems_table::ADD_POMODORO, QStringLiteral("BRSAG")},
        {ids::workitems_table::REMOVE_POMODORO, QStringLiteral("BRSAG")},
        {ids::workitems_table::HIDE_COMPLETED, ALL, How::Toggle},

        {ids::focus::VOID_POMODORO, QStringLiteral("RS"), How::Reason},
        {ids::focus::INTERRUPTION, QStringLiteral("RS"), How::Reason},
        {ids::focus::FINISH_TRACKING, QStringLiteral("T")},
        {ids::focus::NEXT_POMODORO, QStringLiteral("A")},
        {ids::focus::COMPLETE_ITEM, QStringLiteral("RST"), How::Trigger, QStringLiteral("RS")},
        {ids::focus::MUTE_AUDIO, QStringLiteral("RST"), How::Toggle},

        {ids::window::FOCUS_MODE, ALL, How::Toggle},
        {ids::window::SHOW_MAIN_WINDOW, ALL, How::Toggle},
        {ids::window::SHOW_SEARCH, ALL, How::Look},
        {ids::window::PIN_WINDOW, ALL, How::Toggle},
        {ids::window::SHOW_BACKLOGS, ALL, How::Toggle},
        {ids::window::SHOW_USERS, {}},

        {ids::categories_table::NEW_CATEGORY, QStringLiteral("G")},
        {ids::categories_table::RENAME_CATEGORY, QStringLiteral("G")},
        {ids::categories_table::DELETE_CATEGORY, QStringLiteral("G"), How::Trigger,
         QStringLiteral("G")},
        {ids::categories_table::DUMP_CATEGORY, QStringLiteral("G"), How::Text},
        {ids::categories_table::OPEN_SUB_CATEGORY, QStringLiteral("G")},
        {ids::categories_table::OPEN_PARENT_CATEGORY, {}},
    };
    return rows;
}

const Row* row_of(const QString& id) {
    for (const Row& row : table())
        if (row.id == id)
            return &row;
    return nullptr;
}

using test::shown_windows;

} // namespace

class TstEveryAction : public QObject {
    Q_OBJECT
public:
    TstEveryAction(Application& app, QString failing_file)
        : _app(app), _failing_file(std::move(failing_file)) {}

private:
    Application& _app;
    WindowSlots _s;
    const QString _failing_file;
    QString _data_file;
    QStringList _errors;
    QStringList _unanswered;
    ExceptionHandler _previous_handler;
    QChar _state;
    bool _dirty = true;

    const Actions& actions() const { return *_s.actions; }
    QAction* action(const QString& id) const { return actions()[id]; }
    SourcePtr source() const { return _app.get_source_holder()->get_source(); }
    std::shared_ptr<User> me() const { return source()->get_data()->get_current_user(); }
    BacklogTableView* backlogs() const { return _s.backlogs_widget->get_table(); }
    WorkitemTableView* workitems() const { return _s.workitems_widget->get_table(); }

    /// Lets posted calls, queued settings writes and deferred deletions run.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            _s.settings->flush_queued_writes();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QString problems() const { return (_errors + _unanswered).join(QStringLiteral("\n")); }

    void close_windows() {
        if (CategoriesWindow* groups = CategoriesWindow::open_window())
            groups->dialog()->close();
        for (QDialog* dialog : shown_windows<QDialog>())
            dialog->close();
        settle();
    }

    /// A new source over a new data file (or over one that cannot be made), loaded.
    bool fresh_source(const QString& file) {
        const auto holder = _app.get_source_holder();
        if (const SourcePtr old = holder->get_source())
            holder->close_current_source();
        QFile::remove(_data_file);
        const SourcePtr before = holder->get_source();
        if (_s.settings->get(S::SOURCE_TYPE) != u"local" ||
            _s.settings->get(S::FILEEVENTSOURCE_FILENAME) != file) {
            // The settings' own reaction asks for the new source.
            _s.settings->set(
                {{S::SOURCE_TYPE, QStringLiteral("local")}, {S::FILEEVENTSOURCE_FILENAME, file}});
            settle();
        }
        if (holder->get_source() == before)
            holder->request_new_source();
        const SourcePtr made = holder->get_source();
        if (!QTest::qWaitFor(
                [&made] {
                    return made->get_state() != SourceState::Loading &&
                           made->get_state() != SourceState::NotStarted;
                },
                10000))
            return false;
        settle();
        return true;
    }

    std::shared_ptr<Workitem> workitem(const QString& uid) const {
        return (*(*me())[QStringLiteral("b1")])[uid];
    }

    bool build(QChar state) {
        close_windows();
        if (action(ids::window::FOCUS_MODE)->isChecked())
            action(ids::window::FOCUS_MODE)->setChecked(false);
        _s.window->show();
        if (!fresh_source(state == QChar(FAILED) ? _failing_file : _data_file))
            return false;
        // The lists look at a failing source now and then: once they have seen the failure,
        // the state is reached.
        if (state == QChar(FAILED))
            return QTest::qWaitFor(
                [this] { return action(ids::backlogs_table::NEW_BACKLOG)->isEnabled(); }, 5000);
        if (state == QChar(EMPTY))
            return true;
        AbstractEventSource& data = *source();
        data.execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("Backlog")});
        data.execute<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("First")});
        data.execute<CreateWorkitemStrategy>(
            {QStringLiteral("w2"), QStringLiteral("b1"), QStringLiteral("Second")});
        data.execute<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("2")});
        settle();
        backlogs()->select((*me())[QStringLiteral("b1")]);
        settle();
        const QString selected =
            state == QChar(TRACKER) ? QStringLiteral("w2") : QStringLiteral("w1");
        workitems()->select(workitem(selected));
        settle();
        const auto timer = me()->get_timer();
        if (state == QChar(RUNNING))
            data.execute<StartTimerStrategy>(
                {QStringLiteral("w1"), QStringLiteral("600"), QStringLiteral("300")});
        if (state == QChar(REST) || state == QChar(AFTER_REST)) {
            // One second of work, then the pomodoro timer rings it into its rest.
            const bool short_rest = state == QChar(AFTER_REST);
            data.execute<StartTimerStrategy>(
                {QStringLiteral("w1"), QStringLiteral("1"),
                 short_rest ? QStringLiteral("1") : QStringLiteral("600")});
            if (!QTest::qWaitFor([&timer] { return timer->is_resting(); }, 10000))
                return false;
            if (short_rest && !QTest::qWaitFor([&timer] { return timer->is_idling(); }, 10000))
                return false;
        }
        if (state == QChar(TRACKER))
            start_workitem(*workitem(QStringLiteral("w2")), data);
        settle();
        if (state == QChar(GROUPS)) {
            action(ids::application::MANAGE_CATEGORIES)->trigger();
            settle();
            if (!CategoriesWindow::open_window())
                return false;
        }
        return true;
    }

    void enter(QChar state) {
        if (state == _state && !_dirty)
            return;
        if (state == QChar(NO_SOURCE)) {
            // Only the start knows this state: the rows of no other state come before.
            QVERIFY2(_state.isNull() || _state == QChar(NO_SOURCE), "no way back to no source");
        } else {
            QVERIFY2(build(state), qPrintable(QStringLiteral("could not reach ") +
                                              state_name(state) + u'\n' + problems()));
        }
        _errors.clear();
        _unanswered.clear();
        _state = state;
        _dirty = false;
    }

    void answer_reason() {
        QList<InterruptionDialog*> open;
        QTRY_VERIFY2((open = shown_windows<InterruptionDialog>()).size() == 1,
                     qPrintable(QStringLiteral("no reason question\n") + problems()));
        InterruptionDialog* dialog = open.first();
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("A phone call"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        settle();
        QVERIFY(shown_windows<InterruptionDialog>().isEmpty());
    }

private Q_SLOTS:
    void initTestCase() {
        _previous_handler = set_exception_handler([this](const std::exception& error) {
            _errors << QStringLiteral("error: ") + QString::fromUtf8(error.what());
        });
        Prompts::clear();
        Prompts::set_unanswered_handler([this](const Prompts::Record& record) {
            _unanswered << QStringLiteral("unanswered: ") + record.title + QStringLiteral(": ") +
                               record.text;
        });
        UrlOpener::record_only();
        const auto settings = _app.get_qt_settings();
        _data_file = settings->get(S::FILEEVENTSOURCE_FILENAME);
        // A type that the settings offer and nothing can open: the first request fails.
        settings->set({{S::SOURCE_TYPE, QStringLiteral("websocket")}});
        settings->flush_queued_writes();
        // The change's own request fails too; the start's request is the one that counts.
        QTRY_VERIFY(!_errors.isEmpty());
        _errors.clear();
        start_main_window(_app, _s);
        QTRY_VERIFY(_s.first_source_requested);
        settle();
        QVERIFY(!source());
        QVERIFY2(_errors.size() == 1, qPrintable(problems()));
        QVERIFY2(_errors.first().contains(u"websocket not supported"), qPrintable(problems()));
        _errors.clear();
    }

    void every_registered_action_has_a_row() {
        QStringList missing;
        for (const QString& id : actions())
            if (!row_of(id))
                missing << id;
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("actions without a row: ") + missing.join(u' ')));
        for (const Row& row : table())
            QVERIFY2(actions().contains(row.id) || (row.id == ids::window::PIN_WINDOW &&
                                                    QGuiApplication::platformName() == u"wayland"),
                     qPrintable(QStringLiteral("a row for no action: ") + row.id));
    }

    // Without a source nothing can be created: a direct call says so instead of crashing.
    void creating_without_a_source_is_a_clear_error() {
        QVERIFY(!source());
        QVERIFY_THROWS_EXCEPTION(Error, backlogs()->create_backlog());
        QVERIFY_THROWS_EXCEPTION(Error, backlogs()->create_backlog_from_incomplete());
        QCOMPARE(backlogs()->current_placeholder(), QStringLiteral("Loading, please wait..."));
    }

    void every_action_in_every_state_data() {
        QTest::addColumn<QChar>("state");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("enabled");
        for (const QChar state : STATES)
            for (const Row& row : table())
                QTest::addRow("%s: %s", qPrintable(state_name(state)), qPrintable(row.id))
                    << state << row.id << row.enabled_in.contains(state);
    }
    void every_action_in_every_state() {
        QFETCH(QChar, state);
        QFETCH(QString, id);
        QFETCH(bool, enabled);
        if (!actions().contains(id))
            QSKIP("not registered on this platform");
        enter(state);
        if (QTest::currentTestFailed())
            return;
        QAction* target = action(id);
        QCOMPARE(target->isEnabled(), enabled);
        if (!enabled)
            return;

        const Row& row = *row_of(id);
        // What changes the data or the selection makes the next row build its state anew.
        _dirty = row.how == How::Trigger || row.how == How::Reason || !row.confirms_in.isEmpty() ||
                 (row.how == How::CloseWindow && state == QChar(GROUPS));
        if (row.confirms_in.contains(state))
            Prompts::set_next_answer(PromptButton::Ok);
        if (row.how == How::Text)
            Prompts::set_next_answer(PromptButton::Ok);
        target->trigger();
        settle();
        if (row.how == How::Toggle) {
            target->trigger();
            settle();
        }
        if (row.how == How::Reason)
            answer_reason();
        if (QTest::currentTestFailed())
            return;
        if (row.how == How::CloseWindow)
            close_windows();
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        QCOMPARE(Prompts::pending_answers(), 0);
    }

    // A data file that cannot be made fails the start: the lists say so instead of waiting.
    void after_a_failed_start_the_lists_show_their_error_state() {
        enter(FAILED);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(source()->get_state(), SourceState::Failed);
        QTRY_COMPARE(backlogs()->current_placeholder(),
                     QStringLiteral("No data or connection error."));
        QTRY_VERIFY(workitems()->current_placeholder() != u"Loading, please wait...");
    }

    // A data file that cannot be made (a plain file where its folder must be, whoever runs the
    // test) is the user's condition, not a fault: the start says so, and so does every later
    // attempt to change the data (Ctrl+N), naming the file, the cause and what to do; nothing
    // reaches the global handler.
    void a_failed_start_on_the_file_system_is_told_as_such() {
        _dirty = true;
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok); // the start's box
        enter(FAILED);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Prompts::pending_answers(), 0);
        QCOMPARE(Prompts::history().size(), 1);
        QAction* create = action(ids::backlogs_table::NEW_BACKLOG);
        QVERIFY(create->isEnabled());
        Prompts::set_next_answer(PromptButton::Ok);
        create->trigger();
        settle();
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        QCOMPARE(Prompts::pending_answers(), 0);
        QCOMPARE(Prompts::history().size(), 2);
        const QString folder = QFileInfo(_failing_file).absolutePath();
        for (const Prompts::Record& told : Prompts::history()) {
            QCOMPARE(told.title, QStringLiteral("Cannot use the data file"));
            QCOMPARE(told.icon, PromptIcon::Warning);
            QCOMPARE(told.buttons, PromptButton::Ok);
            QVERIFY2(told.text.startsWith(QStringLiteral("The data could not be loaded: Could not "
                                                         "create the directory %1: %1 is not a "
                                                         "folder.")
                                              .arg(QDir::toNativeSeparators(folder))),
                     qPrintable(told.text));
            QVERIFY2(told.text.contains(u"Settings > Connection"), qPrintable(told.text));
        }
    }

    // Encrypted lines that no key of this run decrypts: changes are refused. That is the data's
    // state, not a fault: a box of its own says what happened, names the data file and the
    // setting, and offers no bug report; nothing reaches the global handler.
    void a_change_refused_while_the_data_cannot_be_decrypted_is_told_as_such() {
        enter(EMPTY);
        if (QTest::currentTestFailed())
            return;
        const QString locked = QFileInfo(_data_file).dir().filePath(QStringLiteral("locked.txt"));
        {
            QFile opened(_data_file);
            QVERIFY(opened.open(QIODevice::ReadOnly));
            QFile file(locked);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(opened.readAll() + "+gAAAAABnotatoken1\n+gAAAAABnotatoken2\n");
        }
        _dirty = true;
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok); // "Cannot use the data", as the load ends
        QVERIFY(fresh_source(locked));
        QVERIFY(!source()->get_changes_refusal().isEmpty());
        // The source is ready on its worker thread a moment before the end of its replay is
        // handled on this one, where the box comes from.
        QTRY_COMPARE(Prompts::pending_answers(), 0);
        QAction* create = action(ids::backlogs_table::NEW_BACKLOG);
        QVERIFY(create->isEnabled());
        Prompts::set_next_answer(PromptButton::Ok);
        create->trigger();
        settle();
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        QCOMPARE(Prompts::pending_answers(), 0);
        const Prompts::Record told = Prompts::history().last();
        QCOMPARE(told.title, QStringLiteral("Change not saved"));
        QCOMPARE(told.icon, PromptIcon::Warning);
        QCOMPARE(told.buttons, PromptButton::Ok);
        QVERIFY2(told.text.startsWith(QStringLiteral("Your change was not saved.\n\nNone of the "
                                                     "encrypted lines (2) of the data file ") +
                                      locked + QStringLiteral(" could be decrypted")),
                 qPrintable(told.text));
        QVERIFY2(told.text.contains(u"Settings") || told.text.contains(u"keyring"),
                 qPrintable(told.text));
        QCOMPARE(me()->size(), 0);
    }

    // After a source change no row is current: nothing that needs one stays enabled.
    void a_source_change_leaves_no_row_action_enabled_data() {
        QTest::addColumn<QString>("id");
        for (const QString& id :
             {ids::backlogs_table::RENAME_BACKLOG, ids::backlogs_table::DELETE_BACKLOG,
              ids::backlogs_table::DUMP_BACKLOG, ids::backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE,
              ids::categories_table::RENAME_CATEGORY, ids::categories_table::DELETE_CATEGORY,
              ids::categories_table::DUMP_CATEGORY, ids::categories_table::OPEN_SUB_CATEGORY})
            QTest::newRow(qPrintable(id)) << id;
    }
    void a_source_change_leaves_no_row_action_enabled() {
        QFETCH(QString, id);
        _dirty = true;
        enter(GROUPS);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(action(id)->isEnabled());
        const auto holder = _app.get_source_holder();
        // What the action shows once every view has taken the new source, before it replays
        // (the application starts it last).
        std::optional<bool> at_change;
        QAction* target = action(id);
        holder->on(events::AfterSourceChanged, Handler::method(this, QStringLiteral("at_change"),
                                                               [&at_change, target](const Params&) {
                                                                   at_change = target->isEnabled();
                                                               }));
        holder->close_current_source();
        const SourcePtr next = holder->request_new_source();
        settle();
        holder->unsubscribe(Handler::method(this, QStringLiteral("at_change"), Handler::Fn()));
        QCOMPARE(at_change, std::optional<bool>(false));
        QTRY_COMPARE_WITH_TIMEOUT(next->get_state(), SourceState::Ready, 10000);
        settle();
        // The lists choose a row again once the data is read: the actions follow it.
        const AbstractTableView* view =
            id.startsWith(u"backlogs_table")
                ? static_cast<const AbstractTableView*>(backlogs())
                : CategoriesWindow::open_window()->dialog()->findChild<CategoryTableView*>();
        QVERIFY(view);
        QCOMPARE(action(id)->isEnabled(), view->get_current() != nullptr);
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        _dirty = true;
    }

    // The group-by button names the grouping chosen, also after the data is read again.
    void the_group_by_button_shows_the_chosen_grouping() {
        _dirty = true;
        enter(BACKLOG);
        if (QTest::currentTestFailed())
            return;
        const auto schemes = me()->find_category_by_id(QStringLiteral("#workitem_groups"));
        QVERIFY(schemes && schemes->first());
        const auto chosen = schemes->first();
        auto* button =
            _s.workitems_widget->findChild<QToolButton*>(QStringLiteral("categories_tool_button"));
        QVERIFY(button);
        Prompts::set_next_menu_choice(QStringLiteral("category-selector-") + chosen->get_uid());
        button->click();
        settle();
        QCOMPARE(_s.settings->get(S::APPLICATION_SELECTED_CATEGORY), chosen->get_uid());
        QCOMPARE(button->text().trimmed(), chosen->get_name());

        const auto holder = _app.get_source_holder();
        holder->close_current_source();
        const SourcePtr next = holder->request_new_source();
        QTRY_COMPARE_WITH_TIMEOUT(next->get_state(), SourceState::Ready, 10000);
        settle();
        QCOMPARE(button->text().trimmed(), chosen->get_name());
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        _s.settings->set({{S::APPLICATION_SELECTED_CATEGORY, QString()}});
        settle();
        _dirty = true;
    }

    // The rest screen is a window of its own; while the main window is hidden, closing it in
    // any of its ways must not end the program.
    void closing_the_rest_screen_never_quits_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("escape") << "escape";
        QTest::newRow("do not show again") << "button";
    }
    void closing_the_rest_screen_never_quits() {
        QFETCH(QString, how);
        _dirty = true;
        _s.settings->set({{S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("True")},
                          {S::APPLICATION_QUIT_ON_CLOSE, QStringLiteral("True")}});
        settle();
        enter(REST);
        if (QTest::currentTestFailed())
            return;
        QMainWindow* rest = _s.rest_fullscreen_widget->rest_window();
        QVERIFY(rest && rest->isVisible());
        _s.window->hide();
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        // Only a running event loop tells of the last window's close (and quits on it).
        QSignalSpy last_closed(qApp, &QGuiApplication::lastWindowClosed);
        RestFullscreenWidget* screen = _s.rest_fullscreen_widget;
        QTimer::singleShot(0, qApp, [screen, how] {
            if (how == u"click")
                QTest::mouseClick(screen, Qt::LeftButton);
            else if (how == u"escape")
                QTest::keyClick(screen, Qt::Key_Escape);
            else
                screen->findChild<QPushButton*>(QStringLiteral("fullscreenDoNotShowAgain"))
                    ->click();
        });
        QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        settle();
        QVERIFY(!_s.rest_fullscreen_widget->rest_window());
        QCOMPARE(last_closed.count(), 0);
        _s.window->show();
        _s.settings->set({{S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("True")},
                          {S::APPLICATION_QUIT_ON_CLOSE, QStringLiteral("False")}});
        settle();
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
    }

    // Files that cannot be written or read, through the real export, work summary and import:
    // each is said with what to do, nothing reaches the global handler, and no box says
    // "Unexpected error". An existing file is replaced only after a question.
    void file_failures_are_said_plainly_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said");
        QTest::newRow("export over an existing file")
            << "export over"
            << " already exists.\nDo you want to replace it?";
        QTest::newRow("export to a missing folder")
            << "export missing"
            << ".\n\nNothing was exported. Choose another file, in a folder where you may "
               "write, and press Start again.";
        QTest::newRow("summary over an existing file")
            << "summary over"
            << " already exists.\nDo you want to replace it?";
        QTest::newRow("summary to a missing folder")
            << "summary missing"
            << ".\n\nChoose another file, in a folder where you may write, and save again.";
        QTest::newRow("CSV that is not UTF-8")
            << "csv bytes"
            << ": it is not UTF-8 text. Save it as UTF-8 text with every quoted field closed, "
               "and import it again.";
        QTest::newRow("CSV that does not exist")
            << "csv missing"
            << ": No such file or directory. Choose a file that exists and that you may read, "
               "and import again.";
        QTest::newRow("CSV with blank lines") << "csv blank"
                                              << "Created backlog \"Inbox\"";
        QTest::newRow("encrypted data file")
            << "encrypted"
            << " is encrypted, and end-to-end encryption is off here, so it cannot be read. Its "
               "passphrase is given in Settings (F10), on the Connection tab, but the encryption "
               "rows show there only while Larkwell keeps secrets in the system keyring. To show "
               "them, quit Larkwell, add the line \"Application.feature_keyring=True\" under "
               "[General] in ";
    }
    void file_failures_are_said_plainly() {
        QFETCH(QString, what);
        QFETCH(QString, said);
        _dirty = true;
        enter(BACKLOG);
        if (QTest::currentTestFailed())
            return;
        Prompts::clear();
        const QString folder = QFileInfo(_data_file).absolutePath();
        const QString existing = QDir(folder).filePath(QStringLiteral("existing.txt"));
        const QString missing = QDir(folder).filePath(QStringLiteral("no/such/folder/out.txt"));
        const QString input = QDir(folder).filePath(QStringLiteral("input.txt"));
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(existing, "kept\n"));
        QString shown; // the box's text, or the import's log

        if (what.startsWith(u"export")) {
            action(ids::application::EXPORT)->trigger();
            settle();
            QWizard* wizard = nullptr;
            for (QWizard* open : shown_windows<QWizard>())
                wizard = open;
            QVERIFY(wizard);
            wizard->next();
            wizard->currentPage()->findChild<QLineEdit*>()->setText(
                what == u"export over" ? existing : missing);
            Prompts::set_next_answer(what == u"export over" ? PromptButton::No : PromptButton::Ok);
            wizard->next();
            settle();
            QVERIFY(wizard->currentPage()->findChild<QLineEdit*>()); // still on the settings page
        } else if (what.startsWith(u"summary")) {
            action(ids::application::WORK_SUMMARY)->trigger();
            settle();
            QDialog* summary = nullptr;
            for (QDialog* open : shown_windows<QDialog>())
                if (open->windowTitle() == u"Work Summary")
                    summary = open;
            QVERIFY(summary);
            Prompts::set_next_path(what == u"summary over" ? existing : missing);
            Prompts::set_next_answer(what == u"summary over" ? PromptButton::No : PromptButton::Ok);
            summary->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            settle();
        } else {
            if (what == u"csv bytes")
                QVERIFY(write(input, "Inbox,Wr\xFF"
                                     "ite,new\n"));
            else if (what == u"csv blank")
                QVERIFY(write(input, "Inbox,Write,new\n\nInbox,Read,new\n\n"));
            else if (what == u"encrypted")
                QVERIFY(write(input, "+gAAAAABpretend-token-of-another-installation\n"));
            action(ids::application::IMPORT)->trigger();
            settle();
            QWizard* wizard = nullptr;
            for (QWizard* open : shown_windows<QWizard>())
                wizard = open;
            QVERIFY(wizard);
            if (what != u"encrypted")
                for (QRadioButton* choice : wizard->findChildren<QRadioButton*>())
                    if (choice->text() == u"Import from CSV")
                        choice->setChecked(true);
            wizard->next();
            wizard->currentPage()->findChild<QLineEdit*>()->setText(what == u"csv missing" ? missing
                                                                                           : input);
            wizard->next();
            settle();
            const auto* log = wizard->currentPage()->findChild<QTextEdit*>();
            QVERIFY(log);
            shown = log->toPlainText();
            const auto* status = wizard->currentPage()->findChild<QLabel*>();
            QVERIFY(status);
            QCOMPARE(status->text().startsWith(u"Done."), what == u"csv blank");
        }
        if (shown.isEmpty() && !Prompts::history().isEmpty())
            shown = Prompts::history().last().text;
        QVERIFY2(shown.contains(said), qPrintable(shown));
        for (const Prompts::Record& record : Prompts::history())
            QVERIFY2(record.title != u"Unexpected error", qPrintable(record.text));
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        QCOMPARE(Prompts::pending_answers(), 0);
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
        close_windows();
    }

    // A command the user configured that cannot run says so in a box of its own, naming the
    // event and the command, once: no "Unexpected error", no bug report, no box at every event.
    void a_failing_integration_command_is_reported_once() {
        _dirty = true;
        const QString command = QStringLiteral("larkwell-no-such-program {backlog.get_uid()}");
        _s.settings->set(
            {{S::INTEGRATION_CALLBACKS,
              QStringLiteral(R"({"FileEventSource.AfterBacklogCreate": "%1"})").arg(command)}});
        settle();
        Prompts::clear();
        // The state's backlog is the first event; the box is answered from the queue.
        Prompts::set_next_answer(PromptButton::Ok);
        enter(BACKLOG);
        if (QTest::currentTestFailed())
            return;
        action(ids::backlogs_table::NEW_BACKLOG)->trigger();
        settle();
        QVERIFY2(problems().isEmpty(), qPrintable(problems()));
        QCOMPARE(Prompts::pending_answers(), 0);
        const QList<Prompts::Record> boxes = Prompts::history();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Integration command failed"));
        QCOMPARE(boxes.first().icon, PromptIcon::Warning);
        QCOMPARE(boxes.first().buttons, PromptButtons(PromptButton::Ok));
        QVERIFY2(boxes.first().text.contains(u"FileEventSource.AfterBacklogCreate") &&
                     boxes.first().text.contains(command) &&
                     boxes.first().text.contains(u"larkwell-no-such-program") &&
                     boxes.first().text.contains(u"Integration tab"),
                 qPrintable(boxes.first().text));
        _s.settings->set({{S::INTEGRATION_CALLBACKS, QStringLiteral("{}")}});
        settle();
        _dirty = true;
    }

    void cleanupTestCase() {
        close_windows();
        Prompts::set_unanswered_handler({});
        Prompts::clear();
        UrlOpener::clear();
        set_exception_handler(_previous_handler);
        // The window's size is saved a second after its last resize; let that run, so that no
        // timer is left armed when the window goes.
        QTest::qWait(1200);
        _s.settings->flush_queued_writes();
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestingApplication testing(argv[0]);
    Application& app = testing.app();
    // A data file below a plain file cannot be made, whoever runs the test.
    const QString blocker = QDir(QDir::homePath()).filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    // One function runs every row, each state built anew where a row changed it: give it
    // more than the default five minutes (ctest's own limit still holds).
    qputenv("QTEST_FUNCTION_TIMEOUT", "900000");
    int code = 0;
    {
        TstEveryAction test(app, blocker + QStringLiteral("/larkwell-testing.txt"));
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_every_action.moc"
