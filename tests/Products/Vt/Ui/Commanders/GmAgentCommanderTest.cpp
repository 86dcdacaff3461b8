#include "FrCodes.h"
#include "GmViewCodes.h"
#include "GmCommanderTestSupport.h"
#include "GmSkBar.h"
#include "GmAgentDoll.h"
#include "GmEffect.h"
#include "GmHelpGuide.h"
#include "AvChar.h"
#include "ChCliBuff.h"
#include "LogLines.h"
#include <algorithm>
#include <functional>

using namespace CommanderTest;

namespace {

constexpr uint32_t kHeroA = 10, kHeroB = 20, kHeroC = 30;
constexpr uint32_t kAgentA = 100, kAgentB = 200, kAgentC = 300;
constexpr uint32_t kFoe = 777;

struct GmAgentCommander : Fixture {
    // The commander of the hero's slot, opened as the slots reopen it.
    HFrame Open(uint32_t heroId) {
        FrBroadcast(kPtEvtCommanderOpenHero.code, heroId, 0);
        const GmHeroSlot* slot = GmHeroSlotFind(heroId);
        return slot ? Row(slot->slot) : 0;
    }
    uint32_t Heard(uint32_t code, uintptr_t wparam) const {
        uint32_t count = 0;
        for (const auto& h : heard)
            count += h.first == code && h.second == wparam ? 1 : 0;
        return count;
    }
};

}  // namespace

// The slots' reopen event opens the window of the hero's slot and shows
// the hero's agent there: caption with the hero number and profession
// text; the same agent again resends nothing.
TEST_F(GmAgentCommander, ReopenShowsTheHeroInItsSlotsWindow) {
    s_names = {{kAgentA, L"Aldo"}, {kAgentB, L"Brin"}};
    AddHero(kHeroA, kAgentA);
    AddHero(kHeroB, kAgentB);
    HFrame window = Open(kHeroB);
    ASSERT_TRUE(window);
    EXPECT_EQ(window, Row(1));
    EXPECT_EQ(0u, Row(0));
    EXPECT_EQ(kAgentB, GmAgentCommanderGetAgent(window));
    EXPECT_EQ(L"Hero 2: L12 Brin", Caption(window));
    EXPECT_EQ(1u, Heard(kGmEvtCommanderShows.code, kAgentB));
    EXPECT_EQ(kAgentB, GmAgentDollGetAgent(FrGetChild(window, kGmCommanderChildDoll)));

    GmAgentCommanderSetAgent(window, kAgentB);
    FrBroadcast(kPtEvtCommanderOpenHero.code, kHeroB, 0);
    EXPECT_EQ(window, Row(1));
    EXPECT_EQ(1u, Heard(kGmEvtCommanderShows.code, kAgentB));
}

// The commander's two monitors show the hero's own effects and the buffs
// it keeps up, as compact icons; another agent's stay out.
TEST_F(GmAgentCommander, MonitorsShowTheHerosEffectsAndUpkeep) {
    GmHelpGuideCreateHistory();  // the effect monitor notes the skills it shows
    AddHero(kHeroA, kAgentA);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    HFrame effects = FrGetChild(window, kGmCommanderChildEffects), upkeep = FrGetChild(window, kGmCommanderChildUpkeep);
    EXPECT_TRUE(FrTestStyle(effects, kGmEffectCompact));
    EXPECT_FALSE(FrTestStyle(effects, kGmEffectUpkeep));
    EXPECT_TRUE(FrTestStyle(upkeep, kGmEffectCompact | kGmEffectUpkeep));
    BuffTargetAdd(kAgentA, 0, 22, 0, 1);
    BuffTargetAdd(kAgentB, 0, 23, 0, 2);
    BuffSourceAdd(kFoe, kAgentA, 24, 0, 3);
    BuffSourceAdd(kFoe, kAgentB, 25, 0, 4);
    auto ids = [](HFrame monitor) {
        std::vector<uint32_t> out;
        for (HFrame c = FrGetChildByOrder(monitor, kFrFirstChild, 0); c; c = FrGetChildByOrder(monitor, kFrNextChild, c))
            out.push_back(uint32_t(FrGetChildId(c)));
        return out;
    };
    EXPECT_EQ(std::vector<uint32_t>{kGmEffectChildSkillFirst + 22}, ids(effects));
    EXPECT_EQ(std::vector<uint32_t>{kGmEffectChildUpkeepFirst + 3}, ids(upkeep));
    FrDestroy(window);
    GmHelpGuideDestroyHistory();
}

