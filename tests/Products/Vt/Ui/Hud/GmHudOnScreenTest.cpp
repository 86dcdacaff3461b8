/*
 * Draws the HUD's skill bar, health and energy bars and level-progress frame over test textures,
 * then checks sampled screen pixels. SetUp opens a per-process archive and writes DDS textures
 * into it. It then starts the screen and a string file, seeds the random prop and preloads every
 * texture. Last, it swaps in a skill table and points the skill-image services at doubles. The
 * test replaces the skill-bar, agent-status and progress services, remaps keys, builds the frames
 * and draws twice, reading pixels after the second draw. TearDown undoes this in roughly reverse
 * order: frames, texture handles, prop, text cache, services, archive.
 */
#include "PrApi.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrBroadcast.h"
#include "GmAgentStatus.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GmMissionProgress.h"
#include "GmSkBar.h"
#include "GmSkBarLocal.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Mem.h"
#include "Prop.h"
#include "Random.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The HUD's skill bar, health and energy bars and experience bar drawn on
// Wine's Direct3D over fixture art, saved as "GmHudOnScreen.png" to be
// looked at, with checks of what must be where.
namespace {

using namespace CtlTest;

// kIconBase + skill is the archive id that skillIconFile hands out, so skill 7's icon is 0x50007;
// kOwn is the agent the doubles report as controlled and as owning the bar's skills.
constexpr uint32_t kIconBase = 0x50000, kOwn = 7;
// Colours are ARGB, so kKeyColour has full red and green and no blue, which the key-label check
// reads as yellow.
constexpr uint32_t kClear = 0, kKeyColour = 0xFFFFFF00u;
constexpr uint32_t kStringFile = 7105;

// GrTextureLoad takes names, so each archive id is turned into its name through a zeroed
// four-character buffer.
std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// Encodes string 1, which StartStrings defines as "%str1%", with the literal as its argument, so
// the shown text is the literal itself.
const uint16_t* Text(const wchar_t* text) { return TextEncodeStringArgs(1, 7, text, 0); }

class GmHudOnScreen : public CtlScreen {
protected:
    // The process id in the folder name keeps parallel runs from sharing one archive.
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    // Maps each archive id to its DDS bytes; SetUp walks it to know which ids to preload.
    std::map<uint32_t, std::string> textures;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    // Its address goes into kPropSlotRandom, so it must outlive the prop until TearDown clears it.
    RandomMwc random = {};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GmHudOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // A stale archive from an earlier run is removed before one is opened for writing.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        // ArchiveStreamPut and texture loads name no archive, so this archive must be the default
        // before PutTextures runs.
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        StartStrings();
        // A fixed seed keeps the random sequence the same from run to run.
        RandomMwcSeed(&random, 11, 12);
        PropSet(kPropSlotRandom, &random);
        // Each of the 22 textures is loaded at three flag values and made ready, so 66 handles
        // stay open until TearDown.
        for (auto& [id, bytes] : textures)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        // Row 0 keeps its defaults; skills 1 to 8, the ones getSlot hands out, get type 4 and a
        // recharge of 20, against which slot 2's 10000 left shows as half done.
        std::vector<ConstSkill::CSkill> rows(9);
        for (uint32_t i = 1; i < 9; ++i) {
            rows[i].type = 4;
            rows[i].recharge = 20;
        }
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        // Starts from the real services and overrides only what the drawing asks for.
        GmCtlSkImageServices image = GmCtlSkImageRealServices();
        image.controlledAgent = [] { return kOwn; };
        image.selectedOrHover = [] { return 0u; };
        image.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
        image.fileExists = [](uint32_t) { return true; };
        image.deviceSetting19 = [] { return 0x8000u; };
        *GmCtlSkImageGetServices() = image;
    }
    void TearDown() override {
        // Frames are destroyed before the texture handles they may draw with are closed.
        FrDestroyChildren(parent);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        PropSet(kPropSlotRandom, nullptr);
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        skills.reset();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        *GmSkBarGetServices() = GmSkBarRealServices();
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        *GmProgressGetServices() = GmProgressRealServices();
        // The archive is null if SetUp's assertion stopped it, so it is closed only when open.
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Fills a w by h image row-major from f(x, y), so pixel (3, 2) of a 16-wide image is index 35.
    // The DDS bytes are stored in the map and in the archive under the same id, replacing any
    // earlier entry.
    void Put(uint32_t id, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
        std::vector<uint32_t> pixels(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                pixels[y * w + x] = f(x, y);
        textures[id] = DdsArgb8888(w, h, pixels.data());
        ArchiveStreamPut(id, 0, textures[id]);
    }
    void PutTextures() {
        for (uint32_t s = 1; s <= 8; ++s) {
            // Red grows and blue shrinks with the skill, so each icon differs: skill 7 gives red
            // 0xE0, green 0x60 and blue 0xF0 - 0xA8 = 0x48, the orange-red checked later.
            const uint32_t colour = 0xFF000000u | (0x20 * s) << 16 | 0x60 << 8 | (0xF0 - 0x18 * s);
            Put(kIconBase + s, 64, 64, [=](uint32_t, uint32_t) { return colour; });
        }
        Put(0x40D57, 64, 64, [](uint32_t, uint32_t) { return 0xFF606060u; });
        // A 256-pixel grid of 56-pixel cells, with white lines two pixels wide on each cell edge
        // and clear insides.
        Put(0x40D54, 256, 256, [](uint32_t x, uint32_t y) {
            uint32_t cx = x % 56, cy = y % 56;
            return cx < 2 || cy < 2 || cx >= 54 || cy >= 54 ? 0xFFFFFFFFu : kClear;
        });
        // 16-pixel squares of the key colour on a 24-pixel pitch, inset by 4, with clear gaps
        // between.
        Put(0x22EB8, 128, 128, [](uint32_t x, uint32_t y) {
            return (x % 24) >= 4 && (x % 24) < 20 && (y % 24) >= 4 && (y % 24) < 20 ? kKeyColour : kClear;
        });
        // The meter rows: red, orange, yellow, green, cyan, blue (kind 5: health), ...
        const uint32_t meters[10] = {0xFFE03030u, 0xFFE08030u, 0xFFE0E030u, 0xFF3060F0u, 0xFF30E0C0u,
                                     0xFFE03030u, 0xFF6060F0u, 0xFFFFFFFFu, 0xFFC040E0u, 0xFFE040A0u};
        for (uint32_t row = 0; row < 10; ++row) {
            const uint32_t colour = meters[row];
            // Rows 0 to 8 go to ids 205426 to 205434 and row 9 to 205436, skipping 205435. Each is
            // a 16-pixel tile: colour in columns 0 to 3, white in 4 and 5, dark grey after.
            Put(row < 9 ? 205426 + row : 205436, 16, 16,
                [=](uint32_t x, uint32_t) { return x < 4 ? colour : x <= 5 ? 0xFFFFFFFFu : 0xFF303030u; });
        }
        // A 32-pixel frame with a 4-pixel grey border and a clear inside.
        Put(205437, 32, 32, [](uint32_t x, uint32_t y) { return x < 4 || y < 4 || x >= 28 || y >= 28 ? 0xFFA0A0A0u : kClear; });
    }
    // Strings: 1 "%str1%", 4 the number.
    void StartStrings() { TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}, {4, L"%num1%"}}); }
    // Averages one 8-bit channel, shift 16 for red and 8 for green, over the half-open rectangle
    // [x0, x1) by [y0, y1); an empty rectangle gives 0 instead of dividing by zero.
    uint32_t Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int shift) const {
        uint32_t sum = 0, n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x, ++n)
                sum += At(x, y) >> shift & 0xff;
        return n ? sum / n : 0;
    }
};

