/*
 * Checks the dialog look, UiCtlDialogProc, added as a handler over a frame made with X, with its
 * look bits as that handler's flags. The tests cover insets and hit testing, the flags the look
 * adds to itself, and painting on layers 0 (colour fill), 1 (nine-grids), 2 (close box) and 3
 * (caption text). They also cover the close key under preference flag 69 and the broadcast at the
 * end of a move or resize. SetUp registers OnMoved for kUiEvtDialogMoved and TearDown removes it,
 * so s_moved only gathers broadcasts from the current test. Dialog stores the look's handler
 * index, which Send and Flags need, so those helpers must be called after Dialog.
 */
#include "FrCodes.h"
#include "UiCtlDialog.h"
#include "UiCtlLook.h"
#include "UiCtlTestLook.h"
#include "../../../../Engine/Controls/CtlTestColour.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "PrApi.h"
#include <algorithm>
#include <set>

namespace {

using namespace UiTest;

// File ids of the dialog art, matched against painted quads through FileIdOf.
enum : uint32_t {
    kBackground = 134710, kBodyBoth = 134711, kBodyFixed = 134712, kCaption = 134731, kBodyColoured = 158484,
    kBodyRight = 293020, kBodyBottom = 293021,
};
// The default dialog size. Drawn, the hit-test rows and the close-box squares are all worked out
// from it.
constexpr float kW = 300, kH = 200;

// Frames received from the moved broadcast, in order of arrival. It is cleared in SetUp and again
// before each broadcast row.
std::vector<HFrame> s_moved;
// The broadcast's w parameter carries the dialog's frame handle.
void OnMoved(uint32_t, uintptr_t w, uintptr_t) { s_moved.push_back(HFrame(w)); }

class UiCtlDialog : public UiLooks {
protected:
    // The chain index returned by FrAddHandler in the latest Dialog call; each new dialog
    // overwrites it.
    uint32_t handler = 0;

