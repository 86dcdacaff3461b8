/*
 * Checks how frames relate to one another: each parent keeps a child list in creation or moved
 * order and a separate order list sorted by priority, and ByKinds walks either one through
 * FrGetChildByOrder. Top-level windows are checked for stacking, tip and cursor placement, and for
 * the activation calls their procedures get, which Activations turns into text from the recorded
 * calls. Other tests cover overlays, lookup by child id and by name, descendant checks,
 * placeholder walks that survive changes to the list while they run, and calls that must end the
 * process with an assertion. Every test runs on FrFixture, which starts the framework and clears
 * the recorded calls first.
 */
#include "FrCodes.h"
#include "FrTestProcs.h"
#include "Str.h"

namespace {

using namespace FrTest;
using FrRelation = FrFixture;
using FrRelationDeathTest = FrFixture;
using Frames = std::vector<HFrame>;

// Starts with reference 0 for the first kind, then feeds each found frame back as the reference
// for the next kind until 0 comes back, so a parent without children gives an empty list.
Frames ByKinds(HFrame parent, uint32_t first, uint32_t next) {
    Frames out;
    for (HFrame f = FrGetChildByOrder(parent, first, 0); f; f = FrGetChildByOrder(parent, next, f))
        out.push_back(f);
    return out;
}

Frames ChildList(HFrame parent) { return ByKinds(parent, kFrFirstChild, kFrNextChild); }
Frames OrderList(HFrame parent) { return ByKinds(parent, kFrFirstByPriority, kFrNextByPriority); }

// As the tests below read it, the window list runs from the back window to the front one, with the
// tip last.
Frames Windows() {
    Array<HFrame> windows;
    FrGetWindows(&windows);
    return Frames(windows.begin(), windows.end());
}

Frames Overlays() {
    Array<HFrame> overlays;
    FrGetOverlays(&overlays);
    return Frames(overlays.begin(), overlays.end());
}

// Code 2 calls as "W2:0 W2:1".
std::string Activations() {
    std::string text;
    // The wparam tells the two halves apart: as the tests use it, 0 is the deactivation and 1 the
    // activation, so "Y2:0 W2:1" means Y lost the front and W gained it.
    for (const Call& c : CallsWith(kFrCodeActivate.code))
        text += (text.empty() ? "" : " ") + std::string(1, c.proc) + "2:" + std::to_string(c.wparam);
    return text;
}

TEST_F(FrRelation, PriorityOrdersDrawingAndCreationOrdersTheChildList) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame first = FrCreate(parent, 0, 1, P, 0, nullptr);
    HFrame second = FrCreate(parent, 0, 2, P, 0, nullptr);
    HFrame third = FrCreate(parent, 0, 3, P, 0, nullptr);
    EXPECT_EQ((Frames{first, second, third}), OrderList(parent));
    // All three start at priority 0, so -4 puts third at the head of the order list while the
    // child list keeps creation order.
    FrSetPriority(third, -4);
    EXPECT_EQ(-4, FrGetPriority(third));
    EXPECT_EQ((Frames{third, first, second}), OrderList(parent));
    EXPECT_EQ((Frames{first, second, third}), ChildList(parent));
    // Equal priorities keep creation order: a raised frame goes after them.
    FrSetPriority(first, 1);
    EXPECT_EQ((Frames{third, second, first}), OrderList(parent));
    FrSetPriority(second, 1);
    EXPECT_EQ((Frames{third, first, second}), OrderList(parent));
    // The new frame has priority 0, so it lands after third at -4 and before first and second at
    // 1.
    HFrame fourth = FrCreate(parent, 0, 4, P, 0, nullptr);
    EXPECT_EQ((Frames{third, fourth, first, second}), OrderList(parent));
    EXPECT_EQ((Frames{first, second, third, fourth}), ChildList(parent));
}

