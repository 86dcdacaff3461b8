#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "../../../../Engine/Controls/CtlTestText.h"
#include "ArchiveStreamIo.h"
#include "CtlButton.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrNonclient.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrModelLocal.h"
#include "GrShaderIdOrder.h"
#include "GrTexLocal.h"
#include "PrLocal.h"
#include "TempFolderTest.h"

// The product's dialogs and buttons drawn on Wine's Direct3D over content
// files of one colour each (per cell for the image lists), so that every
// choice of texture shows as its colour in the picture.
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t cell;       // 0: one colour; else the width of the image list's cells
    uint32_t colours[6];  // 0xRRGGBB, per cell for image lists
};

const FixtureTexture kTextures[] = {
    {134710, 256, 256, 0, {0x804000}},    // background
    {134711, 256, 256, 0, {0x006080}},    // body, both edges resize
    {134712, 256, 256, 0, {0x600060}},    // body, fixed
    {134731, 256, 64, 0, {0x202080}},     // caption strip
    {134733, 64, 16, 16, {0xC00000, 0x00C000, 0x0000C0, 0x808080}},  // close box
    {134700, 32, 32, 0, {0xFFFFFF}},      // hover highlight: doubles what is below
    {134702, 64, 64, 0, {0x000050}},      // alternative look
    {134703, 64, 64, 0, {0x303030}},      // disabled
    {134704, 64, 64, 0, {0x004000}},      // active
    {134705, 64, 64, 0, {0x400000}},      // normal
    {134699, 128, 32, 21, {0x800080, 0x808000, 0x008080, 0x808080, 0x408000, 0x004080}},  // check marks
};

uint32_t ColourOf(uint32_t id, uint32_t cell = 0) {
    for (const FixtureTexture& t : kTextures)
        if (t.id == id)
            return t.colours[cell];
    return 0;
}

std::string DdsOf(const FixtureTexture& t) {
    return DdsSolidBlocksDxt1(t.width, t.height, [&t](uint32_t column, uint32_t) {
        return t.cell ? t.colours[std::min(5u, (column * 4 + 2) / t.cell)] : t.colours[0];
    });
}

// A fixture archive of those textures as the default archive.
class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiCtlOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class UiCtlScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;

    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (const FixtureTexture& t : kTextures)
            ArchiveStreamPut(t.id, 0, DdsOf(t));
        CtlScreen::SetUp();
        // Mouse events go by fractions of the screen, which is smaller now.
        FrGetScreenSize(&screen);
        TestStrings::Start();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        FrTextDefineStyle(1, 0, 0, 0xfff0f0f0u, L"Caption");
        // Every texture loaded to the end before the looks use it, in
        // both of its forms (with and without a mipmap chain): until then
        // it would stand in as a placeholder.
        for (const FixtureTexture& t : kTextures)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
                wchar_t name[3];
                FileIdToName(t.id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
    }
    void TearDown() override {
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        TestStrings::Stop();
        CtlScreen::TearDown();
        TestStrings::StopFiles();
        PrResetForTest();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    HFrame Dialog(uint32_t look, FrRect r) {
        HFrame f = FrCreate(parent, 0, 10, X, 0, nullptr);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        FrAddHandler(f, UiCtlDialogProc, look);
        return f;
    }
    HFrame Button(uint32_t style, FrRect r, const wchar_t* caption) {
        HFrame f = FrCreate(parent, style, 11, UiCtlButtonProc, 0, nullptr);
        CtlBtnSetPlainText(f, caption);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        return f;
    }
    // The brightest pixel of a rect {x0, y0, x1, y1}, ends excluded.
    uint32_t Brightest(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint32_t best = 0, bestSum = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint32_t p = At(x, y), sum = Red(p) + Green(p) + Blue(p);
                if (sum > bestSum)
                    best = p, bestSum = sum;
            }
        return best;
    }
    // The rows (bottom, top + 1) of the pixels brighter than the threshold in a rect.
    std::pair<uint32_t, uint32_t> LitRows(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint32_t low = y1, high = y0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (Bright(At(x, y)) > 0xC0) {
                    low = std::min(low, y);
                    high = std::max(high, y + 1);
                }
        return {low, high};
    }
    // What is below, times the highlight's colour, twice.
    static uint32_t Highlit(uint32_t below, uint32_t highlight) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= std::min(0xffu, 2 * (below >> shift & 0xff) * (highlight >> shift & 0xff) / 0xff) << shift;
        return out;
    }
    static uint32_t Scaled(uint32_t rgb, float f) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= uint32_t((rgb >> shift & 0xff) * f + 0.5f) << shift;
        return out;
    }
};

