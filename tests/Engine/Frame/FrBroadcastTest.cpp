/*
 * Tests broadcasts, which reach receivers subscribed to a code: plain functions, or frames through
 * their procedures. Each receiver is held once per code and called in registration order. A
 * receiver removed during a broadcast misses its turn, and one added during it waits for the next
 * broadcast. The key map is copied in and out, and setting it is announced as code 63, a code that
 * callers may not broadcast themselves. Destroying a frame drops its subscriptions.
 */
#include "FrBroadcast.h"
#include "FrTestProcs.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The log of the plain receivers. It is separate from FrTest::s_calls, so tests that use both
// write ::s_calls for this one.
std::string s_calls;

void A(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    s_calls += "A" + std::to_string(code) + ":" + std::to_string(wparam) + "," + std::to_string(lparam) + " ";
}
void B(uint32_t code, uintptr_t, uintptr_t) { s_calls += "B" + std::to_string(code) + " "; }
// Unsubscribes B and subscribes itself to 71 while a broadcast runs.
void C(uint32_t code, uintptr_t, uintptr_t) {
    s_calls += "C" + std::to_string(code) + " ";
    FrUnregisterBroadcast(B, code);
    FrRegisterBroadcast(A, 71);
}

struct FrBroadcastTest : testing::Test {
    void SetUp() override { s_calls.clear(); }
    // Subscriptions are global, so every receiver and code pair used here is removed to keep tests
    // apart.
    void TearDown() override {
        for (uint32_t code : {63u, 70u, 71u})
            for (FrReceiver r : {A, B, C})
                FrUnregisterBroadcast(r, code);
    }
};

TEST_F(FrBroadcastTest, ReachesEachReceiverOfTheCodeInOrder) {
    FrRegisterBroadcast(B, 70);
    FrRegisterBroadcast(A, 70);
    FrRegisterBroadcast(A, 70);  // once only
    FrRegisterBroadcast(B, 71);
    FrBroadcast(70, 5, 6);
    // B registered first, so it runs first. The second registration of A added nothing.
    EXPECT_EQ("B70 A70:5,6 ", s_calls);
    s_calls.clear();
    FrUnregisterBroadcast(B, 70);
    FrBroadcast(70, 1, 2);
    // Code 72 has no receivers, so nothing is logged for it.
    FrBroadcast(72, 1, 2);
    EXPECT_EQ("A70:1,2 ", s_calls);
}

TEST_F(FrBroadcastTest, ChangesDuringABroadcast) {
    FrRegisterBroadcast(C, 70);
    FrRegisterBroadcast(B, 70);
    FrBroadcast(70, 0, 0);
    // C unsubscribes B during its own turn, and B comes after it.
    EXPECT_EQ("C70 ", s_calls);  // B left before its turn
    s_calls.clear();
    FrUnregisterBroadcast(A, 71);  // C subscribed it above
    FrRegisterBroadcast(C, 71);
    FrBroadcast(71, 0, 0);
    // A was registered during this broadcast, so it is called only on the next one.
    EXPECT_EQ("C71 ", s_calls);  // A joined during this one
    s_calls.clear();
    FrBroadcast(71, 0, 0);
    EXPECT_EQ("C71 A71:0,0 ", s_calls);
}

TEST_F(FrBroadcastTest, KeyMapIsCopiedAndAnnounced) {
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
        map[n] = 1000 + n;
    FrRegisterBroadcast(B, kFrCodeKeyMapChanged);
    FrSetKeyMap(kFrKeyMapCount, map);
    // Changing the caller's array after FrSetKeyMap does not change the stored map.
    map[3] = 0;  // a copy: the caller's array stays its own
    uint32_t out[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, out);
    EXPECT_EQ(1003u, out[3]);
    EXPECT_EQ(1116u, out[116]);
    // B hears code 63, the key-map-changed code.
    EXPECT_EQ("B63 ", s_calls);
    // Restores the identity map, which is how the key map starts.
    for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
        map[n] = n;
    FrSetKeyMap(kFrKeyMapCount, map);
}

TEST(FrBroadcastDeathTest, OwnCodesAndWrongCounts) {
    uint32_t map[kFrKeyMapCount] = {};
    // Code 63 is refused for FrBroadcast. The key map calls accept only exactly kFrKeyMapCount
    // entries: 116 and 118 both assert.
    EXPECT_EXIT(FrBroadcast(63, 0, 0), testing::ExitedWithCode(1), "FrBroadcast.cpp");
    EXPECT_EXIT(FrSetKeyMap(116, map), testing::ExitedWithCode(1), "FrBroadcast.cpp");
    EXPECT_EXIT(FrGetKeyMap(118, map), testing::ExitedWithCode(1), "FrBroadcast.cpp");
}

