/*
 * Checks how a frame's chain of handler procedures delivers messages. FrCreate walks from the
 * named procedure down through the bases that each procedure's behaviour names, FrDefProc passes a
 * message one entry lower, and FrAddHandler, FrSetHandler, FrRemoveHandler and FrSetHandlerFlags
 * edit the chain. Each test sets per-procedure behaviour in s_behaviour (answers, pass-on, hooks,
 * bases) and then reads back the calls logged in s_calls, mostly through Codes(), which joins each
 * procedure letter with its message code. Entries are indexed from the bottom of the chain, so the
 * procedure given to FrCreate sits on top and hears first.
 */
#include "FrCodes.h"
#include "FrTestProcs.h"

namespace {

using namespace FrTest;
using FrMsg = FrFixture;
using FrMsgDeathTest = FrFixture;

// P names B, B names C.
HFrame CreateChainOfThree() {
    // Slot 0 is P's behaviour and slot 1 is B's, so the chain reads P, B, C from the top, with C
    // at index 0.
    s_behaviour[0].base = B;
    s_behaviour[1].base = C;
    return FrCreate(0, 0, 0, P, 0, nullptr);
}

TEST_F(FrMsg, BasesGoBelowTheProcedureThatNamedThem) {
    HFrame frame = CreateChainOfThree();
    // Codes 5 and 4 go down the chain as each base is found, then code 9 comes back up from C to
    // P. The filter drops the notify and created codes so that only this order is compared.
    EXPECT_EQ("P5 P4 B5 B4 C5 C4 C9 B9 P9", Codes([](const Call& c) { return c.code != kFrCodeOwnNotify.code && c.code != kFrCodeCreated.code; }));
    auto creates = CallsWith(kFrCodeCreate.code);
    ASSERT_EQ(3u, creates.size());
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Indices count from the bottom: C's create has index 0, B's has 1 and P's has 2.
        EXPECT_EQ(i, creates[i].index);
        EXPECT_TRUE(creates[i].hasUserData);
    }
    s_calls.clear();
    FrDestroy(frame);
    // Destruction runs the opposite way from creation, top first.
    EXPECT_EQ("P11 B11 C11", Codes([](const Call& c) { return c.code == kFrCodeDestroy.code; }));
    auto destroys = CallsWith(kFrCodeDestroy.code);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Because destruction runs top first, the i-th destroy has index 2 - i: P is 2, B is 1 and
        // C is 0.
        EXPECT_EQ(2 - i, destroys[i].index);
        // Each hears code 11 as the live handler it was.
        EXPECT_EQ(kFrHandlerCreated, destroys[i].flags & kFrHandlerCreated);
    }
}

TEST_F(FrMsg, DefProcReachesTheNextLowerProcedure) {
    HFrame frame = CreateChainOfThree();
    // P passes on through FrDefProc and B answers. The send therefore returns B's 41, and B sees
    // the same parameters and frame together with its own index, 1.
    s_behaviour[0].passOn = true;
    s_behaviour[1].answer = 41;
    s_calls.clear();
    EXPECT_EQ(41u, FrSendMessage(frame, 70, 3, 4));
    EXPECT_EQ("P70 B70", Codes());
    EXPECT_EQ(1u, s_calls[1].index);
    EXPECT_EQ(3u, s_calls[1].wparam);
    EXPECT_EQ(4u, s_calls[1].lparam);
    EXPECT_EQ(frame, s_calls[1].frame);

    // From C, at the bottom, there is nothing lower.
    s_behaviour[1].passOn = true;
    // With every entry passing on, C's own answer of 99 is never returned; FrDefProc below C
    // yields 0.
    s_behaviour[2].passOn = true;
    s_behaviour[2].answer = 99;
    s_calls.clear();
    EXPECT_EQ(0u, FrSendMessage(frame, 71, 0, 0));
    EXPECT_EQ("P71 B71 C71", Codes());

    // Codes 9 and 11 and a frame that is gone pass on nowhere.
    FrMessage message = {frame, kFrCodeCreate.code, nullptr, 0, kFrHandlerCreated, 2};
    s_calls.clear();
    EXPECT_EQ(0u, FrDefProc(&message, 0, 0));
    message.code = kFrCodeDestroy.code;
    EXPECT_EQ(0u, FrDefProc(&message, 0, 0));
    message.code = 70;
    message.frame = 0;
    EXPECT_EQ(0u, FrDefProc(&message, 0, 0));
    EXPECT_EQ("", Codes());
}

