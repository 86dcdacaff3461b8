/*
 * Tests the default dialog and control procedures. Tab and Shift+Tab walk among the enabled
 * tab-stop controls of a dialog, and a dialog hands its focus to its first tab stop. A left press
 * focuses a tab stop, and enabling or disabling reaches every child except the exempt subtrees.
 * The tests also cover the handling of background box requests and the default box procedure named
 * at pre-creation. The fixture makes one dialog per test, and Control and Container lay frames out
 * left to right by advancing nextX. Tests that nest frames reset nextX for the children and
 * restore it afterwards, so later siblings continue the dialog's row.
 */
#include "CtlDef.h"
#include "CtlTestFrames.h"
#include "FrCodes.h"
#include "FrContent.h"

namespace {

using namespace CtlTest;

// kShift is the only modifier value that makes Tab walk backward. Every other nonzero set of
// modifiers leaves the focus where it was.
constexpr uint32_t kTab = 22;
constexpr uint32_t kShift = 0x4;

// A dialog of 400 x 300 at {100, 100} on the screen; controls are tab
// stops of 40 x 20 placed left to right in it, in creation order.
class CtlDef : public CtlFrames {
protected:
    HFrame dialog = 0;
    // nextX is the left edge, in the parent's space, for the next control or container.
    float nextX = 10;

    void SetUp() override {
        CtlFrames::SetUp();
        dialog = Make(0, {100, 100, 500, 400}, 0, CtlDefDialogProc, 1);
    }
    // Controls are 40 x 20 at y 10 with a 10 gap, and they are tab stops unless a style is given.
    HFrame Control(HFrame parent, uint32_t style = kCtlStyleTabStop, int32_t id = 2) {
        HFrame f = Make(parent, {nextX, 10, nextX + 40, 30}, style, CtlDefControlProc, id);
        nextX += 50;
        return f;
    }
    HFrame Container(HFrame parent, uint32_t style = 0) {
        // Containers are 150 x 100 at y 100, below the row of controls, so the row does not
        // overlap them.
        HFrame f = Make(parent, {nextX, 100, nextX + 150, 200}, style, X, 3);
        nextX += 160;
        return f;
    }
    void Tab(uint32_t modifiers = 0) { KeyDown(kTab, 0, modifiers); KeyUp(kTab, modifiers); }
    // The screen point at the middle of a frame.
    static Vec2 Middle(HFrame f) {
        Vec2 position, size;
        FrGetPlacementInfo(f, &position, &size, nullptr, nullptr);
        Vec2 parent = {0, 0};
        for (HFrame p = FrGetParent(f); p && p != Root(); p = FrGetParent(p)) {
            Vec2 at;
            FrGetPlacementInfo(p, &at, nullptr, nullptr, nullptr);
            parent = {parent.x + at.x, parent.y + at.y};
        }
        return {parent.x + position.x + size.x / 2, parent.y + position.y + size.y / 2};
    }
};

using CtlDefDeathTest = CtlDef;

TEST_F(CtlDef, TabWrapsForwardAndShiftTabBackward) {
    HFrame a = Control(dialog);
    HFrame b = Control(dialog);
    HFrame c = Control(dialog);
    static const struct {
        int start;
        uint32_t modifiers;
        int focus;
    } kCases[] = {
        {0, 0, 1}, {1, 0, 2}, {2, 0, 0}, {0, kShift, 2}, {2, kShift, 1}, {1, kShift, 0},
    };
    const HFrame stops[] = {a, b, c};
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.start << ' ' << k.modifiers);
        ASSERT_EQ(1, FrSetFocus(stops[k.start]));
        Tab(k.modifiers);
        EXPECT_EQ(stops[k.focus], FrGetFocus());
    }
}

TEST_F(CtlDef, OtherModifiersAndControlsOutsideDialogsIgnoreTab) {
    HFrame a = Control(dialog);
    Control(dialog);
    // Values 5, 6 and 7 include the shift bit along with others, yet they still do nothing.
    static const uint32_t kModifiers[] = {1, 2, 3, 5, 6, 7};
    for (uint32_t modifiers : kModifiers) {
        SCOPED_TRACE(modifiers);
        FrSetFocus(a);
        Tab(modifiers);
        EXPECT_EQ(a, FrGetFocus());
    }
    // Without a dialog above it a control keeps the focus.
    HFrame plain = Make(0, {600, 100, 900, 400}, 0, X, 4);
    // nextX is reset so the two controls fall inside plain rather than beyond its edge.
    nextX = 10;
    HFrame lone = Control(plain);
    Control(plain);
    FrSetFocus(lone);
    Tab();
    EXPECT_EQ(lone, FrGetFocus());
}

