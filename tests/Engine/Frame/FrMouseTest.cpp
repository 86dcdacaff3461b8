/*
 * Tests the frame system's mouse handling through the FrInput fixture. Its helpers Move, Down, Up,
 * Mouse and Outside feed event-system mouse records into the frame system. The fixture's
 * behaviours record each message a frame hears into got, and Seq and With filter that record by
 * message code. Seq entries read as the behaviour letter passed to Make, the code, and for some
 * codes a value after the colon. Tests clear got before each step so an expected sequence covers
 * only that step. They cover disabled, modal and hidden frames, button renumbering, the pressing,
 * tracked and hover frames, drag and drop, popups, parent notifications and the hover-changed
 * broadcast.
 */
#include "FrCodes.h"
#include "FrInputTest.h"
#include "Log.h"
#include <cwchar>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// Event-system buttons and their held bits.
constexpr uint32_t kLeft = 0, kMiddle = 1, kRight = 2;
// Held bits are 1 shifted by the event-system button number, as the extra-button test also uses.
constexpr uint32_t kLeftBit = 1, kMiddleBit = 2, kRightBit = 4;

using FrMouse = FrInput;

TEST_F(FrMouse, PressOverADisabledFrameReachesNobody) {
    HFrame a = Make(0, {100, 100, 300, 300});
    Move({150, 150});
    ASSERT_EQ(a, FrGetHoverFrame());
    // The disabled frame b lies over a at the press point. The press takes the hover from a
    // (P35:0) and delivers no press to anyone.
    HFrame b = Make(0, {120, 120, 200, 200}, kFrStyleDisabled, Q);
    got.clear();
    Down(kLeft, {150, 150}, kLeftBit);
    EXPECT_EQ("P35:0", Seq());
    EXPECT_EQ(0u, FrGetHoverFrame());
    // A child of a disabled frame counts as disabled too.
    HFrame c = Make(b, {0, 0, 40, 40}, 0, C);
    Up(kLeft, {150, 150}, 0);
    got.clear();
    Down(kLeft, {130, 130}, kLeftBit);
    EXPECT_EQ("", Seq());
    EXPECT_EQ(0u, FrGetHoverFrame());
    (void)c;
}

// The event system's button 2 is the right button, which frames see as 1;
// its 1 (middle) they see as 2. The press is hit-tested with the flag of
// the button as the frames number it.
TEST_F(FrMouse, ButtonsAreRenumberedForFrames) {
    static const struct {
        uint32_t flags;       // the frame's mouse flags
        uint32_t button;      // in the event record
        uint32_t held;
        bool reaches;
        uint32_t msgButton;
        uint32_t pressed;
    } kCases[] = {
        {0x13, kRight, kRightBit, true, 1, 0x2},
        {0x15, kMiddle, kMiddleBit, true, 2, 0x4},
        {0x11, kRight, kRightBit, false, 0, 0},
        {0x15, kRight, kRightBit, false, 0, 0},
        {0x13, kMiddle, kMiddleBit, false, 0, 0},
        {0x11, kLeft, kLeftBit, true, 0, 0x1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " button " << c.button);
        HFrame f = Make(0, {100, 100, 300, 300});
        FrMouseSetFlags(f, c.flags, 0xff);
        EXPECT_EQ(c.flags, FrMouseGetFlags(f));
        got.clear();
        Down(c.button, {150, 150}, c.held);
        auto downs = With(34);
        ASSERT_EQ(c.reaches ? 1u : 0u, downs.size());
        if (c.reaches) {
            EXPECT_EQ(f, downs[0].frame);
            EXPECT_EQ(c.msgButton, downs[0].mouse.button);
            EXPECT_EQ(c.pressed, downs[0].mouse.pressed);
            EXPECT_EQ(1u, downs[0].mouse.over);
        }
        Up(c.button, {150, 150}, 0);
        EXPECT_EQ(c.reaches ? 1u : 0u, With(44).size());
        FrDestroy(f);
    }
}