TEST_F(FrMsg, EachEntryKeepsItsOwnUserDataFlagsAndIndex) {
    // P gives its base flags 0x5 and a user data of its own.
    s_behaviour[0].base = B;
    // The base flags and user data go to B only. P's entry gets 0xa0a from FrCreate and no extra
    // flags.
    s_behaviour[0].baseFlags = 0x5;
    s_behaviour[0].giveBaseUserData = true;
    s_behaviour[0].baseUserData = 0xb0b;
    s_behaviour[0].passOn = true;
    std::vector<uintptr_t*> words;
    auto keep = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeCreate.code)
            *m->userData = *reinterpret_cast<const uintptr_t*>(w) + 1;
        if (m->code == 70)
            words.push_back(m->userData);
    };
    s_behaviour[0].hook = keep;
    s_behaviour[1].hook = keep;
    // Style 0x40 belongs to the frame, and B's calls must carry it.
    HFrame frame = FrCreate(0, 0x40, 0, P, 0xa0a, nullptr);
    auto creates = CallsWith(kFrCodeCreate.code);
    ASSERT_EQ(2u, creates.size());
    // B is created before P because creation runs from the bottom up.
    EXPECT_EQ('B', creates[0].proc);
    EXPECT_EQ(0xb0bu, creates[0].initial);
    EXPECT_EQ(kFrHandlerCreated | 0x5, creates[0].flags);
    EXPECT_EQ('P', creates[1].proc);
    EXPECT_EQ(0xa0au, creates[1].initial);
    EXPECT_EQ(kFrHandlerCreated, creates[1].flags);
    s_calls.clear();
    FrSendMessage(frame, 70, 0, 0);
    ASSERT_EQ(2u, words.size());
    // P is on top and hears code 70 first, so words[0] is P's word and words[1] is B's. Their
    // different values show that each entry keeps its own word.
    EXPECT_EQ(0xa0bu, *words[0]);
    EXPECT_EQ(0xb0cu, *words[1]);
    EXPECT_EQ(kFrHandlerCreated | 0x5, s_calls[1].flags);
    EXPECT_EQ(0x40u, s_calls[1].style);
}

TEST_F(FrMsg, AddedHandlerHearsFirst) {
    HFrame frame = FrCreate(0, 0, 0, P, 0, nullptr);
    s_calls.clear();
    // The return value is the new entry's index. With P at 0, D goes on top at 1; it gets code 5
    // as a new procedure, then code 9 with initial user data 0.
    EXPECT_EQ(1u, FrAddHandler(frame, D, 0x3));
    EXPECT_EQ("D5 D9", Codes());
    EXPECT_EQ(0u, s_calls[1].initial);
    EXPECT_EQ(kFrHandlerCreated | 0x3, s_calls[1].flags);
    EXPECT_EQ(1u, s_calls[1].index);
    // D passes on, so the send returns P's answer of 12.
    s_behaviour[4].passOn = true;
    s_behaviour[0].answer = 12;
    s_calls.clear();
    EXPECT_EQ(12u, FrSendMessage(frame, 80, 0, 0));
    EXPECT_EQ("D80 P80", Codes());
    EXPECT_TRUE(FrHasHandler(frame, D));
    EXPECT_TRUE(FrHasHandler(frame, P));
    EXPECT_FALSE(FrHasHandler(frame, C));

    // Removing the top entry sends nothing.
    s_calls.clear();
    // Only the top entry may be removed (see RemoveBelowTheTop). Unlike FrSetHandler, removal
    // sends D no code 11.
    EXPECT_EQ(1u, FrRemoveHandler(frame, 1));
    EXPECT_EQ("", Codes());
    EXPECT_FALSE(FrHasHandler(frame, D));
    EXPECT_EQ(12u, FrSendMessage(frame, 80, 0, 0));
    EXPECT_EQ("P80", Codes());
}

