// The main window's two event filters: the size and splitter width kept in the settings (on a
// fake delay timer), and the automatic theme announced again when the colour scheme changes
// (through ThemeChange events and the colour-scheme helper's notice).

#include "lw/qt/widgets/resize_event_filter.h"
#include "lw/qt/widgets/theme_change_event_filter.h"

#include "tests/core/timer/timer_fixture.h"

#include <QApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

using namespace lw;
using namespace lw::test;

namespace {

/// The main window's part that the filters see: "mainLayout" holding the splitter.
struct Window {
    // Everything is created as a child of the window or adopted by it, so the two raw pointers
    // stay valid as long as this struct does. In the tests it is declared before the filter, so
    // the filter is destroyed first.
    Window() {
        main_layout = new QWidget(&window);
        main_layout->setObjectName(QStringLiteral("mainLayout"));
        window.setCentralWidget(main_layout);
        auto* layout = new QVBoxLayout(main_layout);
        splitter = new QSplitter(Qt::Horizontal, main_layout);
        splitter->setObjectName(QStringLiteral("splitter"));
        // Two empty panes give the splitter one movable handle and make sizes() return the two
        // entries that the tests index.
        splitter->addWidget(new QWidget());
        splitter->addWidget(new QWidget());
        layout->addWidget(splitter);
    }
    QMainWindow window;
    QWidget* main_layout;
    QSplitter* splitter;
};

// Swaps the window and text colours of the whole application. The palette outlasts the test that
// sets it, which is why init() goes back to light each time.
void set_dark(bool dark) {
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    QApplication::setPalette(palette);
}

} // namespace

// Both filters are judged by the settings changes they cause. A recorder listens to the settings,
// and writes() turns what it caught into text and empties it, so a call made before the step under
// test clears the ground. The resize tests replace the save delay with a fake timer that they fire
// by hand.
class TestMainWindowFilters : public QObject {
    Q_OBJECT

    std::shared_ptr<MockSettings> settings;
    Recorder changes;
    FakeClock clock{day_at(0)};
    std::shared_ptr<FakeTimer> timer;

    /// Every settings write since the last call: "key=value, key=value" (forced ones marked).
    QStringList writes() {
        // One string for each change event, so keys set together share an entry: storing 810 and
        // 620 at once gives a single "…width=810, …height=620". Two entries would mean two
        // separate writes.
        QStringList out;
        for (const auto& call : changes.calls) {
            QStringList pairs;
            for (const auto& [k, v] : call.params.at(u"new_values").to_map())
                pairs << k + u'=' + v.to_string();
            out << pairs.join(QStringLiteral(", "));
        }
        // Emptying the record makes each call report just what came after the last one. Several
        // tests call writes() for this effect alone and drop the result.
        changes.calls.clear();
        return out;
    }
    void resize_event(QMainWindow& window, QSize size) {
        // Qt holds back the resize event of a window that is not shown, so one is also sent by
        // hand. A visible window may thus deliver two events for one call, which the filter has to
        // treat as one burst.
        window.resize(size);
        QResizeEvent event(size, QSize());
        QCoreApplication::sendEvent(&window, &event);
    }

private Q_SLOTS:
    void init() {
        settings = make_settings();
        // Cleared before its handler is taken, so nothing from the previous test is counted. The
        // settings object is new as well, and with it the subscription.
        changes = Recorder();
        settings->on(events::AfterSettingsChanged, changes.handler());
        timer = std::make_shared<FakeTimer>(QStringLiteral("Window resizing"), clock);
        set_dark(false);
    }

