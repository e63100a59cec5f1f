#pragma once

#include <QtGlobal>

#include <memory>

namespace lw {

/// Faults in the pages of a range of memory on a thread of its own, ahead of the thread that is
/// about to write there, so that the kernel clears fresh pages on another core
/// (`MADV_POPULATE_WRITE`, Linux 5.14 and later; where the kernel refuses, it fills nothing).
/// Filling only faults pages in: what the memory holds never changes. The thread never
/// allocates (it shares the heap that it fills ahead of), and it is joined by the destructor,
/// which waits for at most the one piece of `kPiece` bytes being filled.
class PageFiller {
public:
    /// What the thread fills at a time, between two looks at what it is asked.
    static constexpr quintptr kPiece = 2u << 20;

    PageFiller();
    ~PageFiller();
    PageFiller(const PageFiller&) = delete;
    PageFiller& operator=(const PageFiller&) = delete;

    /// Asks for [from, to) to be filled, from its start up: what lies below `from` and is not
    /// filled yet is skipped, as is what was already asked for below the end asked for before.
    /// Neither end ever moves back. Returns at once; the range must stay mapped until the
    /// filler is destroyed (filling what is not mapped fails quietly).
    void fill(quintptr from, quintptr to);

    /// Where filling has got to: everything asked for below it is filled or skipped.
    quintptr filled_to() const;
    /// The end asked for so far.
    quintptr asked_to() const;

    /// Whether the kernel refused to fill (too old, or not Linux): the thread has stopped.
    bool refused() const;

    /// How many pieces the thread filled.
    quint64 pieces_filled() const;

    struct State;

private:
    std::unique_ptr<State> _state;
    bool _started = false;
};

/// Makes a long burst of small allocations (the replay of a data file builds millions of small
/// objects) cheaper where the C library allows it: for as long as the object lives, the heap
/// grows in large steps, ahead of its use, and the memory it grows by is backed by huge pages,
/// which saves most page faults and TLB misses; the heap is not shrunk meanwhile. Where the
/// process may run on more than one core, a `PageFiller` of its own faults that memory in on
/// another core, at most `kFillAhead` ahead of the allocations, so that they meet memory
/// already cleared; where they catch up with it, they fault as they would without it, never
/// waiting for it. Call `grown()` now and then (every thousand lines or so).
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

    /// How far ahead of the allocations (estimated between two looks at the heap) the filler
    /// is asked to fill at most: never past the heap's advised end, so memory grows by at most
    /// this much more than without it. The distance is an eighth of what the allocations have
    /// taken since the hint was made, at least 4 MiB: a small file's replay, which ends soon,
    /// does not fault in memory it will never use.
    static constexpr quintptr kFillAhead = 16u << 20;

    /// The hint's filler, while it has one (for the tests).
    const PageFiller* filler() const { return _filler.get(); }

private:
    /// Where the allocations should have got to by now, from the last look and the pace.
    quintptr _estimated_frontier() const;
    /// Asks the filler for what lies ahead of the allocations.
    void _fill_ahead();

    std::unique_ptr<PageFiller> _filler;
    /// The filler never goes below this (above the range noted to be collapsed).
    quintptr _fill_from = 0;
    /// The heap's end when the hint was made.
    quintptr _start = 0;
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
