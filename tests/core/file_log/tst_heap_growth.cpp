#include "lw/core/file_log/heap_growth.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(Q_OS_LINUX) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) &&              \
    !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#include <unistd.h>
#define LW_GLIBC_HEAP 1
#endif

using namespace lw;

using Span = QPair<int, int>;

class TstHeapGrowth : public QObject {
    Q_OBJECT

#ifdef Q_OS_LINUX
    static quintptr page_size() { return quintptr(sysconf(_SC_PAGESIZE)); }

    /// How many pages of [from, to) are resident.
    static std::size_t resident(quintptr from, quintptr to) {
        const quintptr page = page_size();
        from &= ~(page - 1);
        if (to <= from)
            return 0;
        std::vector<unsigned char> pages((to - from + page - 1) / page);
        if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0)
            return std::size_t(-1);
        return std::size_t(std::count_if(pages.begin(), pages.end(),
                                         [](unsigned char p) { return (p & 1) != 0; }));
    }

    /// Anonymous memory that nobody has touched, aligned to the filler's pieces.
    struct Fresh {
        quintptr mapped = 0;
        std::size_t length = 0;
        quintptr start = 0;

        explicit Fresh(std::size_t pieces) {
            length = (pieces + 1) * PageFiller::kPiece;
            void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED)
                return;
            mapped = quintptr(p);
            // Small pages, so that residency is counted page by page.
            madvise(p, length, MADV_NOHUGEPAGE);
            start = (mapped + PageFiller::kPiece - 1) & ~(PageFiller::kPiece - 1);
        }
        ~Fresh() {
            if (mapped)
                munmap(reinterpret_cast<void*>(mapped), length);
        }
        quintptr piece(int n) const { return start + quintptr(n) * PageFiller::kPiece; }
    };
