// The rest screen: its widget tree, its state machine (shown / hidden) on mode changes, clicks,
// keys, its button and the settings, the dial rebuilt per flavour, and kill.

#include "lw/core/domain/backlog.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/render/timer_widget.h"
#include "lw/qt/tray/rest_fullscreen_widget.h"

#include "tests/core/timer/timer_fixture.h"
#include "tests/qt/fake_application.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace lw;
using namespace lw::test;

namespace {

void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Lets the event loop run what windows coming and going arranged.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestRestFullscreenWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;
    std::shared_ptr<FakeApplication> app;
    std::unique_ptr<QWidget> main_window;
    RestFullscreenWidget* screen = nullptr;
    QStringList errors;
    ExceptionHandler previous;

    RestFullscreenWidget* make(const QString& flavor = QStringLiteral("minimal")) {
        screen = new RestFullscreenWidget(main_window.get(), app.get(), b->pomodoro_timer,
                                          b->holder, b->settings, flavor);
        screen->initialized();
        b->queue.run_all();
        return screen;
    }
    QString header() const {
        return screen->findChild<QLabel*>(QStringLiteral("fullscreenHeaderText"))->text();
    }
    bool shown() const { return screen->rest_window() != nullptr; }
    void rest(const QString& rest_seconds = QStringLiteral("300")) {
        b->start_planned(QStringLiteral("w1"), rest_seconds);
        b->run_until(day_at(1510));
    }
    /// The bench's sources become data files in `dir`, as the program's are: a new source
    /// replays what the previous one wrote.
    void on_a_data_file(const QTemporaryDir& dir) {
        b->set(S::FILEEVENTSOURCE_FILENAME, dir.filePath(QStringLiteral("data.txt")));
        b->factory.register_producer(b->settings->get(S::SOURCE_TYPE),
                                     [](const SettingsPtr& s, const CryptographPtr& c,
                                        const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                         return make_emitter<FileEventSource>(s, c, root);
                                     });
        b->new_source();
        b->plan();
    }
    /// What Compress and Repair do once the file is rewritten: the source is closed, and a new
    /// one reads the file again.
    void reload() {
        b->holder->close_current_source();
        b->new_source();
    }
    /// A modal box that stays open until `close()`, as an open message box does.
    std::unique_ptr<QDialog> modal_box() {
        auto box = std::make_unique<QDialog>();
        box->setModal(true);
        box->show();
        settle();
        return box;
    }

private Q_SLOTS:
    void init() {
        previous = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        b = std::make_unique<TimerBench>();
        b->new_source();
        b->plan();
        app = make_emitter<FakeApplication>(b->settings, b->holder);
        main_window = std::make_unique<QWidget>();
    }
    void cleanup() {
        // A screen still shown is owned by its rest window: killed, it goes back to the holder.
        if (screen)
            screen->kill();
        main_window.reset(); // takes the holder window, and the screen, with it
        flush();
        screen = nullptr;
        b.reset();
        set_exception_handler(previous);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        errors.clear();
    }

