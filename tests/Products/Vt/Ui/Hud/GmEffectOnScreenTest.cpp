#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ChCli.h"
#include "ChCliBuff.h"
#include "ChCliMorale.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GmEffect.h"
#include "GmHelpGuide.h"
#include "GrTex.h"
#include "Mem.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "Prop.h"
#include "Random.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiIcon.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Two effect monitors of one agent, in the top-left and the bottom-right
// quarter of the screen, drawn on Wine's Direct3D over fixture art and
// saved as "GmEffectOnScreen.png" and "GmEffectOnScreen-pop.png" to be
// looked at; the checks find each icon's colour in the cell it must take.
namespace {

using namespace CtlTest;

constexpr uint32_t kIconBase = 0x50000, kAgent = 12;
constexpr uint32_t kStringFile = 7135;
constexpr uint32_t kMoraleUp = 32745, kMoraleDown = 32746;
constexpr float kCell = 52;
// Skill colours: 1 and 3 of type 8, 2 and 4 of type 3, 5 of type 4.
constexpr uint32_t kColours[6] = {0, 0xFF2040F0u, 0xFFF0D020u, 0xFF20E0E0u, 0xFFF020F0u, 0xFFF08020u};
constexpr uint32_t kMoraleColour = 0xFF30F030u;

std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

class GmEffectOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::map<uint32_t, std::string> textures;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    ChCliContext* character = nullptr;
    RandomMwc random = {};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GmEffectOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        FrTextDefineStyle(8, 0, 0, 0xfff0f0f0u, L"Body");
        PrResetForTest();
        PrStoreGet()->loaded = 1;  // no flag preference set
        TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}, {8, L"%str1%"}});
        RandomMwcSeed(&random, 11, 12);
        PropSet(kPropSlotRandom, &random);
        for (auto& [id, bytes] : textures)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u, 18u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        std::vector<ConstSkill::CSkill> rows(6);
        const uint32_t types[6] = {0, 8, 3, 8, 3, 4};
        for (uint32_t i = 0; i < 6; ++i)
            rows[i].id = i, rows[i].type = types[i];
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        GmCtlSkImageServices image = GmCtlSkImageRealServices();
        image.controlledAgent = [] { return 0u; };
        image.selectedOrHover = [] { return 0u; };
        image.hasView = [](uint32_t) { return 0u; };
        image.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
        image.fileExists = [](uint32_t) { return true; };
        image.deviceSetting19 = [] { return 0x8000u; };
        *GmCtlSkImageGetServices() = image;
        character = ChCliContextCreate();
        PropSet(kPropSlotCharacter, character);
        GmHelpGuideCreateHistory();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        GmHelpGuideDestroyHistory();
        PropSet(kPropSlotCharacter, nullptr);
        ChCliContextDestroy(character);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        PropSet(kPropSlotRandom, nullptr);
        UiIconExit();
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        skills.reset();
        PrResetForTest();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(uint32_t id, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
        std::vector<uint32_t> pixels(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                pixels[y * w + x] = f(x, y);
        textures[id] = DdsArgb8888(w, h, pixels.data());
        ArchiveStreamPut(id, 0, textures[id]);
    }
    void PutTextures() {
        for (uint32_t s = 1; s <= 5; ++s) {
            const uint32_t colour = kColours[s];
            Put(kIconBase + s, 64, 64, [=](uint32_t, uint32_t) { return colour; });
        }
        Put(0x40D57, 64, 64, [](uint32_t, uint32_t) { return 0xFF606060u; });
        Put(0x40D54, 256, 256, [](uint32_t x, uint32_t y) {
            uint32_t cx = x % 56, cy = y % 56;
            return cx < 2 || cy < 2 || cx >= 54 || cy >= 54 ? 0xFFFFFFFFu : 0u;
        });
        Put(kMoraleUp, 64, 64, [](uint32_t, uint32_t) { return kMoraleColour; });
        Put(kMoraleDown, 64, 64, [](uint32_t, uint32_t) { return 0xFFF03030u; });
    }
    // The mean of one channel over a rect of the screen.
    uint32_t Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int shift) const {
        uint32_t sum = 0, n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x, ++n)
                sum += At(x, y) >> shift & 0xff;
        return n ? sum / n : 0;
    }
    // The middle of the cell whose lower-left corner is (x, y): its colour
    // near the icon's, each channel within a tolerance.
    bool CellShows(float x, float y, uint32_t colour, uint32_t tolerance = 40) const {
        const uint32_t x0 = uint32_t(x + 18), y0 = uint32_t(y + 18), x1 = uint32_t(x + 34), y1 = uint32_t(y + 34);
        for (int shift : {16, 8, 0}) {
            const int want = int(colour >> shift & 0xff), got = int(Mean(x0, y0, x1, y1, shift));
            if (std::abs(want - got) > int(tolerance))
                return false;
        }
        return true;
    }
    static void Step(float seconds) {
        const FrTimeStepRecord record = {seconds, seconds, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&record), 0);
    }
};

