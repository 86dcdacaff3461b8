#include "CtlButton.h"
#include "CtlScreenFixture.h"
#include "CtlSlider.h"
#include "DlgMsg.h"
#include "EvtApi.h"
#include "EvtLocal.h"
#include "FrCodes.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"

// Sliders and the message box as a player sees them.
namespace {

using namespace CtlTest;

constexpr uint32_t kTrack = 0xc8c8c8u, kThumb = 0x808080u;

class CtlSliderOnScreen : public CtlScreen {
protected:
    HFrame Slider(Vec2 at, Vec2 size, uint32_t style, int32_t value, bool enabled = true) {
        CtlSliderRange range = {0, 10};
        HFrame f = FrCreate(parent, style, 2, CtlSliderProc, uintptr_t(&range), nullptr);
        FrSetRect(f, at, size);
        FrSend(f, kCtlSliderSetValue, value);
        if (!enabled)
            FrEnable(f, 0);
        return f;
    }
};

// The default metrics {track 4, thumb 16 across, 8 along}: a 100-wide
// horizontal slider has 92 of travel, so values 0, 5 and 10 put the thumb
// 0, 46 and 92 from its left edge; a 100-high vertical one travels
// 100 - 16 = 84, giving 0, 42 and 84 from its lower edge. A disabled
// thumb takes the track's light grey.
TEST_F(CtlSliderOnScreen, ThumbsAtZeroFiveAndTen) {
    static const struct {
        int32_t value;
        uint32_t along;  // the thumb's offset
        bool enabled;
    } kCases[] = {{0, 0, true}, {5, 46, true}, {10, 92, true}, {5, 46, false}};
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        Slider({100, 600 - 40.0f * float(i)}, {100, 20}, 0, kCases[i].value, kCases[i].enabled);
        Slider({300 + 40.0f * float(i), 400}, {20, 100}, kCtlSliderVertical, kCases[i].value, kCases[i].enabled);
    }
    Draw("CtlSliderOnScreen");
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "value " << c.value << (c.enabled ? "" : " disabled"));
        const uint32_t thumb = c.enabled ? kThumb : kTrack;
        // Horizontal: the row 5 above the middle crosses the thumb (16
        // high) but not the track (4 thick).
        const uint32_t y = 600 - 40 * i + 15;
        EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{100 + c.along, 108 + c.along}}),
                  Runs(false, y, 80, 220, thumb));
        // The track runs the whole width through the middle row, but for the thumb.
        const uint32_t mid = 600 - 40 * i + 10;
        EXPECT_TRUE(Near(kTrack, At(c.along ? 100 : 199, mid)));
        EXPECT_TRUE(Near(thumb, At(100 + c.along + 4, mid)));
        // Vertical: the column 3 left of the middle crosses the thumb (8
        // wide) but not the track.
        const uint32_t x = 300 + 40 * i + 7;
        EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{400 + c.along * 42 / 46, 416 + c.along * 42 / 46}}),
                  Runs(true, x, 380, 520, thumb));
    }
}

// A backdrop the dimmer darkens: a light grey frame over the whole screen.
HGrMaterial s_backdrop;
uintptr_t Backdrop(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        if (paint->layers & 0x2)
            FrAddModel(m->frame, {0, 0, paint->width, paint->height}, s_backdrop, {1, 1}, {0, 0}, 1, nullptr);
        return 0;
    }
    return FrDefProc(m, w, l);
}