TEST_F(FrMouse, PressOnTheTitleTracksTheWindowWithoutHoveringIt) {
    HFrame w = Make(0, {100, 100, 400, 400}, kFrStyleWindow, W);
    titleFrame = w;
    // titleFrom is the fixture's title boundary for titleFrame.
    titleFrom = 280;  // the top 20 units
    got.clear();
    // A press in the title tracks the window but neither hovers it nor sends it the press (code
    // 34).
    Down(kLeft, {200, 390}, kLeftBit);
    EXPECT_EQ(FrGetRecord(w), FrMouseTracked());
    EXPECT_EQ(0u, FrGetHoverFrame());
    EXPECT_EQ("", Seq({34}));
    Up(kLeft, {200, 390}, 0);
    // Over the client area the window is tracked and hovered, and pressed.
    Down(kLeft, {200, 200}, kLeftBit);
    EXPECT_EQ(FrGetRecord(w), FrMouseTracked());
    EXPECT_EQ(w, FrGetHoverFrame());
    EXPECT_EQ("W34", Seq({34}));
}

TEST_F(FrMouse, ASecondButtonGoesToTheHoverFrame) {
    HFrame a = Make(0, {100, 100, 300, 300});
    HFrame b = Make(0, {400, 100, 600, 300}, 0, Q);
    FrMouseSetFlags(b, kFrMouseRight, 0);
    Down(kLeft, {150, 150}, kLeftBit);
    ASSERT_EQ(a, FrGetHoverFrame());
    got.clear();
    // The second press, made over b, still goes to a because a already holds a button. The frame
    // button is 1 (right), and pressed is 3: left 0x1 with right 0x2.
    Down(kRight, {450, 150}, kLeftBit | kRightBit);
    EXPECT_EQ(a, FrGetHoverFrame());
    EXPECT_EQ(FrGetRecord(a), FrMouseTracked());
    auto downs = With(34);
    ASSERT_EQ(1u, downs.size());
    EXPECT_EQ(a, downs[0].frame);
    EXPECT_EQ(1u, downs[0].mouse.button);
    EXPECT_EQ(3u, downs[0].mouse.pressed);
    // Moves while buttons are held go to the pressing frame, over or not.
    got.clear();
    Move({460, 160}, kLeftBit | kRightBit);
    // Both move messages go to a, and the first says the mouse is not over it.
    EXPECT_EQ("P42 P42", Seq());
    EXPECT_EQ(0u, With(42)[0].mouse.over);
    EXPECT_EQ(a, FrGetHoverFrame());
    (void)b;
}

TEST_F(FrMouse, ReleaseOutsideStillReachesThePressingFrame) {
    HFrame a = Make(0, {100, 100, 300, 300});
    Down(kLeft, {150, 150}, kLeftBit);
    got.clear();
    // The release lands outside every frame but still reaches a, with over 0, no buttons left
    // pressed, and button 0 for the left.
    Up(kLeft, {700, 700}, 0);
    auto ups = With(44);
    ASSERT_EQ(1u, ups.size());
    EXPECT_EQ(a, ups[0].frame);
    EXPECT_EQ(0u, ups[0].mouse.over);
    EXPECT_EQ(0u, ups[0].mouse.pressed);
    EXPECT_EQ(0u, ups[0].mouse.button);
    // Over it, the flag is 1.
    Down(kLeft, {150, 150}, kLeftBit);
    got.clear();
    Up(kLeft, {160, 160}, 0);
    ASSERT_EQ(1u, With(44).size());
    EXPECT_EQ(1u, With(44)[0].mouse.over);
}

