/*
 * Checks how the pomodoros of a work item become a strip of symbols and how the delegate paints
 * that strip. Commands on the fixture's source bring a work item into a known state; the tests
 * then compare image keys, the rectangles from pomodoro_symbols, and finally pixels of a rendered
 * cell. Pixel tests mostly use a theme in which each image is one flat colour, so a colour
 * identifies a symbol. The bundled themes are checked for valid images of the right proportions.
 */
#include "lw/qt/delegates/pomodoro_delegate.h"

#include "lw/core/workitems/pomodoro.h"

#include "tests/qt/delegates/delegate_fixture.h"

#include <QApplication>
#include <QSvgRenderer>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

const QString kTheme = QStringLiteral("test");

/// The flat colour of each image of the test theme.
QColor colour_of(const QString& key) {
    // The colours differ from each other, from white and from the #555 and #777 of the background,
    // so a single pixel tells which image was drawn.
    static const QHash<QString, QColor> colours{{POMODORO_NEW_PLANNED, QColor(255, 0, 0)},
                                                {POMODORO_FINISHED_PLANNED, QColor(0, 255, 0)},
                                                {POMODORO_RUNNING_PLANNED, QColor(0, 0, 255)},
                                                {POMODORO_NEW_UNPLANNED, QColor(255, 255, 0)},
                                                {POMODORO_FINISHED_UNPLANNED, QColor(0, 255, 255)},
                                                {POMODORO_RUNNING_UNPLANNED, QColor(255, 0, 255)},
                                                {POMODORO_VOIDED, QColor(0, 0, 0)}};
    // An unlisted key gives an invalid QColor, which equals no pixel, so the comparison fails.
    return colours.value(key);
}

/// "key@x,y,w,h" for each symbol of the strip.
QStringList describe(const QList<PomodoroSymbol>& symbols) {
    // Numbers are written in their shortest form, 30 and 7.5, which is how the expected strings
    // spell them.
    QStringList out;
    for (const PomodoroSymbol& s : symbols)
        out << QStringLiteral("%1@%2,%3,%4,%5")
                   .arg(s.key)
                   .arg(s.rect.x())
                   .arg(s.rect.y())
                   .arg(s.rect.width())
                   .arg(s.rect.height());
    return out;
}

} // namespace

class TestPomodoroDelegate : public QObject {
    Q_OBJECT

    std::unique_ptr<DelegateFixture> f;

    /// A work item with a finished planned pomodoro interrupted twice and a new planned one.
    std::shared_ptr<Workitem> interrupted_then_new() {
        // Both pomodoros exist before the timer starts, which makes them planned. Work runs from 0
        // to 1500 and rest to 1800, so the interruptions at 60 and 120 fall into the work phase,
        // and the second ring finishes the first pomodoro while the other stays new.
        auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Write"), 2);
        f->run<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")}, 0);
        f->run<AddInterruptionStrategy>({QStringLiteral("w1"), QStringLiteral("Phone")}, 60);
        f->run<AddInterruptionStrategy>({QStringLiteral("w1"), QStringLiteral("Door")}, 120);
        f->ring(1500);
        f->ring(1800);
        return w;
    }

private Q_SLOTS:
    // Runs before each test and each data row. The tests reuse the uid w1, so they need a new
    // source every time; cleanup drops the old fixture, with its clock override, before the next
    // one is made.
    void init() { f = std::make_unique<DelegateFixture>(); }
    void cleanup() { f.reset(); }

    // Follows two pomodoros through their states on one timeline. The pointers first and added are
    // taken once and read after later commands, so the test also relies on commands changing a
    // pomodoro in place.
    void image_keys() {
        auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Keys"), 1);
        const auto first = w->values().first();
        QCOMPARE(pomodoro_image_key(*first), POMODORO_NEW_PLANNED);
        f->run<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")}, 0);
        QCOMPARE(pomodoro_image_key(*first), POMODORO_RUNNING_PLANNED);
        // Added while the work item runs: unplanned.
        f->run<AddPomodoroStrategy>({QStringLiteral("w1"), QStringLiteral("1")}, 10);
        const auto added = w->values().last();
        QCOMPARE(pomodoro_image_key(*added), POMODORO_NEW_UNPLANNED);
        f->ring(1500);
        // The first ring ends only the work phase; a resting pomodoro still shows the running
        // image until the ring at 1800.
        QVERIFY(first->is_resting());
        QCOMPARE(pomodoro_image_key(*first), POMODORO_RUNNING_PLANNED);
        f->ring(1800);
        QCOMPARE(pomodoro_image_key(*first), POMODORO_FINISHED_PLANNED);
        f->run<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")}, 2000);
        // The first pomodoro is finished, so this start takes the next new one, the unplanned one.
        QCOMPARE(pomodoro_image_key(*added), POMODORO_RUNNING_UNPLANNED);
        // Voided: new again, with its interruption record.
        f->run<VoidPomodoroStrategy>({QStringLiteral("w1")}, 2100);
        QCOMPARE(pomodoro_image_key(*added), POMODORO_NEW_UNPLANNED);
        QCOMPARE(added->size(), 1);
        f->run<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")}, 2200);
        // Started again at 2200, so work ends at 2200 + 1500 = 3700 and rest at 3700 + 300 = 4000.
        f->ring(3700);
        f->ring(4000);
        QCOMPARE(pomodoro_image_key(*added), POMODORO_FINISHED_UNPLANNED);
    }