    void SetUp() override {
        UiLooks::SetUp();
        s_moved.clear();
        // Registered before any dialog exists, so no broadcast can be lost.
        FrRegisterBroadcast(OnMoved, kUiEvtDialogMoved.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(OnMoved, kUiEvtDialogMoved.code);
        UiLooks::TearDown();
    }
    // A dialog of kW x kH at (100, 200) with the look on top of X.
    HFrame Dialog(uint32_t look, float width = kW) {
        HFrame f = FrCreate(parent, 0, 9, X, 0, nullptr);
        FrSetRect(f, {100, 200}, {width, kH});
        // The look bits become the handler entry's flags, which is where Flags reads them back.
        handler = FrAddHandler(f, UiCtlDialogProc, look);
        // Layout makes the insets and the screen rect current before the rows query them.
        FrLayoutAll();
        return f;
    }
    // A message to the look as the chain hands it over.
    uintptr_t Send(HFrame f, uint32_t code, uintptr_t w, uintptr_t l) {
        // Uses the stored index rather than the top entry, so the message reaches the look even if
        // more handlers sit above it.
        FrHandler& entry = FrGetRecord(f)->chain.handlers[handler];
        FrMessage m = {f, code, &entry.userData, FrGetRecord(f)->style, entry.flags, handler};
        return UiCtlDialogProc(&m, w, l);
    }
    // The frame rect where the frame-space layers draw: from the client
    // rect's corner, which the insets move.
    static FrRect Drawn(HFrame f, float width = kW) {
        float insets[4];
        FrGetInsets(insets, f);
        // Example: insets {14, 16, 14, 10} give {-14, -16, 286, 184}.
        return {-insets[0], -insets[1], width - insets[0], kH - insets[1]};
    }
    // kFrHandlerCreated is masked out, so a comparison sees only the look bits.
    uint32_t Flags(HFrame f) { return FrGetRecord(f)->chain.handlers[handler].flags & ~kFrHandlerCreated; }
    // The close key (Escape, 9) as the keyboard delivers it: true when it
    // closed the dialog.
    bool ClosesOnEscape(HFrame f) {
        // The key travels the full keyboard path, not a message sent straight to the look.
        KeyDown(9);
        KeyUp(9);
        // Closing destroys the frame, so the frame's validity is the result.
        return !FrIsValid(f);
    }
};

using UiCtlDialogDeathTest = UiCtlDialog;

// From the rows: the 0x20 bit swaps the side insets to 9 and 10. 0x41 matches 0x40, so a close box
// adds nothing once the caption look is on. 0x8 matches 0x40, in line with resizable looks gaining
// the caption look.
TEST_F(UiCtlDialog, InsetsByLook) {
    static const struct {
        uint32_t look;
        float insets[4];
    } kCases[] = {
        {0x0, {14, 16, 14, 10}},  {0x20, {9, 10, 9, 3}},   {0x1, {14, 16, 14, 16}}, {0x21, {9, 10, 9, 16}},
        {0x40, {14, 16, 14, 30}}, {0x60, {9, 10, 9, 23}},  {0x41, {14, 16, 14, 30}}, {0x8, {14, 16, 14, 30}},
        {0x31, {9, 10, 9, 23}},   {0x80, {14, 16, 14, 10}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.look);
        HFrame f = Dialog(c.look);
        float insets[4] = {};
        // The look answers the insets request itself and returns 0.
        EXPECT_EQ(0u, Send(f, kFrCodeInsets.code, 0, uintptr_t(insets)));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.insets[i], insets[i]) << i;
        FrDestroy(f);
    }
}

TEST_F(UiCtlDialog, HitTestParts) {
    // y grows upward: the resize grip is the bottom-right corner. The close
    // box square ends at (w - 10, h + 2) without the caption look and at
    // (w - 8, h - 2) with it; the caption is the top 20 units. -1: the
    // framework's own answer (1, inside) stands.
    static const struct {
        uint32_t look;
        float x, y;
        int32_t part;
    } kCases[] = {
        {0x18, 290, 10, kFrNcBottomRight}, {0x18, 272, 0, kFrNcBottomRight}, {0x18, 299.5f, 23.5f, kFrNcBottomRight},
        {0x08, 290, 10, kFrNcRight},       {0x10, 290, 10, kFrNcBottom},      {0x18, 271.5f, 10, -1},
        {0x18, 290, 24, -1},               {0x18, 290, -0.5f, -1},           {0x18, 300, 10, -1},
        {0x01, 280, 190, kFrNcClose},      {0x01, 274, 186, kFrNcClose},      {0x01, 290, 190, -1},
        {0x01, 280, 185.5f, -1},           {0x41, 280, 190, kFrNcClose},      {0x41, 291.5f, 197.5f, kFrNcClose},
        {0x41, 280, 198, kFrNcTitle},      {0x40, 10, 185, kFrNcTitle},       {0x40, 0, 199.5f, kFrNcTitle},
        {0x40, 10, 179.5f, -1},            {0x40, -0.5f, 190, -1},            {0x19, 150, 190, kFrNcTitle},
        {0x19, 280, 190, kFrNcClose},      {0x00, 280, 190, -1},              {0x00, 10, 190, -1},
    };
    // From the rows: the 0x18 grip covers x from 272 up to the right edge and y from 0 up to 23.5.
    // Points on or past the frame's edge (x = 300, y = -0.5) are left to the framework.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.look << " at " << c.x << ", " << c.y);
        HFrame f = Dialog(c.look);
        // Seeded with 1, the framework's inside answer; a row with -1 expects the look to leave it
        // untouched.
        int32_t result = 1;
        // The record carries the point, the frame size, and where to write the part.
        FrHitRecord hit = {c.x, c.y, kW, kH, &result};
        Send(f, kFrCodeHitFrame.code, uintptr_t(&hit), 0);
        EXPECT_EQ(c.part < 0 ? 1 : c.part, result);
        FrDestroy(f);
    }
}

// Every look with the 0x8 or 0x10 bit comes back with kUiDlgCaption added to its flags; the
// close-box-only look 0x1 is left as given.
TEST_F(UiCtlDialog, ResizableEdgesSetTheCaptionLook) {
    for (uint32_t look : {0x8u, 0x10u, 0x18u, 0x9u}) {
        SCOPED_TRACE(look);
        HFrame f = Dialog(look);
        EXPECT_EQ(look | kUiDlgCaption, Flags(f));
        FrDestroy(f);
    }
    HFrame f = Dialog(0x1);
    EXPECT_EQ(0x1u, Flags(f));
}

// Which nine-grids the frame layer holds, in order, with their rects.
struct Grid {
    uint32_t file;
    int place;
};

// Where a case's nine-grid goes, from the rect E = (x0 - 3, y0 - 5, x1 + 3,
// y1 + 12) of the frame's rect.
enum Place { kWhole, kStrip, kBody };