#endif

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
    void the_filler_fills_what_it_is_asked_for_and_nothing_else_data() {
        QTest::addColumn<QList<Span>>("requests"); // in pieces, each filled before the next
        QTest::addColumn<QList<int>>("filled");     // the pieces resident afterwards

        QTest::newRow("one range") << QList<Span>{{1, 3}} << QList<int>{1, 2};
        QTest::newRow("an empty range") << QList<Span>{{2, 2}} << QList<int>{};
        QTest::newRow("a range further on skips the gap")
            << QList<Span>{{0, 1}, {3, 4}} << QList<int>{0, 3};
        QTest::newRow("the end asked for never moves back")
            << QList<Span>{{0, 2}, {0, 1}} << QList<int>{0, 1};
        QTest::newRow("what was skipped or filled is not filled again")
            << QList<Span>{{2, 3}, {0, 5}} << QList<int>{2, 3, 4};
        QTest::newRow("a range that goes on where the last ended")
            << QList<Span>{{0, 1}, {1, 3}} << QList<int>{0, 1, 2};
    }

    void the_filler_fills_what_it_is_asked_for_and_nothing_else() {
#ifndef Q_OS_LINUX
        QSKIP("Linux only");
#else
        QFETCH(QList<Span>, requests);
        QFETCH(QList<int>, filled);
        constexpr int kPieces = 6;
        Fresh memory(kPieces);
        QVERIFY(memory.mapped);
        // What the memory already holds stays.
        std::memset(reinterpret_cast<void*>(memory.piece(2)), 0x5a, 100);
        PageFiller filler;
        if (filler.refused())
            QSKIP("this kernel does not populate on request");
        for (const Span& r : requests) {
            filler.fill(memory.piece(r.first), memory.piece(r.second));
            QTRY_VERIFY_WITH_TIMEOUT(filler.filled_to() >= memory.piece(r.second), 10000);
        }
        QVERIFY(!filler.refused());
        const std::size_t per_piece = PageFiller::kPiece / page_size();
        for (int piece = 0; piece < kPieces; ++piece) {
            const std::size_t pages = resident(memory.piece(piece), memory.piece(piece + 1));
            if (filled.contains(piece))
                QVERIFY2(pages == per_piece, qPrintable(QString::number(piece)));
            else if (piece == 2)
                QVERIFY2(pages == 1, qPrintable(QString::number(pages))); // written above
            else
                QVERIFY2(pages == 0, qPrintable(QString::number(piece)));
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(memory.piece(2));
        QCOMPARE(bytes[99], 0x5a);
        QCOMPARE(bytes[100], 0);
#endif
    }

    void the_filler_fills_whole_pages_only() {
#ifndef Q_OS_LINUX
        QSKIP("Linux only");
#else
        Fresh memory(2);
        QVERIFY(memory.mapped);
        PageFiller filler;
        if (filler.refused())
            QSKIP("this kernel does not populate on request");
        const quintptr page = page_size();
        // From inside the first page to inside the fourth: the second and third only.
        filler.fill(memory.start + 1, memory.start + 3 * page + 1);
        QTRY_VERIFY_WITH_TIMEOUT(filler.filled_to() >= memory.start + 3 * page, 10000);
        QCOMPARE(resident(memory.start, memory.start + page), std::size_t(0));
        QCOMPARE(resident(memory.start + page, memory.start + 3 * page), std::size_t(2));
        QCOMPARE(resident(memory.start + 3 * page, memory.piece(2)), std::size_t(0));
#endif
    }

    void the_filler_stops_mid_range_when_destroyed() {
#ifndef Q_OS_LINUX
        QSKIP("Linux only");
#else
        constexpr int kPieces = 128; // 256 MiB, more than it fills before it is told to stop
        Fresh memory(kPieces);
        QVERIFY(memory.mapped);
        std::optional<PageFiller> filler(std::in_place);
        if (filler->refused())
            QSKIP("this kernel does not populate on request");
        filler->fill(memory.piece(0), memory.piece(kPieces));
        // Let it begin, then destroy it: the destructor waits for the piece being filled.
        QTRY_VERIFY_WITH_TIMEOUT(resident(memory.piece(0), memory.piece(kPieces)) > 0, 10000);
        filler.reset();
        const std::size_t after = resident(memory.piece(0), memory.piece(kPieces));
        QTest::qWait(50);
        // Nothing is filled once it is gone (the memory could be unmapped now).
        QCOMPARE(resident(memory.piece(0), memory.piece(kPieces)), after);
#endif
    }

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

    void the_hint_fills_ahead_of_a_burst_within_one_growth_step() {
#ifndef LW_GLIBC_HEAP
        QSKIP("glibc's heap only (not under the sanitizers' allocators)");
#else
        constexpr std::size_t kBlock = 200;
        constexpr int kBlocks = 300'000;
        constexpr quintptr kGrowthStep = 32u << 20;
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        {
            HeapGrowthHint hint;
            const PageFiller* filler = hint.filler();
            if (!filler || filler->refused())
                QSKIP("no filler here (the heap is not grown by the hint, or the kernel refuses)");
            int ahead = 0;
            for (int i = 0; i < kBlocks; ++i) {
                if (i % 1024 == 0) {
                    hint.grown();
                    // Let the filler do all that it was asked, as a free core would.
                    QDeadlineTimer deadline(10000);
                    while (filler->filled_to() < filler->asked_to() && !deadline.hasExpired())
                        QThread::usleep(100);
                    QVERIFY(!filler->refused());
                    QVERIFY(filler->filled_to() >= filler->asked_to());
                    const quintptr brk = program_break();
                    const quintptr frontier = brk - mallinfo2().keepcost;
                    // Never asked past one growth step ahead of the allocations, and nothing
                    // there touched.
                    QVERIFY2(filler->asked_to() <= frontier + kGrowthStep,
                             qPrintable(QString::number(filler->asked_to() - frontier)));
                    if (brk > frontier + kGrowthStep)
                        QCOMPARE(resident(frontier + kGrowthStep, brk), std::size_t(0));
                    // Ahead of the allocations, what it filled is resident, all but the one
                    // range where glibc noted the heap's new end (it holds a small page, and
                    // gets its huge page when the allocations come near).
                    const quintptr huge = 2u << 20;
                    int partial = 0;
                    const quintptr next = (frontier + huge) & ~(huge - 1);
                    if (next + huge <= filler->asked_to())
                        ++ahead;
                    for (quintptr at = next; at + huge <= filler->asked_to(); at += huge) {
                        if (resident(at, at + huge) != huge / page_size())
                            ++partial;
                    }
                    QVERIFY2(partial <= 1, qPrintable(QString::number(partial)));
                }
                void* p = std::malloc(kBlock);
                QVERIFY(p);
                std::memset(p, 0x5a, kBlock);
                blocks.push_back(p);
            }
            // The filler got ahead of the allocations (run first in the process, at most looks;
            // after another hint's burst fewer, where glibc grew the heap itself).
            QVERIFY2(ahead > 0, qPrintable(QString::number(ahead)));
            QVERIFY(filler->pieces_filled() > 0);
        }
        for (void* p : blocks)
            QCOMPARE(*static_cast<unsigned char*>(p), 0x5a);
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
#endif
    }
};

QTEST_GUILESS_MAIN(TstHeapGrowth)
#include "tst_heap_growth.moc"
