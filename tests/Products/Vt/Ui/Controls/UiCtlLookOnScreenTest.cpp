#include "UiCtlEdit.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "../../../../Engine/Controls/CtlTestText.h"
#include "ArchiveStreamIo.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlList.h"
#include "CtlPage.h"
#include "CtlScroll.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrModelLocal.h"
#include "GrShaderIdOrder.h"
#include "GrTexLocal.h"
#include "PrLocal.h"
#include "TempFolderTest.h"

// The product's control looks drawn on Wine's Direct3D over content files
// of one colour each (per cell for the image lists), so that every choice
// of texture shows as its colour in the picture.
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t cell;        // 0: one colour; else the side of the image list's cells, in rows of width / cell
    uint32_t colours[4];  // 0xRRGGBB, per cell for image lists
};

const FixtureTexture kTextures[] = {
    {134698, 64, 64, 0, {0x600000}},    // panel
    {134696, 64, 64, 0, {0x006000}},    // panel, look A
    {134697, 64, 64, 0, {0x000060}},    // panel, look B
    {191395, 64, 64, 0, {0x606000}},    // panel, look C
    {156340, 64, 64, 0, {0x006060}},    // thin panel
    {144524, 64, 64, 0, {0x600060}},    // panel on top
    {143005, 64, 64, 0, {0x402000}},    // tooltip border, no colour
    {284000, 64, 64, 0, {0x002040}},    // tooltip border
    {164469, 512, 32, 0, {0x204020}},   // title
    {134713, 256, 64, 0, {0x502050}},   // drop list closed
    {134715, 256, 64, 0, {0x205050}},   // drop list open
    {134700, 32, 32, 0, {0xFFFFFF}},    // hover highlight: doubles what is below
    {134714, 64, 64, 0, {0x303000}},    // drop-down
    {134720, 64, 64, 0, {0x102030}},    // page body
    {134721, 64, 64, 0, {0x503010}},    // tab checked
    {134722, 64, 64, 0, {0x103050}},    // tab not checked
    {134723, 64, 16, 16, {0x800000, 0x008000, 0x000080, 0x808000}},  // arrows
    {134724, 64, 16, 16, {0x800080, 0x008080, 0x404040, 0x408040}},  // arrows, horizontal
    {134725, 16, 16, 0, {0x301010}},    // track
    {134726, 16, 16, 0, {0x103010}},    // track, horizontal
    {134727, 32, 32, 0, {0x707000}},    // thumb
    {134728, 32, 32, 0, {0x007070}},    // thumb, horizontal
    {193142, 32, 32, 16, {0x900000, 0x009000, 0x000090, 0x909000}},  // expand box
    {134716, 64, 32, 0, {0x282828}},    // edit box
    {134717, 64, 32, 0, {0x283848}},    // edit box, focused
    {122681, 32, 32, 0, {0xA06000}},    // highlight frame, selected
};

uint32_t ColourOf(uint32_t id, uint32_t cell = 0) {
    for (const FixtureTexture& t : kTextures)
        if (t.id == id)
            return t.colours[cell];
    return 0;
}

std::string DdsOf(const FixtureTexture& t) {
    return DdsSolidBlocksDxt1(t.width, t.height, [&t](uint32_t column, uint32_t row) {
        if (!t.cell)
            return t.colours[0];
        const uint32_t perRow = t.width / t.cell;
        return t.colours[std::min(3u, (row * 4 + 2) / t.cell * perRow + (column * 4 + 2) / t.cell)];
    });
}

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiCtlLookOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class UiCtlLookScreen : public CtlScreen {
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
        FrGetScreenSize(&screen);
        TestStrings::Start();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // Every texture loaded to the end, in both forms, before the looks
        // use it: until then it would stand in as a placeholder.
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
    HFrame Place(HFrame f, FrRect r) {
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        return f;
    }
    HFrame Framed(FrProc look, uint32_t flags, FrRect r, int32_t id) {
        HFrame f = Place(FrCreate(parent, 0, id, X, 0, nullptr), r);
        FrAddHandler(f, look, flags);
        return f;
    }
    static const uint16_t* Enc(const wchar_t* text) {
        return reinterpret_cast<const uint16_t*>(TestStrings::Encoded(text));
    }
    void Expect(uint32_t want, uint32_t x, uint32_t y, uint32_t tolerance = 8) {
        EXPECT_TRUE(Near(want, At(x, y), tolerance)) << std::hex << "want " << want << " at " << std::dec << x << ", "
                                                    << y << ": " << std::hex << At(x, y);
    }
    // What is below, times the highlight's colour, twice.
    static uint32_t Highlit(uint32_t below, uint32_t highlight) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= std::min(0xffu, 2 * (below >> shift & 0xff) * (highlight >> shift & 0xff) / 0xff) << shift;
        return out;
    }
};

