/*
 * Checks how a work item's title becomes markup, how it is measured and painted, and how very long
 * names are kept cheap to show without being lost. title_html, shown_excerpt and elide_to_lines
 * are tested on plain values, and the delegates that show the results are tested through sizeHint,
 * paint and the editor calls. What is shown has two bounds, a number of characters and a number of
 * lines. The editor and the model hold the whole name, while the tooltip has a bound of its own.
 */
#include "lw/qt/delegates/workitem_text_delegate.h"

#include "lw/qt/delegates/shown_text.h"
#include "lw/qt/item_models/model_support.h"

#include "tests/qt/delegates/delegate_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace lw;
using namespace lw::test;

namespace {

/// A name of `length` characters: words and a tag, as an imported title may be.
QString long_name(qsizetype length) {
    // Starts with 10 characters and adds 27 at a time until the length is reached, then cuts to it
    // exactly: for 1000 it grows to 10 + 37 * 27 = 1009 first. Tests at a bound depend on the
    // exact length.
    QString name = QStringLiteral("Read #spec");
    name.reserve(length + 16);
    while (name.size() < length)
        name += QStringLiteral(" lorem ipsum dolor sit amet");
    name.truncate(length);
    return name;
}

} // namespace

class TestWorkitemTextDelegate : public QObject {
    Q_OBJECT