TEST_F(FrMsg, SetHandlerEndsTheOldProcedureAndStartsTheNew) {
    HFrame frame = FrCreate(0, 0, 0, P, 0, nullptr);
    FrAddHandler(frame, D, 0);
    s_calls.clear();
    // Replacing entry 1 sends the old procedure code 11 before the new one gets 5 and then 9.
    FrSetHandler(frame, 1, X, 0x8);
    EXPECT_EQ("D11 X5 X9", Codes());
    EXPECT_EQ(frame, s_calls[0].frame);
    EXPECT_EQ(0u, s_calls[2].initial);
    EXPECT_EQ(kFrHandlerCreated | 0x8, s_calls[2].flags);
    // A procedure the framework knows already gets no code 5.
    s_calls.clear();
    // D has been seen before, so only X's 11 and D's 9 are sent.
    FrSetHandler(frame, 1, D, 0);
    EXPECT_EQ("X11 D9", Codes());
    // An empty entry is passed by.
    s_calls.clear();
    // A null procedure leaves the entry empty. D hears 11, and later messages skip the entry and
    // go straight to P.
    FrSetHandler(frame, 1, nullptr, 0);
    EXPECT_EQ("D11", Codes());
    s_calls.clear();
    FrSendMessage(frame, 70, 0, 0);
    EXPECT_EQ("P70", Codes());
}

TEST_F(FrMsg, HandlerFlagsChangeForEveryEntryOfTheProcedure) {
    HFrame frame = FrCreate(0, 0, 0, P, 0, nullptr);
    FrAddHandler(frame, D, 0x30);
    FrAddHandler(frame, P, 0x1);
    // The arguments are the procedure, the bits to set and the bits to clear, applied to every
    // entry of that procedure. Both P entries end at 0x6: 0 | 0x6, and 0x1 | 0x6 with 0x1 then
    // cleared.
    FrSetHandlerFlags(frame, P, 0x6, 0x1);
    // For D: 0x30 | 0x1 = 0x31, and clearing 0x10 leaves 0x21.
    FrSetHandlerFlags(frame, D, 0x1, 0x10);
    s_calls.clear();
    FrSendMessage(frame, 70, 0, 0);
    // s_calls[0] is the top entry, the added P at index 2.
    EXPECT_EQ(kFrHandlerCreated | 0x6, s_calls[0].flags);
    const FrFrame* record = FrGetRecord(frame);
    EXPECT_EQ(kFrHandlerCreated | 0x6, record->chain.handlers[0].flags);
    EXPECT_EQ(kFrHandlerCreated | 0x21, record->chain.handlers[1].flags);
}

TEST_F(FrMsg, ProcedureOfTwoFramesStartsOnceAndEndsWithTheLastFrame) {
    HFrame a = FrCreate(0, 0, 0, X, 0, nullptr);
    HFrame b = FrCreate(0, 0, 0, X, 0, nullptr);
    // X gets code 5 only for the first frame, and destroying both frames sends no code 6.
    FrDestroy(a);
    FrDestroy(b);
    EXPECT_EQ("X5", Codes([](const Call& c) { return c.code == kFrCodeFirstUse.code || c.code == kFrCodeLastFrame.code; }));
    // Code 6 arrives only with FrShutdown.
    FrShutdown();
    EXPECT_EQ("X5 X6", Codes([](const Call& c) { return c.code == kFrCodeFirstUse.code || c.code == kFrCodeLastFrame.code; }));
}

