#include "lw/core/file_log/heap_growth.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#define LW_HEAP_HINTS 1
#endif

namespace lw {

#if defined(Q_OS_LINUX) && !defined(MADV_POPULATE_WRITE)
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it
#endif

struct PageFiller::State {
    std::mutex mutex;
    std::condition_variable wake;
    /// Where filling goes on, and the end asked for.
    quintptr next = 0;
    quintptr target = 0;
    quint64 pieces = 0;
    bool stop = false;
    bool refused = true;
#ifdef Q_OS_LINUX
    quintptr page = 4096;
    pthread_t thread{};

    void run() {
        pthread_setname_np(pthread_self(), "heap filler");
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            if (next >= target) {
                wake.wait(lock);
                continue;
            }
            // One piece at a time, unlocked: the thread that asks is never kept waiting.
            const quintptr from = next;
            const quintptr to = std::min(target, (from & ~(kPiece - 1)) + kPiece);
            lock.unlock();
            const int done = madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
            const int error = done == 0 ? 0 : errno;
            lock.lock();
            // A kernel without the advice refuses it; a range no longer mapped, or memory
            // short, only leaves the piece to be faulted where it is used.
            if (error == EINVAL) {
                refused = true;
                return;
            }
            if (done == 0)
                ++pieces;
            next = std::max(next, to);
        }
    }

    static void* start(void* state) {
        static_cast<State*>(state)->run();
        return nullptr;
    }
#endif
};

PageFiller::PageFiller() : _state(std::make_unique<State>()) {
#ifdef Q_OS_LINUX
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0)
        _state->page = quintptr(page);
    // The thread must never touch the heap: it is started directly (std::thread would free
    // its start record on it) with every signal blocked (no handler runs on it).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    _started = pthread_create(&_state->thread, nullptr, &State::start, _state.get()) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    _state->refused = !_started;
#endif
}

PageFiller::~PageFiller() {
#ifdef Q_OS_LINUX
    if (!_started)
        return;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->stop = true;
    }
    _state->wake.notify_one();
    pthread_join(_state->thread, nullptr);
#endif
}

void PageFiller::fill(quintptr from, quintptr to) {
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        if (_state->refused)
            return;
#ifdef Q_OS_LINUX
        // Whole pages only: a page is filled as a whole anyway.
        from = (from + _state->page - 1) & ~(_state->page - 1);
        to &= ~(_state->page - 1);
#endif
        _state->next = std::max(_state->next, from);
        _state->target = std::max(_state->target, to);
        more = _state->next < _state->target;
    }
    if (more)
        _state->wake.notify_one();
}

quintptr PageFiller::filled_to() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->next;
}

quintptr PageFiller::asked_to() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->target;
}

bool PageFiller::refused() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->refused;
}

quint64 PageFiller::pieces_filled() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->pieces;
}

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
    _fill_from = _advised_to;
    _start = brk;
    _active = mallopt(M_TOP_PAD, kTopPad) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    if (!_active)
        return;
    // On one core the filler would only take turns with the allocations it runs ahead of.
    if (QThread::idealThreadCount() > 1) {
        try {
            _filler = std::make_unique<PageFiller>();
        } catch (const std::bad_alloc&) {
            // Without a filler, the allocations fault the memory in themselves.
        }
    }
    grown();
}

HeapGrowthHint::~HeapGrowthHint() {
    // The filler stops before the heap may shrink under it.
    _filler.reset();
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
    if (before == _seen_break && _calls < _skip) {
        _fill_ahead();
        return;
    }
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
        advised =
            madvise(reinterpret_cast<void*>(_advised_to), end - _advised_to, MADV_HUGEPAGE) == 0;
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
        if (noted + kHugePage <= _advised_to && _collapse_at == 0) {
            _collapse_at = noted;
            // That range is not filled: it holds a small page already, and a range filled
            // in small pages never gets its huge page.
            _fill_from = std::max(_fill_from, noted + kHugePage);
        }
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
    _fill_ahead();
}

quintptr HeapGrowthHint::_estimated_frontier() const {
    // Never further than the filler's bound allows from the frontier last seen, so that what it
    // fills lies at most one growth step ahead of the allocations, however they slow down.
    const quintptr advance = std::min(_step * quintptr(_calls), quintptr(kTopPad) - kFillAhead);
    return _seen_frontier + advance;
}

void HeapGrowthHint::_fill_ahead() {
    if (!_filler)
        return;
    const quintptr frontier = _estimated_frontier();
    // The huge page the allocations are in is theirs already; the filler starts past it, and
    // jumps ahead whenever the allocations have caught up with it, which then fault as they
    // would without it.
    const quintptr from = std::max(_fill_from, down_to_huge_page(frontier) + kHugePage);
    const quintptr taken = frontier > _start ? frontier - _start : 0;
    const quintptr distance = std::clamp(taken / 8, 2 * kHugePage, kFillAhead);
    const quintptr to = std::min(_advised_to, down_to_huge_page(frontier) + distance);
    if (to > from)
        _filler->fill(from, to);
}

void HeapGrowthHint::set_up_process_heap() {
    mallopt(M_ARENA_MAX, 1);
}

#else

HeapGrowthHint::HeapGrowthHint() = default;
HeapGrowthHint::~HeapGrowthHint() = default;
void HeapGrowthHint::grown() {}
quintptr HeapGrowthHint::_estimated_frontier() const {
    return 0;
}
void HeapGrowthHint::_fill_ahead() {}
void HeapGrowthHint::set_up_process_heap() {}

#endif

} // namespace lw