// The source hears 37 at every update, the target 39 and 40, and at the
// end the source 36 with the answer; the target gets 38 only for a
// non-zero answer.
TEST_F(FrMouse, DropNeedsANonZeroAnswer) {
    static const struct {
        uint32_t answer;
        const char* ending;
    } kCases[] = {{0, "Q40 P36 Q39:0"}, {7, "Q40 Q38 P36 Q39:0"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        HFrame source = Make(0, {100, 100, 300, 300});
        HFrame target = Make(0, {400, 100, 600, 300}, 0, Q);
        FrMouseSetFlags(target, kFrMouseDropTarget, 0);
        // c is captured by value, so the hook keeps the answer of its own case.
        s_behaviour[3].hook = [this, c](const FrMessage* m, uintptr_t w, uintptr_t l) {
            Record(3, m, w, l);
            if (m->code == kFrCodeDragOver.code && c.answer)
                FrDragAnswer(FrWParam(kFrCodeDragOver, w), c.answer);
        };
        LogReader* log = LogReaderOpen(0);
        Move({150, 150});
        Down(kLeft, {150, 150}, kLeftBit);
        uint32_t data[2] = {0x1234, 5};
        readDragKind = 77;
        got.clear();
        // A third argument of 0 makes a plain drag, which ends at the button's release.
        FrDragBegin(source, 0, 0, 77, data, sizeof data);
        data[0] = 0;  // the drag holds a copy
        EXPECT_EQ("P37", Seq({36, 37, 38, 39, 40}));
        got.clear();
        Move({450, 150}, kLeftBit);
        // Entering the target makes it the drop target (Q39:1), and it is asked about the drop
        // (Q40). The source then hears the update (P37) with the answer already set.
        EXPECT_EQ("Q39:1 Q40 P37", Seq({36, 37, 38, 39, 40}));
        auto over = With(40);
        ASSERT_EQ(1u, over.size());
        EXPECT_EQ(77u, over[0].drag.type);
        EXPECT_EQ(0x1234u, over[0].dragData);
        // drag.x is frame-relative: 450 - 400 = 50.
        EXPECT_FLOAT_EQ(50, over[0].drag.x);
        EXPECT_EQ(c.answer, With(37)[0].drag.answer);
        got.clear();
        Up(kLeft, {450, 150}, 0);
        EXPECT_EQ(c.ending, Seq({36, 37, 38, 39, 40}));
        ASSERT_EQ(1u, With(36).size());
        EXPECT_EQ(c.answer, With(36)[0].drag.answer);
        EXPECT_EQ(0, FrIsDragging());
        // The drag's begin and end, with the answer, in the log.
        std::vector<std::wstring> lines;
        int level = 0;
        // Only the drag's own lines are kept from the log, and each must be at level 0.
        while (const wchar_t* line = LogReaderNext(log, &level))
            if (wcsstr(line, L"Frame: drag")) {
                lines.push_back(line);
                EXPECT_EQ(0, level);
            }
        LogReaderClose(log);
        const std::vector<std::wstring> expected = {
            L"Frame: drag begins, kind 77", L"Frame: drag ends, kind 77, answer " + std::to_wstring(c.answer)};
        EXPECT_EQ(expected, lines);
        FrDestroy(source);
        FrDestroy(target);
        // Puts the plain recording hook back on behaviour 3.
        s_behaviour[3].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) { Record(3, m, w, l); };
    }
}

// FrDragBegin runs the move steps at once on the last mouse event.
TEST_F(FrMouse, DragBeginUpdatesAtOnce) {
    HFrame source = Make(0, {100, 100, 300, 300});
    HFrame target = Make(0, {400, 100, 600, 300}, 0, Q);
    FrMouseSetFlags(target, kFrMouseDropTarget, 0);
    Move({450, 150});
    ASSERT_EQ(target, FrGetHoverFrame());
    got.clear();
    FrDragBegin(source, 0, 1, 3, nullptr, 0);
    // The source becomes the hover frame first.
    EXPECT_EQ("Q35:0 P35:1 Q39:1 Q40 P37", Seq({35, 36, 37, 38, 39, 40}));
    EXPECT_EQ(source, FrGetHoverFrame());
    EXPECT_EQ(1, FrIsDragging());
    FrDragCancel();
    EXPECT_EQ(0, FrIsDragging());
    // A cancelled drag ends with answer 0 to the source.
    EXPECT_EQ(0u, With(36).back().drag.answer);
}