    // Symbols are centred on the first text line. For a 13 px line in the 30 px cell the padding
    // is 2, the line's middle is 60 + 2 + 6.5 = 68.5, and a symbol 30 high starts at 53.5. A 22 px
    // line has padding 4 and its middle at 75, which gives 60. An interruption tick is a quarter
    // as wide as a pomodoro, 7.5.
    void strip_layout_data() {
        QTest::addColumn<int>("line_height");
        QTest::addColumn<QStringList>("strip");
        QTest::newRow("a line as high as the symbols")
            << 22
            << QStringList{"finished-planned@100,60,30,30", "voided@130,60,7.5,30",
                           "voided@137.5,60,7.5,30", "new-planned@145,60,30,30"};
        QTest::newRow("symbols taller than the line reach above the cell")
            << 13
            << QStringList{"finished-planned@100,53.5,30,30", "voided@130,53.5,7.5,30",
                           "voided@137.5,53.5,7.5,30", "new-planned@145,53.5,30,30"};
    }

    void strip_layout() {
        QFETCH(int, line_height);
        QFETCH(QStringList, strip);
        const auto w = interrupted_then_new();
        // The cell is 60 wide but the strip runs from 100 to 175: the layout neither clips nor
        // shrinks to the cell's width.
        QCOMPARE(describe(pomodoro_symbols(*w, QRect(100, 60, 60, 30), 30, line_height)), strip);
    }