TEST_F(UiCtlLookScreen, LooksOfTheControls) {
    // Panels by painter flag, along the top.
    static const struct {
        uint32_t flags;
        uint32_t texture;
    } kPanels[] = {{0, 134698}, {0x2, 134696}, {0x4, 134697}, {0x10, 191395}, {0x8, 156340}, {0x1, 144524}};
    for (uint32_t k = 0; k < std::size(kPanels); ++k)
        Framed(UiCtlPanelProc, kPanels[k].flags, {20 + 165.0f * k, 680, 140 + 165.0f * k, 740}, 100 + int32_t(k));
    // Tooltips with and without a colour, and a title.
    HFrame tip = Framed(UiCtlTipProc, 0, {20, 580, 220, 640}, 110);
    FrSend(tip, kUiTipSetColour, 0xFF2080C0u);
    Framed(UiCtlTipProc, kUiTipCloseBox, {260, 580, 460, 640}, 111);
    Place(FrCreate(parent, 0, 112, UiCtlTitleProc, uintptr_t(Enc(L"Title")), nullptr), {500, 590, 800, 630});
    // Drop lists: closed, hovered, and open with its drop-down below.
    HFrame drops[3];
    for (uint32_t k = 0; k < 3; ++k) {
        drops[k] = Place(FrCreate(parent, 0, 120 + int32_t(k), UiCtlDropListProc, 0, nullptr),
                         {20 + 220.0f * k, 500, 220 + 220.0f * k, 540});
        CtlDropListAddItem(drops[k], Enc(L"First"), 1);
        CtlDropListAddItem(drops[k], Enc(L"Second"), 2);
        FrSend(drops[k], kCtlDropListSelect, 0);
    }
    // A page control with a checked and an unchecked tab.
    HFrame pages = Place(FrCreate(parent, 0, 130, UiCtlPageProc, 0, nullptr), {700, 300, 1000, 540});
    CtlPageAddPage(pages, Enc(L"One"), 0, 1, X, 0);
    CtlPageAddPage(pages, Enc(L"Two"), 0, 2, X, 0);
    FrSend(pages, kCtlPageSelect, 1);
    // Scroll bars: vertical, and horizontal with the second textures.
    for (uint32_t style : {0u, uint32_t(kCtlScrollHorizontal)}) {
        HFrame bar = FrCreate(parent, style, style ? 141 : 140, UiCtlScrollProc, 0, nullptr);
        Place(bar, style ? FrRect{80, 100, 280, 116} : FrRect{40, 60, 56, 260});
        CtlScrollRange range = {0, 100};
        FrSend(bar, kCtlScrollSetRange, &range);
        FrSend(bar, kCtlScrollSetPage, 20);
    }
    // Expand buttons: plain, checked (the mouse goes over each in turn).
    HFrame expand[2];
    for (uint32_t k = 0; k < 2; ++k)
        expand[k] = Place(FrCreate(parent, 0, 150 + int32_t(k), UiCtlExpandProc, 0, nullptr),
                          {320 + 40.0f * k, 60, 336 + 40.0f * k, 76});
    FrSend(expand[1], kCtlBtnSetChecked, 1);
    // Edit boxes: unfocused, focused with a selection, read-only.
    HFrame edits[3];
    for (uint32_t k = 0; k < 3; ++k) {
        edits[k] = Place(FrCreate(parent, 0, 160 + int32_t(k), UiCtlEditProc, 0, nullptr),
                         {20 + 220.0f * k, 380, 220 + 220.0f * k, 410});
        CtlEditSetText(edits[k], L"Some text");
    }
    FrSend(edits[2], kCtlEditSetReadOnly, 1);
    FrSetFocus(edits[1]);
    FrCodePair selection = {1, 5};
    FrSend(edits[1], kCtlEditSetSelection, &selection);
    // A list with a selected and a disabled row.
    HFrame list = Place(FrCreate(parent, 0, 170, UiCtlListProc, 0, nullptr), {420, 60, 660, 200});
    static const struct {
        const wchar_t* text;
        uint32_t value;
    } kRows[] = {{L"Normal", 0}, {L"Selected", 0}, {L"Disabled", kCtlListValueNoSelect}};
    for (const auto& r : kRows) {
        CtlListCell cell = {};
        cell.flags = kCtlListCellValue | kCtlListCellText;
        cell.text = TestStrings::Encoded(r.text);
        cell.value = r.value;
        FrSend(list, kCtlListAddRow, &cell);
    }
    FrSend(list, kCtlListSelect, 1);
    TestStrings::Arrive();
    FrLayoutAll();
    FrSend(drops[2], kCtlDropListOpen);
    // The hovered drop list, and the expand buttons with the mouse over
    // each in turn.
    Move({250, 505});
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlLookScreenDropList"));
    Expect(ColourOf(134713), 241, 501);
    Expect(Highlit(ColourOf(134713), ColourOf(134700)), 250, 510);
    Move({324, 64});
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlLookScreenExpand"));
    Expect(ColourOf(193142, 1), 324, 64);  // hovered, not checked
    Expect(ColourOf(193142, 2), 364, 64);  // checked
    Move({364, 64});
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlLookScreen"));
    Expect(ColourOf(193142, 3), 364, 64);  // checked and hovered
    Expect(ColourOf(193142, 0), 324, 64);

    for (uint32_t k = 0; k < std::size(kPanels); ++k) {
        SCOPED_TRACE(kPanels[k].flags);
        Expect(ColourOf(kPanels[k].texture), 24 + 165 * k, 684);
    }
    Expect(ColourOf(284000), 24, 584);
    Expect(ColourOf(143005), 264, 584);
    Expect(ColourOf(164469), 504, 594);
    // Drop lists: closed, and open over its drop-down with the chosen row
    // in the highlight frame.
    Expect(ColourOf(134713), 24, 504);
    Expect(ColourOf(134713), 250, 510);
    Expect(ColourOf(134715), 464, 536);
    Expect(ColourOf(122681), 640, 494);
    // Page control: the checked tab, the other one, the body.
    HFrame tab1 = FrGetChild(pages, ~1), tab2 = FrGetChild(pages, ~2);
    ASSERT_TRUE(tab1 && tab2);
    const FrRect r1 = FrGetRecord(tab1)->rect.frame, r2 = FrGetRecord(tab2)->rect.frame;
    Expect(ColourOf(134721), uint32_t(r1.x0) + 3, uint32_t(r1.y0) + 3);
    Expect(ColourOf(134722), uint32_t(r2.x0) + 3, uint32_t(r2.y0) + 3);
    Expect(ColourOf(134720), 704, 304);
    // Scroll bars: arrows at rest (cells 1 and 0), track and thumb, in the
    // first textures for the vertical bar and the second for the other.
    Expect(ColourOf(134723, 1), 48, 64);
    Expect(ColourOf(134723, 0), 48, 256);
    Expect(ColourOf(134724, 0), 84, 108);
    Expect(ColourOf(134724, 1), 276, 108);
    Expect(ColourOf(134725), 48, 160);
    Expect(ColourOf(134726), 200, 108);
    // The list's selected row in the highlight frame.
    Expect(ColourOf(122681), 640, 176);
    // Edit boxes: unfocused, focused, read-only.
    Expect(ColourOf(134716), 22, 382);
    Expect(ColourOf(134717), 242, 382);
    Expect(ColourOf(134716), 462, 382);
    FrSetFocus(0);
}

