/*
 * Tests the product look of drop lists, pages and tabs, radio tabs, scroll bars and expand
 * buttons. Each case paints the frame and reads back the models in its layers: which texture a
 * model uses (by file id among kTextures), where it is drawn, its texture coordinates and its text
 * ink. SendTo calls one handler's chain entry directly, so a look's own insets can be read without
 * the rest of the chain. Each case sets hover, press, check, open or disable through real input or
 * messages, then paints and checks. It then leaves with the mouse and destroys the frame, so the
 * next case starts unhovered.
 */
#include "FrCodes.h"
#include "UiCtlLook.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlTestLook.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlList.h"
#include "CtlPage.h"
#include "CtlScroll.h"
#include "FrContent.h"
#include "FrRect.h"
#include <array>
#include <cmath>

namespace {

using namespace UiTest;

// File ids of the look's textures, each named by the state or part it draws.
enum : uint32_t {
    kDropClosed = 134713, kDropOpen = 134715, kDropDisabled = 300838, kHover = 134700, kDropDown = 134714,
    kPageBody = 134720, kTabChecked = 134721, kTab = 134722, kRadioPressed = 134698, kRadioHover = 134696,
    kRadioMark = 157942, kTrack = 134725, kTrackH = 134726, kThumb = 134727, kThumbH = 134728,
};
// The list FileIdOf searches; the scroll bar test treats a result of 0 as a model whose texture is
// not in this list.
const std::initializer_list<uint32_t> kTextures = {kDropClosed, kDropOpen,     kDropDisabled, kHover,      kDropDown,
                                                   kPageBody,   kTabChecked,   kTab,          kRadioPressed, kRadioHover,
                                                   kRadioMark,  kTrack,        kTrackH,       kThumb,      kThumbH};

class UiCtlLook : public UiLooks {
protected:
    static const uint16_t* Enc(const wchar_t* text) { return reinterpret_cast<const uint16_t*>(Encoded(text)); }
    // A message to the top of the chain's entry of the procedure.
    static uintptr_t SendTo(HFrame f, FrProc proc, uint32_t code, uintptr_t w, uintptr_t l) {
        // Walks the handlers from the last entry down and calls the first with the given
        // procedure. The message it builds carries that entry's userData, flags and index and the
        // frame's style, so no other handler runs. If none matches, the test fails and 0 is
        // returned.
        FrFrame* record = FrGetRecord(f);
        // The i-- > 0 form does nothing on an empty chain and still reaches index 0.
        for (uint32_t i = record->chain.handlers.Count(); i-- > 0;) {
            FrHandler& entry = record->chain.handlers[i];
            if (entry.proc != proc)
                continue;
            FrMessage m = {f, code, &entry.userData, record->style, entry.flags, i};
            return proc(&m, w, l);
        }
        ADD_FAILURE() << "no such handler";
        return 0;
    }
    static std::array<float, 4> InsetsOf(HFrame f, FrProc proc) {
        std::array<float, 4> insets = {};
        // The procedure must answer 0 and fill four floats through l.
        EXPECT_EQ(0u, SendTo(f, proc, kFrCodeInsets.code, 0, uintptr_t(insets.data())));
        return insets;
    }
    // Where the frame-space layers draw the frame's rect of width w and
    // height h: from the client rect's corner, which the insets move.
    static FrRect Drawn(HFrame f, float w, float h) {
        // With insets of 14 on the left and 9 on top, a 200 × 100 frame is drawn at {-14, -9, 186,
        // 91} in frame space.
        float insets[4];
        FrGetInsets(insets, f);
        return {-insets[0], -insets[1], w - insets[0], h - insets[1]};
    }
    // The brightest ink of the first text model of the layer.
    static uint32_t TextInk(HFrame f, uint32_t layer = 6) {
        // Layer 6 by default. 0 is returned when the layer has no models or its first model has no
        // ink; otherwise the largest value of the ordered set.
        const Array<HHandle>& text = Layer(f, layer);
        if (!text.Count())
            return 0;
        std::set<uint32_t> inks = InkColours(text[0]);
        return inks.empty() ? 0 : *inks.rbegin();
    }
    // Moves the mouse to 700, 700, away from the test controls, so no frame stays hovered.
    void Leave() { Move({700, 700}); }
};

using UiCtlLookDeathTest = UiCtlLook;

TEST_F(UiCtlLook, DropListBackgroundByStateWithTheHoverHighlightOver) {
    static const struct {
        const char* what;
        bool disable, open, over;
        uint32_t texture;
    } kCases[] = {
        {"closed", false, false, false, kDropClosed},
        {"closed, hovered", false, false, true, kDropClosed},
        {"open", false, true, false, kDropOpen},
        {"disabled", true, false, false, kDropDisabled},
        {"disabled, hovered", true, false, true, kDropDisabled},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = Control(UiCtlDropListProc, 0);
        CtlDropListAddItem(f, Enc(L"One"), 1);
        if (c.over)
            Move({200, 480});
        if (c.open)
            FrSend(f, kCtlDropListOpen);
        if (c.disable)
            FrEnable(f, 0);
        Paint();
        const FrRect r = Drawn(f, 200, 100);
        const Array<HHandle>& layer = Layer(f, 0);
        // A disabled frame is never the hover frame.
        const bool lit = c.over && !c.disable;
        // A lit frame gets the hover highlight as a second model on top of the state background.
        ASSERT_EQ(lit ? 2u : 1u, layer.Count());
        EXPECT_EQ(c.texture, FileIdOf(layer[0], kTextures));
        // The state background always fills the whole drawn rect, and the highlight sits 3 inside
        // it on each side.
        ExpectRect(r, Bounds(Corners(layer[0]), false));
        if (lit) {
            EXPECT_EQ(kHover, FileIdOf(layer[1], kTextures));
            ExpectRect({r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3}, Bounds(Corners(layer[1]), false));
        }
        Leave();
        FrDestroy(f);
    }
}

TEST_F(UiCtlLook, DropListAnswers) {
    HFrame f = Control(UiCtlDropListProc, 0);
    EXPECT_TRUE(FrHasHandler(f, CtlDropListProc));
    EXPECT_EQ((std::array<float, 4>{14, 9, 36, 11}), InsetsOf(f, UiCtlDropListProc));
    CtlDropListPlace place = {};
    FrSend(f, kCtlDropListPlacement, {}, &place);
    EXPECT_EQ(&UiCtlDropDownProc, place.proc);
    // The drop-down is made by UiCtlDropDownProc and placed with these four values.
    EXPECT_EQ((std::array<float, 4>{4, -4, 5, -5}), (std::array<float, 4>{place.a1, place.a2, place.a3, place.a4}));
    // The drop-down wears the product's list box look.
    CtlDropListAddItem(f, Enc(L"One"), 1);
    FrSend(f, kCtlDropListOpen);
    // Layout runs before child 0 is fetched, so the opened drop-down is in place to be checked and
    // painted.
    FrLayoutAll();
    HFrame down = FrGetChild(f, 0);
    ASSERT_TRUE(down);
    EXPECT_TRUE(FrHasHandler(down, UiCtlListProc));
    EXPECT_TRUE(FrHasHandler(down, CtlListProc));
    // Its rows keep the list metrics' margins.
    CtlListMetrics metrics = {};
    FrSend(down, kCtlListMetrics, {}, &metrics);
    EXPECT_EQ(&UiCtlScrollProc, metrics.barProc);
    Paint();
    ASSERT_LT(0u, Layer(down, 0).Count());
    EXPECT_EQ(kDropDown, FileIdOf(Layer(down, 0)[0], kTextures));
    FrDestroy(f);
}

TEST_F(UiCtlLook, ItemTextWhiteOrGrey) {
    static const struct {
        bool disable;
        uint32_t colour;
    } kCases[] = {{false, 0xFFFFFFFFu}, {true, 0xFFA0A0A0u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.disable);
        HFrame drop = Control(UiCtlDropListProc, 0);
        CtlDropListAddItem(drop, Enc(L"Item"), 1);
        // Selecting item 0 gives the drop list text to paint.
        FrSend(drop, kCtlDropListSelect, 0);
        HFrame pages = Control(UiCtlPageProc, 0, 0, 400, 300);
        CtlPageAddPage(pages, Enc(L"Tab"), 0, 1, X, 0);
        FrLayoutAll();
        // Child ~1 is the tab of the only page.
        HFrame tab = FrGetChild(pages, ~1);
        ASSERT_TRUE(tab);
        if (c.disable) {
            FrEnable(drop, 0);
            FrEnable(tab, 0);
        }
        Arrive();
        Paint();
        EXPECT_EQ(Ink(c.colour), TextInk(drop));
        EXPECT_EQ(Ink(c.colour), TextInk(tab));
        FrDestroy(drop);
        FrDestroy(pages);
    }
}

TEST_F(UiCtlLook, PageMetricsBodyAndTabs) {
    HFrame f = Control(UiCtlPageProc, 0, 0, 100, 400);
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), InsetsOf(f, UiCtlPageProc));
    CtlPageMetrics metrics = {};
    FrSend(f, kCtlPageMetrics, 0, &metrics);
    EXPECT_EQ(&UiCtlPageBodyProc, metrics.pageProc);
    EXPECT_EQ(&UiCtlPageTabProc, metrics.tabProc);
    EXPECT_EQ((std::array<float, 5>{8, 0, -2, 26, 0}),
              (std::array<float, 5>{metrics.leftInset, metrics.tabGap, metrics.pageGap, metrics.rowHeight,
                                    metrics.minTabWidth}));
    // Prefilled with X and ones, so the expected null procedures and zeros show that asking with 1
    // overwrote each checked field.
    CtlPageMetrics single = {X, X, 1, 1, 1, 1, 1};
    FrSend(f, kCtlPageMetrics, 1, &single);
    EXPECT_EQ(nullptr, single.pageProc);
    EXPECT_EQ(nullptr, single.tabProc);
    EXPECT_EQ((std::array<float, 5>{0, 0, 0, 0, 0}),
              (std::array<float, 5>{single.leftInset, single.tabGap, single.pageGap, single.rowHeight,
                                    single.minTabWidth}));

    HFrame first = CtlPageAddPage(f, Enc(L"One"), 0, 1, X, 0);
    CtlPageAddPage(f, Enc(L"Two"), 0, 2, X, 0);
    FrSend(f, kCtlPageSelect, 1);
    FrLayoutAll();
    EXPECT_EQ((std::array<float, 4>{8, 8, 8, 12}), InsetsOf(first, UiCtlPageBodyProc));
    Paint();
    ASSERT_EQ(1u, Layer(first, 0).Count());
    EXPECT_EQ(kPageBody, FileIdOf(Layer(first, 0)[0], kTextures));
    static const struct {
        int32_t tab;
        uint32_t texture;
        std::array<float, 4> insets;
    } kTabs[] = {{~1, kTabChecked, {16, 4, 16, 12}}, {~2, kTab, {16, 2, 16, 14}}};
    for (const auto& c : kTabs) {
        SCOPED_TRACE(c.tab);
        HFrame tab = FrGetChild(f, c.tab);
        ASSERT_TRUE(tab);
        EXPECT_EQ(c.insets, InsetsOf(tab, UiCtlPageTabProc));
        // The nine-grid alone: the button's own box is not drawn.
        ASSERT_EQ(1u, Layer(tab, 0).Count());
        EXPECT_EQ(c.texture, FileIdOf(Layer(tab, 0)[0], kTextures));
        const FrRect frame = FrGetRecord(tab)->rect.frame;
        // The nine-grid covers the tab's whole frame rect, drawn from its own insets.
        ExpectRect(Drawn(tab, frame.x1 - frame.x0, frame.y1 - frame.y0), Bounds(Corners(Layer(tab, 0)[0]), false));
    }
}

