/*
 * Frames are drawn through the framework's render cache onto a test screen, and the pixels read
 * back are checked. UiOnScreen and UiTipOnScreen each open the 1024 x 768 device, make it the
 * default, size the window and assert a UI scale of 1 before any test code runs. Each Draw lays
 * out, updates content, clears to black, draws and reads back into `pixels`; At, CountOf and
 * InkEnd then read only that buffer. The coloured boxes, their cached materials and the skill-cell
 * art and image list live in file-level maps that BoxProc, CellsProc and the icon service hooks
 * read, and UiOnScreen::TearDown empties and closes them so no test sees another's handles.
 */
#include "FrCodes.h"
#include "UiFrameTest.h"
#include "UiFrameQueue.h"
#include "UiPlacementContainer.h"
#include "UiTip.h"
#include "UiIcon.h"
#include "UiIconLocal.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "File.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "FrFont.h"
#include "FrText.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrScreenShot.h"
#include "TestMachineLock.h"
#include <map>
#include <string>
#include <vector>

// Pop-ups and placed children drawn by the framework's render cache on
// Wine's Direct3D and read back; each picture is saved beside the test as
// "<name>.png" for a person to look at. The screen is 1024 x 768: one
// layout unit is one pixel, y upward.
namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
// Fully opaque ARGB; At drops the alpha, so comparisons mask these with 0xffffff.
constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;

// Boxes paint their whole rect in their colour and ask for 200 x 100.
std::map<HFrame, uint32_t> s_colours;
// One solid material per colour, built on the first paint that needs it and shared by every box of
// that colour; TearDown closes them.
std::map<uint32_t, HGrMaterial> s_materials;
// The skill cells' fixture art by content file id, and their list.
std::map<uint32_t, HGrTexture> s_art;
// Four 56 x 56 slots that CellsProc draws; it must be filled before the frame first paints.
HFrameImageList s_cells;

// A box is 200 x 100 whatever room it is offered, so every box covers 20000 pixels. It paints only
// when layer bit 0x2 is asked for and the frame has a colour in s_colours, and every message still
// falls through to FrDefProc.
uintptr_t BoxProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code)
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {200, 100};
    auto it = s_colours.find(m->frame);
    if (m->code == kFrCodePaint.code && it != s_colours.end()) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        if (paint->layers & 0x2) {
            // operator[] inserts a null handle for a new colour, so the check below builds each
            // material once.
            HGrMaterial& material = s_materials[it->second];
            if (!material)
                material = GrBuildSolidMaterial(it->second, 0, 0);
            // The model spans the paint size from the frame's own origin, so the whole rect takes
            // the colour.
            FrAddModel(m->frame, {0, 0, paint->width, paint->height}, material, {1, 1}, {0, 0}, 1, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

class UiOnScreen : public UiFrameTest {
protected:
    // A member, so the shared machine lock is held from construction to destruction, around SetUp
    // and TearDown.
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        GrTestResetTransforms();
        // The device is open and the default before the base fixture's SetUp runs.
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceSetDefault(device);
        UiFrameTest::SetUp();
        int32_t size[2] = {int32_t(kWidth), int32_t(kHeight)};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        // The window-size event gives the framework the 1024 x 768 screen; the scale check below
        // makes one unit one pixel, which every coordinate in the checks relies on.
        FrOnWindowSize(&info, size);
        ASSERT_EQ(1.0f, FrGetUiScale());
    }
    void TearDown() override {
        s_colours.clear();
        // Closes the test's own handles and restores the real icon services before the base
        // TearDown; the device is released last, after it is no longer the default.
        for (auto& m : s_materials)
            HandleClose(m.second);
        s_materials.clear();
        if (s_cells)
            HandleClose(s_cells);
        s_cells = nullptr;
        UiIconExit();
        *UiIconGetServices() = UiIconRealServices();
        for (auto& art : s_art)
            HandleClose(art.second);
        s_art.clear();
        // Puts back the budget that SkillCellsFromFixtureArt lowers to 0.
        GrTextureSetWorkBudget(1);
        UiFrameTest::TearDown();
        GrDeviceSetDefault(nullptr);
        GrTestCloseScreen(device);
        GrTestResetTransforms();
    }
    // `queued` picks a frame-queue child or a placement child; registering the colour is what lets
    // BoxProc paint it.
    static HFrame Box(HFrame container, int32_t id, uint32_t colour, bool queued) {
        HFrame f = queued ? UiFrameQueueCreateChild(container, 0, id, BoxProc, 0)
                          : UiPlacementCreateChild(container, 0, id, BoxProc, 0);
        s_colours[f] = colour;
        return f;
    }
    void Draw(const std::string& name) {
        // A fixed 0.02 s step: layout, then content update, then the cache draw.
        float seconds = 0.02f;
        FrLayoutAll();
        FrContentUpdate(seconds);
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 3, &black);
        FrCacheDraw(seconds);
        GrDeviceFlush(device);
        pixels.assign(kWidth * kHeight, 0);
        // ASSERT in a void helper leaves only Draw, so the caller's checks then see zeroed pixels.
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        // The saver gets a copy, so `pixels`, which At reads, stays as read back.
        std::vector<uint32_t> saved = pixels;
        GrTestSaveOpaque(&saved, name + ".png", kWidth, kHeight);
    }
    // Without alpha, at layout point (x, y): the picture's rows run down.
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x] & 0xffffffu; }
    // Channel extractors for the 0xRRGGBB values At returns, used to compare how grey two pixels
    // are.
    static int Red(uint32_t rgb) { return int(rgb >> 16 & 0xff); }
    static int Green(uint32_t rgb) { return int(rgb >> 8 & 0xff); }
    // Pixels of the colour in {x0, y0, x1, y1}, ends excluded.
    uint32_t CountOf(uint32_t colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        // The colour's alpha is masked off to match At; CountOf(kRed, ...) counts pixels equal to
        // 0xff0000.
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += At(x, y) == (colour & 0xffffffu);
        return n;
    }
};

