/*
 * Tests ICHeapGrowth, a scoped object that is given the expected size of a parse and, as the tests
 * expect, grows the main heap ahead for large sizes only. The detailed test runs only with glibc
 * on Linux without AddressSanitizer, where the main heap grows by moving the program break. It
 * watches the break through sbrk(0) and reads the kernel's mapping flags from /proc/self/smaps,
 * first while the object lives and then after it is destroyed.
 */
#include "ICHeapGrowth.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <unistd.h>
// Under AddressSanitizer malloc is replaced, so the break would not reflect allocations.
#define KOVELA_MAIN_HEAP_IS_BRK 1
#endif

namespace {

#ifdef KOVELA_MAIN_HEAP_IS_BRK
char *heapTop()
{
    // sbrk(0) returns the current break without moving it.
    return static_cast<char *>(sbrk(0));
}

// The flags the kernel shows for the mapping that holds `address`.
QByteArray mappingFlags(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        // Mapping headers look like "start-end perms offset dev:inode …". A colon after the first
        // space tells them apart from the field lines.
        if (dash > 0 && space > dash && line.indexOf(':') > space) {
            const auto from = line.first(dash).toULongLong(nullptr, 16);
            const auto to = line.sliced(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            // inside stays set until the next header, so the VmFlags line of the mapping that
            // contains the address is the one returned.
            inside = at >= from && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line;
        }
    }
    return {};
}
#endif

} // namespace

class TestICHeapGrowth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growsOnlyForLargeParses();
    void growsAheadInHugePagesAndGivesBackTheRest();
};

void TestICHeapGrowth::growsOnlyForLargeParses()
{
    // A 1 MiB parse is too small to trigger growth.
    const ICHeapGrowth small(1 << 20);
    QVERIFY(!small.isGrown());
}

void TestICHeapGrowth::growsAheadInHugePagesAndGivesBackTheRest()
{
#ifndef KOVELA_MAIN_HEAP_IS_BRK
    QSKIP("Only glibc's own heap on Linux grows ahead.");
#else
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        QSKIP("This kernel has no transparent huge pages.");
    constexpr qsizetype growth = qsizetype(64) << 20;
    char *const before = heapTop();
    {
        const ICHeapGrowth grown(growth);
        QVERIFY(grown.isGrown());
        // At least three quarters of the 64 MiB must have been added to the break.
        QVERIFY(heapTop() - before >= growth * 3 / 4);
        // What the parse allocates next comes from the grown range, marked for huge pages: 16 MB more
        // leave the heap where it is.
        char *const grownTop = heapTop();
        std::vector<void *> blocks(512);
        for (void *&block : blocks)
            block = std::malloc(32 * 1024);
        // 512 blocks of 32 KiB make 16 MiB, all of which must be served without moving the break.
        QVERIFY(heapTop() == grownTop);
        QVERIFY(blocks.back() >= before && blocks.back() < grownTop);
        // The "hg" flag marks a range advised for huge pages.
        QVERIFY2(mappingFlags(blocks.back()).contains(" hg"), mappingFlags(blocks.back()).constData());
        for (void *block : blocks)
            std::free(block);
    }
    // Once the parse is over, the heap grows step by step again.
    char *const top = heapTop();
    std::vector<void *> blocks;
    // Allocation stops once the break moves, or after 8192 blocks (256 MiB).
    while (heapTop() == top && blocks.size() < 8192)
        blocks.push_back(std::malloc(32 * 1024));
    // After destruction the break moves again within less than a quarter of the growth, so the
    // grown range was given back.
    QVERIFY(heapTop() > top && heapTop() - top < growth / 4);
    for (void *block : blocks)
        std::free(block);
#endif
}

QTEST_GUILESS_MAIN(TestICHeapGrowth)
#include "tst_icheapgrowth.moc"
