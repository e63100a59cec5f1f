#pragma once

// Checks shared by the stores that keep a few entries one way and many another (a container's
// children, a set of items): every step must answer as one plain map does.

#include <QStringList>
#include <QTest>

namespace lw::test {

/// Rows of sizes around the point where the few entries give way to a hash table.
inline void add_size_rows(const char* kept) {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow(kept) << 8;
    QTest::newRow("one more") << 9;
    QTest::newRow("many") << 40;
}

/// Adds the entries `keys[1]` to `keys[count]` one by one, then removes them from the middle
/// outwards, twice; after every step `model.mismatch(keys)` must be empty.
template <class Model> void grow_and_shrink(Model& model, const QStringList& keys, int count) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i) {
            model.add(keys[i + 1]);
            QVERIFY2(model.mismatch(keys).isEmpty(), qPrintable(model.mismatch(keys)));
        }
        for (int i = 0; i < count; ++i) {
            model.remove(keys[1 + (i * 7 + count / 2) % count]);
            QVERIFY2(model.mismatch(keys).isEmpty(), qPrintable(model.mismatch(keys)));
        }
    }
}

} // namespace lw::test
