// The user's index from work-item uid to work item must answer exactly as a walk over the
// user's backlogs in order does, whatever happened to the tree before.

#include "tests/core/domain/domain_fixture.h"

#include "lw/core/workitem_commands/workitem_lookup.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>

using namespace lw;
using namespace lw::test;

namespace {

/// The reference: the first backlog in order that holds the uid, and its work item.
std::pair<std::shared_ptr<Workitem>, std::shared_ptr<Backlog>> scan(const User& user,
                                                                    const QString& uid) {
    // The lookup goes by the key a work item is stored under, which may differ from its own uid,
    // and it stops at the first backlog that has it. The index must answer by the same two rules.
    for (const auto& backlog : user.values())
        if (backlog->contains(uid))
            return {(*backlog)[uid], backlog};
    // Both pointers are null here, the same answer the index must give for a uid it does not know.
    return {};
}

/// A tree driven by one-line operations, which checks the index against the walk after each.
struct Script {
    Tree tree;
    std::shared_ptr<User> other; // a second user, whose uids must stay invisible to the first
    // This map keeps a dropped backlog alive, so that later steps can still fill it or give it
    // back to the user.
    std::map<QString, std::shared_ptr<Backlog>> backlogs;    // every backlog ever made
    // The key joins uid and backlog, as in "w1@b2", so twins in two backlogs do not displace each
    // other. A deleted work item stays alive here until another is made under the same key.
    std::map<QString, std::shared_ptr<Workitem>> workitems;  // every work item ever made
    QStringList uids{"w1", "w2", "w3", "w4", "x1", "never"}; // uids asked for after each step

    Script() {
        backlogs["b1"] = tree.backlog;
        // The second user lives under the same tenant and owns "x1", so an index that mixed up
        // users would find it for the first one.
        other = User::create(tree.tenant, QStringLiteral("bob@local.host"), QStringLiteral("Bob"),
                             at_hour(8), false);
        tree.tenant->store(other->get_uid(), other);
        auto theirs = std::make_shared<Backlog>(QStringLiteral("Theirs"), other, "ob", at_hour(8));
        other->store("ob", theirs);
        backlogs["ob"] = theirs;
        theirs->store("x1",
                      std::make_shared<Workitem>("X", "x1", theirs, at_hour(8), ItemSet<Category>()));
    }

    std::shared_ptr<Backlog> backlog(const QString& uid) {
        // Searches the script's own map, not the user, so steps can also name a dropped backlog. A
        // misspelt name throws here; operator[] would quietly add a null backlog.
        const auto it = backlogs.find(uid);
        if (it == backlogs.end())
            throw std::invalid_argument("unknown backlog in script");
        return it->second;
    }

    /// "backlog B", "create W B", "twin W B" (a second work item under a uid already in use),
    /// "keyed W B" (a work item of another uid, stored under the key W),
    /// "move W B", "delete W B", "drop B", "restore B", "alias B KEY", "unalias KEY",
    /// "reorder B I", "reorder-item W B I".
    void run(const QString& step) {
        // The operation comes first and its arguments follow in the order listed above: "move w1
        // b2" gives w[1] = "w1" and w[2] = "b2". Words are parted by single blanks, and each step
        // must carry every word its operation reads.
        const QStringList w = step.split(u' ');
        const QString& op = w[0];
        if (op == "backlog") {
            backlogs[w[1]] = tree.add_backlog(w[1], w[1]);
        } else if (op == "create" || op == "twin") {
            auto b = backlog(w[2]);
            // "create" and "twin" do the same; the two words only tell the reader whether the uid
            // is already in use elsewhere.
            auto item = std::make_shared<Workitem>(w[1], w[1], b, at_hour(8), ItemSet<Category>());
            b->store(w[1], item);
            workitems[w[1] + "@" + w[2]] = item;
        } else if (op == "keyed") {
            auto b = backlog(w[2]);
            // The uid gets an apostrophe added, so the key "w1" holds a work item whose own uid is
            // "w1'".
            auto item = std::make_shared<Workitem>(w[1], w[1] + "'", b, at_hour(8),
                                                   ItemSet<Category>());
            b->store(w[1], item);
            workitems[w[1] + "@" + w[2]] = item;
        } else if (op == "move") {
            // As the move command does: the work item the user's lookup finds.
            auto item = require_user_workitem(*tree.user, w[1]);
            // With twins, the work item that moves is the one in the first backlog in order, as
            // that is what the lookup returns.
            item->change_parent(backlog(w[2]));
        } else if (op == "delete") {
            // Acts on the backlog itself, so it also works while the user does not hold that
            // backlog.
            backlog(w[2])->remove(w[1]);
        } else if (op == "drop") {
            tree.user->remove(w[1]);
        } else if (op == "restore") {
            // Stores the same backlog object again, with whatever was put into it or taken out
            // while it was away.
            tree.user->store(w[1], backlog(w[1]));
        } else if (op == "alias") {
            // The same backlog is now held under two keys, and its work items must stay findable
            // until the last of them is gone.
            tree.user->store(w[2], backlog(w[1]));
        } else if (op == "unalias") {
            tree.user->remove(w[1]);
        } else if (op == "reorder") {
            tree.user->move_child(*backlog(w[1]), w[2].toLongLong());
        } else if (op == "reorder-item") {
            // Finds the work item by its key in the named backlog. The order inside a backlog must
            // have no effect on the index.
            backlog(w[2])->move_child(*(*backlog(w[2]))[w[1]], w[3].toLongLong());
        } else {
            throw std::invalid_argument("unknown step in script");
        }
    }

