/*
 * Drives a window frame's nonclient mouse handling with synthetic moves, presses and releases from
 * the FrInput fixture. SetUp wraps the hook of W's behaviour slot so that, for the window under
 * test, a hit-test result of 1 is refined into a border, title, close or client part by PartAt.
 * The same hook logs each nonclient state message (41) and each move or size start and end message
 * (56 to 59) in nc. Each log entry keeps a copy of the state record and the frame's state word.
 * The tests then check hover and press bookkeeping, close-button releases, title moves, edge
 * resizes with a minimum width, cursor shapes and the placement the layout keeps afterwards.
 */
#include "FrCodes.h"
#include "FrCursor.h"
#include "FrInputTest.h"
#include "FrNonclient.h"

namespace {

using namespace FrTest;

// Button index 0 is the left button. kLeftBit and kRightBit are bits of the held-buttons mask,
// which uses a different numbering.
constexpr uint32_t kLeft = 0;  // the event system's numbering
constexpr uint32_t kLeftBit = 1, kRightBit = 4;

// A window at {200, 200, 600, 500}: borders 8 units wide, a title band 40
// units high along its top with a close button in it, client below.
constexpr FrRect kWindow = {200, 200, 600, 500};

// Maps a point in window coordinates (y upward, origin bottom left) to a part: the 8-unit borders
// first, then the close button, then the 40-unit title band. For the 400 x 300 window, kClose
// {572, 476} is local (372, 276), inside the close square at x 360 to 384 and y 264 to 288.
uint32_t PartAt(float x, float y, float w, float h) {
    const float b = 8;
    bool left = x < b, right = x >= w - b, bottom = y < b, top = y >= h - b;
    // Corners are tested before single edges, so a point lying in two borders takes the corner
    // part.
    if (top && left)
        return kFrNcTopLeft;
    if (top && right)
        return kFrNcTopRight;
    if (bottom && right)
        return kFrNcBottomRight;
    if (bottom && left)
        return kFrNcBottomLeft;
    if (top)
        return kFrNcTop;
    if (right)
        return kFrNcRight;
    if (bottom)
        return kFrNcBottom;
    if (left)
        return kFrNcLeft;
    // The close button lies inside the title band, so it must be tested before the title.
    if (x >= w - 40 && x < w - 16 && y >= h - 36 && y < h - 12)
        return kFrNcClose;
    if (y >= h - 40)
        return kFrNcTitle;
    return kFrNcClient;
}

// Screen points inside each part of the window as placed at first.
const Vec2 kClose = {572, 476}, kTitle = {300, 480}, kClient = {400, 300};

// One logged nonclient message: its code, the state record for code 41 (zeroed for the drag
// codes), and the frame's state word when it arrived, so that drag flags can be checked while they
// were set.
struct NcGot {
    uint32_t code;
    FrNcStateMsg state;
    uint32_t frameState;  // the state word when the code arrived
};

class FrNonclient : public FrInput {
protected:
    HFrame win = 0;
    std::vector<NcGot> nc;

    void SetUp() override {
        FrInput::SetUp();
        // Over empty space the mouse is over no frame: the root takes no mouse.
        FrMouseSetFlags(Root(), 0, ~0u);
        // The recording hook already installed in slot 5 is kept and called first, so the
        // fixture's own call log still fills.
        auto record = s_behaviour[5].hook;
        s_behaviour[5].hook = [this, record](const FrMessage* m, uintptr_t w, uintptr_t l) {
            record(m, w, l);
            if (m->frame != win)
                return;
            if (m->code == kFrCodeHitFrame.code) {
                auto* hit = reinterpret_cast<const FrHitRecord*>(w);
                // Only a default hit result of 1 is refined; any other result passes unchanged.
                if (*hit->result == 1)
                    *hit->result = int32_t(PartAt(hit->x, hit->y, hit->width, hit->height));
            }
            if (m->code == kFrCodeNcState.code || (m->code >= kFrCodeNcMoveStart.code && m->code <= kFrCodeNcSizeEnd.code)) {
                NcGot g = {m->code, {}, FrGetRecord(m->frame)->state};
                if (m->code == kFrCodeNcState.code)
                    g.state = *reinterpret_cast<const FrNcStateMsg*>(w);
                nc.push_back(g);
            }
        };
        // Until win is assigned, the hook ignores every frame. nc is cleared afterwards so that
        // each test starts with nothing logged.
        win = Make(0, kWindow, kFrStyleWindow, W);
        nc.clear();
    }