TEST_F(UiCtlScreen, DialogsAndButtons) {
    Dialog(kUiDlgCloseBox, {40, 520, 320, 700});
    HFrame caption = Dialog(kUiDlgResizeX | kUiDlgResizeY, {370, 520, 650, 700});
    FrSetCaption(caption, reinterpret_cast<const uint16_t*>(TestStrings::Encoded(L"Options")));
    FrSetCaptionShortcut(caption, reinterpret_cast<const uint16_t*>(TestStrings::Encoded(L"O")));
    TestStrings::Arrive();
    Dialog(kUiDlgDimmed, {700, 520, 980, 700});

    const uint32_t push = kUiBtnBackground;
    Button(push, {40, 300, 190, 340}, L"Normal");
    Button(push, {230, 300, 380, 340}, L"Hovered");
    Button(push, {420, 300, 570, 340}, L"Pressed");
    HFrame disabled = Button(push, {610, 300, 760, 340}, L"Disabled");
    FrEnable(disabled, 0);
    Button(push | kUiBtnAltLookPlain, {800, 300, 950, 340}, L"Other");
    Button(kCtlBtnCheckBox, {40, 150, 190, 180}, L"Unchecked");
    HFrame checked = Button(kCtlBtnCheckBox, {230, 150, 380, 180}, L"Checked");
    FrSend(checked, kCtlBtnSetChecked, 1);
    HFrame dimChecked = Button(kCtlBtnCheckBox, {420, 150, 570, 180}, L"Dim checked");
    FrSend(dimChecked, kCtlBtnSetChecked, 1);
    FrEnable(dimChecked, 0);

    // The mouse finds frames by their laid-out rects.
    FrLayoutAll();
    Move({240, 305});
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlScreenHover"));
    const uint32_t normal = ColourOf(134705), hover = ColourOf(134700);
    EXPECT_TRUE(Near(Highlit(normal, hover), At(235, 304))) << std::hex << At(235, 304);
    EXPECT_TRUE(Near(normal, At(425, 304))) << std::hex << At(425, 304);

    Down(kLeft, {430, 305}, kLeftBit);
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlScreen"));

    // The background nine-grid reaches 3 units out at the sides, 5 below
    // and 12 above the frame.
    const uint32_t background = ColourOf(134710);
    static const struct {
        uint32_t x, y;
        bool inside;
    } kEdges[] = {
        {38, 600, true}, {35, 600, false}, {321, 600, true}, {324, 600, false},
        {180, 516, true}, {180, 513, false}, {180, 710, true}, {180, 713, false},
    };
    for (const auto& e : kEdges) {
        SCOPED_TRACE(testing::Message() << e.x << ", " << e.y);
        if (e.inside)
            EXPECT_TRUE(Near(background, At(e.x, e.y))) << std::hex << At(e.x, e.y);
        else
            EXPECT_EQ(0u, At(e.x, e.y)) << std::hex << At(e.x, e.y);
    }
    // The close box at rest shows its first cell, 16 by 16 ending at
    // (x1 - 10, y1 + 2).
    EXPECT_TRUE(Near(ColourOf(134733, 0), At(302, 694))) << std::hex << At(302, 694);
    EXPECT_TRUE(Near(background, At(292, 694))) << std::hex << At(292, 694);

    // The caption dialog: its strip above, the body of both resize edges
    // below, the caption text in its colour.
    EXPECT_TRUE(Near(ColourOf(134731), At(500, 706))) << std::hex << At(500, 706);
    EXPECT_TRUE(Near(ColourOf(134711), At(500, 600))) << std::hex << At(500, 600);
    EXPECT_TRUE(Near(0xDCDCDC, Brightest(386, 680, 634, 700), 8)) << std::hex << Brightest(386, 680, 634, 700);
    EXPECT_LT(0u, Ink(386, 680, 634, 700));

    // The dimmed dialog: its background at alpha 80 over black.
    EXPECT_TRUE(Near(Scaled(background, 80.0f / 255), At(840, 600))) << std::hex << At(840, 600);

    // Push buttons by state; the pressed one has the mouse over it.
    EXPECT_TRUE(Near(normal, At(45, 304))) << std::hex << At(45, 304);
    EXPECT_TRUE(Near(normal, At(235, 304))) << std::hex << At(235, 304);
    EXPECT_TRUE(Near(Highlit(ColourOf(134704), hover), At(425, 304))) << std::hex << At(425, 304);
    EXPECT_TRUE(Near(ColourOf(134703), At(615, 304))) << std::hex << At(615, 304);
    EXPECT_TRUE(Near(ColourOf(134702), At(805, 304))) << std::hex << At(805, 304);
    // Labels: white, grey when disabled; the pressed one a unit lower.
    EXPECT_TRUE(Near(0xFFFFFF, Brightest(40, 300, 190, 340), 8)) << std::hex << Brightest(40, 300, 190, 340);
    EXPECT_TRUE(Near(0xA0A0A0, Brightest(610, 300, 760, 340), 8)) << std::hex << Brightest(610, 300, 760, 340);
    std::pair<uint32_t, uint32_t> rest = LitRows(40, 300, 190, 340), down = LitRows(420, 300, 570, 340);
    ASSERT_LT(rest.first, rest.second);
    EXPECT_EQ(rest.first - 300 - 1, down.first - 300);
    EXPECT_EQ(rest.second - 300 - 1, down.second - 300);

    // Check marks: 18 by 18 at the left, centred in the height: cell 0
    // unchecked, 2 checked, 4 disabled and checked.
    EXPECT_TRUE(Near(ColourOf(134699, 0), At(49, 165), 12)) << std::hex << At(49, 165);
    EXPECT_TRUE(Near(ColourOf(134699, 2), At(239, 165), 12)) << std::hex << At(239, 165);
    EXPECT_TRUE(Near(ColourOf(134699, 4), At(429, 165), 12)) << std::hex << At(429, 165);
    EXPECT_TRUE(Near(0xA0A0A0, Brightest(442, 150, 570, 180), 8)) << std::hex << Brightest(442, 150, 570, 180);

    Move({700, 100}, kLeftBit);
    Up(kLeft, {700, 100}, 0);
}

// The highlight's shader made with a lower id than its background's: the
// order in which a draw by ids alone would put the highlight underneath.
TEST_F(UiCtlScreen, HoverHighlightOverTheButtonWhateverTheShaderIds) {
    ASSERT_NO_FATAL_FAILURE(GrTestStackFallingShaderIds(32));
    HFrame button = Button(kUiBtnBackground, {40, 300, 190, 340}, L"Hovered");
    TestStrings::Arrive();
    FrLayoutAll();
    Move({50, 305});
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlScreenHoverIds"));
    const Array<HHandle>* box = nullptr;
    for (const Array<HHandle>& layer : FrGetRecord(button)->content.layers)
        if (layer.Count() == 2)
            box = &layer;
    ASSERT_TRUE(box) << "the background and the highlight in one layer";
    const uint32_t background = GrModelFromHandle((*box)[0])->parts[0].shaderId;
    const uint32_t highlight = GrModelFromHandle((*box)[1])->parts[0].shaderId;
    ASSERT_LT(highlight, background);
    EXPECT_TRUE(Near(Highlit(ColourOf(134705), ColourOf(134700)), At(45, 304))) << std::hex << At(45, 304);
    Move({700, 100});
}

}  // namespace
