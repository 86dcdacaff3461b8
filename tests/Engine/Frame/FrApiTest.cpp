/*
 * Tests the frame framework's public calls: handles and their reuse, the order of codes that
 * creation, destruction and closing send, the state word and its queries, the default box painter,
 * and the input queries. Each fixture test runs in FrFixture, which supplies the test procedures
 * (P, Q, B, C and others), the log of calls in s_calls and the per-procedure behaviour in
 * s_behaviour. Codes() renders the logged calls as the procedure's letter followed by the code
 * number. Most tests clear s_calls just before the step they check, so that codes from setting up
 * frames do not reach the expected strings. Death tests require a framework assert to exit with
 * code 1 and to name its source file.
 */
#include "FrCodes.h"
#include "FrTestProcs.h"
#include "EvtLocal.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GrDdi.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include <algorithm>
#include <cstdlib>

namespace {

using namespace FrTest;
using FrApi = FrFixture;
using FrApiDeathTest = FrFixture;

// Handle 0 stands for the root in FrCreate and FrGetChild, but FrIsValid refuses it and the root's
// own parent reads as 0. a and b therefore share the root as parent, and FrGetChild finds each by
// its id (7 or 8) whether it is asked with 0 or with the root's handle.
TEST_F(FrApi, RootTakesAnOrdinaryHandleAndZeroReadsAsTheRoot) {
    HFrame root = Root();
    EXPECT_NE(0u, root);
    EXPECT_TRUE(FrIsValid(root));
    EXPECT_FALSE(FrIsValid(0));
    EXPECT_EQ(kFrStateAtCreation | kFrStateCreated, FrGetRecord(root)->state);
    HFrame a = FrCreate(0, 0, 7, P, 0, nullptr);
    HFrame b = FrCreate(root, 0, 8, P, 0, nullptr);
    EXPECT_EQ(root, FrGetParent(a));
    EXPECT_EQ(root, FrGetParent(b));
    EXPECT_EQ(0u, FrGetParent(root));
    EXPECT_EQ(a, FrGetChild(0, 7));
    EXPECT_EQ(b, FrGetChild(0, 8));
    EXPECT_EQ(b, FrGetChild(root, 8));
}

// A destroyed index is not handed out again within the same time step, so sameTurn gets a fresh
// handle. Only after Step() are the freed indices reused, and then from the top of a free list.
TEST_F(FrApi, DestroyedIndexWaitsForTheNextTimeStepThenComesBackLastInFirstOut) {
    HFrame a = FrCreate(0, 0, 0, P, 0, nullptr);
    HFrame b = FrCreate(0, 0, 0, P, 0, nullptr);
    FrDestroy(a);
    FrDestroy(b);
    EXPECT_FALSE(FrIsValid(a));
    EXPECT_FALSE(FrIsValid(b));
    FrDestroy(a);  // a stale handle is ignored
    // The handle must differ from both a and b, even though both were freed just before.
    HFrame sameTurn = FrCreate(0, 0, 0, P, 0, nullptr);
    EXPECT_NE(a, sameTurn);
    EXPECT_NE(b, sameTurn);
    EXPECT_FALSE(FrIsValid(a));

    Step();
    EXPECT_FALSE(FrIsValid(a));
    // b went onto the free list last, so it comes back first.
    EXPECT_EQ(b, FrCreate(0, 0, 0, P, 0, nullptr));
    // a was freed before b, so it comes back second. The live sameTurn keeps its handle
    // throughout.
    EXPECT_EQ(a, FrCreate(0, 0, 0, P, 0, nullptr));
    EXPECT_TRUE(FrIsValid(sameTurn));
}

// A framework stopped and started again hands out the handles of the frames
// it destroyed when it stopped: no time step comes in between to give them
// back, and without that every new start would take fresh ones.
TEST_F(FrApi, RestartReusesTheHandlesOfTheFramesItDestroyed) {
    // Returns the root plus three new frames, sorted, so that the comparison does not depend on
    // the order in which the handles were handed out.
    auto build = [] {
        std::vector<HFrame> handles = {Root()};
        for (int32_t i = 0; i < 3; ++i)
            handles.push_back(FrCreate(0, 0, i, P, 0, nullptr));
        std::sort(handles.begin(), handles.end());
        return handles;
    };
    const std::vector<HFrame> first = build();
    // Two rounds show that the reuse holds for every restart, not only the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FrShutdown();
        FrInitialize(nullptr);
        EXPECT_EQ(first, build());
    }
}