// The toggle closes an open commander and opens a closed one; the hero's
// leaving closes it.
TEST_F(GmAgentCommander, ToggleAndLeavingCloseTheWindow) {
    AddHero(kHeroA, kAgentA);
    FrBroadcast(kGmEvtHeroToggle.code, kHeroA, 0);
    ASSERT_TRUE(Row(0));
    FrBroadcast(kGmEvtHeroToggle.code, kHeroA, 0);
    EXPECT_FALSE(Row(0));
    FrBroadcast(kGmEvtHeroToggle.code, kHeroA, 0);
    ASSERT_TRUE(Row(0));
    FrBroadcast(kPtEvtCommanderCloseHero.code, kHeroA, 0);
    EXPECT_FALSE(Row(0));
}

// A hero's removal renumbers those after it: their captions follow.
TEST_F(GmAgentCommander, RenumberedHeroRenewsItsCaption) {
    s_names = {{kAgentC, L"Cade"}};
    AddHero(kHeroA, kAgentA);
    AddHero(kHeroB, kAgentB);
    AddHero(kHeroC, kAgentC);
    HFrame window = Open(kHeroC);
    ASSERT_TRUE(window);
    EXPECT_EQ(L"Hero 3: L12 Cade", Caption(window));
    s_party.erase(s_party.begin() + 1);
    GmHeroSlotRemove(kHeroB);
    EXPECT_EQ(L"Hero 2: L12 Cade", Caption(window));
}

// The caption names the agent's level, professions and name: the agent
// views' level and professions and the character client's minion name each
// renew it when they are about the window's agent, and only then.
TEST_F(GmAgentCommander, NameEventsAboutItsAgentRenewTheCaption) {
    // The agent views keep a record per agent they heard of: none outlives
    // the test.
    struct FreeRecords {
        ~FreeRecords() { AvCharFreeAllData(); }
    } freeRecords;
    ASSERT_TRUE(ChCliRecvMinionAdd(kAgentA, 0, 0));
    ASSERT_TRUE(ChCliRecvMinionAdd(kAgentB, 0, 0));
    const std::function<void(uint32_t agent)> kEvents[] = {
        [](uint32_t agent) { AvSetCharLevel(agent, 12); },
        [](uint32_t agent) { AvSetCharProfessions(agent, 1, 2); },
        [](uint32_t agent) { ASSERT_TRUE(ChCliRecvAgentName(agent, agent == kAgentA ? L"Aldo" : L"Brin")); },
    };
    static const wchar_t* const kNames[] = {L"Ayla", L"Bram", L"Cleo"};
    static_assert(std::size(kNames) == std::size(kEvents));
    s_names = {{kAgentA, L"Aldo"}};
    AddHero(kHeroA, kAgentA);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    std::wstring shown = L"Hero 1: L12 Aldo";
    ASSERT_EQ(shown, Caption(window));
    for (size_t k = 0; k < std::size(kEvents); ++k) {
        SCOPED_TRACE(k);
        s_names = {{kAgentA, kNames[k]}};
        kEvents[k](kAgentB);
        EXPECT_EQ(shown, Caption(window));
        kEvents[k](kAgentA);
        shown = std::wstring(L"Hero 1: L12 ") + kNames[k];
        EXPECT_EQ(shown, Caption(window));
    }
}

// Another agent than a hero (a henchman) is captioned without a number.
TEST_F(GmAgentCommander, OtherAgentsHaveNoHeroNumber) {
    s_names = {{55, L"Henchman"}};
    HFrame window = GmViewOpenWindow(view, 4, 1, 0);
    GmAgentCommanderSetAgent(window, 55);
    EXPECT_EQ(L"L12 Henchman", Caption(window));
}

// The query answers for the shown agent only.
TEST_F(GmAgentCommander, QueryAnswersForItsAgent) {
    AddHero(kHeroA, kAgentA);
    ASSERT_TRUE(Open(kHeroA));
    uint32_t mine = 0, other = 0;
    FrBroadcast(kGmEvtCommanderQuery.code, kAgentA, uintptr_t(&mine));
    FrBroadcast(kGmEvtCommanderQuery.code, kAgentB, uintptr_t(&other));
    EXPECT_EQ(1u, mine);
    EXPECT_EQ(0u, other);
}