    // Joins the logged codes with spaces, for example "56 57 41".
    std::string Codes() const {
        std::string text;
        for (const NcGot& g : nc)
            text += (text.empty() ? "" : " ") + std::to_string(g.code);
        return text;
    }
    FrRect Rect() const { return FrGetRecord(win)->rect.frame; }
    // Sets one bit per part number, so Bits({0, 2}) is 0x5.
    static uint32_t Bits(std::initializer_list<uint32_t> parts) {
        uint32_t mask = 0;
        for (uint32_t p : parts)
            mask |= 1u << p;
        return mask;
    }
    void ExpectState(const NcGot& g, uint32_t changed, uint32_t pressed, uint32_t hover) {
        EXPECT_EQ(kFrCodeNcState.code, g.code);
        EXPECT_EQ(changed, g.state.changed);
        EXPECT_EQ(pressed, g.state.pressed);
        EXPECT_EQ(hover, g.state.hover);
    }
    static Vec2 Plus(Vec2 p, float dx, float dy) { return {p.x + dx, p.y + dy}; }
};
using FrNonclientDeathTest = FrNonclient;

TEST_F(FrNonclient, ReleaseOnTheCloseButtonDestroysTheWindow) {
    Move(kClose);
    ASSERT_EQ(1u, nc.size());
    // Hovering the close button: changed holds the old part 0 and the new part 2, and nothing is
    // pressed.
    ExpectState(nc[0], Bits({0, 2}), 0, 2);
    Down(kLeft, kClose, kLeftBit);
    ASSERT_EQ(2u, nc.size());
    ExpectState(nc[1], Bits({0, 2}), 2, 2);
    Move(kClient, kLeftBit);  // off the button: only the hover part follows
    ASSERT_EQ(3u, nc.size());
    // The pressed part stays 2 while hover goes from 2 to 1, the client.
    ExpectState(nc[2], Bits({2, 1}), 2, 1);
    Move(kClose, kLeftBit);
    ASSERT_EQ(4u, nc.size());
    ExpectState(nc[3], Bits({1, 2}), 2, 2);
    // Releasing over the pressed part destroys the window.
    Up(kLeft, kClose, 0);
    EXPECT_FALSE(FrIsValid(win));
}

TEST_F(FrNonclient, ReleaseOffTheCloseButtonKeepsTheWindow) {
    Down(kLeft, kClose, kLeftBit);
    Move(kClient, kLeftBit);
    nc.clear();
    // Releasing over the client drops pressed from 2 to 0 while hover stays 1. The window survives
    // and no drag flag is left.
    Up(kLeft, kClient, 0);
    ASSERT_TRUE(FrIsValid(win));
    ASSERT_EQ(1u, nc.size());
    ExpectState(nc[0], Bits({2, 0}), 0, 1);
    EXPECT_EQ(0u, FrGetRecord(win)->state & (kFrStateNcDrag1 | kFrStateNcDrag2));
}

TEST_F(FrNonclient, TitleDragStartsPastFourUnitsAndTheWindowFollows) {
    Down(kLeft, kTitle, kLeftBit);
    nc.clear();
    // 3 units is below the drag threshold, so there is no code and no move, even after layout.
    Move(Plus(kTitle, 3, 0), kLeftBit);
    FrLayoutAll();
    EXPECT_EQ("", Codes());
    EXPECT_FLOAT_EQ(kWindow.x0, Rect().x0);
    // 5 units passes the threshold. Code 56 arrives with kFrStateNcDrag1 already set, and the rect
    // follows by the full 5 while its top stays put.
    Move(Plus(kTitle, 5, 0), kLeftBit);
    ASSERT_EQ("56", Codes());
    EXPECT_EQ(kFrStateNcDrag1, nc[0].frameState & kFrStateNcDrag1);
    FrLayoutAll();
    EXPECT_NEAR(kWindow.x0 + 5, Rect().x0, 0.01f);
    EXPECT_NEAR(kWindow.y1, Rect().y1, 0.01f);
    // Down and to the left: y grows upward on the screen.
    Move(Plus(kTitle, -30, -50), kLeftBit);
    FrLayoutAll();
    EXPECT_NEAR(kWindow.x0 - 30, Rect().x0, 0.01f);
    EXPECT_NEAR(kWindow.x1 - 30, Rect().x1, 0.01f);
    EXPECT_NEAR(kWindow.y0 - 50, Rect().y0, 0.01f);
    EXPECT_NEAR(kWindow.y1 - 50, Rect().y1, 0.01f);
    // The window keeps its distance from the parent's left and top edges.
    FrPlacement p;
    FrGetPlacement(win, &p);
    // Dragging switches the placement's anchors to left and top.
    EXPECT_EQ(kFrAnchorLeft | kFrAnchorTop, p.flags);
    Up(kLeft, Plus(kTitle, -30, -50), 0);
    // The release sends 57 to end the move, then a state message with nothing pressed.
    EXPECT_EQ("56 57 41", Codes());
    EXPECT_EQ(0u, FrGetRecord(win)->state & kFrStateNcDrag1);
    EXPECT_EQ(0u, nc[2].state.pressed);
}

TEST_F(FrNonclient, LeftEdgeDraggedPastTheRightStopsAtTheSmallestWidth) {
    static const struct {
        uint16_t minWidth;
        float width;
    } kCases[] = {{0, 10}, {50, 50}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.minWidth);
        // Each case starts again from the original rect.
        FrSetRect(win, {kWindow.x0, kWindow.y0}, {kWindow.x1 - kWindow.x0, kWindow.y1 - kWindow.y0});
        FrSetMinSize(win, c.minWidth, 0);
        FrLayoutAll();
        nc.clear();
        // x 203 is 3 units in from the left edge, inside the 8-unit left border.
        const Vec2 edge = {203, 350};
        Down(kLeft, edge, kLeftBit);
        // Moving 600 units right takes the mouse far past the right edge. The left edge stops
        // where the width reaches the minimum, and the right edge stays at 600.
        Move(Plus(edge, 600, 0), kLeftBit);
        FrLayoutAll();
        EXPECT_NEAR(c.width, Rect().x1 - Rect().x0, 0.01f);
        EXPECT_NEAR(kWindow.x1, Rect().x1, 0.01f);  // the right edge keeps its place
        EXPECT_NEAR(kWindow.y1 - kWindow.y0, Rect().y1 - Rect().y0, 0.01f);
        EXPECT_EQ(kFrStateNcDrag2, FrGetRecord(win)->state & kFrStateNcDrag2);
        Up(kLeft, Plus(edge, 600, 0), 0);
        EXPECT_EQ(0u, FrGetRecord(win)->state & kFrStateNcDrag2);
        std::string codes = Codes();
        // Codes 58 and 59 start and end the size drag, in that order.
        EXPECT_NE(std::string::npos, codes.find("58")) << codes;
        EXPECT_NE(std::string::npos, codes.find("59")) << codes;
        EXPECT_LT(codes.find("58"), codes.find("59"));
    }
}