// Two queues over one place: the higher priority's pop-up shows alone,
// and when it closes the other takes its place.
TEST_F(UiOnScreen, QueuedPopupsShowOneAtATime) {
    // The first record value ranks the queues: per the checks, 5 shows before 1.
    UiFrameQueueCreateRecord low = {1}, high = {5}, blocking = {0};
    HFrame blocker = FrCreate(0, 0, 3, UiFrameQueueProc, uintptr_t(&blocking), nullptr);
    // This child has no entry in s_colours, so BoxProc paints nothing for it; the blocker is
    // destroyed only after both other queues hold their boxes.
    UiFrameQueueCreateChild(blocker, 0, 1, BoxProc, 0);
    HFrame lowQueue = FrCreate(0, 0, 1, UiFrameQueueProc, uintptr_t(&low), nullptr);
    HFrame highQueue = FrCreate(0, 0, 2, UiFrameQueueProc, uintptr_t(&high), nullptr);
    // Both queues share one rect with origin (100, 100), so whichever box shows covers x 100 to
    // 300 and y 100 to 200.
    for (HFrame q : {lowQueue, highQueue})
        FrSetRect(q, {100, 100}, {400, 300});
    Box(lowQueue, 1, kGreen, true);  // queued first
    Box(highQueue, 1, kRed, true);
    FrDestroy(blocker);

    Draw("UiFrameQueueHighFirst");
    const uint32_t area = 200 * 100;
    EXPECT_EQ(area, CountOf(kRed, 100, 100, 300, 200));
    EXPECT_EQ(0u, CountOf(kGreen, 0, 0, kWidth, kHeight));
    // The whole-screen red count equals the count inside the rect, so red shows nowhere else.
    EXPECT_EQ(area, CountOf(kRed, 0, 0, kWidth, kHeight));

    FrSend(highQueue, kUiFrameQueueClose, 1);
    Draw("UiFrameQueueThenTheOther");
    // Once the high queue closes, the green box takes the same place.
    EXPECT_EQ(area, CountOf(kGreen, 100, 100, 300, 200));
    EXPECT_EQ(0u, CountOf(kRed, 0, 0, kWidth, kHeight));
    FrDestroy(lowQueue);
    FrDestroy(highQueue);
}

