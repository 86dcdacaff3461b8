#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrLocal.h"
#include "GrBuild.h"
#include "PrLocal.h"
#include "SummaryDataWriter.h"
#include "TempFolderTest.h"
#include "TextMemoryFile.h"
#include "UiAllStrings.h"
#include "UiChInfo.h"
#include "UiChModel.h"
#include "UiChSelect.h"
#include "UiChSelector.h"
#include "UiCardSelect.h"
#include "FrModel.h"
#include <map>
#include <string>
#include <vector>

// The character select screen drawn on Wine's Direct3D: its textures are
// content files of one colour each in a scratch archive (the region
// backgrounds, the default card, the strip's band, the info panel's and
// the bottom strip), laid out by a form file of the test's own, with texts
// that read as their ids ("T451"). Two characters on maps of two regions
// and a blank slot; each character stands in as a column of its own
// colour where its head would be (its composite art is not the screen's).
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t colour;  // 0xRRGGBB
};

const FixtureTexture kTextures[] = {
    {164406, 128, 128, 0xD02020},                    // region 1's background
    {164414, 128, 128, 0x20C020},                    // region 2's background
    {kCharSelectorDefaultCard, 128, 128, 0x808080},  // a card without portrait
    {200570, 512, 256, 0x303060},                    // the strip's band
    {296984, 128, 128, 0x206040},                    // the info panel
    {164426, 256, 64, 0x008060},                     // the screens' bottom strip
};
constexpr uint32_t kCharacterColours[2] = {0x20E0E0, 0xE020E0};
const wchar_t* const kNames[2] = {L"Aren Vale", L"Mira Holt"};

// y runs down from the top as form files give it.
const wchar_t kForms[] =
    L"[UiCharSelect]\r\n"
    L"DefSize=1024,768\r\n"
    L"Title=312,10,400,30,T\r\n"
    L"Selector=0,50,1024,300,LRT\r\n"
    L"Info=700,400,300,180,RT\r\n"
    L"SlotCount=20,400,300,24,LT\r\n"
    L"Sort=20,440,400,24,LT\r\n"
    L"StatusOverride=432,560,160,24,T\r\n"
    L"Play=432,600,160,40,T\r\n"
    L"PlayNoChar=432,600,160,40,T\r\n"
    L"CharCreate=20,600,160,40,LT\r\n"
    L"CharCreateNoChar=20,600,160,40,LT\r\n"
    L"CharDelete=20,650,160,30,LT\r\n"
    L"EditAcct=200,650,160,30,LT\r\n"
    L"Logout=880,690,120,30,RT\r\n";

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiChSelectOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    using TempFolderTest::Make;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

// The account: two characters whose summaries name maps 1 and 2.
std::vector<GcApi::CCharacter> s_account;
void Entry(const wchar_t* name, GcApi::CCharacter* out) {
    *out = {};
    for (const GcApi::CCharacter& c : s_account)
        if (name && std::wstring(c.name) == name)
            *out = c;
}
const CharSelectServices kAccount = {
    [](uint32_t index, GcApi::CCharacter* out) {
        *out = {};
        if (index >= s_account.size())
            return false;
        *out = s_account[index];
        return true;
    },
    Entry,
    [](uint16_t key) { return key == 1 ? uint16_t(1) : uint16_t(0); },  // three slots
    [](const wchar_t*) {},
    [](const wchar_t*) {},
    [](uint32_t) {},
};

// The characters' composites and models are counted tokens; the pictures
// they gather are real graphics models.
struct Token : CRefObject {};
HHandle NewToken() { return HandleCreate(new Token, "HTestToken", 0, nullptr, nullptr); }
std::map<HHandle, HGrModel> s_bodies;  // a character's model -> its column

const UiChModelServices kCharacters = {
    [](uint32_t, Vec3, HModel* model) {
        *model = NewToken();
        return NewToken();
    },
    [](HHandle, uint32_t, float*) { return true; },
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](HHandle) {},
    [](HHandle) {},
    [](HHandle, HModel, const uint32_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t*) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> HModel { return nullptr; },
    [](HModel) { return 0u; },  // not loaded: the head is where a character's head stands without one
    [](HModel, Vec3, Vec3) {},
    [](HModel) { return 1.0f; },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel) { return 0u; },
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, Array<Vec3>*) {},
    [](HModel, uint32_t, uint32_t* count, uint32_t* first) { *count = *first = 0; },
    [](HModel, uint32_t) { return 1.0f; },
    [](HModel, uint32_t, uint8_t) {},
    [](HModel model, Array<HGrModel>* gathered, float) {
        if (gathered && s_bodies.count(model))
            gathered->Add(s_bodies[model]);
    },
    [](uint32_t, const HGrModel*) { return 0.0f; },
    HandleDuplicate,
    HandleClose,
    [](HModel) { return 1.0f; },
};

