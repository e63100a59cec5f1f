// The program's start-up as `larkwell` runs it (the start-up guard, the main window, the event
// loop and the exit), with a keyring kept in a file (LW_PROBE_KEYRING) and a short script that
// acts through the action registry once the window is up, as a user would:
//   LW_DRIVER_SCRIPT=write   create a backlog and a work item, start a pomodoro, quit
//   LW_DRIVER_SCRIPT=check   wait for the replay, report what the window shows, quit
//   LW_DRIVER_SCRIPT=loaded  wait for the replay, report the backlogs it read, quit
//   LW_DRIVER_SCRIPT=add     wait for the replay, write a setting, create a backlog, quit
//   LW_DRIVER_SCRIPT=quit-loading  quit as soon as the first replay has begun, reporting
//                            whether the data was still loading then
//   LW_DRIVER_SCRIPT=picture write's backlog and work item, choose the first grouping, open
//                            the Work items menu and save the screen to LW_DRIVER_PICTURE
// LW_DRIVER_SET ("key=value;key=value") names settings written before the window is built.
// LW_DRIVER_HOLD_REPLAY=1 holds the first replay at its start until the event loop has run a
// while (what a slow disk or a busy machine does), so that what the loop runs first meets a
// source that is still loading.
// It prints "key=value" lines; "failed=<what>" and exit code 4 when a step did not come about
// within LW_DRIVER_TIMEOUT_MS (default 30 s).

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/desktop/application/startup.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "tests/desktop/application/file_keyring.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>

using namespace lw;

namespace {

void print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString yes_no(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

template <class T> T* find_widget(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (T* found = window->objectName() == name ? qobject_cast<T*>(window)
                                                    : window->findChild<T*>(name))
            return found;
    return nullptr;
}

QAction* action(const QString& id) {
    return Actions::ALL && Actions::ALL->contains(id) ? (*Actions::ALL)[id] : nullptr;
}

int rows(const QString& table) {
    auto* view = find_widget<QAbstractItemView>(table);
    return view && view->model() ? view->model()->rowCount() : -1;
}

/// One step: `done` is polled until it holds, then `then` runs once.
struct Step {
    QString what;
    std::function<bool()> done;
    std::function<void()> then;
};

class Script : public QObject {
public:
    Script(Application& app, QList<Step> steps) : QObject(&app), _app(app), _steps(steps) {
        _clock.start();
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &Script::poll);
        poll->start(20);
    }

private:
    void poll() {
        if (_steps.isEmpty())
            return;
        const int limit = qEnvironmentVariableIsSet("LW_DRIVER_TIMEOUT_MS")
                              ? qEnvironmentVariableIntValue("LW_DRIVER_TIMEOUT_MS")
                              : 30000;
        if (!_steps.first().done()) {
            if (_clock.elapsed() > limit) {
                print(QStringLiteral("failed=") + _steps.first().what);
                print(QStringLiteral("backlog_rows=%1 workitem_rows=%2")
                          .arg(rows(QStringLiteral("backlogs_table")))
                          .arg(rows(QStringLiteral("workitems_table"))));
                _steps.clear();
                _app.exit(4);
            }
            return;
        }
        const Step step = _steps.takeFirst();
        print(QStringLiteral("done=") + step.what);
        _clock.restart();
        if (step.then)
            step.then();
    }

    Application& _app;
    QList<Step> _steps;
    QElapsedTimer _clock;
};

bool source_ready(Application& app) {
    const SourcePtr source = app.get_source_holder()->get_source();
    return source && source->get_state() == SourceState::Ready;
}

bool timer_ticking(Application& app) {
    return app.get_source_holder()
        ->get_source()
        ->get_data()
        ->get_current_user()
        ->get_timer()
        ->is_ticking();
}

QList<Step> write_script(Application& app) {
    return {
        {QStringLiteral("window shown and data loaded"),
         [&app] {
             auto* main = find_widget<QMainWindow>(QStringLiteral("MainWindow"));
             QAction* new_backlog = action(action_ids::backlogs_table::NEW_BACKLOG);
             // The list takes new backlogs once it has shown the replayed data.
             return main && main->isVisible() && source_ready(app) && new_backlog &&
                    new_backlog->isEnabled();
         },
         [] { action(action_ids::backlogs_table::NEW_BACKLOG)->trigger(); }},
        {QStringLiteral("backlog created and selected"),
         [] {
             QAction* new_item = action(action_ids::workitems_table::NEW_ITEM);
             return rows(QStringLiteral("backlogs_table")) == 1 && new_item &&
                    new_item->isEnabled();
         },
         [] { action(action_ids::workitems_table::NEW_ITEM)->trigger(); }},
        {QStringLiteral("work item created"),
         [] { return rows(QStringLiteral("workitems_table")) == 1; },
         [] {
             auto* view = find_widget<QAbstractItemView>(QStringLiteral("workitems_table"));
             view->setCurrentIndex(view->model()->index(0, 0));
         }},
        {QStringLiteral("work item selected"),
         [] { return action(action_ids::workitems_table::START_ITEM)->isEnabled(); },
         [] { action(action_ids::workitems_table::START_ITEM)->trigger(); }},
        {QStringLiteral("pomodoro started"), [&app] { return timer_ticking(app); },
         [] { action(action_ids::application::QUIT)->trigger(); }},
    };
}

QList<Step> check_script(Application& app) {
    return {
        {QStringLiteral("data loaded"), [&app] { return source_ready(app); }, nullptr},
        // The running pomodoro puts the window into focus mode once the replay has ended.
        {QStringLiteral("timer mode restored"),
         [] { return action(action_ids::window::FOCUS_MODE)->isChecked(); },
         [&app] {
             const auto user =
                 app.get_source_holder()->get_source()->get_data()->get_current_user();
             qsizetype workitems = 0;
             for (const auto& backlog : user->values())
                 workitems += backlog->size();
             print(QStringLiteral("backlogs=") + QString::number(user->size()));
             print(QStringLiteral("workitems=") + QString::number(workitems));
             print(QStringLiteral("backlog_rows=") +
                   QString::number(rows(QStringLiteral("backlogs_table"))));
             print(QStringLiteral("ticking=") + yes_no(timer_ticking(app)));
             action(action_ids::application::QUIT)->trigger();
         }},
    };
}

/// The screen as it is, saved to LW_DRIVER_PICTURE (for a look under Xvfb).
void save_screen() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(qEnvironmentVariable("LW_DRIVER_PICTURE"));
}