// The lookup tables grow their buckets with the frames under one parent;
// a stopped framework has none left, and the tables go back to their first
// size, so that stops and starts do not keep what the busiest one grew.
TEST_F(FrApi, RestartStartsTheLookupTablesAtTheirFirstSize) {
    FrShutdown();
    FrInitialize(nullptr);
    const uint32_t first = FrRelationsBucketCount();
    HFrame parent = FrCreate(0, 0, 1, P, 0, nullptr);
    // 200 children under one parent are enough to make the relations table grow. The ASSERT makes
    // sure that growth really happened; without it the final check would prove nothing.
    for (int32_t i = 0; i < 200; ++i)
        FrCreate(parent, 0, i, P, 0, L"Row");
    ASSERT_GT(FrRelationsBucketCount(), first);
    FrShutdown();
    FrInitialize(nullptr);
    EXPECT_EQ(first, FrRelationsBucketCount());
}

TEST_F(FrApi, CreationSendsItsCodesInOrder) {
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    s_behaviour[0].base = B;  // P names B
    s_calls.clear();
    HFrame frame = FrCreate(parent, 0x40, 5, P, 0x77, L"Panel");
    // Traced: P is introduced (5) and asked to pre-create (4), and names B as its base, so B is
    // introduced and asked in turn. Creation (9) then reaches the base B before P, the created
    // notice goes to the frame (47) and to its parent Q (46), and P ends with code 10.
    EXPECT_EQ("P5 P4 B5 B4 B9 P9 P47 Q46 P10", Codes());
    for (const Call& c : s_calls) {
        SCOPED_TRACE(std::string(1, c.proc) + std::to_string(c.code));
        // First use and pre-create carry no frame, style, flags or index.
        if (c.code == kFrCodeFirstUse.code || c.code == kFrCodePreCreate.code) {
            // Procedure calls, not deliveries to a frame.
            EXPECT_EQ(0u, c.frame);
            EXPECT_FALSE(c.hasUserData);
            EXPECT_EQ(0u, c.style);
            EXPECT_EQ(0u, c.flags);
            EXPECT_EQ(0u, c.index);
        } else if (c.code == kFrCodeCreate.code) {
            EXPECT_EQ(frame, c.frame);
            EXPECT_EQ(0x4100u, c.state);  // not created yet
            EXPECT_EQ(0x40u, c.style);
        } else if (c.code == kFrCodeOwnNotify.code || c.code == kFrCodeChildNotify.code) {
            EXPECT_EQ(kFrNotifyCreated.code, c.notify);
            EXPECT_EQ(c.code == kFrCodeOwnNotify.code ? frame : parent, c.frame);
        } else {
            EXPECT_EQ(frame, c.frame);
            // From code 10 onwards the state word reads 0x4104. It differs from the word seen at
            // create time only in bit 0x4.
            EXPECT_EQ(0x4104u, c.state);
            EXPECT_EQ(0u, c.wparam);
            EXPECT_EQ(0u, c.lparam);
        }
    }
    // Without a user data of its own from P, B starts with P's.
    for (const Call& c : CallsWith(kFrCodeCreate.code))
        EXPECT_EQ(0x77u, c.initial);
}

TEST_F(FrApi, PreCreateRecordCarriesParentStyleAndUserData) {
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    FrCreateRecord seen = {};
    uint32_t styleSeen = 0;
    // The record's fields are pointers, so they are read inside the hook while the call runs. At
    // that point no base has been named: base is null, baseFlags is 0, and baseUserData points at
    // the frame's own user data.
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodePreCreate.code) {
            seen = *reinterpret_cast<const FrCreateRecord*>(w);
            styleSeen = *seen.style;
            EXPECT_EQ(nullptr, *seen.base);
            EXPECT_EQ(0u, *seen.baseFlags);
            EXPECT_EQ(seen.userData, *seen.baseUserData);
        }
    };
    FrCreate(parent, 0x100, 0, P, 0x1234, nullptr);
    EXPECT_EQ(parent, seen.parent);
    EXPECT_EQ(0x100u, styleSeen);
    EXPECT_EQ(0x1234u, seen.userData);
}

