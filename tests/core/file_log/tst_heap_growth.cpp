#include "lw/core/file_log/heap_growth.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(Q_OS_LINUX) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) &&              \
    !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#include <unistd.h>
#define LW_GLIBC_HEAP 1
#endif

using namespace lw;

class TstHeapGrowth : public QObject {
    Q_OBJECT

#ifdef LW_GLIBC_HEAP
    static quintptr program_break() { return quintptr(sbrk(0)); }

    /// Whether every mapping of [from, to) is advised for huge pages.
    static bool advised(quintptr from, quintptr to) {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        if (!smaps.open(QIODevice::ReadOnly))
            return false;
        quintptr start = 0, end = 0;
        quintptr covered = from;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            const int dash = line.indexOf('-');
            const int space = line.indexOf(' ');
            if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
                bool ok1 = false, ok2 = false;
                const quintptr s = line.left(dash).toULongLong(&ok1, 16);
                const quintptr e = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
                if (ok1 && ok2) {
                    start = s;
                    end = e;
                }
            } else if (line.startsWith("VmFlags:") && start < to && end > from) {
                if (!line.split(' ').contains("hg"))
                    return false;
                if (start <= covered)
                    covered = std::max(covered, end);
            }
        }
        return covered >= to;
    }
#endif

private Q_SLOTS:
    void a_burst_of_small_blocks_gets_memory_advised_before_it_is_touched() {
#ifndef LW_GLIBC_HEAP
        QSKIP("glibc's heap only (not under the sanitizers' allocators)");
#else
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("the kernel has no huge pages for the heap");
        constexpr std::size_t kBlock = 200;
        constexpr int kBlocks = 300'000; // about 60 MiB: two growths of the heap at least
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        quintptr lowest = ~quintptr(0), highest = 0;
        {
            HeapGrowthHint hint;
            for (int i = 0; i < kBlocks; ++i) {
                if (i % 1024 == 0) {
                    hint.grown();
                    // Room is always left ahead of the allocations, where the heap was grown
                    // and advised without glibc touching it.
                    QVERIFY2(mallinfo2().keepcost >= (2u << 20),
                             qPrintable(QString::number(mallinfo2().keepcost)));
                }
                void* p = std::malloc(kBlock);
                QVERIFY(p);
                std::memset(p, 0x5a, kBlock);
                blocks.push_back(p);
                lowest = std::min(lowest, quintptr(p));
                highest = std::max(highest, quintptr(p));
            }
            // The whole huge page ranges that the burst filled are advised.
            const quintptr huge = 2u << 20;
            const quintptr from = (lowest + 2 * huge - 1) & ~(huge - 1);
            const quintptr to = highest & ~(huge - 1);
            QVERIFY(to > from);
            QVERIFY(advised(from, to));
            for (void* p : blocks)
                QCOMPARE(*static_cast<unsigned char*>(p), 0x5a);
        }
        // Once the hint is gone, glibc's own settings hold again: a heap whose end is freed
        // shrinks back.
        const quintptr grown_to = program_break();
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
        QVERIFY(program_break() < grown_to);
#endif
    }
};

QTEST_GUILESS_MAIN(TstHeapGrowth)
#include "tst_heap_growth.moc"
