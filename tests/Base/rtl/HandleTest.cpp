#include "Handle.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {
int g_destroyed;
int g_closed;
int g_duplicated;
HHandle g_dupOld, g_dupNew;

class CThing : public CRefObject {
public:
    explicit CThing(int32_t refs) : CRefObject(refs) {}
    ~CThing() override { ++g_destroyed; }
};

void OnClose(HHandle) { ++g_closed; }
void OnDuplicate(HHandle oldHandle, HHandle newHandle) {
    ++g_duplicated;
    g_dupOld = oldHandle;
    g_dupNew = newHandle;
}

constexpr uint32_t kFile = HandleKey('f', 'i', 'l', 'e');

struct Handles : testing::Test {
    void SetUp() override {
        g_destroyed = g_closed = g_duplicated = 0;
        ASSERT_EQ(0u, HandleLiveCount());
    }
};
}  // namespace

TEST_F(Handles, ReferencesAndDestruction) {
    EXPECT_EQ(0x66696c65u, kFile);
    CThing* thing = new CThing(1);  // its maker holds one reference
    HHandle h = HandleCreate(thing, "HFile", kFile, OnClose, OnDuplicate);
    EXPECT_EQ(2, thing->RefCount());
    EXPECT_EQ(thing, HandleGetObject(h, kFile));
    EXPECT_STREQ("HFile", HandleGetTypeName(h));
    EXPECT_EQ(nullptr, HandleGetObject(nullptr, kFile));

    HHandle d = HandleDuplicate(h);
    EXPECT_NE(h, d);
    EXPECT_EQ(3, thing->RefCount());
    EXPECT_EQ(1, g_duplicated);
    EXPECT_EQ(h, g_dupOld);
    EXPECT_EQ(d, g_dupNew);
    EXPECT_EQ(thing, HandleGetObject(d, kFile));

    HandleClose(h);
    HandleClose(d);
    EXPECT_EQ(2, g_closed);
    EXPECT_EQ(0, g_destroyed);  // the maker's reference remains
    EXPECT_EQ(1, thing->RefCount());
    thing->Release();
    EXPECT_EQ(1, g_destroyed);
    HandleCloseIfSet(nullptr);
}

TEST_F(Handles, LastCloseDestroysAndUncheckedKey) {
    CThing* thing = new CThing(0);
    HHandle h = HandleCreate(thing, "HRiff", 0, nullptr, nullptr);
    // A record without a key accepts any key, 0 included.
    EXPECT_EQ(thing, HandleGetObject(h, kFile));
    EXPECT_EQ(thing, HandleGetObject(h, 0));
    HandleClose(h);
    EXPECT_EQ(1, g_destroyed);
}

TEST_F(Handles, BlocksFreedWhenAllClosedAndRecordsRecycledLate) {
    CThing* thing = new CThing(1);
    HHandle first = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
    EXPECT_EQ(1u, HandleBlockCount());
    HHandle keep = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
    HandleClose(first);
    // A stale handle reads as closed for as long as possible.
    std::set<HHandle> seen;
    HHandle made[256];
    for (int i = 0; i < 254; ++i) {
        made[i] = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
        EXPECT_NE(first, made[i]);
        seen.insert(made[i]);
    }
    EXPECT_EQ(255u, HandleLiveCount());
    EXPECT_EQ(1u, HandleBlockCount());
    // The source list is dry: the lists swap and the closed record returns.
    made[254] = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
    EXPECT_EQ(first, made[254]);
    made[255] = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
    EXPECT_EQ(2u, HandleBlockCount());
    for (HHandle h : made)
        HandleClose(h);
    EXPECT_EQ(2u, HandleBlockCount());
    HandleClose(keep);
    EXPECT_EQ(0u, HandleLiveCount());
    EXPECT_EQ(0u, HandleBlockCount());
    HHandle again = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
    EXPECT_EQ(1u, HandleBlockCount());
    HandleClose(again);
    thing->Release();
    EXPECT_EQ(1, g_destroyed);
}

// Handles to one object made, duplicated and closed on several threads at
// once: every reference comes back and the pool ends empty.
TEST_F(Handles, ConcurrentCreateAndClose) {
    CThing* thing = new CThing(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([thing] {
            for (int i = 0; i < 5000; ++i) {
                HHandle h = HandleCreate(thing, "HFile", kFile, nullptr, nullptr);
                HHandle d = HandleDuplicate(h);
                HandleClose(h);
                HandleClose(d);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, thing->RefCount());
    EXPECT_EQ(0u, HandleLiveCount());
    EXPECT_EQ(0u, HandleBlockCount());
    thing->Release();
    EXPECT_EQ(1, g_destroyed);
}

// At exit with a handle still open, its block is unlinked but not freed:
// no reference is dropped, nothing is destroyed and no callback runs.
TEST_CHILD(HandleOpenAtExit) {
    struct CLoud : CRefObject {
        ~CLoud() override { _exit(7); }
    };
    HandleCreate(new CLoud, "HFile", kFile, [](HHandle) { _exit(8); }, nullptr);
    return 5;
}

TEST(Handle, OpenHandlesSurviveExit) {
    EXPECT_EQ(5u, TestRunChild("HandleOpenAtExit"));
}

TEST(HandleDeathTest, Misuse) {
    EXPECT_EXIT(HandleCreate(nullptr, "HFile", kFile, nullptr, nullptr), testing::ExitedWithCode(1), "Handle.h");
    auto keyZeroOnKeyedRecord = [] {
        HHandle h = HandleCreate(new CThing(0), "HFile", kFile, nullptr, nullptr);
        HandleGetObject(h, 0);
    };
    EXPECT_EXIT(keyZeroOnKeyedRecord(), testing::ExitedWithCode(1),
                "accessKey \\(0x0\\) != rec->accessKey \\(0x66696c65\\),  recObject \\(0x");
    auto wrongKey = [] {
        HHandle h = HandleCreate(new CThing(0), "HFile", kFile, nullptr, nullptr);
        HandleGetObject(h, HandleKey('r', 'i', 'f', 'f'));
    };
    EXPECT_EXIT(wrongKey(), testing::ExitedWithCode(1), "accessKey \\(0x72696666\\)");
    auto useClosed = [] {
        CThing* t = new CThing(1);
        HHandle h = HandleCreate(t, "HFile", kFile, nullptr, nullptr);
        HHandle k = HandleCreate(t, "HFile", kFile, nullptr, nullptr);
        HandleClose(h);
        HandleGetObject(h, kFile);
        HandleClose(k);
    };
    EXPECT_EXIT(useClosed(), testing::ExitedWithCode(1), "Handle.h");
    auto underflow = [] {
        // A maker that starts the count below zero: the handle's own
        // reference brings it to 0, so closing it finds nothing to drop.
        HHandle h = HandleCreate(new CThing(-1), "HFile", kFile, nullptr, nullptr);
        HandleClose(h);
    };
    EXPECT_EXIT(underflow(), testing::ExitedWithCode(1), "Handle.h");
}