TEST_F(FrApi, HiddenAndDisabledBeforeCodeNine) {
    static const struct {
        uint32_t style;
        uint32_t addedOnCode4;
        uint32_t state;
    } kCases[] = {
        {0x0, 0, 0x4100},
        {0x1, 0, 0x4300},
        {0x2, 0, 0x4110},
        {0x3, 0, 0x4310},
        {0x0, 0x1, 0x4300},  // a bit the procedure adds counts too
    };
    // The table shows that style bit 0x1 becomes state bit 0x200 and style bit 0x2 becomes 0x10.
    // The last row adds 0x1 through addStyle during pre-create, and it is folded in before
    // creation is sent. The state seen at creation lacks kFrStateCreated, which is added only
    // after the creation call.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        s_behaviour[0].addStyle = c.addedOnCode4;
        s_calls.clear();
        HFrame frame = FrCreate(0, c.style, 0, P, 0, nullptr);
        auto creates = CallsWith(kFrCodeCreate.code);
        ASSERT_EQ(1u, creates.size());
        EXPECT_EQ(c.state, creates[0].state);
        EXPECT_EQ(c.state | kFrStateCreated, FrGetRecord(frame)->state);
        EXPECT_EQ(c.style | c.addedOnCode4, FrGetRecord(frame)->style);
    }
}

// new = toggle XOR (set OR (old AND NOT clear)), worked out by hand.
TEST_F(FrApi, StateUpdateSetsClearsThenToggles) {
    static const struct {
        uint32_t old, set, clear, toggle, state;
    } kCases[] = {
        {0x4104, 0x200, 0, 0, 0x4304},
        {0x4304, 0, 0x200, 0, 0x4104},
        {0x4104, 0, 0, 0x10, 0x4114},
        {0x4114, 0, 0, 0x10, 0x4104},
        {0x4104, 0x10, 0x10, 0, 0x4114},     // set wins over clear
        {0x4104, 0x10, 0, 0x10, 0x4104},     // toggle after set
        {0x4104, 0, 0x4000, 0x20000, 0x20104},
        {0xffffffff, 0, 0xffffffff, 0, 0},
    };
    HFrame frame = FrCreate(0, 0, 0, P, 0, nullptr);
    FrFrame* record = FrGetRecord(frame);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.old);
        record->state = c.old;
        FrStateUpdate(record, c.set, c.clear, c.toggle);
        EXPECT_EQ(c.state, record->state);
        // FrStateTest returns the masked bits themselves, not 0 or 1.
        EXPECT_EQ(c.state & 0x210, FrStateTest(record, 0x210));
    }
    // Puts back the word the frame had after creation, since the last case leaves it at 0.
    record->state = 0x4104;
}

// The first argument is the new state word and the second the bits that changed, so the old word
// is their XOR. The result is 1 only when the frame is drawable on one side and not on the other.
// Example: for 0x4306 with 0x2 changed, the old word is 0x4304, which already carries 0x200, and
// the new word still does, so the result is 0.
TEST(FrApiState, DrawableChangedComparesOldAndNewWords) {
    static const struct {
        uint32_t state, changed;
        int result;
    } kCases[] = {
        {0x4304, 0x200, 1},     // hidden now
        {0x4104, 0x200, 1},     // shown again
        {0x4306, 0x2, 0},       // already hidden: still not drawable
        {0x24304, 0x20000, 0},  // hidden before and after
        {0x24104, 0x20200, 0},  // one bit for another: not drawable either way
        {0x4114, 0x10, 0},      // disabled is still drawable
        {0x4106, 0x2, 1},       // empty rect
        {0x24104, 0x20000, 1},  // transparent
        {0x4104, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(c.result, FrDrawableChanged(c.state, c.changed));
    }
}

// Destruction runs depth first, with children taken in reverse creation order: kids[2], then
// kids[1], then kids[0]'s grandchild before kids[0], and the parent last. The hook checks that
// FrIsDestroying already holds while the parent hears its destroy code.
TEST_F(FrApi, ChildrenGoLastCreatedFirstBeforeTheirParent) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame kids[3];
    for (HFrame& k : kids)
        k = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame grandchild = FrCreate(kids[0], 0, 0, B, 0, nullptr);
    bool destroyingSeen = false;
    s_behaviour[3].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodeDestroy.code)
            destroyingSeen = FrIsDestroying(m->frame);
    };
    s_calls.clear();
    FrDestroy(parent);
    std::vector<HFrame> order;
    for (const Call& c : CallsWith(kFrCodeDestroy.code))
        order.push_back(c.frame);
    EXPECT_EQ((std::vector<HFrame>{kids[2], kids[1], grandchild, kids[0], parent}), order);
    EXPECT_TRUE(destroyingSeen);
    // Each frame first hears of its destruction itself (code 47), then its
    // parent (code 46; the root has no procedure), then its own children go.
    EXPECT_EQ("Q47 P47 Q46 P11 P47 Q46 P11 P47 Q46 B47 P46 B11 P11 Q11", Codes());
    for (HFrame f : {parent, kids[0], kids[1], kids[2], grandchild})
        EXPECT_FALSE(FrIsValid(f));
}

