// The overlay bubble: its placement, window kind and rows, its auto-close timer and the ways it
// closes; the show functions and their two slots (the tour's bubble and the hint); the
// step-by-step driver with its Back link.

#include "lw/qt/adapters/info_overlay.h"
#include "lw/qt/adapters/info_overlay_content.h"
#include "lw/qt/adapters/prompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QtTest>

using namespace lw;

// Checks the overlay bubbles at three levels: a bubble built directly, the show functions that put
// bubbles into the tour slot or the hint slot, and the driver that chains tour steps through their
// closing. init() makes a new parent window for each test and cleanup() deletes it together with
// the bubbles it owns, which matters because the slots and the installed hint function outlive a
// single test. A closed bubble is hidden but not deleted, so the tests tell bubbles apart by
// visibility and by slot, not by existence. Timeouts, moves and link clicks are mostly delivered
// by hand, so few checks depend on real time.
Q_DECLARE_METATYPE(lw::OverlayArrow)

namespace {

/// One timeout of the bubble's auto-close timer, as the event loop would deliver it.
void time_out(const InfoOverlay& bubble) {
    // The event must carry the timer's own id, since QTimer ignores a timer event with another id.
    // Delivery is synchronous: the bubble has handled the timeout by the time sendEvent() returns,
    // without waiting out the seconds.
    QTimerEvent event(bubble.timer()->timerId());
    QCoreApplication::sendEvent(bubble.timer(), &event);
}

// Closed bubbles stay among the parent's children, so counting the children would count them too;
// the visibility check leaves those on screen.
QList<InfoOverlay*> shown_bubbles(const QWidget& parent) {
    QList<InfoOverlay*> shown;
    for (InfoOverlay* bubble : parent.findChildren<InfoOverlay*>())
        if (bubble->isVisible())
            shown << bubble;
    return shown;
}

/// The widgets of the bubble's layout, top to bottom, by kind: "arrow", "content".
QStringList rows_of(const InfoOverlay& bubble) {
    QStringList rows;
    for (int i = 0; i < bubble.layout()->count(); ++i) {
        // An item that is a nested layout or a spacer has no widget; both casts then give null and
        // the row is reported as "?", which makes a comparison fail instead of crashing.
        QWidget* w = bubble.layout()->itemAt(i)->widget();
        rows << (qobject_cast<InfoOverlayContent*>(w) ? QStringLiteral("content")
                 : qobject_cast<QLabel*>(w)           ? QStringLiteral("arrow")
                                                      : QStringLiteral("?"));
    }
    return rows;
}

// Gives null when the bubble has no content widget. The callers use the result without a check, so
// they rely on the constructor having built it.
InfoOverlayContent* content_of(const InfoOverlay& bubble) {
    return bubble.findChild<InfoOverlayContent*>();
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and once
// per row where a slot of the same name ending in _data exists. Tests that put a bubble on the
// stack give it this parent all the same: the bubble leaves the parent's children when the test
// returns, before cleanup() deletes the parent, so it is not deleted twice.
class TestInfoOverlay : public QObject {
    Q_OBJECT

    QWidget* parent = nullptr;

private Q_SLOTS:
    void init() {
        parent = new QWidget;
        // The move test names this position and size as the old ones in the events it sends, so
        // change them together.
        parent->setGeometry(100, 100, 400, 300);
        parent->show();
    }
    void cleanup() {
        // Also deletes the bubbles the show functions made as children of the window. A null
        // parent is accepted, which a test that deletes the window itself relies on.
        delete parent;
        // An empty function brings the built-in hint bubble back. Without this, a function
        // installed by one test, with its references to that test's locals, would still be called
        // in the next.
        set_info_overlay({});
    }

    // The style template addresses both classes by their bare names.
    void the_classes_carry_the_names_the_style_sheet_addresses() {
        // className() includes the namespace, so this holds only while the classes stand outside
        // lw. Moved into it, the name would read "lw::InfoOverlay" and a plain type selector would
        // no longer match.
        QCOMPARE(QString::fromLatin1(InfoOverlay::staticMetaObject.className()),
                 QStringLiteral("InfoOverlay"));
        QCOMPARE(QString::fromLatin1(InfoOverlayContent::staticMetaObject.className()),
                 QStringLiteral("InfoOverlayContent"));
    }

    void placement_follows_the_arrow_data() {
        QTest::addColumn<QSize>("size");
        // A test column of a type of our own needs that type known to Qt's meta-type system, which
        // is what the declaration at the top of the file provides.
        QTest::addColumn<OverlayArrow>("arrow");
        QTest::addColumn<QPoint>("top_left");
        const QSize size(301, 80);
        // The rows share the point (500, 300). Half of 301 is 150.5, which goes to the even 150,
        // so x is 500 - 150 = 350. The arrow changes y alone: 300 for up, 300 - 80 = 220 for down,
        // 300 - 40 = 260 for none.
        QTest::newRow("up: top edge on the point") << size << OverlayArrow::Up << QPoint(350, 300);
        QTest::newRow("down: bottom edge on the point")
            << size << OverlayArrow::Down << QPoint(350, 220);
        QTest::newRow("none: centred") << size << OverlayArrow::None << QPoint(350, 260);
        // Half of 303 is 151.5, which goes to the even 152, so x is 500 - 152 = 348. Together with
        // the 301 row this rules out both plain truncation, which would give 349 here, and
        // rounding halves up, which would give 349 there.
        QTest::newRow("303 wide: the half goes to the even 152")
            << QSize(303, 80) << OverlayArrow::Up << QPoint(348, 300);
        QTest::newRow("81 high, centred: 40.5 goes to 40")
            << QSize(301, 81) << OverlayArrow::None << QPoint(350, 260);
    }
    void placement_follows_the_arrow() {
        QFETCH(QSize, size);
        QFETCH(OverlayArrow, arrow);
        QFETCH(QPoint, top_left);
        QCOMPARE(overlay_top_left(QPoint(500, 300), size, arrow), top_left);
    }

    // The window kind, the background attributes and where the arrow row lies, for each arrow;
    // the bubble is placed by its size after layout, arrow row included.
    void the_window_follows_the_arrow_data() {
        QTest::addColumn<OverlayArrow>("arrow");
        QTest::addColumn<bool>("styled");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<QStringList>("rows");
        // Without an arrow the bubble is a plain box that paints its styled background. With one,
        // the window has to be translucent, or the row beside the triangle would be filled as
        // well.
        QTest::newRow("none") << OverlayArrow::None << true << false << QStringList{"content"};
        QTest::newRow("up") << OverlayArrow::Up << false << true << QStringList{"arrow", "content"};
        QTest::newRow("down") << OverlayArrow::Down << false << true
                              << QStringList{"content", "arrow"};
    }
    void the_window_follows_the_arrow() {
        QFETCH(OverlayArrow, arrow);
        QFETCH(bool, styled);
        QFETCH(bool, translucent);
        QFETCH(QStringList, rows);
        // After the parent, text and point the arguments run: icon, seconds until auto-close, font
        // scale, fixed width, on_close, on_prev, on_skip, arrow and whether this is the last step.
        // The three callbacks can share a type, so swapping two of them would still compile.
        InfoOverlay bubble(parent, QStringLiteral("Hello"), QPoint(500, 300), std::nullopt, 0, 0.8,
                           std::nullopt, {}, {}, {}, arrow);
        QCOMPARE(bubble.windowFlags(), Qt::ToolTip | Qt::FramelessWindowHint);
        QVERIFY(bubble.isWindow());
        QCOMPARE(bubble.parentWidget(), parent);
        // The constructor lays the bubble out and places it but does not show it, so size and
        // position can be checked here without a window on screen.
        QVERIFY(!bubble.isVisible());
        QCOMPARE(bubble.testAttribute(Qt::WA_StyledBackground), styled);
        QCOMPARE(bubble.testAttribute(Qt::WA_TranslucentBackground), translucent);
        QCOMPARE(rows_of(bubble), rows);
        // Direct children only: the text label sits inside the content widget and would fail these
        // checks. Without an arrow there is no such label and the loop does not run.
        for (QLabel* label : bubble.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            // The triangle, drawn from its SVG, wider than high, in the middle of its row.
            const QSize arrow_size = label->pixmap().size();
            QVERIFY(arrow_size.width() > arrow_size.height() && arrow_size.height() > 10);
            QCOMPARE(label->alignment(), Qt::AlignCenter);
        }
        QCOMPARE(bubble.pos(), overlay_top_left(QPoint(500, 300), bubble.size(), arrow));
    }

    void a_fixed_width_is_kept() {
        InfoOverlay bubble(parent, QStringLiteral("A longer text that wraps at the given width."),
                           QPoint(0, 0), std::nullopt, 0, 1, 250);
        // The width holds straight after construction, before any show. The fixed policy keeps a
        // layout pass from widening the bubble to the length of its text.
        QCOMPARE(bubble.width(), 250);
        QCOMPARE(bubble.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }

    // What the content holds for the callbacks it is given, top to bottom.
    void the_content_holds_the_rows_it_is_given_data() {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("prev");
        QTest::addColumn<bool>("is_last");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("rows");
        // The row count is one for the text, plus one if there is a skip callback, plus one if
        // there is a Back callback: with both, 1 + 1 + 1 = 3. Being the last step adds no row; it
        // changes the button's caption. The spaces around the captions are part of the expected
        // text.
        QTest::newRow("a hint: the text alone") << false << false << false << QString() << 1;
        QTest::newRow("a tour step") << true << false << false << " Skip tutorial " << 2;
        QTest::newRow("the last step") << true << false << true << " Finish " << 2;
        QTest::newRow("skip row above the Back row")
            << true << true << false << " Skip tutorial " << 3;
        QTest::newRow("a Back link alone") << false << true << false << QString() << 2;
    }
    void the_content_holds_the_rows_it_is_given() {
        QFETCH(bool, skip);
        QFETCH(bool, prev);
        QFETCH(bool, is_last);
        QFETCH(QString, button);
        QFETCH(int, rows);
        const auto noop = [] {};
        // An empty std::function is what tells the bubble to leave a row out; a callback that does
        // nothing still gets its row. So the flags are turned into either noop or an empty
        // function.
        InfoOverlay bubble(parent, QStringLiteral("Text"), QPoint(0, 0), std::nullopt, 0, 1,
                           std::nullopt, {}, prev ? noop : std::function<void()>(),
                           skip ? noop : std::function<void()>(), OverlayArrow::None, is_last);
        InfoOverlayContent* content = content_of(bubble);
        QVERIFY(content->testAttribute(Qt::WA_StyledBackground));
        QVERIFY(content->objectName().isEmpty());
        auto* layout = qobject_cast<QVBoxLayout*>(content->layout());
        QCOMPARE(layout->contentsMargins(), QMargins(12, 12, 12, 12));
        QCOMPARE(layout->count(), rows);
        auto* text = content->findChild<QLabel*>(QStringLiteral("overlay_text"));
        QCOMPARE(text->text(), QStringLiteral("Text"));
        QVERIFY(text->wordWrap());
        auto* skip_button = content->findChild<QPushButton*>(QStringLiteral("skip_button"));
        QCOMPARE(skip_button != nullptr, skip);
        if (skip_button) {
            QCOMPARE(skip_button->text(), button);
            // Row 0 holds the text, so the skip button's row is always 1 when there is one. Index
            // 1 within the row means that the stretch before it pushes the button to the right.
            QCOMPARE(layout->itemAt(1)->layout()->indexOf(skip_button), 1); // after the stretch
        }
        auto* back = content->findChild<QLabel*>(QStringLiteral("prev_button"));
        QCOMPARE(back != nullptr, prev);
        if (back) {
            QCOMPARE(back->text(), QStringLiteral("&lt; <a href=\"#\">Back</a>"));
            QCOMPARE(back->textInteractionFlags(), Qt::TextBrowserInteraction);
            // The Back link is in the last row wherever that falls: row 2 below a skip button, row
            // 1 without one. Index 0 puts it at the left.
            QCOMPARE(layout->itemAt(rows - 1)->layout()->indexOf(back), 0);
        }
    }

    // With an icon the image stands first in the text's row, at its own size and top-aligned;
    // a path that names no image gives an empty label.
    void an_icon_stands_before_the_text_data() {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QSize>("size");
        QTest::newRow("the toolbar's") << ":/icons/info.png" << QSize(16, 16);
        QTest::newRow("the tour's, not in the bundle")
            << ":/icons/tutorial-info.png" << QSize(0, 0);
    }
    void an_icon_stands_before_the_text() {
        QFETCH(QString, icon);
        QFETCH(QSize, size);
        InfoOverlay bubble(parent, QStringLiteral("Text"), QPoint(0, 0), icon);
        // The first row is a layout of its own and not a widget, hence layout() on the item.
        QLayout* top = content_of(bubble)->layout()->itemAt(0)->layout();
        QCOMPARE(top->count(), 3); // icon, text, stretch
        auto* image = qobject_cast<QLabel*>(top->itemAt(0)->widget());
        QVERIFY(image && image->objectName().isEmpty());
        // An image that cannot be loaded leaves a null pixmap of size 0 by 0, but its label keeps
        // its place, so the text is still at index 1.
        QCOMPARE(image->pixmap().size(), size);
        QCOMPARE(image->alignment(), Qt::AlignTop);
        QCOMPARE(top->itemAt(1)->widget()->objectName(), QStringLiteral("overlay_text"));
    }

    void fonts_are_scaled_and_cut_data() {
        QTest::addColumn<QFont>("base");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("text_points");
        QTest::addColumn<int>("back_points");
        QFont ten;
        ten.setPointSize(10);
        QFont nine;
        nine.setPointSize(9);
        QFont pixels;
        pixels.setPixelSize(12);
        // In these rows the Back link is two points smaller than the text: 10 x 0.8 = 8 and 8 - 2
        // = 6. A fraction is dropped: 9 x 0.8 = 7.2 gives 7, and the link 5. A font set in pixels
        // reports a point size of -1, which must not be scaled.
        QTest::newRow("a hint: 10 at 0.8") << ten << 0.8 << 8 << 6;
        QTest::newRow("a tour step: 10 at 1") << ten << 1.0 << 10 << 8;
        QTest::newRow("9 at 0.8") << nine << 0.8 << 7 << 5;
        QTest::newRow("a pixel font keeps its size") << pixels << 0.8 << -1 << -1;
    }
    void fonts_are_scaled_and_cut() {
        QFETCH(QFont, base);
        QFETCH(double, scale);
        QFETCH(int, text_points);
        QFETCH(int, back_points);
        // Kept through the checks: a size the label does not set follows the application's.
        struct AppFont {
            // Members are initialised before the constructor's body runs, so this holds the font
            // from before the change. The destructor puts it back even when a failed check returns
            // early, which keeps the base font out of later tests.
            QFont previous = QApplication::font();
            explicit AppFont(const QFont& font) { QApplication::setFont(font); }
            ~AppFont() { QApplication::setFont(previous); }
        } app_font(base);
        // The callback in the on_prev place is needed for the Back label to exist; without it the
        // lookup below would return null and be dereferenced.
        InfoOverlay bubble(parent, QStringLiteral("Text"), QPoint(0, 0), std::nullopt, 0, scale,
                           std::nullopt, {}, [] {});
        const QFont text = bubble.findChild<QLabel*>(QStringLiteral("overlay_text"))->font();
        const QFont back = bubble.findChild<QLabel*>(QStringLiteral("prev_button"))->font();
        QCOMPARE(text.pointSize(), text_points);
        QCOMPARE(back.pointSize(), back_points);
        // With no point size to scale, both labels must keep the 12 pixels of the base font, the
        // Back link included.
        if (text_points < 0) {
            QCOMPARE(text.pixelSize(), 12);
            QCOMPARE(back.pixelSize(), 12);
        }
    }

    void the_timer_closes_the_bubble_once_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("interval");
        // The duration is in seconds and the timer's interval in milliseconds. An interval of -1
        // is the table's mark for a timer that must not run; it is not compared with the timer's
        // own value.
        QTest::newRow("default, 3 s") << 3 << 3000;
        QTest::newRow("the toolbar's hint, 5 s") << 5 << 5000;
        QTest::newRow("a tour step: none") << 0 << -1;
        QTest::newRow("below 0: none") << -1 << -1;
    }
    void the_timer_closes_the_bubble_once() {
        QFETCH(int, duration);
        QFETCH(int, interval);
        int closes = 0;
        InfoOverlay bubble(parent, QStringLiteral("Text"), QPoint(0, 0), std::nullopt, duration,
                           0.8, std::nullopt, [&closes] { ++closes; });
        bubble.show();
        QCOMPARE(bubble.timer()->isActive(), interval > 0);
        // Nothing more to check without a timer, and time_out() needs a running one for its id.
        if (interval < 0)
            return;
        QCOMPARE(bubble.timer()->interval(), interval);
        time_out(bubble);
        QVERIFY(!bubble.isVisible());
        // The close has to stop the timer; a repeating timeout would close the bubble again and
        // run on_close each time.
        QVERIFY(!bubble.timer()->isActive());
        QCOMPARE(closes, 1);
    }

    // Every close hides first, then runs on_close; a second close runs it again; the text stays.
    void closing_hides_then_calls_back_every_time() {
        QStringList seen;
        // Declared before the bubble is made because the callback reads it by reference. The
        // callback runs at a close, by which time the pointer is set; as a QPointer it would also
        // turn null if the bubble were deleted.
        QPointer<InfoOverlay> bubble;
        bubble = new InfoOverlay(parent, QStringLiteral("Text"), QPoint(0, 0), std::nullopt, 0, 0.8,
                                 std::nullopt,
                                 [&] { seen << (bubble->isVisible() ? "visible" : "hidden"); });
        bubble->show();
        // A click on the text reaches the bubble and closes it, with the right button too.
        QTest::mouseClick(bubble->findChild<QLabel*>(QStringLiteral("overlay_text")),
                          Qt::RightButton);
        QCOMPARE(seen, QStringList{"hidden"});
        bubble->close();
        // The second close finds the bubble hidden and still calls back, so an on_close must bear
        // being run more than once.
        QCOMPARE(seen, (QStringList{"hidden", "hidden"}));
        QVERIFY(bubble); // closed, not deleted
        QCOMPARE(bubble->get_text(), QStringLiteral("Text"));
    }

    void the_skip_button_skips_then_closes() {
        QStringList seen;
        QPointer<InfoOverlay> bubble;
        bubble = new InfoOverlay(
            parent, QStringLiteral("Text"), QPoint(0, 0), std::nullopt, 0, 1, std::nullopt,
            [&] { seen << (bubble->isVisible() ? "close, shown" : "close, hidden"); }, {},
            [&] { seen << (bubble->isVisible() ? "skip, shown" : "skip, hidden"); });
        bubble->show();
        bubble->findChild<QPushButton*>(QStringLiteral("skip_button"))->click();
        // on_skip runs while the bubble is still on screen, and the close with its on_close
        // follows. Both callbacks run for one click, so a caller has to expect the close after the
        // skip.
        QCOMPARE(seen, (QStringList{"skip, shown", "close, hidden"}));
    }

    // The bubble keeps its offset from its parent as the parent moves; a resize moves nothing,
    // and a closed bubble follows no more.
    void the_bubble_follows_its_parent_moves() {
        InfoOverlay bubble(parent, QStringLiteral("Text"), QPoint(500, 300), std::nullopt, 0);
        const QPoint start = bubble.pos();
        // The event gives the new position, then the old: a step of (130 - 100, 80 - 100) = (30,
        // -20). It is sent by hand and the parent itself stays put, so the bubble has to take the
        // step from the event. The bubble was never shown, so it follows from construction on.
        QMoveEvent moved(QPoint(130, 80), QPoint(100, 100));
        QCoreApplication::sendEvent(parent, &moved);
        QCOMPARE(bubble.pos(), start + QPoint(30, -20));
        QResizeEvent resized(QSize(50, 50), QSize(400, 300));
        QCoreApplication::sendEvent(parent, &resized);
        QCOMPARE(bubble.pos(), start + QPoint(30, -20));
        bubble.close();
        // The same event once more: a closed bubble that still added the step would now be at (60,
        // -40) from its start.
        QCoreApplication::sendEvent(parent, &moved);
        QCOMPARE(bubble.pos(), start + QPoint(30, -20));
    }

    void without_a_parent_it_closes_all_the_same() {
        int closes = 0;
        InfoOverlay bubble(nullptr, QStringLiteral("Text"), QPoint(0, 0), std::nullopt, 0, 0.8,
                           std::nullopt, [&closes] { ++closes; });
        // There is no window to follow or to stop following here, and the close must get by
        // without one.
        bubble.show();
        bubble.close();
        QVERIFY(!bubble.isVisible());
        QCOMPARE(closes, 1);
    }

    // The hint is a real bubble unless a test installs its own.
    void a_hint_is_a_bubble_without_arrow() {
        // The last argument given is the duration in seconds, checked below as 5000 ms on the
        // bubble's own timer.
        show_info_overlay(parent, QStringLiteral("You can re-enable toolbar"), QPoint(200, 200),
                          QStringLiteral(":/icons/info.png"), 5);
        InfoOverlay* hint = current_info_overlay();
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->parentWidget(), parent);
        QCOMPARE(hint->get_text(), QStringLiteral("You can re-enable toolbar"));
        QCOMPARE(rows_of(*hint), QStringList{"content"});
        QCOMPARE(hint->timer()->interval(), 5000);
        QCOMPARE(hint->pos(), overlay_top_left(QPoint(200, 200), hint->size(), OverlayArrow::None));
        // A hint goes into its own slot and leaves the tour's slot empty.
        QVERIFY(!current_tutorial_overlay());
        time_out(*hint);
        QVERIFY(!current_info_overlay());
    }

    void an_installed_bubble_gets_every_argument() {
        QStringList calls;
        bool closed = false;
        set_info_overlay([&](QWidget* p, const QString& text, QPoint at, const QString& icon,
                             int duration, std::function<void()> on_close) {
            // A failed check in here returns from the lambda alone. The list of calls then stays
            // empty, so the comparison after the call fails too.
            QCOMPARE(p, parent);
            calls << QStringLiteral("%1 at %2,%3 %4 %5s")
                         .arg(text)
                         .arg(at.x())
                         .arg(at.y())
                         .arg(icon)
                         .arg(duration);
            // Calling back is left to the installed function, which does so at once here; closed
            // is therefore true as soon as show_info_overlay() returns.
            on_close();
        });
        show_info_overlay(parent, QStringLiteral("Hello"), QPoint(3, 4),
                          QStringLiteral(":/icons/info.png"), 5, [&] { closed = true; });
        QCOMPARE(calls, QStringList{QStringLiteral("Hello at 3,4 :/icons/info.png 5s")});
        QVERIFY(closed);
        QVERIFY(parent->findChildren<InfoOverlay*>().isEmpty());
    }

    // Two hints both show; the older one closing on its timer leaves the newer one current.
    void an_older_hint_closing_leaves_the_newer_current() {
        show_info_overlay(parent, QStringLiteral("first"), QPoint(0, 0));
        InfoOverlay* first = current_info_overlay();
        show_info_overlay(parent, QStringLiteral("second"), QPoint(0, 0));
        InfoOverlay* second = current_info_overlay();
        // A hint does not replace an earlier one: both stay on screen, and the slot names the
        // newer.
        QCOMPARE(shown_bubbles(*parent).size(), 2);
        // Needs the default duration to start a timer. The close may empty the slot only if the
        // slot still holds the closing bubble, otherwise the second hint would be lost from it
        // while showing.
        time_out(*first);
        QCOMPARE(current_info_overlay(), second);
        QVERIFY(second->isVisible());
    }

    // The mend of the shared slot: a hint that closes while a tour bubble shows leaves the tour
    // bubble current, so the next step replaces it instead of showing beside it.
    void a_hint_never_displaces_the_tour_bubble() {
        QStringList closed;
        show_tutorial_overlay(parent, QStringLiteral("step 1"), QPoint(10, 10), "info",
                              [&] { closed << "step 1"; });
        InfoOverlay* step_1 = current_tutorial_overlay();
        show_info_overlay(parent, QStringLiteral("hint"), QPoint(50, 50));
        QCOMPARE(current_tutorial_overlay(), step_1);
        // If this close emptied or changed the tour slot, step 2 would not find step 1 to close,
        // and two tour bubbles would stand side by side.
        time_out(*current_info_overlay());
        QCOMPARE(current_tutorial_overlay(), step_1);
        show_tutorial_overlay(parent, QStringLiteral("step 2"), QPoint(10, 10), "info",
                              [&] { closed << "step 2"; });
        QCOMPARE(closed, QStringList{"step 1"});
        const QList<InfoOverlay*> shown = shown_bubbles(*parent);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->get_text(), QStringLiteral("step 2"));
    }

