#pragma once

#include <QtGlobal>

namespace lw {

/// Makes a long burst of small allocations (the replay of a data file builds millions of small
/// objects) cheaper where the C library allows it: for as long as the object lives, the heap
/// grows in large steps, ahead of its use, and the memory it grows by is backed by huge pages,
/// which saves most page faults and TLB misses; the heap is not shrunk meanwhile. Call
/// `grown()` now and then (every thousand lines or so).
/// Elsewhere, and when the system refuses, it does nothing; it never changes what is allocated.
class HeapGrowthHint {
public:
    HeapGrowthHint();
    ~HeapGrowthHint();
    HeapGrowthHint(const HeapGrowthHint&) = delete;
    HeapGrowthHint& operator=(const HeapGrowthHint&) = delete;

    /// Grows the heap when little room is left at its end, and asks for huge pages on what it
    /// has grown by since the last call.
    void grown();

    /// The heap set-up of a process whose replay runs on a worker thread (the application's
    /// runs on the thread pool): one heap for every thread, the one that this hint sees and
    /// grows; otherwise glibc gives each thread a heap of its own in blocks of 64 MiB. Call it
    /// first thing in `main`, before any thread starts (glibc; a no-op elsewhere).
    static void set_up_process_heap();

private:
    quintptr _advised_to = 0;
    /// A huge page range to fill just before the allocations reach it (0: none).
    quintptr _collapse_at = 0;
    /// The break and the start of the heap's free end at the last look.
    quintptr _seen_break = 0;
    quintptr _seen_frontier = 0;
    /// What the allocations took per call at the last look (never less than half the pace
    /// before).
    quintptr _step = 0;
    /// Calls since the last look, and how many to make before the next.
    int _calls = 0;
    int _skip = 0;
    bool _active = false;
};

} // namespace lw
