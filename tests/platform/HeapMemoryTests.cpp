// Giving the heap's free memory back: pages freed below a block still in use stay resident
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

TEST(HeapMemory, FreedPagesUnderALiveBlockGoBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in its own quarantine";
#else
    // 64 MiB in 64 KiB blocks like the GL driver's scene blocks (below glibc's mmap
    // threshold, so they come from the heap), then one block above them that stays.
    constexpr int Blocks = 1024, BlockBytes = 65552;
    std::vector<void*> blocks;
    for (int i = 0; i < Blocks; ++i) {
        blocks.push_back(std::malloc(BlockBytes));
        std::memset(blocks.back(), 1, BlockBytes);
    }
    void* pin = std::malloc(BlockBytes);
    std::memset(pin, 1, BlockBytes);
    for (void* block : blocks)
        std::free(block);
    const long kept = ResidentKiB();
    ReturnFreeHeapMemory();
    const long returned = ResidentKiB();
    std::free(pin);
    EXPECT_GT(kept - returned, 48 * 1024) << "resident " << kept << " KiB before, " << returned << " after";
#endif
}

} // namespace