TEST_F(FrMouse, AStickyDragSurvivesTheReleaseAndEndsAtTheNextPress) {
    HFrame source = Make(0, {100, 100, 300, 300});
    Move({150, 150});
    Down(kLeft, {150, 150}, kLeftBit);
    // A third argument of 1 makes the drag sticky.
    FrDragBegin(source, 0, 1, 3, nullptr, 0);
    got.clear();
    Up(kLeft, {150, 150}, 0);
    EXPECT_EQ(1, FrIsDragging());
    // The release reaches only the source's code 44; the drag goes on.
    EXPECT_EQ("P44", Seq({34, 36, 44}));
    got.clear();
    Down(kLeft, {160, 160}, kLeftBit);
    EXPECT_EQ(0, FrIsDragging());
    // The next press ends the drag (P36) and is consumed: no press (34) is delivered.
    EXPECT_EQ("P36", Seq({34, 36}));
    // A plain drag ends at the release of its button.
    Up(kLeft, {160, 160}, 0);
    Down(kLeft, {150, 150}, kLeftBit);
    FrDragBegin(source, 0, 0, 3, nullptr, 0);
    got.clear();
    Up(kLeft, {150, 150}, 0);
    EXPECT_EQ(0, FrIsDragging());
    // Here the drag's end (36) comes before the release (44).
    EXPECT_EQ("P36 P44", Seq({34, 36, 44}));
}

TEST_F(FrMouse, OutsideTheWindowNothingIsHit) {
    HFrame a = Make(0, {0, 0, 1280, 960});
    Move({150, 150});
    ASSERT_EQ(a, FrGetHoverFrame());
    got.clear();
    // Events flagged as outside the window drop the hover on a move. Presses and wheel turns reach
    // nobody, so only P35:0 is recorded.
    Outside(kEvtMouseMove, 5, 0);
    EXPECT_EQ(0u, FrGetHoverFrame());
    Outside(kEvtMouseDown, kLeft, kLeftBit);
    Outside(kEvtMouseWheel, 1, kLeftBit);
    EXPECT_EQ("P35:0", Seq());
    Outside(kEvtMouseUp, kLeft, 0);
    // Leaving the window clears the hover too.
    Move({150, 150});
    ASSERT_EQ(a, FrGetHoverFrame());
    // A leave event carries no mouse payload.
    EvtInfo leave = {0, kEvtMouseLeave, 0, nullptr, nullptr};
    FrOnInputEvent(&leave, nullptr);
    EXPECT_EQ(0u, FrGetHoverFrame());
}

TEST_F(FrMouse, ExtraButtonsArriveAsKeys) {
    static const struct {
        uint32_t button;
        uint32_t key;
    } kCases[] = {{3, 110}, {4, 111}};
    HFrame f = Make(0, {100, 100, 300, 300});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.button);
        FrKeyRegister(f, c.key, 0);
        got.clear();
        // Buttons 3 and 4 reach the frame registered for keys 110 and 111 as a key down (30) and
        // key up (32), not as mouse messages.
        Mouse(kEvtMouseDown, c.button, {150, 150}, 1u << c.button);
        Mouse(kEvtMouseUp, c.button, {150, 150}, 0);
        EXPECT_EQ("P30 P32", Seq());
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(c.key, got[0].key.code);
        EXPECT_EQ(c.key, got[1].key.code);
    }
}

TEST_F(FrMouse, NothingBelowAModalFrameAndMasksNeedEveryBit) {
    HFrame below = Make(0, {0, 0, 640, 480});
    HFrame modal = Make(0, {100, 100, 300, 300}, kFrStyleModal, Q);
    got.clear();
    // The modal frame blocks every frame below it, even where the mouse is outside the modal
    // frame.
    Down(kLeft, {500, 400}, kLeftBit);  // over below, outside the modal frame
    EXPECT_EQ("", Seq({34}));
    Up(kLeft, {500, 400}, 0);
    Down(kLeft, {150, 150}, kLeftBit);
    EXPECT_EQ("Q34", Seq({34}));
    Up(kLeft, {150, 150}, 0);
    FrDestroy(modal);
    // The wheel passes over a frame without 0x20 to one with it.
    HFrame top = Make(0, {100, 100, 300, 300}, 0, Q);
    // top lacks the wheel flag, so the wheel passes under it to below. The button field carries
    // the delta of 120, and x is 150 because below sits at the origin.
    FrMouseSetFlags(below, kFrMouseWheel, 0);
    got.clear();
    Mouse(kEvtMouseWheel, 120, {150, 150}, 0);
    auto wheel = With(45);
    ASSERT_EQ(1u, wheel.size());
    EXPECT_EQ(below, wheel[0].frame);
    EXPECT_EQ(120u, wheel[0].mouse.button);
    EXPECT_FLOAT_EQ(150, wheel[0].mouse.x);
    (void)top;
}

