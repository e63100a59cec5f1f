#pragma once

#include <QtGlobal>

namespace lw {

/// Makes a long burst of small allocations (the replay of a data file builds millions of small
/// objects) cheaper where the C library allows it: for as long as the object lives, the heap
/// grows in large steps and the memory it grows by is backed by huge pages, which saves most
/// page faults and TLB misses. Call `grown()` now and then (every thousand lines or so).
/// Elsewhere, and when the system refuses, it does nothing; it never changes what is allocated.
class HeapGrowthHint {
public:
    HeapGrowthHint();
    ~HeapGrowthHint();
    HeapGrowthHint(const HeapGrowthHint&) = delete;
    HeapGrowthHint& operator=(const HeapGrowthHint&) = delete;

    /// Asks for huge pages on what the heap has grown by since the last call.
    void grown();

    /// The heap set-up of a process whose replay runs on a worker thread (the application's
    /// runs on the thread pool): one heap for every thread, the one that this hint sees and
    /// grows; otherwise glibc gives each thread a heap of its own in blocks of 64 MiB. Call it
    /// first thing in `main`, before any thread starts (glibc; a no-op elsewhere).
    static void set_up_process_heap();

private:
    quintptr _start = 0;
    quintptr _advised_to = 0;
    bool _active = false;
};

} // namespace lw
