/*
 * Tests the remaining small product controls: slider textures by enable state, text fonts and
 * heading insets, the plus button, the bullet, the titled panel, the selection ring's animation,
 * the re-auth panel with its dialog, and the mission image. The fixture installs a zeroed text
 * context and serves a single string file whose only non-empty entry is string 1, then ticks the
 * text cache; Arrive ticks it again once a test has set new text. Textures gathers the texture ids
 * of what a frame painted on layers 0 to 9, which tests compare with CachedTextureId or ArtId of
 * the expected files. CountedDialog counts created frames in a file-level counter, so a test can
 * check how many dialogs were made.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrNonclient.h"
#include "FrText.h"
#include "UiBarTestSupport.h"
#include "UiCtlButton.h"
#include "UiCtlSmall.h"
#include "UiShellCodes.h"
#include "UiError.h"
#include "UiFrameTest.h"
#include "UiCtlTip.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "GrTex2d.h"
#include "LogLines.h"
#include "GrTex.h"
#include "GrModelLocal.h"
#include "FrLocal.h"
#include <set>

namespace {

using namespace CtlTest;
using UiBarTest::CachedTextureId;
using UiBarTest::TextureIdOf;

// Controls with a text context of one string file that holds the panels'
// text ids (empty) and string 1, "%str1%", which Encoded fills.
class UiCtlSmall : public CtlControls {
protected:
    // kFileId is the id of the served string file and kStrings is the number of entries it holds.
    static constexpr uint32_t kFileId = 7105;
    static constexpr uint32_t kStrings = 1024;

    void SetUp() override {
        CtlControls::SetUp();
        // The context is built by placement new in zero-filled memory and handed to the text
        // property slot.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        // Entry 1 is "%str1%" and all the other entries, ids 0 and 2 to 1023, are empty.
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == 1)
                writer.Packed(L"%str1%");
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        // The cache is ticked so that the served file is taken in before any control asks for its
        // text.
        TextCacheTick(32);
    }
    void TearDown() override {
        // Clears any dialog proc a test installed, such as CountedDialog, so it does not reach
        // later tests; the file ops are removed only after the controls are torn down.
        UiReauthSetDialogProc(nullptr);
        TextCacheTick(32);
        CtlControls::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    static wchar_t* Encoded(const wchar_t* text) { return TestStrings::Encoded(text); }
    static void Arrive() { TextCacheTick(32); }
    // The textures of every model the frame painted.
    static std::set<uint32_t> Textures(HFrame f) {
        std::set<uint32_t> ids;
        for (uint32_t layer = 0; layer < 10; ++layer) {
            const Array<HHandle>& models = Layer(f, layer);
            for (uint32_t i = 0; i < models.Count(); ++i)
                ids.insert(TextureIdOf(models[i]));
        }
        return ids;
    }
};

TEST_F(UiCtlSmall, SliderTexturesFollowTheEnableState) {
    CtlSliderRange range = {0, 10};
    HFrame f = Control(UiSliderSkinProc, 0, uintptr_t(&range));
    CtlSliderMetrics metrics = {};
    FrSend(f, kCtlSliderMetrics, &metrics);
    EXPECT_EQ(16.0f, metrics.trackThickness);
    EXPECT_EQ(32.0f, metrics.thumbHeight);
    EXPECT_EQ(32.0f, metrics.thumbWidth);
    static const struct {
        int enabled;
        uint32_t track, thumb;
    } kCases[] = {{1, 134729, 134730}, {0, 205451, 205452}, {1, 134729, 134730}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.enabled);
        FrEnable(f, c.enabled);
        Paint();
        EXPECT_EQ((std::set<uint32_t>{CachedTextureId(c.track), CachedTextureId(c.thumb)}), Textures(f));
        // A non-zero cached id keeps the set comparison from passing on ids that were never
        // loaded.
        EXPECT_NE(0u, CachedTextureId(c.track));
    }
}

TEST_F(UiCtlSmall, TextFontsAndHeadingInsets) {
    HFrame font3 = Control(UiTextFont3Proc, 0, uintptr_t(Encoded(L"Key")));
    HFrame heading = Control(UiHeadingTextProc, 0, uintptr_t(Encoded(L"Heading")), 100, 200, 3);
    HFrame padded = Control(UiHeadingTextProc, kUiHeadingTextPadded, uintptr_t(Encoded(L"Heading")), 100, 200, 4);
    EXPECT_EQ(3u, FrGetFont(font3));
    EXPECT_EQ(8u, FrGetFont(heading));
    static const struct {
        const char* what;
        bool padded;
    } kCases[] = {{"plain", false}, {"padded", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = c.padded ? padded : heading;
        // The insets are preset to 9 so that a slot the call leaves unwritten fails the checks.
        float insets[4] = {9, 9, 9, 9};
        FrGetInsets(insets, f);
        // For example, a font height of 20 gives the padded heading 10 above and 10 below, with
        // nothing at the sides; the plain heading has no insets at all.
        const float pad = c.padded ? FrGetFontHeight(f) / 2 : 0;
        EXPECT_GT(FrGetFontHeight(f), 0.0f);
        EXPECT_EQ(0.0f, insets[0]);
        EXPECT_EQ(pad, insets[1]);
        EXPECT_EQ(0.0f, insets[2]);
        EXPECT_EQ(pad, insets[3]);
    }
}

TEST_F(UiCtlSmall, PlusButtonIsSixteenWiderThanTheButton) {
    HFrame plus = Control(UiPlusButtonProc, 0);
    // The same product button made by hand: the look with its background
    // and the check-box flag of its chain entry.
    HFrame button = Control(CtlBtnProc, kUiBtnBackground, 0, 100, 200, 3);
    FrAddHandler(button, UiCtlButtonProc, kUiBtnCheckLook);
    FrSend(button, kCtlBtnSetPlain, L"+");
    Vec2 a = {0, 0}, b = {0, 0};
    FrMeasure(&a, plus, {0, 0});
    FrMeasure(&b, button, {0, 0});
    // Only the width differs, by exactly 16; the height is the same.
    EXPECT_EQ(b.x + 16, a.x);
    EXPECT_EQ(b.y, a.y);
    EXPECT_TRUE(FrTestStyle(plus, kUiBtnBackground));
}

}  // namespace

namespace {

TEST_F(UiCtlSmall, BulletShowsOneOfTwoImages) {
    HFrame f = Control(UiCtlBulletProc, 0);
    Vec2 size = {0, 0};
    FrMeasure(&size, f, {0, 0});
    float insets[4] = {9, 9, 9, 9};
    FrGetInsets(insets, f);
    EXPECT_EQ(12.0f, size.x);  // 10 and the inset of 2 at the x1 side
    EXPECT_EQ(10.0f, size.y);
    EXPECT_EQ(2.0f, insets[2]);
    HFrameImageList list = nullptr;
    // 9 is not a valid answer here, so a call that left the index alone would fail the checks.
    uint32_t index = 9;
    CtlImageListGetImage(f, &list, &index);
    ASSERT_NE(nullptr, list);  // the shared list of the bullet pictures
    // The list's handle returned by the query is closed here.
    HandleClose(list);
    static const struct {
        uint32_t flag;
        uint32_t index;
    } kCases[] = {{1, 0}, {0, 1}, {7, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flag);
        FrSend(f, kUiCtlBulletSetFirst, c.flag);
        CtlImageListGetImage(f, nullptr, &index);
        EXPECT_EQ(c.index, index);
    }
}

}  // namespace

namespace {

TEST_F(UiCtlSmall, TitledPanelStripCaptionAndInsets) {
    HFrame f = Control(UiTitledPanelProc, 0);
    float insets[4] = {9, 9, 9, 9};
    FrGetInsets(insets, f);
    EXPECT_EQ(0.0f, insets[0]);
    EXPECT_EQ(0.0f, insets[1]);
    EXPECT_EQ(0.0f, insets[2]);
    // Only slot 3 has an inset, 20 units for the strip.
    EXPECT_EQ(20.0f, insets[3]);
    Paint();
    EXPECT_EQ(0u, Layer(f, 3).Count());  // no caption, no text
    const Array<HHandle>& strip = Layer(f, 0);
    ASSERT_EQ(1u, strip.Count());
    EXPECT_EQ(CachedTextureId(134732), TextureIdOf(strip[0]));
    EXPECT_NE(0u, CachedTextureId(134732));
    // The strip's single model spans x 5 to 195 and y 80 to 112 of the frame's rect.
    ExpectRect({5, 80, 195, 112}, Bounds(Corners(strip[0]), false));

    FrSetCaption(f, reinterpret_cast<const uint16_t*>(Encoded(L"Backpack")));
    Arrive();
    // The content is cleared so that the next paint rebuilds it with the caption that has just
    // arrived.
    FrClearContent(f);
    Paint();
    EXPECT_NE(0u, Layer(f, 3).Count());
}

}  // namespace

namespace {

uint32_t s_dialogsMade = 0;
// Counts every create message and passes all messages on to the default proc, so the frame is
// otherwise an ordinary one.
uintptr_t CountedDialog(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code)
        ++s_dialogsMade;
    return FrDefProc(m, w, l);
}

// The selection ring: its texture's offset runs at half a cycle a second
// (a fifth with the slow style), wrapped into 0 to 1, driven by its timer;
// the ring is one model of two parts over its one texture on layer 9.
TEST(UiAnimSelection, OffsetsWrapIntoOne) {
    static const struct {
        float offset, seconds, speed, expected;
    } kCases[] = {{0.9f, 0.3f, 0.5f, 0.05f}, {0, 2.0f, 0.5f, 0}, {0.25f, 1.0f, 0.2f, 0.45f}, {0.5f, 5.0f, 0.2f, 0.5f}};
    for (const auto& c : kCases)
        EXPECT_NEAR(c.expected, UiAnimSelectionAdvance(c.offset, c.seconds, c.speed), 1e-5) << c.offset << " " << c.seconds;
}

TEST_F(UiCtlSmall, SelectionRingRunsItsTextureAround) {
    for (uint32_t style : {0u, kUiAnimSelectionSlow}) {
        SCOPED_TRACE(style);
        HFrame ring = Control(UiCtlAnimSelectionProc, style, 0, 100, 40);
        Paint();
        const Array<HHandle>& models = Layer(ring, 9);
        ASSERT_EQ(1u, models.Count());
        EXPECT_EQ(2u, GrModelFromHandle(models[0])->parts.Count());
        // Loads the ring's texture file to get its data id, which both parts of the model must
        // use.
        HHandle texture = GrTextureLoad(UiBarTest::FileName(164397).c_str(), 32);
        ASSERT_TRUE(texture);
        EXPECT_EQ(GrTextureGetDataId(texture), TextureIdOf(models[0], 0));
        EXPECT_EQ(GrTextureGetDataId(texture), TextureIdOf(models[0], 1));
        HandleClose(texture);
        float offset = -1;
        FrSend(ring, kUiAnimSelectionGetOffset, {}, &offset);
        EXPECT_FLOAT_EQ(0, offset);
        FrTimerRun(0.5f);
        FrSend(ring, kUiAnimSelectionGetOffset, {}, &offset);
        // Half a second at 0.5 cycles per second gives 0.25; at the slow rate of 0.2 it gives 0.1.
        EXPECT_NEAR(style ? 0.1f : 0.25f, offset, 1e-4);
        Paint();
        EXPECT_EQ(1u, Layer(ring, 9).Count()) << "painted again after the tick";
        FrDestroy(ring);
    }
}

TEST_F(UiCtlSmall, ReauthButtonOpensOneDialogUntilItIsDone) {
    s_dialogsMade = 0;
    UiReauthSetDialogProc(CountedDialog);
    HFrame f = Control(UiReauthProc, 0, 0, 100, 400);  // 400 x 100
    FrLayoutAll();
    HFrame button = FrGetChild(f, kUiReauthChildButton), text = FrGetChild(f, kUiReauthChildText);
    ASSERT_TRUE(button && text);
    // Layout: the text a 0.75 x 0.5 box at (0.125, 0.45) of the panel, the
    // button centred across at a quarter of the height.
    Vec2 tp = UiFrameTest::PositionOf(text), ts = UiFrameTest::SizeOf(text);
    EXPECT_FLOAT_EQ(50, tp.x);
    EXPECT_FLOAT_EQ(45, tp.y);
    EXPECT_FLOAT_EQ(300, ts.x);
    EXPECT_FLOAT_EQ(50, ts.y);
    Vec2 b = UiFrameTest::SizeOf(button), p = UiFrameTest::PositionOf(button);
    EXPECT_FLOAT_EQ((400 - b.x) / 2, p.x);
    EXPECT_FLOAT_EQ(25, p.y);

    // The first click disables the button and adds the dialog as a child; the second click on the
    // disabled button makes no second dialog.
    FrSend(button, kCtlBtnClick);
    EXPECT_FALSE(FrIsEnabled(button));
    HFrame dialog = FrGetChild(f, kUiReauthChildDialog);
    ASSERT_TRUE(dialog);
    FrSend(button, kCtlBtnClick);  // disabled: nothing
    EXPECT_EQ(1u, s_dialogsMade);
    // Logging in leaves the button disabled; only giving up enables it again.
    FrNotify(dialog, kUiReloginNotifyLoggedIn);  // the button stays off
    EXPECT_FALSE(FrIsEnabled(button));
    FrNotify(dialog, kUiReloginNotifyGaveUp);
    EXPECT_TRUE(FrIsEnabled(button));
}

// By default the button opens the error screen's re-login dialog, whose
// form is the account screens' login form.
TEST_F(UiCtlSmall, ReauthOpensTheReloginDialog) {
    // Saves the login form and puts it back when the test's scope ends, even if an ASSERT returns
    // early.
    struct FormBack {
        FrProc form = UiErrorGetServices()->loginForm;
        ~FormBack() { UiErrorGetServices()->loginForm = form; }
    } formBack;
    UiErrorGetServices()->loginForm = CountedDialog;
    s_dialogsMade = 0;
    HFrame f = Control(UiReauthProc, 0, 0, 100, 400);
    FrSend(FrGetChild(f, kUiReauthChildButton), kCtlBtnClick);
    HFrame dialog = FrGetChild(f, kUiReauthChildDialog);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrGetChild(dialog, 0)) << "the login form inside it";
    EXPECT_EQ(1u, s_dialogsMade);
}

}  // namespace

namespace {

// The data id of the texture the name loads with flags 0.
uint32_t ArtId(uint32_t fileId) {
    // Returns 0 when the load fails; the handle is closed either way.
    HHandle texture = GrTextureLoad(UiBarTest::FileName(fileId).c_str(), 0);
    const uint32_t id = texture ? GrTextureGetDataId(texture) : 0;
    HandleCloseIfSet(texture);
    return id;
}

}  // namespace

// The mission art: the map's art file, the random map's own for map 0, a
// plain picture for a map without art; no art at first for "no map", and
// a map id the table does not hold is logged and shows no art, not the
// art of the map before it.
TEST_F(UiCtlSmall, MissionImageShowsTheMapsArt) {
    // Ten rows, so map ids 0 to 9 are in the table, and only row 5 has an art file.
    std::vector<ConstMission::CMap> rows(10);
    rows[5].fileId = 0x12345;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    // kConstMissionCount is passed as "no map", which shows no art at first.
    const uint32_t none = kConstMissionCount, five = 5;
    // Without text there is no text child; with both flags set, the picture paints nothing for "no
    // map".
    HFrame empty = Control(UiMissionImageProc, kUiMissionImageNoText | kUiMissionImageNoTip, uintptr_t(&none));
    EXPECT_EQ(0u, FrGetChild(empty, kUiMissionImageChildText));
    Paint();
    EXPECT_TRUE(Textures(FrGetChild(empty, kUiMissionImageChildPicture)).empty());
    FrDestroy(empty);
    HFrame framed = Control(UiMissionImageProc, 0, uintptr_t(&none));
    EXPECT_TRUE(FrHasHandler(FrGetChild(framed, kUiMissionImageChildPicture), UiCtlTipProc)) << "the tooltip look";
    EXPECT_NE(0u, FrGetChild(framed, kUiMissionImageChildText));
    FrDestroy(framed);
    HFrame f = Control(UiMissionImageProc, kUiMissionImageNoTip, uintptr_t(&five), 100, 300);
    HFrame picture = FrGetChild(f, kUiMissionImageChildPicture);
    EXPECT_FALSE(FrHasHandler(picture, UiCtlTipProc));
    Paint();
    EXPECT_EQ(std::set<uint32_t>{ArtId(0x12345)}, Textures(picture));
    Vec2 size = {0, 0};
    // Even with 1000 by 1000 offered, the image measures 256 by 256.
    FrMeasure(&size, f, {1000, 1000});
    EXPECT_EQ(256.0f, size.x);
    EXPECT_EQ(256.0f, size.y);
    // Map 0 shows the random map's own art, file 164483, rather than its row's empty file id.
    FrSend(f, kUiMissionImageSetMap, 0u);
    Paint();
    EXPECT_EQ(std::set<uint32_t>{ArtId(164483)}, Textures(picture));
    // Map 3 has no file id, so a plain picture shows: one texture, but not the random map's.
    FrSend(f, kUiMissionImageSetMap, 3u);
    Paint();
    const std::set<uint32_t> plain = Textures(picture);
    EXPECT_EQ(1u, plain.size());
    EXPECT_EQ(0u, plain.count(ArtId(164483)));
    LogLines log;
    // Map 10 is past the ten rows: nothing is painted, not even the art of the previous map, and
    // the log records it once.
    FrSend(f, kUiMissionImageSetMap, 10u);
    Paint();
    EXPECT_TRUE(Textures(picture).empty());
    EXPECT_EQ(1, log.Count(L"UiMissionImageProc(): map 10 is not in the map table; no art", 2));
}
