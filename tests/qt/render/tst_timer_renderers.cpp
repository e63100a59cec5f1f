// The two dials: the renderer base's state and painting protocol, the geometry, hands, sectors
// and colours of each dial checked as numbers, and a smoke render into an image for the pixels.

#include "lw/core/base/errors.h"
#include "lw/qt/render/abstract_timer_renderer.h"
#include "lw/qt/render/classic_timer_renderer.h"
#include "lw/qt/render/minimal_timer_renderer.h"

#include "tests/support/test_support.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace lw;
using namespace lw::test;

namespace {

const QColor BLACK(Qt::black);
const QColor WHITE(Qt::white);

/// A renderer that records what it is asked to paint.
class RecordingRenderer final : public AbstractTimerRenderer {
    Q_OBJECT

public:
    using AbstractTimerRenderer::AbstractTimerRenderer;
    // Records the rectangle and ends the painter, as paint() is expected to do for its caller.
    // Nothing is drawn.
    void paint(QPainter& painter, const QRect& rect) override {
        rects << rect;
        painter.end();
    }
    bool has_idle_display() const override { return false; }
    bool has_next_display() const override { return false; }
    QList<QRect> rects;
};

/// A widget that counts the paint events that reach its own handler.
class CountingWidget final : public QWidget {
public:
    // Counts the paint events that got past the event filter. It stays 0 as long as the renderer
    // consumes them.
    int own_paints = 0;

    /// A recording renderer installed on this widget as its host does it, the widget shown and
    /// its first paint forgotten.
    RecordingRenderer* shown_with_renderer() {
        resize(63, 63);
        auto* r = new RecordingRenderer(this, BLACK, WHITE);
        installEventFilter(r);
        show();
        // Waits for the window to be exposed, so that the first paint is over before the record is
        // cleared. Otherwise a late paint could add a rectangle in the middle of a test.
        if (!QTest::qWaitForWindowExposed(this))
            throw std::logic_error("the widget was never shown");
        r->rects.clear();
        return r;
    }

protected:
    void paintEvent(QPaintEvent*) override { ++own_paints; }
};

// The default tolerance suits expected values written with two or three decimals, such as 49.54.
// Checks of exact arithmetic pass 1e-9 instead.
bool near(double a, double b, double tolerance = 0.005) {
    return std::abs(a - b) <= tolerance;
}
// Compares each axis on its own, so the distance between two accepted points may be slightly above
// the tolerance.
bool near(const QPointF& a, const QPointF& b, double tolerance = 0.005) {
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance);
}
// Ends are compared in order: the same line drawn the other way round does not match.
bool near(const QLineF& a, const QLineF& b) {
    return near(a.p1(), b.p1()) && near(a.p2(), b.p2());
}
bool near(const QRectF& a, const QRectF& b) {
    return near(a.topLeft(), b.topLeft()) && near(a.width(), b.width()) &&
           near(a.height(), b.height());
}
QString text(const QPointF& p) {
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}
QString text(const QLineF& l) {
    return text(l.p1()) + QStringLiteral(" - ") + text(l.p2());
}
/// Clockwise from twelve o'clock, in degrees, of a hand.
double clock_angle(const QLineF& hand) {
    // dy is flipped because y grows downwards on the screen, and atan2 gets dx first so that 0
    // means straight up. A hand to the right has dx > 0 and dy = 0 and gives 90; one to the left
    // gives -90, which becomes 270.
    const double dx = hand.x2() - hand.x1();
    const double dy = hand.y1() - hand.y2();
    double degrees = std::atan2(dx, dy) * 180 / std::numbers::pi;
    return degrees < 0 ? degrees + 360 : degrees;
}

QImage blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined contents. Filled with transparency, an alpha of 0 later proves
    // that nothing was painted on a pixel.
    image.fill(Qt::transparent);
    return image;
}

/// Paints `renderer` (without widget) into a fresh image the way the tray icon does.
QImage render(AbstractTimerRenderer& renderer, int size) {
    // The image is declared before its painter, so the painter is destroyed first, even when the
    // check below throws.
    QImage image = blank(size);
    QPainter painter(&image);
    const QRect rect(0, 0, size, size);
    renderer.repaint(&painter, &rect);
    if (painter.isActive())
        throw std::logic_error("the renderer left the painter active");
    return image;
}