    void a_work_item_without_pomodoros_has_no_strip() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Empty"));
        QVERIFY(pomodoro_symbols(*w, QRect(0, 0, 60, 30), 30, 13).isEmpty());
    }

    void renderers_come_from_the_theme() {
        PomodoroDelegate delegate(nullptr, kTheme);
        QCOMPARE(delegate.image_path(POMODORO_NEW_PLANNED),
                 QStringLiteral(":/icons/test/24x24/pomodoro-new-planned.svg"));
        // One renderer for each key listed in colour_of.
        QCOMPARE(delegate.renderers().size(), 7);
        for (QSvgRenderer* renderer : delegate.renderers()) {
            QVERIFY(renderer->isValid());
            QCOMPARE(renderer->aspectRatioMode(), Qt::KeepAspectRatio);
        }
    }

    void the_bundle_has_every_symbol_data() {
        QTest::addColumn<QString>("theme");
        for (const char* theme : {"dark", "light", "mixed"})
            QTest::newRow(theme) << QString::fromLatin1(theme);
    }

    void the_bundle_has_every_symbol() {
        QFETCH(QString, theme);
        PomodoroDelegate delegate(nullptr, theme);
        for (auto it = delegate.renderers().cbegin(); it != delegate.renderers().cend(); ++it) {
            const bool tick = it.key() == POMODORO_VOIDED;
            QVERIFY2(it.value()->isValid(), qPrintable(it.key()));
            // The tick's view box is 1:4, the shape of its place in the strip (7.5 by 30). As the
            // renderers keep the aspect ratio, an image of another shape would not fill that
            // place.
            QCOMPARE(it.value()->viewBoxF(),
                     tick ? QRectF(0, -960, 240, 960) : QRectF(0, -960, 960, 960));
            QCOMPARE(it.value()->defaultSize(), tick ? QSize(12, 48) : QSize(48, 48));
        }
    }

    void the_bundle_symbols_are_painted_in_their_places() {
        const auto w = interrupted_then_new();
        // The cell starts at y = 20 because symbols 40 high, centred on the first line, may reach
        // above it by less than 20 px. Off the canvas, image.copy would return transparent pixels,
        // which count as painted.
        const QStyleOptionViewItem option = cell_option(QRect(0, 20, 300, 40));
        const QImage image =
            render(PomodoroDelegate(nullptr, QStringLiteral("mixed")), option,
                   f->cell(kinds::POMODORO, w, QString(), QSize(175, 40)), QSize(300, 100));
        for (const PomodoroSymbol& symbol :
             pomodoro_symbols(*w, option.rect, 40, option.fontMetrics.height()))
            QVERIFY2(count_painted(image.copy(symbol.rect.toAlignedRect())) > 0,
                     qPrintable(symbol.key));
    }

    void a_theme_without_the_images_paints_no_symbols() {
        const auto w = interrupted_then_new();
        // One expected warning for each of the seven images; Qt Test fails the test if one of them
        // does not come. They are registered first so that warnings from the delegate's
        // construction are caught too.
        for (int i = 0; i < 7; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot open file"));
        PomodoroDelegate delegate(nullptr, QStringLiteral("none"));
        QCOMPARE(delegate.theme(), QStringLiteral("none"));
        const QImage image = render(delegate, cell_option(QRect(0, 0, 300, 30)),
                                    f->cell(kinds::POMODORO, w, QString(), QSize(175, 30)));
        QCOMPARE(count_painted(image), 0);
    }

    void other_kinds_stay_blank_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind :
             {kinds::CATEGORY, kinds::DROP, kinds::STUB, kinds::INFO, kinds::TITLE})
            QTest::newRow(qPrintable(kind)) << kind;
    }

    void other_kinds_stay_blank() {
        QFETCH(QString, kind);
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Sealed"), 1);
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("finished")}, 0);
        // Sealed, selected, with a pomodoro and with tags on: everything that could cause painting
        // is present, so a blank image can only be due to the kind.
        PomodoroDelegate delegate(nullptr, kTheme, QStringLiteral("#555"), QStringLiteral("#777"),
                                  true);
        const QImage image = render(delegate, cell_option(QRect(10, 10, 200, 30), true),
                                    f->cell(kind, w, QString(), QSize(30, 30)));
        QCOMPARE(count_painted(image), 0);
    }

    void a_sealed_work_item_is_struck_through_only_with_tags_data() {
        QTest::addColumn<bool>("display_tags");
        QTest::newRow("tags off") << false;
        QTest::newRow("tags on") << true;
    }

    void a_sealed_work_item_is_struck_through_only_with_tags() {
        QFETCH(bool, display_tags);
        // Without pomodoros no symbol can cover the strike-through lines.
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Sealed"));
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("canceled")}, 0);
        PomodoroDelegate delegate(nullptr, kTheme, QStringLiteral("#555"), QStringLiteral("#777"),
                                  display_tags);
        const QImage image = render(delegate, cell_option(QRect(10, 10, 200, 30)),
                                    f->cell(kinds::POMODORO, w, QString(), QSize(30, 30)));
        QCOMPARE(count_pixels(image, QColor::fromString("#777")) > 0, display_tags);
    }

    void symbols_are_painted_where_the_strip_puts_them() {
        const auto w = interrupted_then_new();
        PomodoroDelegate delegate(nullptr, kTheme);
        // The strip is 30 + 7.5 + 7.5 + 30 = 75 wide and ends at x = 95, well inside the selected
        // cell, which reaches x = 319. That leaves the pixel at (300, 45) to the fill alone.
        const QStyleOptionViewItem option = cell_option(QRect(20, 30, 300, 30), true);
        const QImage image =
            render(delegate, option, f->cell(kinds::POMODORO, w, QString(), QSize(175, 30)),
                   QSize(400, 100));
        const auto strip = pomodoro_symbols(*w, option.rect, 30, option.fontMetrics.height());
        // Guards the loop below, which would pass on an empty strip.
        QCOMPARE(strip.size(), 4);
        for (const PomodoroSymbol& symbol : strip)
            QCOMPARE(image.pixelColor(symbol.rect.center().toPoint()), colour_of(symbol.key));
        // The selection fill shows right of the strip.
        QCOMPARE(image.pixelColor(300, 45), QColor::fromString("#555"));
    }

    void a_tracker_shows_its_text_and_no_symbols() {
        const auto tracker = f->workitem(QStringLiteral("w2"), QStringLiteral("Track"), 1);
        // The work item already has a normal pomodoro; adding one of type tracker is what makes
        // is_tracker() true here.
        f->run<AddPomodoroStrategy>(
            {QStringLiteral("w2"), QStringLiteral("1"), QStringLiteral("tracker")}, 1900);
        QVERIFY(tracker->is_tracker());
        PomodoroDelegate delegate(nullptr, kTheme);
        // The pen is nearly black but not black: the voided image is pure black in the test theme,
        // and text drawn in a black pen would be counted as that symbol.
        const QImage image =
            render(delegate, cell_option(QRect(0, 40, 300, 30)),
                   f->cell(kinds::POMODORO, tracker, QStringLiteral("0:00:00"), QSize(60, 30)),
                   QSize(300, 100), QPen(QColor(1, 2, 3)));
        QVERIFY(count_painted(image.copy(4, 40, 60, 30)) > 0); // the time, from x = 4
        QCOMPARE(count_painted(image.copy(0, 40, 4, 30)), 0);
        for (const QString& key : {POMODORO_NEW_PLANNED, POMODORO_VOIDED})
            QCOMPARE(count_pixels(image, colour_of(key)), 0);
    }
};

QTEST_MAIN(TestPomodoroDelegate)
#include "tst_pomodoro_delegate.moc"
