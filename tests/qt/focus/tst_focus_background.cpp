// The focus header's background: each kind painted, the picture cached per picture and width,
// the theme colours, and the reactions to settings changes.

#include "tests/qt/focus/focus_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Settings that note every read of the eye-candy kind in a shared trace, to tell the order of
/// reactions.
class TracingSettings final : public DeferredSettings {
public:
    static constexpr ClassName<TracingSettings> CLASS_NAME{u"TracingSettings"};

    // The trace is kept by reference, so the list must outlive these settings. The base class
    // takes the queue through which changes are delivered later.
    TracingSettings(QueuedInvoker& queue, QStringList& trace)
        : DeferredSettings(queue), _trace(trace) {}
    // A const read can still append to the trace, because the member is a reference to a list
    // owned elsewhere. Only the eye-candy kind is noted; other names pass without a mark, so the
    // trace stays short enough to compare by position.
    std::optional<QString> get_optional(const QString& name) const override {
        if (name == S::APPLICATION_EYECANDY_TYPE)
            _trace << QStringLiteral("eye candy");
        // The value still comes from the base class, so a pane on these settings behaves as it
        // does on the ordinary ones.
        return DeferredSettings::get_optional(name);
    }

private:
    QStringList& _trace;
};

/// A picture whose top half is red and bottom half blue.
QString write_picture(const QTemporaryDir& dir, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    // The blue height is the total less the red half, so an odd height leaves no row unpainted: 5
    // rows give red rows 0 and 1 and blue rows 2 to 4.
    painter.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2,
                     Qt::blue);
    // The painter must let go of the image before it is saved.
    painter.end();
    // The size is part of the name, so pictures of different sizes can share one directory without
    // overwriting each other.
    const QString path =
        dir.filePath(QStringLiteral("picture-%1x%2.png").arg(size.width()).arg(size.height()));
    image.save(path);
    return path;
}

/// Equal but for the rounding of a gradient's steps.
bool close_to(const QColor& a, const QColor& b) {
    // Each channel may differ by up to 12 inclusive; alpha is not compared.
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

} // namespace

class TestFocusBackground : public QObject {
    Q_OBJECT

    std::unique_ptr<FocusBench> f;
    // Lives as long as the test object, not one test, so a picture written by one test is still
    // there for the next. Give different pictures different names.
    QTemporaryDir dir;

    // Makes a pane of an exact width that can be painted without appearing on the screen. The
    // pixel checks use fixed coordinates, so a pane of another width would make them meaningless.
    FocusWidget* shown_pane(int width) {
        FocusWidget* pane = f->make_pane();
        // Without a parent the pane is a window of its own, and no parent's layout can change the
        // size set below.
        pane->setParent(nullptr);
        // Must be set before show(), or a real window would appear.
        pane->setAttribute(Qt::WA_DontShowOnScreen);
        pane->resize(width, DISPLAY_HEIGHT);
        pane->show();
        // A layout can enforce a minimum width larger than the one asked for. Throwing here names
        // the cause instead of leaving a puzzling pixel mismatch later.
        if (pane->width() != width)
            throw std::logic_error("the pane's layout needs more width");
        return pane;
    }
    static QImage grab(FocusWidget* pane) {
        // The background alone: the children are hidden for the picture.
        for (QWidget* child : pane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->hide();
        // grab() makes the widget paint itself into a pixmap, so each call runs the painting code
        // again. The children stay hidden afterwards, which does not disturb a second grab of the
        // same pane.
        return pane->grab().toImage();
    }

private Q_SLOTS:
    void init() { f = std::make_unique<FocusBench>(); }
    void cleanup() {
        f.reset();
        // deleteLater() normally waits for an event loop. Sending these events by hand destroys
        // such objects now, so they cannot react during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void a_named_gradient_fills_the_pane() {
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "gradient");
        f->b.set(S::APPLICATION_EYECANDY_GRADIENT, "StarWine");
        FocusWidget* pane = shown_pane(600);
        QImage expected(600, DISPLAY_HEIGHT, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&expected);
        // Qt paints the same preset over the same rectangle, so the expected colours need not be
        // written down as numbers.
        painter.fillRect(expected.rect(), QGradient::StarWine);
        painter.end();
        const QImage got = grab(pane);
        for (const QPoint p : {QPoint(0, 0), QPoint(300, 40), QPoint(599, 79)})
            QVERIFY2(close_to(got.pixelColor(p), expected.pixelColor(p)),
                     qPrintable(got.pixelColor(p).name()));
        // The samples above would also match a flat fill if the expected picture were flat; two
        // differing corners show that a gradient was really drawn.
        QVERIFY(got.pixelColor(0, 0) != got.pixelColor(599, 79));
    }

