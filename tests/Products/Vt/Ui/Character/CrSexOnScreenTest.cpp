#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "CrPages.h"
#include "CrTestSupport.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "GrBound.h"
#include "GrTex2d.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include "Mem.h"
#include "UiCardSelect.h"
#include "UiChModel.h"
#include "UiLooksAllTexts.h"
#include <cmath>
#include <cstring>
#include <map>
#include <string>

// The sex page's two card pictures drawn on Wine's Direct3D, each showing
// its own character rendered into the card's target over the card's
// background; a frame of the test shows the two pictures side by side.
// The characters are model files of the test's own archive: an upright
// box whose texture colour tells the sex and the profession, with the
// link location at its head that the page's camera looks at. Saved as
// "CrSexOnScreen-<name>.png" to be looked at.
namespace {

using namespace CtlTest;
using namespace CrTest;

constexpr uint32_t kHeadLink = 0x8EBF;
constexpr uint32_t kBackgrounds[2] = {164467, 164465};
constexpr uint32_t kBackgroundColours[2] = {0x206020, 0x602060};
// Model and texture file per sex (rows) and profession 1 or 2 (columns).
constexpr uint32_t kFigureFiles[2][2] = {{0x3320, 0x3322}, {0x3324, 0x3326}};
constexpr uint32_t kFigureColours[2][2] = {{0xE02020, 0xE0E020}, {0x2040E0, 0x20E040}};

std::wstring NameOf(uint32_t id) {
    wchar_t name[8] = {};
    FileIdToName(id, name);
    return name;
}

// A box 16 wide, 4 deep and 64 tall standing on the origin (z grows
// downward), its head link 50 up.
std::string FigureFile(uint32_t texture) {
    MdlBytes geometry = MdlBoxGeometry({-8, -2, -64}, {8, 2, 0});
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataLinks;
    MdlBoneTrack bone;
    bone.flags = 1u << 8;
    d.tracks = {bone};
    std::vector<uint8_t> link(24, 0);
    const uint32_t key = kHeadLink;
    const float at[3] = {0, 0, -50};
    memcpy(link.data(), &key, 4);
    memcpy(link.data() + 4, at, 12);
    d.links = {link};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, 36.0f, 64.0f, 0.0f}};
    MdlBytes bytes = MdlRiffContainer(
        {{4000, geometry}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({NameOf(texture)})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// The characters: the composite is a plain counted object, the model the
// file of the word's sex and profession, drawn by the model module itself.
struct Token : CRefObject {};
HHandle NewToken() { return HandleCreate(new Token, "HCrSexToken", 0, nullptr, nullptr); }
uint32_t FigureOf(uint32_t word) {
    const uint32_t sex = CrAppearanceGetField(word, kCrFieldSex) & 1;
    const uint32_t profession = CrAppearanceGetField(word, kCrFieldProfession) == 2 ? 1 : 0;
    return kFigureFiles[sex][profession];
}
const UiChModelServices kFigures = {
    [](uint32_t appearance, Vec3 position, HModel* model) {
        *model = ModelCreate(NameOf(FigureOf(appearance)).c_str(), position, 0, nullptr);
        return NewToken();
    },
    [](HHandle, uint32_t, float*) { return false; },  // every word builds its own model
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](HHandle) {},
    [](HHandle) {},
    [](HHandle, HModel, const uint32_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t*) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> HModel { return nullptr; },
    ModelIsLoaded,
    ModelSetPosition,
    ModelGetScale,
    ModelSetAlpha,
    ModelAddTextureId,
    ModelRemoveTextureId,
    ModelGetLinkKey,
    [](HModel parent, uint32_t key, HModel child) { ModelLinkModel(parent, key, child, 0); },
    ModelUnlinkModel,
    [](HModel model, uint32_t key, Array<Vec3>* positions) { ModelGetLinkLocations(model, key, positions, nullptr); },
    ModelGetSequence,
    [](HModel, uint32_t) { return 1.0f; },
    ModelPlaySequence,
    [](HModel model, Array<HGrModel>* gathered, float step) { ModelUpdateAnimation(model, gathered, step, 0); },
    [](uint32_t, const HGrModel*) { return 0.0f; },
    HandleDuplicate,
    HandleClose,
};

// The pictures of the page's cards, each 256 x 512 as the targets are.
constexpr float kPictureX[2] = {100, 600}, kPictureY = 128;
HFrame s_page = 0;
uintptr_t Pictures(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code && s_page)
        for (uint32_t card = 0; card < 2; ++card)
            if (HHandle face = CrSexCardFace(s_page, card))
                FrAddModel(m->frame, {kPictureX[card], kPictureY, kPictureX[card] + 256, kPictureY + 512}, face,
                           {1, 1}, {0, 0}, 1, nullptr);
    return FrDefProc(m, w, l);
}