// The pre-game scene's part: each preview model handed over is dressed as
// the column of its character's colour.
uintptr_t Scene(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        const auto* add = reinterpret_cast<const CharSelectorAddRecord*>(n->wparam);
        if (n->code == kCharSelectNotifyAddEntry.code && add->model) {
            UiChModelSetAppearance(add->model, 0);
            const uint32_t colour = std::wstring(add->entry->name) == kNames[0] ? kCharacterColours[0]
                                                                                 : kCharacterColours[1];
            HGrMaterial solid = GrBuildSolidMaterial(0xFF000000 | colour, 992, 0);
            HGrModel body = GrBuildCylinderModel(0, 0, -75, -45, 2.5f, 12, solid);
            HandleClose(solid);
            GrTransformPush(kGrTransformWorld);
            GrTransformIdentity(kGrTransformWorld);
            GrModelSetTransform(body, 0);
            GrTransformPop(kGrTransformWorld, 1);
            s_bodies[UiChModelGetModel(add->model)] = body;
            UiChModelUpdate(add->model, 0.02f, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

// The card strip places its cards but draws no faces yet: the pictures the
// strip hands its cards are recorded here and shown by a frame of the test
// where the cards stand, so that the shot shows what each card got.
std::map<uint32_t, HHandle> s_pictures;
uintptr_t CardsSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiCardSetMaterial.code) {
        const auto* r = reinterpret_cast<const UiCardMaterialRecord*>(w);
        HandleCloseIfSet(s_pictures[r->index]);
        s_pictures[r->index] = HandleDuplicate(r->material);
    }
    return FrDefProc(m, w, l);
}
// Below the slot text, clear of the screen's controls.
constexpr float kPictureX = 12, kPictureY = 768 - 585, kPictureSide = 120, kPictureStep = 140;
uintptr_t Pictures(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code)
        for (const auto& [index, picture] : s_pictures) {
            const float x = kPictureX + kPictureStep * float(index);
            FrAddModel(m->frame, {x, kPictureY, x + kPictureSide, kPictureY + kPictureSide}, picture, {1, 1}, {0, 0},
                       1, nullptr);
        }
    return FrDefProc(m, w, l);
}

class UiChSelectScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;

    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (const FixtureTexture& t : kTextures)
            ArchiveStreamPut(t.id, 0, DdsSolidBlocksDxt1(t.width, t.height, [&t](uint32_t, uint32_t) {
                return t.colour;
            }));
        CtlScreen::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        // Every text reads as its id; those with arguments show them.
        const std::map<uint32_t, std::wstring> kFormats = {
            {8, L"%str1%"}, {10, L""}, {11, L""}, {455, L"T455 %str1%"}, {458, L"T458 %num1%"}, {469, L"T469 %str1%"},
            {41843, L"T41843 %num1% %num2%"}, {767, L"T767 %str1% %str2%"},
        };
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id) {
            auto it = kFormats.find(id);
            writer.Packed(it != kFormats.end() ? it->second : L"T" + std::to_wstring(id));
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        std::string bytes = "\xFF\xFE";
        for (const wchar_t* c = kForms; *c; ++c) {
            bytes += char(*c & 0xFF);
            bytes += char(*c >> 8 & 0xFF);
        }
        folder.Make(L"forms.txt", bytes);
        FrLoadFormFile(folder.Path(L"forms.txt").c_str());
        s_account.clear();
        for (uint32_t i = 0; i < 2; ++i) {
            GcApi::CCharacter c = {};
            for (uint32_t k = 0; kNames[i][k]; ++k)
                c.name[k] = kNames[i][k];
            const std::vector<uint8_t> data =
                SummaryHeader(6, 1 + i, 0, 1u << 20, 0, SummaryPacked(1, 12 + i, 0, 0, 0), 0).bytes;
            c.dataSize = uint32_t(data.size());
            c.value = i == 1 ? 107 : 0;  // Mira must be renamed before she plays
            std::copy(data.begin(), data.end(), c.data);
            s_account.push_back(c);
        }
        CharSelectSetServices(&kAccount);
        CharInfoSetEntrySource(Entry);
        CharSelectorSetServices(nullptr);  // the real strip: textures from the archive
        UiChModelSetServices(&kCharacters);
        CtlEditSetImeOps(&kQuietIme);
    }
    void TearDown() override {
        CtlEditSetImeOps(nullptr);
        for (auto& [index, picture] : s_pictures)
            HandleCloseIfSet(picture);
        s_pictures.clear();
        for (auto& [model, body] : s_bodies)
            HandleClose(body);
        s_bodies.clear();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        EXPECT_EQ(0u, CharSelectorLiveEntries());
        EXPECT_EQ(0u, UiChModelLiveCount());
        UiChModelSetServices(nullptr);
        CharInfoSetEntrySource(nullptr);
        CharSelectSetServices(nullptr);
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    void Drawn(const char* name) {
        // Glyphs, decoded texts, fades and the cards' flips arrive across
        // the first frames.
        for (int i = 0; i < 40; ++i) {
            TextCacheTick(32);
            ASSERT_NO_FATAL_FAILURE(Draw(name, 0.1f));
        }
    }
    // Pixels near a colour in a box of layout units (y up).
    uint32_t Count(uint32_t colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t tolerance = 24) {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += Near(colour, At(x, y), tolerance);
        return n;
    }
    // Bright pixels (text) in a box.
    uint32_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += Bright(At(x, y)) > 200;
        return n;
    }
    static const CtlEditImeOps kQuietIme;
};

