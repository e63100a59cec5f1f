#include "lw/qt/delegates/workitem_text_delegate.h"

#include "tests/qt/delegates/delegate_fixture.h"

#include <QApplication>
#include <QtTest>

using namespace lw;
using namespace lw::test;

class TestWorkitemTextDelegate : public QObject {
    Q_OBJECT

    std::unique_ptr<DelegateFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<DelegateFixture>(); }
    void cleanup() { f.reset(); }

    void markup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<QString>("html");
        const QString open =
            QStringLiteral("<span style=\"color: #000; text-decoration: none; \">");
        const QString end = QStringLiteral("</span>");
        QTest::newRow("open work item")
            << QStringLiteral("Plan #trip & book") << false << false
            << open + QStringLiteral("Plan <b>trip</b> &amp; book") + end;
        QTest::newRow("sealed work item")
            << QStringLiteral("Plan #trip & book") << true << false
            << QStringLiteral("<span style=\"color: #000; text-decoration: line-through; \">"
                              "Plan <b>trip</b> &amp; book</span>");
        QTest::newRow("placeholder")
            << QStringLiteral("Plan #trip & book") << false << true
            << QStringLiteral("<span style=\"color: gray; text-decoration: none; \">"
                              "Plan <b>trip</b> &amp; book</span>");
        QTest::newRow("sealed placeholder")
            << QStringLiteral("Plan #trip & book") << true << true
            << QStringLiteral("<span style=\"color: gray; text-decoration: line-through; \">"
                              "Plan <b>trip</b> &amp; book</span>");
        QTest::newRow("markup shown literally") << QStringLiteral("a<b>c") << false << false
                                                << open + QStringLiteral("a&lt;b&gt;c") + end;
        QTest::newRow("a lone hash")
            << QStringLiteral("#") << false << false << open + QStringLiteral("#") + end;
        QTest::newRow("double hash")
            << QStringLiteral("##x") << false << false << open + QStringLiteral("#<b>x</b>") + end;
        QTest::newRow("tag ends at a hyphen") << QStringLiteral("#tag-name") << false << false
                                              << open + QStringLiteral("<b>tag</b>-name") + end;
        QTest::newRow("digits, underscores, other scripts")
            << QStringLiteral("#2024 #to_do #caf\u00e9 #\u0434\u0435\u043b\u043e") << false << false
            << open +
                   QStringLiteral("<b>2024</b> <b>to_do</b> <b>caf\u00e9</b> "
                                  "<b>\u0434\u0435\u043b\u043e</b>") +
                   end;
        QTest::newRow("a hash after an ampersand") << QStringLiteral("&#x") << false << false
                                                   << open + QStringLiteral("&amp;<b>x</b>") + end;
    }

    void markup() {
        QFETCH(QString, name);
        QFETCH(bool, sealed);
        QFETCH(bool, placeholder);
        QFETCH(QString, html);
        QCOMPARE(title_html(name, sealed, placeholder, QStringLiteral("#000")), html);
    }

    void the_markup_follows_the_work_item() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Pay #bills"));
        WorkitemTextDelegate delegate(nullptr, QStringLiteral("dark"), QStringLiteral("white"));
        QCOMPARE(delegate._format_html(*w, false),
                 QStringLiteral("<span style=\"color: white; text-decoration: none; \">Pay "
                                "<b>bills</b></span>"));
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("canceled")}, 0);
        QCOMPARE(delegate._format_html(*w, true),
                 QStringLiteral("<span style=\"color: gray; text-decoration: line-through; \">"
                                "Pay <b>bills</b></span>"));
    }

    void defaults() {
        WorkitemTextDelegate delegate;
        QCOMPARE(delegate.theme(), QStringLiteral("mixed"));
        QCOMPARE(delegate.text_color(), QStringLiteral("#000"));
    }

    void rows_are_8_px_taller() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Title"));
        const QModelIndex index = f->cell(kinds::TITLE, w, QStringLiteral("Title"));
        const QStyleOptionViewItem option = cell_option(QRect(0, 0, 200, 30));
        const QSize plain = QItemDelegate().sizeHint(option, index);
        QCOMPARE(WorkitemTextDelegate().sizeHint(option, index), plain + QSize(0, 8));
    }

    void a_sealed_title_is_struck_through_under_the_text() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Done #it"));
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("finished")}, 0);
        const QImage image =
            render(WorkitemTextDelegate(), cell_option(QRect(10, 10, 200, 30), true),
                   f->cell(kinds::TITLE, w, w->get_name()));
        QVERIFY(count_pixels(image, QColor::fromString("#555")) > 0);
        QVERIFY(count_pixels(image, QColor::fromString("#777")) > 0);
        QVERIFY(count_pixels(image, Qt::black) > 0); // the text, in the text colour
    }

    void the_placeholder_row_shows_the_title_in_grey() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Dragged"));
        const QImage image = render(WorkitemTextDelegate(), cell_option(QRect(10, 10, 200, 30)),
                                    f->cell(kinds::DROP, w, w->get_name()));
        QVERIFY(count_painted(image) > 0);
        QCOMPARE(count_pixels(image, Qt::black), 0);
    }

    void a_header_row_cell_is_never_painted() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Under a header"));
        const QImage image =
            render(WorkitemTextDelegate(), cell_option(QRect(10, 10, 200, 30), true),
                   f->cell(kinds::STUB, w));
        QCOMPARE(count_painted(image), 0);
    }

    void a_long_title_wraps_at_the_cell_width() {
        const auto w = f->workitem(QStringLiteral("w1"),
                                   QStringLiteral("A title far too long for its narrow column"));
        const QImage image = render(WorkitemTextDelegate(), cell_option(QRect(0, 0, 80, 100)),
                                    f->cell(kinds::TITLE, w, w->get_name()));
        const QFontMetrics metrics{QFont()};
        QVERIFY(count_painted(image.copy(0, metrics.height() + 2, 80, 40)) > 0); // second line
        QCOMPARE(count_painted(image.copy(82, 0, 200, 100)), 0);
    }
};

QTEST_MAIN(TestWorkitemTextDelegate)
#include "tst_workitem_text_delegate.moc"
