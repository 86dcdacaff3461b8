/*
 * Draws a hero's agent commander outside an instance and checks pixels on the rendered screen.
 * SetUp builds fixture textures in a scratch archive, swaps in a small skill table, and overrides
 * the services of the skill image, skill bar, status bars, hero slots, name labels and commander
 * so they answer only for one hero and its agent. It also borrows four prop slots from a full
 * interactive context. TearDown undoes these steps roughly in reverse and destroys that context
 * last.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "UiTestNames.h"
#include "ChCli.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "GmAgentStatus.h"
#include "GmCtlSkImageLocal.h"
#include "GmSkBarLocal.h"
#include "Random.h"
#include "ExeTime.h"
#include "FrNonclient.h"
#include "GmAgentCommander.h"
#include "GmAgentName.h"
#include "GmHeroCommander.h"
#include "GmOwners.h"
#include "GmSkBar.h"
#include "Prop.h"
#include "ScratchArchive.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiCtlDialog.h"
#include "UiIcon.h"
#include <memory>
#include <string>
#include <vector>

// A hero's commander drawn on Wine's Direct3D outside an instance, with
// fixture art for the mode and target buttons (each image one flat
// colour), the skill icons and the bars' meters, saved as
// "GmCommanderOnScreen.png" to be looked at; the checks find each
// button's image colour at its centre, the bars' colours and a skill.
namespace {

using namespace CtlTest;

// The string file is opened in SetUp and is the base for the file id set in TearDown.
constexpr uint32_t kStringFile = 7137, kStrings = 100300;
// The mode atlas is 128x64 and the target atlas 128x32, both in 32-pixel cells; the hover image is
// blank.
constexpr uint32_t kModeFile = 265563, kTargetFile = 265564, kHoverFile = 152636;
// Every service lambda answers only for this hero and agent pair.
constexpr uint32_t kHero = 10, kAgent = 100;
// Skill s has its icon at kIconBase + s, both in the archive and in skillIconFile.
constexpr uint32_t kIconBase = 0x50000;
// Mode images 0 to 5 (mode x 2, + 1 lit) and target images 0 to 3 (3
// with a bundle, 2 disabled).
constexpr uint32_t kModeColours[6] = {0xFF802020u, 0xFFF04040u, 0xFF208020u, 0xFF40F040u, 0xFF202080u, 0xFF4040F0u};
// Image 2 is the greyed target image that the test expects outside an instance.
constexpr uint32_t kTargetColours[4] = {0xFFF0A000u, 0xFFF0F0F0u, 0xFF707070u, 0xFFA000F0u};

// Only slot index 0 holds a hero (kHero, owner 5), and only kHero maps to an agent.
const GmHeroServices kSlots = {
    [](uint32_t index, uint32_t* owner, uint32_t* heroId) {
        if (index > 0)
            return false;
        *owner = 5;
        *heroId = kHero;
        return true;
    },
    [] { return 5u; },
    [](uint32_t heroId) -> uint32_t { return heroId == kHero ? kAgent : 0; },
    [](uint32_t) -> uint32_t { return 0; },
    FrBroadcast,
};

// Every agent gets the same fixed numbers, and every text lookup returns null.
const GmNameLabelServices kNames = {
    [](uint32_t) -> uint32_t { return 219; },
    [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = *secondary = 0; },
    [](uint32_t) -> uint32_t { return 20; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
};

class GmCommanderOnScreen : public CtlScreen {
protected:
    // Every owner hook is a no-op.
    static constexpr GmOwnerHooks kHooks = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};
    PropContext* full = nullptr;
    // Prop slots copied from full into the test's context, emptied in TearDown before full is
    // destroyed.
    std::vector<uint32_t> borrowed;
    std::unique_ptr<ScratchArchive> archive;
    GmCommanderServices services{};
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    RandomMwc random = {};

    void SetUp() override {
        archive = std::make_unique<ScratchArchive>(L"GmCommanderOnScreen");
        CtlScreen::SetUp();
        for (uint32_t file : {kModeFile, kTargetFile}) {
            const uint32_t* colours = file == kModeFile ? kModeColours : kTargetColours;
            const uint32_t count = file == kModeFile ? 6 : 4;
            archive->PutReadyTexture(file, 128, file == kModeFile ? 64 : 32, [=](uint32_t x, uint32_t y) {
                // The texel's 32-pixel cell numbered row by row, four to a row. For example, (40,
                // 40) is cell 1*4+1 = 5. Cells past the colour count stay transparent.
                const uint32_t cell = y / 32 * 4 + x / 32;
                return cell < count ? colours[cell] : 0u;
            });
        }
        archive->PutReadyTexture(kHoverFile, 32, 32, [](uint32_t, uint32_t) { return 0u; });
        // The hero's skills in slots 0 to 3, the skill frames, and the
        // meter rows of the bars: red health, blue energy.
        for (uint32_t s = 1; s <= 4; ++s) {
            // Red rises and blue falls with s. For s = 1 this gives 0x3090C0, the icon colour
            // checked at the skill bar's left.
            const uint32_t colour = 0xFF000000u | (0x30 * s) << 16 | 0x90 << 8 | (0xF0 - 0x30 * s);
            archive->PutReadyTexture(kIconBase + s, 64, 64, [=](uint32_t, uint32_t) { return colour; });
        }
        archive->PutReadyTexture(0x40D57, 64, 64, [](uint32_t, uint32_t) { return 0xFF606060u; });
        // A 256-pixel sheet tiled in 56-pixel cells with a 2-pixel white border and a transparent
        // inside. For example, x = 55 gives cx = 55 >= 54, so that texel is white.
        archive->PutReadyTexture(0x40D54, 256, 256, [](uint32_t x, uint32_t y) {
            const uint32_t cx = x % 56, cy = y % 56;
            return cx < 2 || cy < 2 || cx >= 54 || cy >= 54 ? 0xFFFFFFFFu : 0u;
        });
        const uint32_t meters[10] = {0xFFE03030u, 0xFFE08030u, 0xFFE0E030u, 0xFF3060F0u, 0xFF30E0C0u,
                                     0xFFE03030u, 0xFF6060F0u, 0xFFFFFFFFu, 0xFFC040E0u, 0xFFE040A0u};
        for (uint32_t row = 0; row < 10; ++row) {
            const uint32_t colour = meters[row];
            archive->PutReadyTexture(row < 9 ? 205426 + row : 205436, 16, 16, [=](uint32_t x, uint32_t) {
                // Columns 0 to 3 take the row's colour, 4 and 5 are white, and the rest are dark
                // grey.
                return x < 4 ? colour : x <= 5 ? 0xFFFFFFFFu : 0xFF303030u;
            });
        }
        archive->PutReadyTexture(205437, 32, 32, [](uint32_t x, uint32_t y) {
            return x < 4 || y < 4 || x >= 28 || y >= 28 ? 0xFFA0A0A0u : 0u;
        });
        // The seeded generator is installed in the prop slot and cleared again in TearDown.
        RandomMwcSeed(&random, 11, 12);
        PropSet(kPropSlotRandom, &random);
        // Row 0 keeps default values; rows 1 to 4 become skills 1 to 4 of type 4.
        std::vector<ConstSkill::CSkill> rows(5);
        for (uint32_t i = 1; i < 5; ++i)
            rows[i].id = i, rows[i].type = 4;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        // Each service table starts from the real one and replaces only what would read game
        // state.
        GmCtlSkImageServices image = GmCtlSkImageRealServices();
        image.controlledAgent = [] { return 0u; };
        image.selectedOrHover = [] { return 0u; };
        image.hasView = [](uint32_t) { return 0u; };
        image.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
        image.fileExists = [](uint32_t) { return true; };
        image.deviceSetting19 = [] { return 0x8000u; };
        *GmCtlSkImageGetServices() = image;
        GmSkBarServices bar = GmSkBarRealServices();
        bar.tipSkill = nullptr;
        // Slots 0 to 3 of kAgent hold skills 1 to 4; every other slot is empty.
        bar.getSlot = [](uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
            *skill = agent == kAgent && slot < 4 ? slot + 1 : 0;
            *copy = 0;
        };
        bar.missionMap = [] { return 0u; };
        bar.controlledAgent = [] { return 0u; };
        bar.isHero = [](uint32_t agent) { return agent == kAgent ? 1u : 0u; };
        // The chained assignment gives all four members the same always-zero lambda.
        bar.adrenaline = bar.slotBit = bar.pending = bar.activating = [](uint32_t, uint32_t) { return 0u; };
        bar.rechargeLeft = [](uint32_t, uint32_t) { return 0u; };
        bar.usableHere = [](uint32_t) { return 1u; };
        bar.prefFlag = [](uint32_t) { return 0u; };
        *GmSkBarGetServices() = bar;
        GmAgentStatusServices status = GmAgentStatusRealServices();
        status.isCharacter = [](uint32_t agent) { return agent == kAgent; };
        status.hasView = [](uint32_t) { return true; };
        status.health = [](uint32_t, GmStatusBarRecord* out) { *out = {0.75f, 480, 2.0f, 1.0f, 0}; };
        status.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {0.5f, 40, 0.33f, 1.0f, 0}; };
        status.selected = [] { return 0u; };
        status.missionMap = [] { return 0u; };
        *GmAgentStatusGetServices() = status;
        // The client libraries come from a full set made beside the test's.
        full = PropContextCreate(kPropInteractive);
        // Makes full current just long enough to read all its slots, then puts the test's context
        // back.
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        // Copies only these four slots, and only where the test's context has none, recording each
        // one in borrowed.
        for (uint32_t i : {kPropSlotAgents, kPropSlotCharacter, kPropSlotItem, kPropSlotMission})
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        // These strings build the caption. With num1 = 1, str1 = "L20" and str2 = "Kestrel",
        // string 50497 gives "Hero 1: L20 Kestrel".
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"}, {8, L"%str1%"}, {705, L"L%num1%"},
                                    {50497, L"Hero %num1%: %str1% %str2%"}},
                                   kStrings);
        GmSetOwnerHooks(&kHooks);
        GmContextCreate();
        GmHeroSetServices(&kSlots);
        GmNameLabelSetServices(&kNames);
        // Copies the commander services into a fixture member, whose address is handed to
        // GmCommanderSetServices and stays valid until TearDown resets it.
        services = *GmCommanderGetServices();
        services.missionMap = [] { return 0u; };
        services.hero = [](uint32_t agent, GmCommanderHero* out) {
            if (agent != kAgent)
                return false;
            *out = {kHero, 1, 0};
            return true;
        };
        services.agentBundle = [](uint32_t) { return 0u; };
        // Encoded, as the character client hands names out.
        services.agentName = [](uint32_t agent) { return agent == kAgent ? UiTestEncodedName(L"Kestrel") : nullptr; };
        services.selection = [] { return 0u; };
        services.targetable = [](uint32_t) { return false; };
        GmCommanderSetServices(&services);
        // Puts kHero in a slot so the caption can carry its hero number.
        GmHeroSlotAssign(kHero);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        UiIconExit();
        archive->ReleaseTextures();
        GmCommanderSetServices(nullptr);
        GmNameLabelSetServices(nullptr);
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        *GmSkBarGetServices() = GmSkBarRealServices();
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        skills.reset();
        PropSet(kPropSlotRandom, nullptr);
        GmHeroSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        TestTextFile::s_fileId = kStringFile + 1;
        // Ticks the text cache before TextCacheSetFileOps clears its file operations.
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        // Makes full current while it is destroyed, then restores the test's context.
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
        archive.reset();
    }
    // The screen pixel at a point of a frame, given as fractions of its size.
    uint32_t PointOf(HFrame frame, float across = 0.5f, float up = 0.5f) const {
        // The frame's size and the screen point of its origin.
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        // For a 340x130 frame, across 0.2 and up 0.5 sample 68 and 65 pixels from that origin.
        return At(uint32_t(low.x + size.x * across), uint32_t(low.y + size.y * up));
    }
    uint32_t CentreOf(HFrame frame) const { return PointOf(frame); }
};

// Outside an instance: the hero is in mode 1, so the mode-1 button is lit
// and the others are not; the target button is greyed; the caption names
// the hero with its number and level; the bars and the skill bar show the
// hero's.
TEST_F(GmCommanderOnScreen, HeroCommanderOutsideAnInstance) {
    HFrame window = FrCreate(parent, 0x20, 20, GmAgentCommanderProc, 0, nullptr);
    FrAddHandler(window, UiCtlDialogProc, 0x63);
    FrSetRect(window, {300, 380}, {340, 130});
    GmAgentCommanderSetAgent(window, kAgent);
    // Alternates text cache ticks and layouts three times before drawing.
    for (int i = 0; i < 3; ++i) {
        TextCacheTick(16);
        FrLayoutAll();
    }
    Draw("GmCommanderOnScreen");
    EXPECT_EQ(L"Hero 1: L20 Kestrel", std::wstring(FrGetCaption(window)));
    // The skill bar is unlocked because missionMap reports no instance.
    EXPECT_TRUE(FrTestStyle(FrGetChild(window, kGmCommanderChildSkills), kGmSkBarUnlocked));
    static const struct {
        int32_t child;
        uint32_t colour;
    } kButtons[] = {
        {0, kModeColours[0]},
        {1, kModeColours[3]},
        {2, kModeColours[4]},
        {kGmCommanderChildTarget, kTargetColours[2]},
    };
    // The health bar (three quarters full, red) over the energy bar (half
    // full, blue), and the first skill's icon at the bar's left.
    const uint32_t health = PointOf(FrGetChild(window, kGmCommanderChildHealth), 0.2f);
    const uint32_t energy = PointOf(FrGetChild(window, kGmCommanderChildEnergy), 0.2f);
    // Red must exceed blue by more than 80 in the health bar; the next check reverses this for
    // energy.
    EXPECT_GT(health >> 16 & 0xff, (health & 0xff) + 80) << std::hex << health;
    EXPECT_GT(energy & 0xff, (energy >> 16 & 0xff) + 80) << std::hex << energy;
    // Samples 5% across the bar, inside the first slot, whose icon is 0x3090C0, allowing a
    // tolerance of 40.
    EXPECT_TRUE(Near(0x3090C0u, PointOf(FrGetChild(window, kGmCommanderChildSkills), 0.05f), 40))
        << std::hex << PointOf(FrGetChild(window, kGmCommanderChildSkills), 0.05f);
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.child);
        EXPECT_TRUE(Near(b.colour & 0xffffffu, CentreOf(FrGetChild(window, b.child)), 24))
            << std::hex << CentreOf(FrGetChild(window, b.child));
    }
}

}  // namespace