// P's hook calls FrDestroy again on a frame that is already being destroyed. The nested call must
// add no second round of codes.
TEST_F(FrApi, SelfDestructionDuringTheDestroyedNotification) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame frame = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame child = FrCreate(frame, 0, 0, B, 0, nullptr);
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeOwnNotify.code && reinterpret_cast<const FrNotifyRecord*>(w)->code == kFrNotifyDestroyed.code)
            FrDestroy(m->frame);
    };
    s_calls.clear();
    FrDestroy(frame);
    EXPECT_FALSE(FrIsValid(frame));
    EXPECT_FALSE(FrIsValid(child));
    // One notification, one code 11 each; the parent Q never heard of it,
    // as the frame was gone after code 47.
    EXPECT_EQ("P47 B47 P46 B11 P11", Codes());
    EXPECT_TRUE(FrIsValid(parent));
}

// FrClose first asks the frame (7), which can veto by writing 1 through lparam. It then sends a
// may-close notice to the frame and its parent (47, 46), where the parent can veto through the
// notice's lparam. If neither vetoes, the frame is destroyed with a second 47/46 pair and code 11.
// Destroying the frame inside the first hook skips the may-close notice but still counts as closed
// (result 1).
TEST_F(FrApi, CloseAsksAndMayBeVetoed) {
    enum Action { kNone, kVetoOnClose, kVetoOnNotify, kDestroyOnClose, kDestroyOnNotify };
    static const struct {
        Action action;
        int result;
        bool alive;
        const char* codes;
    } kCases[] = {
        {kNone, 1, false, "P7 P47 Q46 P47 Q46 P11"},
        {kVetoOnClose, 0, true, "P7"},
        {kVetoOnNotify, 0, true, "P7 P47 Q46"},
        {kDestroyOnClose, 1, false, "P7 P47 Q46 P11"},
        {kDestroyOnNotify, 1, false, "P7 P47 Q46 P47 Q46 P11"},
    };
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        HFrame frame = FrCreate(parent, 0, 0, P, 0, nullptr);
        s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t l) {
            if (m->code != kFrCodeMayClose.code)
                return;
            // The veto word always starts at 0.
            EXPECT_EQ(0u, *reinterpret_cast<uint32_t*>(l));
            if (c.action == kVetoOnClose)
                *reinterpret_cast<uint32_t*>(l) = 1;
            if (c.action == kDestroyOnClose)
                FrDestroy(m->frame);
        };
        s_behaviour[3].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
            auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
            if (m->code != kFrCodeChildNotify.code || n->code != kFrNotifyMayClose.code)
                return;
            EXPECT_EQ(frame, n->frame);
            if (c.action == kVetoOnNotify)
                *reinterpret_cast<uint32_t*>(n->lparam) = 1;
            if (c.action == kDestroyOnNotify)
                FrDestroy(n->frame);
        };
        s_calls.clear();
        EXPECT_EQ(c.result, FrClose(frame));
        EXPECT_EQ(c.alive, bool(FrIsValid(frame)));
        EXPECT_EQ(c.codes, Codes());
        // The hooks capture c and frame by reference, and both change on the next round. They are
        // cleared so that the FrDestroy below runs none of the case's actions.
        s_behaviour[0].hook = nullptr;
        s_behaviour[3].hook = nullptr;
        if (FrIsValid(frame))
            FrDestroy(frame);
    }
}