TEST_F(FrMouse, PointsInFrameOrViewCoordinates) {
    static const struct {
        uint32_t style;
        Vec2 at;
        Vec2 point;
    } kCases[] = {
        {0, {150, 150}, {50, 50}},
        {0, {100, 100}, {0, 0}},
        {kFrStyleViewport, {150, 150}, {-0.5f, 0}},
        {kFrStyleViewport, {100, 100}, {-1, -1}},
        {kFrStyleViewport, {250, 175}, {0.5f, 0.5f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.at.x << "," << c.at.y);
        HFrame f = Make(0, {100, 100, 300, 200}, c.style);
        got.clear();
        Down(kLeft, c.at, kLeftBit);
        Up(kLeft, c.at, 0);
        auto downs = With(34);
        ASSERT_EQ(1u, downs.size());
        EXPECT_NEAR(c.point.x, downs[0].mouse.x, 1e-4);
        EXPECT_NEAR(c.point.y, downs[0].mouse.y, 1e-4);
        FrDestroy(f);
    }
}

TEST_F(FrMouse, PressNotifiesTheParentAndHoverChangesAreBroadcast) {
    HFrame parent = Make(0, {100, 100, 500, 500}, 0, Q);
    HFrame child = Make(parent, {10, 10, 100, 100});
    FrRegisterBroadcast(parent, kFrCodeHoverChanged);
    got.clear();
    // The fourth argument marks a double click. In order: the child gains the hover, the parent
    // hears the broadcast (new hover frame, old one 0), the child gets the press, and the press
    // notification goes out as both 47 and 46.
    Down(kLeft, {150, 150}, kLeftBit, 1);
    EXPECT_EQ("P35:1 Q65 P34 P47 Q46", Seq());
    EXPECT_EQ(child, got[1].wparam);
    EXPECT_EQ(0u, got[1].lparam);
    EXPECT_EQ(kFrNotifyPressed.code, got[3].notify);
    EXPECT_EQ(kFrNotifyPressed.code, got[4].notify);
    EXPECT_EQ(1u, got[2].mouse.doubleClick);
    Up(kLeft, {150, 150}, 0);
    got.clear();
    Move({400, 400});
    // Moving onto the parent gives the broadcast the parent as the new hover frame and the child
    // as the old one.
    EXPECT_EQ("P35:0 Q35:1 Q65 Q42", Seq());
    EXPECT_EQ(parent, got[2].wparam);
    EXPECT_EQ(child, got[2].lparam);
    // An old hover frame that destroys itself on losing the hover is named 0.
    s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
        Record(0, m, w, l);
        // The child destroys itself on the message that takes its hover away.
        if (m->code == kFrCodeMouseOver.code && w == 0)
            FrDestroy(m->frame);
    };
    Move({150, 150});
    got.clear();
    Move({400, 400});
    EXPECT_EQ(0, FrIsValid(child));
    EXPECT_EQ("P35:0 Q35:1 Q65 Q42", Seq({35, 42, 65}));
    auto changes = With(65);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(parent, changes[0].wparam);
    // The broadcast then names the old frame as 0, because the child is gone.
    EXPECT_EQ(0u, changes[0].lparam);
}