// A box with the icon of style 0x20000 (cell 2 of the list, blue here), a
// one-line markup text and buttons 6, 4 and 2 at the bottom, button 2
// rightmost; it measures 330 by 130 at least and sits in the middle of the
// screen over the dimmed backdrop.
TEST_F(CtlSliderOnScreen, MessageBoxWithIconAndThreeButtons) {
    s_backdrop = Solid(0xffa0a0a0u);
    HFrame backdrop = FrCreate(parent, 0, 1, Backdrop, 0, nullptr);
    FrSetRect(backdrop, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
    static const uint32_t kCells[] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    HFrameImageList list = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {32, 32});
    for (uint32_t colour : kCells) {
        HHandle pattern = FrModelBuildPatternTexture(colour, ~0u);
        FrImageListSetImage(list, FrImageListAllocSlot(list), pattern, {0, 0}, 0, 0);
        HandleClose(pattern);
    }
    DlgMsgSetImageList(list);
    HandleClose(list);
    // The text: string 1 of a string file held in memory, read through a
    // text context lent by a whole property set (the fixture's bare set
    // makes none).
    PropContext* whole = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(whole);
    void* textContext = PropGet(kPropSlotText);
    PropSet(kPropSlotText, nullptr);
    ExeThreadSetSlots(props);
    PropContextDestroy(whole);
    ASSERT_TRUE(textContext);
    PropSet(kPropSlotText, textContext);  // the fixture's set destroys it
    using namespace TestTextFile;
    ServeOneFile(7101, 4);
    StringFileWriter writer;
    writer.Empty();
    writer.Packed(L"Save the <c=#ffc040>changed</c> settings before leaving?");
    writer.Empty();
    writer.Empty();
    s_file = {writer.Bytes(), true};
    HFrame box = FrCreate(parent, kDlgMsgIconA | kDlgMsgWithButton4 | kDlgMsgWithButton6 | kDlgMsgWithButton2, 5,
                          DlgMsgProc, uintptr_t(TextEncodeString(1)), nullptr);
    TextCacheTick(32);
    CtlBtnSetPlainText(FrGetChild(box, kDlgMsgChildButton6), L"Yes");
    CtlBtnSetPlainText(FrGetChild(box, kDlgMsgChildButton4), L"No");
    CtlBtnSetPlainText(FrGetChild(box, kDlgMsgChildButton2), L"Cancel");
    // The dimmer fades in over its first moments.
    Draw("DlgMsgOnScreen", 1.0f);
    Draw("DlgMsgOnScreen", 1.0f);
    const FrRect r = FrGetRecord(box)->rect.frame;
    SCOPED_TRACE(testing::Message() << "box " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1);
    EXPECT_GE(r.x1 - r.x0, 330.0f);
    EXPECT_GE(r.y1 - r.y0, 130.0f);
    EXPECT_NEAR(kScreenWidth / 2.0, (r.x0 + r.x1) / 2.0, 1.0);
    EXPECT_NEAR(kScreenHeight / 2.0, (r.y0 + r.y1) / 2.0, 1.0);
    // The dimmer: black at alpha 0.2 x 255 rounded, 51, over the backdrop's
    // 0xa0 leaves 0xa0 x (255 - 51) / 255 = 128.
    EXPECT_TRUE(Near(0x808080u, At(20, 20), 2)) << std::hex << At(20, 20);
    // The icon's blue near the box's top left.
    const FrRect icon = FrGetRecord(FrGetChild(box, kDlgMsgChildIcon))->rect.frame;
    EXPECT_TRUE(Near(0x0000ffu, At(uint32_t(icon.x0 + icon.x1) / 2, uint32_t(icon.y0 + icon.y1) / 2)));
    EXPECT_LT(icon.x0 - r.x0, 30.0f);
    EXPECT_LT(r.y1 - icon.y1, 30.0f);
    // Three buttons at least 120 wide near the bottom, button 2 the
    // rightmost: each shows its dark grey quad.
    float right = 0;
    for (int32_t id : {kDlgMsgChildButton6, kDlgMsgChildButton4, kDlgMsgChildButton2}) {
        SCOPED_TRACE(id);
        const FrRect b = FrGetRecord(FrGetChild(box, id))->rect.frame;
        EXPECT_GE(b.x1 - b.x0, 120.0f);
        EXPECT_LT(b.y0 - r.y0, 40.0f);
        const uint32_t middle = uint32_t(b.y0 + b.y1) / 2;
        EXPECT_FALSE(Runs(false, middle, uint32_t(b.x0), uint32_t(b.x0) + 30, 0x404040u).empty());
        EXPECT_FALSE(Runs(false, middle, uint32_t(b.x1) - 30, uint32_t(b.x1), 0x404040u).empty());
        EXPECT_GT(b.x1, right);
        right = b.x1;
    }
    // The text: light ink right of the icon, with the orange of its coloured word.
    const FrRect text = FrGetRecord(FrGetChild(box, kDlgMsgChildText))->rect.frame;
    EXPECT_GT(text.x0, icon.x1);
    bool light = false, orange = false;
    for (uint32_t y = uint32_t(text.y0); y < uint32_t(text.y1); ++y)
        for (uint32_t x = uint32_t(text.x0); x < uint32_t(text.x1); ++x) {
            const uint32_t p = At(x, y);
            light |= Red(p) > 200 && Green(p) > 200 && Blue(p) > 200;
            orange |= Red(p) > 200 && Green(p) > 120 && Green(p) < 220 && Blue(p) < 100;
        }
    EXPECT_TRUE(light);
    EXPECT_TRUE(orange);
    FrDestroy(box);
    TextCacheSetFileOps(nullptr);
    EvtDispatchHandlers(&EvtCurrentContext()->handlers, 0, kEvtShutdown, 0, nullptr, nullptr);
}

}  // namespace