// After a title drag, the right edge widens the window where it stands.
TEST_F(FrNonclient, RightEdgeDragWidensTheMovedWindow) {
    int32_t size[2] = {640, 480};
    EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
    // The screen is resized to 640 x 480 pixels and the fixture's screen size is read back before
    // the drags.
    FrOnWindowSize(&info, size);
    FrGetScreenSize(&screen);
    FrLayoutAll();
    Move(kTitle);
    Down(kLeft, kTitle, kLeftBit);
    Move(Plus(kTitle, 100, -50), kLeftBit);
    Up(kLeft, Plus(kTitle, 100, -50), 0);
    FrLayoutAll();
    // After the move by 100, the right edge stands at 700, and 3 units in from it is inside the
    // right border.
    const Vec2 edge = {kWindow.x1 + 100 - 3, 200};
    Move(edge);
    Down(kLeft, edge, kLeftBit);
    Move(Plus(edge, 80, 0), kLeftBit);
    Up(kLeft, Plus(edge, 80, 0), 0);
    FrLayoutAll();
    EXPECT_NEAR(kWindow.x0 + 100, Rect().x0, 0.01f);
    // The right edge gains 80 on top of the 100-unit move, giving 600 + 180 = 780, while the left
    // edge stays at 300.
    EXPECT_NEAR(kWindow.x1 + 180, Rect().x1, 0.01f);
    EXPECT_NEAR(kWindow.y0 - 50, Rect().y0, 0.01f);
    EXPECT_NEAR(kWindow.y1 - 50, Rect().y1, 0.01f);
}