// A frame that goes while it hears of the press tells its parent nothing.
TEST_F(FrMouse, NoPressNotificationFromAFrameThatWentOnThePress) {
    HFrame parent = Make(0, {100, 100, 500, 500}, 0, Q);
    HFrame child = Make(parent, {10, 10, 100, 100});
    s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
        Record(0, m, w, l);
        if (m->code == kFrCodeMouseDown.code)
            FrDestroy(m->frame);
    };
    got.clear();
    Down(kLeft, {150, 150}, kLeftBit);
    EXPECT_EQ(0, FrIsValid(child));
    EXPECT_EQ(0u, FrGetHoverFrame());
    // The destruction's own notification (3) is all the parent hears.
    for (const Got& g : got)
        if (g.code == 46 || g.code == 47) {
            EXPECT_EQ(kFrNotifyDestroyed.code, g.notify);
        }
    // The child still gets the release (P44) and loses the hover (P35:0) as it goes.
    EXPECT_EQ("P35:1 P34 P44 P35:0", Seq({34, 35, 44}));
    Up(kLeft, {150, 150}, 0);
}

TEST_F(FrMouse, PopupsCloseOnPressesOutsideAndOnEscape) {
    HFrame parent = Make(0, {0, 0, 1000, 900}, 0, Q);
    HFrame popup = Make(parent, {100, 100, 300, 300}, kFrStylePopupMenu);
    HFrame inner = Make(popup, {10, 10, 50, 50}, 0, C);
    HFrame other = Make(0, {1100, 0, 1200, 100}, 0, X);
    ASSERT_EQ(popup, FrGetPopup());
    static const struct {
        Vec2 at;
        bool stays;
    } kPresses[] = {{{120, 120}, true}, {{150, 150}, true}, {{600, 600}, true}, {{1150, 50}, false}};
    for (const auto& p : kPresses) {
        SCOPED_TRACE(testing::Message() << p.at.x << "," << p.at.y);
        Down(kLeft, p.at, kLeftBit);
        Up(kLeft, p.at, 0);
        EXPECT_EQ(p.stays ? 1 : 0, FrIsValid(popup));
    }
    EXPECT_EQ(0, FrIsValid(inner));
    EXPECT_EQ(0u, FrGetPopup());
    // A new popup replaces an older one unless it lies inside it; the
    // inner one gone, the outer one is the popup again.
    HFrame first = Make(0, {100, 100, 300, 300}, kFrStylePopupMenu);
    HFrame second = Make(0, {400, 100, 600, 300}, kFrStylePopupMenu);
    // The second popup closes the first because it does not lie inside it.
    EXPECT_EQ(0, FrIsValid(first));
    HFrame nested = Make(second, {10, 10, 50, 50}, kFrStylePopupMenu);
    EXPECT_EQ(1, FrIsValid(second));
    EXPECT_EQ(nested, FrGetPopup());
    FrDestroy(nested);
    EXPECT_EQ(second, FrGetPopup());
    // Escape cancels a drag first, then closes the popup; consumed both times.
    HFrame focus = Make(0, {700, 700, 800, 800}, 0, Y);
    ASSERT_EQ(1, FrSetFocus(focus));
    FrDragBegin(other, 0, 1, 3, nullptr, 0);
    got.clear();
    // The first Escape only cancels the drag (X36). The second closes the popup. The third is not
    // consumed and reaches the focus frame as a key down and key up.
    EXPECT_TRUE(KeyDown(kFrKeyEscape));
    EXPECT_EQ(0, FrIsDragging());
    EXPECT_EQ(1, FrIsValid(second));
    EXPECT_EQ("X36", Seq({30, 36}));
    EXPECT_TRUE(KeyDown(kFrKeyEscape));
    EXPECT_EQ(0, FrIsValid(second));
    EXPECT_FALSE(KeyDown(kFrKeyEscape));
    KeyUp(kFrKeyEscape);
    EXPECT_EQ("X36 Y30 Y32", Seq({30, 32, 36}));
}

