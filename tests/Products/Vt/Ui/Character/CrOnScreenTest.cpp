#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "CharCreate.h"
#include "CrDoll.h"
#include "CrDownload.h"
#include "CrPages.h"
#include "CrTestSupport.h"
#include "CtlEdit.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "PrLocal.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiLocal.h"
#include "UiName.h"
#include <fstream>

// The creation wizard drawn on Wine's Direct3D from a fixture archive of
// one-colour art, a form file of its layouts and a string file of its
// texts; each page is saved beside the test as "<name>.png" for a person to
// look at.
namespace {

using namespace CtlTest;
using namespace CrTest;

constexpr uint32_t kStrip = 0x102040, kPlate = 0xC0A000, kStepMark = 0x606060, kDoneMark = 0x00C000;
constexpr uint32_t kPanel = 0x203040, kOptionFrame = 0xC04080, kTorsoIcon = 0x00A0E0, kLegsIcon = 0xE06000;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t (*colour)(uint32_t column, uint32_t row);  // by 4 x 4 block
};
const FixtureTexture kTextures[] = {
    {164426, 256, 64, [](uint32_t, uint32_t) { return kStrip; }},
    {164424, 64, 32, [](uint32_t, uint32_t) { return kPlate; }},
    // Four 32 x 32 cells: 1 the done mark (top right), 2 the step mark
    // (bottom left).
    {144533, 64, 64,
     [](uint32_t column, uint32_t row) {
         return column >= 8 && row < 8 ? kDoneMark : column < 8 && row >= 8 ? kStepMark : 0u;
     }},
    {164437, 128, 128, [](uint32_t, uint32_t) { return kPanel; }},
    {164435, 64, 64, [](uint32_t, uint32_t) { return kOptionFrame; }},
    // The download icons: cell 2 (torso) and cell 3 (legs) of the top row.
    {122641, 128, 64,
     [](uint32_t column, uint32_t row) {
         return row < 8 && column / 8 == 2 ? kTorsoIcon : row < 8 && column / 8 == 3 ? kLegsIcon : 0u;
     }},
};

// The texts of the wizard; every other string is empty.
const struct {
    uint32_t id;
    const wchar_t* text;
} kTexts[] = {
    {27, L"Back"},       {28, L"Next"},           {447, L"Create"},     {359, L"Name your character"},
    {438, L"Camera"},    {0x16A, L"Chapter"},     {0x16C, L"Profession"}, {0x16E, L"Sex"},
    {0x168, L"Looks"},   {0x169, L"Body"},        {0x16D, L"Name"},     {0x15C, L"Chapter"},
    {0x15D, L"Profession"}, {0x15F, L"Sex"},      {0x15A, L"Looks"},    {0x15B, L"Body"},
    {0x15E, L"Name"},
};
constexpr uint32_t kStrings = 110000;  // past the highest text the pages and the name entry ask for
constexpr uint32_t kStringFile = 7106;

// Every page's layout places the same children (y down from the top).
const wchar_t kFormControls[] =
    L"DefSize=1024,768\r\n"
    L"StateTitle=312,16,400,40,LT\r\n"
    L"Chapter=0,80,1024,520,LT\r\n"
    L"Profession=0,80,1024,520,LT\r\n"
    L"Sex=0,80,1024,520,LT\r\n"
    L"Name=312,300,400,200,LT\r\n"
    L"CameraHelp=712,80,300,100,LT\r\n"
    L"StateCancel=40,640,150,40,LT\r\n"
    L"StatePrev=40,640,150,40,LT\r\n"
    L"StateNext=834,640,150,40,LT\r\n"
    L"StateCreate=834,640,150,40,LT\r\n"
    L"State=0,704,1024,64,LT\r\n"
    L"Appearance=0,80,1024,600,LT\r\n"
    L"Doll=700,80,320,40,LT\r\n";