// Each row gives the look, the colour sent, the nine-grids expected on layer 1 in draw order, and
// the tint those grids must carry.
TEST_F(UiCtlDialog, PaintChoosesTheTexturesByLookAndColour) {
    // Short local aliases keep the table rows narrow.
    const Place e = kWhole, strip = kStrip, body = kBody;
    static const std::initializer_list<uint32_t> kFiles = {kBackground, kBodyBoth,  kBodyFixed, kCaption,
                                                           kBodyColoured, kBodyRight, kBodyBottom};
    // In the table, a colour with nonzero alpha swaps the body to kBodyColoured only for the
    // resizable looks (0x18 and 0x10). Look 0x40 keeps kBodyFixed whatever the colour. Only look
    // 0x80 has a tint other than opaque white.
    const struct {
        uint32_t look;
        uint32_t colour;
        std::vector<Grid> grids;
        uint32_t tint;
    } kCases[] = {
        {0x0, 0, {{kBackground, e}}, 0xFFFFFFFF},
        {0x1, 0xFF102030, {{kBackground, e}}, 0xFFFFFFFF},
        {0x80, 0, {{kBackground, e}}, 0x50FFFFFF},
        {0x40, 0, {{kCaption, strip}, {kBodyFixed, body}}, 0xFFFFFFFF},
        {0x40, 0xFF102030, {{kCaption, strip}, {kBodyFixed, body}}, 0xFFFFFFFF},
        {0x8, 0, {{kCaption, strip}, {kBodyRight, body}}, 0xFFFFFFFF},
        {0x8, 0x00FF0000, {{kCaption, strip}, {kBodyRight, body}}, 0xFFFFFFFF},
        {0x10, 0, {{kCaption, strip}, {kBodyBottom, body}}, 0xFFFFFFFF},
        {0x18, 0, {{kCaption, strip}, {kBodyBoth, body}}, 0xFFFFFFFF},
        {0x18, 0x80FF0000, {{kCaption, strip}, {kBodyColoured, body}}, 0xFFFFFFFF},
        {0x10, 0x01000000, {{kCaption, strip}, {kBodyColoured, body}}, 0xFFFFFFFF},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.look << " colour " << c.colour);
        HFrame f = Dialog(c.look);
        FrSend(f, kUiDlgSetColour, c.colour);
        Paint();
        const Array<HHandle>& layer = Layer(f, 1);
        ASSERT_EQ(c.grids.size(), layer.Count());
        const FrRect r = Drawn(f);
        // Example for look 0x40, with insets {14, 16, 14, 30}: r = {-14, -16, 286, 184}, so whole
        // = {-17, -21, 289, 196}.
        const FrRect whole = {r.x0 - 3, r.y0 - 5, r.x1 + 3, r.y1 + 12};
        // The strip is the top 32 units of whole (y grows upward) and the body is the rest. In the
        // example above that gives a strip from 164 to 196 and a body from -21 to 164.
        const FrRect places[3] = {whole, {whole.x0, whole.y1 - 32, whole.x1, whole.y1},
                                  {whole.x0, whole.y0, whole.x1, whole.y1 - 32}};
        for (uint32_t i = 0; i < layer.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.grids[i].file, FileIdOf(layer[i], kFiles));
            const FrRect& want = places[c.grids[i].place];
            ExpectRect(want, Bounds(Corners(layer[i]), false));
            // Corners of 128 units at the sides (the rect is wide enough).
            std::set<float> xs;
            for (const Corner& corner : Corners(layer[i]))
                xs.insert(corner.x);
            EXPECT_EQ((std::set<float>{want.x0, want.x0 + 128, want.x1 - 128, want.x1}), xs);
            // The tint must be the same on every grid of a case.
            EXPECT_EQ(c.tint, TintOf(layer[i]));
        }
        FrDestroy(f);
    }
}