const CtlEditImeOps UiChSelectScreen::kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

}  // namespace

TEST_F(UiChSelectScreen, StripInfoSlotsButtonsAndTheDialogs) {
    std::vector<ConstMission::CMap> maps(3);
    for (uint32_t i = 0; i < 3; ++i) {
        maps[i].backdrop = i;
        maps[i].nameId = 5000 + i;
    }
    ConstTableSwap swap(ConstMissionTable(), maps);
    HFrame scene = FrCreate(parent, 0, 5, Scene, 0, nullptr);
    FrSetRect(scene, {0, 0}, {1024, 768});
    HFrame screen = FrCreate(scene, 0x80, 1, CharSelectProc, 0, nullptr);
    FrSend(screen, kCharSelectSelectName, kNames[1]);
    HFrame selector = FrGetChild(screen, kCharSelectChildSelector);
    ASSERT_TRUE(CharSelectorPortraitsEnabled(selector)) << "the device offers render targets";
    FrAddHandler(FrGetChild(selector, kCharSelectorChildCards), CardsSpy, 0);
    HFrame pictures = FrCreate(parent, 0, 6, Pictures, 0, nullptr);
    FrSetRect(pictures, {0, 0}, {1024, 768});
    ASSERT_NO_FATAL_FAILURE(Drawn("UiChSelectScreen"));

    // Each character's card got its portrait: its region's background (a
    // texture of the archive) round its own column; the blank slot none.
    EXPECT_EQ(0u, s_pictures.count(2)) << "the blank slot keeps the default card";
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(s_pictures.count(i));
        const uint32_t x0 = uint32_t(kPictureX + kPictureStep * float(i)), y0 = uint32_t(kPictureY);
        const uint32_t corner = At(x0 + 6, y0 + 6), middle = At(x0 + 60, y0 + 60);
        EXPECT_TRUE(Near(i == 0 ? 0xD02020 : 0x20C020, corner, 24)) << std::hex << corner;
        EXPECT_TRUE(Near(kCharacterColours[i], middle, 24)) << std::hex << middle;
    }
    FrDestroy(pictures);
    // The info panel of the selected character over its texture, with text.
    EXPECT_GT(Count(0x206040, 700, 768 - 580, 1000, 768 - 400), 4000u);
    EXPECT_GT(Ink(700, 768 - 580, 1000, 768 - 400), 100u);
    // The slot text, Play and the create button (three slots, two
    // characters) carry their texts; the bottom strip is drawn.
    EXPECT_GT(Ink(20, 768 - 424, 320, 768 - 400), 30u);
    EXPECT_TRUE(FrIsShown(FrGetChild(screen, kCharSelectChildPlay)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(screen, kCharSelectChildPlay)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(screen, kCharSelectChildCreate)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(screen, kCharSelectChildDelete)));
    EXPECT_GT(Count(0x008060, 0, 0, 1024, 64), 20000u);

    // Delete: the dialog in front, the screen behind it disabled.
    FrNotifyParent(FrGetChild(screen, kCharSelectChildDelete), kCtlBtnNotifyClicked.code, 0, 0);
    HFrame dialog = FrGetChild(screen, kCharSelectChildDeleteDialog);
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(Drawn("UiChSelectDelete"));
    EXPECT_FALSE(FrIsEnabled(screen));
    Vec2 position = {0, 0}, size = {0, 0};
    FrGetPlacementInfo(dialog, &position, &size, nullptr, nullptr);
    EXPECT_GT(size.x, 100.0f);
    EXPECT_GT(Ink(uint32_t(position.x), uint32_t(position.y), uint32_t(position.x + size.x),
                  uint32_t(position.y + size.y)),
              50u);

    // Rename: playing Mira opens the rename dialog in front instead.
    FrDestroy(dialog);
    FrEnable(screen, 1);
    FrNotifyParent(FrGetChild(screen, kCharSelectChildPlay), kCtlBtnNotifyClicked.code, 0, 0);
    dialog = FrGetChild(screen, kCharSelectChildRenameDialog);
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(Drawn("UiChSelectRename"));
    EXPECT_FALSE(FrIsEnabled(screen));
    FrGetPlacementInfo(dialog, &position, &size, nullptr, nullptr);
    EXPECT_GT(size.x, 100.0f);
    EXPECT_GT(Ink(uint32_t(position.x), uint32_t(position.y), uint32_t(position.x + size.x),
                  uint32_t(position.y + size.y)),
              50u);
    FrDestroy(scene);
}