// The highlight's shader made with a lower id than its background's: the
// order in which a draw by ids alone would put the highlight underneath.
TEST_F(UiCtlLookScreen, HoverHighlightOverTheDropListWhateverTheShaderIds) {
    ASSERT_NO_FATAL_FAILURE(GrTestStackFallingShaderIds(32));
    HFrame drop = Place(FrCreate(parent, 0, 120, UiCtlDropListProc, 0, nullptr), {20, 500, 220, 540});
    CtlDropListAddItem(drop, Enc(L"First"), 1);
    FrSend(drop, kCtlDropListSelect, 0);
    TestStrings::Arrive();
    FrLayoutAll();
    Move({30, 505});
    ASSERT_NO_FATAL_FAILURE(Draw("UiCtlLookScreenHoverIds"));
    const Array<HHandle>* box = nullptr;
    for (const Array<HHandle>& layer : FrGetRecord(drop)->content.layers)
        if (layer.Count() == 2)
            box = &layer;
    ASSERT_TRUE(box) << "the background and the highlight in one layer";
    const uint32_t background = GrModelFromHandle((*box)[0])->parts[0].shaderId;
    const uint32_t highlight = GrModelFromHandle((*box)[1])->parts[0].shaderId;
    ASSERT_LT(highlight, background);
    Expect(ColourOf(134713), 21, 501);
    Expect(Highlit(ColourOf(134713), ColourOf(134700)), 30, 510);
}

}  // namespace