using FrBroadcastFrames = FrTest::FrFixture;

// Frames hear broadcasts through their top live handler, once each, in
// registration order, and frames mixed with plain receivers keep one order.
TEST_F(FrBroadcastFrames, EachSubscriberOnceInRegistrationOrder) {
    using namespace FrTest;
    HFrame p = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame q = FrCreate(0, 0, 2, Q, 0, nullptr);
    FrRegisterBroadcast(q, 70);
    FrRegisterBroadcast(p, 70);
    FrRegisterBroadcast(q, 70);  // ignored
    FrRegisterBroadcast(B, 70);
    FrRegisterBroadcast(p, 71);
    FrTest::s_calls.clear();
    s_calls.clear();
    FrBroadcast(70, 5, 6);
    // Frames are called in registration order, Q before P, and the plain receiver B is called in
    // the same broadcast.
    EXPECT_EQ("Q70 P70", Codes());
    EXPECT_EQ("B70 ", ::s_calls);
    auto calls = CallsWith(70);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(q, calls[0].frame);
    // P's call carries the broadcast's wparam and lparam.
    EXPECT_EQ(5u, calls[1].wparam);
    EXPECT_EQ(6u, calls[1].lparam);
    FrUnregisterBroadcast(B, 70);
}

TEST_F(FrBroadcastFrames, ChangesDuringABroadcast) {
    using namespace FrTest;
    HFrame p = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame q = FrCreate(0, 0, 2, Q, 0, nullptr);
    HFrame x = FrCreate(0, 0, 3, X, 0, nullptr);
    HFrame y = FrCreate(0, 0, 4, Y, 0, nullptr);
    // P drops Q's subscription and subscribes X while 70 goes round.
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == 70) {
            FrUnregisterBroadcast(q, 70);
            FrRegisterBroadcast(x, 70);
        }
    };
    // Y destroys P while 72 goes round, before P's turn.
    s_behaviour[7].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == 72)
            FrDestroy(p);
    };
    FrRegisterBroadcast(p, 70);
    FrRegisterBroadcast(q, 70);
    FrTest::s_calls.clear();
    FrBroadcast(70, 0, 0);
    // P runs first and drops Q before Q's turn. X, added during this broadcast, is not called.
    EXPECT_EQ("P70", Codes([](const Call& c) { return c.code == 70; }));
    FrTest::s_calls.clear();
    FrBroadcast(70, 0, 0);
    // Q is gone now. X, added last time, follows P, and P's repeated registration of X adds no
    // second entry.
    EXPECT_EQ("P70 X70", Codes([](const Call& c) { return c.code == 70; }));
    FrRegisterBroadcast(y, 72);
    FrRegisterBroadcast(p, 72);
    FrTest::s_calls.clear();
    FrBroadcast(72, 0, 0);
    // Y runs first and destroys P, so P's turn is skipped.
    EXPECT_EQ("Y72", Codes([](const Call& c) { return c.code == 72; }));
}

TEST_F(FrBroadcastFrames, DestroyingAFrameDropsItsSubscriptions) {
    using namespace FrTest;
    HFrame p = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame q = FrCreate(0, 0, 2, Q, 0, nullptr);
    FrRegisterBroadcast(p, 70);
    FrRegisterBroadcast(p, 71);
    FrRegisterBroadcast(q, 71);
    FrDestroy(p);
    Step();
    // A new frame may take the old handle: it has no subscription of its own.
    HFrame again = FrCreate(0, 0, 1, X, 0, nullptr);
    FrTest::s_calls.clear();
    FrBroadcast(70, 0, 0);
    FrBroadcast(71, 0, 0);
    // The new frame may reuse p's handle but has no subscriptions of its own, so 70 reaches no one
    // and 71 reaches only Q.
    EXPECT_EQ("Q71", Codes([](const Call& c) { return c.code >= 70; }));
    FrDestroy(again);
}

TEST_F(FrBroadcastFrames, FrameworkCodesReachFramesToo) {
    using namespace FrTest;
    HFrame p = FrCreate(0, 0, 1, P, 0, nullptr);
    FrRegisterBroadcast(p, kFrCodeKeyMapChanged);
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    FrTest::s_calls.clear();
    // The map is set to its current value, and the announcement is sent even so.
    FrSetKeyMap(kFrKeyMapCount, map);
    EXPECT_EQ("P63", CodesOf(p));
}

TEST(FrBroadcast, KeyMapStartsAsIdentity) {
    // Before any test here changes it: each new process starts afresh.
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
        EXPECT_EQ(n, map[n]);
}

}  // namespace
