/*
 * Checks a label that shows as much of its text as fits into its width less 30 pixels and puts the
 * whole text into its tooltip. The expected text is computed with Qt's own elision and the label's
 * font, so the tests hold for whatever font the platform has. Setting a text and resizing the
 * label both elide anew, always from the full text.
 */
#include "lw/core/base/text.h"
#include "lw/qt/list_views/elided_label.h"

#include <QFontMetrics>
#include <QtTest>

using namespace lw;

class TestElidedLabel : public QObject {
    Q_OBJECT

    static QString expected(const ElidedLabel& label, const QString& text) {
        // The label's own font and current width are used, so this has to be called after the last
        // resize.
        return QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, label.width() - 30);
    }

private Q_SLOTS:
    void shows_what_fits_into_the_width_less_30_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        const QString text = QStringLiteral("All > Eisenhower Matrix > Important and urgent");
        const int needed = QFontMetrics(QFont()).horizontalAdvance(text);
        // Widths are derived from the measured text: needed + 100 leaves 70 pixels to spare. At 30
        // no room is left, and at 10 the room is negative.
        QTest::newRow("fits with room") << needed + 100 << true;
        QTest::newRow("too narrow") << needed / 2 << false;
        QTest::newRow("30 wide: nothing left") << 30 << false;
        QTest::newRow("narrower than 30") << 10 << false;
    }
    void shows_what_fits_into_the_width_less_30() {
        QFETCH(int, width);
        QFETCH(bool, whole);
        const QString text = QStringLiteral("All > Eisenhower Matrix > Important and urgent");
        ElidedLabel label;
        label.setFont(QFont());
        label.resize(width, 20);
        label.setText(text);
        QCOMPARE(label.text(), expected(label, text));
        QCOMPARE(label.text() == text, whole);
        if (!whole)
            QVERIFY(label.text().size() < text.size());
        QCOMPARE(label.toolTip(), text::as_rich_text(text));
    }

    // Growing to 2000 must bring the whole text back, which works only if the label keeps the
    // original and not the elided form.
    void a_resize_elides_the_kept_text_again() {
        const QString text = QStringLiteral("A long breadcrumb trail that will not fit at first");
        ElidedLabel label;
        label.resize(80, 20);
        label.show(); // a hidden widget gets its resize events when it is shown
        label.setText(text);
        const QString narrow = label.text();
        QVERIFY(narrow != text);
        label.resize(2000, 20);
        QCOMPARE(label.text(), text);
        label.resize(60, 20);
        QCOMPARE(label.text(), expected(label, text));
        QVERIFY(label.text().size() < narrow.size());
        QCOMPARE(label.toolTip(), text::as_rich_text(text));
    }

    void the_empty_text_leaves_no_tooltip() {
        ElidedLabel label;
        QCOMPARE(label.text(), QString());
        QCOMPARE(label.toolTip(), QString());
        // A text is set first, so that clearing it has a tooltip to remove.
        label.setText(QStringLiteral("x"));
        label.setText(QString());
        QCOMPARE(label.text(), QString());
        QCOMPARE(label.toolTip(), QString());
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_elided_label.moc"
