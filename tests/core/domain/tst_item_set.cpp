// A set of items keeps a few members in a sorted vector and many in a hash table. Both forms,
// and every change from one to the other, must answer as one map from uid to a weak member does.

#include "tests/core/domain/domain_fixture.h"
#include "tests/core/domain/storage_checks.h"

#include "lw/core/domain/item_set.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>

using namespace lw;
using namespace lw::test;

namespace {

/// A set driven by random inserts, removals and deaths of members, checked against a map.
struct Model {
    Tree tree;
    ItemSet<Workitem> set;
    std::map<QString, std::weak_ptr<Workitem>> by_uid;
    std::map<QString, std::shared_ptr<Workitem>> alive; // what keeps members alive

    std::shared_ptr<Workitem> item(const QString& uid) {
        auto& held = alive[uid];
        if (!held)
            held = std::make_shared<Workitem>(uid, uid, tree.backlog, at_hour(8),
                                              ItemSet<Category>());
        return held;
    }

    void add(const QString& uid) {
        const auto w = item(uid);
        auto& slot = by_uid[uid];
        const bool expected = slot.expired();
        if (expected)
            slot = w;
        QCOMPARE(set.insert(w), expected);
    }

    void remove(const QString& uid) {
        const auto it = by_uid.find(uid);
        const auto w = item(uid);
        if (it == by_uid.end() || it->second.expired()) {
            QVERIFY_THROWS_EXCEPTION(LookupError, set.remove(*w));
            return;
        }
        set.remove(*w);
        by_uid.erase(it);
    }

    /// The member dies: the set counts it as absent from now on.
    void kill(const QString& uid) { alive.erase(uid); }

    /// Empty when the set answers as the model does for every uid in `uids`.
    QString mismatch(const QStringList& uids) const {
        QList<std::shared_ptr<Workitem>> expected;
        for (const auto& [uid, member] : by_uid)
            if (auto p = member.lock())
                expected.append(p);
        if (set.values() != expected)
            return QStringLiteral("values");
        const ValueList listed = set.to_value_list();
        if (listed.size() != expected.size())
            return QStringLiteral("to_value_list");
        for (qsizetype i = 0; i < listed.size(); ++i)
            if (listed[i].item<Workitem>() != expected[i])
                return QStringLiteral("to_value_list");
        if (set.size() != expected.size())
            return QStringLiteral("size");
        if (set.is_empty() != expected.isEmpty())
            return QStringLiteral("is_empty");
        for (const QString& uid : uids) {
            const auto it = by_uid.find(uid);
            if (set.contains_uid(uid) != (it != by_uid.end() && !it->second.expired()))
                return QStringLiteral("contains ") + uid;
        }
        ItemSet<Workitem> same;
        for (const auto& member : expected)
            same.insert(member);
        if (!(set == same))
            return QStringLiteral("==");
        return QString();
    }
};

} // namespace

class TestItemSet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grows_and_shrinks_data() { add_size_rows("as many as the vector keeps"); }

    /// Inserts `count` members in an order that is not the uid order, removes them from the
    /// middle outwards, inserts them again.
    void grows_and_shrinks() {
        QFETCH(int, count);
        Model m;
        QStringList uids{"absent"};
        for (int i = 0; i < count; ++i)
            uids << QStringLiteral("u%1").arg((i * 17) % 41, 2, 10, QLatin1Char('0'));
        grow_and_shrink(m, uids, count);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m.set.is_empty());
    }

    /// Random inserts, removals and deaths of members (a dead member's place is taken by a new
    /// item with its uid), in both forms and across the change between them.
    void random_changes_agree_with_a_map() {
        Model m;
        QRandomGenerator random(4242);
        QStringList uids;
        for (int i = 0; i < 14; ++i)
            uids << QStringLiteral("w%1").arg(i);
        for (int step = 0; step < 4000; ++step) {
            const QString uid = uids[random.bounded(int(uids.size()))];
            const int what = random.bounded(10);
            if (what < 5)
                m.add(uid);
            else if (what < 7)
                m.kill(uid);
            else
                m.remove(uid);
            QVERIFY2(m.mismatch(uids).isEmpty(),
                     qPrintable(QString::number(step) + ": " + m.mismatch(uids)));
        }
    }
};

QTEST_GUILESS_MAIN(TestItemSet)
#include "tst_item_set.moc"
