// The main window as the start-up sequence builds it, in the testing profile with a temporary
// home: where every pane lands, what the bars show at start, the window actions and the first
// source.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/user_tableview.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/backlog_views/backlog_widget.h"
#include "lw/qt/backlog_views/search_bar.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/widgets/connection_widget.h"
#include "lw/qt/widgets/progress_widget.h"
#include "lw/qt/workitem_views/workitem_widget.h"
#include "tests/desktop/application/file_keyring.h"

#include <QBoxLayout>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lw;

namespace {

QWidget* widget_at(QLayout* layout, int index) {
    QLayoutItem* item = layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
public:
    explicit TstMainWindow(Application& app) : _app(app) {}

private:
    Application& _app;
    WindowSlots _s;

    template <class T> T* find(const char* name) const {
        return _s.window->findChild<T*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase() {
        start_main_window(_app, _s);
        QVERIFY(_s.window->isVisible());
    }

    void panes_land_in_their_places() {
        QCOMPARE(widget_at(_s.root_layout, 0), static_cast<QWidget*>(_s.focus_widget));
        QCOMPARE(widget_at(_s.root_layout, 1), find<QWidget>("mainLayout"));

        auto* left = find<QBoxLayout>("leftTableLayoutInternal");
        QCOMPARE(left->count(), 2);
        QCOMPARE(widget_at(left, 0), static_cast<QWidget*>(_s.backlogs_widget));
        QCOMPARE(widget_at(left, 1), static_cast<QWidget*>(_s.users_table));

        auto* right = find<QBoxLayout>("rightTableLayoutInternal");
        QCOMPARE(right->count(), 3);
        QCOMPARE(right->itemAt(0)->layout(), find<QBoxLayout>("searchBar"));
        QCOMPARE(widget_at(right, 1), static_cast<QWidget*>(_s.workitems_widget));
        QCOMPARE(widget_at(right, 2), static_cast<QWidget*>(_s.progress_widget));
        QCOMPARE(widget_at(find<QBoxLayout>("searchBar"), 0), static_cast<QWidget*>(_s.search));

        auto* toolbar = find<QBoxLayout>("left_toolbar_layout");
        QVERIFY(qobject_cast<ConnectionWidget*>(widget_at(toolbar, toolbar->count() - 1)));
        QCOMPARE(widget_at(toolbar, toolbar->count() - 2), find<QWidget>("toolSettings"));
    }

    void bars_follow_the_default_settings() {
        QVERIFY(_s.main_menu);
        QVERIFY(!_s.main_menu->isVisible());
        QCOMPARE(_s.main_menu->actions().size(), 4);
        QVERIFY(_s.status);
        QVERIFY(!_s.status->isVisible());
        QCOMPARE(_s.status->currentMessage(), QStringLiteral("Ready"));
        QVERIFY(_s.left_toolbar->isVisible());

        const bool teams = _s.settings->is_team_supported();
        QCOMPARE(find<QToolButton>("toolTeams")->isVisible(), teams);
        QCOMPARE((*_s.actions)[QStringLiteral("window.showUsers")]->isEnabled(), teams);
        QCOMPARE(find<QToolButton>("toolBacklogs")->defaultAction(),
                 (*_s.actions)[QStringLiteral("window.showBacklogs")]);
    }

    void the_file_menu_lists_its_entries() {
        QStringList texts;
        for (QAction* action : _s.menu_file->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{"Settings", "Import data...", "Export data...",
                                     "Pomodoro health", "Work summary", "-", "Contact us", "About",
                                     "-", "Quit"}));
        QCOMPARE(_s.menu_contact->actions().size(), 6);
    }

    void the_focus_window_carries_every_action_and_the_title() {
        QCOMPARE(_s.focus_window->actions(), _s.actions->values());
        _s.window->setWindowTitle(QStringLiteral("Larkwell - offline"));
        QCOMPARE(_s.focus_window->windowTitle(), QStringLiteral("Larkwell - offline"));
    }

    void window_toggles_store_their_settings_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("backlogs") << "window.showBacklogs" << "Application.backlogs_visible";
        QTest::newRow("pin") << "window.pinWindow" << "Application.always_on_top";
    }
    void window_toggles_store_their_settings() {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QAction* toggle = (*_s.actions)[action];
        const bool before = toggle->isChecked();
        // Settings writes are queued for the GUI thread.
        toggle->trigger();
        QTRY_COMPARE(_s.settings->get(key),
                     before ? QStringLiteral("False") : QStringLiteral("True"));
        toggle->trigger();
        QTRY_COMPARE(_s.settings->get(key),
                     before ? QStringLiteral("True") : QStringLiteral("False"));
    }

    void show_hide_main_window_and_search() {
        QAction* show_hide = (*_s.actions)[QStringLiteral("window.showMainWindow")];
        show_hide->trigger();
        QVERIFY(!_s.window->isVisible());
        QVERIFY(!_s.focus_window->isVisible());
        show_hide->trigger();
        QVERIFY(_s.window->isVisible());

        (*_s.actions)[QStringLiteral("window.showSearch")]->trigger();
        QVERIFY(_s.search->isVisible());
    }

    void the_first_source_is_started_once_the_loop_runs() {
        QTRY_VERIFY_WITH_TIMEOUT(_app.get_source_holder()->get_source() != nullptr, 10000);
    }

    void cleanupTestCase() {
        // The window's size is saved a second after its last resize; let that run, so that
        // no timer is left armed when the window goes.
        QTest::qWait(1200);
        _s.settings->flush_queued_writes();
    }
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* sub : {"cfg", "data", "cache", "run"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("cfg").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath("cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(home.path()).filePath("run").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QByteArray program(argv[0]);
    QByteArray testing("--testing");
    char* app_argv[] = {program.data(), testing.data(), nullptr};
    int app_argc = 2;
    Application::Options options;
    options.keyring =
        std::make_shared<test::FileKeyring>(QDir(home.path()).filePath("keyring.json"));
    Application app(app_argc, app_argv, options);
    int code = 0;
    {
        TstMainWindow test(app);
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_main_window.moc"
