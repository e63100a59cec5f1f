/*
 * Checks a layout that places widgets from left to right and starts a new line when the next one
 * does not fit. Blocks of fixed size, a gap of 6 and a style without extra spacing make each
 * expected position a plain sum. The same rows of data run through a dry pass, which only
 * measures, and then through setGeometry(), which moves the blocks. The remaining tests cover
 * margins, bad indexes and who owns a widget or item after takeAt(), removeWidget(),
 * take_widgets() or the layout's own deletion.
 */
#include "lw/qt/backlog_views/flow_layout.h"

#include "tests/support/event_counter.h"

#include <QPointer>
#include <QProxyStyle>
#include <QtTest>

using namespace lw;

namespace {

/// A widget of a fixed preferred size.
class Block : public QWidget {
public:
    Block(QSize hint, QWidget* parent) : QWidget(parent), _hint(hint) {}
    QSize sizeHint() const override { return _hint; }
    // Equal to the size hint, so the expected numbers hold whichever of the two hints a
    // calculation asks for.
    QSize minimumSizeHint() const override { return _hint; }

private:
    QSize _hint;
};

/// A style that adds nothing between push buttons, so the layout's spacing is the whole gap.
class NoGapStyle : public QProxyStyle {
public:
    int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation,
                      const QStyleOption* = nullptr, const QWidget* = nullptr) const override {
        return 0;
    }
};

using Sizes = QList<QSize>;
using Points = QList<QPoint>;

} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT

    NoGapStyle style;

    /// A host with a layout of gap 6 holding blocks of `sizes`.
    std::pair<std::unique_ptr<QWidget>, FlowLayout*> host_with(const Sizes& sizes) {
        // The host owns both the layout and the blocks, so callers must keep the returned pointer
        // for as long as they use the layout. Moving the unique_ptr into the pair leaves the
        // widget where it is, and the raw layout pointer stays valid.
        auto host = std::make_unique<QWidget>();
        auto* layout = new FlowLayout(host.get());
        layout->setSpacing(6);
        for (const QSize& size : sizes) {
            auto* block = new Block(size, host.get());
            // setStyle() does not take ownership. The style is a member of the test object and so
            // outlives the blocks.
            block->setStyle(&style);
            layout->addWidget(block);
        }
        return {std::move(host), layout};
    }

