#include "lw/core/file_log/heap_growth.h"

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define LW_HEAP_HINTS 1
#endif

namespace lw {

#ifdef LW_HEAP_HINTS
namespace {

constexpr quintptr kHugePage = 2u << 20;
/// How far ahead of its use the heap grows: the memory is advised before it is touched.
constexpr int kTopPad = 32 << 20;
/// glibc's default padding, restored afterwards.
constexpr int kDefaultTopPad = 128 << 10;

quintptr program_break() {
    return quintptr(sbrk(0));
}

} // namespace

HeapGrowthHint::HeapGrowthHint() {
    const quintptr brk = program_break();
    if (brk == quintptr(-1))
        return;
    _start = (brk + kHugePage - 1) & ~(kHugePage - 1);
    _advised_to = _start;
    _active = mallopt(M_TOP_PAD, kTopPad) == 1;
}

HeapGrowthHint::~HeapGrowthHint() {
    if (_active)
        mallopt(M_TOP_PAD, kDefaultTopPad);
}

void HeapGrowthHint::grown() {
    if (!_active)
        return;
    const quintptr end = program_break() & ~(kHugePage - 1);
    if (end <= _advised_to)
        return;
    // Only whole huge pages of the heap, which is mapped up to the break.
    if (madvise(reinterpret_cast<void*>(_advised_to), end - _advised_to, MADV_HUGEPAGE) != 0) {
        _active = false;
        return;
    }
    _advised_to = end;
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
