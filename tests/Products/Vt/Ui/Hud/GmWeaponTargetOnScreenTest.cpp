#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "InvTestSupport.h"
#include "AvSelect.h"
#include "GmAgentStatus.h"
#include "GmSkMonitor.h"
#include "GmWeaponBar.h"
#include "GrBuild.h"
#include "PrApi.h"
#include "ScratchArchive.h"
#include "UiIconLocal.h"
#include "FrTime.h"

// The weapon bar and the target window drawn on Wine's Direct3D over
// fixture art, saved as "GmWeaponBarOnScreen.png" and
// "GmTargetOnScreen.png" to be looked at, with probes of what must be
// where: the slots' art and key labels, the set's item icon, the target's
// health bar, its tinted panel and the clear button.
namespace {

using namespace CtlTest;
using namespace InvTest;

constexpr uint32_t kSlotArt = 144758, kLabelArt = 143032, kClearArt = 293019;
constexpr uint32_t kTipBorder = 284000;
constexpr uint32_t kSword = 40, kShield = 41;
// The slot: a grey square with a light rim on the left half of its art, a
// yellow glow on the right half.
constexpr uint32_t kSlotGrey = 0xFF505050u, kSlotRim = 0xFFC0C0C0u, kGlow = 0xFFFFE000u;
// Key label cells 0 to 3 (keys 1 to 4): green, red, white, magenta.
uint32_t LabelColour(uint32_t cell) {
    static const uint32_t kColours[4] = {0xFF40F040u, 0xFFF04040u, 0xFFF0F0F0u, 0xFFF040F0u};
    return cell < 4 ? kColours[cell] : 0xFF808080u;
}
constexpr uint32_t kIconColour = 0xFF2080E0u;
constexpr uint32_t kClearColours[3] = {0xFFE04040u, 0xFF40E040u, 0xFF4040E0u};

uint32_t s_iconLoads;
HGrTexture SolidIcon(uint32_t, uint32_t, uint32_t, uint32_t) {
    ++s_iconLoads;
    return GrBuildSolidTextureDefault(kIconColour);
}

class GmWeaponTargetOnScreen : public CtlScreenOn<InvFixture> {
protected:
    std::vector<HHandle> art;

    void SetUp() override {
        CtlScreenOn::SetUp();
        PutReadyTexture(kSlotArt, 128, 64, [](uint32_t x, uint32_t y) {
            if (x >= 64)
                return kGlow;
            return x < 4 || y < 4 || x >= 60 || y >= 60 ? kSlotRim : kSlotGrey;
        }, &art);
        // The label atlas: 24-texel cells of 128, each a block of its own
        // colour (cells 0 and 1 in the top row).
        PutReadyTexture(kLabelArt, 128, 128, [](uint32_t x, uint32_t y) {
            const uint32_t cx = x % 24, cy = y % 24, cell = y / 24 * 5 + x / 24;
            return cx >= 4 && cx < 20 && cy >= 4 && cy < 20 ? LabelColour(cell) : 0u;
        }, &art);
        PutReadyTexture(kClearArt, 64, 16, [](uint32_t x, uint32_t) { return x < 48 ? kClearColours[x / 16] : 0u; },
                        &art);
        PutReadyTexture(kTipBorder, 64, 64, [](uint32_t x, uint32_t y) {
            return x < 3 || y < 3 || x >= 61 || y >= 61 ? 0xFFA0A0A0u : 0u;
        }, &art);
        const uint32_t meters[10] = {0xFFE03030u, 0xFFE08030u, 0xFFE0E030u, 0xFF3060F0u, 0xFF30E0C0u,
                                     0xFFE03030u, 0xFF6060F0u, 0xFFFFFFFFu, 0xFFC040E0u, 0xFFE040A0u};
        for (uint32_t row = 0; row < 10; ++row) {
            const uint32_t colour = meters[row];
            PutReadyTexture(row < 9 ? 205426 + row : 205436, 16, 16, [=](uint32_t x, uint32_t) {
                return x < 4 ? colour : x <= 5 ? 0xFFFFFFFFu : 0xFF303030u;
            }, &art);
        }
        UiIconGetServices()->loadUiTexture = SolidIcon;
    }
    void TearDown() override {
        for (HHandle h : art)
            HandleClose(h);
        art.clear();
        CtlScreenOn::TearDown();
        *UiIconGetServices() = UiIconRealServices();
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        *GmTargetGetServices() = GmTargetRealServices();
    }
    uint32_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour, uint32_t tolerance = 40) const {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += Near(colour & 0xFFFFFF, At(x, y), tolerance);
        return n;
    }
};