TEST_F(FrMouse, AFrameThatGoesGivesUpItsPressesAndRoles) {
    HFrame a = Make(0, {100, 100, 300, 300});
    HFrame b = Make(0, {400, 100, 600, 300}, 0, Q);
    FrMouseSetFlags(b, kFrMouseDropTarget, 0);
    Down(kLeft, {150, 150}, kLeftBit);
    FrDragBegin(a, 0, 0, 3, nullptr, 0);
    Move({450, 150}, kLeftBit);
    got.clear();
    // Disabling a while it presses and drags releases its press (over 0, pressed 0), ends the drag
    // with answer 0 and takes its hover away. The drop target b is cleared too.
    FrStateUpdate(FrGetRecord(a), kFrStateDisabled, 0, 0);
    EXPECT_EQ("P44 P36 P35:0", Seq({34, 35, 36, 44}));
    auto ups = With(44);
    ASSERT_EQ(1u, ups.size());
    EXPECT_EQ(0u, ups[0].mouse.over);
    EXPECT_EQ(0u, ups[0].mouse.pressed);
    EXPECT_EQ(0u, With(36)[0].drag.answer);
    EXPECT_EQ(0, FrIsDragging());
    EXPECT_EQ("Q39:0", Seq({39}));  // the target goes with the drag
    EXPECT_EQ(0u, FrGetHoverFrame());
    EXPECT_EQ(nullptr, FrMouseTracked());
    Up(kLeft, {450, 150}, 0);

    // Destroyed: the press, hover, tracked frame and drop target go first.
    FrStateUpdate(FrGetRecord(a), 0, kFrStateDisabled, 0);
    HFrame c = Make(0, {100, 400, 300, 600}, 0, C);
    FrMouseSetFlags(c, kFrMouseDropTarget, 0);
    Down(kLeft, {450, 150}, kLeftBit);
    FrDragBegin(a, 0, 0, 3, nullptr, 0);
    Move({150, 450}, kLeftBit);
    ASSERT_NE(0u, FrGetRecord(c)->state & kFrStateDropTarget);
    got.clear();
    FrDestroy(c);
    // Destroying the drop target clears its role first (C39:0).
    EXPECT_EQ("C39:0", Seq({39}));
    got.clear();
    FrDestroy(b);
    // Destroying the pressing frame sends it a release with over 0. The drag carries on because a
    // is its source.
    EXPECT_EQ("Q44", Seq({44}));
    EXPECT_EQ(0u, With(44)[0].mouse.over);
    EXPECT_EQ(1, FrIsDragging());
    got.clear();
    FrDestroy(a);
    // Only destroying the source ends the drag.
    EXPECT_EQ("P36", Seq({36}));
    EXPECT_EQ(0, FrIsDragging());
    EXPECT_EQ(0u, FrGetHoverFrame());
}

TEST_F(FrMouse, CapturedMotionReachesThePressingFramesScaled) {
    HFrame a = Make(0, {100, 100, 300, 300});
    Down(kLeft, {150, 150}, kLeftBit);
    got.clear();
    EvtMouseInfo m = {5, 0, 0.25f, -0.5f, kLeftBit, 0};
    EvtInfo info = {0, kEvtMouseLockedMove, sizeof m, nullptr, nullptr};
    // A locked move reaches the pressing frame as code 43. Its raw deltas are multiplied by the UI
    // scale, and the left button still counts as pressed.
    FrOnInputEvent(&info, &m);
    auto moves = With(43);
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(a, moves[0].frame);
    EXPECT_FLOAT_EQ(0.25f * FrGetUiScale(), moves[0].mouse.x);
    EXPECT_FLOAT_EQ(-0.5f * FrGetUiScale(), moves[0].mouse.y);
    EXPECT_EQ(1u, moves[0].mouse.pressed);
}

// A new frame under the mouse, or a hidden one, changes the hover frame
// at the next draw without a move.
TEST_F(FrMouse, TheHoverIsFoundAgainWhenTheDrawingOrderChanges) {
    HFrame a = Make(0, {100, 100, 300, 300});
    Move({150, 150});
    ASSERT_EQ(a, FrGetHoverFrame());
    got.clear();
    FrMouseRefresh();
    // A refresh with nothing changed sends no hover messages.
    EXPECT_EQ("", Seq({35}));
    HFrame b = Make(0, {100, 100, 300, 300}, 0, Q);
    // A new frame on top does not take the hover until the next refresh.
    EXPECT_EQ(a, FrGetHoverFrame());
    FrMouseRefresh();
    EXPECT_EQ(b, FrGetHoverFrame());
    FrStateUpdate(FrGetRecord(b), kFrStateHidden, 0, 0);
    FrMouseRefresh();
    EXPECT_EQ(a, FrGetHoverFrame());
    EXPECT_EQ("P35:0 Q35:1 Q35:0 P35:1", Seq({35}));
}