// The close request tells the others and the parent but leaves the
// query unanswered: the view closes the window by its row.
TEST_F(GmAgentCommander, CloseRequestBroadcastsAndNotifiesWithoutAnswering) {
    AddHero(kHeroA, kAgentA);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    s_notified.clear();
    uint32_t veto = 0x55;
    Fixture::Deliver(window, kFrCodeMayClose.code, 0, uintptr_t(&veto));
    EXPECT_EQ(0x55u, veto);
    EXPECT_EQ(1u, Heard(kGmEvtCommanderClosing.code, kAgentA));
    const std::pair<int32_t, uint32_t> closing = {int32_t(kGmViewChildRegistryFirst), kGmCommanderNotifyClosing.code};
    EXPECT_EQ(1, std::count(s_notified.begin(), s_notified.end(), closing));
    EXPECT_TRUE(FrIsValid(window));
}

// Inside instances the skill bar plays the hero's skills; outside it is
// the unlocked kind.
TEST_F(GmAgentCommander, SkillBarStyleFollowsTheInstance) {
    AddHero(kHeroA, kAgentA);
    for (uint32_t mission : {1u, 0u}) {
        SCOPED_TRACE(mission);
        s_mission = mission;
        HFrame window = GmViewOpenWindow(view, 0, 1, 0);
        ASSERT_TRUE(window);
        HFrame skills = FrGetChild(window, kGmCommanderChildSkills);
        ASSERT_TRUE(skills);
        EXPECT_EQ(mission ? 0u : uint32_t(kGmSkBarUnlocked), FrTestStyle(skills, kGmSkBarUnlocked));
        EXPECT_EQ(uint32_t(kGmSkBarPlay | kGmSkBarOneRow), FrTestStyle(skills, kGmSkBarPlay | kGmSkBarOneRow));
        GmViewOpenWindow(view, 0, 0, 0);
    }
}

// The target button: disabled outside instances whatever the hero
// carries; its image and tooltip follow the bundle, the hero's target and
// the selection.
TEST_F(GmAgentCommander, TargetButtonStateAndTip) {
    static const struct {
        const char* name;
        uint32_t mission, bundle, target, selection;
        GmCommanderButtonState want;
    } kCases[] = {
        {"outside", 0, 0, 0, kFoe, {2, 56288, 0}},
        {"outside with a bundle", 0, 4711, 0, 0, {2, 57912, 0}},
        {"inside with a bundle", 1, 4711, 0, 0, {3, 57912, 1}},
        {"inside with a target", 1, 0, kFoe, 0, {1, 56286, 1}},
        {"inside, a foe selected", 1, 0, 0, kFoe, {0, 56285, 1}},
        {"inside, nothing to attack", 1, 0, 0, 0, {2, 56287, 0}},
    };
    s_targetable = {kFoe};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_mission = c.mission;
        s_heroes[kAgentA] = {kHeroA, 1, c.target};
        s_bundles.clear();
        if (c.bundle)
            s_bundles[kAgentA] = c.bundle;
        s_selection = c.selection;
        s_party = {{kPlayer, kHeroA}};
        s_heroAgents[kHeroA] = kAgentA;
        GmHeroSlotAssign(kHeroA);
        HFrame window = Open(kHeroA);
        ASSERT_TRUE(window);
        HFrame button = FrGetChild(window, kGmCommanderChildTarget);
        FrBroadcast(kAvEventSelection.code, 0, 0);  // the selection changed
        const GmCommanderButtonState state = State(button);
        EXPECT_EQ(c.want.image, state.image);
        EXPECT_EQ(c.want.tipText, state.tipText);
        EXPECT_EQ(c.want.enabled, state.enabled);
        GmViewOpenWindow(view, 0, 0, 0);
    }
}

// The target button follows its hero's bundle: taking one up or putting it
// down renews the button when the event is about the hero, and only then.
TEST_F(GmAgentCommander, BundleEventsAboutItsHeroRenewTheTargetButton) {
    s_mission = 1;
    AddHero(kHeroA, kAgentA);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    HFrame button = FrGetChild(window, kGmCommanderChildTarget);
    ASSERT_EQ(56287u, State(button).tipText);  // nothing to attack

    s_bundles[kAgentA] = 4711;
    const ChCliMainItemEvent other = {kAgentB, 4711}, own = {kAgentA, 4711};
    FrBroadcast(kChCliEventMainItemSet, &other);
    EXPECT_EQ(56287u, State(button).tipText);
    EXPECT_EQ(0u, State(button).enabled);
    FrBroadcast(kChCliEventMainItemSet, &own);
    EXPECT_EQ(57912u, State(button).tipText);
    EXPECT_EQ(1u, State(button).enabled);

    s_bundles.clear();
    const AgentId otherAgent = kAgentB, ownAgent = kAgentA;
    FrBroadcast(kChCliEventMainItemCleared, &otherAgent);
    EXPECT_EQ(57912u, State(button).tipText);
    FrBroadcast(kChCliEventMainItemCleared, &ownAgent);
    EXPECT_EQ(56287u, State(button).tipText);
    EXPECT_EQ(0u, State(button).enabled);
}

