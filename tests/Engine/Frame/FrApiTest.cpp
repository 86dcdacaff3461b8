#include "FrTestProcs.h"
#include <algorithm>

namespace {

using namespace FrTest;
using FrApi = FrFixture;
using FrApiDeathTest = FrFixture;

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

TEST_F(FrApi, DestroyedIndexWaitsForTheNextTimeStepThenComesBackLastInFirstOut) {
    HFrame a = FrCreate(0, 0, 0, P, 0, nullptr);
    HFrame b = FrCreate(0, 0, 0, P, 0, nullptr);
    FrDestroy(a);
    FrDestroy(b);
    EXPECT_FALSE(FrIsValid(a));
    EXPECT_FALSE(FrIsValid(b));
    FrDestroy(a);  // a stale handle is ignored
    HFrame sameTurn = FrCreate(0, 0, 0, P, 0, nullptr);
    EXPECT_NE(a, sameTurn);
    EXPECT_NE(b, sameTurn);
    EXPECT_FALSE(FrIsValid(a));

    Step();
    EXPECT_FALSE(FrIsValid(a));
    // b went onto the free list last, so it comes back first.
    EXPECT_EQ(b, FrCreate(0, 0, 0, P, 0, nullptr));
    EXPECT_EQ(a, FrCreate(0, 0, 0, P, 0, nullptr));
    EXPECT_TRUE(FrIsValid(sameTurn));
}

TEST_F(FrApi, CreationSendsItsCodesInOrder) {
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    s_behaviour[0].base = B;  // P names B
    s_calls.clear();
    HFrame frame = FrCreate(parent, 0x40, 5, P, 0x77, L"Panel");
    EXPECT_EQ("P5 P4 B5 B4 B9 P9 P47 Q46 P10", Codes());
    for (const Call& c : s_calls) {
        SCOPED_TRACE(std::string(1, c.proc) + std::to_string(c.code));
        if (c.code == kFrCodeFirstUse || c.code == kFrCodePreCreate) {
            // Procedure calls, not deliveries to a frame.
            EXPECT_EQ(0u, c.frame);
            EXPECT_FALSE(c.hasUserData);
            EXPECT_EQ(0u, c.style);
            EXPECT_EQ(0u, c.flags);
            EXPECT_EQ(0u, c.index);
        } else if (c.code == kFrCodeCreate) {
            EXPECT_EQ(frame, c.frame);
            EXPECT_EQ(0x4100u, c.state);  // not created yet
            EXPECT_EQ(0x40u, c.style);
        } else if (c.code == kFrCodeOwnNotify || c.code == kFrCodeChildNotify) {
            EXPECT_EQ(kFrNotifyCreated, c.notify);
            EXPECT_EQ(c.code == kFrCodeOwnNotify ? frame : parent, c.frame);
        } else {
            EXPECT_EQ(frame, c.frame);
            EXPECT_EQ(0x4104u, c.state);
            EXPECT_EQ(0u, c.wparam);
            EXPECT_EQ(0u, c.lparam);
        }
    }
    // Without a user data of its own from P, B starts with P's.
    for (const Call& c : CallsWith(kFrCodeCreate))
        EXPECT_EQ(0x77u, c.initial);
}

TEST_F(FrApi, PreCreateRecordCarriesParentStyleAndUserData) {
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    FrCreateRecord seen = {};
    uint32_t styleSeen = 0;
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodePreCreate) {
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
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        s_behaviour[0].addStyle = c.addedOnCode4;
        s_calls.clear();
        HFrame frame = FrCreate(0, c.style, 0, P, 0, nullptr);
        auto creates = CallsWith(kFrCodeCreate);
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
        EXPECT_EQ(c.state & 0x210, FrStateTest(record, 0x210));
    }
    record->state = 0x4104;
}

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

