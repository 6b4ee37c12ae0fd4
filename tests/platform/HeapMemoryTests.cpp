// Giving the heap's free memory back: pages freed between blocks still in use stay resident
// (free() can only shrink the heap from its top) until ReturnFreeHeapMemory hands them back.
#include "platform/HeapMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

long ResidentKiB() {
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(HeapMemory, FreedPagesBetweenLiveBlocksGoBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in its own quarantine";
#else
    // 64 MiB in 64 KiB blocks like the GL driver's scene blocks (below glibc's mmap
    // threshold, so they come from the heap); every other one is freed. The freed ones lie
    // between blocks still in use, so free() cannot give them back from the top of the heap.
    constexpr int Blocks = 1024, BlockBytes = 65552;
    std::vector<void*> blocks;
    for (int i = 0; i < Blocks; ++i) {
        blocks.push_back(std::malloc(BlockBytes));
        std::memset(blocks.back(), 1, BlockBytes);
    }
    for (int i = 0; i < Blocks; i += 2)
        std::free(blocks[size_t(i)]);
    const long kept = ResidentKiB();
    ReturnFreeHeapMemory();
    const long returned = ResidentKiB();
    for (int i = 1; i < Blocks; i += 2)
        std::free(blocks[size_t(i)]);
    // 32 MiB were freed; each freed block's whole pages (15 of its 16) can go back.
    EXPECT_GT(kept - returned, 24 * 1024) << "resident " << kept << " KiB before, " << returned << " after";
#endif
}

} // namespace