    void a_tour_bubble_closes_a_showing_hint() {
        show_info_overlay(parent, QStringLiteral("hint"), QPoint(50, 50));
        QPointer<InfoOverlay> hint = current_info_overlay();
        // The rule is one-sided: a tour bubble closes a showing hint, while a hint leaves the tour
        // bubble alone.
        show_tutorial_overlay(parent, QStringLiteral("step 1"), QPoint(10, 10), "info");
        QVERIFY(!hint->isVisible());
        QVERIFY(!current_info_overlay());
        QCOMPARE(shown_bubbles(*parent).size(), 1);
    }

    // A bubble closed again after a newer one took the slot leaves the newer one there.
    void closing_an_old_bubble_keeps_the_newer_one_current() {
        show_tutorial_overlay(parent, QStringLiteral("old"), QPoint(10, 10), "info");
        InfoOverlay* old = current_tutorial_overlay();
        show_tutorial_overlay(parent, QStringLiteral("new"), QPoint(10, 10), "info");
        InfoOverlay* current = current_tutorial_overlay();
        // The old bubble was closed when the new one came and still exists, so this is its second
        // close. It runs the closing code again, which must compare itself with the slot before
        // clearing it.
        old->close();
        QCOMPARE(current_tutorial_overlay(), current);
    }