    void an_unknown_gradient_is_grey_and_logged_once_per_name() {
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "gradient");
        f->b.set(S::APPLICATION_EYECANDY_GRADIENT, "NoSuchGradient");
        LogCapture logs(LogLevel::Error);
        FocusWidget* pane = shown_pane(600);
        QImage got = grab(pane);
        // With the grab above, these repaints run the painting code at least three times for one
        // bad name, yet the count below must stay at 1.
        pane->repaint();
        pane->repaint();
        QCOMPARE(got.pixelColor(100, 79), QColor(127, 127, 127));
        QCOMPARE(got.pixelColor(0, 0), QColor(127, 127, 127));
        QCOMPARE(logs.messages().size(), 1);
        QVERIFY(logs.lines()[0].startsWith("ERROR lw.qt.focus_widget: ERROR while updating the "
                                           "gradient to NoSuchGradient -- ignoring it"));

        // A different unknown name is reported once more, which brings the total to 2 and not to 3
        // despite two repaints.
        f->b.set(S::APPLICATION_EYECANDY_GRADIENT, "Another");
        pane->repaint();
        pane->repaint();
        QCOMPARE(logs.messages().size(), 2);
        QVERIFY(f->errors.isEmpty());
        // The unknown name is ignored for painting but is not replaced in the settings.
        QCOMPARE(f->b.settings->get(S::APPLICATION_EYECANDY_GRADIENT), "Another");
    }

    void a_picture_is_drawn_at_the_width_and_cut_at_the_bottom() {
        // 400 x 100 on 600: drawn 600 x 150, red down to row 74, blue below; 80 rows show.
        f->b.set(S::APPLICATION_EYECANDY_IMAGE, write_picture(dir, QSize(400, 100)));
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "image");
        const QImage got = grab(shown_pane(600));
        QCOMPARE(got.pixelColor(300, 0), QColor(Qt::red));
        // The samples at rows 70 and 79 keep clear of the colour change at row 75, where smooth
        // scaling may mix red and blue.
        QCOMPARE(got.pixelColor(599, 70), QColor(Qt::red));
        QCOMPARE(got.pixelColor(300, 79), QColor(Qt::blue));
    }

    void the_default_picture_comes_from_the_resource_bundle() {
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "default");
        const QImage bare = grab(shown_pane(600));
        // The first pane goes before the kind changes, so that only the second one reacts to it.
        delete f->pane;
        // No picture was set in this test, so this is the default value; the leading colon marks a
        // path in Qt's resource system.
        QCOMPARE(f->b.settings->get(S::APPLICATION_EYECANDY_IMAGE), ":/img/bg.jpg");
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "image");
        const QImage got = grab(shown_pane(600));
        QVERIFY(got.pixelColor(300, 40) != bare.pixelColor(300, 40));
    }

    void a_picture_less_high_than_the_pane_leaves_the_rows_below_bare() {
        // 9 x 1 on 600: 66 rows (66.67 truncated).
        QImage green(9, 1, QImage::Format_RGB32);
        green.fill(Qt::green);
        const QString path = dir.filePath("green.png");
        green.save(path);
        f->b.set(S::APPLICATION_EYECANDY_IMAGE, path);
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "image");
        const QImage got = grab(shown_pane(600));
        // Scaling gives 600 / 9 = 66.67, cut to 66 rows numbered 0 to 65. Row 65 is therefore the
        // last green one and row 66 the first bare one.
        QCOMPARE(got.pixelColor(300, 65), QColor(Qt::green));
        QVERIFY(got.pixelColor(300, 66) != QColor(Qt::green));
        QVERIFY(got.pixelColor(300, 79) != QColor(Qt::green));
    }

    void a_new_picture_replaces_the_cached_one() {
        f->b.set(S::APPLICATION_EYECANDY_IMAGE, write_picture(dir, QSize(400, 100)));
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "image");
        FocusWidget* pane = shown_pane(600);
        QCOMPARE(grab(pane).pixelColor(10, 10), QColor(Qt::red));
        QImage green(10, 10, QImage::Format_RGB32);
        green.fill(Qt::green);
        const QString other = dir.filePath("other.png");
        green.save(other);
        // The same pane stays alive across the change, so a cache that ignored the path would
        // still paint red here.
        f->b.set(S::APPLICATION_EYECANDY_IMAGE, other);
        QCOMPARE(grab(pane).pixelColor(10, 10), QColor(Qt::green));
        pane->resize(900, DISPLAY_HEIGHT); // another width: scaled again
        // Column 890 lies beyond the old width of 600, so a picture still scaled for that width
        // would leave it bare.
        QCOMPARE(grab(pane).pixelColor(890, 70), QColor(Qt::green));
    }

    void no_usable_picture_paints_nothing_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty path") << "";
        QTest::newRow("missing file") << "/no/such/picture.png";
    }
    void no_usable_picture_paints_nothing() {
        QFETCH(QString, path);
        // The default kind supplies the reference: its bottom row holds the border line, which
        // must be absent when the image kind has no usable picture.
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "default");
        FocusWidget* reference = shown_pane(600);
        const QImage bare = grab(reference);
        delete f->pane;
        f->b.set(S::APPLICATION_EYECANDY_IMAGE, path);
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "image");
        const QImage got = grab(shown_pane(600));
        QCOMPARE(got.pixelColor(50, 79), got.pixelColor(50, 10)); // no border line
        // Differing from the reference in the bottom row shows that the pane did not fall back to
        // the default kind.
        QVERIFY(got.pixelColor(50, 79) != bare.pixelColor(50, 79));
    }

    void the_default_kind_draws_the_border_line_only() {
        f->b.set(S::APPLICATION_EYECANDY_TYPE, "default");
        FocusWidget* pane = shown_pane(600);
        const QImage got = grab(pane);
        QCOMPARE(got.pixelColor(50, 79), QColor("#102030"));
        // The line begins at the very left edge, and the check of row 78 shows that it is one
        // pixel high.
        QCOMPARE(got.pixelColor(0, 79), QColor("#102030"));
        QVERIFY(got.pixelColor(50, 78) != QColor("#102030"));
    }

    void a_theme_change_recolours_the_dial_and_the_border() {
        FocusWidget* pane = f->make_pane();
        // The variables are replaced before the theme is set, because the change makes the pane
        // read them again.
        f->application->variables = {{"FOCUS_BORDER_COLOR", "#010203"},
                                     {"FOCUS_TEXT_COLOR", "#040506"},
                                     {"FOCUS_BG_COLOR", "#070809"}};
        f->b.set(S::APPLICATION_THEME, "dark");
        QCOMPARE(pane->border_color(), QColor("#010203"));
        QCOMPARE(pane->timer_widget()->fg_color(), QColor("#040506"));
        QCOMPARE(pane->timer_widget()->bg_color(), QColor("#070809"));
    }

    void a_theme_without_a_focus_colour_is_an_error() {
        FocusWidget* pane = f->make_pane();
        f->application->variables.remove("FOCUS_BG_COLOR");
        // The desktop's invoker hands such a failure to the global handler; the test's queue
        // lets it through.
        try {
            // The set call runs the reactions before it returns, which is why the exception can be
            // caught around it.
            f->b.set(S::APPLICATION_THEME, "dark");
            QFAIL("no error");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), "The theme has no variable FOCUS_BG_COLOR");
        }
        QCOMPARE(pane->border_color(), QColor("#102030"));
    }

    void theme_and_eye_candy_in_one_change_recolour_first() {
        // Settings that note their eye-candy reads in the application's trace.
        QStringList& trace = f->application->trace;
        // These settings share the bench's queue, so run_all() below delivers their change, and
        // they write to the same list as the application. One list then holds both kinds of read
        // in the order they happened.
        auto settings = make_emitter<TracingSettings>(f->b.queue, trace);
        FocusWidget pane(nullptr, f->application.get(), nullptr, nullptr, settings,
                         f->actions.get(), QStringLiteral("minimal"), false, f->ask_reason);
        // The kind is named before the theme, yet the theme's colours must be read first: the
        // painting uses them.
        settings->set({{S::APPLICATION_EYECANDY_TYPE, "default"}, {S::APPLICATION_THEME, "dark"}});
        trace.clear(); // the store's own reads
        f->b.queue.run_all();
        // Only the first two entries matter; further reads may follow. A shorter trace fails as
        // well, since mid() then returns fewer entries.
        QCOMPARE(trace.mid(0, 2), (QStringList{"theme variables", "eye candy"}));
        pane.kill();
    }

    void the_hint_hides_on_any_change_of_its_setting() {
        FocusWidget* pane = f->make_pane();
        QVERIFY(!pane->hint_label()->isHidden());
        f->b.set(S::APPLICATION_SHOW_CLICK_HERE_HINT, "True");
        QVERIFY(!pane->hint_label()->isHidden()); // no change, no event
        // "Yes" does not mean "hide", but the value is not looked at: a change of this key is
        // enough.
        f->b.set(S::APPLICATION_SHOW_CLICK_HERE_HINT, "Yes");
        QVERIFY(pane->hint_label()->isHidden());
    }

    void a_hint_change_without_a_hint_label_changes_nothing() {
        FocusWidget* pane = f->make_pane("classic");
        QVERIFY(!pane->hint_label());
        // The classic layout has no hint label, so the reaction has to cope with a null pointer.
        f->b.set(S::APPLICATION_SHOW_CLICK_HERE_HINT, "False");
        QVERIFY(f->errors.isEmpty());
    }

    void other_keys_cause_nothing() {
        FocusWidget* pane = f->make_pane();
        // Building the pane reads the theme too, so the trace is emptied to leave only what the
        // next change causes.
        f->application->trace.clear();
        f->b.set(S::APPLICATION_FOCUS_FLAVOR, "classic");
        QVERIFY(f->application->trace.isEmpty());
        QVERIFY(pane->hint_label()); // still the minimal layout
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included below
// for the slots to be found.
QTEST_MAIN(TestFocusBackground)
#include "tst_focus_background.moc"
