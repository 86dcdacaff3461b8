#include "UiOptions.h"
#include "UiOptionsGraphics.h"
#include "UiOptionsGraphicsTestSupport.h"
#include "UiOptionsTestSupport.h"
#include "TextLanguageFiles.h"
#include <optional>
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlPage.h"
#include "CtlSlider.h"
#include "CtlView.h"
#include "CtlFrameList.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrTimer.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "PrLocal.h"
#include "TempFolderTest.h"

// The graphics tab in the options window and its advanced dialog, drawn on
// Wine's Direct3D: the resolution list offers the sizes Wine reports for
// the test display, and a new full-screen size counts down its seconds.
namespace {

using namespace CtlTest;

const std::map<uint32_t, std::wstring> kTexts = {
    {1345, L"Options"}, {1346, L"Build %num1% %str1%"}, {38697, L"General"}, {38700, L"Graphics"},
    {38701, L"Sound"}, {38699, L"Keys"}, {38698, L"Interface"}, {1349, L"Graphics"}, {1350, L"Resolution"},
    {1351, L"Window"}, {78864, L"Borderless window"}, {100267, L"Full window"}, {1352, L"%str1%"},
    {1353, L"Refresh rate"}, {1354, L"%num1% Hz"}, {1355, L"Default"}, {1364, L"Multisampling"},
    {1360, L"None"}, {1361, L"2x"}, {1362, L"4x"}, {1363, L"8x"}, {100268, L"16x"}, {1395, L"Interface size"},
    {1396, L"Normal"}, {1397, L"Small"}, {1398, L"Large"}, {1399, L"Larger"}, {1357, L"Quality"},
    {1358, L"Low"}, {1359, L"High"}, {1366, L"Advanced"}, {1373, L"Keep this display?"},
    {1416, L"%str1% %num1% seconds left"}, {30, L"Keep"}, {1374, L"Revert"}, {1388, L"Terrain"},
    {1389, L"Low"}, {1390, L"Medium"}, {1391, L"High"}, {1383, L"Reflections"}, {1384, L"None"},
    {1385, L"Terrain"}, {1386, L"All"}, {1387, L"Everything"}, {1406, L"Textures"}, {1407, L"Low"},
    {1408, L"Medium"}, {1409, L"High"}, {1400, L"Shadows"}, {1401, L"None"}, {1402, L"Low"},
    {1403, L"Medium"}, {1404, L"High"}, {100274, L"Highest"}, {44168, L"Shaders"}, {44169, L"Low"},
    {44170, L"Medium"}, {44171, L"High"}, {78865, L"Frame rate"}, {78866, L"30"}, {78867, L"60"},
    {78868, L"Monitor"}, {1368, L"Gamma"}, {73189, L"Force filtering"}, {1365, L"Post-processing"},
    {1369, L"Vertical sync"}, {94122, L"Full player textures"}, {78869, L"No level of detail"},
    {1367, L"Auto-detect"}, {1370, L"Interface: %str1%"}, {1372, L"Direct3D"},
};
constexpr uint32_t kStrings = 110000;

// The product's dialog and button looks in plain dark colours, so that the
// windows stand out from each other and their texts stay readable.
struct Look {
    uint32_t id;
    uint32_t width, height;
    uint32_t colour;  // 0xRRGGBB
};
const Look kLooks[] = {
    {134710, 256, 256, 0x182430}, {134711, 256, 256, 0x182430}, {134712, 256, 256, 0x202c3c},
    {134731, 256, 64, 0x304868},  {134733, 64, 16, 0x603030},   {134700, 32, 32, 0x303030},
    {134702, 64, 64, 0x283850},   {134703, 64, 64, 0x282828},   {134704, 64, 64, 0x305030},
    {134705, 64, 64, 0x384858},   {134699, 128, 32, 0x406080},
};

class LookFolder : public TempFolderTest {
public:
    LookFolder() : TempFolderTest(L"UiOptionsOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class OptionsScreen : public CtlScreen {
protected:
    std::optional<UiOptionsTest::WindowDoubles> doubles;  // the window makes every tab
    UiGraphicsServices savedGraphics{};
    LookFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;

    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (const Look& look : kLooks)
            ArchiveStreamPut(look.id, 0, DdsSolidBlocksDxt1(look.width, look.height, [&look](uint32_t, uint32_t) {
                                 return look.colour;
                             }));
        CtlScreen::SetUp();
        // Every look loaded to the end, in both of its forms, before a frame
        // draws with it: until then it would stand in as a placeholder.
        for (const Look& look : kLooks)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
                wchar_t name[3];
                FileIdToName(look.id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        FrTextDefineStyle(8, 0, 0, 0xfff0f0f0u, L"Header");
        FrTextDefineStyle(16, 0, 0, 0xfff0f0f0u, L"Build");
        // Every text row the window's tabs read: the general tab names each
        // language in its own.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextLanguages::Serve(7103, 11, kStrings, {{0, kTexts}});
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        UiOptionsTest::s_sound = {};
        doubles.emplace();
        UiGraphicsTest::Reset();
        savedGraphics = *UiOptionsGetGraphicsServices();
        UiGraphicsServices graphics = UiGraphicsTest::Double();
        // The adapter's own modes: those Wine reports for the test display,
        // from Direct3D whatever back end the process chose before.
        graphics.queryMode = [](uint32_t index, UiDisplayMode* m) {
            return GrDeviceQueryMode(kGrBackEndDirect3D, 0, index, &m->width, &m->height, &m->bits, &m->refresh);
        };
        *UiOptionsGetGraphicsServices() = graphics;
        UiOptionsSetLastTab(kUiOptionsTabGraphics);
    }
    void TearDown() override {
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
        *UiOptionsGetGraphicsServices() = savedGraphics;
        doubles.reset();
        UiOptionsSetLastTab(kUiOptionsTabGeneral);
        PrResetForTest();
    }
    HFrame Tab(HFrame window) {
        HFrame page = 0;
        FrSend(FrGetChild(window, kUiOptionsChildPages), kCtlPageGetFrame, kUiOptionsTabGraphics, &page);
        return page ? CtlFrameListGetItem(CtlViewGetContent(page), 0) : 0;
    }
    void Settle(int draws = 6) {
        for (int i = 0; i < draws; ++i) {
            TextCacheTick(32);
            FrTimerRun(0.02f);
            Draw("UiOptionsGraphicsSettle");
        }
    }
    // Pixels that differ between two pictures in a rect.
    static uint32_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        uint32_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += (a[i] & 0xffffff) != (b[i] & 0xffffff);
        return count;
    }
};

}  // namespace

