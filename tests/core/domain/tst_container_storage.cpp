// A container keeps a few children in a short list and many in a hash table. Both forms, and
// every change from one to the other, must answer as one map from key to child does.

#include "tests/core/domain/domain_fixture.h"
#include "tests/core/domain/storage_checks.h"

#include "lw/core/domain/abstract_data_container.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>

using namespace lw;
using namespace lw::test;

namespace {

/// A backlog driven by random stores and removals, checked against a map and an ordered list.
struct Model {
    Tree tree;
    std::map<QString, std::shared_ptr<Workitem>> by_key;
    QList<std::shared_ptr<Workitem>> order;

    std::shared_ptr<Workitem> make(const QString& uid) {
        return std::make_shared<Workitem>(uid, uid, tree.backlog, at_hour(8), ItemSet<Category>());
    }

    void add(const QString& key) { store(key, make(key)); }

    void store(const QString& key, const std::shared_ptr<Workitem>& child) {
        tree.backlog->store(key, child);
        if (by_key.emplace(key, child).second)
            order.append(child);
    }

    void remove(const QString& key) {
        const auto it = by_key.find(key);
        if (it == by_key.end()) {
            QVERIFY_THROWS_EXCEPTION(LookupError, tree.backlog->remove(key));
            return;
        }
        tree.backlog->remove(key);
        order.removeOne(it->second);
        by_key.erase(it);
    }

    /// Empty when the backlog answers as the model does for every key in `keys`.
    QString mismatch(const QStringList& keys) const {
        const Backlog& b = *tree.backlog;
        if (b.values() != order)
            return QStringLiteral("order");
        if (b.size() != qsizetype(order.size()))
            return QStringLiteral("size");
        for (const QString& key : keys) {
            const auto it = by_key.find(key);
            const auto expected = it == by_key.end() ? nullptr : it->second;
            if (b.contains(key) != bool(expected))
                return QStringLiteral("contains ") + key;
            if (b.get(key) != expected)
                return QStringLiteral("get ") + key;
            if (expected && b[key] != expected)
                return QStringLiteral("[] ") + key;
        }
        qsizetype visited = 0;
        QString wrong;
        b.for_each_keyed_child([&](const QString& key, Workitem& child) {
            ++visited;
            const auto it = by_key.find(key);
            if (it == by_key.end() || it->second.get() != &child)
                wrong = QStringLiteral("keyed child ") + key;
        });
        if (!wrong.isEmpty())
            return wrong;
        if (visited != qsizetype(by_key.size()))
            return QStringLiteral("keyed children");
        return QString();
    }
};

} // namespace

class TestContainerStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grows_and_shrinks_data() { add_size_rows("as many as the list keeps"); }

    /// Stores `count` children, removes them from the middle outwards, stores them again.
    void grows_and_shrinks() {
        QFETCH(int, count);
        Model m;
        QStringList keys{"absent"};
        for (int i = 0; i < count; ++i)
            keys << QString::number(i);
        grow_and_shrink(m, keys, count);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m.tree.backlog->size(), 0);
    }

    void a_taken_key_keeps_its_child_data() {
        QTest::addColumn<int>("others");
        QTest::newRow("listed") << 2;
        QTest::newRow("hashed") << 12;
    }
    void a_taken_key_keeps_its_child() {
        QFETCH(int, others);
        Model m;
        QStringList keys{"k"};
        for (int i = 0; i < others; ++i) {
            keys << QString::number(i);
            m.store(keys.last(), m.make(keys.last()));
        }
        const auto first = m.make("k");
        m.store("k", first);
        m.store("k", m.make("k"));
        QCOMPARE((*m.tree.backlog)["k"], first);
        QVERIFY2(m.mismatch(keys).isEmpty(), qPrintable(m.mismatch(keys)));
    }

    void a_child_under_another_key_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("how");
        for (const int before : {0, 3, 7, 8, 12}) {
            for (const char* how : {"another uid", "a held child"}) {
                const QByteArray row = QByteArray::number(before) + " held, then " + how;
                QTest::newRow(row.constData()) << before << QString::fromLatin1(how);
            }
        }
    }
    /// Children stored under their own uids, then one stored under another key (a child of
    /// another uid, or one already held): every key still finds its child, before and after
    /// more stores and removals.
    void a_child_under_another_key() {
        QFETCH(int, before);
        QFETCH(QString, how);
        Model m;
        QStringList keys{"absent", "odd"};
        for (int i = 0; i < before; ++i) {
            keys << QString::number(i);
            m.add(keys.last());
        }
        if (how == "a held child" && before > 0)
            m.store("odd", m.order.first());
        else
            m.store("odd", m.make(QStringLiteral("not its key")));
        QVERIFY2(m.mismatch(keys).isEmpty(), qPrintable(m.mismatch(keys)));
        for (int i = 0; i < 3; ++i) {
            keys << QStringLiteral("later %1").arg(i);
            m.add(keys.last());
            QVERIFY2(m.mismatch(keys).isEmpty(), qPrintable(m.mismatch(keys)));
        }
        for (const QString& key : std::as_const(keys)) {
            m.remove(key);
            QVERIFY2(m.mismatch(keys).isEmpty(), qPrintable(key + ": " + m.mismatch(keys)));
        }
        QCOMPARE(m.tree.backlog->size(), 0);
    }

    /// A null child is held under its key like any other, and leaves by it.
    void a_null_child_is_held_by_its_key() {
        Model m;
        m.add("a");
        m.tree.backlog->store("nothing", nullptr);
        m.add("b");
        const Backlog& b = *m.tree.backlog;
        QVERIFY(b.contains("nothing"));
        QCOMPARE(b.get("nothing"), nullptr);
        QCOMPARE(b.size(), 3);
        QVERIFY(b.contains("a"));
        QVERIFY(b.contains("b"));
        m.tree.backlog->remove("nothing");
        QVERIFY(!b.contains("nothing"));
        QCOMPARE(b.values(), m.order);
    }

    /// Random stores (some under a key other than the child's uid, some of a child already
    /// held under another key) and removals, in both forms and across the change between them.
    void random_changes_agree_with_a_map() {
        Model m;
        QRandomGenerator random(8080);
        QStringList keys;
        for (int i = 0; i < 14; ++i)
            keys << QStringLiteral("k%1").arg(i);
        for (int step = 0; step < 4000; ++step) {
            const QString key = keys[random.bounded(int(keys.size()))];
            const int what = random.bounded(10);
            if (what < 5) {
                m.store(key, m.make(key));
            } else if (what == 5) {
                m.store(key, m.make(QStringLiteral("other uid")));
            } else if (what == 6 && !m.order.isEmpty()) {
                m.store(key, m.order[random.bounded(int(m.order.size()))]);
            } else {
                m.remove(key);
            }
            QVERIFY2(m.mismatch(keys).isEmpty(),
                     qPrintable(QString::number(step) + ": " + m.mismatch(keys)));
        }
    }
};

QTEST_GUILESS_MAIN(TestContainerStorage)
#include "tst_container_storage.moc"