// With one tab stop, neither direction finds another stop, so the focus stays on a.
TEST_F(CtlDef, OnlyTabStopKeepsTheFocus) {
    HFrame a = Control(dialog);
    Control(dialog, 0);  // a control that is no tab stop
    FrSetFocus(a);
    Tab();
    EXPECT_EQ(a, FrGetFocus());
    Tab(kShift);
    EXPECT_EQ(a, FrGetFocus());
}

TEST_F(CtlDef, TabClimbsOutOfContainersAndSearchesChildrenFirst) {
    HFrame a = Control(dialog);
    // A container that is itself a tab stop: its children come first.
    HFrame box = Container(dialog, kCtlStyleTabStop);
    // With the control procedure added, the container becomes a tab-stop control in its own right.
    FrAddHandler(box, CtlDefControlProc, 0);
    float x = nextX;
    // nextX is reset so the inner controls sit inside box, and restored afterwards so b continues
    // the dialog's row.
    nextX = 10;
    HFrame inner1 = Control(box);
    HFrame inner2 = Control(box);
    nextX = x;
    HFrame b = Control(dialog);
    FrSetFocus(a);
    Tab();
    EXPECT_EQ(inner1, FrGetFocus());
    Tab();
    EXPECT_EQ(inner2, FrGetFocus());
    Tab();
    EXPECT_EQ(b, FrGetFocus());
    // Going back from b enters the container and lands on its last child, not on the container.
    Tab(kShift);
    EXPECT_EQ(inner2, FrGetFocus());
    // From the container itself its own children are not looked at.
    FrSetFocus(box);
    Tab();
    EXPECT_EQ(b, FrGetFocus());
}

TEST_F(CtlDef, DisabledControlsAndControlsUnderDisabledFramesAreSkipped) {
    HFrame a = Control(dialog);
    // The disabled tab stop is skipped, and so is the tab stop inside the disabled container. Both
    // directions therefore pass straight between a and c.
    Control(dialog, uint32_t(kCtlStyleTabStop) | kFrStyleDisabled);
    HFrame box = Container(dialog, kFrStyleDisabled);
    float x = nextX;
    nextX = 10;
    Control(box);
    nextX = x;
    HFrame c = Control(dialog);
    FrSetFocus(a);
    Tab();
    EXPECT_EQ(c, FrGetFocus());
    Tab(kShift);
    EXPECT_EQ(a, FrGetFocus());
}

TEST_F(CtlDef, DialogFocusesItsFirstTabStop) {
    Control(dialog, 0);
    HFrame a = Control(dialog);
    HFrame b = Control(dialog);
    // Gaining the focus passes it on.
    FrSetFocus(dialog);
    EXPECT_EQ(a, FrGetFocus());
    // Code 2 with a nonzero word, when the focus is outside.
    HFrame outside = Make(0, {600, 100, 700, 200}, kCtlStyleTabStop, CtlDefControlProc, 5);
    FrSetFocus(outside);
    // A zero word leaves the focus outside. A nonzero word pulls it to the first tab stop,
    // skipping the earlier control that is no tab stop.
    FrSendToFrame(FrGetRecord(dialog), 2, 0, 0);
    EXPECT_EQ(outside, FrGetFocus());
    FrSendToFrame(FrGetRecord(dialog), 2, 1, 0);
    EXPECT_EQ(a, FrGetFocus());
    // Inside already: nothing moves.
    FrSetFocus(b);
    FrSendToFrame(FrGetRecord(dialog), 2, 1, 0);
    EXPECT_EQ(b, FrGetFocus());
    // A press on the dialog's own background.
    FrSetFocus(outside);
    // The point is 300 right and 250 down from the dialog's corner, clear of the controls, which
    // end at x 160 and y 30.
    Vec2 p = {100 + 300, 100 + 250};
    Down(0, p, 1);
    Up(0, p, 0);
    EXPECT_EQ(a, FrGetFocus());
}

TEST_F(CtlDef, DialogWithoutTabStopsLetsTheFocusGo) {
    Control(dialog, 0);
    FrSetFocus(dialog);
    EXPECT_EQ(0u, FrGetFocus());
}