// Shared by the progress doubles' prefFlag and setPrefFlag, which capture nothing.
uint32_t s_flag49;

TEST_F(GmHudOnScreen, SkillBarStatusBarsAndExperience) {
    GmSkBarServices bar = GmSkBarRealServices();
    bar.tipSkill = nullptr;  // the skill tooltip is tested on its own
    // The own agent holds skill slot + 1 in each slot, skills 1 to 8; any other agent holds none.
    bar.getSlot = [](uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
        *skill = agent == kOwn ? slot + 1 : 0;
        *copy = 0;
    };
    // An outpost: no skill is in use, so no slot wears the usable glow,
    // whose list options draw it opaque over the icon here.
    bar.missionMap = [] { return 0u; };
    bar.controlledAgent = [] { return kOwn; };
    bar.isHero = [](uint32_t) { return 0u; };
    // One lambda serves all four services, each reporting 0.
    bar.adrenaline = bar.slotBit = bar.pending = bar.activating = [](uint32_t, uint32_t) { return 0u; };
    // Only slot 2 has recharge left.
    bar.rechargeLeft = [](uint32_t, uint32_t slot) { return slot == 2 ? 10000u : 0u; };
    bar.usableHere = [](uint32_t) { return 1u; };
    bar.prefFlag = [](uint32_t) { return 0u; };
    *GmSkBarGetServices() = bar;

    GmAgentStatusServices status = GmAgentStatusRealServices();
    status.isCharacter = [](uint32_t agent) { return agent == kOwn; };
    status.hasView = [](uint32_t) { return true; };
    status.health = [](uint32_t, GmStatusBarRecord* out) { *out = {0.75f, 480, 2.0f, 1.0f, 0}; };
    status.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {0.5f, 40, 0.33f, 1.0f, 0}; };
    status.selected = [] { return 0u; };
    status.missionMap = [] { return 1u; };
    *GmAgentStatusGetServices() = status;

    GmProgressServices progress = GmProgressRealServices();
    progress.experience = [] { return 10000u; };
    progress.level = [] { return 5u; };
    progress.prefFlag = [](uint32_t) { return s_flag49; };
    // Stores the flag and broadcasts the change, as a real preference change would.
    progress.setPrefFlag = [](uint32_t index, uint32_t value) {
        s_flag49 = value;
        PrChange change = {index, value};
        FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
    };
    progress.levelText = [](uint32_t) { return Text(L"Level 5"); };
    progress.buttonCaption = [] { return Text(L"Level up"); };
    *GmProgressGetServices() = progress;

    uint32_t map[kFrKeyMapCount] = {};
    for (uint32_t k = 0; k < kFrKeyMapCount; ++k)
        map[k] = k;
    // The key map is the identity except entries 49 to 56, which go to 164 to 171, one per skill
    // slot.
    for (uint32_t slot = 0; slot < 8; ++slot)
        map[49 + slot] = 164 + slot;
    FrSetKeyMap(kFrKeyMapCount, map);

    // 512 wide by 64 high gives eight 64-pixel slots, slot i starting at x = 200 + 64 i.
    HFrame skillBar = FrCreate(parent, 0x4000, 1, GmSkBarProc, 0, nullptr);
    FrSetRect(skillBar, {200, 100}, {512, 64});
    FrSend(skillBar, kGmSkBarSetAgent, kOwn);
    const uint32_t agent = kOwn;
    // The agent id goes to each status frame by address as its create data.
    HFrame health = FrCreate(parent, 0xA2000, 2, GmAgentStatusProc, uintptr_t(&agent), nullptr);
    FrSetRect(health, {200, 200}, {512, 24});
    HFrame energy = FrCreate(parent, 0x92000, 3, GmAgentStatusProc, uintptr_t(&agent), nullptr);
    FrSetRect(energy, {200, 240}, {512, 24});
    HFrame level = FrCreate(parent, 0, 4, GmLevelProgressProc, 0, nullptr);
    FrSetRect(level, {200, 20}, {512, 12});
    FrBroadcast(kChCliEventStat.code, 9, 0);  // the level went up: the button comes
    TextCacheTick(32);
    Draw("GmHudOnScreen");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    // The first draw runs before the preloaded textures are made ready again; the checks below
    // read this second draw.
    Draw("GmHudOnScreen");
    ASSERT_TRUE(FrGetChild(level, kGmLevelButton));

    // Key label "1" in slot 0's top right: yellow.
    EXPECT_GT(Mean(200 + 44, 100 + 44, 200 + 60, 100 + 60, 16), 150u);
    EXPECT_GT(Mean(200 + 44, 100 + 44, 200 + 60, 100 + 60, 8), 150u);
    // Every slot shows its icon: slot 6 (skill 7) is orange-red.
    EXPECT_GT(Mean(200 + 6 * 64 + 20, 120, 200 + 6 * 64 + 40, 140, 16), 150u);
    // Slot 2 recharging (10 of 20 s): one half shaded.
    const uint32_t left = Mean(200 + 128 + 6, 108, 200 + 128 + 28, 150, 8),
                   right = Mean(200 + 128 + 36, 108, 200 + 128 + 58, 150, 8);
    EXPECT_GT(std::max(left, right), std::min(left, right) + 20) << left << " " << right;
    // The bars show colour where they are filled.
    EXPECT_GT(Ink(200, 200, 712, 224, 60), 500u) << "health";
    EXPECT_GT(Ink(200, 240, 712, 264, 60), 500u) << "energy";
    // Restores the identity key map; the array is static so the pointer handed over stays valid.
    FrSetKeyMap(kFrKeyMapCount, [] {
        static uint32_t identity[kFrKeyMapCount];
        for (uint32_t k = 0; k < kFrKeyMapCount; ++k)
            identity[k] = k;
        return identity;
    }());
}

}  // namespace