// A container moved to the right edge grows its children leftward from
// its own right edge, centred in y.
TEST_F(UiOnScreen, ContainerNearTheRightEdgeAlignsItsChildrenRight) {
    // The box is registered after the container is made; the rect is set afterwards.
    HFrame container = FrCreate(0, 0, 1, UiPlacementContainerProc, 0x2 | 0x4, nullptr);
    Box(container, 1, kBlue, false);
    FrSetRect(container, {100, 300}, {324, 200});
    Draw("UiPlacementLeft");
    // Left: x from the container's left edge, 100 to 300; y centred, 300 + (200 - 100) / 2 = 350
    // to 450.
    EXPECT_EQ(200u * 100, CountOf(kBlue, 100, 350, 300, 450));

    // The container now spans 700 to 1024, reaching the screen's right edge, so the box runs from
    // 1024 - 200 = 824 to 1024.
    FrSetRect(container, {700, 300}, {324, 200});
    Draw("UiPlacementRight");
    EXPECT_EQ(200u * 100, CountOf(kBlue, 824, 350, 1024, 450));
    // The whole-screen count matches, so nothing is left at the old place.
    EXPECT_EQ(200u * 100, CountOf(kBlue, 0, 0, kWidth, kHeight));
    FrDestroy(container);
}

// Three tips over one long text, drawn with the framework's text: their
// lines end within a word of 200, 400 and 600 units.
class UiTipOnScreen : public testing::Test {
protected:
    // Of the file's four strings only string kLong is non-empty.
    static constexpr uint32_t kFileId = 7103, kStrings = 4, kLong = 1;
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    // Started before FrInitialize and finished after FrShutdown, so it spans the framework's whole
    // lifetime.
    LiveObjectCheck live;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TestTextFile::ServeOneFile(kFileId, kStrings);
        // 19 characters, then 8 x 25 = 200 more, long enough to wrap even at 600 units.
        std::wstring text = L"A tip that runs on:";
        for (int i = 0; i < 8; ++i)
            text += L" many small words of text";
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == kLong)
                writer.Packed(text);
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        GrTestResetTransforms();
        device = GrTestOpenScreen(kWidth, kHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceSetDefault(device);
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {int32_t(kWidth), int32_t(kHeight)};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        // Fonts, styles and the font cache are cleared, then only style 0 is defined, in light
        // grey; its low byte, 0xf0, passes InkEnd's threshold.
        FrFontClearDefs();
        FrTextClearStyles();
        FrFontDropCache();
        FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
        ASSERT_EQ(1.0f, FrGetUiScale());
    }
    void TearDown() override {
        FrShutdown();
        // The text cache is ticked after FrShutdown and before its file ops are detached.
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        FrFontClearDefs();
        FrTextClearStyles();
        live.Finish();
        GrDeviceSetDefault(nullptr);
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    void Draw(const std::string& name) {
        float seconds = 0.02f;
        FrLayoutAll();
        FrContentUpdate(seconds);
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 3, &black);
        FrCacheDraw(seconds);
        GrDeviceFlush(device);
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        std::vector<uint32_t> saved = pixels;
        GrTestSaveOpaque(&saved, name + ".png", kWidth, kHeight);
    }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x] & 0xffffffu; }
    // One past the rightmost lit pixel in the rows y0 to y1, 0 for none.
    uint32_t InkEnd(uint32_t y0, uint32_t y1) const {
        uint32_t end = 0;
        for (uint32_t y = y0; y < y1 && y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                if ((At(x, y) & 0xff) > 96 && x + 1 > end)
                    end = x + 1;
        return end;
    }
};