// Only the children go, in reverse creation order (b before a). Afterwards a first-child lookup on
// the parent yields 0.
TEST_F(FrApi, DestroyChildrenKeepsTheFrame) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame a = FrCreate(parent, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(parent, 0, 2, P, 0, nullptr);
    s_calls.clear();
    FrDestroyChildren(parent);
    EXPECT_TRUE(FrIsValid(parent));
    EXPECT_FALSE(FrIsValid(a));
    EXPECT_FALSE(FrIsValid(b));
    auto destroys = CallsWith(kFrCodeDestroy.code);
    ASSERT_EQ(2u, destroys.size());
    EXPECT_EQ(b, destroys[0].frame);
    EXPECT_EQ(a, destroys[1].frame);
    EXPECT_EQ(0u, FrGetChildByOrder(parent, kFrFirstChild, 0));
}

TEST_F(FrApi, ProceduresHearOfTheLastFrameOnceHighestAddressFirst) {
    // P serves two frames and names B; C serves a third.
    s_behaviour[0].base = B;
    HFrame f1 = FrCreate(0, 0, 0, P, 0, nullptr);
    HFrame f2 = FrCreate(f1, 0, 0, P, 0, nullptr);
    FrCreate(0, 0, 0, C, 0, nullptr);
    FrDestroy(f2);
    FrDestroy(f1);
    // Last-frame (6) is sent once per procedure at shutdown, including B, which served only as a
    // base. The order follows the procedures' addresses from highest down. Those addresses depend
    // on where the functions were placed, so the expected string is built from the real ones.
    EXPECT_TRUE(CallsWith(kFrCodeLastFrame.code).empty());  // the root and C's frame live on
    FrShutdown();
    auto firstUses = CallsWith(kFrCodeFirstUse.code);
    auto lastFrames = CallsWith(kFrCodeLastFrame.code);
    EXPECT_EQ("P5 B5 C5", Codes([](const Call& c) { return c.code == kFrCodeFirstUse.code; }));
    std::vector<std::pair<uintptr_t, char>> byAddress = {
        {reinterpret_cast<uintptr_t>(P), 'P'}, {reinterpret_cast<uintptr_t>(B), 'B'}, {reinterpret_cast<uintptr_t>(C), 'C'}};
    std::sort(byAddress.rbegin(), byAddress.rend());
    std::string expected;
    for (auto& [address, name] : byAddress)
        expected += std::string(expected.empty() ? "" : " ") + name + "6";
    EXPECT_EQ(expected, Codes([](const Call& c) { return c.code == kFrCodeLastFrame.code; }));
    for (const Call& c : lastFrames) {
        EXPECT_EQ(0u, c.frame);
        EXPECT_FALSE(c.hasUserData);
        EXPECT_EQ(0u, c.flags);
    }
    // The set was emptied: a new start introduces the procedures again.
    FrInitialize(nullptr);
    s_calls.clear();
    FrCreate(0, 0, 0, C, 0, nullptr);
    // Own notifications are filtered out. C is introduced again (5) and pre-created (4) before
    // creation (9) and code 10.
    EXPECT_EQ("C5 C4 C9 C10", Codes([](const Call& c) { return c.code != kFrCodeOwnNotify.code; }));
}

// Handle 0, a null procedure and the handle 12345 each hit an assert in FrApi.cpp. The pattern
// also requires a line number in parentheses after the file name.
TEST_F(FrApiDeathTest, DestroyOfHandleZeroAsserts) {
    EXPECT_EXIT(FrDestroy(0), testing::ExitedWithCode(1), "FrApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FrCreate(0, 0, 0, nullptr, 0, nullptr), testing::ExitedWithCode(1), "FrApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FrClose(12345), testing::ExitedWithCode(1), "FrApi\\.cpp\\(\\d+\\)");
}