class CrSexOnScreen : public CtlScreenOn<UiTest::UiLooksAllTexts> {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> held;  // textures loaded before the models ask, so that they draw at once
    std::unique_ptr<Seams> seams;
    CCrContext* context = nullptr;
    HFrame page = 0;
    HFrame pictures = 0;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"CrSexOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        std::vector<uint32_t> textures;
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t p = 0; p < 2; ++p) {
                const uint32_t file = kFigureFiles[sex][p], colour = kFigureColours[sex][p];
                ArchiveStreamPut(file, 0, "shipped");
                ArchiveStreamPut(file, 2, FigureFile(file + 1));
                ArchiveStreamPut(file + 1, 0, DdsSolidBlocksDxt1(8, 8, [colour](uint32_t, uint32_t) { return colour; }));
                textures.push_back(file + 1);
            }
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t colour = kBackgroundColours[i];
            ArchiveStreamPut(kBackgrounds[i], 0,
                             DdsSolidBlocksDxt1(64, 128, [colour](uint32_t, uint32_t) { return colour; }));
            textures.push_back(kBackgrounds[i]);
        }
        CtlScreenOn::SetUp();
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        for (uint32_t id : textures) {
            HHandle texture = GrTextureLoad(NameOf(id).c_str(), 0);
            ASSERT_TRUE(texture);
            GrTextureMakeReady(texture);
            held.push_back(texture);
        }
        seams = std::make_unique<Seams>(kStartBelowHalf);
        UiChModelSetServices(&kFigures);
        context = CrContextCreate(0);
        CrContextStartRoleplaying(context);
        CrContextSetChapter(context, 3);
        CrContextOnProfession(context, 1);
    }
    void TearDown() override {
        if (pictures)
            FrDestroy(pictures);
        s_page = 0;
        if (page)
            FrDestroy(page);
        if (context)
            CrContextDestroy(context);
        seams.reset();
        for (HHandle h : held)
            HandleClose(h);
        held.clear();
        ModelCacheFlush();
        MdlTexFreeDefaults();
        CtlScreenOn::TearDown();
        EXPECT_EQ(0u, UiChModelLiveCount());
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Open() {
        page = FrCreate(parent, 0, 8, CrSexProc, uintptr_t(context), nullptr);
        FrSetRect(page, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        ASSERT_TRUE(CrSexCardFace(page, 0)) << "the device offers render targets";
        s_page = page;
        pictures = FrCreate(parent, 0, 9, Pictures, 0, nullptr);
        FrSetRect(pictures, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
    }
    // Draws until the models have loaded and the strip has flipped in.
    void Show(const char* name) {
        for (int i = 0; i < 6; ++i)
            Draw(name, 0.25f);
    }
    // Pixels of the page whose colour is the figure's: the lit box keeps
    // its hue, so its strongest channels are compared, not its exact value.
    uint32_t Count(uint32_t colour, uint32_t x0, uint32_t x1) const {
        uint32_t n = 0;
        for (uint32_t y = 0; y < kScreenHeight; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += SameHue(colour, At(x, y));
        return n;
    }
    static bool SameHue(uint32_t want, uint32_t got) {
        if (Bright(got) < 60)
            return false;
        for (uint32_t shift : {0u, 8u, 16u}) {
            const bool strong = (want >> shift & 0xFF) > 0x80;
            const uint32_t channel = got >> shift & 0xFF;
            if (strong != (channel * 2 > Bright(got)))
                return false;
        }
        return true;
    }
    // The columns of a card's picture.
    uint32_t Half(uint32_t card) const { return uint32_t(kPictureX[card]); }
};

// The first card shows the character of sex 0, the second that of sex 1,
// each in the look and outfit of the current profession; each over its
// card's background.
TEST_F(CrSexOnScreen, EachCardShowsItsOwnSexOverItsBackground) {
    Open();
    Show("CrSexOnScreen-Profession1");
    for (uint32_t card = 0; card < 2; ++card) {
        SCOPED_TRACE(card);
        const uint32_t x0 = Half(card), x1 = x0 + 256;
        EXPECT_GT(Count(kFigureColours[card][0], x0, x1), 200u) << "the card's own character";
        EXPECT_EQ(0u, Count(kFigureColours[1 - card][0], x0, x1)) << "not the other's";
        uint32_t background = 0;
        for (uint32_t y = 0; y < kScreenHeight; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                background += Near(kBackgroundColours[card], At(x, y), 24);
        EXPECT_GT(background, 200u) << "the card's background behind it";
    }
}

// The server sets profession 2: both figures change to its look, each
// keeping its own sex.
TEST_F(CrSexOnScreen, TheFiguresFollowAProfessionChange) {
    Open();
    Show("CrSexOnScreen-Profession1");
    CrContextOnProfession(context, 2);
    Show("CrSexOnScreen-Profession2");
    for (uint32_t card = 0; card < 2; ++card) {
        SCOPED_TRACE(card);
        const uint32_t x0 = Half(card), x1 = x0 + 256;
        EXPECT_GT(Count(kFigureColours[card][1], x0, x1), 200u);
        EXPECT_EQ(0u, Count(kFigureColours[card][0], x0, x1)) << "the old look is gone";
    }
}

// The faces each card is handed after the page was made.
std::vector<std::pair<uint32_t, HHandle>> s_handed;
uintptr_t StripSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiCardSetMaterial.code && w) {
        const auto* r = reinterpret_cast<const UiCardMaterialRecord*>(w);
        s_handed.push_back({r->index, r->material});
    }
    return FrDefProc(m, w, l);
}

// A reset device lost what the targets held: the page makes new targets,
// hands each card its new face, and draws the figures into them again.
TEST_F(CrSexOnScreen, AResetDeviceGetsNewTargetsForBothCards) {
    Open();
    Show("CrSexOnScreen-Profession1");
    s_handed.clear();
    FrAddHandler(FrGetChild(page, kCrPageStrip), StripSpy, 0);
    GrDeviceResetBackEnd(device);
    Show("CrSexOnScreen-Reset");
    FrClearContent(pictures);  // the test's frame shows the faces the cards have now
    Show("CrSexOnScreen-Reset");
    ASSERT_EQ(2u, s_handed.size());
    for (uint32_t card = 0; card < 2; ++card) {
        SCOPED_TRACE(card);
        EXPECT_EQ(card, s_handed[card].first);
        EXPECT_EQ(CrSexCardFace(page, card), s_handed[card].second);
        EXPECT_GT(Count(kFigureColours[card][0], Half(card), Half(card) + 256), 200u);
    }
}

}  // namespace