    std::unique_ptr<DelegateFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<DelegateFixture>(); }
    void cleanup() { f.reset(); }

    // Two independent choices make up the style: a placeholder is gray whatever the text colour,
    // and a sealed title gets line-through. A tag is a hash followed by letters, digits or
    // underscores; the hash is dropped and the rest set in bold.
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
        // The user's own <b> is escaped while the <b> of a tag is real, so escaping must not run
        // over the finished markup.
        QTest::newRow("markup shown literally") << QStringLiteral("a<b>c") << false << false
                                                << open + QStringLiteral("a&lt;b&gt;c") + end;
        QTest::newRow("a lone hash")
            << QStringLiteral("#") << false << false << open + QStringLiteral("#") + end;
        // The first hash has no word character after it and stays as text; the second one starts
        // the tag.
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
        // The ampersand is escaped on its own. Left as it is, "&#x" would look like the start of a
        // character reference.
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
        // The second argument says whether the row is the placeholder; whether it is sealed is
        // read from the work item, so the same call changes its result after the completion below.
        QCOMPARE(delegate._format_html(*w, false),
                 QStringLiteral("<span style=\"color: white; text-decoration: none; \">Pay "
                                "<b>bills</b></span>"));
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("canceled")}, 0);
        // The delegate's white gives way to gray here: the placeholder colour wins over
        // text_color.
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
        // A plain QItemDelegate gives the base size, so the test holds for any font height.
        const QSize plain = QItemDelegate().sizeHint(option, index);
        QCOMPARE(WorkitemTextDelegate().sizeHint(option, index), plain + QSize(0, 8));
    }

    void a_sealed_title_is_struck_through_under_the_text() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Done #it"));
        f->run<CompleteWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("finished")}, 0);
        const QImage image =
            render(WorkitemTextDelegate(), cell_option(QRect(10, 10, 200, 30), true),
                   f->cell(kinds::TITLE, w, w->get_name()));
        // Three colours prove three layers: the selection fill, the strike-through lines and the
        // text. None of them may hide another completely.
        QVERIFY(count_pixels(image, QColor::fromString("#555")) > 0);
        QVERIFY(count_pixels(image, QColor::fromString("#777")) > 0);
        QVERIFY(count_pixels(image, Qt::black) > 0); // the text, in the text colour
    }

    void the_placeholder_row_shows_the_title_in_grey() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Dragged"));
        const QImage image = render(WorkitemTextDelegate(), cell_option(QRect(10, 10, 200, 30)),
                                    f->cell(kinds::DROP, w, w->get_name()));
        QVERIFY(count_painted(image) > 0);
        // The default text colour is #000, so a single black pixel would mean that the title was
        // drawn as in a normal row.
        QCOMPARE(count_pixels(image, Qt::black), 0);
    }

    void a_header_row_cell_is_never_painted() {
        const auto w = f->workitem(QStringLiteral("w1"), QStringLiteral("Under a header"));
        // Selected and with a named work item in the cell, so neither the fill nor the title may
        // appear for this kind.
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
        // The area starts 2 px below the first line, so ink there comes from a wrapped one. It
        // must stay inside the canvas, 100 px high: pixels copied from outside are transparent and
        // would count as painted.
        QVERIFY(count_painted(image.copy(0, metrics.height() + 2, 80, 40)) > 0); // second line
        // From x = 82, which leaves 2 px of tolerance past the cell's right edge.
        QCOMPARE(count_painted(image.copy(82, 0, 200, 100)), 0);
    }

    // --- Long names: a row shows a few lines of one, its editor and tooltip hold it ---

    void what_a_row_shows_of_a_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString at_bound = long_name(kShownLength);
        QTest::newRow("short") << QStringLiteral("Plan #trip") << QStringLiteral("Plan #trip");
        QTest::newRow("at the bound") << at_bound << at_bound;
        // The ellipsis comes on top of the bound: kShownLength characters are kept and the result
        // is one longer.
        QTest::newRow("one past the bound")
            << at_bound + u'x' << at_bound + QStringLiteral("\u2026");
        // A character outside the basic plane counts once and is never cut in two.
        const QString emoji = QStringLiteral("\U0001F600");
        // Each of these takes two UTF-16 units, so a QString of kShownLength of them has twice
        // that size(). Comparing size() with the bound would cut the row below, which must stay
        // whole.
        QTest::newRow("pairs") << emoji.repeated(kShownLength + 1)
                               << emoji.repeated(kShownLength) + QStringLiteral("\u2026");
        QTest::newRow("pairs at the bound")
            << emoji.repeated(kShownLength) << emoji.repeated(kShownLength);
    }
    void what_a_row_shows_of_a_name() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shown_excerpt(name), shown);
        // The name delegate has to show the same excerpt, so both are checked on every row.
        QCOMPARE(NameDelegate().displayText(name, QLocale()), shown);
    }

    /// A title of 1 MiB froze the list for minutes: every row was measured and drawn whole.
    void a_long_title_is_measured_and_painted_in_a_few_lines_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("1,000 characters") << 1000;
        QTest::newRow("1 MiB") << (1 << 20);
    }
    void a_long_title_is_measured_and_painted_in_a_few_lines() {
        QFETCH(int, length);
        const QString name = long_name(length);
        const auto w = f->workitem(QStringLiteral("w1"), name);
        const QModelIndex index = f->cell(kinds::TITLE, w, name);
        QStyleOptionViewItem option = cell_option(QRect(0, 0, 200, 300));
        // Asks for wrapped text, as a view with word wrap turned on does; the height is then that
        // of the lines at a width of 200.
        option.features |= QStyleOptionViewItem::WrapText;
        const int line = QFontMetrics(QFont()).height();

        const QSize hint = WorkitemTextDelegate().sizeHint(option, index);
        // The 8 is the extra row height. With a 13 px line the hint must exceed 2 * 13 + 8 = 34,
        // so at least part of a third line is there, and the upper limit allows one pixel of
        // rounding for each of the kShownLines lines.
        QVERIFY2(hint.height() > 2 * line + 8 && hint.height() <= kShownLines * (line + 1) + 8,
                 qPrintable(QString::number(hint.height())));
        // What is laid out is bounded, whatever the name's length.
        QVERIFY(WorkitemTextDelegate()._format_html(*w, false).size() < 2 * kShownLength);

        // The lines painted are those measured, the last ending in an ellipsis.
        const QImage image = render(WorkitemTextDelegate(), option, index, QSize(200, 300));
        QVERIFY(count_painted(image.copy(0, 0, 200, hint.height())) > 0);
        // Paints into a cell 300 high, taller than the hint, so lines beyond the measured ones
        // would have room to appear and be found.
        QCOMPARE(count_painted(image.copy(0, hint.height(), 200, 300 - hint.height())), 0);
    }

    void a_paragraph_is_cut_to_its_first_lines_with_an_ellipsis_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("words") << long_name(600) << 3;
        QTest::newRow("one long word") << QStringLiteral("x").repeated(600) << 3;
        QTest::newRow("one line") << long_name(600) << 1;
        QTest::newRow("short enough") << QStringLiteral("Plan #trip") << 1;
    }
    void a_paragraph_is_cut_to_its_first_lines_with_an_ellipsis() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QTextDocument document;
        QTextOption wrapping;
        // Without breaks inside words, the word of 600 letters would stay on one line and there
        // would be nothing to cut.
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(wrapping);
        document.setPlainText(text);
        document.setTextWidth(150);
        document.size(); // laid out
        // Read before the cut, which changes the document. The text has no line breaks, so the
        // first block is the whole paragraph.
        const bool longer = document.firstBlock().layout()->lineCount() > lines;
        elide_to_lines(document, lines);
        // Lays the document out again, so that the line count below belongs to the shortened text.
        document.size();
        const QString shown = document.toPlainText();
        QCOMPARE(document.firstBlock().layout()->lineCount() <= lines, true);
        // A text that fits must come back unchanged, without an ellipsis.
        if (!longer) {
            QCOMPARE(shown, text);
            return;
        }
        QCOMPARE(document.firstBlock().layout()->lineCount(), lines);
        QVERIFY(shown.endsWith(QStringLiteral("\u2026")));
        // Without the ellipsis, which is one UTF-16 unit, the rest must be an unaltered beginning
        // of the text.
        QVERIFY(text.startsWith(shown.chopped(1)));
    }

    /// A line edit cuts what it is given at 32,767 characters, and the cut name was what the
    /// end of the edit saved.
    void the_editor_holds_the_whole_name_data() {
        QTest::addColumn<bool>("title_delegate");
        QTest::newRow("titles with tags") << true;
        QTest::newRow("names") << false;
    }
    void the_editor_holds_the_whole_name() {
        QFETCH(bool, title_delegate);
        // About three times the limit of a line edit, so a cut would show at once.
        const QString name = long_name(100'000);
        QStandardItemModel model;
        auto* item = new QStandardItem(name);
        model.appendRow(item);
        std::unique_ptr<QAbstractItemDelegate> delegate;
        if (title_delegate)
            delegate = std::make_unique<WorkitemTextDelegate>();
        else
            delegate = std::make_unique<NameDelegate>();
        // The editor becomes a child of this widget and is deleted with it. Declared after the
        // delegate and the model, the parent goes first, while both still exist.
        QWidget parent;
        QWidget* editor = delegate->createEditor(&parent, cell_option(QRect(0, 0, 200, 30)),
                                                 item->index());
        delegate->setEditorData(editor, item->index());
        QCOMPARE(qobject_cast<QLineEdit*>(editor)->text(), name);
        // Saves without any typing: opening and closing the editor must leave the name as it was.
        // The check before it tells a cut on loading from a cut on saving.
        delegate->setModelData(editor, &model, item->index());
        QCOMPARE(item->text(), name);
    }

    void a_tooltip_shows_a_long_name_up_to_its_bound() {
        QStandardItem item;
        const QString name = long_name(1 << 20);
        set_text_and_tooltip(item, name);
        QCOMPARE(item.text(), name);
        const QString tooltip = item.toolTip();
        // The bound is doubled to leave room for markup and the note of the length; the name alone
        // has 1048576 characters.
        QVERIFY(tooltip.size() < 2 * kTooltipNameLength);
        QVERIFY(tooltip.contains(QStringLiteral("Read #spec lorem ipsum")));
        // A shortened tooltip states the full length of the name, 1 << 20.
        QVERIFY(tooltip.contains(QStringLiteral("1048576")));
        const QString short_name = long_name(kTooltipNameLength);
        set_text_and_tooltip(item, short_name);
        // A name exactly at the bound is shown whole, as rich text and without a length. The same
        // item is used again, so the new tooltip must replace the long one.
        QCOMPARE(item.toolTip(), text::as_rich_text(short_name));
    }
};

QTEST_MAIN(TestWorkitemTextDelegate)
#include "tst_workitem_text_delegate.moc"
