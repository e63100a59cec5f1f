/*
 * Checks what every data item has in common: its uid, dates, owner, dump, equality and its link to
 * a parent. The tests use the Tree fixture, whose levels run from tenant through user and backlog
 * to work item. A call to item_updated starts at one item and climbs this chain, while
 * change_parent moves an item between two containers and rewires the link that the climb follows.
 * The link does not keep the parent alive, so an item can outlive its container.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/timer_data.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace lw;
using namespace lw::test;

class TestAbstractDataItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void generate_uid_form() {
        // The form of a random (version 4) UUID in lower case: the third group starts with 4 and
        // the fourth with 8, 9, a or b.
        static const QRegularExpression form(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString uid = generate_uid();
            QVERIFY2(form.match(uid).hasMatch(), qPrintable(uid));
            seen.insert(uid);
        }
        // A set drops duplicates, so 50 entries mean that all 50 uids differ.
        QCOMPARE(seen.size(), 50);
    }

    // The bare prefix is tried first, then the prefix with 1, 2 and so on until a name is free.
    // With "Backlog" and "Backlog 2" taken, the answer is "Backlog 1", so neither the highest
    // number nor the count of names decides.
    void generate_unique_name_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty names") << "Backlog" << QStringList{} << "Backlog";
        QTest::newRow("prefix free although 'prefix 1' taken")
            << "Backlog" << QStringList{"Backlog 1"} << "Backlog";
        QTest::newRow("prefix taken, counter starts at 1")
            << "Backlog" << QStringList{"Backlog"} << "Backlog 1";
        QTest::newRow("gap filled")
            << "Backlog" << QStringList{"Backlog", "Backlog 2"} << "Backlog 1";
        QTest::newRow("next free")
            << "Backlog" << QStringList{"Backlog", "Backlog 1", "Backlog 2"} << "Backlog 3";
        QTest::newRow("case-sensitive") << "Backlog" << QStringList{"backlog"} << "Backlog";
    }
    void generate_unique_name() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        // The lw:: qualifier is needed: inside this class the plain name finds the test slot,
        // which hides the free function.
        QCOMPARE(lw::generate_unique_name(prefix, names), expected);
        // A set has no order, so the result must not depend on the order of the names.
        QCOMPARE(lw::generate_unique_name(prefix, QSet<QString>(names.begin(), names.end())),
                 expected);
    }

    void new_item_dates_and_dict() {
        Tree tree;
        QCOMPARE(tree.backlog->get_last_modified_date(), tree.backlog->get_create_date());
        auto timer = tree.user->get_timer();
        // The qualified call bypasses the timer's own to_dict and shows just the fields that the
        // base class contributes.
        const Params d = timer->AbstractDataItem::to_dict();
        QCOMPARE(d.keys(), (QStringList{"uid", "create_date", "last_modified_date"}));
        QCOMPARE(d.at(u"create_date").to_timestamp(), d.at(u"last_modified_date").to_timestamp());
    }

    // Dates only move forward. Passing 09:30 to an item at 10:00 in a backlog at 11:00 changes
    // neither of them, while 12:00 lifts every level.
    void item_updated_data() {
        QTest::addColumn<Timestamp>("date");
        QTest::addColumn<Timestamp>("workitem");
        QTest::addColumn<Timestamp>("backlog");
        QTest::addColumn<Timestamp>("user");
        // Before: work item 10:00, backlog 11:00.
        QTest::newRow("later than all") << at_hour(12) << at_hour(12) << at_hour(12) << at_hour(12);
        QTest::newRow("earlier than the item, still passed up")
            << at_hour(9, 30) << at_hour(10) << at_hour(11) << at_hour(9, 30);
        QTest::newRow("equal to the item") << at_hour(10) << at_hour(10) << at_hour(11) << at_hour(10);
    }
    void item_updated() {
        QFETCH(Timestamp, date);
        QFETCH(Timestamp, workitem);
        QFETCH(Timestamp, backlog);
        QFETCH(Timestamp, user);
        Tree tree;
        auto user_node = User::create(tree.tenant, "u2", "U2", at_hour(8), false);
        tree.tenant->store("u2", user_node);
        auto b = std::make_shared<Backlog>("B", user_node, "b2", at_hour(8));
        user_node->store("b2", b);
        auto item = tree.add_workitem("X", "x", at_hour(10), b);
        // Sets the user's date apart from its creation date before the backlog is stamped. The
        // item needs no call, since it starts with its creation time of 10:00.
        user_node->item_updated(at_hour(9));
        b->item_updated(at_hour(11)); // also moves the user to 11:00
        item->item_updated(date);
        QCOMPARE(item->get_last_modified_date(), workitem);
        QCOMPARE(b->get_last_modified_date(), backlog);
        // The column holds the date passed up, but stamping the backlog has already taken the user
        // to 11:00. The later of the two is expected: 11:00 for 09:30 and 12:00 for 12:00.
        QCOMPARE(user_node->get_last_modified_date(), std::max(user, at_hour(11)));
        QCOMPARE(tree.tenant->get_last_modified_date(), std::max(date, at_hour(11)));
    }

    void item_updated_follows_the_parent_it_has_now_data() {
        QTest::addColumn<bool>("moved");
        QTest::newRow("moved: the new backlog's line is stamped, the old one not") << true;
        QTest::newRow("its backlog gone: the item alone is stamped") << false;
    }
    void item_updated_follows_the_parent_it_has_now() {
        QFETCH(bool, moved);
        Tree tree;
        auto target = std::make_shared<Backlog>("B2", tree.user, "b2", at_hour(8));
        tree.user->store("b2", target);
        // In the moved row the user also holds this backlog; in the other row this variable is its
        // only owner, which lets the reset below destroy it.
        auto first = std::make_shared<Backlog>("B3", tree.user, "b3", at_hour(8));
        if (moved)
            tree.user->store("b3", first);
        auto item = tree.add_workitem("X", "x", at_hour(8), first);
        // Read before the change of parent, because in the row without a backlog the user has to
        // keep precisely this date.
        const Timestamp user_before = tree.user->get_last_modified_date();
        if (moved)
            item->change_parent(target);
        else
            first.reset(); // held by nothing else: the item outlives its backlog
        // The climb must use the parent link as it is now. A parent remembered from creation would
        // stamp the old backlog, or reach for one that no longer exists.
        item->item_updated(at_hour(12));
        QCOMPARE(item->get_last_modified_date(), at_hour(12));
        QCOMPARE(target->get_last_modified_date(), moved ? at_hour(12) : at_hour(8));
        // Still set only in the moved row, where the old backlog must keep its date.
        if (first)
            QCOMPARE(first->get_last_modified_date(), at_hour(8));
        // With the backlog gone the chain ends at the item, so the user is not reached.
        QCOMPARE(tree.user->get_last_modified_date(), moved ? at_hour(12) : user_before);
        QCOMPARE(item->get_parent(), moved ? std::shared_ptr<AbstractDataItem>(target) : nullptr);
    }

    void item_updated_without_date_reads_clock_once() {
        Tree tree;
        // The clock moves to 15:00 while the work item still gets the default creation time of
        // 08:00, so a date of 15:00 can only be a reading of the clock. All levels must show the
        // same one.
        tree.clock.set(at_hour(15));
        auto w = tree.add_workitem("W", "w1");
        w->item_updated();
        QCOMPARE(w->get_last_modified_date(), at_hour(15));
        QCOMPARE(tree.backlog->get_last_modified_date(), at_hour(15));
        QCOMPARE(tree.tenant->get_last_modified_date(), at_hour(15));
    }

    void owners() {
        Tree tree;
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        // The owner is found by climbing from the pomodoro through work item and backlog to the
        // user.
        QCOMPARE(p->get_owner(), tree.user);
        QCOMPARE(tree.backlog->get_owner(), tree.user);
        // A user has no owner, not even itself. Neither do its root category and timer, although
        // the timer's dump names the user as its parent.
        QCOMPARE(tree.user->get_owner(), nullptr);
        QCOMPARE(tree.tenant->get_owner(), nullptr);
        QCOMPARE(tree.user->get_root_category()->get_owner(), nullptr);
        QCOMPARE(tree.user->get_timer()->get_owner(), nullptr);
    }

    void dump_lines() {
        Tree tree;
        // The fraction is there to be printed: the modification date shows six digits after the
        // seconds, while the creation date, a whole second, shows none.
        tree.backlog->item_updated(at_hour(9, 30, 0, 250000));
        const QStringList lines = tree.backlog->dump().split('\n');
        QCOMPARE(lines.mid(0, 6),
                 (QStringList{"- Class: Backlog", "  UID: b1", "  Owner: user@local.host",
                              "  Parent UID: user@local.host",
                              "  Create date: 2024-03-01 08:00:00+00:00",
                              "  Last modified: 2024-03-01 09:30:00.250000+00:00"}));
        // The first flag masks the uid and the parent's uid, the second the modification date.
        // Owner and creation date stay readable.
        const QStringList masked = tree.backlog->dump("  ", true, true).split('\n');
        QCOMPARE(
            masked.mid(0, 6),
            (QStringList{"  - Class: Backlog", "    UID: <MASKED>", "    Owner: user@local.host",
                         "    Parent UID: <MASKED>", "    Create date: 2024-03-01 08:00:00+00:00",
                         "    Last modified: <MASKED>"}));
        const auto timer = tree.user->get_timer();
        // The timer's uid is not fixed by the fixture, so the expected text has to be built around
        // it.
        QCOMPARE(timer->dump(), "- Class: TimerData\n  UID: " + timer->get_uid() +
                                    "\n  Owner: N/A\n  Parent UID: user@local.host\n"
                                    "  Create date: 2024-03-01 08:00:00+00:00\n"
                                    "  Last modified: 2024-03-01 08:00:00+00:00");
        QVERIFY(tree.tenant->dump().startsWith("- Class: Tenant\n  UID: 0\n  Owner: N/A\n"
                                               "  Parent UID: N/A\n"));
        // The parent's uid is masked even for the tenant, which has no parent and otherwise prints
        // N/A.
        QVERIFY(tree.tenant->dump({}, true).startsWith(
            "- Class: Tenant\n  UID: <MASKED>\n  Owner: N/A\n  Parent UID: <MASKED>\n"));
    }

    void equality_and_hash() {
        Tree tree;
        Backlog b("X", tree.user, "same", at_hour(8));
        Workitem w("Y", "same", tree.backlog, at_hour(9), {});
        // A backlog and a work item with the same uid are equal, whatever their names, types and
        // dates. Their hashes must then agree, or hash tables could not find one by the other.
        QVERIFY(b == w);
        QCOMPARE(qHash(b), qHash(w));
        QVERIFY(!(b == *tree.backlog));
        auto p = tree.add_pomodoro(POMODORO_TYPE_NORMAL);
        Interruption i(std::nullopt, std::nullopt, false, "same", p, at_hour(8));
        // An interruption does not equal a backlog by uid alone. Both directions are tested
        // because equality has to be symmetric.
        QVERIFY(!(i == b));
        QVERIFY(!(b == i));
    }

    void change_parent_between_containers() {
        Tree tree;
        auto other = tree.add_backlog("Other", "b2");
        auto a = tree.add_workitem("A", "a");
        auto b = tree.add_workitem("B", "b");
        auto c = tree.add_workitem("C", "c", at_hour(8), other);
        // One call takes the item out of the old backlog, appends it to the new one and redirects
        // its parent link.
        b->change_parent(other);
        QVERIFY(!tree.backlog->contains("b"));
        QCOMPARE(other->keys(), (QStringList{"c", "b"}));
        QCOMPARE(b->get_parent(), other);
        QCOMPARE(b->get_last_modified_date(), at_hour(8));
        QCOMPARE(other->get_last_modified_date(), at_hour(8));
        // Even within the same parent the item is taken out and appended again, so "c" moves
        // behind "b".
        c->change_parent(other); // its own parent: goes last
        QCOMPARE(other->keys(), (QStringList{"b", "c"}));
        Q_UNUSED(a);
    }

    void change_parent_without_parent_sets_link_only() {
        Tree tree;
        auto loose = std::make_shared<Workitem>("L", "l", nullptr, at_hour(8), ItemSet<Category>());
        // An item without a parent has no container to leave, and it is not put into the new one
        // either: the caller still has to store it.
        loose->change_parent(tree.backlog);
        QCOMPARE(loose->get_parent(), tree.backlog);
        QVERIFY(!tree.backlog->contains("l"));
    }

    void change_parent_refusals_change_nothing() {
        Tree tree;
        auto other = tree.add_backlog("Other", "b2");
        // This item names the backlog as its parent but was never stored there, so taking it out
        // fails, and the new parent must not have received it by then.
        auto detached =
            std::make_shared<Workitem>("D", "d", tree.backlog, at_hour(8), ItemSet<Category>());
        QVERIFY_THROWS_EXCEPTION(LookupError, detached->change_parent(other));
        QCOMPARE(detached->get_parent(), tree.backlog);
        QVERIFY(!other->contains("d"));
        auto a = tree.add_workitem("A", "a");
        tree.add_workitem("A2", "a", at_hour(8), other);
        // The clash of uids must be noticed before the item leaves its old backlog; otherwise it
        // would end up in neither.
        QVERIFY_THROWS_EXCEPTION(ValueError, a->change_parent(other)); // uid taken there
        QVERIFY(tree.backlog->contains("a"));
        QCOMPARE(a->get_parent(), tree.backlog);
        // A timer cannot take the place of a backlog, and this too must be refused before the item
        // is removed.
        QVERIFY_THROWS_EXCEPTION(ValueError, a->change_parent(tree.user->get_timer()));
        QVERIFY(tree.backlog->contains("a"));
    }
};

QTEST_GUILESS_MAIN(TestAbstractDataItem)
#include "tst_abstract_data_item.moc"
