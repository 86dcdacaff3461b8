/*
 * Tests an id manager that maps integer ids to pointers. Id 0 is never issued and reads as null,
 * and freed ids are reissued last freed first, before new ones. A locked variant offers the same
 * calls.
 */
#include "IdMgr.h"
#include <gtest/gtest.h>

TEST(IdMgr, ReservesZeroAndRecyclesLastFreedFirst) {
    IdMgr ids;
    IdMgrMake(&ids);
    int a, b, c, d;
    EXPECT_EQ(1u, IdMgrAdd(&ids, &a));
    EXPECT_EQ(2u, IdMgrAdd(&ids, &b));
    IdMgrRemove(&ids, 1);
    IdMgrRemove(&ids, 2);
    // 2 was freed last, so it comes back first, then 1, then the next new id, 3.
    EXPECT_EQ(2u, IdMgrAdd(&ids, &c));
    EXPECT_EQ(1u, IdMgrAdd(&ids, &d));
    EXPECT_EQ(3u, IdMgrAdd(&ids, &a));
    EXPECT_EQ(nullptr, IdMgrGet(&ids, 0));
    EXPECT_EQ(&c, IdMgrGet(&ids, 2));
    EXPECT_EQ(&d, IdMgrGet(&ids, 1));
    EXPECT_FALSE(IdMgrIsValid(&ids, 0));
    EXPECT_TRUE(IdMgrIsValid(&ids, 3));
    EXPECT_FALSE(IdMgrIsValid(&ids, 4));
    IdMgrRemove(&ids, 3);
    EXPECT_FALSE(IdMgrIsValid(&ids, 3));
    IdMgrDestroy(&ids);
}

TEST(IdMgr, LockedVariant) {
    IdMgrLocked ids;
    IdMgrLockedMake(&ids);
    int a;
    uint32_t id = IdMgrLockedAdd(&ids, &a);
    EXPECT_EQ(1u, id);
    EXPECT_EQ(&a, IdMgrLockedGet(&ids, id));
    EXPECT_TRUE(IdMgrLockedIsValid(&ids, id));
    IdMgrLockedRemove(&ids, id);
    EXPECT_FALSE(IdMgrLockedIsValid(&ids, id));
    IdMgrLockedDestroy(&ids);
}

// Each of these fails an assertion in IdMgr.h and exits with code 1: getting a freed id, getting
// one never issued, freeing twice, and adding a null pointer.
TEST(IdMgrDeathTest, Misuse) {
    auto getRemoved = [] {
        IdMgr ids;
        IdMgrMake(&ids);
        int a;
        IdMgrRemove(&ids, IdMgrAdd(&ids, &a));
        IdMgrGet(&ids, 1);
    };
    EXPECT_EXIT(getRemoved(), testing::ExitedWithCode(1), "IdMgr.h");
    auto outOfRange = [] {
        IdMgr ids;
        IdMgrMake(&ids);
        IdMgrGet(&ids, 1);
    };
    EXPECT_EXIT(outOfRange(), testing::ExitedWithCode(1), "IdMgr.h");
    auto removeTwice = [] {
        IdMgr ids;
        IdMgrMake(&ids);
        int a;
        IdMgrRemove(&ids, IdMgrAdd(&ids, &a));
        IdMgrRemove(&ids, 1);
    };
    EXPECT_EXIT(removeTwice(), testing::ExitedWithCode(1), "IdMgr.h");
    auto addNull = [] {
        IdMgr ids;
        IdMgrMake(&ids);
        IdMgrAdd(&ids, nullptr);
    };
    EXPECT_EXIT(addNull(), testing::ExitedWithCode(1), "IdMgr.h");
}