TEST_F(FrRelation, UnchangedPriorityLeavesTheRenderCacheAlone) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame a = FrCreate(parent, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(parent, 0, 2, P, 0, nullptr);
    uint32_t before = FrCacheInvalidations();
    // a already has priority 0, so setting it again neither moves it nor counts a cache
    // invalidation.
    FrSetPriority(a, 0);
    EXPECT_EQ(before, FrCacheInvalidations());
    EXPECT_EQ((Frames{a, b}), OrderList(parent));
    FrSetPriority(a, 2);
    EXPECT_EQ(before + 1, FrCacheInvalidations());
    EXPECT_EQ((Frames{b, a}), OrderList(parent));
    // Repeating the same value is again a no-op for the cache.
    FrSetPriority(a, 2);
    EXPECT_EQ(before + 1, FrCacheInvalidations());
}

TEST_F(FrRelation, MoveInOrderMovesInTheChildListOnly) {
    // Indices into kids, with kNone standing for sibling 0.
    enum { A, B_, C_, D_, kNone };
    static const struct {
        int frame;
        uint32_t where;
        int sibling;
        int result[4];
    } kCases[] = {
        {D_, 0, A, {A, D_, B_, C_}},   // directly after the sibling
        {C_, 0, kNone, {C_, A, B_, D_}},  // first
        {A, 1, D_, {B_, C_, A, D_}},   // directly before the sibling
        {A, 1, kNone, {B_, C_, D_, A}},   // last
        {A, 2, B_, {A, B_, C_, D_}},   // other values do nothing
        {B_, 0, B_, {A, B_, C_, D_}},  // next to itself: stays
    };
    for (const auto& c : kCases) {
        // The trace shows the case's index, taken by pointer arithmetic on the table.
        SCOPED_TRACE(&c - kCases);
        HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
        HFrame kids[4];
        for (HFrame& k : kids)
            k = FrCreate(parent, 0, 0, P, 0, nullptr);
        // where 0 puts the frame after the sibling, or first with sibling 0; where 1 puts it
        // before the sibling, or last; the order list checked next stays in creation order because
        // every priority is still 0.
        FrMoveInOrder(kids[c.frame], c.where, c.sibling == kNone ? 0 : kids[c.sibling]);
        EXPECT_EQ((Frames{kids[c.result[0]], kids[c.result[1]], kids[c.result[2]], kids[c.result[3]]}),
                  ChildList(parent));
        EXPECT_EQ((Frames{kids[0], kids[1], kids[2], kids[3]}), OrderList(parent));
        // Destroying the parent takes its four children with it, so each case starts from fresh
        // frames.
        FrDestroy(parent);
    }
}

TEST_F(FrRelation, EightRelationKinds) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame a = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame b = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame c = FrCreate(parent, 0, 0, P, 0, nullptr);
    FrSetPriority(c, -4);  // order list c, a, b; child list a, b, c
    // With order list c, a, b and child list a, b, c, the cases show kinds 0 and 7 giving the ends
    // of the order list, 1 and 3 the ends of the child list, 2 and 4 stepping forward and back in
    // the order list, and 5 and 6 forward and back in the child list; kinds 0, 1, 3 and 7 take no
    // reference.
    const struct {
        uint32_t kind;
        HFrame ref;
        HFrame result;
    } kCases[] = {
        {0, 0, c}, {1, 0, a}, {2, a, b}, {2, b, 0}, {3, 0, c}, {4, a, c}, {4, c, 0},
        {5, a, b}, {5, c, 0}, {6, b, a}, {6, a, 0}, {7, 0, b},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " from " << k.ref);
        EXPECT_EQ(k.result, FrGetChildByOrder(parent, k.kind, k.ref));
    }
    // A frame without children has no relations of any kind.
    for (uint32_t kind : {0u, 1u, 3u, 7u})
        EXPECT_EQ(0u, FrGetChildByOrder(a, kind, 0));

    // FrGetNextInOrder starts from a frame rather than a parent; in every case here differs is 1
    // exactly when the neighbour's priority is not the starting frame's, as from c at -4 to a at
    // 0, and 0 when there is no neighbour.
    const struct {
        uint32_t kind;
        HFrame frame;
        HFrame result;
        int differs;
    } kNext[] = {
        {2, c, a, 1}, {2, a, b, 0}, {2, b, 0, 0}, {4, a, c, 1}, {5, a, b, 0}, {5, b, c, 1},
    };
    for (const auto& n : kNext) {
        SCOPED_TRACE(testing::Message() << "kind " << n.kind << " from " << n.frame);
        // Starting at -1, which none of the cases expects, shows that differs is written even when
        // no frame comes back.
        int differs = -1;
        EXPECT_EQ(n.result, FrGetNextInOrder(n.kind, n.frame, &differs));
        EXPECT_EQ(n.differs, differs);
    }
}