    void widget_tree() {
        make();
        QCOMPARE(screen->objectName(), QStringLiteral("fullscreenWidget"));
        QVERIFY(!shown());
        QVERIFY(!screen->isVisible());
        auto* layout = qobject_cast<QVBoxLayout*>(screen->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 20);
        QCOMPARE(layout->alignment(), Qt::AlignVCenter);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), screen->timer_widget());
        QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("fullscreenHeaderText"));
        QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("fullscreenHintText"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(layout->itemAt(i)->alignment(), Qt::AlignCenter);
        QCOMPARE(qobject_cast<QLabel*>(layout->itemAt(2)->widget())->text(),
                 QStringLiteral("Click to dismiss"));
        QCOMPARE(header(), QString());
        QCOMPARE(screen->timer_widget()->objectName(), QStringLiteral("fullscreenTimer"));
        QCOMPARE(screen->timer_widget()->size(), QSize(256, 256));
        QVERIFY(screen->timer_widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
        auto* button = screen->findChild<QPushButton*>(QStringLiteral("fullscreenDoNotShowAgain"));
        QCOMPARE(button->text(), QStringLiteral("Do not show this screen again"));
        QCOMPARE(layout->indexOf(button), -1);
        // The holder window owns it, and goes with the main window.
        QVERIFY(qobject_cast<QMainWindow*>(screen->parentWidget()));
        QCOMPARE(screen->parentWidget()->parentWidget(), main_window.get());
        QVERIFY(!screen->parentWidget()->isVisible());
    }

    void fonts() {
        make();
        auto* label = screen->findChild<QLabel*>(QStringLiteral("fullscreenHeaderText"));
        screen->update_fonts();
        QCOMPARE(label->font().family(), QStringLiteral("Serif"));
        app->change_fonts(QFont(QStringLiteral("Mono"), 30));
        b->queue.run_all();
        QCOMPARE(label->font().family(), QStringLiteral("Mono"));
        QCOMPARE(label->font().pointSize(), 30);
    }

    void rest_shows_the_screen_filled_at_once() {
        make();
        rest();
        QVERIFY(shown());
        QMainWindow* window = screen->rest_window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Rest Time"));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->isFullScreen());
        QCOMPARE(window->centralWidget(), screen);
        QCOMPARE(header(), QStringLiteral("Rest: 04:50 left"));
        const auto values = screen->timer_widget()->get_last_values();
        QVERIFY(values);
        QCOMPARE(values->my_value, 290.0);
        QCOMPARE(values->my_max, 300.0);
        QCOMPARE(values->mode, QStringLiteral("resting"));

        // The rest ends: the window goes, the widget stays with the holder.
        b->run_until(day_at(1801));
        QVERIFY(!shown());
        QPointer<QMainWindow> gone(window);
        flush();
        QVERIFY(!gone);
        QVERIFY(screen->parentWidget());
        QVERIFY(!screen->parentWidget()->isVisible());

        // The next rest gets a new window with the same widget.
        b->start_planned(QStringLiteral("w1"));
        b->run_until(day_at(1801 + 1501));
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QVERIFY(shown());
        QCOMPARE(screen->rest_window()->centralWidget(), screen);
    }

    void long_break() {
        make();
        rest(QStringLiteral("0"));
        QVERIFY(shown());
        const auto values = screen->timer_widget()->get_last_values();
        QCOMPARE(values->my_max, 0.0);
        QCOMPARE(values->mode, QStringLiteral("long-resting"));
        QVERIFY(header().startsWith(QStringLiteral("Long break: ")));
    }

    void transitions_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("shown_before");
        QTest::addColumn<QString>("new_mode");
        QTest::addColumn<bool>("shown_after");
        QTest::newRow("hidden, rest") << "True" << false << "resting" << true;
        QTest::newRow("hidden, long rest") << "True" << false << "long-resting" << true;
        QTest::newRow("shown, rest again") << "True" << true << "long-resting" << true;
        QTest::newRow("shown, working") << "True" << true << "working" << false;
        QTest::newRow("shown, idle") << "True" << true << "idle" << false;
        QTest::newRow("shown, ready") << "True" << true << "ready" << false;
        QTest::newRow("shown, undefined") << "True" << true << "undefined" << false;
        QTest::newRow("off: nothing shows") << "False" << false << "resting" << false;
        QTest::newRow("not exactly True") << "true" << false << "resting" << false;
    }
    void transitions() {
        QFETCH(QString, setting);
        QFETCH(bool, shown_before);
        QFETCH(QString, new_mode);
        QFETCH(bool, shown_after);
        make();
        if (shown_before)
            screen->mode_changed(QStringLiteral("working"), QStringLiteral("resting"));
        QCOMPARE(shown(), shown_before);
        b->set(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, setting);
        screen->mode_changed(QStringLiteral("working"), new_mode);
        QCOMPARE(shown(), shown_after);
    }

    void dismissing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("left press") << "left" << true;
        QTest::newRow("right press") << "right" << true;
        QTest::newRow("left press on the dial") << "dial" << true;
        QTest::newRow("middle press") << "middle" << false;
        QTest::newRow("escape") << "escape" << true;
        QTest::newRow("shift escape") << "shift-escape" << true;
        QTest::newRow("q") << "q" << false;
        QTest::newRow("ctrl shift q") << "ctrl-shift-q" << false;
        QTest::newRow("other key") << "space" << false;
    }
    void dismissing() {
        QFETCH(QString, how);
        QFETCH(bool, hidden);
        make();
        rest();
        QVERIFY(shown());
        if (how == "left")
            QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == "right")
            QTest::mousePress(screen, Qt::RightButton, {}, QPoint(5, 5));
        else if (how == "middle")
            QTest::mousePress(screen, Qt::MiddleButton, {}, QPoint(5, 5));
        else if (how == "dial") {
            // The dial lets presses through to the screen.
            const QPoint at = screen->timer_widget()->geometry().center();
            QWidget* target = screen->childAt(at);
            QVERIFY(target == nullptr || target == screen);
            QTest::mousePress(screen, Qt::LeftButton, {}, at);
        } else if (how == "escape")
            QTest::keyPress(screen, Qt::Key_Escape);
        else if (how == "shift-escape")
            QTest::keyPress(screen, Qt::Key_Escape, Qt::ShiftModifier);
        else if (how == "q")
            QTest::keyPress(screen, Qt::Key_Q);
        else if (how == "ctrl-shift-q")
            QTest::keyPress(screen, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyPress(screen, Qt::Key_Space);
        QCOMPARE(!shown(), hidden);
        QCOMPARE(b->settings->get(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS),
                 QStringLiteral("True"));
        if (!hidden)
            return;
        // Dismissing does not end the rest: the hidden dial and text keep up, and the screen
        // comes back only at the next rest.
        b->run_until(day_at(1520));
        QVERIFY(!shown());
        QCOMPARE(header(), QStringLiteral("Rest: 04:40 left"));
        QCOMPARE(screen->timer_widget()->get_last_values()->my_value, 280.0);
    }

    // The user dismissed the screen to work during the rest, then a Compress read the data file
    // again: the rest that the replay enters is the same rest, and the screen stays away. The
    // next rest shows it again.
    void a_reload_does_not_bring_back_a_dismissed_screen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("escape") << "escape";
    }
    void a_reload_does_not_bring_back_a_dismissed_screen() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        on_a_data_file(dir);
        make();
        b->start(QStringLiteral("w1"), QStringLiteral("60"), QStringLiteral("60"));
        b->queue.run_all();
        b->run_until(day_at(60));
        QVERIFY(shown());
        if (how == u"click")
            QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyPress(screen, Qt::Key_Escape);
        QVERIFY(!shown());
        b->run_until(day_at(70));
        b->source->execute<RenameBacklogStrategy>({"b1", "Renamed"});
        const SourcePtr before = b->source;
        reload();
        QVERIFY(b->source != before);
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QCOMPARE(b->source->find_backlog(QStringLiteral("b1"))->get_name(), "Renamed");
        QVERIFY(!shown());
        settle();
        QVERIFY(!shown());
        // The hidden screen keeps counting the rest, and the real timer ends it on time.
        b->run_until(day_at(90));
        QCOMPARE(header(), QStringLiteral("Rest: 00:30 left"));
        QVERIFY(!shown());
        b->run_until(day_at(120));
        QCOMPARE(screen->mode(), QStringLiteral("ready"));
        // The next rest is another one.
        b->start(QStringLiteral("w1"), QStringLiteral("60"), QStringLiteral("60"));
        b->queue.run_all();
        b->run_until(day_at(190));
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QVERIFY(shown());
        // And a reload does bring back a screen that the user left up.
        reload();
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QVERIFY(shown());
    }

    // A box open when the rest begins, or when the data is read again, is never covered: the
    // screen waits until it closes, and comes up then if the rest still runs.
    void the_screen_waits_for_a_modal_box_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("the pomodoro rings") << "ring";
        QTest::newRow("the data is read again") << "reload";
    }
    void the_screen_waits_for_a_modal_box() {
        QFETCH(QString, when);
        QTemporaryDir dir;
        on_a_data_file(dir);
        make();
        b->start(QStringLiteral("w1"), QStringLiteral("60"), QStringLiteral("60"));
        b->queue.run_all();
        std::unique_ptr<QDialog> box;
        if (when == u"ring") {
            box = modal_box();
            b->run_until(day_at(60));
        } else {
            b->run_until(day_at(60));
            QVERIFY(shown());
            b->run_until(day_at(70));
            // What Compress does: the source is read again, then its box tells the result.
            reload();
            box = modal_box();
        }
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QCOMPARE(QApplication::activeModalWidget(), box.get());
        settle();
        QVERIFY(!shown());
        b->run_until(day_at(80));
        QCOMPARE(header(), QStringLiteral("Rest: 00:40 left"));
        box->hide();
        settle();
        QVERIFY(shown());
        QCOMPARE(header(), QStringLiteral("Rest: 00:40 left"));
        QVERIFY(screen->rest_window()->isVisible());
    }

    void a_box_that_outlasts_the_rest_leaves_nothing_to_show() {
        make();
        b->start_planned(QStringLiteral("w1"));
        const auto box = modal_box();
        b->run_until(day_at(1510));
        QVERIFY(!shown());
        b->run_until(day_at(1801));
        box->hide();
        settle();
        QVERIFY(!shown());
        // The next rest, with no box open, shows as ever.
        b->start_planned(QStringLiteral("w1"));
        b->run_until(day_at(1801 + 1510));
        QVERIFY(shown());
    }

    // A box that opens over the shown screen (a failure reported during the rest) would be
    // hidden by it and block it: the screen steps aside and comes back when the box closes.
    void the_screen_steps_aside_for_a_box_that_opens() {
        make();
        rest();
        QVERIFY(shown());
        auto box = modal_box();
        QVERIFY(!shown());
        box.reset(); // closed and released
        settle();
        QVERIFY(shown());
        // Dismissed, it stays dismissed through further boxes.
        QTest::keyPress(screen, Qt::Key_Escape);
        box = modal_box();
        box->hide();
        settle();
        QVERIFY(!shown());
    }

    // A box opened over the shown screen with the rest window as its parent (by code that took
    // the active window) runs its event loop to its answer: the screen steps aside, but its
    // window goes only once the box has, and the screen comes back for the rest.
    void a_box_of_the_rest_window_runs_to_its_answer() {
        make();
        rest();
        QVERIFY(shown());
        const QPointer<QMainWindow> window = screen->rest_window();
        Prompts::set_boxes_run(true, 300);
        Prompts::set_next_answer(PromptButton::Ok);
        bool stepped_aside = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] { stepped_aside |= !shown(); });
        watch.start();
        const PromptButton answer = Prompts::warning(window, QStringLiteral("Change not saved"),
                                                     QStringLiteral("Your change was not saved."));
        watch.stop();
        Prompts::clear();
        QCOMPARE(answer, PromptButton::Ok);
        QVERIFY(stepped_aside);
        QTRY_VERIFY(!window);
        settle();
        QVERIFY(shown());
    }

    void the_button_turns_the_screen_off() {
        make();
        rest();
        screen->findChild<QPushButton*>(QStringLiteral("fullscreenDoNotShowAgain"))->click();
        QVERIFY(!shown());
        b->queue.run_all();
        QCOMPARE(b->settings->get(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS),
                 QStringLiteral("False"));
        b->run_until(day_at(1801));
        b->start_planned(QStringLiteral("w1"));
        b->run_until(day_at(1801 + 1510));
        QCOMPARE(screen->mode(), QStringLiteral("resting"));
        QVERIFY(!shown());
        // Back on: the next rest shows it again, not the running one.
        b->set(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("True"));
        QVERIFY(!shown());
    }

    void setting_off_while_shown_hides_it() {
        make();
        rest();
        b->settings->set(
            Params{{S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("False")}});
        QVERIFY(shown()); // until AfterSettingsChanged arrives
        b->queue.run_all();
        QVERIFY(!shown());
    }

    void flavour_change_rebuilds_the_dial_in_place() {
        make();
        rest();
        const TimerValues before = *screen->timer_widget()->get_last_values();
        QPointer<TimerWidget> old_dial(screen->timer_widget());
        b->set(S::APPLICATION_FOCUS_FLAVOR, QStringLiteral("classic"));
        QVERIFY(shown());
        TimerWidget* dial = screen->timer_widget();
        QVERIFY(dial != old_dial);
        QCOMPARE(screen->layout()->itemAt(0)->widget(), dial);
        QCOMPARE(screen->layout()->count(), 3);
        QCOMPARE(*dial->get_last_values(), before);
        QVERIFY(dial->findChild<QToolButton*>());
        QVERIFY(dial->testAttribute(Qt::WA_TransparentForMouseEvents));
        flush();
        QVERIFY(!old_dial);
        // The same flavour again (the entry script repeats the change) still rebuilds it.
        screen->set_flavor(QStringLiteral("classic"));
        QVERIFY(screen->timer_widget() != dial);
        QCOMPARE(*screen->timer_widget()->get_last_values(), before);
        screen->set_flavor(QStringLiteral("gothic")); // unknown: drawn minimal
        flush();
        QCOMPARE(screen->findChildren<QToolButton*>().size(), 0);
        QCOMPARE(screen->findChildren<TimerWidget*>().size(), 1);
    }

    void working_ticks_change_nothing() {
        make();
        b->start_planned(QStringLiteral("w1"));
        b->run_until(day_at(10));
        QCOMPARE(header(), QString());
        screen->tick(b->pomodoro("w1"), QStringLiteral("Tracking: 0:00:10"), 10, 0,
                     QStringLiteral("tracking"));
        QCOMPARE(header(), QString());
    }

    void button_keeps_to_the_corner() {
        make();
        auto* button = screen->findChild<QPushButton*>(QStringLiteral("fullscreenDoNotShowAgain"));
        for (const QSize size : {QSize(800, 600), QSize(1200, 900)}) {
            screen->resize(size);
            QResizeEvent event(size, QSize());
            QCoreApplication::sendEvent(screen, &event);
            const QSize hint = button->sizeHint();
            QCOMPARE(button->pos(),
                     QPoint(size.width() - hint.width() - 32, size.height() - hint.height() - 32));
        }
    }

    void paints() {
        make();
        screen->resize(400, 300);
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        screen->render(&image);
        QCOMPARE(image.pixelColor(1, 1), screen->palette().window().color());
    }

    void kill_while_shown() {
        make();
        rest();
        QPointer<QMainWindow> window(screen->rest_window());
        QPointer<RestFullscreenWidget> alive(screen);
        screen->kill();
        QVERIFY(!shown());
        b->run_until(day_at(1520));
        b->set(S::APPLICATION_FULL_SCREEN_NOTIFICATIONS, QStringLiteral("False"));
        app->change_fonts(QFont(QStringLiteral("Mono"), 30));
        b->queue.run_all();
        QCOMPARE(header(), QStringLiteral("Rest: 04:50 left"));
        flush();
        QVERIFY(!window);
        QVERIFY(!alive); // released with the holder window
        screen = nullptr;
    }
};

QTEST_MAIN(TestRestFullscreenWidget)
#include "tst_rest_fullscreen_widget.moc"
