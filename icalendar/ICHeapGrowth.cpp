#include "ICHeapGrowth.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define KOVELA_GROWS_HEAP 1
#endif

namespace {

#ifdef KOVELA_GROWS_HEAP
constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;

// Marks the whole huge pages inside [begin, end) for transparent huge pages; false when there are none
// or the kernel refuses.
bool adviseWholeHugePages(std::uintptr_t begin, std::uintptr_t end)
{
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = end & ~(hugePage - 1);
    return last > first && madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE) == 0;
}

// Smaller parses touch too few pages for this to be worth a system call.
constexpr qsizetype smallestGrowth = qsizetype(8) << 20;
// The allocator's padding is an int.
constexpr qsizetype largestGrowth = qsizetype(1) << 30;
// Requests that make the heap grow: under the size from which the allocator maps a block of its own,
// and few, since each one's header is a first touch.
constexpr std::size_t probeSize = 64 * 1024;
constexpr int mostProbes = 64;
// glibc's default padding of the heap, put back once the parse is over: the allocator cannot be asked
// for its current value, and nothing else in this program changes it.
constexpr int defaultTopPad = 128 * 1024;
#endif

} // namespace

ICHeapGrowth::ICHeapGrowth([[maybe_unused]] qsizetype bytes)
{
#ifdef KOVELA_GROWS_HEAP
    if (bytes < smallestGrowth)
        return;
    void *const before = sbrk(0);
    if (before == reinterpret_cast<void *>(-1))
        return;
    // With this padding, the next time the heap grows it grows by about `bytes` at once; the padding
    // also stays free at the top when memory is given back, so the grown range is kept while the parse
    // lasts.
    if (mallopt(M_TOP_PAD, int(std::min(bytes, largestGrowth))) != 1)
        return;
    m_padded = true;
    void *probes[mostProbes];
    int count = 0;
    void *after = before;
    // The heap grows once its free top is used up; in another thread's arena, or under another
    // allocator, it never moves and the probes are simply given back.
    while (after == before && count < mostProbes) {
        probes[count] = std::malloc(probeSize);
        if (!probes[count])
            break;
        ++count;
        after = sbrk(0);
    }
    for (int i = count - 1; i >= 0; --i)
        std::free(probes[i]);
    if (after == before) {
        mallopt(M_TOP_PAD, defaultTopPad);
        m_padded = false;
        return;
    }
    // Freeing the probes may have given a few pages back: the range is the heap as it stands now.
    m_grown = adviseWholeHugePages(reinterpret_cast<std::uintptr_t>(before), reinterpret_cast<std::uintptr_t>(sbrk(0)));
#endif
}

ICHeapGrowth::~ICHeapGrowth()
{
#ifdef KOVELA_GROWS_HEAP
    // What the parse did not use is given back the next time a large block is freed.
    if (m_padded)
        mallopt(M_TOP_PAD, defaultTopPad);
#endif
}

void ICHeapGrowth::adviseHugePages([[maybe_unused]] void *start, [[maybe_unused]] std::size_t size)
{
#ifdef KOVELA_GROWS_HEAP
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    adviseWholeHugePages(begin, begin + size);
#endif
}