TEST_F(FrRelation, NewWindowGoesInFrontOfWindowsBehindTheTip) {
    // Id -1 makes this window the tip, as FrIsTipFrame confirms below, so later windows are placed
    // behind it.
    HFrame tip = FrCreate(0, kFrStyleWindow, -1, X, 0, nullptr);
    HFrame first = FrCreate(0, kFrStyleWindow, 1, W, 0, nullptr);
    EXPECT_EQ((Frames{first, tip}), Windows());
    s_calls.clear();
    HFrame second = FrCreate(0, kFrStyleWindow, 2, Y, 0, nullptr);
    // Its handlers are live for both halves of its own activation, which
    // comes before the frame counts as created.
    EXPECT_EQ("Y5 Y4 Y9 Y2 Y2 Y47 Y10", Codes());
    EXPECT_EQ("Y2:0 Y2:1", Activations());
    // Neither half sees kFrStateCreated in the state word, which Answer reads from the frame
    // record as each call comes in.
    for (const Call& c : CallsWith(kFrCodeActivate.code))
        EXPECT_EQ(0u, c.state & kFrStateCreated);
    EXPECT_EQ((Frames{first, second, tip}), Windows());
    EXPECT_TRUE(FrIsTipFrame(tip));
    EXPECT_FALSE(FrIsTipFrame(second));
}

TEST_F(FrRelation, DestroyingTheFrontWindowActivatesTheOneBehind) {
    HFrame back = FrCreate(0, kFrStyleWindow, 1, W, 0, nullptr);
    HFrame front = FrCreate(0, kFrStyleWindow, 2, Y, 0, nullptr);
    s_calls.clear();
    FrDestroy(front);
    EXPECT_EQ("Y2:0 W2:1", Activations());
    // Both activation calls fall between Y's code 47 and its code 11, so the handover happens
    // while Y is still being destroyed.
    EXPECT_EQ("Y47 Y2 W2 Y11", Codes());
    EXPECT_EQ((Frames{back}), Windows());
    // A window that is not the front one just leaves.
    HFrame again = FrCreate(0, kFrStyleWindow, 3, Y, 0, nullptr);
    s_calls.clear();
    FrDestroy(back);
    EXPECT_EQ("", Activations());
    EXPECT_EQ((Frames{again}), Windows());
    // The last window only deactivates itself.
    s_calls.clear();
    FrDestroy(again);
    EXPECT_EQ("Y2:0", Activations());
    EXPECT_EQ(Frames{}, Windows());
}

TEST_F(FrRelation, CursorFrameEndsUpSecondFromTheFront) {
    static const struct {
        bool withTip;
        int order[3];  // 0 the window, 1 the cursor frame, 2 the tip
    } kCases[] = {
        {false, {1, 0, -1}},
        {true, {0, 1, 2}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.withTip);
        // Each round starts with one ordinary window; the cursor frame, id -2, is made after it,
        // and in the second round after a tip made with id -1.
        HFrame frames[3] = {FrCreate(0, kFrStyleWindow, 1, W, 0, nullptr), 0, 0};
        if (c.withTip)
            frames[2] = FrCreate(0, kFrStyleWindow, -1, Y, 0, nullptr);
        s_calls.clear();
        frames[1] = FrCreate(0, kFrStyleWindow, -2, X, 0, nullptr);
        EXPECT_EQ("X2:0 X2:1", Activations());
        Frames expected;
        // order lists the expected Windows() result back to front as indices into frames, -1
        // marking the absent tip: {1, 0, -1} puts the cursor frame behind the window, {0, 1, 2}
        // between the window and the tip.
        for (int i : c.order)
            if (i >= 0)
                expected.push_back(frames[i]);
        EXPECT_EQ(expected, Windows());
        // Destroying every frame made keeps the next round from seeing this round's windows.
        for (HFrame f : frames)
            if (f)
                FrDestroy(f);
    }
}

