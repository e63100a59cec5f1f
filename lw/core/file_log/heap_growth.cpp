#include "lw/core/file_log/heap_growth.h"

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#define LW_HEAP_HINTS 1
#endif

namespace lw {

#ifdef LW_HEAP_HINTS
namespace {

constexpr quintptr kHugePage = 2u << 20;
/// How far the heap grows at a time.
constexpr int kTopPad = 32 << 20;
/// The heap is not shrunk while the hint lives: memory handed back is memory faulted again.
constexpr int kTrimThreshold = 1 << 30;
/// Below this much room at the end of the heap the hint grows it itself, well before the
/// allocations reach the end (a thousand lines take about half a megabyte).
constexpr quintptr kLowWater = 8u << 20;
/// The least that one call is assumed to allocate, however little was seen.
constexpr quintptr kLeastStep = 64u << 10;
/// glibc's defaults, restored afterwards.
constexpr int kDefaultTopPad = 128 << 10;
constexpr int kDefaultMmapThreshold = 128 << 10;
constexpr int kDefaultTrimThreshold = 128 << 10;
#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;
#endif

quintptr program_break() {
    return quintptr(sbrk(0));
}

quintptr down_to_huge_page(quintptr address) {
    return address & ~(kHugePage - 1);
}

} // namespace

HeapGrowthHint::HeapGrowthHint() {
    const quintptr brk = program_break();
    if (brk == quintptr(-1))
        return;
    _advised_to = down_to_huge_page(brk + kHugePage - 1);
    _active = mallopt(M_TOP_PAD, kTopPad) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    if (_active)
        grown();
}

HeapGrowthHint::~HeapGrowthHint() {
    if (!_active)
        return;
    mallopt(M_TOP_PAD, kDefaultTopPad);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
}

void HeapGrowthHint::grown() {
    if (!_active)
        return;
    // Looking at the heap walks its free lists, so it is done only as often as the
    // allocations seen so far say it is needed, and whenever the heap grew.
    const quintptr before = program_break();
    ++_calls;
    if (before == _seen_break && _calls < _skip)
        return;
    const quintptr room = mallinfo2().keepcost;
    const quintptr frontier = before - room;
    // The pace: what the last calls took, never less than half the pace before.
    if (_seen_frontier != 0 && frontier >= _seen_frontier)
        _step = std::max((frontier - _seen_frontier) / quintptr(_calls), _step / 2);
    // The huge page range that holds the one page noted below gets its huge page just before
    // the allocations reach it; a kernel that cannot leaves it in small pages.
    if (_collapse_at != 0 && frontier + kHugePage / 2 >= _collapse_at) {
        madvise(reinterpret_cast<void*>(_collapse_at), kHugePage, MADV_COLLAPSE);
        _collapse_at = 0;
    }
    // When glibc grows the heap itself, it touches the new memory before anyone can advise
    // it, and a huge page range holding one small page never gets a huge page. So the heap is
    // grown here while the allocations are still far from its end: one block just larger
    // than the room left makes glibc grow it by the padding (the block must come from the
    // heap, not from a mapping of its own), and freeing the block gives the room back
    // untouched, all but the page under the block's end, where glibc notes the rest.
    void* block = nullptr;
    if (room < kLowWater) {
        mallopt(M_MMAP_THRESHOLD, int(kLowWater));
        block = std::malloc(room);
        mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    }
    const quintptr after = program_break();
    const quintptr end = down_to_huge_page(after);
    bool advised = true;
    if (end > _advised_to) {
        // Only whole huge pages of the heap, which is mapped up to the break.
        advised = madvise(reinterpret_cast<void*>(_advised_to), end - _advised_to,
                          MADV_HUGEPAGE) == 0;
        if (advised)
            _advised_to = end;
    }
    std::free(block);
    if (!advised) {
        _active = false;
        return;
    }
    if (block && after != before) {
        const quintptr noted = down_to_huge_page(before + 32);
        if (noted + kHugePage <= _advised_to && _collapse_at == 0)
            _collapse_at = noted;
    }
    // The next look: when the room left should be half the low mark, or the allocations
    // near the range to fill, at half again the pace of the last calls.
    quintptr distance = after - frontier > kLowWater / 2 ? after - frontier - kLowWater / 2 : 0;
    if (_collapse_at != 0)
        distance = std::min(distance, _collapse_at > frontier + kHugePage / 2
                                          ? _collapse_at - frontier - kHugePage / 2
                                          : 0);
    const quintptr pace = std::max(_step, kLeastStep) * 3 / 2;
    _skip = _step == 0 ? 1 : int(std::clamp<quintptr>(distance / pace, 1, 64));
    _calls = 0;
    _seen_break = after;
    _seen_frontier = frontier;
}

void HeapGrowthHint::set_up_process_heap() {
    mallopt(M_ARENA_MAX, 1);
}

#else

HeapGrowthHint::HeapGrowthHint() = default;
HeapGrowthHint::~HeapGrowthHint() = default;
void HeapGrowthHint::grown() {}
void HeapGrowthHint::set_up_process_heap() {}

#endif

} // namespace lw
