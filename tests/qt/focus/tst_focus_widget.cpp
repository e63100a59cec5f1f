// The focus pane's construction and layouts: the two flavours and the switch between them, the
// hint, fonts, size, dragging its window, focus mode on a double click, and kill.

#include "lw/qt/actions/action_ids.h"
#include "tests/qt/focus/focus_fixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QTest>
#include <QToolButton>

using namespace lw;
using namespace lw::test;

namespace {

/// What "focus_layout" holds, item by item: "text", "spacer", or a widget's object name.
QStringList row_of(FocusWidget& pane) {
    // The lookup goes by object name through all descendants of the pane, so the name
    // "focus_layout" must stay as it is for these tests to find the row.
    auto* layout = pane.findChild<QHBoxLayout*>("focus_layout");
    QStringList out;
    for (int i = 0; i < layout->count(); ++i) {
        // An item is a nested layout, a spacer or a widget. widget() is null for the first two, so
        // they are ruled out before the last branch reads the widget's name.
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout())
            out << item->layout()->objectName();
        else if (item->spacerItem())
            out << "spacer";
        else
            out << item->widget()->objectName();
    }
    return out;
}

// The search is recursive: given the pane it also finds the buttons that sit on the dial, given
// the dial it finds only those.
QStringList buttons_in(QWidget& widget) {
    QStringList out;
    for (auto* button : widget.findChildren<QToolButton*>())
        out << button->objectName();
    return out;
}

