/*
 * Exercises the child list that backlogs, pomodoros and categories share, along with the
 * categories of a work item. A test starts from a fresh Tree, fills one of its containers, then
 * checks order, lookups, dumps and dictionaries after each kind of change. Children are addressed
 * by uid and keep the order in which they were stored until move_child changes it. Lookups that
 * fail either return null or throw, depending on the method, and a failed call must leave the list
 * as it was.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/category.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// A backlog holding work items A, B, C, D (uids "A".."D").
std::shared_ptr<Backlog> abcd(Tree& tree) {
    // Name and uid are the same single letter, so joining the keys spells out the order, as in
    // "BACD".
    for (const QString uid : {"A", "B", "C", "D"})
        tree.add_workitem(uid, uid);
    return tree.backlog;
}

} // namespace

class TestAbstractDataContainer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A target index from zero up counts positions while the child is still in the list, and the
    // child lands before whatever stands there. Moving A to 2 in ABCD puts it before C, giving
    // BACD; moving B to 1 or to 2 therefore changes nothing.
    void move_child_data() {
        QTest::addColumn<QString>("child");
        QTest::addColumn<qint64>("index_to");
        QTest::addColumn<QString>("order");
        QTest::newRow("A to 2") << "A" << qint64(2) << "BACD";
        QTest::newRow("A to 4") << "A" << qint64(4) << "BCDA";
        QTest::newRow("D to 0") << "D" << qint64(0) << "DABC";
        QTest::newRow("C to 1") << "C" << qint64(1) << "ACBD";
        QTest::newRow("B to 1, own place") << "B" << qint64(1) << "ABCD";
        QTest::newRow("B to 2, place after") << "B" << qint64(2) << "ABCD";
        QTest::newRow("past the end") << "B" << qint64(99) << "ACDB";
        // The largest possible index must be cut to the end of the list without overflowing on the
        // way.
        QTest::newRow("huge") << "A" << std::numeric_limits<qint64>::max() << "BCDA";
        // Negative indexes count back from the end of the list without the child. Taking A out
        // leaves BCD, and 3 - 1 = 2 puts it before D: BCAD. Anything below the front is cut to 0.
        QTest::newRow("minus one: before the last remaining") << "A" << qint64(-1) << "BCAD";
        QTest::newRow("minus two") << "D" << qint64(-2) << "ADBC";
        QTest::newRow("far negative: front") << "C" << qint64(-99) << "CABD";
    }
    void move_child() {
        QFETCH(QString, child);
        QFETCH(qint64, index_to);
        QFETCH(QString, order);
        Tree tree;
        auto backlog = abcd(tree);
        backlog->move_child(*(*backlog)[child], index_to);
        QCOMPARE(backlog->keys().join(QString()), order);
        QCOMPARE(backlog->get_last_modified_date(), at_hour(8));
    }

    void move_child_by_equal_object_and_missing() {
        Tree tree;
        auto backlog = abcd(tree);
        // The twin is a separate object that shares only the uid with the stored C. It is never
        // stored itself, as constructing an item with a parent does not add it there.
        Workitem twin("other object", "C", backlog, at_hour(8), {});
        backlog->move_child(twin, 0);
        QCOMPARE(backlog->keys().join(QString()), "CABD");
        Workitem stranger("X", "X", backlog, at_hour(8), {});
        // An item whose uid is not in the list is refused, and the order reached by the previous
        // move must survive.
        QVERIFY_THROWS_EXCEPTION(ValueError, backlog->move_child(stranger, 0));
        QCOMPARE(backlog->keys().join(QString()), "CABD");
    }

    void new_container() {
        Tree tree;
        auto b = tree.add_backlog("Empty", "e");
        QCOMPARE(b->size(), 0);
        QCOMPARE(b->first(), nullptr);
        QVERIFY(b->keys().isEmpty());
        QVERIFY(b->values().isEmpty());
        QVERIFY(b->names().isEmpty());
        QVERIFY(!b->contains("nothing"));
        // Looking up an unknown uid with get yields null, while remove treats the same uid as an
        // error.
        QCOMPARE(b->get("nothing"), nullptr);
        QVERIFY_THROWS_EXCEPTION(LookupError, b->remove("nothing"));
        int keyed = 0;
        b->for_each_keyed_child([&](const QString&, const Workitem&) { ++keyed; });
        QCOMPARE(keyed, 0);
        // The caller's indent comes before the dump's own, and the text ends without a line break,
        // even for an empty list.
        QVERIFY(b->dump("  ").endsWith("\n    Name: Empty\n    Children:\n    - <Empty>"));
    }

    void store_lookup_delete() {
        Tree tree;
        auto backlog = tree.backlog;
        // A reference taken while the list is empty. It must show later stores, so values() has to
        // hand out the container's own list and not a copy.
        const auto& live = backlog->values();
        auto first = std::make_shared<Workitem>("First", "u", backlog, at_hour(8), ItemSet<Category>());
        auto second =
            std::make_shared<Workitem>("Second", "u", backlog, at_hour(8), ItemSet<Category>());
        backlog->store("u", first);
        backlog->store("u", second); // silently ignored
        QCOMPARE(backlog->size(), 1);
        QCOMPARE((*backlog)["u"], first);
        QCOMPARE(live, (Backlog::ChildList{first})); // the live list shows the store
        auto other = tree.add_workitem("Other", "o");
        // Removing and storing again gives up the old place: "u" came first and now follows "o".
        backlog->remove("u");
        backlog->store("u", first);
        QCOMPARE(backlog->keys(), (QStringList{"o", "u"}));
        QCOMPARE(backlog->names(), (QStringList{"Other", "First"}));
        QCOMPARE(backlog->first(), other);
        QCOMPARE(first->get_parent(), backlog);
        try {
            (*backlog)["missing"];
            // Reached only if the lookup of an unknown uid did not throw.
            QFAIL("no error");
        } catch (const LookupError& e) {
            // The message is the bare uid, with no words around it.
            QCOMPARE(e.message(), "missing");
        }
        QVERIFY_THROWS_EXCEPTION(LookupError, backlog->remove("missing"));
        QCOMPARE(backlog->size(), 2);
        QVERIFY(!backlog->contains("missing"));
        QCOMPARE(backlog->get("missing"), nullptr);
        QCOMPARE(backlog->get("missing", other), other);
        backlog->set_name("Renamed");
        QCOMPARE(backlog->get_name(), "Renamed");
        QCOMPARE(backlog->get_last_modified_date(), at_hour(8));
    }

    // A few children are found by walking a short list, many through a hash table; lookups,
    // removals and the order must not notice the change from one to the other and back.
    void many_children() {
        // Twenty children go well past the few that are kept in the short list, so the store
        // switches to the hash table on the way up and has fewer to hold again on the way down.
        Tree tree;
        auto b = tree.add_backlog("Many", "m");
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            const QString uid = QStringLiteral("w%1").arg(i);
            b->store(uid, std::make_shared<Workitem>(uid, uid, b, at_hour(8), ItemSet<Category>()));
            expected << uid;
            QCOMPARE(b->keys(), expected);
        }
        for (const QString& uid : std::as_const(expected))
            QCOMPARE(b->get(uid)->get_uid(), uid);
        // Removes w19 down to w2, always the last one, and leaves w0 and w1. The final count of 2
        // comes from here.
        for (int i = 19; i >= 2; --i) {
            b->remove(expected.takeLast());
            QCOMPARE(b->keys(), expected);
        }
        QVERIFY(!b->contains("w5"));
        QVERIFY(b->contains("w1"));
        int keyed = 0;
        b->for_each_keyed_child([&](const QString& key, const Workitem& w) {
            // A failed comparison leaves only the lambda, before the increment, so the count after
            // the loop falls short as well.
            QCOMPARE(key, w.get_uid());
            ++keyed;
        });
        QCOMPARE(keyed, 2);
    }

    void delete_takes_the_stored_object_not_a_value_twin() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        auto a = p->add_interruption(QStringLiteral("r"), std::nullopt, false, at_hour(9));
        auto b = p->add_interruption(QStringLiteral("r"), std::nullopt, false, at_hour(9));
        // The two interruptions are equal by content but have different uids. Removal must go by
        // uid, since a search by equality would stop at the first one and take the wrong object.
        QVERIFY(*a == *b);
        p->remove(b->get_uid());
        QCOMPARE(p->values(), (QList<std::shared_ptr<Interruption>>{a}));
        QVERIFY(p->contains(a->get_uid()));
    }

    void nested_dump_and_dict() {
        Tree tree;
        auto root = std::make_shared<Category>("Top", "t", false, std::nullopt, tree.user, at_hour(8));
        auto child = std::make_shared<Category>("Sub", "s", false, std::nullopt, root, at_hour(8));
        root->store("s", child);
        // The two flags mask uids and modification dates, which makes dumps comparable between
        // runs. Each level of children is indented two spaces further.
        const QString text = root->dump("", true, true);
        QVERIFY(
            text.contains("\n  Name: Top\n  Children:\n  - Class: Category\n    UID: <MASKED>\n"));
        QVERIFY(text.contains("\n    Last modified: <MASKED>\n    Name: Sub\n    Children:\n"
                              "    - <Empty>\n"));
        QVERIFY(!text.endsWith('\n'));
        // Dictionaries hold an item's own fields in a fixed order; children are not among them.
        QCOMPARE(
            tree.backlog->to_dict().keys(),
            (QStringList{"uid", "create_date", "last_modified_date", "name", "date_work_started"}));
        QCOMPARE(tree.tenant->to_dict().keys(),
                 (QStringList{"uid", "create_date", "last_modified_date", "name"}));
    }

    void categorized_container() {
        Tree tree;
        auto a = std::make_shared<Category>("A", "a", false, std::nullopt, tree.user, at_hour(8));
        auto b = std::make_shared<Category>("B", "b", false, std::nullopt, a, at_hour(8));
        auto c = std::make_shared<Category>("C", "c", false, std::nullopt, b, at_hour(8));
        auto w = tree.add_workitem("W", "w1");
        QVERIFY(w->is_uncategorized(*a));
        QVERIFY(!w->has_category(*a));
        w->set_categories({c});
        // Only direct children of the given category count. With A over B over C and the item in
        // C, it is uncategorized under A and under C itself, but not under B.
        QVERIFY(w->is_uncategorized(*a));
        QVERIFY(!w->is_uncategorized(*b));
        QVERIFY(w->is_uncategorized(*c));
        // Another object with the same uid stands for the same category, both in this test and in
        // the removal further down.
        Category twin("twin", "c", false, std::nullopt, b, at_hour(8));
        QVERIFY(w->has_category(twin));
        QVERIFY_THROWS_EXCEPTION(LookupError, w->remove_category(*a));
        QCOMPARE(w->get_categories().size(), 1);
        // Setting categories replaces the earlier set. Had B been added to the C already there, C
        // would come first in the list below.
        w->set_categories({b, c});
        const QString text = w->dump("    ");
        QCOMPARE(text.count("Categories:"), 1);
        QVERIFY(text.contains("\n      Categories:\n      - Class: Category\n"));
        QVERIFY(!text.contains("\n\n"));
        const auto listed = w->to_dict().at(u"categories").to_list();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].item<Category>(), b);
        w->remove_category(twin);
        w->remove_category(*b);
        QVERIFY(w->get_categories().is_empty());
        QVERIFY(w->dump("    ").contains("\n      Categories:\n      - <Empty>\n"));
        QCOMPARE(w->get_last_modified_date(), at_hour(8));
    }
};

QTEST_GUILESS_MAIN(TestAbstractDataContainer)
#include "tst_abstract_data_container.moc"