// A fill appears on layer 0 only for the caption and resizable looks, and only with a colour of
// nonzero alpha.
TEST_F(UiCtlDialog, ColourFillsTheCaptionDialogsBody) {
    static const struct {
        uint32_t look;
        uint32_t colour;
        bool filled;
    } kCases[] = {
        {0x40, 0x80204060, true}, {0x18, 0xFF204060, true}, {0x40, 0x00204060, false}, {0x0, 0xFF204060, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.look << " colour " << c.colour);
        HFrame f = Dialog(c.look);
        FrSend(f, kUiDlgSetColour, c.colour);
        Paint();
        ASSERT_EQ(c.filled ? 1u : 0u, Layer(f, 0).Count());
        if (c.filled) {
            ExpectColoursNear({c.colour}, {SolidColourOf(Layer(f, 0)[0])});
            // The body (x0 - 3, y0 - 5, x1 + 3, y1 - 20) inset by (10, 14, -10, 0).
            const FrRect r = Drawn(f);
            // For look 0x40 this is {-7, -7, 279, 164}. The top edge, r.y1 - 20, equals whole.y1 -
            // 32, so the fill stops exactly where the caption strip begins.
            ExpectRect({r.x0 + 7, r.y0 + 9, r.x1 - 7, r.y1 - 20}, Bounds(Corners(Layer(f, 0)[0]), false));
        }
        FrDestroy(f);
    }
}

TEST_F(UiCtlDialog, ColourChangeRepaints) {
    HFrame f = Dialog(0x40);
    Paint();
    EXPECT_EQ(0u, Layer(f, 0).Count());
    // Setting a new colour must by itself cause the next paint to add the fill.
    FrSend(f, kUiDlgSetColour, 0xFF00FF00u);
    Paint();
    EXPECT_EQ(1u, Layer(f, 0).Count());
    // The same colour again leaves the content as it is.
    HHandle before = Layer(f, 0)[0];
    FrSend(f, kUiDlgSetColour, 0xFF00FF00u);
    Paint();
    ASSERT_EQ(1u, Layer(f, 0).Count());
    // The same handle after resending the same colour shows the fill was not rebuilt.
    EXPECT_EQ(before, Layer(f, 0)[0]);
}

// Drives the mouse over the close box and checks which image-list cell is drawn on layer 2, with
// and without the caption look.
TEST_F(UiCtlDialog, CloseBoxImageFollowsTheMouse) {
    for (uint32_t look : {0x1u, 0x41u}) {
        SCOPED_TRACE(look);
        HFrame f = Dialog(look);
        // In the frame's own coordinates, and where it is drawn.
        const FrRect square = (look & kUiDlgCaption) ? FrRect{kW - 24, kH - 18, kW - 8, kH - 2}
                                                     : FrRect{kW - 26, kH - 14, kW - 10, kH + 2};
        const FrRect r = Drawn(f);
        // Offsetting by Drawn's corner turns a frame-space rect into the space the layer is drawn
        // in.
        const FrRect drawn = {square.x0 + r.x0, square.y0 + r.y0, square.x1 + r.x0, square.y1 + r.y0};
        const FrRect screen = FrGetRecord(f)->rect.frame;
        // 8 units in from the square's corner: the middle of its 16-unit square, in screen
        // coordinates.
        const Vec2 inside = {screen.x0 + square.x0 + 8, screen.y0 + square.y0 + 8};
        const Vec2 away = {screen.x0 + 60, screen.y0 + 60};
        // The cell shown: the image list's cells are a quarter of the
        // texture's width each.
        auto image = [&]() -> int {
            Paint();
            if (Layer(f, 2).Count() != 1)
                return -1;
            ExpectRect(drawn, Bounds(Corners(Layer(f, 2)[0]), false));
            return int(Bounds(Corners(Layer(f, 2)[0]), true).x0 * 4 + 0.1f);
        };
        // Cell 0 is the resting image, 1 is hot, and 2 is pressed while hot.
        EXPECT_EQ(0, image());
        Move(inside);
        EXPECT_EQ(1, image());
        Down(kLeft, inside, kLeftBit);
        EXPECT_EQ(2, image());
        // Pressed but no longer hot.
        Move(away, kLeftBit);
        // With the press held outside the square the resting image returns; moving back in shows
        // cell 2 again.
        EXPECT_EQ(0, image());
        Move(inside, kLeftBit);
        EXPECT_EQ(2, image());
        Move(away, kLeftBit);
        // Releasing outside the square must not close the dialog, which the validity check
        // confirms.
        Up(kLeft, away, 0);
        EXPECT_EQ(0, image());
        EXPECT_TRUE(FrIsValid(f));
        FrDestroy(f);
    }
    // Without the close box flag nothing is drawn on the close box's layer.
    HFrame f = Dialog(0x40);
    Paint();
    EXPECT_EQ(0u, Layer(f, 2).Count());
}