// Four slots in a row: set 0 active (grown), set 1 holding a sword and a
// shield, each with its key label in the bottom-left corner.
TEST_F(GmWeaponTargetOnScreen, WeaponBarWithItsArt) {
    for (uint32_t set = 0; set < kGmWeaponSets; ++set)
        PrSetFlag(kGmWeaponPrefFirst + set, 1);
    Item(kSword, 1);
    Item(kShield, 1);
    ItCliOnMsg14A(ItemMsgRecord(ItemMsgFormat::kRecv14A, {kInv, 1, kSword, kShield}).Data(), nullptr);
    uint32_t kept[kFrKeyMapCount], map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, kept);
    for (uint32_t k = 0; k < kFrKeyMapCount; ++k)
        map[k] = k;
    for (uint32_t set = 0; set < kGmWeaponSets; ++set)
        map[49 + set] = 129 + set;  // keys 1 to 4
    FrSetKeyMap(kFrKeyMapCount, map);

    HFrame bar = FrCreate(parent, 0, 113, GmWeaponBarProc, 0, L"WeaponBar");
    FrSetRect(bar, {100, 400}, {416, 104});  // cells of 104: a row of four
    Draw("GmWeaponBarOnScreen");
    for (int i = 0; i < 20; ++i) {  // the active slot grows to its full size
        FrTimeStepRecord step = {0.05f, 0.05f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    }
    Draw("GmWeaponBarOnScreen");
    for (uint32_t set = 0; set < kGmWeaponSets; ++set) {
        GmWeaponSlotState s{};
        FrSend(FrGetChild(bar, kGmWeaponSlotBase + int32_t(set)), kGmWeaponSlotGetState, {}, &s);
        EXPECT_NE(0u, s.model) << set;
    }
    // Inactive slots draw at three quarters of their cell, centred: set 2's
    // square from 156 + 13 to 156 + 91 across; the active set 0 fills its
    // whole cell of 104 and glows.
    EXPECT_GT(Count(100 + 2 * 78 + 20, 440, 100 + 2 * 78 + 80, 460, kSlotGrey), 600u) << "set 2's slot";
    EXPECT_EQ(0u, Count(100 + 2 * 78 + 1, 440, 100 + 2 * 78 + 11, 460, kSlotGrey)) << "outside set 2's square";
    EXPECT_GT(Count(100 + 2, 404, 100 + 76, 500, kSlotGrey) + Count(100 + 2, 404, 100 + 76, 500, kGlow, 60) +
                  Count(100 + 2, 404, 100 + 76, 500, kSlotRim),
              5000u)
        << "set 0 grown";
    EXPECT_GT(Count(100 + 78 + 30, 440, 100 + 78 + 70, 480, kIconColour), 800u) << "set 1's items";
    EXPECT_EQ(0u, Count(100 + 2 * 78 + 20, 420, 100 + 2 * 78 + 80, 480, kIconColour)) << "set 2 holds nothing";
    // Each slot's key label in its bottom-left corner, the cell of its key.
    for (uint32_t set = 1; set < kGmWeaponSets; ++set)
        EXPECT_GT(Count(100 + 78 * set + 13, 400 + 13, 100 + 78 * set + 40, 400 + 40, LabelColour(set)), 40u)
            << set;
    EXPECT_GT(Count(100, 400, 100 + 40, 440, LabelColour(0)), 40u);

    // A dropped icon of one of a set's items is loaded again by its slot;
    // another item's is left alone.
    s_iconLoads = 0;
    UiIconReleaseItemIcon(kSword);
    EXPECT_EQ(1u, s_iconLoads);
    UiIconReleaseItemIcon(99);
    EXPECT_EQ(1u, s_iconLoads);
    FrSetKeyMap(kFrKeyMapCount, kept);
}

// A selected character on a mission map: its health bar over the panel
// tinted with its map colour, the clear button at the right.
TEST_F(GmWeaponTargetOnScreen, TargetWindowWithItsStatusBar) {
    GmAgentStatusServices status = GmAgentStatusRealServices();
    status.isCharacter = [](uint32_t agent) { return agent == 7; };
    status.hasView = [](uint32_t) { return true; };
    status.health = [](uint32_t, GmStatusBarRecord* out) { *out = {0.6f, 480, 0.0f, 1.0f, 0}; };
    status.selected = [] { return 7u; };
    status.missionMap = [] { return 1u; };
    *GmAgentStatusGetServices() = status;
    GmTargetServices tint = GmTargetRealServices();
    tint.missionMap = [] { return 1u; };
    tint.mapFlags = [] { return 0u; };
    tint.viewType = [](uint32_t) { return 219u; };
    tint.kindCode = [](uint32_t) { return 0u; };
    tint.agentColour = [](uint32_t) { return 0xFFFF0000u; };
    *GmTargetGetServices() = tint;

    HFrame target = FrCreate(parent, 0, 111, GmTargetProc, 0, L"Target");
    FrSetRect(target, {100, 300}, {400, 60});
    AvSelectionEvent e{7, 1, 0, 0, 7, 1};
    FrBroadcast(kAvEventSelection.code, uintptr_t(&e), 0);
    Draw("GmTargetOnScreen");
    Draw("GmTargetOnScreen");
    // The health bar's filled part is red, its empty part dark; the panel
    // behind shows red at half opacity at the window's edge.
    EXPECT_GT(Count(110, 315, 200, 345, 0xFFE03030u, 50), 300u) << "health";
    EXPECT_GT(Count(102, 302, 106, 358, 0xFF800000u, 40), 30u) << "tinted panel";
    // The clear button: 16 by 16 at the right edge, in its normal image.
    EXPECT_GT(Count(400 + 100 - 7 - 16, 322, 400 + 100 - 7, 338, kClearColours[0]), 100u) << "clear button";
}

}  // namespace