    /// Empty when the index agrees with the walk for every uid, else what differs.
    QString mismatch() const {
        // Pointers are compared, not uids, so returning the wrong twin is noticed. The work item,
        // its backlog and the free lookup function are checked one by one, and the first
        // difference is reported.
        for (const QString& uid : uids) {
            const auto [workitem, backlog] = scan(*tree.user, uid);
            if (tree.user->find_workitem(uid) != workitem)
                return QStringLiteral("work item of %1").arg(uid);
            if (tree.user->find_workitem_backlog(uid) != backlog)
                return QStringLiteral("backlog of %1").arg(uid);
            if (find_user_workitem(*tree.user, uid) != workitem)
                return QStringLiteral("find_user_workitem of %1").arg(uid);
        }
        return QString();
    }
};

} // namespace

// Checks the index in two ways: against scan(), which walks the backlogs afresh each time, and
// against results written down by hand. Short scripts pin single cases, random steps mix them, a
// large population makes the index grow and shrink, and the last test changes a backlog whose user
// is gone.
class TestWorkitemIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void follows_the_tree_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("uid");
        // Names the backlog in which the uid should be found after the last step; the steps before
        // it are checked against the walk alone.
        QTest::addColumn<QString>("expected_backlog"); // empty: not found

        QTest::newRow("created") << QStringList{"create w1 b1"} << "w1"
                                 << "b1";
        QTest::newRow("never created") << QStringList{"create w1 b1"} << "never"
                                       << "";
        QTest::newRow("another user's uid") << QStringList{"create w1 b1"} << "x1"
                                            << "";
        QTest::newRow("moved") << QStringList{"backlog b2", "create w1 b1", "move w1 b2"} << "w1"
                               << "b2";
        // Source and target are the same backlog, so taking the work item out and putting it in
        // must not leave the index without it.
        QTest::newRow("moved into its own backlog")
            << QStringList{"create w1 b1", "create w2 b1", "move w1 b1"} << "w1"
            << "b1";
        QTest::newRow("deleted") << QStringList{"create w1 b1", "delete w1 b1"} << "w1"
                                 << "";
        QTest::newRow("created again after deletion")
            << QStringList{"backlog b2", "create w1 b1", "delete w1 b1", "create w1 b2"} << "w1"
            << "b2";
        QTest::newRow("its backlog deleted")
            << QStringList{"backlog b2", "create w1 b2", "drop b2"} << "w1"
            << "";
        // The script can still reach b2 after the drop, but the user no longer holds it, so what
        // is stored there must stay out of the index.
        QTest::newRow("stored in a deleted backlog")
            << QStringList{"backlog b2", "drop b2", "create w1 b2"} << "w1"
            << "";
        // The work item was created while b2 was away, so storing the backlog must bring in
        // everything it holds at that moment.
        QTest::newRow("its backlog stored again")
            << QStringList{"backlog b2", "drop b2", "create w1 b2", "restore b2"} << "w1"
            << "b2";
        // The work item in b2 is older, but b1 stands first in the user's order, and the order
        // decides.
        QTest::newRow("twin: the first backlog in order wins")
            << QStringList{"backlog b2", "create w1 b2", "twin w1 b1"} << "w1"
            << "b1";
        // Moving b2 to the front changes the answer although no work item was touched, so the
        // index has to follow the order of the backlogs too.
        QTest::newRow("twin: after a backlog reorder")
            << QStringList{"backlog b2", "create w1 b1", "twin w1 b2", "reorder b2 0"} << "w1"
            << "b2";
        // Once the winner is deleted, the twin behind it must come to light; an index that knew
        // only one work item per uid would answer "not found".
        QTest::newRow("twin: one of them deleted")
            << QStringList{"backlog b2", "create w1 b1", "twin w1 b2", "delete w1 b1"} << "w1"
            << "b2";
        QTest::newRow("twin: its backlog deleted")
            << QStringList{"backlog b2", "create w1 b1", "twin w1 b2", "drop b1"} << "w1"
            << "b2";
        QTest::newRow("stored under a key other than its uid") << QStringList{"keyed w1 b1"}
                                                               << "w1"
                                                               << "b1";
        QTest::newRow("stored under another key, deleted")
            << QStringList{"keyed w1 b1", "delete w1 b1"} << "w1"
            << "";
        // A match of the uid gives no precedence over a match of the key alone: b1 wins because it
        // comes first.
        QTest::newRow("under another key, then a twin under its uid")
            << QStringList{"backlog b2", "keyed w1 b2", "create w1 b1"} << "w1"
            << "b1";
        QTest::newRow("twin: both deleted, created again")
            << QStringList{"backlog b2", "create w1 b1", "twin w1 b2", "delete w1 b1",
                           "delete w1 b2", "create w1 b2"}
            << "w1"
            << "b2";
        // Removing one key must not drop the work items, since the user still holds the backlog
        // under its own uid. The next row removes that key as well, and only then are they gone.
        QTest::newRow("a backlog stored under two keys, one removed")
            << QStringList{"backlog b2", "create w1 b2", "alias b2 k", "unalias k"} << "w1"
            << "b2";
        QTest::newRow("a backlog stored under two keys, both removed")
            << QStringList{"backlog b2", "create w1 b2", "alias b2 k", "unalias k", "drop b2"}
            << "w1"
            << "";
    }

    void follows_the_tree() {
        QFETCH(QStringList, steps);
        QFETCH(QString, uid);
        QFETCH(QString, expected_backlog);
        Script script;
        for (const QString& step : steps) {
            script.run(step);
            // Checked after each step, so a failure names the step that broke the index, not just
            // the end of the script.
            QVERIFY2(script.mismatch().isEmpty(), qPrintable(step + ": " + script.mismatch()));
        }
        // The walk and the index could be wrong together, so the end result is also compared with
        // the row's own expectation. A null backlog becomes an empty string, which stands for not
        // found.
        const auto backlog = script.tree.user->find_workitem_backlog(uid);
        QCOMPARE(backlog ? backlog->get_uid() : QString(), expected_backlog);
    }

    /// Many random steps, each checked against the walk.
    void random_steps_agree_with_the_walk() {
        Script script;
        // The seed is fixed, so a run draws the same steps each time and a failure comes back at
        // the same step number.
        QRandomGenerator random(20240301);
        const QStringList names{"b1", "b2", "b3"};
        script.run("backlog b2");
        script.run("backlog b3");
        const QStringList uids{"w1", "w2", "w3", "w4"};
        for (int i = 0; i < 3000; ++i) {
            const QString uid = uids[random.bounded(int(uids.size()))];
            const QString b = names[random.bounded(int(names.size()))];
            // True while the user holds the backlog under its own key; one reachable through the
            // alias "k" alone counts as not held.
            const auto held = script.tree.user->contains(b);
            QString step;
            // Eight equally likely draws: 0 and 1 both create, which keeps enough work items
            // around for the others to act on, and 7 falls to the default, the alias.
            switch (random.bounded(8)) {
            case 0:
            case 1:
                // A key already taken in this backlog is left alone, so nothing is overwritten.
                // One draw in four makes a "keyed" item; otherwise it is a "twin" if the user
                // already has the uid and a "create" if not.
                if (!script.backlog(b)->contains(uid))
                    step = (random.bounded(4) == 0 ? "keyed "
                            : scan(*script.tree.user, uid).first ? "twin "
                                                                 : "create ") +
                           uid + ' ' + b;
                break;
            case 2:
                // A work item moves under its own uid: one stored under another key stays.
                if (held && scan(*script.tree.user, uid).first &&
                    scan(*script.tree.user, uid).first->get_uid() == uid &&
                    !script.backlog(b)->contains(uid))
                    step = "move " + uid + ' ' + b;
                break;
            case 3:
                if (script.backlog(b)->contains(uid))
                    step = "delete " + uid + ' ' + b;
                break;
            case 4:
                step = (held ? "drop " : "restore ") + b;
                break;
            case 5:
                // Only a backlog the user holds under its own key is moved to another place, to
                // one of the positions 0 to 2.
                if (held)
                    step = "reorder " + b + ' ' + QString::number(random.bounded(3));
                break;
            case 6:
                if (script.backlog(b)->contains(uid))
                    step =
                        "reorder-item " + uid + ' ' + b + ' ' + QString::number(random.bounded(3));
                break;
            default:
                // At most one alias exists at a time: while "k" is taken, the draw removes it
                // instead of adding another.
                if (script.tree.user->contains("k"))
                    step = "unalias k";
                else if (held)
                    step = "alias " + b + " k";
                break;
            }
            // The draw did not fit the current state of the tree, for example a delete of
            // something not there, so nothing was done and nothing needs checking.
            if (step.isEmpty())
                continue;
            script.run(step);
            QVERIFY2(script.mismatch().isEmpty(),
                     qPrintable(QString::number(i) + ' ' + step + ": " + script.mismatch()));
        }
    }

    /// Thousands of work items, so that the index grows several times and its removals move
    /// entries back across long runs.
    void many_workitems_agree_with_the_walk() {
        Script script;
        script.run("backlog b2");
        QStringList uids;
        for (int i = 0; i < 3000; ++i) {
            uids << QStringLiteral("wi-%1").arg(i);
            // Every third work item goes to b2 and the rest to b1: 1000 and 2000 of them.
            script.run("create " + uids.last() + (i % 3 ? " b1" : " b2"));
        }
        // Deletes the even ones, and must pick the backlog by the same rule as above, since a
        // delete names the backlog that holds the item.
        for (int i = 0; i < 3000; i += 2)
            script.run("delete " + uids[i] + (i % 3 ? " b1" : " b2"));
        script.run("drop b2");
        for (int i = 0; i < 3000; ++i) {
            const QString& uid = uids[i];
            const auto workitem = script.tree.user->find_workitem(uid);
            // Compared with the walk here instead of through mismatch(), which asks only for the
            // script's short list of uids.
            QVERIFY2(workitem == scan(*script.tree.user, uid).first, qPrintable(uid));
            // Work items with an odd number that is no multiple of three are left, 1000 in all: 4
            // was deleted, 9 went with b2, and 5 must still be found.
            QCOMPARE(bool(workitem), i % 2 == 1 && i % 3 != 0);
        }
    }

    /// A backlog an event still holds may outlive its user; changing it must not reach back.
    void backlog_outlives_its_user() {
        // Declared outside the block so that it still holds the backlog after the tree is gone.
        std::shared_ptr<Backlog> survivor;
        {
            Tree tree;
            survivor = tree.add_backlog("Kept", "b2");
            tree.add_workitem("W", "w1", at_hour(8), survivor);
            // The tenant and the tree each hold the user, so both have to let go of it.
            tree.tenant->remove(tree.user->get_uid());
            tree.user.reset();
        }
        // Storing and removing normally keep the user's index up to date; with no user left they
        // must still change the backlog itself, as the keys below show.
        survivor->store(
            "w2", std::make_shared<Workitem>("W2", "w2", survivor, at_hour(8), ItemSet<Category>()));
        survivor->remove("w1");
        QCOMPARE(survivor->keys(), QStringList{"w2"});
    }
};

QTEST_GUILESS_MAIN(TestWorkitemIndex)
#include "tst_workitem_index.moc"