QList<Step> picture_script(Application& app) {
    // The backlog and the work item, selected; no pomodoro starts.
    QList<Step> steps = write_script(app).mid(0, 3);
    const auto main = [] { return find_widget<QMainWindow>(QStringLiteral("MainWindow")); };
    steps << Step{QStringLiteral("work item created"),
                  [] { return rows(QStringLiteral("workitems_table")) == 1; },
                  [&app] {
                      app.get_qt_settings()->set(
                          {{S::APPLICATION_SHOW_MAIN_MENU, QStringLiteral("True")}});
                      auto* button =
                          find_widget<QToolButton>(QStringLiteral("categories_tool_button"));
                      const auto groups =
                          app.get_source_holder()
                              ->get_source()
                              ->get_data()
                              ->get_current_user()
                              ->find_category_by_id(QStringLiteral("#workitem_groups"));
                      Prompts::set_next_menu_choice(QStringLiteral("category-selector-") +
                                                    groups->first()->get_uid());
                      button->click();
                  }}
          << Step{QStringLiteral("grouping shown"),
                  [] {
                      auto* button =
                          find_widget<QToolButton>(QStringLiteral("categories_tool_button"));
                      return button && !button->text().startsWith(u"No Grouping");
                  },
                  [&app] {
                      // The window stays as it is while the pomodoro runs.
                      app.get_qt_settings()->set(
                          {{S::APPLICATION_TIMER_UI_MODE, QStringLiteral("keep")}});
                      auto* view =
                          find_widget<QAbstractItemView>(QStringLiteral("workitems_table"));
                      for (int row = 0; row < view->model()->rowCount(); ++row)
                          if (view->model()->index(row, 1).data().toString() == u"Do something")
                              view->setCurrentIndex(view->model()->index(row, 1));
                  }}
          << Step{QStringLiteral("work item selected"),
                  [] { return action(action_ids::workitems_table::START_ITEM)->isEnabled(); },
                  [] { action(action_ids::workitems_table::START_ITEM)->trigger(); }}
          << Step{QStringLiteral("pomodoro started"), [&app] { return timer_ticking(app); },
                  [main] {
                      QMenuBar* bar = main()->menuBar();
                      for (QAction* entry : bar->actions())
                          if (entry->text() == u"Work items")
                              entry->menu()->popup(
                                  bar->mapToGlobal(bar->actionGeometry(entry).bottomLeft()));
                  }}
          << Step{QStringLiteral("menu shown"),
                  [] { return QApplication::activePopupWidget() != nullptr; },
                  [] {
                      QTimer::singleShot(500, [] {
                          save_screen();
                          QApplication::activePopupWidget()->close();
                          action(action_ids::application::QUIT)->trigger();
                      });
                  }};
    return steps;
}