TEST(FrMouseDeathTest, BrokenInvariants) {
    // FrDragBegin with no source frame must exit with code 1, naming FrMouse.cpp.
    EXPECT_EXIT(FrDragBegin(0, 0, 0, 0, nullptr, 0), testing::ExitedWithCode(1), "FrMouse.cpp");
}

}  // namespace

namespace {

using namespace FrTest;

// Given the presses (code 34): the left button tells the parent 7, a double
// click 8; other buttons tell it nothing.
TEST_F(FrMouse, AChildsPressesTellItsParentClicks) {
    HFrame parent = Make(0, {100, 100, 400, 400});
    HFrame child = Make(parent, {10, 10, 110, 110}, 0, Q);
    s_behaviour[3].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
        Record(3, m, w, l);
        if (m->code == kFrCodeMouseDown.code)
            FrNotifyParentClick(m->frame, reinterpret_cast<const FrMouseMsg*>(w));
    };
    // Collects the parent's code 46 notifications, leaving out notification 5, and clears got so
    // each check sees only its own presses.
    auto notes = [&] {
        std::vector<uint32_t> out;
        for (const Got& g : With(46))
            if (g.frame == parent && g.notify != 5)
                out.push_back(g.notify);
        got.clear();
        return out;
    };
    const Vec2 at = {150, 150};
    got.clear();
    Down(0, at, 1);
    Up(0, at, 0);
    EXPECT_EQ(std::vector<uint32_t>{7}, notes());
    // A double left press gives 8 instead of 7, and a right press (button 2, held bit 4) gives
    // nothing.
    Down(0, at, 1, 1);
    Up(0, at, 0);
    EXPECT_EQ(std::vector<uint32_t>{8}, notes());
    Down(2, at, 4);
    Up(2, at, 0);
    EXPECT_EQ(std::vector<uint32_t>{}, notes());
    (void)child;
}

// The press helper tells the parent 6 for left presses, double ones too;
// the close helper tells it 6 outright.
TEST_F(FrMouse, PressesAndCloseTellTheParentSix) {
    HFrame parent = Make(0, {100, 100, 400, 400});
    HFrame child = Make(parent, {10, 10, 110, 110}, 0, Q);
    s_behaviour[3].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
        Record(3, m, w, l);
        if (m->code == kFrCodeMouseDown.code)
            FrNotifyParentOnPress(m->frame, reinterpret_cast<const FrMouseMsg*>(w));
    };
    auto notes = [&] {
        std::vector<uint32_t> out;
        for (const Got& g : With(46))
            if (g.frame == parent && g.notify != 5)
                out.push_back(g.notify);
        got.clear();
        return out;
    };
    const Vec2 at = {150, 150};
    got.clear();
    Down(0, at, 1);
    Up(0, at, 0);
    Down(0, at, 1, 1);
    Up(0, at, 0);
    // The single and the double left press each give 6.
    EXPECT_EQ((std::vector<uint32_t>{6, 6}), notes());
    Down(2, at, 4);
    Up(2, at, 0);
    EXPECT_EQ(std::vector<uint32_t>{}, notes());
    FrNotifyParentClose(child);
    EXPECT_EQ(std::vector<uint32_t>{6}, notes());
    Vec2 size = {1, 2};
    const FrMeasureRecord measure = {300, 10, &size};
    // FrMeasure64 writes 64 × 64 into the size it points to, whatever the size held before (1 ×
    // 2).
    FrMeasure64(&measure);
    EXPECT_EQ(64.0f, size.x);
    EXPECT_EQ(64.0f, size.y);
}

}  // namespace