TEST_F(GmEffectOnScreen, IconsGrowFromEachCornerInKindOrder) {
    HFrame topLeft = FrCreate(parent, 0, 1, GmEffectProc, 0, nullptr);
    FrSetRect(topLeft, {20, 560}, {260, 130});
    HFrame bottomRight = FrCreate(parent, 0, 2, GmEffectProc, 0, nullptr);
    FrSetRect(bottomRight, {740, 40}, {260, 130});
    FrLayoutAll();
    for (HFrame m : {topLeft, bottomRight})
        FrSend(m, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 2, 0, 1);
    BuffTargetAdd(kAgent, 5, 1, 0, 2);
    BuffTargetAdd(kAgent, 5, 3, 0, 3);
    BuffTargetAdd(kAgent, 5, 4, 0, 4);
    MoraleSet(kAgent, 110);
    const uint32_t renewal[3] = {4, 0, 1};  // skill 4 runs out after 1 s
    FrBroadcast(kBuffEventTargetExtended.code, uintptr_t(renewal), 0);
    for (int i = 0; i < 30; ++i) {
        Step(0.1f);
        TextCacheTick(32);
    }
    Draw("GmEffectOnScreen");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    Draw("GmEffectOnScreen");

    // Morale, the two type-8 skills in their order of arrival, then type 3.
    const uint32_t order[5] = {kMoraleColour, kColours[1], kColours[3], kColours[2], kColours[4]};
    for (uint32_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        // Top-left: from the monitor's top-left cell to the right.
        EXPECT_TRUE(CellShows(20 + kCell * float(n), 560 + 130 - kCell, order[n])) << "top-left " << n;
        // Bottom-right: from its bottom-right cell to the left.
        EXPECT_TRUE(CellShows(740 + 260 - kCell * float(n + 1), 40, order[n])) << "bottom-right " << n;
    }
    // The expired skill 4 stays, its picture at a quarter's opacity over
    // what lies behind it.
    const uint32_t behind = At(500, 400);
    uint32_t faded = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const uint32_t c = (kColours[4] >> shift & 0xff) * 64 + (behind >> shift & 0xff) * 191;
        faded |= (c / 255) << shift;
    }
    EXPECT_TRUE(CellShows(740 + 260 - kCell * 5, 40, faded, 24)) << std::hex << faded;
    EXPECT_FALSE(CellShows(740 + 260 - kCell * 5, 40, kColours[4]));
    for (HFrame m : {topLeft, bottomRight}) {
        HFrame expired = FrGetChild(m, int32_t(kGmEffectChildSkillFirst + 4));
        ASSERT_NE(0u, expired);
        EXPECT_FLOAT_EQ(0.25f, FrGetEffectiveAlpha(FrGetChild(expired, 0)));
    }
    // The morale cell carries its "+10%": white ink on the green.
    uint32_t white = 0;
    for (uint32_t yy = 638; yy < 690; ++yy)
        for (uint32_t xx = 20; xx < 72; ++xx)
            white += Red(At(xx, yy)) > 200 && Blue(At(xx, yy)) > 200;
    EXPECT_GT(white, 10u);

    // Mid-pop (0.35 s in) a new icon is drawn larger than its cell.
    BuffTargetAdd(kAgent, 5, 5, 0, 5);
    Step(0.35f);
    Draw("GmEffectOnScreen-pop");
    // Skill 5 (type 4) sorts in after the type-8 skills: the fourth cell of
    // the top-left monitor; its colour reaches past the cell's top edge.
    const uint32_t orange = kColours[5];
    uint32_t outside = 0;
    for (uint32_t yy = 690; yy < 760; ++yy)
        for (uint32_t xx = 20 + 3 * 52; xx < 20 + 4 * 52; ++xx)
            outside += Near(orange & 0xFFFFFF, At(xx, yy), 40);
    EXPECT_GT(outside, 100u);
}

}  // namespace