    void a_destroyed_bubble_leaves_no_slot_behind() {
        show_tutorial_overlay(parent, QStringLiteral("step"), QPoint(10, 10), "info");
        show_info_overlay(parent, QStringLiteral("hint"), QPoint(50, 50));
        delete parent;
        // Set to null before the checks: a failed one returns at once, and cleanup() would then
        // delete the window a second time.
        parent = nullptr;
        QVERIFY(!current_tutorial_overlay());
        QVERIFY(!current_info_overlay());
        parent = new QWidget;
    }

    void a_tour_bubble_stays_until_closed_and_points_with_its_arrow() {
        int closes = 0;
        int skips = 0;
        show_tutorial_overlay(
            parent, QStringLiteral("11 / 11"), QPoint(300, 200), "info", [&closes] { ++closes; },
            [&skips] { ++skips; }, OverlayArrow::Up, true);
        // The tour bubble has no auto-close timer and an unscaled font, unlike a hint; the checks
        // below cover both along with the arrow and the last step's caption.
        InfoOverlay* bubble = current_tutorial_overlay();
        QVERIFY(bubble->isVisible());
        QVERIFY(!bubble->timer()->isActive());
        QCOMPARE(rows_of(*bubble), (QStringList{"arrow", "content"}));
        QCOMPARE(bubble->pos(),
                 overlay_top_left(QPoint(300, 200), bubble->size(), OverlayArrow::Up));
        QCOMPARE(bubble->findChild<QLabel*>(QStringLiteral("overlay_text"))->font().pointSize(),
                 QApplication::font().pointSize());
        auto* finish = bubble->findChild<QPushButton*>(QStringLiteral("skip_button"));
        QCOMPARE(finish->text(), QStringLiteral(" Finish "));
        // One click on the button gives one skip and one close, and the close empties the slot.
        finish->click();
        QCOMPARE(skips, 1);
        QCOMPARE(closes, 1);
        QVERIFY(!current_tutorial_overlay());
    }

