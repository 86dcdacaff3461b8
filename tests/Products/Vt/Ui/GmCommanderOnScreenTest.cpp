#include "../../../Engine/Controls/CtlScreenFixture.h"
#include "ChCli.h"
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
// colour), saved as "GmCommanderOnScreen.png" to be looked at; the checks
// find each button's image colour at its centre.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7137, kStrings = 100300;
constexpr uint32_t kModeFile = 265563, kTargetFile = 265564, kHoverFile = 152636;
constexpr uint32_t kHero = 10, kAgent = 100;
// Mode images 0 to 5 (mode x 2, + 1 lit) and target images 0 to 3 (3
// with a bundle, 2 disabled).
constexpr uint32_t kModeColours[6] = {0xFF802020u, 0xFFF04040u, 0xFF208020u, 0xFF40F040u, 0xFF202080u, 0xFF4040F0u};
constexpr uint32_t kTargetColours[4] = {0xFFF0A000u, 0xFFF0F0F0u, 0xFF707070u, 0xFFA000F0u};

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
    static constexpr GmOwnerHooks kHooks = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};
    PropContext* full = nullptr;
    std::vector<uint32_t> borrowed;
    std::unique_ptr<ScratchArchive> archive;
    GmCommanderServices services{};

    void SetUp() override {
        archive = std::make_unique<ScratchArchive>(L"GmCommanderOnScreen");
        CtlScreen::SetUp();
        for (uint32_t file : {kModeFile, kTargetFile}) {
            const uint32_t* colours = file == kModeFile ? kModeColours : kTargetColours;
            const uint32_t count = file == kModeFile ? 6 : 4;
            archive->PutReadyTexture(file, 128, file == kModeFile ? 64 : 32, [=](uint32_t x, uint32_t y) {
                const uint32_t cell = y / 32 * 4 + x / 32;
                return cell < count ? colours[cell] : 0u;
            });
        }
        archive->PutReadyTexture(kHoverFile, 32, 32, [](uint32_t, uint32_t) { return 0u; });
        // The client libraries come from a full set made beside the test's.
        full = PropContextCreate(kPropInteractive);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i : {kPropSlotAgents, kPropSlotCharacter, kPropSlotItem, kPropSlotMission})
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"}, {8, L"%str1%"}, {705, L"L%num1%"},
                                    {50497, L"Hero %num1%: %str1% %str2%"}},
                                   kStrings);
        GmSetOwnerHooks(&kHooks);
        GmContextCreate();
        GmHeroSetServices(&kSlots);
        GmNameLabelSetServices(&kNames);
        services = *GmCommanderGetServices();
        services.missionMap = [] { return 0u; };
        services.hero = [](uint32_t agent, GmCommanderHero* out) {
            if (agent != kAgent)
                return false;
            *out = {kHero, 1, 0};
            return true;
        };
        services.agentBundle = [](uint32_t) { return 0u; };
        services.agentName = [](uint32_t agent) -> const wchar_t* { return agent == kAgent ? L"Kestrel" : nullptr; };
        services.selection = [] { return 0u; };
        services.targetable = [](uint32_t) { return false; };
        GmCommanderSetServices(&services);
        GmHeroSlotAssign(kHero);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        UiIconExit();
        archive->ReleaseTextures();
        GmCommanderSetServices(nullptr);
        GmNameLabelSetServices(nullptr);
        GmHeroSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
        archive.reset();
    }
    // The screen pixel at the centre of a frame.
    uint32_t CentreOf(HFrame frame) const {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        return At(uint32_t(low.x + size.x / 2), uint32_t(low.y + size.y / 2));
    }
};

// Outside an instance: the hero is in mode 1, so the mode-1 button is lit
// and the others are not; the target button is greyed; the caption names
// the hero with its number and level.
TEST_F(GmCommanderOnScreen, HeroCommanderOutsideAnInstance) {
    HFrame window = FrCreate(parent, 0x20, 20, GmAgentCommanderProc, 0, nullptr);
    FrAddHandler(window, UiCtlDialogProc, 0x63);
    FrSetRect(window, {300, 380}, {340, 130});
    GmAgentCommanderSetAgent(window, kAgent);
    for (int i = 0; i < 3; ++i) {
        TextCacheTick(16);
        FrLayoutAll();
    }
    Draw("GmCommanderOnScreen");
    EXPECT_EQ(L"Hero 1: L20 Kestrel", std::wstring(FrGetCaption(window)));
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
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.child);
        EXPECT_TRUE(Near(b.colour & 0xffffffu, CentreOf(FrGetChild(window, b.child)), 24))
            << std::hex << CentreOf(FrGetChild(window, b.child));
    }
}

}  // namespace