private Q_SLOTS:
    void places_left_to_right_and_wraps_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<Points>("positions");
        QTest::addColumn<int>("height");

        const QSize b(40, 20);
        // The second block starts at 40 + 6 = 46 and ends at 86. The third would start at 92 and
        // end at 132, past 100, so it goes to y = 20 + 6 = 26, and the total height is 26 + 20 =
        // 46.
        QTest::newRow("three in 100: the third wraps")
            << QRect(0, 0, 100, 0) << Sizes{b, b, b} << Points{{0, 0}, {46, 0}, {0, 26}} << 46;
        // This row and the next pin the limit. Two blocks need 40 + 6 + 40 = 86, while
        // QRect::right() is x + width - 1: 86 for a width of 87, but 85 for a width of 86.
        QTest::newRow("two share a line at width 87")
            << QRect(0, 0, 87, 0) << Sizes{b, b} << Points{{0, 0}, {46, 0}} << 20;
        QTest::newRow("two wrap at width 86 though the second would just fit")
            << QRect(0, 0, 86, 0) << Sizes{b, b} << Points{{0, 0}, {0, 26}} << 46;
        QTest::newRow("a wide first item stays on its line")
            << QRect(0, 0, 50, 0) << Sizes{{80, 20}} << Points{{0, 0}} << 20;
        // The second item would end at 30 + 6 + 80 = 116, so it wraps. Alone on its line it is
        // still wider than 50 and stays there.
        QTest::newRow("a wide item after another wraps, then overflows")
            << QRect(0, 0, 50, 0) << Sizes{{30, 20}, {80, 20}} << Points{{0, 0}, {0, 26}} << 46;
        QTest::newRow("no wrap while the line's height is zero")
            << QRect(0, 0, 50, 0) << Sizes{{40, 0}, {40, 0}, {40, 10}}
            << Points{{0, 0}, {46, 0}, {92, 0}} << 10;
        // The first line is 30 high because of its second item, so the third starts at 30 + 6 = 36
        // and the total is 36 + 10 = 46.
        QTest::newRow("the tallest item sets the line's height")
            << QRect(0, 0, 100, 0) << Sizes{b, {40, 30}, {40, 10}}
            << Points{{0, 0}, {46, 0}, {0, 36}} << 46;
        // The corner shifts positions only: 10 + 46 = 56 and 5 + 26 = 31, while the height stays
        // 46 because it is counted from the top of the rectangle.
        QTest::newRow("the rectangle's corner is the start")
            << QRect(10, 5, 100, 0) << Sizes{b, b, b} << Points{{10, 5}, {56, 5}, {10, 31}} << 46;
        QTest::newRow("no items") << QRect(0, 0, 100, 0) << Sizes{} << Points{} << 0;
    }
    void places_left_to_right_and_wraps() {
        QFETCH(QRect, rect);
        QFETCH(Sizes, sizes);
        QFETCH(Points, positions);
        QFETCH(int, height);
        auto [host, layout] = host_with(sizes);

        QCOMPARE(layout->_do_layout(rect, true), height);
        for (QWidget* w : layout->widgets())
            QCOMPARE(w->pos(), QPoint(0, 0)); // a dry pass moves nothing
        // heightForWidth() is given a width and no corner, so it is compared only for rows that
        // start at the origin.
        if (rect.topLeft() == QPoint(0, 0))
            QCOMPARE(layout->heightForWidth(rect.width()), height);

        layout->setGeometry(rect);
        QCOMPARE(layout->geometry(), rect);
        const QList<QWidget*> widgets = layout->widgets();
        // Must come before the loop: QCOMPARE leaves the test on a mismatch, which keeps the
        // indexes below in range.
        QCOMPARE(widgets.size(), positions.size());
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            QCOMPARE(widgets[i]->pos(), positions[i]);
            QCOMPARE(widgets[i]->size(), sizes[i]); // every item gets exactly its size hint
        }
    }

    void margins_count_only_in_the_minimum_size() {
        auto [host, layout] = host_with({{40, 20}, {30, 25}});
        // Four different values show which margin is used where. Placement ignores them all: the
        // blocks need 40 + 6 + 30 = 76 of the 100 and the first one stays at the origin.
        layout->setContentsMargins(3, 7, 11, 13);
        QCOMPARE(layout->heightForWidth(100), 25); // one line, as high as its tallest item
        layout->setGeometry(QRect(0, 0, 100, 0));
        QCOMPARE(layout->widgets().first()->pos(), QPoint(0, 0));
        // The widest and the tallest item, each grown by twice the top margin.
        QCOMPARE(layout->minimumSize(), QSize(40 + 14, 25 + 14));
        QCOMPARE(layout->sizeHint(), layout->minimumSize());
        QCOMPARE(layout->expandingDirections(), Qt::Orientations());
        QVERIFY(layout->hasHeightForWidth());
    }

    void an_empty_layout() {
        auto [host, layout] = host_with({});
        layout->setContentsMargins(0, 4, 0, 0);
        QCOMPARE(layout->count(), 0);
        // QLayout requires null for an index without an item, since callers walk the items until
        // they get null.
        QVERIFY(!layout->itemAt(0));
        QVERIFY(!layout->takeAt(0));
        QVERIFY(layout->widgets().isEmpty());
        QCOMPARE(layout->heightForWidth(10), 0);
        // The 7 is -1 + 2 * 4: a default QSize is -1 by -1, and twice the top margin is added to
        // it.
        QCOMPARE(layout->minimumSize(), QSize(7, 7));
        QCOMPARE(layout->sizeHint(), QSize(7, 7));
    }

    void indexes_out_of_range_change_nothing_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        // With two items, 2 is the first index past the end.
        QTest::newRow("count") << 2;
        QTest::newRow("far") << 100;
    }
    void indexes_out_of_range_change_nothing() {
        QFETCH(int, index);
        auto [host, layout] = host_with({{10, 10}, {10, 10}});
        QVERIFY(!layout->itemAt(index));
        QVERIFY(!layout->takeAt(index));
        QCOMPARE(layout->count(), 2);
    }

    void take_at_hands_the_item_over() {
        auto [host, layout] = host_with({{10, 10}, {20, 10}});
        QWidget* second = layout->widgets().at(1);
        // takeAt() makes the caller the owner of the item. Deleting the item does not delete its
        // widget, which still belongs to the host.
        std::unique_ptr<QLayoutItem> item(layout->takeAt(1));
        QCOMPARE(item->widget(), second);
        QCOMPARE(layout->count(), 1);
        QCOMPARE(second->parentWidget(), host.get()); // only the item left the layout
    }

    void remove_widget_places_the_rest_again_at_once() {
        auto [host, layout] = host_with({{40, 20}, {40, 20}, {40, 20}, {40, 20}, {40, 20}});
        host->resize(100, 200);
        // Shown so that the later check for a hidden widget means something; in a host never
        // shown, no block would be visible anyway.
        host->show();
        layout->setGeometry(QRect(0, 0, 100, 0));
        const QList<QWidget*> before = layout->widgets();
        QPointer<QWidget> third = before.at(2);
        QVERIFY(third->isVisible());

        // At width 100 the five blocks stand at (0,0), (46,0), (0,26), (46,26) and (0,52). Without
        // the third, the fourth moves to (0,26) and the fifth to (46,26). No event loop runs
        // before the checks, so the placing has to happen inside this call.
        layout->removeWidget(third);
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->widgets(), (QList<QWidget*>{before[0], before[1], before[3], before[4]}));
        QCOMPARE(before[3]->pos(), QPoint(0, 26)); // moved up into the freed place
        QCOMPARE(before[4]->pos(), QPoint(46, 26));
        QVERIFY(third);
        QVERIFY(!third->parent());
        QVERIFY(!third->isVisible());
        // The removed widget has no parent left to delete it, so that falls to the caller.
        delete third;

        layout->removeWidget(host.get()); // a widget no item holds
        QCOMPARE(layout->count(), 4);
    }

    void take_widgets_empties_the_layout_without_placing_a_widget() {
        auto [host, layout] = host_with({{40, 20}, {40, 20}, {40, 20}, {40, 20}, {40, 20}});
        host->resize(100, 200);
        host->show();
        layout->setGeometry(QRect(0, 0, 100, 0));
        const QList<QWidget*> before = layout->widgets();
        // Taken one at a time, each widget after the first would move up into a freed place.
        lw::test::EventCounter moves(QEvent::Move);
        // Installed after setGeometry(), so the first placing is not counted.
        for (QWidget* widget : before)
            widget->installEventFilter(&moves);

        const QList<QWidget*> taken = layout->take_widgets();
        QCOMPARE(taken, before);
        QCOMPARE(layout->count(), 0);
        QCOMPARE(moves.count, 0);
        for (QWidget* widget : taken) {
            QVERIFY(!widget->parent());
            QVERIFY(!widget->isVisible());
        }
        // As with removeWidget(), the widgets come back hidden and without a parent, and the
        // caller has to delete them.
        qDeleteAll(taken);
        QVERIFY(layout->take_widgets().isEmpty());
    }

    void the_widgets_outlive_the_layout() {
        auto [host, layout] = host_with({{10, 10}});
        QPointer<QWidget> block = layout->widgets().first();
        // A layout deletes its items but not the widgets in them; those stay children of the host.
        delete layout;
        QVERIFY(block);
        QCOMPARE(block->parentWidget(), host.get());
    }
};

QTEST_MAIN(TestFlowLayout)
#include "tst_flow_layout.moc"
