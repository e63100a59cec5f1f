/*
 * Checks the arithmetic that places text lines in a cell, then the background painting that rests
 * on it. The pure functions are run against tables of cell and line heights with literal results.
 * The painting case takes its line positions from crossout_line_ys and looks for them pixel by
 * pixel in an image, so a wrong position shows up in the crossout_lines rows and not there. Qt
 * Test runs a slot once for each row of the slot named like it with _data at the end.
 */
#include "lw/qt/delegates/abstract_item_delegate.h"

#include "tests/qt/delegates/delegate_fixture.h"

#include <QApplication>
#include <QtTest>

using namespace lw;
using namespace lw::test;

class TestAbstractItemDelegate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The padding is half of what whole lines leave over: 31 % 13 = 5 gives 2.5, and 10 % 13 = 10
    // gives 5.0 although no line fits. A line height of 0 must give 0.0 instead of a division by
    // zero.
    void padding_data() {
        QTest::addColumn<int>("cell_height");
        QTest::addColumn<int>("line_height");
        QTest::addColumn<double>("padding");
        QTest::newRow("30 in 13") << 30 << 13 << 2.0;
        QTest::newRow("31 in 13: a half") << 31 << 13 << 2.5;
        QTest::newRow("two whole lines") << 45 << 15 << 0.0;
        QTest::newRow("lower than a line") << 10 << 13 << 5.0;
        QTest::newRow("a font without height") << 30 << 0 << 0.0;
    }

    void padding() {
        QFETCH(int, cell_height);
        QFETCH(int, line_height);
        QFETCH(double, padding);
        QCOMPARE(padding_for(cell_height, line_height), padding);
    }

    // Each whole line is struck at its middle, cut to an int: 30 in 13 has padding 2, so 2 + 6.5 =
    // 8.5 becomes 8 and the next is 21. Height 0 is replaced by 10 with padding 0, hence 5 and 15
    // in a cell of 25.
    void crossout_lines_data() {
        QTest::addColumn<int>("cell_height");
        QTest::addColumn<int>("line_height");
        QTest::addColumn<QList<int>>("ys");
        QTest::newRow("30 in 13") << 30 << 13 << QList<int>{8, 21};
        QTest::newRow("one line, mid-line") << 24 << 16 << QList<int>{12};
        QTest::newRow("exactly two lines") << 30 << 15 << QList<int>{7, 22};
        QTest::newRow("31 in 13, padding 2.5") << 31 << 13 << QList<int>{9, 22};
        QTest::newRow("lower than a line") << 10 << 13 << QList<int>{};
        QTest::newRow("a font without height counts as 10") << 25 << 0 << QList<int>{5, 15};
    }

    void crossout_lines() {
        QFETCH(int, cell_height);
        QFETCH(int, line_height);
        QFETCH(QList<int>, ys);
        QCOMPARE(crossout_line_ys(cell_height, line_height), ys);
    }

    void text_origin_truncates_the_padding() {
        QStyleOptionViewItem option = cell_option(QRect(7, 40, 50, 31));
        const int f = option.fontMetrics.height();
        // With a 13 px line the padding is 2.5, so the text starts at y = 42; the expected value
        // follows whatever height the font has.
        QCOMPARE(text_origin(option), QPoint(7, int(40 + (31 % f) / 2.0)));
    }

    void background_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("sealed");
        QTest::newRow("neither") << false << false;
        QTest::newRow("selected") << true << false;
        QTest::newRow("sealed") << false << true;
        QTest::newRow("selected and sealed") << true << true;
    }

    void background() {
        QFETCH(bool, selected);
        QFETCH(bool, sealed);
        const QColor selection = QColor::fromString("#555");
        const QColor crossout = QColor::fromString("#777");
        AbstractItemDelegate delegate;
        QCOMPARE(delegate.theme(), QStringLiteral("mixed"));
        const QRect cell(50, 20, 100, 40);
        const QStyleOptionViewItem option = cell_option(cell, selected);
        QImage image = blank_canvas(QSize(200, 80));
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&image);
            const QPen pen_before = painter.pen();
            delegate.paint_background(&painter, option, sealed);
            QCOMPARE(painter.pen(), pen_before);
            QVERIFY(painter.transform().isIdentity());
        }
        const QList<int> ys = crossout_line_ys(cell.height(), option.fontMetrics.height());
        // With no line in the cell, the sealed rows would pass without testing any.
        QVERIFY(!ys.isEmpty());
        // Inside the cell the fill, and the lines over it from x = 0 to x = the cell's width
        // (their last pixel lies just right of the cell); nothing else.
        const int line_pixels = sealed ? int(ys.size()) : 0;
        QCOMPARE(count_painted(image), count_painted(image.copy(cell)) + line_pixels);
        for (int y = 0; y < cell.height(); ++y) {
            const bool line = sealed && ys.contains(y);
            const QColor expected = line ? crossout : selected ? selection : QColor(Qt::white);
            // A struck row holds 101 pixels of the line colour, x = 50 to 150; other rows hold 100
            // of the fill or of white.
            QCOMPARE(
                count_pixels(image, expected,
                             QRect(cell.left(), cell.top() + y, cell.width() + (line ? 1 : 0), 1)),
                cell.width() + (line ? 1 : 0));
        }
    }
};

QTEST_MAIN(TestAbstractItemDelegate)
#include "tst_abstract_item_delegate.moc"
