/*
 * Checks how tag words are cleaned and how a Tag relates to its user's tag container and to
 * workitems. The cleaning cases are rows of input and expected output, and a non-empty result is
 * also matched against TAG_REGEX so that both agree on what a tag word is. The remaining cases
 * build tags by hand and follow their workitem set, dumps, dictionary keys and equality.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestTags : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Letters and numbers of any script stay, with their case; blanks, punctuation, symbols,
    // combining marks and format characters go, and what is left is joined without a gap.
    void sanitize_tag_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks and punctuation") << " .,;-_#! "
                                                << "";
        QTest::newRow("joined words run together") << "in-progress_now.v2 #x"
                                                   << "inprogressnowv2x";
        QTest::newRow("case kept, umlauts whole")
            << QString::fromUtf8("Größe Ärger") << QString::fromUtf8("GrößeÄrger");
        QTest::newRow("Arabic-Indic digits and ideographs")
            << QString::fromUtf8("٣٤ 漢字") << QString::fromUtf8("٣٤漢字");
        // Here the accent is a code point of its own, a mark and not a letter, so it goes and a
        // bare "e" stays. The next row holds the same visible letter as one code point, which is
        // kept.
        QTest::newRow("combining accent dropped") << QString::fromUtf8("e\u0301") << "e";
        QTest::newRow("precomposed kept") << QString::fromUtf8("\u00e9") << QString::fromUtf8("é");
        QTest::newRow("superscripts, fractions, Roman numerals")
            << QString::fromUtf8("x² ½ Ⅻ") << QString::fromUtf8("x²½Ⅻ");
        // These characters take two UTF-16 units each, so the test must be made on whole code
        // points; a lone half is neither letter nor digit.
        QTest::newRow("non-BMP letters and digits")
            << QString::fromUtf8("𝐀-𝟙 😀") << QString::fromUtf8("𝐀𝟙");
        // The escape takes exactly four hex digits, so the last "b" is a plain letter after a
        // zero-width space.
        QTest::newRow("format characters") << QString::fromUtf8("a\u200bb") << "ab";
    }
    void sanitize_tag() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(lw::sanitize_tag(input), output);
        // An empty result is no tag word, so there is nothing for the pattern to find.
        if (!output.isEmpty()) {
            // What it keeps reads back as one whole tag word.
            const auto m = TAG_REGEX.match("#" + output + " rest");
            QVERIFY(m.hasMatch());
            QCOMPARE(m.captured(1), output);
        }
    }

    void tag_and_container() {
        Tree tree;
        const auto tags = tree.user->get_tags();
        QCOMPARE(tags->get_uid(), "tags-user@local.host");
        QCOMPARE(tags->get_create_date(), tree.user->get_create_date());
        QCOMPARE(tags->get_name(), "Tags");
        QCOMPARE(tags->to_text(), "Tags Tags");
        QCOMPARE(tags->get_parent(), tree.user);
        QVERIFY(tags->dump().endsWith("\n  Children:\n  - <Empty>\n - Tags"));

        auto tag = std::make_shared<Tag>("Review", tree.user, at_hour(9));
        QCOMPARE(tag->get_uid(), "Review");
        QCOMPARE(tag->get_parent(), tags);
        // Constructing a tag sets its parent to the user's container but does not put it there;
        // store() is a separate step.
        QVERIFY(!tags->contains("Review"));
        QCOMPARE(tag->to_text(), "#Review");
        QCOMPARE(tag->get_last_modified_date(), at_hour(9));
        tags->store(tag->get_uid(), tag);
        QVERIFY(tags->dump().contains("\n  - Class: Tag\n"));
        QVERIFY(tags->dump().endsWith("\n   - Name: Review\n - Tags"));

        auto a = tree.add_workitem("A #review", "a");
        auto b = tree.add_workitem("B #review", "b");
        tag->add_workitem(a);
        // Adding the same workitem twice keeps one entry.
        tag->add_workitem(a);
        QCOMPARE(tag->get_workitems().size(), 1);
        tag->add_workitem(b);
        QCOMPARE(tag->get_workitems().size(), 2);
        auto c = tree.add_workitem("C", "c");
        // Removing a workitem the tag does not hold throws and leaves the set as it was.
        QVERIFY_THROWS_EXCEPTION(LookupError, tag->remove_workitem(*c));
        QCOMPARE(tag->get_workitems().size(), 2);
        tag->remove_workitem(*a);
        tag->remove_workitem(*b);
        QVERIFY(tag->get_workitems().is_empty());
        // Losing its last workitem does not take the tag out of the container, and the changes to
        // its set leave its modification date alone.
        QVERIFY(tags->contains("Review"));
        QCOMPARE(tag->get_last_modified_date(), at_hour(9));
        QCOMPARE(tag->get_create_date(), at_hour(9));
    }

    void tag_dump_masked() {
        Tree tree;
        Tag tag("review", tree.user, at_hour(9));
        QCOMPARE(tag.dump("", true),
                 "- Class: Tag\n  UID: <MASKED>\n  Owner: N/A\n  Parent UID: <MASKED>\n"
                 "  Create date: 2024-03-01 09:00:00+00:00\n"
                 "  Last modified: 2024-03-01 09:00:00+00:00\n - Name: review");
        QCOMPARE(tag.to_dict().keys(), (QStringList{"uid", "create_date", "last_modified_date"}));
        QVERIFY(!tag.supports_children());
    }

    // Equality does not look at the parent, so code that mixes the tags of several users must
    // compare parents too.
    void same_word_across_users() {
        Tree tree;
        auto other = User::create(tree.tenant, "bob@x", "Bob", at_hour(8), false);
        Tag mine("x", tree.user, at_hour(9));
        Tag theirs("x", other, at_hour(9));
        QVERIFY(mine == theirs);
        QVERIFY(mine.get_parent() != theirs.get_parent());
    }
};

QTEST_GUILESS_MAIN(TestTags)
#include "tst_tags.moc"
