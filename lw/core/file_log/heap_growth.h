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

private:
    quintptr _start = 0;
    quintptr _advised_to = 0;
    bool _active = false;
};

} // namespace lw
