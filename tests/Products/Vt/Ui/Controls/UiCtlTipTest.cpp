/*
 * Tests the product's tooltip, hint, panel, title and fading-panel looks. Each look is put on a
 * fixture frame, the frame is painted, and the test reads back what landed in the frame's draw
 * layers: which content file a model's texture came from, its tint and its rect. Framed creates
 * the frame and keeps the handler index and look procedure. Send uses them to call the look
 * directly with a message built from that handler's own record, and Insets and Hit are built on
 * Send. Table-driven tests run each case on a fresh frame and destroy it before the next one.
 */
#include "FrCodes.h"
#include "UiCtlTip.h"
#include "GmMission.h"
#include "UiCtlTestLook.h"
#include "../../../../Engine/Controls/CtlTestColour.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"

namespace {

using namespace UiTest;

// Content file ids that the looks' textures may come from; FileIdOf matches a model's texture
// against these and reads 0 for anything else.
enum : uint32_t {
    kTipBorderClear = 143005, kTipBorder = 284000, kTitle = 164469, kPanelOnTop = 144524, kPanelThin = 156340,
    kPanelA = 134696, kPanelB = 134697, kPanelC = 191395, kPanel = 134698, kHintA = 151817, kHintB = 151819,
    kHint = 344369,
};
// Candidate list for FileIdOf: a texture cached from none of these files reads as 0, so every
// expected texture id must appear here.
const std::initializer_list<uint32_t> kGrids = {kTipBorderClear, kTipBorder, kTitle, kPanelOnTop, kPanelThin, kPanelA,
                                                kPanelB, kPanelC, kPanel, kHintA, kHintB, kHint};
// Size of every framed look; Drawn and Hit use it too, so it must match the size that Framed
// passes to FrSetRect.
constexpr float kW = 300, kH = 200;

class UiCtlTip : public UiLooks {
protected:
    // Index of the look's handler from the last Framed call; Send uses it to find that handler's
    // record, so only the most recent frame can be sent to.
    uint32_t handler = 0;
    FrProc look = nullptr;