QList<Step> loaded_script(Application& app) {
    return {
        {QStringLiteral("data loaded"), [&app] { return source_ready(app); },
         [&app] {
             const auto user =
                 app.get_source_holder()->get_source()->get_data()->get_current_user();
             print(QStringLiteral("backlogs=") + QString::number(user->size()));
             // Where the main window stands: within the screen's room or not.
             const QMainWindow* window = nullptr;
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (top->objectName() == QLatin1String("MainWindow"))
                     window = qobject_cast<QMainWindow*>(top);
             if (window)
                 print(QStringLiteral("window_on_screen=") +
                       yes_no(window->screen()->availableGeometry().contains(
                           window->frameGeometry())));
             action(action_ids::application::QUIT)->trigger();
         }},
    };
}

int backlog_count(Application& app) {
    return int(app.get_source_holder()->get_source()->get_data()->get_current_user()->size());
}

QList<Step> add_script(Application& app) {
    auto before = std::make_shared<int>(-1);
    return {
        {QStringLiteral("data loaded"),
         [&app] {
             QAction* new_backlog = action(action_ids::backlogs_table::NEW_BACKLOG);
             return source_ready(app) && new_backlog && new_backlog->isEnabled();
         },
         [&app, before] {
             // Any settings write has the cryptograph read its switch again, as a resized
             // window's does.
             app.get_qt_settings()->set({{S::APPLICATION_WINDOW_WIDTH, QStringLiteral("901")}});
             *before = backlog_count(app);
             action(action_ids::backlogs_table::NEW_BACKLOG)->trigger();
         }},
        {QStringLiteral("backlog created"), [&app, before] { return backlog_count(app) > *before; },
         [] { action(action_ids::application::QUIT)->trigger(); }},
    };
}

/// Told when a replay begins on its thread.
std::atomic<bool> g_replay_began{false};

void note_replay_start(const char* milestone) {
    if (std::string_view(milestone) == "replay-start")
        g_replay_began.store(true);
}

QList<Step> quit_loading_script(Application& app) {
    return {
        {QStringLiteral("replay begun"), [] { return g_replay_began.load(); },
         [&app] {
             const SourcePtr source = app.get_source_holder()->get_source();
             print(QStringLiteral("loading=") +
                   yes_no(source && source->get_state() == SourceState::Loading));
             action(action_ids::application::QUIT)->trigger();
         }},
    };
}

} // namespace

/// Holds the first replay at its start until the event loop has run for a while.
std::atomic<bool> g_loop_ran{false};

void hold_first_replay(const char* milestone) {
    static std::atomic<bool> held{false};
    if (std::string_view(milestone) != "replay-start" || held.exchange(true))
        return;
    while (!g_loop_ran.load())
        QThread::msleep(5);
}

int main(int argc, char** argv) {
    const QString mode = qEnvironmentVariable("LW_DRIVER_SCRIPT");
    if (qEnvironmentVariable("LW_DRIVER_HOLD_REPLAY") == u"1")
        ThreadedEventSource::set_replay_probe(&hold_first_replay);
    else if (mode == u"quit-loading")
        ThreadedEventSource::set_replay_probe(&note_replay_start);
    Application::Options options;
    options.tray_available = [] { return true; };
    options.keyring = std::make_shared<test::FileKeyring>(qEnvironmentVariable("LW_PROBE_KEYRING"));
    return run_startup(
        argc, argv,
        [&mode](Application& app) {
            print(QStringLiteral("data_file=") +
                  app.get_qt_settings()->get(QStringLiteral("FileEventSource.filename")));
            if (mode == u"check")
                // Focus mode follows a running timer only when the setting asks for it.
                app.get_qt_settings()->set(
                    {{S::APPLICATION_TIMER_UI_MODE, QStringLiteral("focus")}});
            Params values;
            for (const QString& pair :
                 qEnvironmentVariable("LW_DRIVER_SET").split(u';', Qt::SkipEmptyParts))
                values.set(pair.section(u'=', 0, 0), pair.section(u'=', 1));
            if (!values.is_empty())
                app.get_qt_settings()->set(values);
            // Stored before the window reads them. Without writes of its own the driver
            // leaves the program's own writes (a new key, say) to the event loop, as a plain
            // start does.
            if (mode == u"check" || !values.is_empty())
                app.get_qt_settings()->flush_queued_writes();
            // The window does not exist yet: each step finds what it needs when it runs.
            new Script(app, mode == u"check"     ? check_script(app)
                            : mode == u"loaded"  ? loaded_script(app)
                            : mode == u"picture" ? picture_script(app)
                            : mode == u"add"     ? add_script(app)
                            : mode == u"quit-loading" ? quit_loading_script(app)
                                                      : write_script(app));
            // Half a second of the event loop: the posted settings writes and whatever they
            // start have run by then.
            QTimer::singleShot(
                0, &app, [&app] { QTimer::singleShot(500, &app, [] { g_loop_ran.store(true); }); });
            return run_main_window(app);
        },
        options);
}