TEST_F(FrRelation, ActivatingAWindowThroughItsChild) {
    HFrame back = FrCreate(0, kFrStyleWindow, 1, W, 0, nullptr);
    HFrame front = FrCreate(0, kFrStyleWindow, 2, Y, 0, nullptr);
    // inner sits two levels below the window back.
    HFrame inner = FrCreate(FrCreate(back, 0, 0, P, 0, nullptr), 0, 0, P, 0, nullptr);
    uint32_t before = FrCacheInvalidations();
    s_calls.clear();
    // Activation climbs to the window holding inner, deactivates front, activates back and brings
    // it to the front, which costs one cache invalidation.
    FrActivateWindow(inner);
    EXPECT_EQ("Y2:0 W2:1", Activations());
    EXPECT_EQ((Frames{front, back}), Windows());
    EXPECT_EQ(before + 1, FrCacheInvalidations());
    // The front window again: deactivated and activated, nothing moves.
    s_calls.clear();
    FrActivateWindow(back);
    EXPECT_EQ("W2:0 W2:1", Activations());
    EXPECT_EQ(before + 1, FrCacheInvalidations());
    // A frame in no window only deactivates the front one.
    s_calls.clear();
    // A top-level frame without kFrStyleWindow belongs to no window, so the front window loses
    // activation and none gains it.
    FrActivateWindow(FrCreate(0, 0, 0, P, 0, nullptr));
    EXPECT_EQ("W2:0", Activations());
    EXPECT_EQ((Frames{front, back}), Windows());
}

TEST_F(FrRelation, OverlaysInCreationOrder) {
    HFrame a = FrCreate(0, kFrStyleOverlay, 0, P, 0, nullptr);
    HFrame b = FrCreate(0, kFrStyleOverlay, 0, P, 0, nullptr);
    // c has a parent, yet it is still listed among the overlays, after a and b.
    HFrame c = FrCreate(a, kFrStyleOverlay, 0, P, 0, nullptr);
    EXPECT_EQ((Frames{a, b, c}), Overlays());
    EXPECT_EQ(Frames{}, Windows());
    EXPECT_EQ("", Activations());
    // Destroying a also removes its child c from the overlay list.
    FrDestroy(a);
    EXPECT_EQ((Frames{b}), Overlays());
}

TEST_F(FrRelation, SharedChildIdFindsOneThenTheSurvivor) {
    // Both rounds run because the test accepts either s1 or s2 from FrGetChild; either way the
    // other one must be found once one is gone.
    for (bool destroyFound : {true, false}) {
        SCOPED_TRACE(destroyFound);
        HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
        HFrame other = FrCreate(0, 0, 0, Q, 0, nullptr);
        HFrame s1 = FrCreate(parent, 0, 5, P, 0, nullptr);
        HFrame s2 = FrCreate(parent, 0, 5, P, 0, nullptr);
        // cousin shares id 5 under another parent and must not disturb either lookup.
        HFrame cousin = FrCreate(other, 0, 5, P, 0, nullptr);
        HFrame found = FrGetChild(parent, 5);
        EXPECT_TRUE(found == s1 || found == s2);
        EXPECT_EQ(cousin, FrGetChild(other, 5));
        EXPECT_EQ(0u, FrGetChild(parent, 6));
        EXPECT_EQ(5, FrGetChildId(s2));
        HFrame survivor = found == s1 ? s2 : s1;
        if (destroyFound) {
            FrDestroy(found);
            EXPECT_EQ(survivor, FrGetChild(parent, 5));
        } else {
            FrDestroy(survivor);
            EXPECT_EQ(found, FrGetChild(parent, 5));
        }
        FrDestroy(parent);
        FrDestroy(other);
    }
}