// sendEvent() delivers before it returns, so the event can live on the stack. A move reports the
// left button as held even when no press came before it; a test without a press therefore relies
// on what the pane remembers, not on the button state.
void send_mouse(QWidget* widget, QEvent::Type type, QPoint pos) {
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The tests share nothing but the bench, and that is made anew for each of them, so a test may
// change settings, fonts or the window without undoing it.
class TestFocusWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<FocusBench> f;

private Q_SLOTS:
    // Qt Test calls this before each test function, and for data-driven ones before each row.
    void init() { f = std::make_unique<FocusBench>(); }
    void cleanup() {
        f.reset();
        // Objects passed to deleteLater() wait for this event. It is sent after the bench is gone,
        // so that deletions queued while the bench came down are done before the next test starts
        // too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds the pane directly instead of through make_pane(), with null for several
    // collaborators, to look at the state the constructor alone leaves behind.
    void a_new_pane_reapplies_the_undefined_mode() {
        FocusWidget pane(nullptr, f->application.get(), nullptr, nullptr, f->b.settings,
                         f->actions.get(), QStringLiteral("minimal"), false, f->ask_reason);
        QCOMPARE(pane.mode(), "undefined");
        QCOMPARE(pane.objectName(), "focus");
        QCOMPARE(pane.findChild<QLabel*>("headerText")->text(), "Idle");
        QCOMPARE(pane.findChild<QLabel*>("headerSubtext")->text(),
                 "It's time for the next Pomodoro.");
        QCOMPARE(pane.findChild<QLabel*>("headerText")->font(), f->application->header_font);
        QVERIFY(!pane.timer_widget()->get_last_values()); // no values re-applied
        QCOMPARE(pane.timer_widget()->objectName(), "timer");
        QCOMPARE(pane.timer_widget()->size(), QSize(63, 63));
        QCOMPARE(pane.border_color(), QColor("#102030"));
        QCOMPARE(pane.timer_widget()->fg_color(), QColor("#fafafa"));
        QCOMPARE(pane.timer_widget()->bg_color(), QColor("#2b2b2b"));
    }

    void the_minimal_flavour_shows_the_hint_only_when_asked_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("True") << "True"
                              << QStringList{"text_layout", "spacer", "headerSubSubtext", "timer"};
        QTest::newRow("False") << "False" << QStringList{"text_layout", "spacer", "timer"};
        // The setting is compared as exact text: "true" counts as off, just like "False".
        QTest::newRow("lower-case true") << "true" << QStringList{"text_layout", "spacer", "timer"};
    }
    void the_minimal_flavour_shows_the_hint_only_when_asked() {
        QFETCH(QString, hint);
        QFETCH(QStringList, row);
        f->b.set(S::APPLICATION_SHOW_CLICK_HERE_HINT, hint);
        FocusWidget* pane = f->make_pane();
        QCOMPARE(row_of(*pane), row);
        // Without the hint there is no label at all, hence a null pointer rather than a hidden
        // label; the text is read only behind that check.
        QCOMPARE(pane->hint_label() != nullptr, hint == "True");
        if (pane->hint_label())
            QCOMPARE(pane->hint_label()->text(), QString::fromUtf8("Click here \u2192"));
        QVERIFY(buttons_in(*pane).isEmpty());
    }

    // Buttons carry their action's id as object name, so the expected row is written with the ids,
    // in layout order. The two rows differ only in the pin button at the end.
    void the_classic_flavour_carries_the_buttons_data() {
        QTest::addColumn<bool>("with_pin");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("with pinning") << true
                                      << QStringList{"text_layout",
                                                     "timer",
                                                     action_ids::focus::INTERRUPTION,
                                                     action_ids::focus::NEXT_POMODORO,
                                                     action_ids::focus::COMPLETE_ITEM,
                                                     action_ids::focus::MUTE_AUDIO,
                                                     action_ids::window::PIN_WINDOW};
        QTest::newRow("without pinning (wayland)") << false
                                                   << QStringList{"text_layout",
                                                                  "timer",
                                                                  action_ids::focus::INTERRUPTION,
                                                                  action_ids::focus::NEXT_POMODORO,
                                                                  action_ids::focus::COMPLETE_ITEM,
                                                                  action_ids::focus::MUTE_AUDIO};
    }
    void the_classic_flavour_carries_the_buttons() {
        QFETCH(bool, with_pin);
        QFETCH(QStringList, row);
        // Pinning is fixed when the bench is constructed, so the one from init() is replaced. The
        // new bench is complete before the assignment destroys the old one.
        f = std::make_unique<FocusBench>(with_pin);
        FocusWidget* pane = f->make_pane("classic");
        QCOMPARE(row_of(*pane), row);
        // These two buttons are children of the dial, which is why the row above doesn't list
        // them.
        QCOMPARE(
            buttons_in(*pane->timer_widget()),
            (QStringList{action_ids::focus::VOID_POMODORO, action_ids::focus::FINISH_TRACKING}));
        QVERIFY(!pane->hint_label());
        auto* button = pane->findChild<QToolButton*>(action_ids::focus::MUTE_AUDIO);
        // The button shows the shared action itself, so text, icon and enabled state follow the
        // action without further wiring.
        QCOMPARE(button->defaultAction(), f->action(action_ids::focus::MUTE_AUDIO));
        QCOMPARE(button->iconSize(), QSize(32, 32));
    }

    void switching_flavours_keeps_the_dial_values_and_the_labels() {
        FocusWidget* pane = f->make_pane();
        QLabel* header = pane->findChild<QLabel*>("headerText");
        QVERIFY(pane->hint_label());
        pane->timer_widget()->set_values(600, 1500, std::nullopt, std::nullopt, "working");
        const auto values = pane->timer_widget()->get_last_values();

        pane->set_flavor("classic");
        // A widget waiting for its deferred deletion is still found by findChildren(). Sending the
        // event first makes the counts below, one dial and no hint, speak of the living widgets
        // only.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pane->hint_label());
        QCOMPARE(pane->timer_widget()->get_last_values(), values);
        QCOMPARE(pane->findChildren<TimerWidget*>().size(), 1);
        // Compares pointers: the label object itself survives the switch, which also keeps
        // `header` valid for the check at the end.
        QCOMPARE(pane->findChild<QLabel*>("headerText"), header);
        QCOMPARE(pane->findChildren<QLabel*>("headerSubSubtext").size(), 0);

        pane->set_flavor("minimal");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(pane->timer_widget()->get_last_values(), values);
        QVERIFY(buttons_in(*pane).isEmpty());
        QCOMPARE(row_of(*pane),
                 (QStringList{"text_layout", "spacer", "headerSubSubtext", "timer"}));
        QCOMPARE(header->text(), "Idle"); // the mode was applied again
    }

    void an_unknown_flavour_is_minimal_with_one_warning() {
        // The capture has to exist before the pane, since the warning is logged while the pane is
        // being made. Comparing the whole list also proves that there is just one.
        LogCapture logs(LogLevel::Warning);
        FocusWidget* pane = f->make_pane("fancy");
        QCOMPARE(logs.lines(),
                 QStringList{"WARNING lw.qt.render.timer_widget: Unknown timer flavor \"fancy\", "
                             "showing the minimal dial instead"});
        QCOMPARE(row_of(*pane),
                 (QStringList{"text_layout", "spacer", "headerSubSubtext", "timer"}));
        QCOMPARE(f->b.settings->get(S::APPLICATION_FOCUS_FLAVOR), "minimal"); // untouched
    }

    void the_pane_is_80_pixels_high_and_takes_the_width() {
        FocusWidget* pane = f->make_pane("classic");
        // A layout constructed with the window as parent installs itself there. The window is 600
        // high, so a pane that stretched would show up in the height check, while the width must
        // fill all 900 pixels less the margins.
        auto* layout = new QVBoxLayout(&f->window);
        layout->addWidget(pane);
        f->window.resize(900, 600);
        f->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window));
        QCOMPARE(pane->height(), DISPLAY_HEIGHT);
        QCOMPARE(pane->width(),
                 900 - layout->contentsMargins().left() - layout->contentsMargins().right());
    }

    void fonts_follow_the_application_until_killed() {
        FocusWidget* pane = f->make_pane();
        QLabel* header = pane->findChild<QLabel*>("headerText");
        const QFont big("Sans", 30);
        f->application->change_fonts(big);
        // The font change reaches the pane through the queue, so the label has its new font only
        // after the queue has run.
        f->b.queue.run_all();
        QCOMPARE(header->font(), big);
        // Assigning the field announces nothing, so update_fonts() is called by hand to make the
        // pane read it.
        f->application->header_font = QFont("Mono", 9);
        pane->update_fonts();
        QCOMPARE(header->font(), QFont("Mono", 9));

        pane->kill();
        f->application->change_fonts(QFont("Serif", 40));
        f->b.set(S::APPLICATION_THEME, "dark");
        // The new colour is in place before the second theme change, so a pane that still listened
        // would pick it up there. The border must stay at the colour read before kill().
        f->application->variables["FOCUS_BORDER_COLOR"] = "#ff0000";
        f->b.set(S::APPLICATION_THEME, "light");
        QCOMPARE(header->font(), QFont("Mono", 9));
        QCOMPARE(pane->border_color(), QColor("#102030"));
    }

    void a_call_posted_before_the_pane_was_deleted_is_dropped() {
        FocusWidget* pane = f->make_pane();
        f->application->change_fonts(QFont("Sans", 30)); // queued for the pane
        f->b.set(S::APPLICATION_THEME, "dark");          // runs the queue: delivered
        f->application->change_fonts(QFont("Sans", 31));
        // Set on the settings object directly, because the bench's own set() would run the queue.
        // This way both the font and the theme call are still waiting when the pane is deleted.
        f->b.settings->set({{S::APPLICATION_THEME, "light"}}); // queued
        delete pane;
        // The bench holds its own pointer to the pane, which would dangle after the delete.
        f->pane = nullptr;
        f->b.queue.run_all(); // the sanitizer would tell
        QVERIFY(f->errors.isEmpty());
    }

    void dragging_moves_the_window_that_holds_the_pane() {
        FocusWidget* pane = f->make_pane();
        f->window.move(100, 100);
        // The position is read back rather than taken as (100, 100), and the checks below are
        // relative to it.
        const QPoint start = f->window.pos();
        send_mouse(pane, QEvent::MouseMove, QPoint(50, 40)); // no press: nothing
        QCOMPARE(f->window.pos(), start);
        send_mouse(pane, QEvent::MouseButtonPress, QPoint(10, 20));
        send_mouse(pane, QEvent::MouseMove, QPoint(30, 25));
        // The window moves by the distance from the press: (30, 25) less (10, 20) is (20, 5).
        QCOMPARE(f->window.pos(), start + QPoint(20, 5));
        send_mouse(pane, QEvent::MouseButtonRelease, QPoint(30, 25));
        // The release ended the drag, so this move must leave the window where it is, although it
        // reports the left button as held.
        send_mouse(pane, QEvent::MouseMove, QPoint(90, 90));
        QCOMPARE(f->window.pos(), start + QPoint(20, 5));
    }

    void a_press_on_the_dial_starts_no_drag() {
        FocusWidget* pane = f->make_pane();
        f->window.move(100, 100);
        const QPoint start = f->window.pos();
        // The answer is set before the press, so that the menu doesn't wait for a user.
        Prompts::set_next_menu_choice(""); // the press opens the dial's menu
        send_mouse(pane->timer_widget(), QEvent::MouseButtonPress, QPoint(5, 5));
        // Sent to the pane itself: had the press on the dial counted as the start of a drag, the
        // window would move now.
        send_mouse(pane, QEvent::MouseMove, QPoint(30, 25));
        QCOMPARE(f->window.pos(), start);
        f->b.queue.run_all();
    }

    void a_double_click_toggles_focus_mode_unless_read_only() {
        FocusWidget* pane = f->make_pane();
        send_mouse(pane, QEvent::MouseButtonDblClick, QPoint(10, 10));
        send_mouse(pane, QEvent::MouseButtonDblClick, QPoint(10, 10));
        // The calls are recorded in order: the first double click turns focus mode on, the second
        // turns it off.
        QCOMPARE(f->window.focus_mode_calls, (QList<bool>{true, false}));

        FocusWidget* preview = f->make_preview();
        f->window.move(100, 100);
        send_mouse(preview, QEvent::MouseButtonDblClick, QPoint(10, 10));
        // Still the two calls from above: the read-only preview added none.
        QCOMPARE(f->window.focus_mode_calls.size(), 2);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include has to follow the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code from there.
QTEST_MAIN(TestFocusWidget)
#include "tst_focus_widget.moc"