TEST_F(FrMsg, FrameWhoseHandlersAllEndedAnswersNothing) {
    HFrame frame = CreateChainOfThree();
    for (int n = 0; n < 3; ++n)
        s_behaviour[n].answer = 5;  // any live handler would answer 5
    uintptr_t during = 1;
    // C is told of the destruction last, so by then no entry is live. A send from inside C's code
    // 11 reaches nobody and returns 0, not 5.
    s_behaviour[2].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodeDestroy.code)
            during = FrSendMessage(m->frame, 70, 0, 0);
    };
    s_calls.clear();
    FrDestroy(frame);
    EXPECT_EQ(0u, during);
    EXPECT_TRUE(CallsWith(70).empty());
}

TEST_F(FrMsg, NotifyParentAsksTheFrameFirst) {
    // The three things P's hook can do with its own notification: nothing, answer it itself, or
    // destroy its frame.
    enum Action { kNone, kOwnAnswer, kGoneOnOwn };
    static const struct {
        Action action;
        uintptr_t result;
        const char* codes;
    } kCases[] = {
        {kNone, 33, "P47 Q46"},
        {kOwnAnswer, 9, "P47"},
        {kGoneOnOwn, 0, "P47 P11"},
    };
    HFrame parent = FrCreate(0, 0, 4, Q, 0, nullptr);
    s_behaviour[3].answer = 33;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        // Child id -3 under parent Q. seen catches a copy of the record that P was sent.
        HFrame frame = FrCreate(parent, 0, -3, P, 0, nullptr);
        FrNotifyRecord seen = {};
        s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t l) {
            if (m->code != kFrCodeOwnNotify.code)
                return;
            auto* record = reinterpret_cast<FrNotifyRecord*>(w);
            if (record->code != 6)
                return;
            // l points at the record's own result field, which starts at 0; writing to it is P's
            // answer.
            EXPECT_EQ(&record->result, reinterpret_cast<uintptr_t*>(l));
            seen = *record;
            if (c.action == kOwnAnswer)
                record->result = 9;
            if (c.action == kGoneOnOwn)
                FrDestroy(m->frame);
        };
        s_calls.clear();
        EXPECT_EQ(c.result, FrNotifyParent(frame, 6, 0x60, 0x61));
        // The notification itself, and the end of the frame when it goes.
        EXPECT_EQ(c.codes, Codes([](const Call& call) { return call.notify == 6 || call.code == kFrCodeDestroy.code; }));
        EXPECT_EQ(frame, seen.frame);
        EXPECT_EQ(-3, seen.childId);
        EXPECT_EQ(6u, seen.code);
        EXPECT_EQ(0x60u, seen.wparam);
        EXPECT_EQ(0x61u, seen.lparam);
        EXPECT_EQ(0u, seen.result);
        s_behaviour[0].hook = nullptr;
        // After kGoneOnOwn the handle is already invalid, so the destroy is skipped.
        if (FrIsValid(frame))
            FrDestroy(frame);
    }
    // The root has no parent to tell.
    EXPECT_EQ(0u, FrNotifyParent(Root(), 6, 0, 0));
}

TEST_F(FrMsg, TextRequestGoesToTheTopHandlerAsARecord) {
    HFrame frame = FrCreate(0, 0, 0, P, 0, nullptr);
    FrAddHandler(frame, D, 0);
    FrRect rect = {1.0f, 2.0f, 30.0f, 40.0f};
    Array<HHandle> models;
    FrTextRequest seen = {};
    s_behaviour[4].answer = 17;
    // D is on top, so only D hears the request, with the record in w and 0 in l. D's answer of 17
    // is returned.
    s_behaviour[4].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code == 90) {
            seen = *reinterpret_cast<const FrTextRequest*>(w);
            EXPECT_EQ(0u, l);
        }
    };
    s_calls.clear();
    EXPECT_EQ(17u, FrSendTextRequest(frame, 90, L"Caption", -1, &rect, 0x12, 0x10, 0x800, nullptr, &models));
    // Changing the caller's rect after the send leaves seen untouched, because the record holds
    // the rect by value.
    rect.x0 = 99.0f;  // the request carried a copy
    EXPECT_EQ("D90", Codes());
    EXPECT_STREQ(L"Caption", seen.text);
    EXPECT_EQ(-1, seen.length);
    EXPECT_EQ(1.0f, seen.rect.x0);
    EXPECT_EQ(2.0f, seen.rect.y0);
    EXPECT_EQ(30.0f, seen.rect.x1);
    EXPECT_EQ(40.0f, seen.rect.y1);
    EXPECT_EQ(0x12u, seen.align);
    EXPECT_EQ(0x10u, seen.effects);
    EXPECT_EQ(0x800u, seen.senderWord);
    EXPECT_EQ(nullptr, seen.output);
    // models is passed through as a pointer, so the record holds its address.
    EXPECT_EQ(&models, seen.models);
}

