// The dial widget: its fixed square, its renderer by flavour, the colour properties, the values
// it remembers for a replacement dial, and the presses it reports.

#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"
#include "lw/qt/render/timer_widget.h"

#include "tests/support/test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Counts the paint events of a widget; installed after the renderer, it sees them first.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Passing the event on lets the dial still draw, so counting does not change what is
        // counted.
        return false;
    }
};

// Delivers the event synchronously and straight to the widget, so the dial need not be shown and a
// test can check the result on the next line. QApplication still offers a mouse event that the
// widget ignores to its parent, which the double-click and centre-child tests depend on.
void send_mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint pos) {
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for its
// namesake, which then runs once per row. Each test builds its own dials, so no state passes from
// one to the next.
class TestTimerWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_dial_is_a_fixed_square_data() {
        QTest::addColumn<int>("display_size");
        QTest::newRow("focus pane") << 63;
        QTest::newRow("rest screen") << 256;
    }
    void the_dial_is_a_fixed_square() {
        QFETCH(int, display_size);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* dial = new TimerWidget(&window, "timer", "minimal", nullptr, display_size);
        layout->addWidget(dial);
        // One request leaves room to stretch the dial and the other is smaller than either dial,
        // so both growing and shrinking would show.
        for (const QSize size : {QSize(600, 400), QSize(10, 10)}) {
            window.resize(size);
            window.show();
            // Lays out now instead of waiting for a posted layout request, as no event loop runs
            // before the size is compared.
            layout->activate();
            QCOMPARE(dial->size(), QSize(display_size, display_size));
        }
        QCOMPARE(dial->objectName(), "timer");
        QVERIFY(dial->findChild<QHBoxLayout*>("inner_timer_layout"));
    }

    void the_flavour_chooses_the_renderer_data() {
        QTest::addColumn<QString>("flavor");
        QTest::addColumn<bool>("classic");
        QTest::addColumn<int>("warnings");
        QTest::newRow("classic") << "classic" << true << 0;
        QTest::newRow("minimal") << "minimal" << false << 0;
        QTest::newRow("unknown: minimal, with a warning") << "fancy" << false << 1;
        QTest::newRow("empty: minimal, with a warning") << "" << false << 1;
    }
    void the_flavour_chooses_the_renderer() {
        QFETCH(QString, flavor);
        QFETCH(bool, classic);
        QFETCH(int, warnings);
        // The capture must exist before the dial, because the warning comes while the dial is
        // being constructed.
        LogCapture logs(LogLevel::Warning);
        TimerWidget dial(nullptr, "timer", flavor);
        auto* renderer = dial.findChild<AbstractTimerRenderer*>("TimerWidgetRenderer");
        QVERIFY(renderer);
        QCOMPARE(renderer, dial.renderer());
        // The two casts together pin the type: for "fancy", classic is false, so the first must
        // give null and the second must not.
        QCOMPARE(qobject_cast<ClassicTimerRenderer*>(renderer) != nullptr, classic);
        QCOMPARE(qobject_cast<MinimalTimerRenderer*>(renderer) != nullptr, !classic);
        QCOMPARE(renderer->get_mode(), "idle");
        QCOMPARE(logs.lines().size(), warnings);
        // Only rows that expect a warning may index the list; for "classic" and "minimal" it is
        // empty.
        if (warnings)
            QCOMPARE(logs.lines()[0], "WARNING lw.qt.render.timer_widget: Unknown timer flavor \"" +
                                          flavor + "\", showing the minimal dial instead");
    }

    void last_values_survive_reset_and_move_to_a_new_dial() {
        TimerWidget dial(nullptr, "timer", "minimal");
        // Until the first set_values() there is nothing to remember, and the optional is empty.
        QVERIFY(!dial.get_last_values());
        dial.set_values(1500, 1500, std::nullopt, std::nullopt, "working");
        const TimerValues expected{1500, 1500, std::nullopt, std::nullopt, "working"};
        QCOMPARE(dial.get_last_values(), expected);
        QCOMPARE(dial.renderer()->get_mode(), "working");

        // Resetting puts the renderer back to idle but keeps the remembered values, here still
        // 1500 of 1500, "working".
        dial.reset();
        QCOMPARE(dial.renderer()->get_mode(), "idle");
        QCOMPARE(dial.get_last_values(), expected);

        // Value and maximum differ here, so swapping them on the way to the replacement would fail
        // the checks for 240 and 300.
        dial.set_values(240, 300, std::nullopt, std::nullopt, "resting");
        TimerWidget replacement(nullptr, "timer", "classic");
        replacement.set_values(*dial.get_last_values());
        QCOMPARE(replacement.renderer()->get_mode(), "resting");
        QCOMPARE(replacement.renderer()->my_value(), 240.0);
        QCOMPARE(replacement.renderer()->my_max(), 300.0);
        // The replacement remembers what it was given, so it could hand the values on in turn.
        QCOMPARE(replacement.get_last_values(), dial.get_last_values());
    }

    void colours_repaint_only_when_they_change() {
        TimerWidget dial(nullptr, "timer", "minimal");
        PaintCounter counter;
        dial.installEventFilter(&counter);
        dial.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dial));
        // Showing the window has already painted the dial; start again from zero so that only the
        // setters count.
        counter.paints = 0;

        dial.set_fg_color(dial.fg_color());
        dial.set_bg_color(dial.bg_color());
        QCOMPARE(counter.paints, 0);

        dial.set_fg_color(QColor("#123456"));
        // No events are processed since the setter, so the paint must have happened inside it; one
        // merely scheduled would leave the count at 0. The count runs on through the test: 1, 2,
        // then 3.
        QCOMPARE(counter.paints, 1);
        QCOMPARE(dial.renderer()->fg_color(), QColor("#123456"));
        // Setting by name reaches the renderer only if bg_color is a declared property; otherwise
        // Qt would just store a dynamic one.
        dial.setProperty("bg_color", QColor("#654321")); // as the style sheet sets it
        QCOMPARE(counter.paints, 2);
        QCOMPARE(dial.renderer()->bg_color(), QColor("#654321"));
        QCOMPARE(dial.property("fg_color").value<QColor>(), QColor("#123456"));

        dial.set_values(1, 2, std::nullopt, std::nullopt, "working");
        QCOMPARE(counter.paints, 3); // values show at once
    }

    void the_style_sheet_sets_the_colours() {
        QWidget window;
        // The selector matches the dial's object name, and Qt applies qproperty- values when it
        // polishes the widget, which happens by the time it is shown.
        window.setStyleSheet(
            "#timer { qproperty-fg_color: #112233; qproperty-bg_color: #445566; }");
        auto* dial = new TimerWidget(&window, "timer", "minimal");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(dial->fg_color(), QColor("#112233"));
        QCOMPARE(dial->renderer()->bg_color(), QColor("#445566"));
    }

    void every_button_press_is_reported_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void every_button_press_is_reported() {
        QFETCH(Qt::MouseButton, button);
        TimerWidget dial(nullptr, "timer", "minimal");
        QSignalSpy clicked(&dial, &TimerWidget::clicked);
        send_mouse(&dial, QEvent::MouseButtonPress, button, QPoint(31, 31));
        QCOMPARE(clicked.size(), 1);
        // The signal carries the position in the dial's own coordinates; (31, 31) is the middle of
        // the default 63-pixel square.
        QCOMPARE(clicked[0][0].toPoint(), QPoint(31, 31));
    }

    void a_double_click_is_reported_once_and_not_passed_on() {
        QWidget parent;
        int parent_double_clicks = 0;
        struct Watcher : QObject {
            int* count;
            explicit Watcher(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                // Presses are counted as well as double clicks, so either one leaking from the
                // dial to its parent fails the test.
                if (e->type() == QEvent::MouseButtonDblClick ||
                    e->type() == QEvent::MouseButtonPress)
                    ++*count;
                return false;
            }
        } watcher(&parent_double_clicks);
        parent.installEventFilter(&watcher);
        auto* dial = new TimerWidget(&parent, "timer", "minimal");
        QSignalSpy clicked(dial, &TimerWidget::clicked);
        send_mouse(dial, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 6));
        send_mouse(dial, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 6));
        // Qt delivers the second press of a double click as this event, and QWidget's default
        // handler treats it as another press. The dial must handle it itself to keep the count at
        // 1.
        send_mouse(dial, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 6));
        send_mouse(dial, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 6));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(parent_double_clicks, 0);
    }

    void a_centre_child_takes_the_presses_it_accepts() {
        QWidget window;
        auto* button = new QPushButton("x");
        auto* dial = new TimerWidget(&window, "timer", "classic", button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The button was created without a parent; the dial adopts it.
        QCOMPARE(button->parentWidget(), dial);
        QVERIFY(button->geometry().contains(31, 31));
        QSignalSpy clicked(dial, &TimerWidget::clicked);
        QSignalSpy pressed(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(clicked.size(), 0);

        auto* label = new QLabel("y");
        auto* other = new TimerWidget(&window, "timer2", "minimal", label);
        // The window is already visible, and a child added after that stays hidden until shown.
        other->show();
        QSignalSpy label_clicked(other, &TimerWidget::clicked);
        QCOMPARE(label->geometry(), QRect(0, 0, 63, 63)); // fills the square
        // A plain label ignores the press, so it goes on to the dial. The label starts at the
        // dial's origin, so (10, 12) arrives unchanged.
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
        QCOMPARE(label_clicked.size(), 1);
        QCOMPARE(label_clicked[0][0].toPoint(), QPoint(10, 12));
    }
};

QTEST_MAIN(TestTimerWidget)
#include "tst_timer_widget.moc"
