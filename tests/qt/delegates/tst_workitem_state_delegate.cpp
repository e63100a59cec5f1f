/*
 * Checks the cell that shows a work item's state: the marker for unplanned work, the selection
 * fill and strike-through behind it, and the bold name in a category header. Geometry and markup
 * are tested as pure functions first. The painting tests then bring a work item into a state
 * through commands, render one cell and count pixels by colour, taking the marker's place from
 * unplanned_marker_rect. The test theme's marker has a colour used nowhere else here, so its count
 * tells whether it was drawn.
 */
#include "lw/qt/delegates/workitem_state_delegate.h"

#include "tests/qt/delegates/delegate_fixture.h"

#include <QApplication>
#include <QSvgRenderer>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {
const QString kTheme = QStringLiteral("test");
const QColor kMarker(255, 128, 0); // the test theme's unplanned marker
} // namespace

class TestWorkitemStateDelegate : public QObject {
    Q_OBJECT

    std::unique_ptr<DelegateFixture> f;

    /// A work item made after work in its backlog started: unplanned.
    std::shared_ptr<Workitem> unplanned() {
        // The order makes the result: starting w1 at 0 starts work in the backlog, so w2, created
        // at 100, counts as unplanned. Created before the start, it would be planned.
        f->workitem(QStringLiteral("w1"), QStringLiteral("First"), 1);
        f->run<StartTimerStrategy>(
            {QStringLiteral("w1"), QStringLiteral("1500"), QStringLiteral("300")}, 0);
        return f->workitem(QStringLiteral("w2"), QStringLiteral("Later"), 0, 100);
    }

private Q_SLOTS:
    void init() { f = std::make_unique<DelegateFixture>(); }
    void cleanup() { f.reset(); }

    // The marker keeps the cell's width, moves 2 px left, goes down by the padding cut to an int,
    // and is one text line high. With padding 2.5, a cell at (0, 0) gives (-2, 2), so the marker
    // may start left of the cell.
    void marker_rect_data() {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<double>("padding");
        QTest::addColumn<int>("line_height");
        QTest::addColumn<QRect>("marker");
        QTest::newRow("one text line high: from the top, one line square")
            << QRect(10, 20, 13, 13) << 0.0 << 13 << QRect(8, 20, 13, 13);
        QTest::newRow("odd remainder: down 2 px, 13 high")
            << QRect(0, 0, 40, 31) << 2.5 << 13 << QRect(-2, 2, 40, 13);
        QTest::newRow("shifted left, not narrowed")
            << QRect(100, 60, 24, 30) << 2.0 << 13 << QRect(98, 62, 24, 13);
    }

    void marker_rect() {
        QFETCH(QRect, cell);
        QFETCH(double, padding);
        QFETCH(int, line_height);
        QFETCH(QRect, marker);
        QCOMPARE(unplanned_marker_rect(cell, padding, line_height), marker);
    }