// Each row gives the look, the value of preference flag 69, and whether Escape closes the dialog.
// Per the rows, the key needs the 0x1 bit and flag 69 at 0, and look 0x3 never gets it.
TEST_F(UiCtlDialog, CloseKeyNeedsACloseBoxAndThePreference) {
    static const struct {
        uint32_t look;
        uint32_t closeDisabled;
        bool registered;
    } kCases[] = {
        {0x1, 0, true}, {0x41, 0, true}, {0x19, 0, true}, {0x0, 0, false},
        {0x40, 0, false}, {0x3, 0, false}, {0x1, 1, false}, {0x41, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.look << " preference " << c.closeDisabled);
        // Set before the dialog is made, so the new dialog starts under this row's value.
        PrFlagSetInternal(69, c.closeDisabled, false);
        HFrame f = Dialog(c.look);
        EXPECT_EQ(c.registered, ClosesOnEscape(f));
        // Only a dialog the key failed to close is still there to destroy.
        if (FrIsValid(f))
            FrDestroy(f);
    }
}

TEST_F(UiCtlDialog, PreferenceChangeUpdatesOpenDialogsAtOnce) {
    HFrame closable = Dialog(0x1);
    // The change reaches a dialog that is already open, with no new Dialog call.
    PrFlagSetInternal(69, 1, false);
    EXPECT_FALSE(ClosesOnEscape(closable));
    // Another flag's change leaves the key as it was.
    PrFlagSetInternal(70, 1, false);
    EXPECT_FALSE(ClosesOnEscape(closable));
    PrFlagSetInternal(69, 0, false);
    EXPECT_TRUE(ClosesOnEscape(closable));
    // A dialog whose flags keep the key stays without it.
    HFrame keyless = Dialog(0x3);
    PrFlagSetInternal(69, 1, false);
    PrFlagSetInternal(69, 0, false);
    EXPECT_FALSE(ClosesOnEscape(keyless));
}

TEST_F(UiCtlDialog, CloseKeyClosesTheDialog) {
    HFrame f = Dialog(0x1);
    FrKeyMsg enter = {20, 0, 0};
    // A key code other than 9 is ignored and the dialog stays open.
    Send(f, kFrCodeKeyDown.code, uintptr_t(&enter), 0);
    EXPECT_TRUE(FrIsValid(f));
    FrKeyMsg escape = {9, 0, 0};
    // Code 9, sent straight to the look, closes the dialog with no keyboard path involved.
    Send(f, kFrCodeKeyDown.code, uintptr_t(&escape), 0);
    EXPECT_FALSE(FrIsValid(f));
}

// Each row gives the look, the non-client code sent, and whether a broadcast must follow. Only the
// end codes broadcast, and in the rows a look with the 0x4 bit never does.
TEST_F(UiCtlDialog, EndOfMoveOrResizeIsBroadcast) {
    static const struct {
        uint32_t look;
        uint32_t code;
        bool broadcast;
    } kCases[] = {
        {0x40, kFrCodeNcMoveEnd.code, true}, {0x18, kFrCodeNcSizeEnd.code, true}, {0x0, kFrCodeNcMoveEnd.code, true},
        {0x44, kFrCodeNcMoveEnd.code, false}, {0x1C, kFrCodeNcSizeEnd.code, false}, {0x40, kFrCodeNcMoveStart.code, false},
        {0x18, kFrCodeNcSizeStart.code, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.look << " code " << c.code);
        s_moved.clear();
        HFrame f = Dialog(c.look);
        Send(f, c.code, 0, 0);
        // Exactly one broadcast, naming this frame, or none at all.
        EXPECT_EQ(c.broadcast ? std::vector<HFrame>{f} : std::vector<HFrame>{}, s_moved);
        FrDestroy(f);
    }
}