    // A frame of kW x kH at (100, 200) of the parent with the look on top of X.
    HFrame Framed(FrProc proc, uint32_t flags, uint32_t style = 0) {
        HFrame f = FrCreate(parent, style, 9, X, 0, nullptr);
        FrSetRect(f, {100, 200}, {kW, kH});
        look = proc;
        handler = FrAddHandler(f, proc, flags);
        FrLayoutAll();
        return f;
    }
    // Builds the message from the handler's own record (its userData pointer and flags, plus the
    // frame's style) and calls the look procedure directly, so the result is the look's answer and
    // not the rest of the chain's.
    uintptr_t Send(HFrame f, uint32_t code, uintptr_t w, uintptr_t l) {
        FrHandler& entry = FrGetRecord(f)->chain.handlers[handler];
        FrMessage m = {f, code, &entry.userData, FrGetRecord(f)->style, entry.flags, handler};
        return look(&m, w, l);
    }
    // The look must answer the insets code with 0 and fill four floats; Drawn reads the first two
    // as the left and top insets.
    std::array<float, 4> Insets(HFrame f) {
        std::array<float, 4> insets = {};
        EXPECT_EQ(0u, Send(f, kFrCodeInsets.code, 0, uintptr_t(insets.data())));
        return insets;
    }
    // The frame's whole kW x kH rect in client coordinates: the client origin lies the left and
    // top insets inside, so the rect starts at their negatives. With insets {7, 9, 7, 9} this
    // gives {-7, -9, 293, 191}.
    static FrRect Drawn(HFrame f) {
        float insets[4];
        FrGetInsets(insets, f);
        return {-insets[0], -insets[1], kW - insets[0], kH - insets[1]};
    }
    // The result starts at 1 and stays 1 unless the look writes a nonclient part into it; the
    // tests expect either 1 or kFrNcClose.
    int32_t Hit(HFrame f, float x, float y) {
        int32_t result = 1;
        FrHitRecord hit = {x, y, kW, kH, &result};
        Send(f, kFrCodeHitFrame.code, uintptr_t(&hit), 0);
        return result;
    }
};

using UiCtlTipDeathTest = UiCtlTip;

// The border grid is always the single model on layer 1. A background quad is drawn on layer 0
// only when the colour's alpha byte is nonzero, and it sits 2 units inside the border.
TEST_F(UiCtlTip, TooltipBackgroundAndBorderByColour) {
    static const struct {
        uint32_t colour;
        uint32_t border;
        bool quad;
    } kCases[] = {
        {0x00000000u, kTipBorderClear, false},
        {0x00FF0000u, kTipBorderClear, false},  // a colour without alpha is none
        {0x01000000u, kTipBorder, true},
        {0xC0102030u, kTipBorder, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        HFrame f = Framed(UiCtlTipProc, 0);
        FrSend(f, kUiTipSetColour, c.colour);
        Paint();
        const FrRect r = Drawn(f);
        ASSERT_EQ(1u, Layer(f, 1).Count());
        EXPECT_EQ(c.border, FileIdOf(Layer(f, 1)[0], kGrids));
        ExpectRect(r, Bounds(Corners(Layer(f, 1)[0]), false));
        ASSERT_EQ(c.quad ? 1u : 0u, Layer(f, 0).Count());
        if (c.quad) {
            // With the tooltip's insets {7, 9, 7, 9}, the drawn rect {-7, -9, 293, 191} gives the
            // quad {-5, -7, 291, 189}.
            ExpectRect({r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, Bounds(Corners(Layer(f, 0)[0]), false));
            ExpectColoursNear({c.colour}, {SolidColourOf(Layer(f, 0)[0])});
        }
        // No close box without its flag.
        EXPECT_EQ(0u, Layer(f, 2).Count());
        FrDestroy(f);
    }
}

// A mission line in the tooltip look with this procedure drawing it: a
// tinted line's background is its colour bytes {0, 0, 255, 64} (blue,
// green, red, alpha), red at a quarter opacity; an untinted one has none.
TEST_F(UiCtlTip, MissionLineTintIsTheColourItself) {
    static const struct {
        uint32_t flags;
        std::vector<uint32_t> quads;
    } kCases[] = {
        {kGmMissionTipLook | kGmMissionTinted, {0x40FF0000u}},
        {kGmMissionTipLook, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame line = FrCreate(parent, 0, 9, GmMissionLineProc, 0, nullptr);
        const GmMissionLineContent content = {0, 0, c.flags, nullptr, kGmMissionTimerNone, 0};
        FrSend(line, kGmMissionLineSet, &content);
        FrSetRect(line, {100, 200}, {kW, kH});
        FrLayoutAll();
        Paint();
        // An untinted line expects an empty list, so layer 0 must hold no quads at all.
        ExpectColoursNear(c.quads, LayerColours(line, 0));
        FrDestroy(line);
    }
}

// Setting the same colour again keeps the very same model handle on layer 0, so the look does not
// rebuild it. Clearing the colour to 0 removes the quad and switches the border to the clear grid.
TEST_F(UiCtlTip, ColourChangeRedrawsOnlyWhenItDiffers) {
    HFrame f = Framed(UiCtlTipProc, 0);
    FrSend(f, kUiTipSetColour, 0xFF00FF00u);
    Paint();
    ASSERT_EQ(1u, Layer(f, 0).Count());
    const HHandle before = Layer(f, 0)[0];
    FrSend(f, kUiTipSetColour, 0xFF00FF00u);
    Paint();
    ASSERT_EQ(1u, Layer(f, 0).Count());
    EXPECT_EQ(before, Layer(f, 0)[0]);
    FrSend(f, kUiTipSetColour, 0);
    Paint();
    EXPECT_EQ(0u, Layer(f, 0).Count());
    EXPECT_EQ(kTipBorderClear, FileIdOf(Layer(f, 1)[0], kGrids));
}

// The close box adds to the bottom inset: the tooltip's bottom goes from 9 to 20 and the hint's
// from 12 to 26. Hint look B places the box where the plain hint does.
TEST_F(UiCtlTip, InsetsAndCloseBoxHitTest) {
    static const struct {
        FrProc proc;
        uint32_t flags;
        std::array<float, 4> insets;
        FrRect box;  // the close box in frame coordinates; empty: none
    } kCases[] = {
        {UiCtlTipProc, 0, {7, 9, 7, 9}, {}},
        {UiCtlTipProc, kUiTipCloseBox, {7, 9, 7, 20}, {kW - 20, kH - 20, kW - 4, kH - 4}},
        {UiCtlHintProc, 0, {10, 12, 10, 12}, {}},
        {UiCtlHintProc, kUiTipCloseBox, {10, 12, 10, 26}, {kW - 18, kH - 26, kW - 2, kH - 10}},
        {UiCtlHintProc, kUiTipCloseBox | kUiHintLookB, {10, 12, 10, 26}, {kW - 18, kH - 26, kW - 2, kH - 10}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.proc == UiCtlTipProc ? "tooltip" : "hint") << " flags " << c.flags);
        HFrame f = Framed(c.proc, c.flags);
        EXPECT_EQ(c.insets, Insets(f));
        // Without a box, the points are probed against a fallback rect that spans both boxes'
        // places, so that the look is seen to answer 1 there as well.
        const FrRect b = c.box.x1 > 0 ? c.box : FrRect{kW - 20, kH - 26, kW - 2, kH - 4};
        const bool box = c.box.x1 > 0;
        static const struct {
            float dx0, dy0;  // from the box's lower-left corner
            bool inside;
        } kPoints[] = {{0, 0, true}, {15.5f, 15.5f, true}, {8, 8, true}, {-0.5f, 8, false},
                       {16, 8, false}, {8, -0.5f, false}, {8, 16, false}};
        for (const auto& p : kPoints) {
            SCOPED_TRACE(testing::Message() << p.dx0 << ", " << p.dy0);
            EXPECT_EQ(box && p.inside ? int32_t(kFrNcClose) : 1, Hit(f, b.x0 + p.dx0, b.y0 + p.dy0));
        }
        FrDestroy(f);
    }
}

// Layer 2 shows the close box image by state: 0 at rest, 1 when hovered and 2 when pressed.
// Dragging off the box while pressed returns it to 0, and releasing away from the box keeps it at
// 0.
TEST_F(UiCtlTip, TooltipCloseBoxImageFollowsTheMouse) {
    // A window, so that the framework tracks its nonclient parts.
    HFrame f = Framed(UiCtlTipProc, kUiTipCloseBox, kFrStyleWindow);
    const FrRect r = Drawn(f);
    const FrRect square = {kW - 20, kH - 20, kW - 4, kH - 4};
    // The square moved into layer coordinates by the drawn rect's origin, which is where the close
    // box model must lie.
    const FrRect drawn = {square.x0 + r.x0, square.y0 + r.y0, square.x1 + r.x0, square.y1 + r.y0};
    const FrRect screen = FrGetRecord(f)->rect.frame;
    // Eight units into the 16-unit square is its centre; away is a point in the frame well clear
    // of the box.
    const Vec2 inside = {screen.x0 + square.x0 + 8, screen.y0 + square.y0 + 8};
    const Vec2 away = {screen.x0 + 60, screen.y0 + 60};
    // Returns -1 unless layer 2 holds exactly one model. Otherwise it turns the left texture
    // coordinate into a cell index of a four-cell strip; the added 0.1 keeps a u of 0.2499 reading
    // as 1 rather than 0.
    auto image = [&]() -> int {
        Paint();
        if (Layer(f, 2).Count() != 1)
            return -1;
        ExpectRect(drawn, Bounds(Corners(Layer(f, 2)[0]), false));
        return int(Bounds(Corners(Layer(f, 2)[0]), true).x0 * 4 + 0.1f);
    };
    EXPECT_EQ(0, image());
    Move(inside);
    EXPECT_EQ(1, image());
    Down(kLeft, inside, kLeftBit);
    EXPECT_EQ(2, image());
    Move(away, kLeftBit);
    EXPECT_EQ(0, image());
    Up(kLeft, away, 0);
    EXPECT_EQ(0, image());
}

// The plain hint's close box uses a four-cell strip, while looks A and B use two cells. When both
// A and B flags are set, look A's border wins.
TEST_F(UiCtlTip, HintBorderAndCloseBoxByFlags) {
    static const struct {
        uint32_t flags;
        uint32_t border;
        int cells;  // of the close box's list across its texture
    } kCases[] = {
        {kUiTipCloseBox, kHint, 4},
        {kUiTipCloseBox | kUiHintLookA, kHintA, 2},
        {kUiTipCloseBox | kUiHintLookB, kHintB, 2},
        {kUiTipCloseBox | kUiHintLookA | kUiHintLookB, kHintA, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame f = Framed(UiCtlHintProc, c.flags, kFrStyleWindow);
        const FrRect r = Drawn(f);
        // Same square as the hint's close box in InsetsAndCloseBoxHitTest.
        const FrRect square = {kW - 18, kH - 26, kW - 2, kH - 10};
        const FrRect screen = FrGetRecord(f)->rect.frame;
        Paint();
        ASSERT_EQ(1u, Layer(f, 1).Count());
        EXPECT_EQ(c.border, FileIdOf(Layer(f, 1)[0], kGrids));
        ASSERT_EQ(1u, Layer(f, 2).Count());
        ExpectRect({square.x0 + r.x0, square.y0 + r.y0, square.x1 + r.x0, square.y1 + r.y0},
                   Bounds(Corners(Layer(f, 2)[0]), false));
        EXPECT_EQ(0, int(Bounds(Corners(Layer(f, 2)[0]), true).x0 * c.cells + 0.1f));
        // Hot or pressed: image 1 alike.
        const Vec2 inside = {screen.x0 + square.x0 + 8, screen.y0 + square.y0 + 8};
        Move(inside);
        Paint();
        EXPECT_EQ(1, int(Bounds(Corners(Layer(f, 2)[0]), true).x0 * c.cells + 0.1f));
        Down(kLeft, inside, kLeftBit);
        Paint();
        EXPECT_EQ(1, int(Bounds(Corners(Layer(f, 2)[0]), true).x0 * c.cells + 0.1f));
        const Vec2 away = {screen.x0 + 60, screen.y0 + 60};
        // The press is ended away from the box before the frame is destroyed.
        Move(away, kLeftBit);
        Up(kLeft, away, 0);
        FrDestroy(f);
    }
}

// Flag 0x1 moves the panel to layer 9 with the on-top texture, overriding the others. 0x8
// overrides 0x2, 0x2 overrides 0x4 (0x6 gives A), and 0x4 overrides 0x10 (0x14 gives B). 0x20
// halves the white tint's alpha to 0x80.
TEST_F(UiCtlTip, PanelTextureByFlagsAndPaintRecord) {
    static const struct {
        uint32_t flags;
        uint32_t layer;    // where the panel draws
        uint32_t texture;  // 0: nothing
        uint32_t tint;
    } kCases[] = {
        {0x0, 0, kPanel, 0xFFFFFFFFu},
        {0x2, 0, kPanelA, 0xFFFFFFFFu},
        {0x4, 0, kPanelB, 0xFFFFFFFFu},
        {0x10, 0, kPanelC, 0xFFFFFFFFu},
        {0x6, 0, kPanelA, 0xFFFFFFFFu},
        {0x14, 0, kPanelB, 0xFFFFFFFFu},
        {0x8, 0, kPanelThin, 0xFFFFFFFFu},
        {0xA, 0, kPanelThin, 0xFFFFFFFFu},
        {0x20, 0, kPanel, 0x80FFFFFFu},
        {0x28, 0, kPanelThin, 0x80FFFFFFu},
        {0x1, 9, kPanelOnTop, 0xFFFFFFFFu},
        {0x9, 9, kPanelOnTop, 0xFFFFFFFFu},
        {0x21, 9, kPanelOnTop, 0x80FFFFFFu},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame f = Framed(UiCtlPanelProc, c.flags);
        Paint();
        // Only layers 0 and 9 are checked; whichever of them the case does not use must stay
        // empty.
        for (uint32_t layer : {0u, 9u}) {
            SCOPED_TRACE(layer);
            if (layer != c.layer) {
                EXPECT_EQ(0u, Layer(f, layer).Count());
                continue;
            }
            ASSERT_EQ(1u, Layer(f, layer).Count());
            EXPECT_EQ(c.texture, FileIdOf(Layer(f, layer)[0], kGrids));
            // TintOf reads the colour bytes in blue, green, red, alpha order and packs them as
            // ARGB, so 0x80FFFFFF is white at half alpha.
            EXPECT_EQ(c.tint, TintOf(Layer(f, layer)[0]));
        }
        FrDestroy(f);
    }
}

TEST_F(UiCtlTip, PanelOnTopDrawsOnlyWhenAskedForItsLayer) {
    HFrame f = Framed(UiCtlPanelProc, kUiPanelOnTop);
    // Every layer but 9: nothing at all.
    FrPaintInfo info = {kFrAllLayers & ~0x200u, kW, kH, {0, 0, kW, kH}, {0, 0, kW, kH}, {0, 0}};
    // The frame starts empty and not marked invalid, so whatever the layers hold afterwards comes
    // from this single paint message.
    FrClearContent(f);
    FrGetRecord(f)->content.invalid = 0;
    Send(f, kFrCodePaint.code, uintptr_t(&info), 0);
    for (uint32_t layer = 0; layer < 10; ++layer)
        EXPECT_EQ(0u, Layer(f, layer).Count()) << layer;
}

// Plain, A and half-tint panels all share {6, 4, 6, 4}; the thin panel gives {4, 9, 4, 10} whether
// or not 0x20 is set.
TEST_F(UiCtlTip, PanelInsetsByFlags) {
    static const struct {
        uint32_t flags;
        std::array<float, 4> insets;
    } kCases[] = {
        {0x0, {6, 4, 6, 4}}, {0x2, {6, 4, 6, 4}}, {0x20, {6, 4, 6, 4}}, {0x8, {4, 9, 4, 10}}, {0x28, {4, 9, 4, 10}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame f = Framed(UiCtlPanelProc, c.flags);
        EXPECT_EQ(c.insets, Insets(f));
        FrDestroy(f);
    }
    // On top the frame's own insets stand: the look passes the question on.
    for (uint32_t flags : {0x1u, 0x9u}) {
        SCOPED_TRACE(flags);
        HFrame f = Framed(UiCtlPanelProc, flags);
        float mine[4] = {};
        Send(f, kFrCodeInsets.code, 0, uintptr_t(mine));
        float below[4] = {};
        // The same insets question goes to FrDefProc with no userData, style or flags, and its
        // answer is what an on-top panel must match.
        FrMessage m = {f, kFrCodeInsets.code, nullptr, 0, 0, handler};
        FrDefProc(&m, 0, uintptr_t(below));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(below[i], mine[i]) << i;
        FrDestroy(f);
    }
}

// The title procedure is the frame's own procedure, with the encoded text as its create data. The
// text is white in font 8, and the insets are 12 and 8.
TEST_F(UiCtlTip, TitleTextLook) {
    HFrame f = FrCreate(parent, 0, 4, UiCtlTitleProc, uintptr_t(Encoded(L"Title")), nullptr);
    FrSetRect(f, {100, 200}, {kW, 40});
    FrLayoutAll();
    uint32_t colour = 0;
    FrSend(f, kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFFFFFFu, colour);
    EXPECT_EQ(8u, FrGetFont(f));
    float insets[4];
    FrGetInsets(insets, f);
    EXPECT_EQ((std::array<float, 4>{12, 8, 12, 8}), (std::array<float, 4>{insets[0], insets[1], insets[2], insets[3]}));
    Paint();
    ASSERT_EQ(1u, Layer(f, 2).Count());
    EXPECT_EQ(kTitle, FileIdOf(Layer(f, 2)[0], kGrids));
    // The title grid covers the whole 300 x 40 frame from the client origin's point of view, for
    // example {-12, -8, 288, 32}.
    ExpectRect({-12, -8, kW - 12, 40 - 8}, Bounds(Corners(Layer(f, 2)[0]), false));
    FrDestroy(f);
}

// The window rests at alpha 0.6 with no fade. A hover change that crosses its edge inward fades it
// from 0.6 to 1 over 0.2 seconds, and one that crosses outward fades it back; changes that stay on
// one side start nothing.
TEST_F(UiCtlTip, FadingPanelFadesOnlyAcrossItsEdge) {
    HFrame window = FrCreate(parent, kFrStyleWindow, 7, X, 0, nullptr);
    FrSetRect(window, {100, 200}, {kW, kH});
    HFrame a = Child(window, 1, {50, 50});
    HFrame b = Child(window, 2, {50, 50});
    HFrame outside = Child(parent, 3, {50, 50});
    FrAddHandler(window, UiCtlFadePanelProc, 0);
    FrLayoutAll();
    EXPECT_FLOAT_EQ(0.6f, FrGetAlpha(window));
    EXPECT_EQ(0.0f, FrGetRecord(window)->content.fadeDuration);
    static const struct {
        const char* what;
        int to, from;  // 0 none, 1 a, 2 b, 3 outside, 4 the window itself
        float start, end;  // start 0: no fade
    } kCases[] = {
        {"between two frames inside", 1, 2, 0, 0},
        {"from outside to inside", 1, 3, 0.6f, 1.0f},
        {"from nothing to the window", 4, 0, 0.6f, 1.0f},
        {"from inside to outside", 3, 2, 1.0f, 0.6f},
        {"from inside to nothing", 0, 1, 1.0f, 0.6f},
        {"between two frames outside", 3, 0, 0, 0},
    };
    // Indexed by a case's to and from numbers; index 0 gives no frame.
    const HFrame frames[] = {0, a, b, outside, window};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FrContent& content = FrGetRecord(window)->content;
        // Fade fields are reset before each broadcast so that the values read belong to this case
        // alone.
        content.fadeDuration = 0;
        content.fadeStart = content.fadeEnd = -1;
        // As the mouse routing announces a new hover frame.
        FrBroadcastFramework(kFrCodeHoverChanged, frames[c.to], frames[c.from]);
        // A start of 0 marks a case that must leave the duration at 0.
        if (!c.start) {
            EXPECT_EQ(0.0f, content.fadeDuration);
            continue;
        }
        EXPECT_FLOAT_EQ(0.2f, content.fadeDuration);
        EXPECT_FLOAT_EQ(c.start, content.fadeStart);
        EXPECT_FLOAT_EQ(c.end, content.fadeEnd);
    }
    FrDestroy(window);
    // The outside frame is a child of parent, not of the window, so destroying the window leaves
    // it and it is destroyed separately.
    FrDestroy(outside);
}

// A plain TEST without the fixture: a first-use message with frame 0, sent twice to the tooltip
// procedure, must exit with code 1 and output matching the look's name and number.
TEST(UiCtlTipDeathTest, SecondMakeOfTheTooltipCloseBox) {
    FrMessage first = {0, kFrCodeFirstUse.code, nullptr, 0, 0, 0};
    EXPECT_EXIT(
        {
            UiCtlTipProc(&first, 0, 0);
            UiCtlTipProc(&first, 0, 0);
        },
        testing::ExitedWithCode(1), "UiCtlTip\\(53\\)");
}

// The same check for the hint procedure, whose exit output must name the hint look.
TEST(UiCtlTipDeathTest, SecondMakeOfTheHintCloseBoxes) {
    FrMessage first = {0, kFrCodeFirstUse.code, nullptr, 0, 0, 0};
    EXPECT_EXIT(
        {
            UiCtlHintProc(&first, 0, 0);
            UiCtlHintProc(&first, 0, 0);
        },
        testing::ExitedWithCode(1), "UiCtlHint\\(54\\)");
}

}  // namespace