TEST_F(UiTipOnScreen, LinesWrapAtTheStylesWidth) {
    // Each case stacks its tip at a different y (520, 330, 120) so that the tips do not overlap.
    static const struct {
        uint32_t style;
        float limit, y;
    } kCases[] = {{kUiTipStyleNarrow, 200, 520}, {0, 400, 330}, {kUiTipStyleWide, 600, 120}};
    HFrame tips[3];
    for (int i = 0; i < 3; ++i)
        tips[i] = FrCreate(0, kCases[i].style, i + 1, UiTipTextProc, uintptr_t(TextEncodeString(kLong)), nullptr);
    TextCacheTick(32);  // the text arrives and is decoded
    Vec2 sizes[3];
    for (int i = 0; i < 3; ++i) {
        // Measured against the whole screen, so the wrap width comes from the style and not from
        // the room offered.
        FrMeasure(&sizes[i], tips[i], {float(kWidth), float(kHeight)});
        FrSetRect(tips[i], {0, kCases[i].y}, sizes[i]);
        ASSERT_LE(kCases[i].y + sizes[i].y, float(kHeight)) << "the tip is on the screen whole";
    }
    Draw("UiTipWidths");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kCases[i].limit);
        // The text wraps at the limit inside the tooltip look's insets.
        float insets[4];
        FrGetInsets(insets, tips[i]);
        // insets[0] and insets[2] are the left and right insets; the width may not pass the limit
        // plus both.
        EXPECT_LE(sizes[i].x, kCases[i].limit + insets[0] + insets[2]);
        uint32_t end = InkEnd(uint32_t(kCases[i].y), uint32_t(kCases[i].y + sizes[i].y));
        EXPECT_LE(float(end), insets[0] + kCases[i].limit);
        // Each tip sits at x 0, so the ink must end in (insets[0] + limit - 80, insets[0] +
        // limit]; for the narrow style that is (insets[0] + 120, insets[0] + 200].
        EXPECT_GT(float(end), insets[0] + kCases[i].limit - 80) << "a line ends more than a word short of the limit";
        // Wrapped: more than one line of text.
        EXPECT_GT(sizes[i].y, 2 * float(FrGetFontHeight(tips[i])));
    }
    for (HFrame tip : tips)
        FrDestroy(tip);
}

// Skill cells composed from fixture art: a normal one (the icon inside the
// frame of overlay 0), a dimmed one, an unknown-skill one and one without a
// skill (overlay 1), drawn by the framework from the image lists.
constexpr uint32_t kArt = 0xffc02020u, kUnknownArt = 0xff2040c0u, kFrameColour = 0xffe0e000u,
                   kEmptyFrame = 0xff808080u;

// Fills an ARGB buffer row by row from `paint(x, y)`, makes a texture from it and frees the
// buffer; the caller owns the texture handle.
template <class F>
HGrTexture Picture(ImgSize size, F paint) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 1, nullptr);
    auto* p = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            p[y * size.width + x] = paint(x, y);
    HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, size, 1, 0x40);
    GrImageFree(image);
    return texture;
}

// A 4-unit border of the colour around a clear middle.
uint32_t Border(uint32_t x, uint32_t y, uint32_t colour) {
    // Returns 0 (clear) inside and the colour elsewhere, so a 56-unit cell shows 4 units of the
    // colour on each side.
    return (x < 4 || y < 4 || x >= 52 || y >= 52) ? colour : 0;
}