// FrEnable and FrShow: a frame already in the asked state hears nothing.
TEST_F(FrApi, EnableAndShowSendTheirCodeOnlyForAChange) {
    using StateCall = int (*)(HFrame, int);
    static const struct {
        const char* name;
        StateCall call;
        uint32_t style;  // at creation
        int argument;
        int result;
        uint32_t code;   // 0: nothing sent
        uint32_t bit;    // the state bit after the call
    } kCases[] = {
        {"enable enabled", FrEnable, 0, 1, 1, 0, 0},
        {"disable enabled", FrEnable, 0, 0, 0, kFrCodeEnable.code, kFrStateDisabled},
        {"disable disabled", FrEnable, kFrStyleDisabled, 0, 0, 0, kFrStateDisabled},
        {"enable disabled", FrEnable, kFrStyleDisabled, 7, 0, kFrCodeEnable.code, 0},
        {"show shown", FrShow, 0, 1, 1, 0, 0},
        {"hide shown", FrShow, 0, 0, 0, kFrCodeShow.code, kFrStateHidden},
        {"hide hidden", FrShow, kFrStyleHidden, 0, 0, 0, kFrStateHidden},
        {"show hidden", FrShow, kFrStyleHidden, 1, 0, kFrCodeShow.code, 0},
    };
    // When nothing is sent, the result matches the state already held: 1 if enabled or shown, 0
    // otherwise. When the code is sent, the result is P's answer, which is 0 here, and the
    // argument, even 7, arrives unchanged as wparam.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = FrCreate(0, c.style, 1, P, 0, nullptr);
        s_calls.clear();
        EXPECT_EQ(c.result, c.call(f, c.argument));
        std::string codes = Codes();
        if (c.code) {
            std::vector<Call> sent = CallsWith(c.code);
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ(uintptr_t(c.argument), sent[0].wparam);
            EXPECT_EQ(f, sent[0].frame);
        } else {
            EXPECT_EQ("", codes);
        }
        uint32_t both = kFrStateDisabled | kFrStateHidden;
        EXPECT_EQ(c.bit, FrGetRecord(f)->state & both);
        EXPECT_EQ(c.bit == kFrStateDisabled ? 0 : 1, FrIsEnabled(f));
        EXPECT_EQ(c.bit == kFrStateHidden ? 0 : 1, FrIsShown(f));
        FrDestroy(f);
    }
}

// The frame's answer to the code is the call's result.
uintptr_t AnswerSeven(const FrMessage* m, uintptr_t, uintptr_t) {
    return m->code == kFrCodeEnable.code || m->code == kFrCodeShow.code ? 7 : 0;
}

TEST_F(FrApi, EnableAndShowAnswerWithTheFramesAnswer) {
    // AnswerSeven answers 7 to both codes, and the calls return exactly that.
    HFrame f = FrCreate(0, 0, 1, AnswerSeven, 0, nullptr);
    EXPECT_EQ(7, FrEnable(f, 0));
    EXPECT_EQ(7, FrShow(f, 0));
}

TEST_F(FrApi, StateQueriesReadTheirBits) {
    HFrame f = FrCreate(0, kFrStyleWindow | kFrStyleViewport, 1, P, 0, nullptr);
    FrFrame* r = FrGetRecord(f);
    EXPECT_EQ(0, FrIsFocus(f));
    EXPECT_EQ(0, FrIsMouseOver(f));
    FrStateUpdate(r, kFrStateFocus | kFrStateMouseOver, 0, 0);
    EXPECT_EQ(1, FrIsFocus(f));
    EXPECT_EQ(1, FrIsMouseOver(f));
    // FrTestStyle returns the masked style bits, not a boolean.
    EXPECT_EQ(kFrStyleViewport, FrTestStyle(f, kFrStyleViewport | kFrStyleModal));
    EXPECT_EQ(0u, FrTestStyle(f, kFrStyleModal));
    static const struct {
        void (*call)(HFrame, int);
        uint32_t bit;
        bool setByNonzero;
    } kSetters[] = {{FrSetHideWithUi, kFrStateHideWithUi, true},
                    {FrEnableRenderPass, kFrStateNoRenderPass, false},
                    {FrSetOwnAlpha, kFrStateOwnAlpha, true}};
    // FrEnableRenderPass works the other way round from the other two setters: a nonzero argument
    // clears kFrStateNoRenderPass.
    for (const auto& c : kSetters) {
        SCOPED_TRACE(c.bit);
        c.call(f, 1);
        EXPECT_EQ(c.setByNonzero ? c.bit : 0u, r->state & c.bit);
        c.call(f, 0);
        EXPECT_EQ(c.setByNonzero ? 0u : c.bit, r->state & c.bit);
    }
    FrSetUserData(f, 0x1234);
    EXPECT_EQ(0x1234u, FrGetUserData(f));
    // A live handle must pass FrCheckHandle without asserting.
    FrCheckHandle(f);
}