    void restores_the_stored_sizes_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("splitter");
        // Empty strings mean that nothing is set, so the test expects the defaults of 700 by 500
        // with the splitter at 200.
        QTest::newRow("nothing stored") << QString() << QString() << QString();
        QTest::newRow("stored") << "900"
                                << "640"
                                << "300";
    }
    void restores_the_stored_sizes() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, splitter);
        if (!width.isEmpty())
            settings->set({{S::APPLICATION_WINDOW_WIDTH, width},
                           {S::APPLICATION_WINDOW_HEIGHT, height},
                           {S::APPLICATION_WINDOW_SPLITTER_WIDTH, splitter}});
        // Drops the change just made by the test itself, so the last check sees only what the
        // filter would write.
        writes();
        Window w;
        ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
        const int wd = width.isEmpty() ? 700 : width.toInt();
        const int ht = height.isEmpty() ? 500 : height.toInt();
        // The size is already in place before show(): the filter's constructor restores it.
        QCOMPARE(w.window.size(), QSize(wd, ht));
        w.window.show();
        // The splitter shares out its real room once the window is laid out on screen, so its
        // sizes are read after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The splitter was given [s, w - s]; it scales them to the room it has.
        const int left = splitter.isEmpty() ? 200 : splitter.toInt();
        const QList<int> sizes = w.splitter->sizes();
        // The handle and the layout margins take some of the width, so the stored value is scaled
        // to what is left. With 300 stored, a width of 900 and panes adding up to 882, the left
        // one should be 300 * 882 / 900 = 294. One pixel is allowed for rounding to whole pixels.
        const double expected = double(left) * (sizes[0] + sizes[1]) / wd;
        QVERIFY2(qAbs(sizes[0] - expected) <= 1.0, qPrintable(QString::number(sizes[0])));
        // Restoring must not be mistaken for a change by the user and written back.
        QCOMPARE(writes(), QStringList());
    }

    // The program may end within a second of a resize: the pending save goes with the filter.
    void a_filter_that_goes_cancels_its_pending_save() {
        Window w;
        {
            // The inner block ends the filter's life while the window and the shared timer live
            // on, so a save left pending would call into a destroyed object.
            ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
            w.window.installEventFilter(&filter);
            resize_event(w.window, QSize(800, 600));
            QVERIFY(timer->is_armed());
        }
        QVERIFY(!timer->is_armed());
    }

    void saves_once_per_burst() {
        Window w;
        ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
        w.window.installEventFilter(&filter);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Showing the window may have armed the timer already. Clearing the list makes the counts
        // below start at zero, and firing ends that first burst, without which the next resize
        // would not schedule anything.
        timer->schedules.clear();
        if (timer->is_armed())
            timer->fire(); // the save of the start-up resize: the restored size, nothing written
        QCOMPARE(writes(), QStringList());

        resize_event(w.window, QSize(800, 600));
        // The pending save is neither moved nor doubled. It reads the window size when it fires,
        // which is why 810 by 620 is stored and 800 by 600 never is.
        resize_event(w.window, QSize(810, 620)); // 400 ms later: nothing new scheduled
        QCOMPARE(timer->schedules.size(), 1);
        QCOMPARE(timer->schedules.first().ms, 1000.0);
        QVERIFY(timer->schedules.first().once);
        QVERIFY(filter.is_resizing());
        timer->fire();
        QVERIFY(!filter.is_resizing());
        QCOMPARE(writes(),
                 QStringList{"Application.window_width=810, Application.window_height=620"});
        // The next burst schedules anew.
        resize_event(w.window, QSize(810, 700));
        // The list was not cleared in between, so this is the first burst's entry plus one new
        // one.
        QCOMPARE(timer->schedules.size(), 2);
        timer->fire();
        QCOMPARE(writes(),
                 QStringList{"Application.window_width=810, Application.window_height=700"});
    }

    void only_height_changed_writes_both() {
        Window w;
        ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
        w.window.show();
        // Installed after show(), so the start-up resize does not reach the filter and there is no
        // earlier burst to fire off.
        w.window.installEventFilter(&filter);
        // The width stays at the default of 700. It is written all the same, because the two
        // values are stored as a pair once either differs.
        resize_event(w.window, QSize(700, 620));
        timer->fire();
        QCOMPARE(writes(),
                 QStringList{"Application.window_width=700, Application.window_height=620"});
    }

    void hidden_content_saves_nothing() {
        Window w;
        ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
        w.window.installEventFilter(&filter);
        resize_event(w.window, QSize(900, 900)); // never shown
        // The save runs but finds the content invisible and writes nothing. It still has to end
        // the burst, or the next resize would be taken for part of it and never schedule a save.
        timer->fire();
        QCOMPARE(writes(), QStringList());
        QVERIFY(!filter.is_resizing());
        resize_event(w.window, QSize(901, 900));
        QVERIFY(timer->is_armed());
    }

    void other_objects_and_events_pass() {
        Window w;
        ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
        QResizeEvent resize(QSize(10, 10), QSize());
        // The filter is called directly so that its return value can be checked. It is false in
        // all three cases, which lets the event go on to its receiver. Just the last one, a resize
        // of the window itself, arms the timer.
        QVERIFY(!filter.eventFilter(w.main_layout, &resize));
        QVERIFY(!timer->is_armed());
        QEvent other(QEvent::Show);
        QVERIFY(!filter.eventFilter(&w.window, &other));
        QVERIFY(!timer->is_armed());
        QVERIFY(!filter.eventFilter(&w.window, &resize));
        QVERIFY(timer->is_armed());
    }

    void splitter_moves() {
        Window w;
        ResizeEventFilter filter(&w.window, w.main_layout, settings, timer);
        // Splitter moves are written at once, without the delay timer. Index 1 is the handle
        // between the two panes; index 0 belongs to the hidden handle before the first pane and is
        // ignored.
        filter.save_splitter_size(260, 1);
        QCOMPARE(writes(), QStringList{"Application.window_splitter_width=260"});
        filter.save_splitter_size(260, 0);
        QCOMPARE(writes(), QStringList());
        // Emitting the signal shows that the constructor connected it to the save, with no call
        // from the outside.
        Q_EMIT w.splitter->splitterMoved(180, 1);
        QCOMPARE(writes(), QStringList{"Application.window_splitter_width=180"});
    }

    void refuses_a_window_without_splitter() {
        QMainWindow window;
        QWidget content;
        QVERIFY_THROWS_EXCEPTION(LookupError,
                                 ResizeEventFilter(&window, &content, settings, timer));
    }

    // --- Theme ---

    void theme_follows_the_scheme_when_auto() {
        // Declared before the filter, which gets a plain pointer to it, so the helper outlives the
        // filter.
        ColorScheme scheme;
        QMainWindow window;
        ThemeChangeEventFilter filter(&window, settings, &scheme);
        window.installEventFilter(&filter);
        QCOMPARE(filter.last_value(), ColorScheme::Scheme::Light);
        LogCapture capture;
        set_dark(true); // the helper's notice
        // The setting was "auto" before and is "auto" afterwards. It is written again so that
        // those who listen for settings changes hear of it and can pick the theme that now fits.
        QCOMPARE(writes(), QStringList{"Application.theme=auto"});
        QCOMPARE(filter.last_value(), ColorScheme::Scheme::Dark);
        QCOMPARE(capture.messages().filter("Theme changed from ").join(""),
                 QStringLiteral("Theme changed from Light to Dark"));
        // A ThemeChange event with the scheme unchanged: the debug line only.
        QEvent theme(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&window, &theme);
        QCOMPARE(writes(), QStringList());
        // The first message came from the palette change, the second from this event. The count
        // rises although nothing is written.
        QCOMPARE(capture.messages().filter("Theme changed from ").size(), 2);
    }

    void theme_event_tells_a_missed_change() {
        ColorScheme scheme;
        QMainWindow window;
        ThemeChangeEventFilter filter(&window, settings, &scheme);
        window.installEventFilter(&filter);
        // The desktop switches to dark while the theme is "dark": remembered stays Light.
        settings->set({{S::APPLICATION_THEME, "dark"}});
        set_dark(true);
        // A notice is ignored while the theme is fixed, and the remembered value is left alone
        // too. This is what lets the later event notice the difference.
        QCOMPARE(filter.last_value(), ColorScheme::Scheme::Light);
        settings->set({{S::APPLICATION_THEME, "auto"}});
        writes();
        QEvent theme(QEvent::ThemeChange);
        // The event compares the current scheme, Dark, with the remembered Light. Had the ignored
        // notice updated the memory, the two would match here and the switch would never be
        // announced.
        QCoreApplication::sendEvent(&window, &theme);
        QCOMPARE(writes(), QStringList{"Application.theme=auto"});
        QCOMPARE(filter.last_value(), ColorScheme::Scheme::Dark);
    }

    void theme_ignored_unless_auto() {
        ColorScheme scheme;
        QMainWindow window;
        ThemeChangeEventFilter filter(&window, settings, &scheme);
        window.installEventFilter(&filter);
        settings->set({{S::APPLICATION_THEME, "light"}});
        writes();
        LogCapture capture;
        set_dark(true);
        QEvent theme(QEvent::ThemeChange);
        QVERIFY(!filter.eventFilter(&window, &theme));
        QCOMPARE(writes(), QStringList());
        QCOMPARE(capture.messages().filter("Theme changed").size(), 0);
        // Another object's ThemeChange is not looked at.
        settings->set({{S::APPLICATION_THEME, "auto"}});
        writes();
        QWidget other;
        // With "auto" set and Light still remembered under a dark palette, the same event on the
        // window would be announced. The receiver is therefore the one thing that stops it here.
        QVERIFY(!filter.eventFilter(&other, &theme));
        QCOMPARE(writes(), QStringList());
    }
};

QTEST_MAIN(TestMainWindowFilters)
#include "tst_main_window_filters.moc"