// Each border part and the resize shape it shows: the mouse only hovers.
TEST_F(FrNonclient, HoveringTheBordersChangesOnlyTheHoverPartAndTheCursor) {
    static const struct {
        Vec2 at;
        uint32_t part;
        uint32_t shape;
    } kCases[] = {
        {{202, 498}, kFrNcTopLeft, 5},     {{598, 498}, kFrNcTopRight, 4}, {{598, 202}, kFrNcBottomRight, 5},
        {{202, 202}, kFrNcBottomLeft, 4},  {{400, 497}, kFrNcTop, 3},      {{597, 350}, kFrNcRight, 2},
        {{400, 203}, kFrNcBottom, 3},      {{203, 350}, kFrNcLeft, 2},     {kTitle, kFrNcTitle, 0},
    };
    // The part hovered before each case, so that each case expects the bits of both the old part
    // and the new part in changed.
    uint32_t hover = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.part);
        nc.clear();
        Move(c.at);
        ASSERT_EQ(1u, nc.size());
        ExpectState(nc[0], Bits({hover, c.part}), 0, c.part);
        EXPECT_EQ(FrCursorStandard(c.shape), FrCursorCurrent());
        hover = c.part;
        // The words are preset to 9 so that unwritten words would show. Word 0 receives the
        // pressed part and word 1 the hover part.
        uint32_t words[2] = {9, 9};
        FrNonclientGetState(FrGetRecord(win), words);
        EXPECT_EQ(0u, words[0]);
        EXPECT_EQ(c.part, words[1]);
    }
    FrLayoutAll();
    // Hovering must leave the rect exactly as it was, byte for byte.
    EXPECT_EQ(0, memcmp(&kWindow, &FrGetRecord(win)->rect.frame, sizeof kWindow));
}

TEST_F(FrNonclient, NothingIsSentWhileBothPartsStayTheSame) {
    Move({400, 497});
    Move({420, 497});
    Move({440, 497});
    // All three points lie in the top border, so only the first move sends a state message.
    EXPECT_EQ("41", Codes());
    // Other frames paint their parts at rest.
    HFrame other = Make(0, {700, 100, 800, 200}, 0, X, 2);
    uint32_t words[2] = {9, 9};
    FrNonclientGetState(FrGetRecord(other), words);
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0u, words[1]);
}

// A left press while the right button is held starts nothing.
TEST_F(FrNonclient, OnlyAPressOfTheLeftButtonAloneCounts) {
    Move(kTitle);
    nc.clear();
    // The held mask is not the left bit alone, so no press, drag or state message follows.
    Down(kLeft, kTitle, kLeftBit | kRightBit);
    Move(Plus(kTitle, 50, 0), kLeftBit | kRightBit);
    Up(kLeft, Plus(kTitle, 50, 0), kRightBit);
    FrLayoutAll();
    EXPECT_EQ("", Codes());
    EXPECT_NEAR(kWindow.x0, Rect().x0, 0.01f);
    EXPECT_EQ(0u, FrGetRecord(win)->state & kFrStateNcDrag1);
}