using RendererFactory = std::function<std::unique_ptr<AbstractTimerRenderer>(bool small)>;

} // namespace

// Lets the factory travel through a QVariant, which QTest::addColumn and QFETCH need. The macro
// has to stand outside of any namespace.
Q_DECLARE_METATYPE(RendererFactory)

class TestTimerRenderers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- The base ---

    void a_fresh_renderer_is_idle_without_values() {
        RecordingRenderer r(nullptr, BLACK, WHITE);
        QCOMPARE(r.get_mode(), "idle");
        QCOMPARE(r.my_value(), 0.0);
        QCOMPARE(r.my_max(), 0.0);
        // The team values are empty optionals here, which is different from a value of 0.
        QVERIFY(!r.team_value() && !r.team_max());
    }

    void missing_colors_are_refused_data() {
        QTest::addColumn<std::optional<QColor>>("bg");
        QTest::addColumn<std::optional<QColor>>("fg");
        QTest::newRow("no background") << std::optional<QColor>() << std::optional<QColor>(WHITE);
        QTest::newRow("no foreground") << std::optional<QColor>(BLACK) << std::optional<QColor>();
        QTest::newRow("neither") << std::optional<QColor>() << std::optional<QColor>();
    }
    void missing_colors_are_refused() {
        QFETCH(std::optional<QColor>, bg);
        QFETCH(std::optional<QColor>, fg);
        QWidget widget;
        try {
            MinimalTimerRenderer r(&widget, bg, fg);
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), "Renderer needs to know the colors");
        }
        // A constructor that throws must not leave a half-made renderer behind as a child of the
        // widget.
        QVERIFY(widget.children().isEmpty());
    }

    void values_and_reset_wait_for_a_repaint_but_colors_repaint_at_once() {
        CountingWidget widget;
        RecordingRenderer* r = widget.shown_with_renderer();

        r->set_values(10, 20, std::nullopt, std::nullopt, "working");
        QCOMPARE(r->get_mode(), "working");
        QCOMPARE(r->my_value(), 10.0);
        QCOMPARE(r->my_max(), 20.0);
        r->reset();
        QCOMPARE(r->get_mode(), "idle");
        // Neither set_values() nor reset() paints by itself, so a caller can change several values
        // and then ask for one repaint.
        QVERIFY(r->rects.isEmpty());

        r->set_colors(WHITE, BLACK);
        // The paint has already happened when set_colors() returns; no event loop ran in between.
        // The rectangle is the whole widget, since it has no margins here.
        QCOMPARE(r->rects, QList<QRect>{QRect(0, 0, 63, 63)});
        QCOMPARE(r->bg_color(), WHITE);
        QCOMPARE(widget.own_paints, 0); // the renderer consumed the paint event
    }

    void the_filter_paints_its_own_widget_only_on_paint_events() {
        CountingWidget widget;
        // Four different margins (left 2, top 3, right 4, bottom 5), so that a mix-up of sides
        // would show. The area left to paint starts at (2, 3) and measures 63 - 2 - 4 = 57 by 63 -
        // 3 - 5 = 55.
        widget.setContentsMargins(2, 3, 4, 5);
        RecordingRenderer* r = widget.shown_with_renderer();
        QWidget other;
        QEvent show(QEvent::Show);
        QPaintEvent paint(QRect(0, 0, 63, 63));
        // Both conditions are tried separately: the right widget with another event, then a paint
        // event of another widget. Returning false lets the event go on to its receiver.
        QVERIFY(!r->eventFilter(&widget, &show));
        QVERIFY(!r->eventFilter(&other, &paint));
        QVERIFY(r->rects.isEmpty());

        widget.repaint();
        QCOMPARE(r->rects, QList<QRect>{QRect(2, 3, 57, 55)});
        QCOMPARE(widget.own_paints, 0);
    }

    void a_renderer_with_a_widget_repaints_the_widget_and_leaves_the_callers_painter() {
        CountingWidget widget;
        RecordingRenderer* r = widget.shown_with_renderer();
        QImage image = blank(10);
        QPainter painter(&image);
        const QRect rect(0, 0, 10, 10);
        r->repaint(&painter, &rect);
        // The recording paint() ends the painter it is given. The caller's painter is still
        // active, so the renderer used one of its own on the widget, which the recorded 63 by 63
        // rectangle confirms.
        QVERIFY(painter.isActive());
        QCOMPARE(r->rects, QList<QRect>{QRect(0, 0, 63, 63)});
    }

    void a_renderer_without_a_widget_logs_every_filtered_event_and_lets_it_pass() {
        RecordingRenderer r(nullptr, BLACK, WHITE);
        QWidget other;
        QPaintEvent paint(QRect(0, 0, 5, 5));
        LogCapture logs;
        // Without a widget there is nothing to compare the receiver with. The event passes and one
        // error is logged, which names the event and the renderer's class.
        QVERIFY(!r.eventFilter(&other, &paint));
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY(logs.lines()[0].startsWith(
            "ERROR lw.qt.render.abstract_timer_renderer: Cannot filter events like QPaintEvent"));
        QVERIFY(logs.lines()[0].endsWith(" on a RecordingRenderer"));
        QVERIFY(r.rects.isEmpty());
        r.repaint(); // no painter: nothing to paint on
        QVERIFY(r.rects.isEmpty());
    }

    void rotate_point_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<double>("phi");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("no turn") << QPointF(7, 3) << QPointF(1, 2) << 0.0 << QPointF(7, 3);
        // The angle is in radians and turns clockwise on the screen, because y grows downwards.
        // The offset (5, 0) becomes (0, 5) after a quarter turn, giving (10, 25).
        QTest::newRow("right of the centre, a quarter turn: below it")
            << QPointF(15, 20) << QPointF(10, 20) << std::numbers::pi / 2 << QPointF(10, 25);
        // Half a turn negates the offset: (2, 3) becomes (-2, -3), so (10, 20) leads to (8, 17).
        QTest::newRow("a half turn")
            << QPointF(12, 23) << QPointF(10, 20) << std::numbers::pi << QPointF(8, 17);
    }
    void rotate_point() {
        QFETCH(QPointF, point);
        QFETCH(QPointF, center);
        QFETCH(double, phi);
        QFETCH(QPointF, expected);
        // The namespace has to be written out, since this test method has the same name and hides
        // the free function.
        const QPointF got = lw::rotate_point(point.x(), point.y(), center.x(), center.y(), phi);
        QVERIFY2(near(got, expected, 1e-9), qPrintable(text(got)));
    }

    void every_paint_ends_the_painter_data() {
        QTest::addColumn<RendererFactory>("make");
        QTest::addColumn<QString>("mode");
        const RendererFactory minimal = [](bool small) {
            return std::make_unique<MinimalTimerRenderer>(nullptr, BLACK, WHITE, false, small);
        };
        const RendererFactory classic = [](bool small) {
            return std::make_unique<ClassicTimerRenderer>(nullptr, BLACK, WHITE, false, small);
        };
        // The list ends with a mode that is no known name. Whatever the string is, paint() must
        // end the painter, even on a path that draws nothing.
        for (const char* mode : {"idle", "working", "resting", "long-resting", "tracking", "ready",
                                 "undefined", "nonsense"}) {
            QTest::newRow(qPrintable(QStringLiteral("minimal ") + mode))
                << minimal << QString(mode);
            QTest::newRow(qPrintable(QStringLiteral("classic ") + mode))
                << classic << QString(mode);
        }
    }
    void every_paint_ends_the_painter() {
        QFETCH(RendererFactory, make);
        QFETCH(QString, mode);
        // Both sizes are tried for the classic dial's sake, where small leaves out the hole and so
        // takes another path.
        for (bool small : {false, true}) {
            auto r = make(small);
            r->set_values(600, 1500, std::nullopt, std::nullopt, mode);
            render(*r, 48); // throws when the painter stays active
        }
    }

    // --- The minimal dial ---

    void minimal_geometry_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("th");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("hand_length");
        QTest::addColumn<QPoint>("center");
        // The rows fit th = size / 10, radius = 0.4 * size and a hand 2 pixels shorter than the
        // radius. QRect::center() of 63 pixels is 31; the dial sits th / 2 lower, at 31 + 3.15 =
        // 34.15, which is cut to 34.
        QTest::newRow("focus pane, 63") << 63 << 6.3 << 25.2 << 23.2 << QPoint(31, 34);
        // 127 + 12.8 = 139.8 is truncated, not rounded.
        QTest::newRow("rest screen, 256") << 256 << 25.6 << 102.4 << 100.4 << QPoint(127, 139);
        QTest::newRow("tray pixmap, 48") << 48 << 4.8 << 19.2 << 17.2 << QPoint(23, 25);
    }
    void minimal_geometry() {
        QFETCH(int, size);
        QFETCH(double, th);
        QFETCH(double, radius);
        QFETCH(double, hand_length);
        QFETCH(QPoint, center);
        const auto g = MinimalTimerRenderer::geometry(QRect(0, 0, size, size));
        QVERIFY(near(g.th, th, 1e-9));
        QVERIFY(near(g.shift, th / 2, 1e-9));
        QVERIFY(near(g.radius, radius, 1e-9));
        QVERIFY(near(g.hand_length, hand_length, 1e-9));
        QCOMPARE(g.center, center);
    }

    // Pins the derived outline for the centre (31, 34). The button bar moves 8.77 both right and
    // down, so it leans at 45 degrees on the upper right.
    void minimal_outline_of_the_focus_pane_dial() {
        const auto g = MinimalTimerRenderer::geometry(QRect(0, 0, 63, 63));
        QVERIFY2(near(g.crown_bar, QLineF(24.8, 1.575, 37.2, 1.575)),
                 qPrintable(text(g.crown_bar)));
        QVERIFY2(near(g.crown_stem, QLineF(31, 2.575, 31, 6.3)), qPrintable(text(g.crown_stem)));
        QVERIFY2(near(g.button_bar, QLineF(49.54, 6.69, 58.31, 15.46)),
                 qPrintable(text(g.button_bar)));
        QCOMPARE(g.ready_triangle.size(), 3);
        // The triangle points right and is symmetric about y = 34: its corners lie 15.4512 above
        // and below, and its tip is 15.4512 to the right of x = 31. The expected values have four
        // decimals, hence the 1e-4.
        QVERIFY(near(g.ready_triangle[0], QPointF(24.8, 18.5488), 1e-4));
        QVERIFY(near(g.ready_triangle[1], QPointF(46.4512, 34), 1e-4));
        QVERIFY(near(g.ready_triangle[2], QPointF(24.8, 49.4512), 1e-4));
    }

    void minimal_share_hand_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("max");
        QTest::addColumn<QPointF>("tip");
        // Centre (31, 34), hand 23.2 long.
        QTest::newRow("all left: twelve o'clock") << 1500.0 << 1500.0 << QPointF(31, 10.8);
        // The angle is the remaining share of a full turn, clockwise from the top: 1125 / 1500 is
        // 270 degrees, so the tip is at 31 - 23.2 = 7.8. As the time runs out the hand moves back,
        // counter-clockwise, towards twelve.
        QTest::newRow("three quarters left: nine o'clock") << 1125.0 << 1500.0 << QPointF(7.8, 34);
        QTest::newRow("a quarter left: three o'clock") << 375.0 << 1500.0 << QPointF(54.2, 34);
        // With a maximum of 0 there is no share to compute. The hand shrinks to the centre point
        // instead of taking a direction from a division by zero.
        QTest::newRow("no maximum: zero length") << 300.0 << 0.0 << QPointF(31, 34);
    }
    void minimal_share_hand() {
        QFETCH(double, value);
        QFETCH(double, max);
        QFETCH(QPointF, tip);
        const auto g = MinimalTimerRenderer::geometry(QRect(0, 0, 63, 63));
        const QLineF hand = MinimalTimerRenderer::share_hand(g, value, max);
        QCOMPARE(hand.p1(), QPointF(31, 34));
        QVERIFY2(near(hand.p2(), tip, 1e-9), qPrintable(text(hand)));
    }

    void minimal_clock_hands_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("second_hand");
        QTest::addColumn<double>("minute_hand");
        QTest::addColumn<double>("hour_hand");
        // 5 seconds are 30 degrees. The minute hand moves on with the seconds: 125 s of 3600 are
        // 12.5 degrees. The hour hand covers twelve hours per turn: 3725 / 43200 * 360 = 31.04.
        QTest::newRow("1 h 2 min 5 s") << 3725.0 << 30.0 << 12.5 << 31.04;
        QTest::newRow("zero") << 0.0 << 0.0 << 0.0 << 0.0;
        // 46800 seconds are 13 hours, one more than a full turn of the hour hand, so it stands at
        // 30 degrees.
        QTest::newRow("13 h wraps to 1 h") << 46800.0 << 0.0 << 0.0 << 30.0;
    }
    void minimal_clock_hands() {
        QFETCH(double, seconds);
        QFETCH(double, second_hand);
        QFETCH(double, minute_hand);
        QFETCH(double, hour_hand);
        const auto g = MinimalTimerRenderer::geometry(QRect(0, 0, 63, 63));
        const auto hands = MinimalTimerRenderer::clock_hands(g, seconds);
        // The hands come in the order second, minute, hour. Their lengths are the full hand, three
        // quarters of it and half of it: 23.2, 17.4 and 11.6.
        QVERIFY(near(clock_angle(hands[0]), second_hand, 0.01));
        QVERIFY(near(clock_angle(hands[1]), minute_hand, 0.01));
        QVERIFY(near(clock_angle(hands[2]), hour_hand, 0.01));
        QVERIFY(near(hands[0].length(), 23.2, 1e-9));
        QVERIFY(near(hands[1].length(), 17.4, 1e-9));
        QVERIFY(near(hands[2].length(), 11.6, 1e-9));
    }

    void minimal_colors_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("background");
        QTest::addColumn<bool>("thin");
        QTest::addColumn<QString>("dial");
        // The colour for what comes next depends on the background alone, unless the dial is thin:
        // the mode is no argument of next_color().
        QTest::addColumn<QString>("next");
        QTest::newRow("working, dark") << "working" << 0 << false << "#e06666"
                                       << "#00e000";
        QTest::newRow("working, light") << "working" << 255 << false << "#cc0000"
                                        << "#006400";
        QTest::newRow("tracking, dark") << "tracking" << 0 << false << "#e06666"
                                        << "#00e000";
        QTest::newRow("resting, dark") << "resting" << 0 << false << "#6d9eeb"
                                       << "#00e000";
        QTest::newRow("long-resting, light") << "long-resting" << 255 << false << "#3c78d8"
                                             << "#006400";
        QTest::newRow("ready, dark") << "ready" << 0 << false << "#00e000"
                                     << "#00e000";
        QTest::newRow("ready, light") << "ready" << 255 << false << "#006400"
                                      << "#006400";
        QTest::newRow("idle, dark") << "idle" << 0 << false << "#ffffff"
                                    << "#00e000";
        QTest::newRow("idle, light") << "idle" << 255 << false << "#000000"
                                     << "#006400";
        // These two rows fix the border between dark and light: 127 still gets the bright colours
        // and 128 the darker ones.
        QTest::newRow("background 127 is dark") << "idle" << 127 << false << "#ffffff"
                                                << "#00e000";
        QTest::newRow("background 128 is light") << "idle" << 128 << false << "#000000"
                                                 << "#006400";
        // A thin dial takes the foreground for both colours, and the mode and the background no
        // longer count.
        QTest::newRow("thin: the foreground") << "working" << 0 << true << "#123456"
                                              << "#123456";
    }
    void minimal_colors() {
        QFETCH(QString, mode);
        QFETCH(int, background);
        QFETCH(bool, thin);
        QFETCH(QString, dial);
        QFETCH(QString, next);
        // Only the red component varies; green and blue are 0. The rows for a light background are
        // therefore a pure red and not a white.
        const QColor bg(background, 0, 0);
        const QColor fg("#123456");
        QCOMPARE(MinimalTimerRenderer::dial_color(mode, bg, fg, thin).name(), dial);
        QCOMPARE(MinimalTimerRenderer::next_color(bg, fg, thin).name(), next);
    }

    void minimal_has_both_displays() {
        MinimalTimerRenderer r(nullptr, BLACK, WHITE);
        QVERIFY(r.has_idle_display());
        QVERIFY(r.has_next_display());
    }

    void minimal_smoke_render() {
        MinimalTimerRenderer tray(nullptr, BLACK, WHITE, false, true);
        tray.set_values(0, 1, std::nullopt, std::nullopt, "ready");
        QImage image = render(tray, 63);
        // The sampled pixels follow from the geometry for 63: the triangle spans x from 24.8 to
        // 46.45 around y = 34, and the ring passes below the centre at 34 + 25.2 = 59.2.
        QCOMPARE(image.pixelColor(30, 34).name(), "#00e000"); // inside the triangle
        QCOMPARE(image.pixelColor(31, 59).name(), "#00e000"); // the ring, below the centre
        QCOMPARE(image.pixelColor(2, 60).alpha(), 0);         // outside the dial

        MinimalTimerRenderer thin(nullptr, BLACK, QColor("#123456"), true);
        image = render(thin, 63); // idle: the upright hand
        // The upright hand runs from y = 34 up to 10.8, so row 22 is on it and row 46 below the
        // centre must be empty.
        QCOMPARE(image.pixelColor(31, 22).name(), "#123456");
        QCOMPARE(image.pixelColor(31, 46).alpha(), 0); // nothing below the centre
        QCOMPARE(image.pixelColor(31, 59).name(), "#123456");

        // 750 of 1500 is half a turn, so the hand now points down to 34 + 23.2 = 57.2. The two
        // sampled pixels swap their roles, which tells the hand from the rest of the drawing.
        thin.set_values(750, 1500, std::nullopt, std::nullopt, "working"); // half: downwards
        image = render(thin, 63);
        QCOMPARE(image.pixelColor(31, 46).name(), "#123456");
        QCOMPARE(image.pixelColor(31, 22).alpha(), 0);
    }

    // --- The classic dial ---

    void classic_geometry_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("small");
        QTest::addColumn<QRectF>("my_rect");
        QTest::addColumn<double>("my_width");
        QTest::addColumn<QRectF>("hole_rect");
        // The rows fit a margin of 5 percent (3.15), an outer square of 90 percent (56.7) and a
        // ring 0.3 of that wide (17.01). The hole starts at 3.15 + 17.01 = 20.16 and measures 56.7
        // - 2 * 17.01 = 22.68.
        QTest::newRow("63, with a hole") << 63 << false << QRectF(3.15, 3.15, 56.7, 56.7) << 17.01
                                         << QRectF(20.16, 20.16, 22.68, 22.68);
        QTest::newRow("256, with a hole") << 256 << false << QRectF(12.8, 12.8, 230.4, 230.4)
                                          << 69.12 << QRectF(81.92, 81.92, 92.16, 92.16);
        // Small drops the hole but still reports the ring's width, 0.3 * 43.2 = 12.96. The empty
        // rectangle in this row is not compared.
        QTest::newRow("48, small: no hole")
            << 48 << true << QRectF(2.4, 2.4, 43.2, 43.2) << 12.96 << QRectF();
    }
    void classic_geometry() {
        QFETCH(int, size);
        QFETCH(bool, small);
        QFETCH(QRectF, my_rect);
        QFETCH(double, my_width);
        QFETCH(QRectF, hole_rect);
        const auto g = ClassicTimerRenderer::geometry(QRect(0, 0, size, size), small);
        QVERIFY(near(g.my_rect, my_rect));
        QVERIFY(near(g.my_width, my_width));
        QVERIFY(near(g.my_height, my_width));
        QCOMPARE(g.hole_rect.has_value(), !small);
        if (g.hole_rect)
            QVERIFY(near(*g.hole_rect, hole_rect));
    }

    void classic_rim_dots() {
        const auto points = ClassicTimerRenderer::points(QRectF(3.15, 3.15, 56.7, 56.7));
        QCOMPARE(points.size(), 12);
        // All dots lie on the circle inscribed in the rectangle, with the centre 3.15 + 28.35 =
        // 31.5 and the radius 28.35.
        for (const QPointF& p : points)
            QVERIFY(near(QLineF(QPointF(31.5, 31.5), p).length(), 28.35));
        QVERIFY(near(points[0], QPointF(31.5, 59.85))); // straight below the centre
        // Dot 0 is at the bottom and dot 3 at the right, so the dots run counter-clockwise on the
        // screen.
        QVERIFY(near(points[3], QPointF(59.85, 31.5))); // a quarter on: to the right
        const auto small = ClassicTimerRenderer::points(QRectF(2.4, 2.4, 43.2, 43.2));
        QVERIFY(near(small[0], QPointF(24, 45.6)));
    }

    // Start and span are in the units of QPainter's pies: sixteenths of a degree, counted
    // counter-clockwise from three o'clock, with 5760 for a full circle. The hue goes from 120,
    // green, down to 0, red.
    void classic_sector_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("max");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("span");
        // Half left gives a span of 2880 and a hue of 60. The sector starts at 7200 - 2880 = 4320,
        // which is six o'clock, and runs counter-clockwise to 7200, which is twelve, so it covers
        // the right half.
        QTest::newRow("working, half left")
            << "working" << 750.0 << 1500.0 << true << 60 << 4320 << 2880;
        QTest::newRow("resting, all left")
            << "resting" << 300.0 << 300.0 << true << 120 << 1440 << 5760;
        // Start and span are cut separately: 5760 / 1500 = 3.84 becomes 3, while 7200 - 3.84 =
        // 7196.16 becomes 7196. Their sum may thus miss 7200 by one.
        QTest::newRow("working, 1 s left") << "working" << 1.0 << 1500.0 << true << 0 << 7196 << 3;
        QTest::newRow("working, nothing left")
            << "working" << 0.0 << 1500.0 << true << 0 << 7200 << 0;
        // Without a positive maximum, working and resting give no sector at all, unlike "nothing
        // left" above, which gives one with a span of 0.
        QTest::newRow("working, no maximum") << "working" << 10.0 << 0.0 << false << 0 << 0 << 0;
        QTest::newRow("resting, negative maximum")
            << "resting" << 10.0 << -1.0 << false << 0 << 0 << 0;
        // Tracking needs no maximum. It shows the time passed within the current hour, so of 5400
        // seconds 1800 count, which is half a circle.
        QTest::newRow("tracking, 1 h 30 min")
            << "tracking" << 5400.0 << 0.0 << true << 60 << 4320 << 2880;
        // At the full hour the sector starts over: the span falls to 0 and the hue jumps back to
        // 120. One second earlier the circle was almost full and the hue 0.
        QTest::newRow("tracking, a full hour")
            << "tracking" << 3600.0 << 0.0 << true << 120 << 7200 << 0;
        QTest::newRow("tracking, a second short of the hour")
            << "tracking" << 3599.0 << 0.0 << true << 0 << 1441 << 5758;
        // A long rest is counted like tracking: 30 of 3600 seconds are a span of 48, and the hue
        // 120 * (1 - 30 / 3600) = 119 after cutting.
        QTest::newRow("long-resting, 30 s")
            << "long-resting" << 30.0 << 0.0 << true << 119 << 7152 << 48;
        // The share is 2, so everything doubles: hue 240, span 11520 and a start of 7200 - 11520 =
        // -4320. Callers get these numbers as they are.
        QTest::newRow("above the maximum: unclamped")
            << "working" << 3000.0 << 1500.0 << true << 240 << -4320 << 11520;
    }
    void classic_sector() {
        QFETCH(QString, mode);
        QFETCH(double, value);
        QFETCH(double, max);
        QFETCH(bool, drawn);
        QFETCH(int, hue);
        QFETCH(int, start);
        QFETCH(int, span);
        const auto s = ClassicTimerRenderer::sector_for(mode, value, max);
        QCOMPARE(s.has_value(), drawn);
        // With no sector there is nothing to read, so the remaining columns of such rows have no
        // meaning.
        if (!s)
            return;
        QCOMPARE(s->hue, hue);
        QCOMPARE(s->start, start);
        QCOMPARE(s->span, span);
    }

    // Called directly, sector() accepts a maximum of 0 and divides by 1 instead, so 0.5 is half a
    // circle. For working and resting, sector_for() returns nothing before it comes to that.
    void classic_sector_with_a_zero_maximum_counts_it_as_one() {
        const auto s = ClassicTimerRenderer::sector(0.5, 0);
        QCOMPARE(s.hue, 60);
        QCOMPARE(s.start, 4320);
        QCOMPARE(s.span, 2880);
    }

    // The answers must not depend on the mode. The minimal dial answers yes to both questions.
    void classic_has_no_idle_or_next_display() {
        ClassicTimerRenderer r(nullptr, BLACK, WHITE);
        for (const char* mode : {"idle", "ready", "working"}) {
            r.set_values(0, 1, std::nullopt, std::nullopt, mode);
            QVERIFY(!r.has_idle_display());
            QVERIFY(!r.has_next_display());
        }
    }

    void classic_smoke_render() {
        ClassicTimerRenderer dial(nullptr, BLACK, WHITE, true, false);
        QImage image = render(dial, 63); // idle: nothing at all
        // Checks all 63 by 63 pixels, because a thin line or a dot left over in idle could slip
        // past a few samples.
        for (int y = 0; y < 63; ++y)
            for (int x = 0; x < 63; ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);

        dial.set_values(750, 1500, std::nullopt, std::nullopt, "working");
        image = render(dial, 63); // the right half of the ring, yellow
        // The pixel is about 18.5 to the right of the centre, between the hole's radius of 11.34
        // and the outer 28.35. Half the time left means hue 60.
        QCOMPARE(image.pixelColor(50, 31).rgb(), QColor::fromHsl(60, 255, 128).rgb());
        QCOMPARE(image.pixelColor(12, 31).alpha(), 0);        // the left half is empty
        QCOMPARE(image.pixelColor(31, 31).alpha(), 0);        // the hole
        // The hole's lower edge is at 20.16 + 22.68 = 42.84, so its border, in the foreground
        // colour, covers row 43.
        QCOMPARE(image.pixelColor(31, 43).name(), "#ffffff"); // the hole's border, below

        ClassicTimerRenderer tray(nullptr, BLACK, WHITE, false, true);
        tray.set_values(1500, 1500, std::nullopt, std::nullopt, "resting");
        image = render(tray, 48); // a full green pie right to the centre
        // This pixel is about 7 from the centre (24, 24). A hole at this size would have a radius
        // of 21.6 - 12.96 = 8.64, so the green here shows that the small dial has none.
        QCOMPARE(image.pixelColor(30, 28).rgb(), QColor::fromHsl(120, 255, 128).rgb());
        // To the left of the centre, which a half-filled sector would leave empty.
        QCOMPARE(image.pixelColor(14, 30).rgb(), QColor::fromHsl(120, 255, 128).rgb());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    // Compares whole images, so a single differing pixel fails. Mode, value and maximum are the
    // same in both; one dial is also small and has team values.
    void team_values_and_small_change_nothing_in_the_minimal_dial() {
        MinimalTimerRenderer plain(nullptr, BLACK, WHITE);
        MinimalTimerRenderer other(nullptr, BLACK, WHITE, false, true);
        plain.set_values(600, 1500, std::nullopt, std::nullopt, "working");
        other.set_values(600, 1500, 5.0, 10.0, "working");
        QCOMPARE(render(plain, 63), render(other, 63));
    }

    // Both dials have the same size setting here, since small does change the classic dial by
    // leaving out its hole.
    void team_values_change_nothing_in_the_classic_dial() {
        ClassicTimerRenderer plain(nullptr, BLACK, WHITE);
        ClassicTimerRenderer other(nullptr, BLACK, WHITE);
        plain.set_values(600, 1500, std::nullopt, std::nullopt, "working");
        other.set_values(600, 1500, 5.0, 10.0, "working");
        QCOMPARE(render(plain, 63), render(other, 63));
    }
};

QTEST_MAIN(TestTimerRenderers)
#include "tst_timer_renderers.moc"
