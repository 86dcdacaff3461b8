/*
 * Tests event dispatch. Handlers are hooked per kind with a signed priority and run from highest
 * to lowest, with equal priorities running in hook order. A handler can set *info->stop to end the
 * dispatch, or hook and unhook handlers while a dispatch is running. Posted events queue up and
 * arrive on the next EvtRunPosted turn, and draw, shutdown and frame-counter events have built-in
 * effects on the context. The handlers record into file-level statics, which persist across tests,
 * so each test resets the ones it reads. The EvtBareContext fixture supplies context.
 */
#include "EvtTestSupport.h"
#include <gtest/gtest.h>

namespace {

std::string s_calls;
bool s_stopInB;
// Nest reaches the context through this static because handlers receive no context argument.
EvtContext* s_context;

void A(const EvtInfo*, const void*) { s_calls += "A"; }
void C(const EvtInfo*, const void*) { s_calls += "C"; }
void D(const EvtInfo*, const void*) { s_calls += "D"; }
void B(const EvtInfo* info, const void*) {
    s_calls += "B";
    if (s_stopInB)
        *info->stop = 1;
}
void Low(const EvtInfo*, const void*) { s_calls += "L"; }

using EvtDispatch = EvtBareContext;

// Sends a kind with an empty payload, with both trailing flags false.
void Send(EvtContext* context, uint32_t kind) { EvtSend(context, kind, 0, nullptr, false, false); }

TEST_F(EvtDispatch, HigherPriorityFirstThenHookOrderComparedSigned) {
    s_calls.clear();
    s_stopInB = false;
    EvtHookEvent(27, A, 0);
    EvtHookEvent(27, B, 0);
    EvtHookEvent(27, C, 1);
    // This is INT32_MIN. Because priorities are compared as signed values, L runs last.
    EvtHookEvent(27, Low, int32_t(0x80000000));  // the lowest, not a huge unsigned
    EvtHookEvent(27, D, 0x7FFFFFFF);
    Send(context, 27);
    // The order is D (0x7FFFFFFF), C (1), then A and B at 0 in hook order, and L last.
    EXPECT_EQ("DCABL", s_calls);
    // Unhooking takes the first node of that handler whatever its priority.
    EvtUnhookEvent(27, C);
    s_calls.clear();
    Send(context, 27);
    EXPECT_EQ("DABL", s_calls);
}

TEST_F(EvtDispatch, StopWordEndsTheDispatch) {
    s_calls.clear();
    s_stopInB = true;
    EvtHookEvent(30, A, 0);
    EvtHookEvent(30, B, 0);
    EvtHookEvent(30, C, 0);
    Send(context, 30);
    // B sets the stop word, so C never runs.
    EXPECT_EQ("AB", s_calls);
    // Reset here so that B does not stop dispatches in later tests.
    s_stopInB = false;
}

void UnhookNext(const EvtInfo*, const void*) {
    s_calls += "U";
    EvtUnhookEvent(30, B);
}
void HookBehind(const EvtInfo*, const void*) {
    s_calls += "H";
    EvtUnhookEvent(30, HookBehind);  // itself, so the next send adds no second C
    // C is hooked at -5, which sorts behind the running handler, so this same dispatch reaches it.
    EvtHookEvent(30, C, -5);
}
int s_depth;
void Nest(const EvtInfo* info, const void*) {
    s_calls += "N" + std::to_string(s_depth);
    // Only the first call nests, which limits the recursion to one level.
    if (s_depth++ == 0)
        EvtSend(s_context, info->kind, 0, nullptr, false, false);
}

TEST_F(EvtDispatch, HandlersChangeTheListDuringDispatch) {
    s_calls.clear();
    s_stopInB = false;
    EvtHookEvent(30, UnhookNext, 0);
    EvtHookEvent(30, B, 0);
    EvtHookEvent(30, HookBehind, 0);
    Send(context, 30);
    // B was unhooked before its turn; C, hooked behind the cursor, still runs.
    EXPECT_EQ("UHC", s_calls);
    s_calls.clear();
    Send(context, 30);
    // On the second send, B and HookBehind are gone and C remains.
    EXPECT_EQ("UC", s_calls);
}

TEST_F(EvtDispatch, NestedDispatchesKeepTheirOwnCursors) {
    s_calls.clear();
    s_depth = 0;
    s_context = context;
    EvtHookEvent(36, Nest, 1);
    EvtHookEvent(36, A, 0);
    Send(context, 36);
    // The nested send runs the whole list, then the outer one goes on at A.
    EXPECT_EQ("N0N1AA", s_calls);
}

EvtInfo s_info;
std::vector<uint8_t> s_payload;
// Copies the info and as many payload bytes as info->size, so tests can inspect them after the
// send returns.
void Record(const EvtInfo* info, const void* payload) {
    s_info = *info;
    auto* bytes = static_cast<const uint8_t*>(payload);
    s_payload.assign(bytes, bytes + info->size);
}

TEST_F(EvtDispatch, PostsOfATurnArriveNextTurnAfterOlderOnes) {
    static std::vector<uint32_t> codes;
    static EvtContext* target;
    codes.clear();
    target = context;
    // A posted payload starts with a 12-byte EvtPostHeader and is followed by head.size data
    // bytes. The post made during code 1 must arrive on the next turn, not this one.
    EvtHookEvent(35, [](const EvtInfo* info, const void* payload) {
        EvtPostHeader head;
        memcpy(&head, payload, 12);
        EXPECT_EQ(info->size, 12 + head.size);
        EXPECT_EQ(uint32_t(kEvtInfoExternal), info->flags);
        codes.push_back(head.code);
        if (head.code == 1)
            EvtPost(target, 0, 3, "x", 1);  // during the turn
    }, 1);
    context->flags |= kEvtCtxMain;  // no wake needed
    // A post returns 1 when it is accepted.
    EXPECT_EQ(1u, EvtPost(context, 0, 1, "a", 1));
    // A post with a null, zero-length payload is still accepted.
    EXPECT_EQ(1u, EvtPost(context, 0, 2, nullptr, 0));
    EvtRunPosted(context);
    EXPECT_EQ(std::vector<uint32_t>({1, 2}), codes);
    EvtRunPosted(context);
    EXPECT_EQ(std::vector<uint32_t>({1, 2, 3}), codes);
    // After the shutdown event has been queued, posts are refused.
    EXPECT_EQ(1u, EvtQueuePushDefault(&context->posted, kEvtShutdown, 0, nullptr));
    EXPECT_EQ(0u, EvtPost(context, 0, 4, "b", 1));
}

TEST_F(EvtDispatch, PlaybackContextDropsPostsWithoutTarget) {
    context->flags |= kEvtCtxPlayback | kEvtCtxMain;
    // With target 0 on a playback context, the post reports success but nothing is queued.
    EXPECT_EQ(1u, EvtPost(context, 0, 1, "a", 1));
    EXPECT_TRUE(EvtQueueIsEmpty(&context->posted));
    EXPECT_EQ(1u, EvtPost(context, 9, 1, "a", 1));
    EXPECT_FALSE(EvtQueueIsEmpty(&context->posted));
}

TEST_F(EvtDispatch, BuiltInEffectsOfDrawAndShutdown) {
    EvtHookEvent(kEvtDraw, Record, 0);
    context->frameCounters[0] = 5;
    context->waitMs = 3;
    uint32_t dt = 16;
    // The payload is 4 bytes holding 16.
    EvtSend(context, kEvtDraw, 4, &dt, true, true);
    EXPECT_EQ(uint32_t(kEvtDraw), s_info.kind);
    EXPECT_EQ(kEvtInfoReplayed | kEvtInfoExternal, s_info.flags);
    EXPECT_EQ(static_cast<void*>(context->frameCounters), s_info.extra);
    // The draw resets the first frame counter and sets waitMs to 600000 whatever its earlier
    // value, 3 here.
    EXPECT_EQ(0u, context->frameCounters[0]);
    EXPECT_EQ(600000u, context->waitMs);
    EXPECT_EQ(kEvtCtxReplayed | kEvtCtxExternal, context->flags & (kEvtCtxReplayed | kEvtCtxExternal));
    EvtSend(context, kEvtShutdown, 0, nullptr, false, false);
    // Shutdown sets the ending flag and clears the replayed and external flags.
    EXPECT_TRUE(context->flags & kEvtCtxEnding);
    EXPECT_FALSE(context->flags & (kEvtCtxReplayed | kEvtCtxExternal));
}

TEST_F(EvtDispatch, ReplayedFrameCountersThatDifferReportBothPairs) {
    EvtHookEvent(kEvtFrameMismatch, Record, 0);
    s_info = {};
    context->frameCounters[0] = 1;
    context->frameCounters[1] = 2;
    uint32_t same[2] = {1, 2};
    // Matching counters raise no mismatch, so s_info.kind stays at the 0 it was cleared to.
    EvtSend(context, kEvtFrameCounters, 8, same, true, false);
    EXPECT_EQ(0u, s_info.kind);
    uint32_t other[2] = {1, 3};
    EvtSend(context, kEvtFrameCounters, 8, other, true, false);
    EXPECT_EQ(uint32_t(kEvtFrameMismatch), s_info.kind);
    uint32_t both[4];
    // The mismatch payload holds the received pair (1, 3) and then the context's own pair (1, 2).
    ASSERT_EQ(16u, s_payload.size());
    memcpy(both, s_payload.data(), 16);
    EXPECT_EQ(1u, both[0]);
    EXPECT_EQ(3u, both[1]);
    EXPECT_EQ(1u, both[2]);
    EXPECT_EQ(2u, both[3]);
}

TEST(EvtDispatchDeathTest, Misuse) {
    // No current context, kind 39, a null handler.
    EXPECT_EXIT(EvtHookEvent(3, A, 0), testing::ExitedWithCode(1), "/EvtContext\\.cpp\\(\\d+\\)");
    // Dispatching kind 40 on a fresh table must exit from EvtDispatch.cpp.
    EXPECT_EXIT(
        {
            EvtHandlerTable table;
            EvtHandlerTableInit(&table);
            EvtDispatchHandlers(&table, 0, 40, 0, nullptr, nullptr);
        },
        testing::ExitedWithCode(1), "/EvtDispatch\\.cpp\\(\\d+\\)");
    // With a context record set in the property slots, hooking kEvtTimer must exit from
    // EvtDispatch.cpp.
    EXPECT_EXIT(
        {
            PropContext* props = PropContextCreate(kPropInteractive | kPropNoCreate);
            ExeThreadSetSlots(props);
            PropSet(kPropSlotEventContext, EvtContextRecordAlloc());
            EvtHookEvent(kEvtTimer, A, 0);
        },
        testing::ExitedWithCode(1), "/EvtDispatch\\.cpp\\(\\d+\\)");
}

}  // namespace
