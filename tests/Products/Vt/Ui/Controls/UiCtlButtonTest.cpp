/*
 * Checks the product's button look, UiCtlButtonProc, by driving real buttons and reading back what
 * the renderer recorded. Each case builds a button with Button, puts it into a state with Apply
 * (checked, pressed, hovered or disabled), and paints. It then inspects layer 0 (background and
 * hover highlight), layer 4 (check marks) or layer 6 (label text). Release runs before FrDestroy
 * so that the next case starts with no mouse button held and the pointer away from where buttons
 * appear. Send and SendBelow build the message for the top handler entry by hand, so a test can
 * compare the look's answer with the answer the chain gives without the look.
 */
#include "FrCodes.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlLook.h"
#include "UiCtlTestLook.h"
#include "CtlButton.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "FrRect.h"
#include <cmath>

namespace {

using namespace UiTest;

// File ids of the button art. FileIdOf matches a quad against a list of these ids, so a case names
// its expected art by constant rather than by texture.
enum : uint32_t {
    kMarks = 134699, kHover = 134700, kAltNormal = 134702, kDisabled = 134703, kActive = 134704, kNormal = 134705,
    kCheckDisabled = 134707, kCheckActive = 134708, kCheckNormal = 134709, kAltActive = 195338,
};
// The lookup list for background assertions. It leaves out kMarks and kHover, so a highlight quad
// can never be mistaken for a background; the hover test matches kHover on its own.
const std::initializer_list<uint32_t> kBackgrounds = {kAltNormal, kDisabled,     kActive,       kNormal,
                                                      kCheckDisabled, kCheckActive, kCheckNormal, kAltActive};

// What a case does to the button before it is painted.
enum : uint32_t {
    // Bits combined per case. Apply reads them in a fixed order (check, then mouse, then disable),
    // so kDisable | kCheck disables a button that is already checked.
    kDisable = 0x1,
    kCheck = 0x2,
    kPress = 0x4,
    kHoverOver = 0x8,
};

// Fixture shared by every button case. Its helpers assume the 200 by 100 button that Button makes,
// with its centre at {200, 480} on the screen.
class UiCtlButton : public UiLooks {
protected:
    // A button at {100, 430} to {300, 530} of the screen.
    HFrame Button(uint32_t style, uint32_t flags, const wchar_t* caption = nullptr) {
        // The width of 200 and height of 100 are the sizes that Drawn builds its rect from.
        HFrame f = Control(UiCtlButtonProc, style, 0, 100, 200);
        // The flags go on the look's own handler entry, for example kUiBtnCheckLook; zero leaves
        // the entry's flags as they were made.
        if (flags)
            FrSetHandlerFlags(f, UiCtlButtonProc, flags, 0);
        if (caption)
            CtlBtnSetPlainText(f, caption);
        // Layout runs before returning so that the insets and the screen rect are current for
        // Drawn and for mouse events at the centre {200, 480} (100 + 100, 430 + 50).
        FrLayoutAll();
        return f;
    }
    // The frame's rect where its background layer draws: from the client
    // rect's corner, which the insets move.
    static FrRect Drawn(HFrame f) {
        // Example: insets {10, 11, 10, 9} give {-10, -11, 190, 89}, the full 200 by 100 frame
        // expressed relative to the client corner.
        float insets[4];
        FrGetInsets(insets, f);
        return {-insets[0], -insets[1], 200 - insets[0], 100 - insets[1]};
    }
    // A press also hovers, since the press point is the centre, so kHoverOver is only acted on
    // when kPress is absent. Disabling comes last so that it applies on top of a check or a press.
    void Apply(HFrame f, uint32_t state) {
        if (state & kCheck)
            FrSend(f, kCtlBtnSetChecked, 1);
        if (state & kPress)
            Down(kLeft, {200, 480}, kLeftBit);
        else if (state & kHoverOver)
            Move({200, 480});
        if (state & kDisable)
            FrEnable(f, 0);
    }
    // Undoes Apply's mouse effects, so the next button made at the same place starts neither hot
    // nor captured.
    void Release(uint32_t state) {
        // Let go outside, so that the press clicks nothing.
        if (state & kPress) {
            // The drag to {700, 700} happens with the left bit still held, so the release lands
            // away from the button and does not toggle or activate it.
            Move({700, 700}, kLeftBit);
            Up(kLeft, {700, 700}, 0);
        }
        // A final move with no buttons held clears hover for every state, including the hover-only
        // ones.
        Move({700, 700});
    }
    // A message to the look as the chain hands it to the top entry.
    static uintptr_t Send(HFrame f, uint32_t code, uintptr_t w, uintptr_t l) {
        // The message carries the top entry's index, flags and user data, as the chain would when
        // the look is the last handler added. The look therefore sees its own state, not that of a
        // lower entry.
        FrFrame* record = FrGetRecord(f);
        uint32_t top = record->chain.handlers.Count() - 1;
        FrHandler& entry = record->chain.handlers[top];
        FrMessage m = {f, code, &entry.userData, record->style, entry.flags, top};
        return UiCtlButtonProc(&m, w, l);
    }
    // The same, handed to the entry below the look (the library's button).
    static uintptr_t SendBelow(HFrame f, uint32_t code, uintptr_t w, uintptr_t l) {
        // Builds the same message as Send but hands it to FrDefProc instead of the look. The
        // result is what the chain answers without the look's own handling, which the insets and
        // measure cases compare against.
        FrFrame* record = FrGetRecord(f);
        uint32_t top = record->chain.handlers.Count() - 1;
        FrHandler& entry = record->chain.handlers[top];
        FrMessage m = {f, code, &entry.userData, record->style, entry.flags, top};
        return FrDefProc(&m, w, l);
    }
};

using UiCtlButtonDeathTest = UiCtlButton;

// Each row gives the style bits, the look flags, the state to apply, and the background art
// expected on layer 0.
TEST_F(UiCtlButton, BackgroundByLookAndState) {
    static const struct {
        uint32_t style;
        uint32_t flags;
        uint32_t state;
        uint32_t texture;  // 0: no background at all
    } kCases[] = {
        {0x20000, 0, 0, kNormal},
        {0x20000, 0, kCheck, kActive},
        {0x20000, 0, kPress, kActive},
        {0x20000, 0, kDisable, kDisabled},
        {0x20000, 0, kDisable | kCheck, kDisabled},
        {0x20000 | 0x400000, 0, 0, kAltNormal},
        {0x20000 | 0x400000, 0, kPress, kAltActive},
        {0x20000 | 0x400000, 0, kDisable, kDisabled},
        {0x20000 | 0x4000, 0, 0, kAltNormal},
        {0x20000 | 0x4000, 0, kCheck, kAltActive},
        {0x20000 | 0x8000, kUiBtnCheckLook, 0, kCheckNormal},
        {0x20000 | 0x8000, kUiBtnCheckLook, kCheck, kCheckActive},
        {0x20000 | 0x8000, kUiBtnCheckLook, kPress, kCheckActive},
        {0x20000 | 0x8000, kUiBtnCheckLook, kDisable, kCheckDisabled},
        {0x20000 | 0x4000, kUiBtnCheckLook, 0, kCheckNormal},
        {0x0, 0, 0, 0},
        {0x0, 0, kHoverOver, 0},
        {0x8000, kUiBtnCheckLook, kCheck, 0},
    };
    // A fresh button per row keeps one row's checked or hovered state from leaking into the next.
    for (const auto& c : kCases) {
        // The trace prints in hex so that a failure names the style and state bits as they appear
        // in the table.
        SCOPED_TRACE(testing::Message() << std::hex << "style " << c.style << " flags " << c.flags << " state "
                                        << c.state);
        HFrame f = Button(c.style, c.flags, L"Label");
        Apply(f, c.state);
        Paint();
        const Array<HHandle>& layer = Layer(f, 0);
        // In the table, exactly the rows whose style lacks the 0x20000 bit expect no background.
        if (!c.texture) {
            // Neither the look's background nor the library's quad.
            EXPECT_EQ(0u, layer.Count());
        } else {
            // A pressed button has the mouse over it: the highlight follows.
            ASSERT_EQ((c.state & kPress) ? 2u : 1u, layer.Count());
            // The background is drawn first, so it is always layer[0], beneath any highlight.
            EXPECT_EQ(c.texture, FileIdOf(layer[0], kBackgrounds));
            // Bounds with false takes the quad's positions (true, used elsewhere, takes its
            // texture coordinates). The background must cover the whole frame, insets included.
            ExpectRect(Drawn(f), Bounds(Corners(layer[0]), false));
        }
        // Release must come before destruction: it moves the mouse away so the next row's button
        // starts unhovered.
        Release(c.state);
        FrDestroy(f);
    }
}

// For both the plain and the 0x400000 style, the highlight quad must follow the background and
// cover the same rect.
TEST_F(UiCtlButton, HoverHighlightLiesOverTheBackground) {
    for (uint32_t style : {0x20000u, 0x20000u | 0x400000u}) {
        SCOPED_TRACE(style);
        HFrame f = Button(style, 0, L"Label");
        // The button's centre, which makes it hot without pressing it.
        Move({200, 480});
        Paint();
        const Array<HHandle>& layer = Layer(f, 0);
        ASSERT_EQ(2u, layer.Count());
        EXPECT_NE(0u, FileIdOf(layer[0], kBackgrounds));
        // The second quad is the highlight; being later in the layer, it is drawn over the
        // background.
        EXPECT_EQ(kHover, FileIdOf(layer[1], {kHover}));
        ExpectRect(Drawn(f), Bounds(Corners(layer[1]), false));
        // Leaving takes the highlight away.
        Move({700, 700});
        Paint();
        EXPECT_EQ(1u, Layer(f, 0).Count());
        FrDestroy(f);
    }
}

// Each row gives a style, a state, and the index of the check-mark cell expected on layer 4.
TEST_F(UiCtlButton, CheckMarkImageByState) {
    // Six 21-unit cells across a 128-texel texture.
    static const struct {
        uint32_t style;
        uint32_t state;
        int image;
    } kCases[] = {
        {0x8000, 0, 0},
        {0x8000, kPress, 1},
        {0x8000, kCheck, 2},
        {0x8000, kCheck | kPress, 3},
        {0x8000, kCheck | kDisable, 4},
        {0x8000, kDisable, 5},
        {0x40000, kCheck, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "style " << c.style << " state " << c.state);
        HFrame f = Button(c.style, 0, L"Label");
        Apply(f, c.state);
        Paint();
        const Array<HHandle>& marks = Layer(f, 4);
        ASSERT_EQ(1u, marks.Count());
        // The cell index comes from the left texture coordinate. Example: cell 3 starts at texel
        // 63, u0 = 63/128, so floor(63/128 * 128 / 21) = 3.
        EXPECT_EQ(c.image, int(std::floor(Bounds(Corners(marks[0]), true).x0 * 128 / 21)));
        // The mark is 18 by 18, centred in the client height (the layer is
        // drawn in client space).
        float insets[4];
        FrGetInsets(insets, f);
        Vec2 size;
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        // The client height is the frame height less insets[1] and insets[3]. Example: a height of
        // 100 with those insets summing to 10 gives y0 = (100 - 10 - 18) / 2 = 36.
        float y0 = (size.y - insets[1] - insets[3] - 18) / 2;
        // The mark starts at the client's left edge, x = 0.
        ExpectRect({0, y0, 18, y0 + 18}, Bounds(Corners(marks[0]), false));
        Release(c.state);
        FrDestroy(f);
    }
}

// The look answers kCtlBtnBoxMetrics itself, returning 0 and filling the 18 by 18 mark size and a
// gap of 4.
TEST_F(UiCtlButton, MarkMetrics) {
    HFrame f = Button(0x8000, 0);
    // The metrics start at zero, so the expected values can only have been written by the look.
    CtlBtnBoxMetrics metrics = {0, 0, 0};
    EXPECT_EQ(0u, FrSend(f, kCtlBtnBoxMetrics, {}, &metrics));
    EXPECT_EQ(18.0f, metrics.width);
    EXPECT_EQ(18.0f, metrics.height);
    EXPECT_EQ(4.0f, metrics.gap);
}

// The rows show a check or a press shifting the content by one unit. The plain look goes {10, 11,
// 10, 9} to {11, 10, 9, 10}, moving one unit on each axis. The check look moves only its vertical
// pair, {6, 5, 8, 6} to {6, 4, 8, 7]. Disabling the 0x400000 style keeps the plain resting insets.
TEST_F(UiCtlButton, InsetsShiftTheLabelDownWhileDown) {
    static const struct {
        uint32_t style;
        uint32_t flags;
        uint32_t state;
        float insets[4];
    } kCases[] = {
        {0x20000, 0, 0, {10, 11, 10, 9}},
        {0x20000, 0, kCheck, {11, 10, 9, 10}},
        {0x20000, 0, kPress, {11, 10, 9, 10}},
        {0x20000, kUiBtnCheckLook, 0, {6, 5, 8, 6}},
        {0x20000, kUiBtnCheckLook, kCheck, {6, 4, 8, 7}},
        {0x20000, kUiBtnCheckLook, kPress, {6, 4, 8, 7}},
        {0x20000 | 0x400000, 0, kDisable, {10, 11, 10, 9}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags " << c.flags << " state " << c.state);
        HFrame f = Button(c.style, c.flags, L"Label");
        Apply(f, c.state);
        float insets[4] = {};
        // The question goes straight to the look, so the answer reflects the look's current state
        // rather than any insets cached on the frame.
        EXPECT_EQ(0u, Send(f, kFrCodeInsets.code, 0, uintptr_t(insets)));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.insets[i], insets[i]) << i;
        Release(c.state);
        FrDestroy(f);
    }
    // Without a background the library's insets stand.
    HFrame f = Button(0x0, 0, L"Label");
    float mine[4] = {}, library[4] = {};
    Send(f, kFrCodeInsets.code, 0, uintptr_t(mine));
    SendBelow(f, kFrCodeInsets.code, 0, uintptr_t(library));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(library[i], mine[i]) << i;
}

// Each row gives the look flags, the caption, and the least width the look must report. A least of
// 0 means the look must report the library's width unchanged.
TEST_F(UiCtlButton, MeasureRaisesTheWidth) {
    static const struct {
        uint32_t flags;
        const wchar_t* caption;
        float least;  // 0: the library's width stands
    } kCases[] = {
        {0, L"OK", 0},
        {kUiBtnMinWidth100, L"OK", 100},
        {kUiBtnMinWidth120, L"OK", 120},
        {kUiBtnMinWidth100 | kUiBtnMinWidth120, L"OK", 120},
        {kUiBtnMinWidth120, L"A caption far wider than one hundred and twenty units", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        HFrame f = Button(0x20000, c.flags, c.caption);
        Vec2 library = {0, 0}, mine = {0, 0};
        // Both the library and the look are handed the same record values, so any difference in
        // the result comes from the look alone.
        FrMeasureRecord below = {500, 100, &library};
        SendBelow(f, kFrCodeMeasure.code, uintptr_t(&below), 0);
        FrMeasureRecord record = {500, 100, &mine};
        Send(f, kFrCodeMeasure.code, uintptr_t(&record), 0);
        // The library's width must be under the floor, so that the raise is actually visible. With
        // both flags set the larger floor, 120, wins. The long caption already exceeds 120, so its
        // width stands.
        if (c.least) {
            ASSERT_LT(library.x, c.least);
            EXPECT_EQ(c.least, mine.x);
        } else {
            EXPECT_EQ(library.x, mine.x);
        }
        // The look only raises widths; the height always passes through unchanged.
        EXPECT_EQ(library.y, mine.y);
        FrDestroy(f);
    }
}

// Hovering leaves the label ink as in the normal state; only disabling changes it.
TEST_F(UiCtlButton, LabelColourFollowsTheEnabledState) {
    static const struct {
        uint32_t state;
        uint32_t colour;
    } kCases[] = {{0, 0xFFFFFFFF}, {kHoverOver, 0xFFFFFFFF}, {kDisable, 0xFFA0A0A0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        HFrame f = Button(0x20000, 0, L"Label");
        Apply(f, c.state);
        Paint();
        const Array<HHandle>& text = Layer(f, 6);
        ASSERT_LT(0u, text.Count());
        // The text effect shades the glyphs' edges: the ink is the brightest.
        std::set<uint32_t> inks = InkColours(text[0]);
        ASSERT_FALSE(inks.empty());
        EXPECT_EQ(Ink(c.colour), *inks.rbegin());
        Release(c.state);
        FrDestroy(f);
    }
}

// A message box made through UiCtlMsgBoxProc with buttons 4 and 6 must give each of them the
// product's button look, and its text view the product's scroll view.
TEST_F(UiCtlButton, ProductMessageBoxesWearTheProductLooks) {
    HFrame box = FrCreate(parent, kDlgMsgWithButton4 | kDlgMsgWithButton6, 5, UiCtlMsgBoxProc,
                          uintptr_t(Encoded(L"Message")), nullptr);
    FrLayoutAll();
    for (int32_t id : {kDlgMsgChildButton4, kDlgMsgChildButton6}) {
        SCOPED_TRACE(id);
        HFrame button = FrGetChild(box, id);
        ASSERT_TRUE(button);
        EXPECT_TRUE(FrHasHandler(button, UiCtlButtonProc));
    }
    // The text look sits on the text's view, which asks it for its bars'
    // look: the product's scroll bar.
    HFrame view = FrGetChild(box, kDlgMsgChildText);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrHasHandler(view, UiCtlScrollViewProc));
    FrProc barLook = nullptr;
    // The view answers kCtlViewAskBarProc by writing the bar's procedure into barLook.
    FrSend(view, kCtlViewAskBarProc, {}, &barLook);
    EXPECT_EQ(&UiCtlScrollProc, barLook);
    // The box's buttons answer the product's mark metrics.
    CtlBtnBoxMetrics metrics = {0, 0, 0};
    // Only one of the box's buttons is sampled; an 18-wide mark shows that the product's look
    // answered rather than the library's button.
    FrSend(FrGetChild(box, kDlgMsgChildButton4), kCtlBtnBoxMetrics, {}, &metrics);
    EXPECT_EQ(18.0f, metrics.width);
    FrDestroy(box);
}

// Sends the first-use message twice in a child process. The second one must end the process with
// exit code 1 and print "UiCtlButton(64)"; the parentheses are escaped because the pattern is a
// regular expression.
TEST(UiCtlButtonDeathTest, SecondMakeOfTheCheckMarks) {
    // Only the code matters to this message; the frame, user data, style, flags and index are all
    // zero or null.
    FrMessage first = {0, kFrCodeFirstUse.code, nullptr, 0, 0, 0};
    EXPECT_EXIT(
        {
            UiCtlButtonProc(&first, 0, 0);
            UiCtlButtonProc(&first, 0, 0);
        },
        testing::ExitedWithCode(1), "UiCtlButton\\(64\\)");
}

}  // namespace
