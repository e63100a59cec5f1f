// The index of entries that carry their hash: whatever the hashes (all alike, alike in the bits
// that place them, running past the end of the table), every step must answer as a map does.

#include "lw/core/domain/hash_slots.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <map>

using namespace lw;

namespace {

struct Slot {
    quint64 hash = 0;
    int key = 0;
};

using HashOf = quint64 (*)(int);

/// Random inserts and removals of keys 0..key_count-1, checked against a map after each.
QString run_against_map(HashOf hash_of, int key_count, int steps, quint32 seed) {
    HashSlots<Slot> slots;
    std::map<int, bool> held;
    QRandomGenerator random(seed);
    for (int step = 0; step < steps; ++step) {
        const int key = random.bounded(key_count);
        const auto is_key = [key](const Slot& s) { return s.key == key; };
        if (random.bounded(3) < 2) {
            if (!held.count(key)) {
                slots.insert({hash_of(key), key});
                held[key] = true;
            }
        } else if (slots.erase(hash_of(key), is_key) != bool(held.erase(key))) {
            return QStringLiteral("step %1: erase of %2").arg(step).arg(key);
        }
        if (slots.size() != qsizetype(held.size()))
            return QStringLiteral("step %1: size").arg(step);
        for (int k = 0; k < key_count; ++k) {
            const Slot* found = slots.find(hash_of(k), [k](const Slot& s) { return s.key == k; });
            if (bool(found) != bool(held.count(k)) || (found && found->key != k))
                return QStringLiteral("step %1: find %2").arg(step).arg(k);
        }
    }
    return QString();
}

} // namespace

class TestHashSlots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agrees_with_a_map_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("key_count");
        QTest::newRow("spread hashes, across growths") << 0 << 200;
        QTest::newRow("one hash for all") << 1 << 30;
        QTest::newRow("three hashes alike in their low bits") << 2 << 40;
        QTest::newRow("runs that wrap past the table's end") << 3 << 40;
        QTest::newRow("the top bit only tells them apart") << 4 << 40;
    }
    void agrees_with_a_map() {
        QFETCH(int, kind);
        QFETCH(int, key_count);
        static const HashOf kinds[] = {
            [](int k) { return quint64(k) * 0x9e3779b97f4a7c15ULL; },
            [](int) { return quint64(7); },
            [](int k) { return quint64(k % 3) << 40; },
            [](int k) { return k % 2 ? ~quint64(0) : ~quint64(1); }, // the table's last two slots
            [](int k) { return k % 2 ? quint64(5) | (quint64(1) << 63) : quint64(5); },
        };
        const QString mismatch = run_against_map(kinds[kind], key_count, 3000, 4242 + kind);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void empties_and_is_used_again() {
        HashSlots<Slot> slots;
        const auto is_one = [](const Slot& s) { return s.key == 1; };
        QVERIFY(!slots.find(3, is_one));
        QVERIFY(!slots.erase(3, is_one));
        slots.insert({3, 1});
        QVERIFY(slots.erase(3, is_one));
        QVERIFY(slots.isEmpty());
        QVERIFY(!slots.find(3, is_one));
        slots.insert({3, 1});
        QCOMPARE(slots.find(3, is_one)->key, 1);
    }

    /// Every character of a key, at every length that the hash reads in another way, must
    /// change the hash: one that left some out would put many keys in one run.
    void key_hash_reads_every_character_data() {
        QTest::addColumn<int>("length");
        for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 11, 16, 17, 36})
            QTest::addRow("%d characters", length) << length;
    }
    void key_hash_reads_every_character() {
        QFETCH(int, length);
        const QString key(length, u'a');
        QSet<quint64> hashes{key_hash(key)};
        for (int i = 0; i < length; ++i) {
            QString changed = key;
            changed[i] = u'b';
            hashes.insert(key_hash(changed));
        }
        hashes.insert(key_hash(key + u'a'));
        QCOMPARE(hashes.size(), length + 2);
        // The same text in another string hashes alike.
        QCOMPARE(key_hash(QString(key.constData(), key.size())), key_hash(key));
    }
};

QTEST_GUILESS_MAIN(TestHashSlots)
#include "tst_hash_slots.moc"
