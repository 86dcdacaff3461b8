#include "Space.h"
#include "CrashFolder.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstring>

// Each case runs in a fresh process, so the pool starts empty; a failed
// check returns its own code, and 0 means every block was given back (the
// pool asserts at exit otherwise).
TEST_CHILD(SpaceLargestFirst) {
    void* small = SpaceAlloc(100, false);
    void* large = SpaceAlloc(4000, false);
    SpaceFree(small);
    SpaceFree(large);
    if (SpaceFreeCount() != 2) return 10;
    void* a = SpaceAlloc(50, false);
    if (a != large || SpaceBlockSize(a) != 4000) return 11;  // largest, unchanged
    void* b = SpaceAlloc(5000, false);                        // the 100 block, grown
    if (SpaceBlockSize(b) != 5000 || SpaceFreeCount() != 0) return 12;
    void* c = SpaceAlloc(10, false);                          // nothing free: a new block
    if (SpaceBlockSize(c) != 10) return 13;
    SpaceFree(a);
    SpaceFree(b);
    SpaceFree(c);
    if (SpaceFreeCount() != 3) return 14;
    return 0;
}

TEST_CHILD(SpaceLargeBlocksBypassPool) {
    void* small = SpaceAlloc(64, false);
    SpaceFree(small);
    void* big = SpaceAlloc(70000, false);
    if (big == small || SpaceBlockSize(big) != 70000 || SpaceFreeCount() != 1) return 20;
    SpaceFree(big);  // back to the heap: the pool still holds only the small block
    if (SpaceFreeCount() != 1) return 21;
    void* again = SpaceAlloc(0x10000, false);  // at the limit: served from the pool
    if (SpaceFreeCount() != 0) return 22;
    if (SpaceBlockSize(again) != 0x10000) return 23;
    SpaceFree(again);
    return 0;
}

TEST_CHILD(SpaceZeroFillOfReusedBlock) {
    uint8_t* used = static_cast<uint8_t*>(SpaceAlloc(4000, false));
    memset(used, 0xff, 4000);
    SpaceFree(used);
    uint8_t* again = static_cast<uint8_t*>(SpaceAlloc(100, true));
    if (again != used) return 30;
    for (int i = 0; i < 100; ++i)
        if (again[i]) return 31;
    if (again[100] != 0xff) return 32;  // only the requested bytes
    SpaceFree(again);
    return 0;
}

TEST_CHILD(SpaceInUseAtExit) {
    CrashFolderUse();
    SpaceAlloc(16, false);
    return 0;
}

TEST(Space, Pooling) {
    EXPECT_EQ(0u, TestRunChild("SpaceLargestFirst"));
    EXPECT_EQ(0u, TestRunChild("SpaceLargeBlocksBypassPool"));
    EXPECT_EQ(0u, TestRunChild("SpaceZeroFillOfReusedBlock"));
}

TEST(SpaceDeathTest, Misuse) {
    EXPECT_EQ(1u, TestRunChild("SpaceInUseAtExit"));
    int local;
    EXPECT_EXIT(SpaceFree(&local), testing::ExitedWithCode(1), "/Space\\.cpp\\(\\d+\\)");
    auto twice = [] {
        void* p = SpaceAlloc(8, false);
        SpaceFree(p);
        SpaceFree(p);
    };
    EXPECT_EXIT(twice(), testing::ExitedWithCode(1), "/Space\\.cpp\\(\\d+\\)");
}
