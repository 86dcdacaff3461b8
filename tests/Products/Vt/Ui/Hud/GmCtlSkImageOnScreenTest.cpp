#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Prop.h"
#include "Random.h"
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Skill pictures drawn on Wine's Direct3D over fixture art of distinct
// colours, saved as "GmCtlSkImageOnScreen.png" to be looked at, with checks
// of the colours that must show where each overlay lies.
namespace {

using namespace CtlTest;

constexpr uint32_t kIconBase = 0x50000;
constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kIconColours[6] = {0, 0xFF2060E0u, 0xFF20C040u, 0xFFE0C020u, 0xFF20C0C0u, 0xFFC020C0u};
constexpr uint32_t kEmptyColour = 0xFF606060u, kFrameColour = 0xFFFFFFFFu;
constexpr uint32_t kAdrenalineColour = 0xFFF02020u, kPlaceholderColour = 0xFFFF80FFu, kKeyColour = 0xFFFFFF00u;
constexpr uint32_t kAdrenalineEmpty = 0xFF202080u;
constexpr uint32_t kUnusableColour = 0xFFFFFFFFu;

std::set<uint32_t> s_present;

using PixelOf = std::function<uint32_t(uint32_t x, uint32_t y)>;

std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

GmCtlSkImageServices Double() {
    GmCtlSkImageServices d = GmCtlSkImageRealServices();
    d.controlledAgent = [] { return 0u; };
    d.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
    d.fileExists = [](uint32_t file) { return s_present.count(file) != 0; };
    d.deviceSetting19 = [] { return 0x8000u; };
    return d;
}

class GmCtlSkImageOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::map<uint32_t, std::string> textures;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    RandomMwc random = {};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GmCtlSkImageOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        RandomMwcSeed(&random, 5, 6);
        PropSet(kPropSlotRandom, &random);
        for (auto& [id, bytes] : textures)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        *GmCtlSkImageGetServices() = Double();
        std::vector<ConstSkill::CSkill> rows(6);
        for (uint32_t i = 1; i < 6; ++i)
            rows[i].type = 4;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        s_present.clear();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        PropSet(kPropSlotRandom, nullptr);
        CtlScreen::TearDown();
        skills.reset();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(uint32_t id, uint32_t w, uint32_t h, const PixelOf& f) {
        std::vector<uint32_t> pixels(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                pixels[y * w + x] = f(x, y);
        textures[id] = DdsArgb8888(w, h, pixels.data());
        ArchiveStreamPut(id, 0, textures[id]);
    }
    static PixelOf Solid(uint32_t colour) {
        return [=](uint32_t, uint32_t) { return colour; };
    }
    void PutTextures() {
        for (uint32_t s = 1; s <= 4; ++s)
            Put(kIconBase + s, 64, 64, Solid(kIconColours[s]));
        Put(0x40D57, 64, 64, Solid(kEmptyColour));
        // Every atlas cell a thin white frame, clear inside.
        Put(0x40D54, 256, 256, [](uint32_t x, uint32_t y) {
            uint32_t cx = x % 56, cy = y % 56;
            return cx < 2 || cy < 2 || cx >= 54 || cy >= 54 ? kFrameColour : kClear;
        });
        // The sweep's frames: red with a dark first row, which the empty
        // part of the sweep stretches.
        Put(0x2319C, 256, 256, [](uint32_t, uint32_t y) { return y % 64 == 0 ? kAdrenalineEmpty : kAdrenalineColour; });
        Put(0x3EC94, 64, 64, Solid(kPlaceholderColour));
        Put(0x1DF3D, 64, 64, Solid(kUnusableColour));
        // Key labels: each cell a yellow square.
        Put(0x22EB8, 128, 128, [](uint32_t x, uint32_t y) {
            return (x % 24) >= 4 && (x % 24) < 20 && (y % 24) >= 4 && (y % 24) < 20 ? kKeyColour : kClear;
        });
    }
    HFrame Picture(float x, uint32_t skill) {
        HFrame f = FrCreate(parent, 0x1000, 0, GmCtlSkImageProc, 0, nullptr);
        FrSetRect(f, {x, 400}, {64, 64});
        if (skill)
            FrSend(f, kGmSkImageSetSkill, skill);
        return f;
    }
    // The mean of one channel (shift 16 red, 8 green, 0 blue) over a rect.
    uint32_t Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int shift) const {
        uint32_t sum = 0, n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x, ++n)
                sum += At(x, y) >> shift & 0xff;
        return n ? sum / n : 0;
    }
};