TEST_F(FrApi, ChildrenGoLastCreatedFirstBeforeTheirParent) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame kids[3];
    for (HFrame& k : kids)
        k = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame grandchild = FrCreate(kids[0], 0, 0, B, 0, nullptr);
    bool destroyingSeen = false;
    s_behaviour[3].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodeDestroy)
            destroyingSeen = FrIsDestroying(m->frame);
    };
    s_calls.clear();
    FrDestroy(parent);
    std::vector<HFrame> order;
    for (const Call& c : CallsWith(kFrCodeDestroy))
        order.push_back(c.frame);
    EXPECT_EQ((std::vector<HFrame>{kids[2], kids[1], grandchild, kids[0], parent}), order);
    EXPECT_TRUE(destroyingSeen);
    // Each frame first hears of its destruction itself (code 47), then its
    // parent (code 46; the root has no procedure), then its own children go.
    EXPECT_EQ("Q47 P47 Q46 P11 P47 Q46 P11 P47 Q46 B47 P46 B11 P11 Q11", Codes());
    for (HFrame f : {parent, kids[0], kids[1], kids[2], grandchild})
        EXPECT_FALSE(FrIsValid(f));
}

TEST_F(FrApi, SelfDestructionDuringTheDestroyedNotification) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame frame = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame child = FrCreate(frame, 0, 0, B, 0, nullptr);
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeOwnNotify && reinterpret_cast<const FrNotifyRecord*>(w)->code == kFrNotifyDestroyed)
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
            if (m->code != kFrCodeMayClose)
                return;
            EXPECT_EQ(0u, *reinterpret_cast<uint32_t*>(l));
            if (c.action == kVetoOnClose)
                *reinterpret_cast<uint32_t*>(l) = 1;
            if (c.action == kDestroyOnClose)
                FrDestroy(m->frame);
        };
        s_behaviour[3].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
            auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
            if (m->code != kFrCodeChildNotify || n->code != kFrNotifyMayClose)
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
        s_behaviour[0].hook = nullptr;
        s_behaviour[3].hook = nullptr;
        if (FrIsValid(frame))
            FrDestroy(frame);
    }
}

TEST_F(FrApi, DestroyChildrenKeepsTheFrame) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame a = FrCreate(parent, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(parent, 0, 2, P, 0, nullptr);
    s_calls.clear();
    FrDestroyChildren(parent);
    EXPECT_TRUE(FrIsValid(parent));
    EXPECT_FALSE(FrIsValid(a));
    EXPECT_FALSE(FrIsValid(b));
    auto destroys = CallsWith(kFrCodeDestroy);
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
    EXPECT_TRUE(CallsWith(kFrCodeLastFrame).empty());  // the root and C's frame live on
    FrShutdown();
    auto firstUses = CallsWith(kFrCodeFirstUse);
    auto lastFrames = CallsWith(kFrCodeLastFrame);
    EXPECT_EQ("P5 B5 C5", Codes([](const Call& c) { return c.code == kFrCodeFirstUse; }));
    std::vector<std::pair<uintptr_t, char>> byAddress = {
        {reinterpret_cast<uintptr_t>(P), 'P'}, {reinterpret_cast<uintptr_t>(B), 'B'}, {reinterpret_cast<uintptr_t>(C), 'C'}};
    std::sort(byAddress.rbegin(), byAddress.rend());
    std::string expected;
    for (auto& [address, name] : byAddress)
        expected += std::string(expected.empty() ? "" : " ") + name + "6";
    EXPECT_EQ(expected, Codes([](const Call& c) { return c.code == kFrCodeLastFrame; }));
    for (const Call& c : lastFrames) {
        EXPECT_EQ(0u, c.frame);
        EXPECT_FALSE(c.hasUserData);
        EXPECT_EQ(0u, c.flags);
    }
    // The set was emptied: a new start introduces the procedures again.
    FrInitialize(nullptr);
    s_calls.clear();
    FrCreate(0, 0, 0, C, 0, nullptr);
    EXPECT_EQ("C5 C4 C9 C10", Codes([](const Call& c) { return c.code != kFrCodeOwnNotify; }));
}

TEST_F(FrApiDeathTest, DestroyOfHandleZeroAsserts) {
    EXPECT_EXIT(FrDestroy(0), testing::ExitedWithCode(1), "FrApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FrCreate(0, 0, 0, nullptr, 0, nullptr), testing::ExitedWithCode(1), "FrApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FrClose(12345), testing::ExitedWithCode(1), "FrApi\\.cpp\\(\\d+\\)");
}

}  // namespace
