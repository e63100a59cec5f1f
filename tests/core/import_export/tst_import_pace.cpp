// How an import's batches are sized: a batch and the breath after it (the views' handlers of
// its commands, run by the event loop) fit in a cycle short enough for ten repaints a second.

#include "lw/core/import_export/import_pace.h"

#include <QTest>

using namespace lw;
using namespace std::chrono;

class TestImportPace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void next_work_limit_data() {
        QTest::addColumn<int>("limit_ms");
        QTest::addColumn<int>("work_ms");
        QTest::addColumn<int>("breath_ms");
        QTest::addColumn<int>("interval_ms");
        QTest::addColumn<int>("expected_ms");
        QTest::newRow("fits: kept") << 50 << 50 << 20 << 50 << 50;
        // 50 ms of commands whose handlers take 250 ms: a sixth of the work fits in 80 ms.
        QTest::newRow("breath five times the work") << 50 << 50 << 250 << 50 << 13;
        QTest::newRow("one command longer than the cycle") << 50 << 200 << 0 << 50 << 50;
        QTest::newRow("never below 2 ms") << 3 << 3 << 500 << 50 << 2;
        QTest::newRow("room to spare: grows a quarter") << 8 << 8 << 10 << 50 << 10;
        QTest::newRow("grows up to the interval only") << 18 << 18 << 1 << 20 << 20;
        QTest::newRow("no interval: every pause point breathes") << 0 << 0 << 500 << 0 << 0;
    }
    void next_work_limit() {
        QFETCH(int, limit_ms);
        QFETCH(int, work_ms);
        QFETCH(int, breath_ms);
        QFETCH(int, interval_ms);
        QFETCH(int, expected_ms);
        const nanoseconds next =
            ImportPace::next_work_limit(milliseconds(limit_ms), milliseconds(work_ms),
                                        milliseconds(breath_ms), milliseconds(interval_ms));
        QCOMPARE(qRound(double(next.count()) / 1e6), expected_ms);
        // Whatever the breath, a batch never works longer than the interval.
        QVERIFY(next <= milliseconds(interval_ms));
    }
};

QTEST_GUILESS_MAIN(TestImportPace)
#include "tst_import_pace.moc"