    // The same text while it shows changes nothing, whatever else differs; no text or no point
    // does nothing; a new text closes the old bubble (its on_close runs) before the new exists.
    void a_tour_bubble_is_replaced_only_by_another_text() {
        QStringList seen;
        show_tutorial_overlay(parent, QStringLiteral("A"), QPoint(10, 10), "info", [&] {
            seen << QStringLiteral("A closed, bubbles: %1")
                        .arg(parent->findChildren<InfoOverlay*>().size());
        });
        InfoOverlay* a = current_tutorial_overlay();
        const QPoint at = a->pos();
        // The text alone decides whether this is the same step. The new point, arrow and callbacks
        // are dropped, so "second A closed" must not appear in the list, even when A closes later.
        show_tutorial_overlay(
            parent, QStringLiteral("A"), QPoint(90, 90), "info", [&] { seen << "second A closed"; },
            [] {}, OverlayArrow::Up);
        QCOMPARE(current_tutorial_overlay(), a);
        QCOMPARE(a->pos(), at);
        // A missing text or point returns before the current bubble is touched, so A is neither
        // closed nor moved.
        show_tutorial_overlay(parent, std::nullopt, QPoint(0, 0), "info");
        show_tutorial_overlay(parent, QStringLiteral("B"), std::nullopt, "info");
        QCOMPARE(current_tutorial_overlay(), a);
        QVERIFY(seen.isEmpty());
        show_tutorial_overlay(parent, QStringLiteral("B"), QPoint(10, 10), "info");
        // The count is taken inside A's on_close. A itself is still a child, so 1 means that B was
        // not built yet; with B built first it would be 2.
        QCOMPARE(seen, QStringList{"A closed, bubbles: 1"});
        QCOMPARE(current_tutorial_overlay()->get_text(), QStringLiteral("B"));
        // A bubble of the same text that was closed is shown anew.
        current_tutorial_overlay()->close();
        show_tutorial_overlay(parent, QStringLiteral("B"), QPoint(10, 10), "info");
        QVERIFY(current_tutorial_overlay() && current_tutorial_overlay()->isVisible());
    }

