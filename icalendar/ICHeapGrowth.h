#pragma once

#include <QtGlobal>

#include <cstddef>

// A large parse keeps tens or hundreds of megabytes, and fresh memory is paid for page by page on its
// first touch: on a virtual machine one 4 KiB page fault costs more than reading the bytes that fill
// the page. While one of these lives, the allocator's heap grows ahead by about what the parse will
// keep, in one step marked for transparent huge pages, so its first touches fault once per 2 MiB.
// Pages that are never touched are never resident. Only glibc's main heap on Linux is grown this way;
// elsewhere (another thread's arena, another allocator) nothing changes.
class ICHeapGrowth
{
public:
    explicit ICHeapGrowth(qsizetype bytes);
    ~ICHeapGrowth();
    ICHeapGrowth(const ICHeapGrowth &) = delete;
    ICHeapGrowth &operator=(const ICHeapGrowth &) = delete;

    // Whether the heap grew ahead.
    bool isGrown() const { return m_grown; }

    // Marks the whole huge pages inside a block of memory for transparent huge pages: a large block
    // that is filled from its start (a long list) then faults once per 2 MiB.
    static void adviseHugePages(void *start, std::size_t size);

private:
    bool m_padded = false;
    bool m_grown = false;
};