TEST_F(UiCtlLook, RadioTabButton) {
    static const struct {
        const char* what;
        bool check, press, over;
        // The background appears only when hovered or pressed, and a press also shifts the insets
        // to {12, 8, 8, 12}. The check mark is on layer 4 and appears only when checked.
        uint32_t background;  // 0: none
        bool mark;
        std::array<float, 4> insets;
    } kCases[] = {
        {"plain", false, false, false, 0, false, {10, 10, 10, 10}},
        {"hovered", false, false, true, kRadioHover, false, {10, 10, 10, 10}},
        {"pressed", false, true, true, kRadioPressed, false, {12, 8, 8, 12}},
        {"checked", true, false, false, 0, true, {10, 10, 10, 10}},
        {"checked, hovered", true, false, true, kRadioHover, true, {10, 10, 10, 10}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = Control(UiCtlRadioTabProc, kCtlBtnRadio);
        EXPECT_TRUE(FrHasHandler(f, UiCtlButtonProc));
        if (c.check)
            FrSend(f, kCtlBtnSetChecked, 1);
        // The left button stays held over the control until the case ends.
        if (c.press)
            Down(kLeft, {200, 480}, kLeftBit);
        else if (c.over)
            Move({200, 480});
        Paint();
        EXPECT_EQ(c.insets, InsetsOf(f, UiCtlRadioTabProc));
        const Array<HHandle>& back = Layer(f, 0);
        ASSERT_EQ(c.background ? 1u : 0u, back.Count());
        if (c.background) {
            EXPECT_EQ(c.background, FileIdOf(back[0], kTextures));
        }
        const Array<HHandle>& marks = Layer(f, 4);
        ASSERT_EQ(c.mark ? 1u : 0u, marks.Count());
        if (c.mark) {
            EXPECT_EQ(kRadioMark, FileIdOf(marks[0], kTextures));
            // The right half of the texture's top row of cells, inset by
            // half a texel.
            const FrRect uv = Bounds(Corners(marks[0]), true);
            const std::array<float, 4> got = {uv.x0, uv.y0, uv.x1, uv.y1}, want = {0.5f, 0, 1, 0.5f};
            // The tolerance of 1/64 allows for the half-texel inset and float error.
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(want[i], got[i], 1.0f / 64) << i;
        }
        CtlBtnBoxMetrics metrics = {};
        FrSend(f, kCtlBtnBoxMetrics, {}, &metrics);
        EXPECT_EQ((std::array<float, 3>{32, 32, 8}), (std::array<float, 3>{metrics.width, metrics.height, metrics.gap}));
        if (c.press) {
            // The held press is ended away from the control before the frame is destroyed.
            Move({700, 700}, kLeftBit);
            Up(kLeft, {700, 700}, 0);
        }
        Leave();
        FrDestroy(f);
    }
}

TEST_F(UiCtlLook, ScrollBarImagesByPressedArrowAndDirection) {
    static const struct {
        uint32_t style;
        uint32_t track, thumb;
    } kBars[] = {{0, kTrack, kThumb}, {kCtlScrollHorizontal, kTrackH, kThumbH}};
    for (const auto& bar : kBars) {
        SCOPED_TRACE(bar.style);
        // A style of 0 is a vertical bar; kCtlScrollHorizontal makes it horizontal.
        const bool across = bar.style & kCtlScrollHorizontal;
        HFrame f = FrCreate(parent, bar.style, 3, UiCtlScrollProc, 0, nullptr);
        FrSetRect(f, {100, 300}, across ? Vec2{200, 16} : Vec2{16, 200});
        CtlScrollRange range = {0, 100};
        FrSend(f, kCtlScrollSetRange, &range);
        FrSend(f, kCtlScrollSetPage, 10);
        FrLayoutAll();
        CtlScrollSkin skin = {0, 0};
        FrSend(f, kCtlScrollSkinSize, &skin);
        EXPECT_EQ(16.0f, skin.width);
        EXPECT_EQ(16.0f, skin.height);
        const FrRect screen = FrGetRecord(f)->rect.frame;
        // Both ends of the bar, and a place away from the bar.
        const Vec2 ends[] = {{screen.x0 + 8, screen.y0 + 8}, {screen.x1 - 8, screen.y1 - 8}};
        // -1 presses nothing; 0 and 1 press the first or the second end. The test takes whichever
        // part the bar reports, without tying it to an end.
        for (int press = -1; press < 2; ++press) {
            SCOPED_TRACE(press);
            if (press >= 0)
                Down(kLeft, ends[press], kLeftBit);
            uint32_t pressed = 0;
            FrSend(f, kCtlScrollGetPressed, {}, &pressed);
            if (press >= 0) {
                ASSERT_TRUE(pressed == kCtlScrollPartForward || pressed == kCtlScrollPartBack);
            }
            // Content is cleared before each paint, so the counts below come from this pass.
            FrClearContent(f);
            Paint();
            // Arrows are image-list cells a quarter of the texture wide.
            std::multiset<int> arrows;
            uint32_t tracks = 0;
            for (HHandle model : Layer(f, 4)) {
                const uint32_t id = FileIdOf(model, kTextures);
                if (id) {
                    EXPECT_EQ(bar.track, id);
                    ++tracks;
                } else {
                    // The cell index is u0 × 4, and the 0.1 absorbs float error before truncation,
                    // e.g. 0.7499 × 4 = 2.9996 becomes 3.
                    arrows.insert(int(Bounds(Corners(model), true).x0 * 4 + 0.1f));
                }
            }
            EXPECT_EQ(1u, tracks);
            // At rest the arrows use cells 1 and 0. Pressing forward swaps 1 for 3, and pressing
            // back swaps 0 for 2.
            const std::multiset<int> want = pressed == kCtlScrollPartForward ? std::multiset<int>{3, 0}
                                            : pressed == kCtlScrollPartBack  ? std::multiset<int>{1, 2}
                                                                             : std::multiset<int>{1, 0};
            EXPECT_EQ(want, arrows);
            ASSERT_EQ(1u, Layer(f, 5).Count());
            EXPECT_EQ(bar.thumb, FileIdOf(Layer(f, 5)[0], kTextures));
            if (press >= 0)
                Up(kLeft, ends[press], 0);
        }
        FrDestroy(f);
    }
}

TEST_F(UiCtlLook, ExpandButtonImageByCheckAndHover) {
    static const struct {
        bool check, over;
        int image;
    } kCases[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.image);
        HFrame f = Control(UiCtlExpandProc, 0, 0, 100, 16);
        // Both style bits must be set, not just either one.
        EXPECT_TRUE(FrTestStyle(f, kCtlBtnCheckBox | kCtlBtnClickOnPress) == (kCtlBtnCheckBox | kCtlBtnClickOnPress));
        EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), InsetsOf(f, UiCtlExpandProc));
        if (c.check)
            FrSend(f, kCtlBtnSetChecked, 1);
        if (c.over)
            Move({108, 480});
        Paint();
        ASSERT_EQ(1u, Layer(f, 0).Count());
        // Two by two cells of 16 in a 32 by 32 texture, in reading order.
        const FrRect uv = Bounds(Corners(Layer(f, 0)[0]), true);
        // Cell index = column + 2 × row. For a checked, hovered button u0 and v0 are 0.5, giving 1
        // + 2 × 1 = 3.
        EXPECT_EQ(c.image, int(uv.x0 * 2 + 0.1f) + 2 * int(uv.y0 * 2 + 0.1f));
        // Layer 4 stays empty: the expand button draws no separate box or mark.
        EXPECT_EQ(0u, Layer(f, 4).Count());
        Leave();
        FrDestroy(f);
    }
}

TEST(UiCtlLookDeathTest, SecondMakeOfTheExpandImages) {
    // A message built by hand with no frame and no userData, as the first use of the procedure.
    FrMessage first = {0, kFrCodeFirstUse.code, nullptr, 0, 0, 0};
    // Making the expand images a second time must exit with code 1 and a message naming UiCtlLook.
    EXPECT_EXIT(
        {
            UiCtlExpandProc(&first, 0, 0);
            UiCtlExpandProc(&first, 0, 0);
        },
        testing::ExitedWithCode(1), "UiCtlLook\\(84\\)");
}

TEST(UiCtlLookDeathTest, FreeingMissingExpandImages) {
    FrMessage last = {0, kFrCodeLastFrame.code, nullptr, 0, 0, 0};
    // A last-frame message with no first use before it must exit with code 1 and a message naming
    // UiCtlLook.
    EXPECT_EXIT(UiCtlExpandProc(&last, 0, 0), testing::ExitedWithCode(1), "UiCtlLook\\(102\\)");
}

}  // namespace