// The walk stops at the first window or overlay: what is disabled above
// it does not count.
TEST_F(FrApi, EnabledInTreeWalksUpToTheWindowOrOverlay) {
    static const struct {
        uint32_t middleStyle;
        int disabled;  // 0 top, 1 middle, 2 inner, 3 the frame itself, -1 none
        int result;
    } kCases[] = {
        {kFrStyleWindow, -1, 1}, {kFrStyleWindow, 0, 1},  {kFrStyleWindow, 1, 0}, {kFrStyleWindow, 2, 0},
        {kFrStyleWindow, 3, 0},  {kFrStyleOverlay, 0, 1}, {kFrStyleOverlay, 1, 0}, {0, 0, 0},
    };
    // With the middle frame as window or overlay, a disabled top frame does not count (result 1).
    // A disabled middle, inner or own frame does (result 0). In the last row the middle frame has
    // no such style, so the walk reaches the top and finds it disabled.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.middleStyle << " " << c.disabled);
        HFrame chain[4];
        chain[0] = FrCreate(0, 0, 1, P, 0, nullptr);
        chain[1] = FrCreate(chain[0], c.middleStyle, 1, P, 0, nullptr);
        chain[2] = FrCreate(chain[1], 0, 1, P, 0, nullptr);
        chain[3] = FrCreate(chain[2], 0, 1, P, 0, nullptr);
        if (c.disabled >= 0)
            FrStateUpdate(FrGetRecord(chain[c.disabled]), kFrStateDisabled, 0, 0);
        EXPECT_EQ(c.result, FrIsEnabledInTree(chain[3]));
        FrDestroy(chain[0]);
    }
}

// The colour of a model's one texture, as the back end reads its first texel.
uint32_t ColourOf(HHandle model) {
    // Copies the texture back through the DDI callbacks into a 16-pixel buffer as ARGB8888 and
    // reads the first texel. If the texture count is not exactly 1, the EXPECT fails and the
    // function returns 0 rather than indexing ids.
    GrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(1u, m->parts.Count());
    GrMaterialInfo info = {};
    GrMaterialGetInfo(m->parts[0].material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    EXPECT_EQ(1u, count);
    if (count != 1)
        return 0;
    uint32_t pixels[16] = {};
    GrDdiGetCallbacks()->textureBlt(ids[0], pixels, IMG_FORMAT_ARGB_8888, 16, 0);
    return pixels[0];
}

// A procedure that names the default box procedure as its base and asks
// for a box in every layer it paints but 0, which the framework asks for.
uint32_t s_boxLayers;
HHandle s_boxOut[kFrContentLayers];
uintptr_t BoxPainter(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *reinterpret_cast<const FrCreateRecord*>(w)->base = FrDefBoxProc;
        return 0;
    }
    if (m->code == kFrCodePaint.code) {
        auto* info = reinterpret_cast<const FrPaintInfo*>(w);
        for (uint32_t layer = 1; layer < 11; ++layer)
            if (s_boxLayers & 1u << layer && (layer >= kFrContentLayers || info->layers & 1u << layer))
                FrSendBoxRequest(m->frame, 3, 0, &info->own, layer, layer == 5 ? &s_boxOut[layer] : nullptr);
        return 0;
    }
    // Every other code goes to FrDefProc.
    return FrDefProc(m, w, l);
}