    // The driver: step 1 without Back; closing shows step 2 with Back, which becomes current;
    // Back shows step 1 anew beside it; after the last step no bubble shows.
    // A box the program opens comes above the bubbles, which the window system keeps above
    // every window: they step aside (hidden, not closed) while it shows and come back after it.
    // One that closes meanwhile stays closed; one shown meanwhile shows once the box has gone.
    void the_bubbles_step_aside_while_a_box_shows() {
        int tour_closes = 0;
        show_tutorial_overlay(parent, QStringLiteral("1 / 11"), QPoint(200, 200), "info",
                              [&tour_closes] { ++tour_closes; });
        InfoOverlay* tour = current_tutorial_overlay();
        show_info_overlay(parent, QStringLiteral("Hint"), QPoint(100, 100), QString(), 5);
        InfoOverlay* hint = current_info_overlay();
        QStringList during;
        // Prompts::information() blocks in an event loop of its own, so the checks during the box
        // have to be queued beforehand. The zero timer fires once that loop runs.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            during << QStringLiteral("tour %1, hint %2").arg(tour->isVisible()).arg(hint->isVisible());
            // Closes the hint while it is hidden for the box. It must not be among the bubbles
            // brought back afterwards.
            time_out(*hint);
            // Takes the hint slot at once although it may not appear yet. The duration of 0 keeps
            // it from closing itself before the checks after the box.
            show_info_overlay(parent, QStringLiteral("Later"), QPoint(100, 100), QString(), 0);
            during << QStringLiteral("later %1").arg(current_info_overlay()->isVisible());
            // Ends the box, and with it the blocking call below; nothing else in the test would.
            box->findChild<QPushButton*>()->click();
        });
        Prompts::information(parent, QStringLiteral("Compress"), QStringLiteral("Report"));
        QCOMPARE(during, (QStringList{"tour 0, hint 0", "later 0"}));
        // The bubbles may come back on a later turn of the event loop than the one in which the
        // box returns, so this waits.
        QTRY_VERIFY(tour->isVisible());
        QVERIFY(!hint->isVisible());
        QCOMPARE(current_info_overlay()->get_text(), QStringLiteral("Later"));
        QVERIFY(current_info_overlay()->isVisible());
        QCOMPARE(current_tutorial_overlay(), tour);
        // Stepping aside must hide without running on_close. In the driver a close means going to
        // the next step, so a box would otherwise advance the tour.
        QCOMPARE(tour_closes, 0);
    }

    void the_driver_walks_its_steps_with_a_back_link() {
        // Steps are numbered from 1 and asked for by number; std::nullopt for step 4 is what ends
        // the tour after three.
        const TutorialSteps steps = [](int step) -> std::optional<TutorialStep> {
            if (step > 3)
                return std::nullopt;
            return TutorialStep{QStringLiteral("step %1").arg(step), QPoint(20 * step, 20), "info"};
        };
        show_tutorial(parent, steps, 300);
        InfoOverlay* one = current_tutorial_overlay();
        QCOMPARE(one->get_text(), QStringLiteral("step 1"));
        QCOMPARE(one->width(), 300);
        // The first step has nowhere to go back to. The driver's steps here carry no skip callback
        // either, so there is no skip button.
        QVERIFY(!one->findChild<QLabel*>(QStringLiteral("prev_button")));
        QVERIFY(!one->findChild<QPushButton*>(QStringLiteral("skip_button")));
        QCOMPARE(tutorial_step(), 1);

        // Closing is the way forward: on_close raises the step number and shows the next bubble
        // before close() returns, which is why the slot already holds step 2.
        one->close();
        InfoOverlay* two = current_tutorial_overlay();
        QVERIFY(two && two != one);
        QCOMPARE(two->get_text(), QStringLiteral("step 2"));
        QVERIFY(two->isVisible());

        // Emits what a click on the link would, with the href of the label's text, so the test
        // need not find the link's place on screen.
        Q_EMIT two->findChild<QLabel*>(QStringLiteral("prev_button"))->linkActivated("#");
        QCOMPARE(tutorial_step(), 1);
        InfoOverlay* again = current_tutorial_overlay();
        QCOMPARE(again->get_text(), QStringLiteral("step 1"));
        QVERIFY(!again->findChild<QLabel*>(QStringLiteral("prev_button")));
        // Back shows step 1 without closing step 2, as a close would move the tour forward. The
        // older bubble stays visible but is no longer the current one.
        QVERIFY(two->isVisible());

        again->close();                      // step 2 anew
        current_tutorial_overlay()->close(); // step 3
        QCOMPARE(current_tutorial_overlay()->get_text(), QStringLiteral("step 3"));
        current_tutorial_overlay()->close();
        // The number goes one past the last step: the close of step 3 asks for step 4, gets
        // nothing, and leaves the slot empty.
        QCOMPARE(tutorial_step(), 4);
        QVERIFY(!current_tutorial_overlay());
    }

    void a_driver_step_without_text_shows_nothing() {
        show_tutorial(parent, [](int) -> std::optional<TutorialStep> {
            return TutorialStep{std::nullopt, QPoint(1, 1), "info"};
        });
        // The step is entered but no bubble is made, and without a bubble there is no close to
        // move on from. The driver therefore stays at step 1 and does not try the next one, which
        // would have no text either.
        QCOMPARE(tutorial_step(), 1);
        QVERIFY(parent->findChildren<InfoOverlay*>().isEmpty());
    }
};

// Creates a QApplication, which the widgets and the application font need, and runs the slots. The
// moc file is included after it because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestInfoOverlay)
#include "tst_info_overlay.moc"