// The tab with its resolution list open, then a full-screen choice at
// another size: the count-down over the window, one second apart.
TEST_F(OptionsScreen, GraphicsTabAndCountdown) {
    HFrame window = FrCreate(parent, kUiOptionsPregame | 0x20, 0, UiOptionsProc, 0, L"Options");
    FrSendMessage(window, kUiOptionsSetCaption.code, uintptr_t(TextEncodeString(1345)), 0);
    FrSetRect(window, {112, 84}, {800, 600});
    Settle();
    HFrame tab = Tab(window);
    ASSERT_TRUE(tab);
    HFrame list = FrGetChild(tab, kUiGraphicsChildResolution);
    // The window lines and one line per size of 800 x 600 or more Wine offers.
    Array<UiDisplayEntry> entries;
    Array<uint32_t> rates;
    std::vector<UiDisplayMode> modes;
    UiDisplayMode mode{};
    for (uint32_t i = 0; UiOptionsGetGraphicsServices()->queryMode(i, &mode); ++i)
        modes.push_back(mode);
    UiOptionsBuildDisplayList(modes.data(), uint32_t(modes.size()), &entries, &rates);
    uint32_t count = 0;
    FrSend(list, kCtlDropListGetCount, &count);
    EXPECT_EQ(entries.Count(), count);
    EXPECT_GT(entries.Count(), 3u);
    FrSend(list, kCtlDropListOpen);
    Settle();
    Draw("UiOptionsGraphicsTab");
    FrSend(list, kCtlDropListClose);
    Settle();

    // The device stays in its window: the full-screen choice asks, and
    // the double takes it without switching the display.
    FrSend(list, kCtlDropListSelect, entries.Count() - 1);
    FrNotify(list, kCtlDropListNotifyChosen, entries.Count() - 1);
    HFrame box = FrGetChild(tab, kUiGraphicsChildCountdown);
    ASSERT_TRUE(box);
    Settle(2);
    Draw("UiOptionsGraphicsCountdown15");
    std::vector<uint32_t> first = pixels;
    FrTimerRun(1.0f);
    Settle(2);
    Draw("UiOptionsGraphicsCountdown14");
    EXPECT_GT(Changed(first, pixels), 0u);
    FrDestroy(window);
    // The display back as the other pictures expect it.
    GrDeviceSetMode(device, 2);
    EXPECT_EQ(1u, GrDeviceApplySettings(device));
    entries.Free();
    rates.Free();
}

// The advanced dialog after auto-detect: the seven labels in their colour,
// the gamma slider at gamma 1.0.
TEST_F(OptionsScreen, AdvancedDialogAfterAutoDetect) {
    HFrame window = FrCreate(parent, kUiOptionsPregame | 0x20, 0, UiOptionsProc, 0, L"Options");
    FrSendMessage(window, kUiOptionsSetCaption.code, uintptr_t(TextEncodeString(1345)), 0);
    FrSetRect(window, {112, 84}, {800, 600});
    Settle();
    HFrame tab = Tab(window);
    ASSERT_TRUE(tab);
    FrNotify(FrGetChild(tab, kUiGraphicsChildAdvancedButton), kCtlBtnNotifyClicked);
    HFrame dialog = FrGetChild(tab, kUiGraphicsChildAdvanced);
    ASSERT_TRUE(dialog);
    FrNotify(FrGetChild(dialog, kUiAdvancedChildAutoDetect), kCtlBtnNotifyClicked);
    Settle();
    Draw("UiOptionsGraphicsAdvanced");
    int32_t gamma = -1;
    FrSend(FrGetChild(dialog, kUiAdvancedChildGamma), kCtlSliderGetValue, &gamma);
    EXPECT_EQ(166, gamma);
    // The labels' colour is on the screen.
    uint32_t coloured = 0;
    for (uint32_t y = 0; y < kScreenHeight; ++y)
        for (uint32_t x = 0; x < kScreenWidth; ++x)
            coloured += Near(0xB8EAFF, At(x, y), 12);
    EXPECT_GT(coloured, 50u);
    FrDestroy(window);
}