void NotifyWithOwnCode() {
    // Notification codes up to 5 are refused.
    FrNotifyParent(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), 5, 0, 0);
}

// 69 is one below 70, the lowest code FrSendMessage accepts.
void SendFrameworkCode() { FrSendMessage(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), 69, 0, 0); }

// The new frame's chain holds only P at index 0, so index 1 is past its end.
void SetHandlerPastTheChain() { FrSetHandler(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), 1, FrTest::D, 0); }

void ReplaceHandlerWithUserData() {
    // D's hook stores user data 1 on create. Replacing D's entry with X then breaks the rule
    // against replacing an entry whose user data is set.
    s_behaviour[4].hook = [](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodeCreate.code)
            *m->userData = 1;
    };
    HFrame frame = FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
    // FrAddHandler's return value, index 1, names D's entry.
    FrSetHandler(frame, FrAddHandler(frame, FrTest::D, 0), FrTest::X, 0);
}

void AddHandlerWithBit31() { FrAddHandler(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), FrTest::D, 0x80000000u); }

void SetFlagsWithBit31() { FrSetHandlerFlags(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), FrTest::P, 0, 0x80000000u); }

void BaseWithBit31() {
    s_behaviour[0].base = FrTest::B;
    s_behaviour[0].baseFlags = 0x80000000u;
    FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
}

void BaseIsItself() {
    // P names itself as its own base.
    s_behaviour[0].base = FrTest::P;
    FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
}

void RemoveBelowTheTop() {
    HFrame frame = FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
    FrAddHandler(frame, FrTest::D, 0);
    // Index 0 is P, which lies below D on the top.
    FrRemoveHandler(frame, 0);
}

void TextRequestWithoutText() {
    FrRect rect = {};
    FrSendTextRequest(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), 70, nullptr, 0, &rect, 0, 0, 0, nullptr, nullptr);
}

void TextRequestWithFrameworkCode() {
    FrRect rect = {};
    // Code 8 is below 70, so it counts as a framework code.
    FrSendTextRequest(FrCreate(0, 0, 0, FrTest::P, 0, nullptr), 8, L"x", 1, &rect, 0, 0, 0, nullptr, nullptr);
}

TEST_F(FrMsgDeathTest, BrokenCallsAssert) {
    static const struct {
        const char* name;
        void (*call)();
    } kCases[] = {
        {"message code below 70", SendFrameworkCode},
        {"notification code up to 5", NotifyWithOwnCode},
        {"handler index past the chain", SetHandlerPastTheChain},
        {"replacing a procedure whose user data is set", ReplaceHandlerWithUserData},
        {"added flags with bit 31", AddHandlerWithBit31},
        {"changed flags with bit 31", SetFlagsWithBit31},
        {"base flags with bit 31", BaseWithBit31},
        {"base procedure equal to its namer", BaseIsItself},
        {"removing below the top", RemoveBelowTheTop},
        {"text request without text", TextRequestWithoutText},
        {"text request with a framework code", TextRequestWithFrameworkCode},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case must exit with code 1 and print an assertion naming FrMsg.cpp with a line
        // number in brackets.
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), "FrMsg\\.cpp\\(\\d+\\)");
    }
}

}  // namespace