// Four 56 x 56 cells along y 100 to 156, at x 100, 200, 300 and 400; cell n draws slot n of
// s_cells.
uintptr_t CellsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 0x2)) {
        for (uint32_t cell = 0; cell < 4; ++cell) {
            float x = 100.0f + 100 * cell;
            FrAddImageListImage(m->frame, {x, 100, x + 56, 156}, s_cells, cell, 1, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

TEST_F(UiOnScreen, SkillCellsFromFixtureArt) {
    GrTextureSetWorkBudget(0);
    ConstSkill::CSkill rows[3] = {};
    // Skill row 2 names art file 5002; rows 0 and 1 stay zeroed.
    rows[2].values3[0] = 5002;
    // The skill table is swapped for these rows until `skills` leaves scope.
    ConstTableSwap skills(ConstSkillTable(), rows);
    s_art[5002] = Picture({64, 64}, [](uint32_t, uint32_t) { return kArt; });
    s_art[122685] = Picture({64, 64}, [](uint32_t, uint32_t) { return kUnknownArt; });
    UiIconServices services = UiIconRealServices();
    services.grTextureLoad = [](const wchar_t* name, uint32_t) {
        auto at = s_art.find(FileNameToId(name));
        // A duplicate, so s_art keeps its own handle for TearDown to close; an unknown id gives
        // null.
        return at == s_art.end() ? HGrTexture(nullptr) : HandleDuplicate(at->second);
    };
    // The sheet: cell 0 a yellow frame, cell 1 a grey one, the others clear;
    // its pages blend over the cells as the real sheet's do (7, 18).
    services.frImageListCreateFromTexture = [](uint32_t, uint32_t, uint32_t, ImgSize cell, ImgSize, const wchar_t*,
                                               uint32_t count) {
        HFrameImageList sheet = FrImageListCreate(IMG_FORMAT_ARGB_8888, 7, 18, cell);
        for (uint32_t k = 0; k < count; ++k) {
            // Slot 0 is the yellow frame, slot 1 the grey one, and every later slot is fully
            // clear.
            uint32_t colour = k == 0 ? kFrameColour : k == 1 ? kEmptyFrame : 0;
            HGrTexture art = Picture({64, 64}, [colour](uint32_t x, uint32_t y) { return Border(x, y, colour); });
            FrImageListSetImage(sheet, FrImageListAllocSlot(sheet), art, {0, 0}, 0, 0);
            // The picture's handle is closed once it is set into the sheet.
            HandleClose(art);
        }
        return sheet;
    };
    *UiIconGetServices() = services;
    s_cells = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {56, 56});
    for (int i = 0; i < 4; ++i)
        FrImageListAllocSlot(s_cells);
    // Arguments: cell, skill row, flags. Cell 3 uses row 0, the skill-less case.
    UiIconSetSkillCell(s_cells, 0, 2, 0);
    UiIconSetSkillCell(s_cells, 1, 2, kUiIconCellDimmed);
    UiIconSetSkillCell(s_cells, 2, 2, kUiIconCellUnknownSkill);
    UiIconSetSkillCell(s_cells, 3, 0, 0);

    HFrame frame = FrCreate(0, 0, 1, CellsProc, 0, nullptr);
    FrSetRect(frame, {0, 0}, {float(kWidth), float(kHeight)});
    Draw("UiIconSkillCells");
    // (128, 128) lies 28 units inside cell 0, well past the 4-unit frame; (228, 128) is the same
    // spot in cell 1.
    const uint32_t normal = At(128, 128), dimmed = At(228, 128);
    EXPECT_EQ(kArt & 0xffffffu, normal) << "the icon inside the frame";
    // One unit inside the cell's corner, within the frame's 4-unit border; (106, 106) is just past
    // it.
    EXPECT_EQ(kFrameColour & 0xffffffu, At(101, 101)) << "overlay 0 over the cell's edge";
    EXPECT_EQ(kArt & 0xffffffu, At(106, 106)) << "the icon right inside the frame";
    EXPECT_EQ(kFrameColour & 0xffffffu, At(201, 101));
    EXPECT_EQ(kFrameColour & 0xffffffu, At(301, 101));
    EXPECT_NE(normal, dimmed);
    // kArt has red 0xc0 and green 0x20, a gap of 160; dimming has to narrow it.
    EXPECT_LT(Red(dimmed) - Green(dimmed), Red(normal) - Green(normal)) << "dimmed: closer to grey";
    EXPECT_EQ(kUnknownArt & 0xffffffu, At(328, 128));
    EXPECT_EQ(kEmptyFrame & 0xffffffu, At(401, 101)) << "overlay 1 without a skill";
    // 0 is the black clear colour, so the skill-less cell draws only its frame.
    EXPECT_EQ(0u, At(428, 128)) << "nothing inside the frame without a skill";

    FrDestroy(frame);
}

}  // namespace
