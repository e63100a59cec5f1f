/*
 * Checks the tree of built-in categories that create_system_categories hangs under a root: its
 * ids, names, order, dates and info texts. Below the root lie top-level categories, then methods,
 * then the groups of a method. Two recursive helpers count and collect the nodes, and the checks
 * go through the result layer by layer. Further cases cover repeated calls, the separate copies
 * two users get, and the layout of the text that STANDARD_WORKITEM_CATEGORIES returns.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/category.h"
#include "lw/core/domain/standard_categories.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {
// Counts the node itself as well as everything below it, so a leaf gives 1 and a caller that wants
// descendants alone must subtract 1.
int count(const Category& c) {
    int n = 1;
    for (const auto& child : c.values())
        n += count(*child);
    return n;
}

// Appends a parent before its children, so the node passed in first ends up at the front of the
// list, where shape() can drop it.
void all(const std::shared_ptr<Category>& c, QList<std::shared_ptr<Category>>& out) {
    out.append(c);
    for (const auto& child : c->values())
        all(child, out);
}
} // namespace

class TestStandardCategories : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The title is put in upper case by h3 itself, which is why shape() searches for titles in
    // capitals.
    void h3_heading() {
        QCOMPARE(lw::h3("See also"),
                 "#### <h3 style=\"font-family: Noto Sans, Sans-serif;\">SEE ALSO</h3>");
    }

    void shape() {
        Tree tree;
        // The root is dated 8:00 and the categories 7:00, so a date taken over from the parent
        // would show up in the checks below.
        auto root = std::make_shared<Category>("Root category", "#root", true, QString("Info"),
                                               tree.user, at_hour(8));
        create_system_categories(root, at_hour(7));
        QCOMPARE(root->keys(),
                 (QStringList{"#workitem_groups", "#workitem_shares", "#workitem_integrations",
                              "#workitem_tags", "#backlog_groups", "#backlog_shares",
                              "#backlog_integrations", "#backlog_tags"}));
        QCOMPARE(root->names(),
                 (QStringList{"Item Groups", "Workitem Shares", "Workitem Integrations",
                              "Workitem Tags", "Backlog Groups", "Backlog Shares",
                              "Backlog Integrations", "Backlog Tags"}));
        // 8 top-level categories, 5 methods and 3 + 5 + 4 + 2 + 3 = 17 groups make 30, which
        // leaves no room for children under the other seven top-level categories.
        QCOMPARE(count(*root) - 1, 30);
        const auto groups = (*root)["#workitem_groups"];
        QCOMPARE(groups->keys(),
                 (QStringList{"#wg_123", "#wg_ABCDE", "#wg_Eisenhower", "#wg_Pareto", "#wg_MSW"}));
        QCOMPARE(groups->names(), (QStringList{"1-2-3 Rule", "ABCDE Method", "Eisenhower Matrix",
                                               "Pareto Principle", "Must, Should, Want"}));
        QList<qsizetype> sizes;
        for (const auto& method : groups->values())
            sizes << method->size();
        QCOMPARE(sizes, (QList<qsizetype>{3, 5, 4, 2, 3}));
        QCOMPARE((*groups)["#wg_123"]->keys(),
                 (QStringList{"#wg_123_1", "#wg_123_2", "#wg_123_3"}));
        QCOMPARE((*groups)["#wg_Eisenhower"]->names(),
                 (QStringList{"Urgent and Important", "Important but Not Urgent",
                              "Urgent but Not Important", "Not Urgent and Not Important"}));
        QCOMPARE((*groups)["#wg_MSW"]->names(),
                 (QStringList{"I must...", "I should...", "I want to..."}));
        QCOMPARE((*groups)["#wg_Pareto"]->keys(), (QStringList{"#wg_Pareto_20", "#wg_Pareto_80"}));

        QList<std::shared_ptr<Category>> every;
        all(root, every);
        // The root goes, because it is no system category and has its own date.
        every.removeFirst();
        for (const auto& c : every) {
            QVERIFY(c->is_system());
            QCOMPARE(c->get_create_date(), at_hour(7));
            QCOMPARE(c->get_last_modified_date(), at_hour(7));
            QVERIFY(c->get_uses().is_empty());
            const QString info = *c->get_raw_info();
            // No line may keep indentation or trailing blanks from the text it was cut from; the
            // message names the category and the line.
            for (const QString& line : info.split('\n'))
                QVERIFY2(line == line.trimmed(), qPrintable(c->get_uid() + ": " + line));
            QVERIFY(!info.contains("Details:"));
        }
        for (const auto& top : root->values())
            QCOMPARE(*top->get_raw_info(), "Info");
        for (const auto& method : groups->values()) {
            const QString info = *method->get_raw_info();
            const QStringList titles{"WHEN TO USE IT", "IN PRACTICE", "COMPARED TO OTHER METHODS",
                                     "SEE ALSO"};
            // Each search starts at the previous hit, so the titles must come in the listed order.
            // A missing title gives -1, which fails the same check as one in the wrong place.
            qsizetype pos = 0;
            for (const QString& title : titles) {
                const qsizetype at_title = info.indexOf(">" + title + "</h3>", pos);
                QVERIFY2(at_title > pos, qPrintable(method->get_uid() + " " + title));
                pos = at_title;
            }
            // An h3 heading passes, since its line starts with four # signs and never has a blank
            // after the second.
            QVERIFY(!info.contains("\n## "));
            QVERIFY(!info.contains("---\n"));
            QVERIFY(!info.startsWith('\n') && !info.endsWith('\n'));
            for (const auto& group : method->values()) {
                const QString g = *group->get_raw_info();
                QVERIFY(!g.isEmpty());
                // Three dashes would be a leftover separator; the two in "5 -- 7 pomodoros" are
                // ordinary text and pass.
                QVERIFY(!g.contains("---"));
                QVERIFY(!g.endsWith('\n'));
            }
        }
        QCOMPARE(*(*(*groups)["#wg_123"])["#wg_123_1"]->get_raw_info(), "5 -- 7 pomodoros");
        QCOMPARE(
            *(*(*groups)["#wg_MSW"])["#wg_MSW_W"]->get_raw_info(),
            "What do I want to do?\n\nWork you want to do, such as creative and personal "
            "projects.\n\nIgnoring it under stress lowers your productivity in the long term.");
        QCOMPARE((*groups)["#wg_123"]->get_raw_info()->section('\n', 0, 0),
                 "Split the work of the day into three groups:");
    }

    // Building the grouping node sets its parent but does not add it to the root, hence size 0. A
    // second create_system_categories must leave the same child objects in place, with the date
    // 8:00 and not 9:00.
    void grouping_node_alone_and_second_call() {
        Tree tree;
        auto root = std::make_shared<Category>("Root category", "#root", true, QString("Info"),
                                               tree.user, at_hour(8));
        auto groups = get_standard_workitem_categories(root, at_hour(8));
        QCOMPARE(root->size(), 0);
        QCOMPARE(groups->get_parent(), root);
        create_system_categories(root, at_hour(8));
        const auto first = root->values();
        create_system_categories(root, at_hour(9));
        QCOMPARE(root->values(), first);
        QCOMPARE(root->values().first()->get_create_date(), at_hour(8));
    }

    void each_user_gets_fresh_categories() {
        Tree tree;
        auto other = User::create(tree.tenant, "u2", "U2", at_hour(9), false);
        auto mine = tree.user->find_category_by_id("#wg_123_1");
        auto theirs = other->find_category_by_id("#wg_123_1");
        // The pointers differ while the categories compare equal: two users share ids and texts
        // but no objects.
        QVERIFY(mine != theirs);
        QVERIFY(*mine == *theirs);
        QCOMPARE(theirs->get_create_date(), at_hour(9));
        QCOMPARE(*mine->get_raw_info(), *theirs->get_raw_info());
    }

    void text_shape() {
        const QString& text = STANDARD_WORKITEM_CATEGORIES();
        QVERIFY(text.startsWith('\n'));
        QVERIFY(text.endsWith(QString(119, '-') + '\n'));
        // Five methods with four titled sections each give 20 headings.
        QCOMPARE(text.count("<h3 style="), 20);
        for (const QString& line : text.split('\n')) {
            const QString t = line.trimmed();
            // The blank in both prefixes keeps the #### headings out of this check. A method or
            // group line must hold exactly one ": ", so that it splits into two parts without
            // doubt.
            if (t.startsWith("# ") || t.startsWith("## "))
                QCOMPARE(t.count(": "), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestStandardCategories)
#include "tst_standard_categories.moc"