// From the rows: the shown text is the caption, two spaces and the bracketed shortcut, cut to 64
// characters in total. Example: 60 digits plus "  [A" is 64, so "B]" is lost. With the close box
// the text stops at 800 - 28 instead of 800 - 16.
TEST_F(UiCtlDialog, CaptionTextWithShortcut) {
    static const struct {
        uint32_t look;
        const wchar_t* caption;
        const wchar_t* shortcut;
        const wchar_t* shown;
        float right;  // the text rect's right edge
    } kCases[] = {
        {0x40, L"Options", L"O", L"Options  [O]", 800 - 16},
        {0x41, L"Options", L"O", L"Options  [O]", 800 - 28},
        {0x18, L"Options", nullptr, L"Options", 800 - 16},
        {0x40, L"0123456789012345678901234567890123456789012345678901234567890123456789", nullptr,
         L"0123456789012345678901234567890123456789012345678901234567890123", 800 - 16},
        {0x40, L"012345678901234567890123456789012345678901234567890123456789", L"AB",
         L"012345678901234567890123456789012345678901234567890123456789  [A", 800 - 16},
    };
    for (const auto& c : kCases) {
        // The caption is narrowed to a std::string so the trace can print it.
        SCOPED_TRACE(testing::Message() << c.look << " " << std::string(c.caption, c.caption + wcslen(c.caption)));
        // An 800-wide dialog, so the close box and the text limits sit far from the caption.
        HFrame f = Dialog(c.look, 800);
        FrSetCaption(f, reinterpret_cast<const uint16_t*>(Encoded(c.caption)));
        if (c.shortcut)
            FrSetCaptionShortcut(f, reinterpret_cast<const uint16_t*>(Encoded(c.shortcut)));
        Arrive();
        Paint();
        // Laid out as the look lays out the text it shows.
        const FrRect r = Drawn(f, 800);
        // The caption band: the top 20 units, starting 16 in from the left and running to the
        // row's right edge.
        const FrRect rect = {r.x0 + 16, r.y1 - 20, r.x0 + c.right, r.y1};
        Array<HHandle> want(4);
        // Lays out the expected text with the same font, alignment and 0xFFDCDCDC ink that the
        // look is meant to use, so quads can be compared one for one.
        FrLayoutText(f, c.shown, -1, &rect, kFrAlignOneLine | kFrAlignMiddle, 1, 0x40, 0xFFDCDCDC, nullptr, &want);
        const Array<HHandle>& got = Layer(f, 3);
        ASSERT_LT(0u, want.Count());
        ASSERT_EQ(want.Count(), got.Count());
        for (uint32_t i = 0; i < got.Count(); ++i) {
            ExpectRect(Bounds(Corners(want[i]), false), Bounds(Corners(got[i]), false));
            std::set<uint32_t> inks = InkColours(got[i]);
            ASSERT_FALSE(inks.empty());
            EXPECT_EQ(Ink(0xFFDCDCDC), *inks.rbegin());
            // The reference models were made by this test, so it closes each one after comparing.
            HandleClose(want[i]);
        }
        FrDestroy(f);
    }
}

// Without the caption look, look 0x1 draws no caption text even when a caption is set.
TEST_F(UiCtlDialog, WithoutTheCaptionLookNoTextIsDrawn) {
    HFrame f = Dialog(0x1);
    FrSetCaption(f, reinterpret_cast<const uint16_t*>(Encoded(L"Options")));
    Arrive();
    Paint();
    EXPECT_EQ(0u, Layer(f, 3).Count());
}

// UiCtlScrollViewProc must yield the library's view, pass the creation parameter through to it,
// and answer the bar question with the product's scroll bar.
TEST_F(UiCtlDialog, ScrollViewLookIsTheLibrarysView) {
    // The creation parameter reaches the library's view: its content.
    CtlViewChild content = {0, X, 0};
    HFrame view = FrCreate(parent, 0, 3, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
    EXPECT_TRUE(FrHasHandler(view, CtlViewProc));
    // The view's question for its bars' look: the product's scroll bar.
    FrProc barLook = nullptr;
    // The view answers kCtlViewAskBarProc with 0 and fills barLook.
    EXPECT_EQ(0u, FrSend(view, kCtlViewAskBarProc, {}, &barLook));
    EXPECT_EQ(&UiCtlScrollProc, barLook);
    // The view's own codes pass on to the library's view.
    HFrame made = CtlViewGetContent(view);
    ASSERT_TRUE(made);
    EXPECT_TRUE(FrHasHandler(made, X));
}

// A second first-use message must end the process with exit code 1 and print "UiCtlDialog(137)",
// escaped as a regular expression.
TEST(UiCtlDialogDeathTest, SecondMakeOfTheCloseBoxList) {
    FrMessage first = {0, kFrCodeFirstUse.code, nullptr, 0, 0, 0};
    EXPECT_EXIT(
        {
            UiCtlDialogProc(&first, 0, 0);
            UiCtlDialogProc(&first, 0, 0);
        },
        testing::ExitedWithCode(1), "UiCtlDialog\\(137\\)");
}

}  // namespace
