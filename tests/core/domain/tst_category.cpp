/*
 * Checks the texts a category produces (a heading, a Markdown description, a short name, a
 * plain-text description, a dump) and how it tracks the work items that use it. The table-driven
 * checks run once per row of their data functions, and those that need a category get it from
 * make(), which varies only the name and the info. Info can be absent, empty or present, and
 * whether the first two count alike depends on the method asked.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/category.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {
const QString H2 = QStringLiteral("### <h2 style=\"font-family: Noto Sans, Sans-serif;\">");

// The uid "c" and the false system flag are fixed here; the to_text() and dump() checks below
// expect them in their output.
std::shared_ptr<Category> make(Tree& tree, const QString& name, std::optional<QString> info) {
    return std::make_shared<Category>(name, "c", false, std::move(info), tree.user, at_hour(8));
}
} // namespace

class TestCategory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void h2_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inner");
        QTest::newRow("plain") << "Deep work"
                               << "DEEP WORK";
        QTest::newRow("full case mapping") << QString::fromUtf8("Straße") << "STRASSE";
        // The order of steps matters: R&d becomes R&D, then R&amp;D, then R\&amp\;D. Upper-casing
        // after the HTML step would change the entity names as well.
        QTest::newRow("markup escaped after upper-casing, for HTML, then for Markdown")
            << "<b>R&d</b> \"x\" **y**"
            << "\\&lt\\;B\\&gt\\;R\\&amp\\;D\\&lt\\;\\/B\\&gt\\; \\&quot\\;X\\&quot\\; "
               "\\*\\*Y\\*\\*";
    }
    void h2() {
        QFETCH(QString, text);
        QFETCH(QString, inner);
        QCOMPARE(lw::h2(text), H2 + inner + "</h2>");
    }

    void info_data() {
        QTest::addColumn<std::optional<QString>>("info");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << std::optional<QString>()
                                << H2 + "DEEP WORK</h2>\n\n*No description*\n";
        QTest::newRow("empty") << std::optional<QString>("")
                               << H2 + "DEEP WORK</h2>\n\n*No description*\n";
        QTest::newRow("text") << std::optional<QString>("Some *text*")
                              << "\n" + H2 + "DEEP WORK</h2>\n\nSome *text*\n";
        // Only a length of zero counts as no description. Two blanks are kept verbatim and get the
        // leading line feed that the placeholder form lacks.
        QTest::newRow("blanks count as present")
            << std::optional<QString>("  ") << "\n" + H2 + "DEEP WORK</h2>\n\n  \n";
    }
    void info() {
        QFETCH(std::optional<QString>, info);
        QFETCH(QString, expected);
        Tree tree;
        // The heading is built from the short name, so "(focus)" appears in none of the expected
        // texts.
        QCOMPARE(make(tree, "Deep work (focus)", info)->get_info(), expected);
    }

    void short_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("short_name");
        QTest::newRow("tail") << "Deep work (focus)"
                              << "Deep work";
        // The cut is at the first parenthesis, and the blank before it goes too. A name that
        // starts with one therefore gives an empty string, while a name without any comes back
        // untouched, outer blanks included.
        QTest::newRow("two tails") << "A (b) (c)"
                                   << "A";
        QTest::newRow("starts with paren") << "(x) y"
                                           << "";
        QTest::newRow("no paren keeps blanks") << "  Plain  "
                                               << "  Plain  ";
    }
    void short_name() {
        QFETCH(QString, name);
        QFETCH(QString, short_name);
        Tree tree;
        QCOMPARE(make(tree, name, std::nullopt)->get_short_name(), short_name);
    }

    void plaintext_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("info");
        QTest::addColumn<QString>("text");
        QTest::newRow("name when absent") << " Name " << std::optional<QString>() << "Name";
        QTest::newRow("name when empty") << "Name" << std::optional<QString>("") << "Name";
        // Blanks are not empty, so there is no fallback to the name; trimming then leaves nothing.
        QTest::newRow("blanks only give nothing") << "Name" << std::optional<QString>(" \n ") << "";
        QTest::newRow("markers and Details")
            << "N" << std::optional<QString>("One **bold** word\n\nDetails: drop\n\nThird")
            << "One bold word\n\nThird";
        // The ** markers go before paragraphs are tested, so this one is seen as "Details: x" and
        // dropped. The test is case-sensitive, as the next row shows.
        QTest::newRow("Details inside markers dropped too")
            << "N" << std::optional<QString>("**Details:** x\n\nkept") << "kept";
        QTest::newRow("lower-case details kept")
            << "N" << std::optional<QString>("details: kept") << "details: kept";
        QTest::newRow("three asterisks leave one")
            << "N" << std::optional<QString>("a***b") << "a*b";
        // Splitting at pairs of line feeds gives "a" and "\nb"; the leftover line feed becomes a
        // blank, and joining gives "a\n\n b". Four line feeds split into "a", an empty paragraph
        // and "b", which join back to the same text.
        QTest::newRow("three line feeds: the paragraph starts with a blank")
            << "N" << std::optional<QString>("a\n\n\nb") << "a\n\n b";
        QTest::newRow("four line feeds")
            << "N" << std::optional<QString>("a\n\n\n\nb") << "a\n\n\n\nb";
        // A run with no blank to break at is cut every 80 characters: 200 = 80 + 80 + 40.
        QTest::newRow("200 characters")
            << "N" << std::optional<QString>(QString(200, 'x'))
            << QString(80, 'x') + "\n" + QString(80, 'x') + "\n" + QString(40, 'x');
    }
    void plaintext() {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, info);
        QFETCH(QString, text);
        Tree tree;
        QCOMPARE(make(tree, name, info)->get_plaintext_info(), text);
    }

    void usages_and_text_form() {
        Tree tree;
        auto root = tree.user->get_root_category();
        QVERIFY(root->is_root());
        QCOMPARE(root->get_parent(), tree.user);
        QCOMPARE(root->to_text(), "Category #root - Root category (system), 0 uses");
        auto w = tree.add_workitem("W", "w1");
        // Both twins share the uid "w1" with w but are separate objects, so the checks below show
        // that uses are matched by uid and not by address. Two are needed because remove_usage()
        // takes a reference and add_usage() a shared pointer.
        Workitem twin("twin", "w1", tree.backlog, at_hour(8), {});
        auto twin_ptr =
            std::make_shared<Workitem>("twin", "w1", tree.backlog, at_hour(8), ItemSet<Category>());
        root->add_usage(w);
        root->add_usage(w);
        root->add_usage(twin_ptr);
        QCOMPARE(root->get_uses().size(), 1);
        QCOMPARE(root->to_text(), "Category #root - Root category (system), 1 uses");
        auto other = tree.add_workitem("O", "o");
        QVERIFY_THROWS_EXCEPTION(LookupError, root->remove_usage(*other));
        QCOMPARE(root->get_uses().size(), 1);
        // This object was never added, yet its uid is enough to remove the entry. Removing the
        // unknown uid "o" above throws and leaves the uses as they were.
        root->remove_usage(twin);
        QVERIFY(root->get_uses().is_empty());
        auto user_cat = make(tree, "Mine", std::nullopt);
        QCOMPARE(user_cat->to_text(), "Category c - Mine, 0 uses");
        QVERIFY(!user_cat->is_root());
    }

    void dump_and_dict() {
        Tree tree;
        auto absent = make(tree, "A", std::nullopt);
        // The dump keeps absent info (None) apart from empty info (0 characters), a difference
        // that get_info() does not show.
        QVERIFY(absent->dump().endsWith("  - <Empty>\n  System: False\n  Info: None\n  Uses: <0>"));
        auto empty = make(tree, "E", QString(""));
        QVERIFY(empty->dump("  ").endsWith("\n    Info: <0> characters\n    Uses: <0>"));
        // The second character takes two UTF-16 units, so QString::size() would give 3; the dump
        // counts code points and gives 2.
        auto text = make(tree, "T", QString::fromUtf8("a𝐀"));
        QVERIFY(text->dump().contains("\n  Info: <2> characters\n"));
        // Comparing lists also fixes the order of the keys. Absent info adds no key.
        QCOMPARE(absent->to_dict().keys(),
                 (QStringList{"uid", "create_date", "last_modified_date", "name", "is_system"}));
    }
};

QTEST_GUILESS_MAIN(TestCategory)
#include "tst_category.moc"