TEST_F(FrApi, DefaultBoxProcedureFillsEachLayerWithItsColour) {
    // Grey level and alpha by layer; the solid textures keep grey in 5 or
    // 6 bits, so the levels read back within 4.
    static const uint8_t kGrey[kFrContentLayers] = {0, 32, 128, 255, 128, 128, 255, 255, 0, 0};
    static const uint8_t kAlpha[kFrContentLayers] = {255, 255, 255, 255, 255, 255, 255, 255, 32, 32};
    s_boxLayers = kFrAllLayers;
    HFrame f = FrCreate(0, 0, 1, BoxPainter, 0, nullptr);
    FrSetRect(f, {10, 20}, {64, 32});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    for (uint32_t layer = 0; layer < kFrContentLayers; ++layer) {
        SCOPED_TRACE(layer);
        ASSERT_EQ(1u, FrGetLayerModelCount(f, layer));
        // Each layer must hold exactly one model, and its single texture gives the colour.
        uint32_t argb = ColourOf(FrGetRecord(f)->content.layers[layer][0]);
        // Alpha is the top byte. The loop below then checks blue, green and red against the grey
        // level.
        EXPECT_EQ(kAlpha[layer], argb >> 24);
        for (uint32_t shift : {0u, 8u, 16u})
            EXPECT_NEAR(kGrey[layer], int(argb >> shift & 0xff), 4);
    }
    // With an out pointer the caller holds the layer's model too.
    ASSERT_NE(nullptr, s_boxOut[5]);
    // The caller's handle and the layer's entry resolve to the same model.
    EXPECT_EQ(GrModelFromHandle(s_boxOut[5]), GrModelFromHandle(FrGetRecord(f)->content.layers[5][0]));
    // Closes the caller's own handle and clears the global so no later test sees a stale one. It
    // also clears the layer mask so the box painter requests nothing more.
    HandleClose(s_boxOut[5]);
    s_boxOut[5] = nullptr;
    s_boxLayers = 0;
}

TEST_F(FrApiDeathTest, DefaultBoxProcedureRefusesALayerAboveNine) {
    // Layer 1 paints normally. Layer 10 is at or above kFrContentLayers, so it is requested
    // regardless of the paint info and trips the assert.
    s_boxLayers = 1u << 10 | 1u << 1;
    EXPECT_EXIT(
        {
            HFrame f = FrCreate(0, 0, 1, BoxPainter, 0, nullptr);
            FrSetRect(f, {10, 20}, {64, 32});
            FrLayoutAll();
            FrContentUpdate(0.02f);
        },
        testing::ExitedWithCode(1), "FrApi.cpp");
    s_boxLayers = 0;
}

// Button 1 is the right one above the framework and the event system's 2.
TEST_F(FrApi, InputQueriesReadTheDispatchedState) {
    // Event bits 2 and 3 come out as framework buttons 1 and 3, as kDown shows.
    EvtMouseInfo mouse = {2, 0, 0.5f, 0.5f, 1u << 2 | 1u << 3, 0};
    EvtTrackInputState(kEvtMouseDown, &mouse);
    static const int kDown[5] = {0, 1, 0, 1, 0};
    for (uint32_t button = 0; button < 5; ++button) {
        SCOPED_TRACE(button);
        EXPECT_EQ(kDown[button], FrIsButtonDown(button));
    }
    uint32_t key[3] = {30, 0, 0};
    EvtTrackInputState(kEvtKeyDown, key);
    EXPECT_EQ(1, FrIsKeyDown(30));
    EXPECT_EQ(0, FrIsKeyDown(31));
    // Key up and mouse up with no buttons clear what the down events set.
    EvtTrackInputState(kEvtKeyUp, key);
    mouse.buttons = 0;
    EvtTrackInputState(kEvtMouseUp, &mouse);
    EXPECT_EQ(0, FrIsKeyDown(30));
    EXPECT_EQ(0, FrIsButtonDown(1));
}

// 117 is refused as a key index and 5 as a button. FrMouseCaptureCursor refuses both 0 and 3,
// asserting in FrMouse.cpp.
TEST_F(FrApiDeathTest, InputQueriesAssertTheirRanges) {
    EXPECT_EXIT(FrIsKeyDown(117), testing::ExitedWithCode(1), "FrApi.cpp");
    EXPECT_EXIT(FrIsKeyDownNow(117), testing::ExitedWithCode(1), "FrApi.cpp");
    EXPECT_EXIT(FrIsButtonDown(5), testing::ExitedWithCode(1), "FrApi.cpp");
    EXPECT_EXIT(FrMouseCaptureCursor(0), testing::ExitedWithCode(1), "FrMouse.cpp");
    EXPECT_EXIT(FrMouseCaptureCursor(3), testing::ExitedWithCode(1), "FrMouse.cpp");
}

}  // namespace