TEST_F(FrRelation, FirstSiblingKeepsTheName) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame other = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame first = FrCreate(parent, 0, 1, P, 0, L"Panel");
    // The three names differ only in case, and the lookups below use the StrHashNoCaseW hash of
    // "panel", finding first and cousin.
    HFrame second = FrCreate(parent, 0, 2, P, 0, L"PANEL");
    HFrame cousin = FrCreate(other, 0, 1, P, 0, L"panel");
    uint32_t name = StrHashNoCaseW(L"panel");
    EXPECT_EQ(first, FrFindChildByName(parent, name));
    EXPECT_EQ(cousin, FrFindChildByName(other, name));
    EXPECT_EQ(0u, FrFindChildByName(parent, StrHashNoCaseW(L"Button")));
    FrDestroy(first);
    // The second one was never entered under the name.
    EXPECT_EQ(0u, FrFindChildByName(parent, name));
    EXPECT_TRUE(FrIsValid(second));
}

TEST_F(FrRelation, DescendantsOfAFrame) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame child = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame grandchild = FrCreate(child, 0, 0, P, 0, nullptr);
    HFrame sibling = FrCreate(parent, 0, 0, P, 0, nullptr);
    const struct {
        HFrame a, b;
        int result;
    } kCases[] = {
        {Root(), grandchild, 1}, {Root(), Root(), 1}, {parent, grandchild, 1}, {child, child, 1},
        {child, parent, 0},      {sibling, child, 0}, {0, child, 0},            {child, 0, 0},
    };
    // FrIsDescendant(a, b) is 1 when a is b or above it; top-level frames made with parent 0 count
    // as under Root(), and 0 on either side gives 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " over " << c.b);
        EXPECT_EQ(c.result, FrIsDescendant(c.a, c.b));
    }
}

TEST_F(FrRelation, PlaceholderWalkSurvivesChangesDuringIt) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame kids[5];
    for (HFrame& k : kids)
        k = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame late = 0;
    HFrame nextSeenAtThird = 0;
    // The walked frames' procedure changes the children as it is called.
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        // Only code 70, sent by the walk below, triggers changes; every other code P gets leaves
        // the children alone.
        if (m->code != 70)
            return;
        if (m->frame == kids[0])
            FrDestroy(kids[1]);  // the next one
        if (m->frame == kids[2]) {
            FrMoveInOrder(kids[3], 0, 0);  // to the front, behind the walk
            late = FrCreate(parent, 0, 0, P, 0, nullptr);
            nextSeenAtThird = FrGetChildByOrder(parent, kFrNextChild, kids[2]);
        }
    };
    // The placeholder is an extra relations entry put into the parent's list to mark the walk's
    // place; each step returns the entry beyond it and moves it along, so a neighbour destroyed or
    // moved during a step never leaves the walk on a stale entry.
    FrRelations placeholder;
    FrRelationsInitPlaceholder(&placeholder);
    FrRelations* up = &FrGetRecord(parent)->relations;
    Frames walked;
    for (FrRelations* r = FrMoveRelative(up, kFrFirstChild, &placeholder); r;
         r = FrMoveRelative(up, kFrNextChild, &placeholder)) {
        HFrame frame = FrFrameOfRelations(r)->chain.handle;
        walked.push_back(frame);
        FrSendMessage(frame, 70, 0, 0);
    }
    // The placeholder stays linked after the loop, so it is unlinked before the lists are checked.
    FrRelationsUnlinkPlaceholder(&placeholder);
    // kids[1] is gone before the walk reaches it, kids[3] was moved behind the walk, and late,
    // appended at the end, is still reached.
    EXPECT_EQ((Frames{kids[0], kids[2], kids[4], late}), walked);
    EXPECT_EQ(kids[4], nextSeenAtThird);  // walks pass the placeholder by
    EXPECT_EQ((Frames{kids[3], kids[0], kids[2], kids[4], late}), ChildList(parent));
    EXPECT_EQ(late, FrGetChildByOrder(parent, kFrLastChild, 0));
}