// A left click inside an instance drops a carried bundle (the own
// character's by the local message), else clears the hero's target or
// gives it the selection; right and middle clicks do nothing.
TEST_F(GmAgentCommander, TargetButtonClicks) {
    static const struct {
        const char* name;
        uint32_t controlled, bundle, target, button;
        std::vector<std::string> calls;
    } kCases[] = {
        {"a hero's bundle", 0, 4711, kFoe, 0, {"heroDropBundle 100"}},
        {"the own bundle", kAgentA, 4711, 0, 0, {"dropBundle"}},
        {"a target set", 0, 0, kFoe, 0, {"setAiTarget 100 0"}},
        {"no target", 0, 0, 0, 0, {"setAiTarget 100 777"}},
        {"right button", 0, 0, 0, 1, {}},
        {"middle button", 0, 0, kFoe, 2, {}},
    };
    s_targetable = {kFoe};
    s_selection = kFoe;
    AddHero(kHeroA, kAgentA);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    HFrame button = FrGetChild(window, kGmCommanderChildTarget);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_controlled = c.controlled;
        s_heroes[kAgentA].target = c.target;
        s_bundles.clear();
        if (c.bundle)
            s_bundles[kAgentA] = c.bundle;
        s_calls.clear();
        Click(button, c.button);
        EXPECT_EQ(c.calls, s_calls);
    }
}

// A mode button draws its mode's lit image while the hero is in that mode;
// a left click sets the mode, other buttons do nothing.
TEST_F(GmAgentCommander, ModeButtonsShowAndSetTheHerosMode) {
    AddHero(kHeroA, kAgentA, 1);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    HFrame mode1 = FrGetChild(window, 1);
    EXPECT_EQ(3u, State(mode1).image);
    EXPECT_EQ(44157u, State(mode1).tipText);
    EXPECT_EQ(0u, State(FrGetChild(window, 0)).image);
    EXPECT_EQ(4u, State(FrGetChild(window, 2)).image);
    s_heroes[kAgentA].aiMode = 0;
    EXPECT_EQ(2u, State(mode1).image);
    EXPECT_EQ(1u, State(FrGetChild(window, 0)).image);

    Click(FrGetChild(window, 2), 1);
    Click(FrGetChild(window, 2), 2);
    EXPECT_TRUE(s_calls.empty());
    Click(FrGetChild(window, 2), 0);
    EXPECT_EQ(std::vector<std::string>{"setAiMode 100 2"}, s_calls);
}

// The children are laid out as the window is sized: the target button at
// the bottom left, the doll above it, the mode buttons at the right, the
// bars between, the effect strips below the window.
TEST_F(GmAgentCommander, LayoutPlacesTheChildren) {
    AddHero(kHeroA, kAgentA);
    HFrame window = Open(kHeroA);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 300}, {300, 120});
    FrLayoutAll();
    auto rect = [&](int32_t id) {
        Vec2 position{}, size{};
        FrGetPlacementInfo(FrGetChild(window, id), &position, &size, nullptr, nullptr);
        return std::pair<Vec2, Vec2>(position, size);
    };
    const auto target = rect(kGmCommanderChildTarget);
    EXPECT_EQ(32.0f, target.second.x);
    EXPECT_EQ(32.0f, target.second.y);
    const auto doll = rect(kGmCommanderChildDoll);
    EXPECT_EQ(doll.second.x, doll.second.y);
    EXPECT_GE(doll.first.y, target.first.y + 32);
    const auto mode0 = rect(0), mode2 = rect(2);
    EXPECT_LT(mode0.first.x, mode2.first.x);
    EXPECT_GT(mode0.first.x, doll.first.x + doll.second.x);
    const auto health = rect(kGmCommanderChildHealth), energy = rect(kGmCommanderChildEnergy);
    EXPECT_EQ(health.first.x, energy.first.x);
    EXPECT_GT(health.first.y, energy.first.y);
    EXPECT_LE(energy.first.x + energy.second.x, mode0.first.x);
    const auto upkeep = rect(kGmCommanderChildUpkeep), effects = rect(kGmCommanderChildEffects);
    EXPECT_LT(upkeep.first.y, 0.0f);
    EXPECT_LE(effects.first.y + effects.second.y, upkeep.first.y - 3 + 0.01f);
}