    void header_markup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << QStringLiteral("Home")
                               << QStringLiteral("<span style=\"color: #000;\"><strong>Home"
                                                 "</strong></span>");
        // The name must be escaped before it is put between the tags; otherwise <EU> would be read
        // as an element and vanish from the header.
        QTest::newRow("markup characters shown literally")
            << QStringLiteral("R&D <EU>")
            << QStringLiteral("<span style=\"color: #000;\"><strong>R&amp;D &lt;EU&gt;"
                              "</strong></span>");
    }

    void header_markup() {
        QFETCH(QString, name);
        QFETCH(QString, html);
        QCOMPARE(category_header_html(name, QStringLiteral("#000")), html);
    }

    void defaults() {
        WorkitemStateDelegate delegate;
        QCOMPARE(delegate.theme(), QStringLiteral("mixed"));
        QCOMPARE(delegate.text_color(), QStringLiteral("#000"));
        QCOMPARE(delegate.marker_path(),
                 QStringLiteral(":/icons/mixed/24x24/workitem-unplanned.svg"));
        WorkitemStateDelegate themed(nullptr, kTheme);
        QVERIFY(themed.renderer().isValid());
        QCOMPARE(themed.renderer().aspectRatioMode(), Qt::KeepAspectRatio);
    }

    void the_bundle_has_the_marker_in_every_theme_data() {
        QTest::addColumn<QString>("theme");
        for (const char* theme : {"dark", "light", "mixed"})
            QTest::newRow(theme) << QString::fromLatin1(theme);
    }

    void the_bundle_has_the_marker_in_every_theme() {
        QFETCH(QString, theme);
        WorkitemStateDelegate delegate(nullptr, theme);
        QVERIFY(delegate.renderer().isValid());
        // The view box is square, so with the aspect ratio kept the marker stays square in a cell
        // wider than a line.
        QCOMPARE(delegate.renderer().viewBoxF(), QRectF(0, -960, 960, 960));
        QCOMPARE(delegate.renderer().defaultSize(), QSize(24, 24));
    }

    void an_unplanned_sealed_selected_work_item_gets_all_three() {
        const auto w = unplanned();
        QVERIFY(!w->is_planned());
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w2"), QStringLiteral("finished")}, 200);
        WorkitemStateDelegate delegate(nullptr, kTheme);
        const QStyleOptionViewItem option = cell_option(QRect(20, 10, 40, 30), true);
        const QImage image = render(delegate, option, f->cell(kinds::PLANNED, w));
        const QRect marker =
            unplanned_marker_rect(option.rect, get_padding(option), option.fontMetrics.height());
        // With the aspect ratio kept, a square image fills only the middle of this wide rectangle,
        // so the centre is the pixel to probe. For a 13 px line it lies on row 8 of the cell, the
        // row of the first strike-through line, so there the marker has to be painted after the
        // lines.
        QCOMPARE(image.pixelColor(marker.center()), kMarker);
        QVERIFY(count_pixels(image, QColor::fromString("#555")) > 0);
        QVERIFY(count_pixels(image, QColor::fromString("#777")) > 0);
    }

    void a_planned_work_item_gets_no_marker() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Planned"));
        QVERIFY(w->is_planned());
        WorkitemStateDelegate delegate(nullptr, kTheme);
        const QImage image =
            render(delegate, cell_option(QRect(20, 10, 40, 30), true), f->cell(kinds::PLANNED, w));
        QCOMPARE(count_pixels(image, kMarker), 0);
        // All 1200 pixels of the cell carry the fill, which rules out strike-through lines as well
        // as a marker.
        QCOMPARE(count_pixels(image, QColor::fromString("#555")), 40 * 30);
    }

    void a_header_shows_the_bold_name_without_selection() {
        const auto w = unplanned();
        WorkitemStateDelegate delegate(nullptr, kTheme, QStringLiteral("#0000ff"));
        // Built by hand because the fixture's cell() stores a work item, while a header carries
        // its name in CATEGORY_NAME_ROLE. The model takes ownership of the item when the row is
        // appended.
        auto* header = new QStandardItem(QStringLiteral("Home"));
        header->setData(kinds::CATEGORY, KIND_ROLE);
        header->setData(QStringLiteral("Home"), CATEGORY_NAME_ROLE);
        f->model.appendRow(header);
        // The option is selected on purpose: a header must ignore that state.
        const QImage image =
            render(delegate, cell_option(QRect(0, 10, 300, 30), true), header->index());
        QCOMPARE(count_pixels(image, QColor::fromString("#555")), 0);
        QVERIFY(count_painted(image.copy(0, 10, 60, 30)) > 0); // from the row's left edge
        QCOMPARE(count_painted(image.copy(0, 0, 300, 10)), 0);
    }

    void the_placeholder_row_stays_blank() {
        const auto w = unplanned();
        WorkitemStateDelegate delegate(nullptr, kTheme);
        // The work item is unplanned and the option selected, so both the marker and the fill
        // would show if the kind were not looked at first.
        const QImage image =
            render(delegate, cell_option(QRect(0, 10, 300, 30), true), f->cell(kinds::DROP, w));
        QCOMPARE(count_painted(image), 0);
    }
};

QTEST_MAIN(TestWorkitemStateDelegate)
#include "tst_workitem_state_delegate.moc"