TEST_F(GmCtlSkImageOnScreen, SlotsWithTheirOverlays) {
    for (uint32_t s = 1; s <= 4; ++s)
        s_present.insert(kIconBase + s);
    // Empty; key label 1; recharging; adrenaline half full; unusable; icon
    // missing.
    Picture(20, 0);
    HFrame keyed = Picture(120, 1);
    FrSend(keyed, kGmSkImageKey, 49);
    HFrame recharging = Picture(220, 2);
    const float recharge[2] = {4, 8};
    FrSend(recharging, kGmSkImageRecharge, recharge);
    HFrame charging = Picture(320, 3);
    const uint32_t charge[2] = {50, 100};
    FrSend(charging, kGmSkImageAdrenaline, charge);
    HFrame unusable = Picture(420, 4);
    FrSend(unusable, kGmSkImageUnusable, 1);
    HFrame missing = Picture(520, 5);
    Draw("GmCtlSkImageOnScreen");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    Draw("GmCtlSkImageOnScreen");
    ASSERT_TRUE(FrGetChild(missing, kGmSkChildLoading));

    // Inside the frame's border, away from the overlays' corners.
    auto inner = [&](uint32_t x0, int shift) { return Mean(x0 + 24, 420, x0 + 40, 436, shift); };
    EXPECT_GT(inner(20, 16) + 20, inner(20, 0)) << "the empty slot is grey, not blue";
    EXPECT_GT(inner(120, 0), inner(120, 16) + 60) << "skill 1's icon is blue";
    // The key label sits in the top right corner: yellow there.
    EXPECT_GT(Mean(120 + 44, 444, 120 + 60, 460, 16), 150u);
    EXPECT_GT(Mean(120 + 44, 444, 120 + 60, 460, 8), 150u);
    // Half the recharge gone: one half of the icon darker than the other.
    const uint32_t left = Mean(220 + 8, 410, 220 + 28, 454, 8), right = Mean(220 + 36, 410, 220 + 56, 454, 8);
    EXPECT_GT(std::max(left, right), std::min(left, right) + 30) << left << " " << right;
    // Adrenaline half full: red below the middle, the icon's yellow kept above
    // it only where the sweep is empty.
    EXPECT_GT(Mean(320 + 16, 408, 320 + 48, 424, 16), Mean(320 + 16, 408, 320 + 48, 424, 8) + 60);
    // The unusable cover veils the icon in white: brighter than the same icon
    // kind bare.
    EXPECT_GT(Mean(420 + 16, 416, 420 + 48, 448, 16), 120u);
    // The placeholder over the missing icon: pink.
    EXPECT_GT(Mean(520 + 16, 416, 520 + 48, 448, 16), 180u);
    EXPECT_GT(Mean(520 + 16, 416, 520 + 48, 448, 0), 180u);
}

}  // namespace

namespace {
using namespace CtlTest;

// The idle glow is blended as "twice the product" with the picture under
// it: its art is neutral where it is mid-grey and lightens where it is
// brighter, so a glow ring around a grey middle leaves the icon's middle as
// it is.
TEST_F(GmCtlSkImageOnScreen, IdleGlowLightensOnlyWhereItsArtIsBrighterThanGrey) {
    Put(0x231A0, 64, 64, [](uint32_t x, uint32_t y) {
        const bool ring = x < 10 || y < 10 || x >= 54 || y >= 54;
        return ring ? 0xFFFFFFFFu : 0xFF808080u;
    });
    ArchiveStreamPut(0x231A0, 0, textures[0x231A0]);
    s_present.insert(kIconBase + 1);
    Picture(120, 1);
    HFrame glowing = Picture(220, 1);
    FrSend(glowing, kGmSkImageIdle, 1);
    Draw("GmCtlSkImageIdleGlow");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    Draw("GmCtlSkImageIdleGlow");
    ASSERT_TRUE(FrGetChild(glowing, kGmSkChildIdle));
    for (int shift : {16, 8, 0}) {
        SCOPED_TRACE(shift);
        const uint32_t bare = Mean(120 + 24, 424, 120 + 40, 440, shift);
        const uint32_t under = Mean(220 + 24, 424, 220 + 40, 440, shift);
        EXPECT_NEAR(double(bare), double(under), 8.0) << "the grey middle leaves the icon as it is";
    }
    EXPECT_GT(Mean(220 + 4, 404, 220 + 8, 460, 16), Mean(120 + 4, 404, 120 + 8, 460, 16) + 20)
        << "the white ring lightens";
}

}  // namespace