TEST_F(CtlDef, LeftPressFocusesATabStop) {
    HFrame a = Control(dialog);
    HFrame plain = Control(dialog, 0);
    HFrame b = Control(dialog);
    // The flags turn on mouse delivery for a and plain, so the presses below reach them.
    FrMouseSetFlags(a, kFrMouseLeft | kFrMouseRight | kFrMouseMiddle, 0);
    FrMouseSetFlags(plain, kFrMouseLeft | kFrMouseRight | kFrMouseMiddle, 0);
    FrSetFocus(b);
    // The right button (2 in the event's numbering) does nothing.
    Down(2, Middle(a), 4);
    Up(2, Middle(a), 0);
    EXPECT_EQ(b, FrGetFocus());
    Down(0, Middle(plain), 1);
    Up(0, Middle(plain), 0);
    EXPECT_EQ(b, FrGetFocus());
    Down(0, Middle(a), 1);
    Up(0, Middle(a), 0);
    EXPECT_EQ(a, FrGetFocus());
}

// Disabling recurses through the container to inner, but stops at the kCtlStyleNoEnable frame, so
// kept and its child keep their state. Enabling again reaches the same frames.
TEST_F(CtlDef, EnableReachesEveryChildButExemptSubtrees) {
    HFrame a = Control(dialog);
    HFrame box = Container(dialog);
    HFrame inner = Make(box, {10, 10, 50, 30}, 0, X, 7);
    HFrame kept = Make(dialog, {300, 200, 350, 250}, kCtlStyleNoEnable, X, 8);
    HFrame keptInner = Make(kept, {1, 1, 20, 20}, 0, X, 9);
    auto disabled = [](HFrame f) { return (FrGetRecord(f)->state & kFrStateDisabled) != 0; };
    EXPECT_EQ(0, FrEnable(dialog, 0));
    EXPECT_TRUE(disabled(dialog));
    EXPECT_TRUE(disabled(a));
    EXPECT_TRUE(disabled(box));
    EXPECT_TRUE(disabled(inner));
    EXPECT_FALSE(disabled(kept));
    EXPECT_FALSE(disabled(keptInner));
    FrEnable(dialog, 1);
    EXPECT_FALSE(disabled(a));
    EXPECT_FALSE(disabled(inner));
}

// Added after P, the control procedure receives each request first. A request of kind 0 stops
// there, while kind 3 is passed on and reaches P once.
TEST_F(CtlDef, BoxRequestOfTheBackgroundIsConsumed) {
    // A recording procedure under the control's own.
    HFrame f = Make(dialog, {10, 10, 50, 30}, 0, P, 6);
    FrAddHandler(f, CtlDefControlProc, 0);
    s_calls.clear();
    FrBoxRequest request = {0, 0, {0, 0, 10, 10}, 0, nullptr};
    FrSendToFrame(FrGetRecord(f), kFrCodeBoxRequest.code, uintptr_t(&request), 0);
    EXPECT_TRUE(CallsWith(kFrCodeBoxRequest.code).empty());
    request.kind = 3;
    FrSendToFrame(FrGetRecord(f), kFrCodeBoxRequest.code, uintptr_t(&request), 0);
    EXPECT_EQ(1u, CallsWith(kFrCodeBoxRequest.code).size());
}

TEST_F(CtlDef, ControlsNameTheDefaultBoxProcedure) {
    uint32_t style = 0;
    FrProc base = nullptr;
    uint32_t baseFlags = 0;
    uintptr_t baseUserData = 0;
    FrCreateRecord record = {0, &style, 0, &base, &baseFlags, &baseUserData};
    FrMessage m = {0, kFrCodePreCreate.code, nullptr, 0, 0, 0};
    // Called directly with a pre-create record, the procedure writes FrDefBoxProc into the base
    // slot it is given.
    CtlDefControlProc(&m, uintptr_t(&record), 0);
    EXPECT_EQ(FrDefBoxProc, base);
    EXPECT_NE(nullptr, base);
    // A control's chain holds it below the control's procedure.
    HFrame f = Control(dialog);
    EXPECT_EQ(1, FrHasHandler(f, FrDefBoxProc));
}

TEST_F(CtlDefDeathTest, CreateOutsideTheChainAsserts) {
    HFrame f = Make(dialog, {10, 10, 50, 30}, 0, X, 6);
    uintptr_t slot = 0, initial = 0;
    FrMessage m = {f, kFrCodeCreate.code, &slot, 0, 0, 0};
    // Sending the create code straight to either procedure, outside a frame's handler chain, exits
    // with code 1 and a message containing "CtlDef".
    EXPECT_EXIT(CtlDefControlProc(&m, uintptr_t(&initial), 0), testing::ExitedWithCode(1), "CtlDef");
    EXPECT_EXIT(CtlDefDialogProc(&m, uintptr_t(&initial), 0), testing::ExitedWithCode(1), "CtlDef");
}

}  // namespace