// A press names the part it fell on; a right press alone presses nothing,
// and dragging after it neither moves nor resizes the window.
TEST_F(FrNonclient, APressTellsThePartAndItsButtons) {
    constexpr uint32_t kRight = 2, kFrRightBit = 2;  // the event system's right, as the routing numbers it
    // Lets right presses on the window reach its nonclient handling.
    FrMouseSetFlags(win, kFrMouseRight, 0);
    static const struct {
        uint32_t button, held;
        Vec2 at;
        uint32_t press, buttons, pressed;
    } kCases[] = {
        {kLeft, kLeftBit, kTitle, kFrNcTitle, 1, kFrNcTitle},
        {kRight, kRightBit, kTitle, kFrNcTitle, kFrRightBit, 0},
        {kRight, kRightBit, {203, 300}, kFrNcLeft, kFrRightBit, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " part " << c.press);
        Move(c.at);
        nc.clear();
        Down(c.button, c.at, c.held);
        ASSERT_EQ(1u, nc.size());
        EXPECT_EQ(c.press, nc[0].state.press);
        EXPECT_EQ(c.buttons, nc[0].state.buttons);
        EXPECT_EQ(c.pressed, nc[0].state.pressed);
        Move(Plus(c.at, -40, 30), c.held);
        Up(c.button, Plus(c.at, -40, 30), 0);
        FrLayoutAll();
        // A right press followed by a drag leaves the rect where it was.
        if (c.button == kRight) {
            EXPECT_NEAR(kWindow.x0, Rect().x0, 0.01f);
            EXPECT_NEAR(kWindow.x1, Rect().x1, 0.01f);
        } else {
            EXPECT_NEAR(kWindow.x0 - 40, Rect().x0, 0.01f);
            // Puts the window back after the left case's move, anchored left and bottom at
            // kWindow's edges, so that the next case starts from the original rect.
            const FrPlacement back = {kFrAnchorLeft | kFrAnchorBottom, kWindow.x0, kWindow.y0, kWindow.x1, kWindow.y1};
            FrSetPlacement(win, &back);
            FrLayoutAll();
        }
    }
}

// An edge value pair that is equal asks the layout to size that axis:
// dragging the top or bottom edge passes it on as a 0 width.
TEST_F(FrNonclient, EqualHorizontalEdgesPassAZeroWidthOn) {
    static const struct {
        float y;   // above the screen's middle
        float dy;
        uint32_t part;
    } kCases[] = {{197, 20, kFrNcTop}, {-97, -20, kFrNcBottom}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.part);
        // Centred: left W/2 - e1, right W/2 + e3, bottom H/2 - e2, top H/2 + e4.
        const FrPlacement centred = {0, 200, 100, 200, 200};
        FrSetPlacement(win, &centred);
        FrLayoutAll();
        ASSERT_NEAR(400, Rect().x1 - Rect().x0, 0.01f);
        ASSERT_NEAR(300, Rect().y1 - Rect().y0, 0.01f);
        // 197 above the centre is local y 297 of 300, in the top border; -97 is local y 3, in the
        // bottom border.
        const Vec2 at = {screen.x / 2, screen.y / 2 + c.y};
        nc.clear();
        Down(kLeft, at, kLeftBit);
        ASSERT_FALSE(nc.empty());
        ASSERT_EQ(c.part, nc.back().state.pressed);
        Move(Plus(at, 0, c.dy), kLeftBit);
        Up(kLeft, Plus(at, 0, c.dy), 0);
        FrPlacement p;
        FrGetPlacement(win, &p);
        // After either drag the placement is anchored left and top. e1 equals e3, which leaves the
        // width to the layout, and e2 - e4 is the new height: 300 + 20 = 320.
        EXPECT_EQ(kFrAnchorLeft | kFrAnchorTop, p.flags);
        EXPECT_EQ(p.e1, p.e3);
        EXPECT_NEAR(320, p.e2 - p.e4, 0.01f);
    }
}

TEST_F(FrNonclientDeathTest, TheTrackedFrameMustNotBeDestroyedUnseen) {
    Move(kTitle);
    // Move(kTitle) makes the window the tracked hover frame. Calling the destroy hook directly on
    // its record must then exit with code 1 from FrNonclient.cpp.
    EXPECT_EXIT(FrNonclientOnFrameDestroy(FrGetRecord(win)), testing::ExitedWithCode(1), "FrNonclient.cpp");
}

}  // namespace