TEST_F(FrRelation, MoveRelativeInTheOrderList) {
    HFrame parent = FrCreate(0, 0, 0, Q, 0, nullptr);
    HFrame a = FrCreate(parent, 0, 0, P, 0, nullptr);
    HFrame b = FrCreate(parent, 0, 0, P, 0, nullptr);
    FrRelations* up = &FrGetRecord(parent)->relations;
    FrRelations placeholder;
    FrRelationsInitPlaceholder(&placeholder);
    // Backwards from the last by priority: the entry goes before each.
    Frames walked;
    for (FrRelations* r = FrMoveRelative(up, kFrLastByPriority, &placeholder); r;
         r = FrMoveRelative(up, kFrPrevByPriority, &placeholder))
        walked.push_back(FrFrameOfRelations(r)->chain.handle);
    EXPECT_EQ((Frames{b, a}), walked);
    // After the backward walk the placeholder sits before the last frame returned, a, at the head
    // of the order list.
    EXPECT_EQ(&placeholder, ListFirst(&up->order));
    FrRelationsUnlinkPlaceholder(&placeholder);
    EXPECT_EQ((Frames{a, b}), OrderList(parent));
    // Without a neighbour nothing moves.
    FrRelationsInitPlaceholder(&placeholder);
    FrRelations* empty = &FrGetRecord(a)->relations;
    EXPECT_EQ(nullptr, FrMoveRelative(empty, kFrFirstChild, &placeholder));
    EXPECT_TRUE(ListEmpty(&empty->children));
}

// Each helper breaks one rule and runs inside EXPECT_EXIT below, in a separate process, so the
// frames it makes never reach the fixture; kind 8 lies past the eight kinds 0 to 7.
void UnknownKind() { FrGetChildByOrder(0, 8, 0); }
// kFrNextChild needs a reference frame to step from.
void KindWithoutReference() { FrGetChildByOrder(0, kFrNextChild, 0); }
// The root has no parent, so there is no child list to move it in.
void MoveTheRoot() { FrMoveInOrder(Root(), 0, 0); }
// a and b are separate top-level frames, so the moved child and the sibling have different
// parents.
void MoveNextToACousin() {
    HFrame a = FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
    HFrame b = FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
    FrMoveInOrder(FrCreate(a, 0, 0, FrTest::P, 0, nullptr), 0, FrCreate(b, 0, 0, FrTest::P, 0, nullptr));
}
// Root() already answers after the fixture's FrInitialize, so this would be a second root.
void SecondRoot() { FrCreateRoot(); }
void ChildDestroyedLast() {
    // A frame must have lost its children before its relations go.
    HFrame frame = FrCreate(0, 0, 0, FrTest::P, 0, nullptr);
    FrCreate(frame, 0, 0, FrTest::P, 0, nullptr);
    FrRelationsRelease(FrGetRecord(frame));
}

TEST_F(FrRelationDeathTest, BrokenRelationsAssert) {
    static const struct {
        const char* name;
        void (*call)();
    } kCases[] = {
        {"unknown relation kind", UnknownKind},
        {"relation kind without its reference", KindWithoutReference},
        {"moving a frame without a parent", MoveTheRoot},
        {"moving next to a frame of another parent", MoveNextToACousin},
        {"a second root", SecondRoot},
        {"relations released with children", ChildDestroyedLast},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each must exit with code 1 and a message naming FrRelation.cpp with a line number in
        // parentheses.
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), "FrRelation\\.cpp\\(\\d+\\)");
    }
}

TEST_F(FrRelationDeathTest, PopupOverlayIsRefused) {
    EXPECT_EXIT(FrCreate(0, kFrStyleWindow | kFrStyleOverlay, 0, FrTest::P, 0, nullptr), testing::ExitedWithCode(1),
                "A frame cannot be both a popup and an overlay\\.\\s+\\S*FrRelation\\.cpp\\(\\d+\\)");
    // Also when a procedure adds the second bit while it is set up.
    s_behaviour[0].addStyle = kFrStyleOverlay;
    EXPECT_EXIT(FrCreate(0, kFrStyleWindow, 0, FrTest::P, 0, nullptr), testing::ExitedWithCode(1),
                "A frame cannot be both a popup and an overlay\\.\\s+\\S*FrRelation\\.cpp\\(\\d+\\)");
}

}  // namespace