// The pickers' and the doll's own parts.
const wchar_t kPartForms[] =
    L"[CharCreate-AppearancePick]\r\n"
    L"DefSize=308,400\r\n"
    L"Background=0,0,308,400,LTRB\r\n"
    L"Label=10,4,200,24,LT\r\n"
    L"[CharCreate-Doll]\r\n"
    L"DefSize=320,40\r\n"
    L"Download=0,0,320,40,LT\r\n";

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"CrOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class CrScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;
    std::unique_ptr<Seams> seams;
    UiServices saved{};
    HFrame root = 0;

    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (const FixtureTexture& t : kTextures)
            ArchiveStreamPut(t.id, 0, DdsSolidBlocksDxt1(t.width, t.height, t.colour));
        CtlScreen::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            const wchar_t* text = nullptr;
            for (const auto& t : kTexts)
                if (t.id == id)
                    text = t.text;
            if (text)
                writer.Packed(text);
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        for (const FixtureTexture& t : kTextures) {
            wchar_t name[3];
            FileIdToName(t.id, name);
            HGrTexture texture = GrTextureLoad(name, 0);
            ASSERT_TRUE(texture);
            GrTextureMakeReady(texture);
            held.push_back(texture);
        }
        WriteForms();
        seams = std::make_unique<Seams>(kStartBelowHalf);
        saved = *UiGetServices();
        UiGetServices()->sndPlay = [](const wchar_t*, uint32_t) { return HHandle(nullptr); };
        UiGetServices()->gcGetAccountTerritory = [] { return int32_t(0); };
        CtlEditSetImeOps(&kNoIme);
    }
    void TearDown() override {
        if (root)
            FrDestroy(root);
        CtlEditSetImeOps(nullptr);
        *UiGetServices() = saved;
        seams.reset();
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    static inline const CtlEditImeOps kNoIme = {
        [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
        [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
    };
    void WriteForms() {
        std::wstring text;
        for (const wchar_t* form : {L"CharCreate-StateChapterSelection", L"CharCreate-StateProfession",
                                    L"CharCreate-StateSex", L"CharCreate-StateAppearance", L"CharCreate-StateBody",
                                    L"CharCreate-StateName"})
            text += std::wstring(L"[") + form + L"]\r\n" + kFormControls;
        text += kPartForms;
        const std::wstring path = folder.Path(L"CharCreate.txt");
        std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary);
        for (wchar_t c : text)
            out.put(char(c));
        out.close();
        FrLoadFormFile(path.c_str());
    }
    void Open() {
        const CharCreateArg arg = {0, 0};
        root = FrCreate(parent, 128, 3, CharCreateProc, uintptr_t(&arg), nullptr);
        FrSetRect(root, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        CrContextOnProfession(CharCreateGetContext(root), 1);
    }
    // Draws until the texts have arrived and the strip has settled.
    void Show(const char* name) {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
            // The frames' before-render step, which slides the download icons.
            float seconds = 0.5f;
            FrBroadcastFramework(67, uintptr_t(&seconds), 0);
            FrContentUpdate(0.1f);
        }
        Draw(name);
    }
    // Pixels near the colour in the layout rect {x0, y0, x1, y1}.
    uint32_t Near(uint32_t colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += CtlScreen::Near(colour, At(x, y), 24);
        return n;
    }
    uint32_t Brightest(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint32_t best = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (Bright(At(x, y)) > Bright(best))
                    best = At(x, y);
        return best;
    }
    void TypeName(const std::wstring& chars) {
        HFrame edit = FrGetChild(FrGetChild(FrGetChild(root, kCharCreateName), kCrNameEntry), kUiNameChildEdit);
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            FrSendToFrame(FrGetRecord(edit), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
};

// The step bar along the bottom 64 rows: the current step on its plate,
// the steps behind it marked done.
TEST_F(CrScreen, EachPageWithItsStepBar) {
    Open();
    CCrContext* context = CharCreateGetContext(root);
    static const struct {
        uint32_t page;
        const char* picture;
        bool done;
    } kPages[] = {{kCrPageChapter, "CrPageChapter", false},
                  {kCrPageProfession, "CrPageProfession", true},
                  {kCrPageSex, "CrPageSex", true}};
    for (const auto& p : kPages) {
        SCOPED_TRACE(p.picture);
        CrContextSetPage(context, p.page);
        Show(p.picture);
        EXPECT_NE(0u, Near(kStrip, 0, 0, kScreenWidth, 64)) << "the strip behind the bar";
        EXPECT_NE(0u, Near(kPlate, 0, 0, kScreenWidth, 64)) << "the current step's plate";
        EXPECT_NE(0u, Near(kStepMark, 0, 0, kScreenWidth, 64)) << "the other steps";
        EXPECT_EQ(p.done, Near(kDoneMark, 0, 0, kScreenWidth, 64) != 0) << "steps behind are done";
        EXPECT_GT(Bright(Brightest(312, 712, 712, 752)), 0x80u) << "the page's title";
    }
}

// Create is greyed until a name is typed.
TEST_F(CrScreen, TheNamePagesCreateButton) {
    Open();
    CrContextSetPage(CharCreateGetContext(root), kCrPageName);
    Show("CrPageNameEmpty");
    // StateCreate: 834, 640, 150, 40 from the top: layout rows 88 to 128.
    const uint32_t greyed = Brightest(834, 88, 984, 128);
    EXPECT_GT(Bright(greyed), 0x40u) << "the caption shows";
    TypeName(L"Kestrel");
    Show("CrPageNameTyped");
    const uint32_t enabled = Brightest(834, 88, 984, 128);
    EXPECT_NE(greyed, enabled);
    EXPECT_GT(Bright(enabled), Bright(greyed));
}

// The appearance step with the hair style picker's heads in their grid and
// the doll's download icons for the torso and legs, whose files the file
// layer still holds back.
TEST_F(CrScreen, TheAppearanceStepWithItsHeadsAndDownloadIcons) {
    static const CrDollServices kHeldBack = {
        [](uint32_t item) { return item >= kItemBase && item < kItemBase + 9; },
        [](uint32_t item, Array<uint32_t>* files) { files->Add(5000 + item); },
        [](uint32_t) { return false; },
        [](uint32_t) { return 1u; },
    };
    CrDollSetServices(&kHeldBack);
    s_equipped[2] = kItemBase + 2;
    s_equipped[3] = kItemBase + 3;
    Open();
    CrContextSetPage(CharCreateGetContext(root), kCrPageAppearance);
    for (int i = 0; i < 4; ++i)
        Show("CrPageAppearance");
    // The picker of the left column's top: its panel and five option frames.
    EXPECT_NE(0u, Near(kPanel, 0, 300, 400, 680)) << "the active picker's panel";
    EXPECT_NE(0u, Near(kOptionFrame, 0, 300, 400, 680)) << "the heads' frames";
    // The doll's indicator: both icons beside the caption.
    EXPECT_NE(0u, Near(kTorsoIcon, 700, 600, 1024, 700)) << "the torso's icon";
    EXPECT_NE(0u, Near(kLegsIcon, 700, 600, 1024, 700)) << "the legs' icon";
    FrDestroy(root);
    root = 0;
    CrDollSetServices(nullptr);
}

}  // namespace
