#include "FrCodes.h"
#include "GmViewCodes.h"
#include "GmSocialTestSupport.h"
#include "FrTip.h"
#include "CtlTextMl.h"
#include "UiTestNames.h"
#include "FrLocal.h"
#include "GmAgentDoll.h"
#include "GmDoll.h"
#include "ChCliHero.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliCharacterAgents.h"
#include "Prop.h"
#include "ExeTime.h"
#include "GmItemHelpers.h"
#include "LogLines.h"
#include <map>
#include <string>
#include <vector>

// The equipment doll turned and zoomed through the frame's mouse routing,
// and the agent doll over a world of the test's own: the controlled
// character 5 with item set 500, hero 7 with set 700.
namespace {

using namespace GmSocialTest;

constexpr float kQuarterTurn = 1.5707964f;
constexpr uint32_t kPlayer = 5, kHero = 7, kStranger = 9;
constexpr uint32_t kPlayerSet = 500, kHeroSet = 700;
constexpr uint32_t kSword = 12, kHelm = 11, kStone = 13;  // weapon, armour, not wearable

struct World {
    std::map<uint32_t, uint32_t> masks = {{kSword, 0x1}, {kHelm, 0x4}};
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> equipped;  // {set, slot} -> item
    uint32_t withdrawable = 0;
    uint32_t visibility = 0, mapKind = 0, mapFlags = 0;
    std::vector<uint32_t> looksAsked;  // agents whose own look the doll asked for
};
World* s_world = nullptr;

uint32_t Items(uint32_t agent) { return agent == kPlayer ? kPlayerSet : agent == kHero ? kHeroSet : 0; }
uint32_t Equipped(uint32_t set, uint32_t slot, uint32_t* shown) {
    *shown = 1;
    auto it = s_world->equipped.find({set, slot});
    return it == s_world->equipped.end() ? 0 : it->second;
}
uint32_t Mask(uint32_t item) {
    auto it = s_world->masks.find(item);
    return it == s_world->masks.end() ? 0 : it->second;
}
const GmAgentDollServices kDoubles = {
    [] { return kPlayer; },
    Items,
    Equipped,
    [] { return 0u; },
    [](uint32_t agent, uint32_t*, uint32_t*, uint32_t*) {
        s_world->looksAsked.push_back(agent);
        return 0u;
    },
    [](uint32_t, uint32_t*, uint32_t*) { return 0u; },
    [](uint32_t, uint32_t*) { return 0u; },
    [](uint32_t, uint32_t) { return HHandle(nullptr); },
    [](uint32_t) { return HHandle(nullptr); },
    []() -> const CompositeCapeRecord* { return nullptr; },
    [] { return s_world->visibility; },
    [] { return s_world->mapKind; },
    [] { return s_world->mapFlags; },
    Mask,
    [] { return s_world->withdrawable; },
    [](uint32_t) { return UiTestEncodedName(L"Name"); },  // encoded, as the character client's
};

// The equip requests broadcast while a listener lives.
std::vector<std::vector<uint32_t>> s_requests;
uintptr_t Listener(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmEvtItemEquip.code && w) {
        const auto* words = reinterpret_cast<const uint32_t*>(w);
        s_requests.push_back({words[0], words[1]});
    }
    return FrDefProc(m, w, l);
}

class GmDoll : public GmTextControls {
protected:
    World world;

    void SetUp() override {
        GmTextControls::SetUp();
        s_world = &world;
        s_requests.clear();
        GmAgentDollSetServices(&kDoubles);
    }
    void TearDown() override {
        GmTextControls::TearDown();
        EXPECT_EQ(0u, GmDollLiveCount());
        GmAgentDollSetServices(nullptr);
        s_world = nullptr;
    }
    static GmDollView View(HFrame doll) {
        GmDollView v = {};
        EXPECT_EQ(1u, GmDollGetView(doll, &v));
        return v;
    }
    static void Framing(HFrame doll, uint32_t rotation, uint32_t preset) {
        const GmDollFraming f = {rotation, 0, preset};
        FrSend(doll, kGmDollSetFraming, &f);
    }
    // Motion while the cursor is locked, as the event system reports it:
    // relative, with the buttons held.
    void LockedMove(float dx, float dy, uint32_t held) {
        EvtMouseInfo m = {0, 0, dx, dy, held, 0};
        EvtInfo info = {0, kEvtMouseLockedMove, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    // A left-button drag over the control's middle.
    void Drag(float dx, float dy) {
        const Vec2 at = {200, 480};
        Down(kLeft, at, kLeftBit);
        LockedMove(dx, dy, kLeftBit);
        Up(kLeft, at, 0);
    }
    static uint32_t DragOver(HFrame target, uint32_t kind, uint32_t data) {
        uint32_t answer = 0;
        FrDragMsg drag = {0, 0, kind, reinterpret_cast<const void*>(uintptr_t(data)), uintptr_t(&answer), 0, 0};
        FrSendToFrame(FrGetRecord(target), kFrCodeDragOver.code, uintptr_t(&drag), 0);
        return answer;
    }
    static void Drop(HFrame target, uint32_t kind, uint32_t data, uint32_t answer) {
        FrDragMsg drag = {0, 0, kind, reinterpret_cast<const void*>(uintptr_t(data)), answer, 0, 0};
        FrSendToFrame(FrGetRecord(target), kFrCodeDrop.code, uintptr_t(&drag), 0);
    }
    HFrame AgentDoll(uint32_t agent) {
        HFrame f = Control(GmAgentDollProc, 0x7300);
        FrSend(f, kGmAgentDollSetAgent, agent);
        return f;
    }
    static HFrame Inner(HFrame agentDoll) { return FrGetChild(agentDoll, kGmAgentDollChildDoll); }
    static void Broadcast(uint32_t code, std::vector<uint32_t> words) { FrBroadcast(code, uintptr_t(words.data()), 0); }
};

// A drag turns the figure by 0.002 radians a unit of sideways motion; with
// rotation disallowed the same drag leaves it as it was.
TEST_F(GmDoll, DragTurnsOnlyWhileRotationIsAllowed) {
    HFrame doll = Control(GmDollProc, 0);
    const float scale = FrGetUiScale();
    Framing(doll, 0, kGmDollNoPreset);
    Drag(100, 0);
    EXPECT_FLOAT_EQ(kQuarterTurn, View(doll).rotationTarget);

    Framing(doll, 1, kGmDollNoPreset);
    Drag(100, 0);
    EXPECT_FLOAT_EQ(kQuarterTurn - 100 * scale * 0.002f, View(doll).rotationTarget);
}

// Without a camera preset (14) neither the wheel nor an upward drag zooms;
// with one, each unit zooms by 0.002 and the view angle follows.
TEST_F(GmDoll, ZoomNeedsAPreset) {
    HFrame doll = Control(GmDollProc, 0);
    Framing(doll, 1, kGmDollNoPreset);
    Mouse(kEvtMouseWheel, 120, {200, 480}, 0);
    Drag(0, 100);
    EXPECT_FLOAT_EQ(0.5f, View(doll).zoomTarget);
    EXPECT_FLOAT_EQ(0.9075712f, View(doll).viewAngleTarget);

    Framing(doll, 1, 9);
    Mouse(kEvtMouseWheel, 120, {200, 480}, 0);
    const GmDollView v = View(doll);
    EXPECT_NEAR(0.74f, v.zoomTarget, 1e-5f);
    // Preset 9's angle is 0.33 radians.
    EXPECT_NEAR((0.33f - 0.9075712f) * 0.74f + 0.9075712f, v.viewAngleTarget, 1e-5f);
    Drag(0, -1000);
    EXPECT_FLOAT_EQ(0, View(doll).zoomTarget);
}

// The doll keeps what it is dressed in per slot, with the dye word.
TEST_F(GmDoll, DressingKeepsItemAndDyePerSlot) {
    HFrame doll = Control(GmDollProc, 0);
    const GmDollItem items[] = {{kSword, 0, 0}, {kHelm, 2, 0x321}, {0, 0, 0}};
    for (const GmDollItem& item : items)
        FrSend(doll, kGmDollSetItem, &item);
    const GmDollView v = View(doll);
    EXPECT_EQ(0u, v.items[0]);
    EXPECT_EQ(kHelm, v.items[2]);
    EXPECT_EQ(0x321u, v.dyes[2]);
}

// Heroes wear the armour they came with: an armour piece dragged over a
// hero's doll is refused, a weapon accepted; the player's own doll takes
// both, and nothing wearable is refused everywhere.
TEST_F(GmDoll, HeroesTakeWeaponsButNoArmour) {
    HFrame hero = AgentDoll(kHero);
    HFrame own = AgentDoll(kPlayer);
    static const struct {
        uint32_t item, hero, own;
    } kCases[] = {{kHelm, 0, 6}, {kSword, 6, 6}, {kStone, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(c.hero, DragOver(hero, 5, c.item));
        EXPECT_EQ(c.own, DragOver(own, 5, c.item));
    }
    // Another agent with no item set takes nothing.
    EXPECT_EQ(0u, DragOver(AgentDoll(kStranger), 5, kSword));
}

// Storage gold dropped on the player's doll is withdrawn only while there
// is gold to take; a hero's doll never takes it.
TEST_F(GmDoll, StorageGoldOnlyOnThePlayersDoll) {
    HFrame own = AgentDoll(kPlayer), hero = AgentDoll(kHero);
    EXPECT_EQ(0u, DragOver(own, 4, 0));
    world.withdrawable = 300;
    EXPECT_EQ(5u, DragOver(own, 4, 0));
    EXPECT_EQ(0u, DragOver(hero, 4, 0));
}

// An accepted weapon drop only asks the game view to equip it: the doll
// changes when the item client says the item is on (0x100000ED).
TEST_F(GmDoll, WeaponDropAsksAndTheEquipEventDresses) {
    HFrame listener = FrCreate(parent, 0, 9, Listener, 0, nullptr);
    FrRegisterBroadcast(listener, kGmEvtItemEquip.code);
    HFrame hero = AgentDoll(kHero);
    Drop(hero, 5, kSword, 6);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kSword, kHero}}), s_requests);
    EXPECT_EQ(0u, View(Inner(hero)).items[0]);
    // A drop the doll refused asks nothing.
    Drop(hero, 5, kHelm, 0);
    EXPECT_EQ(1u, s_requests.size());

    Broadcast(0x100000ED, {kHeroSet, kSword, 0, 1});
    EXPECT_EQ(kSword, View(Inner(hero)).items[0]);
    FrUnregisterBroadcast(listener, kGmEvtItemEquip.code);
}

// The equip events of the agent's own set dress its doll; flag 0 and the
// unequip event empty the slot; another set's events leave it alone.
TEST_F(GmDoll, EquipEventsFollowTheAgentsSet) {
    HFrame hero = AgentDoll(kHero);
    Broadcast(0x100000ED, {kHeroSet, kHelm, 2, 1});
    EXPECT_EQ(kHelm, View(Inner(hero)).items[2]);
    Broadcast(0x100000ED, {kPlayerSet, kSword, 2, 1});
    EXPECT_EQ(kHelm, View(Inner(hero)).items[2]);
    Broadcast(0x100000ED, {kHeroSet, kHelm, 2, 0});
    EXPECT_EQ(0u, View(Inner(hero)).items[2]);
    Broadcast(0x100000ED, {kHeroSet, kSword, 0, 1});
    Broadcast(0x100000F0, {kHeroSet, kSword, 0});
    EXPECT_EQ(0u, View(Inner(hero)).items[0]);
}

// A new view of the doll's agent refreshes its look: the agent views
// broadcast the agent id itself, not a record; the look event names the
// agent in its second word.
TEST_F(GmDoll, AViewOrLookOfItsAgentRefreshesTheLook) {
    AgentDoll(kHero);
    world.looksAsked.clear();
    FrBroadcast(kAvEventCharViewCreated.code, kStranger, 0);
    EXPECT_TRUE(world.looksAsked.empty());
    FrBroadcast(kAvEventCharViewCreated.code, kHero, 0);
    Broadcast(0x1000003E, {0, kStranger});
    Broadcast(0x1000003E, {0, kHero});
    EXPECT_EQ((std::vector<uint32_t>{kHero, kHero}), world.looksAsked);
}

// A new agent's doll is dressed from its set's equipped items.
TEST_F(GmDoll, SettingTheAgentDressesFromItsSet) {
    world.equipped[{kHeroSet, 0}] = kSword;
    world.equipped[{kHeroSet, 2}] = kHelm;
    HFrame hero = AgentDoll(kHero);
    EXPECT_EQ(kSword, View(Inner(hero)).items[0]);
    EXPECT_EQ(kHelm, View(Inner(hero)).items[2]);
    EXPECT_EQ(1, FrIsShown(Inner(hero)));
    FrSend(hero, kGmAgentDollSetAgent);
    EXPECT_EQ(0, FrIsShown(Inner(hero)));
    EXPECT_EQ(0u, GmAgentDollGetAgent(hero));
}

// Moving from no preset to a preset other than 6 with the zoom above 0.9
// starts that preset zoomed out; preset 6 keeps the zoom.
TEST_F(GmDoll, PresetAfterNoneResetsAFullZoom) {
    HFrame doll = Control(GmDollProc, 0);
    for (uint32_t next : {9u, 6u}) {
        SCOPED_TRACE(next);
        Framing(doll, 1, 9);
        Mouse(kEvtMouseWheel, 600, {200, 480}, 0);
        ASSERT_FLOAT_EQ(1, View(doll).zoomTarget);
        Framing(doll, 1, kGmDollNoPreset);
        const GmDollPose pose = {next, 1};
        FrSend(doll, kGmDollSetPose, &pose);
        EXPECT_FLOAT_EQ(next == 6 ? 1.0f : 0.0f, View(doll).zoomTarget);
    }
}

// The player's doll hides what the character's visibility word hides for
// the kind of map; other agents show everything; a cape of the window's
// own shows the cape and hides slots 7 and 8.
TEST_F(GmDoll, VisibilityMaskByMapKind) {
    static const struct {
        const char* name;
        uint32_t agent, kind, visibility, mapFlags;
        bool cape;
        uint32_t mask;
    } kCases[] = {
        {"town, all shown", kPlayer, 0, 0xAA, 0, false, 0},
        {"town, nothing shown", kPlayer, 0, 0x55, 0, false, 0xF},
        {"town, cape hidden", kPlayer, 0, 0xA8, 0, false, 0x1},
        {"explorable, all shown", kPlayer, 1, 0x55, 0, false, 0},
        {"explorable, slot 4 hidden", kPlayer, 1, 0x51, 0, false, 0x2},
        {"explorable with the costume flag", kPlayer, 1, 0x55, 0x40000, false, 0xC},
        {"costume flag overruled", kPlayer, 1, 0x55, 0x40040000, false, 0},
        {"other map kind", kPlayer, 2, 0, 0, false, 0},
        {"a hero", kHero, 0, 0, 0, false, 0},
        {"own cape", kPlayer, 0, 0x55, 0, true, 0xE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        world.visibility = c.visibility;
        world.mapKind = c.kind;
        world.mapFlags = c.mapFlags;
        HFrame doll = AgentDoll(c.agent);
        const CompositeCapeRecord cape = {1, 2, 3, 4, 5, 6, 7};
        if (c.cape)
            FrSend(doll, kGmAgentDollSetCape, &cape);
        EXPECT_EQ(c.mask, View(Inner(doll)).options);
        FrDestroy(doll);
    }
}

// The face preset hides everything below the head; without an agent the
// glow colour brings the default look with every part hidden.
TEST_F(GmDoll, PoseAndPlaceholderLooks) {
    HFrame own = AgentDoll(kPlayer);
    const GmDollPose face = {3, 1}, body = {3, 0};
    FrSend(own, kGmAgentDollSetPose, &face);
    EXPECT_EQ(0xFFFFFF70u, View(Inner(own)).partMask);
    FrSend(own, kGmAgentDollSetPose, &body);
    EXPECT_EQ(0u, View(Inner(own)).partMask);

    HFrame empty = Control(GmAgentDollProc, 0x3300, 0, 400, 100, 3);
    const GmDollColour black = {{0, 0, 0, 255}, 1};
    FrSend(empty, kGmAgentDollSetColour, &black);
    const GmDollView v = View(Inner(empty));
    EXPECT_EQ(0xFFFFFFFFu, v.partMask);
    EXPECT_EQ(ChCliAppearanceSet(3, 1), v.appearance);
    EXPECT_EQ(0, FrIsShown(Inner(empty)));
}

// A composite record past the records (server data) is logged and worn
// by nobody.
TEST_F(GmDoll, RecordPastTheRecordsIsRefused) {
    HFrame doll = Control(GmDollProc, 0);
    LogLines log;
    const GmDollModel model = {3803, 1, 2};
    FrSend(doll, kGmDollAddModel, &model);
    EXPECT_EQ(1, log.Count(L"GmDollProc(): composite record 3803 is past the records; not worn", 2));
    EXPECT_EQ(nullptr, View(doll).composite);
}

// The highlight frame is made on demand: its second bit draws the frame
// on layer 0, its first the glow frame on layer 5.
TEST_F(GmDoll, HighlightBitsChooseTheirLayers) {
    HFrame hero = AgentDoll(kHero);
    EXPECT_EQ(0u, FrGetChild(hero, kGmAgentDollChildHighlight));
    FrSend(hero, kGmAgentDollHighlightB, 1);
    HFrame highlight = FrGetChild(hero, kGmAgentDollChildHighlight);
    ASSERT_NE(0u, highlight);
    FrLayoutAll();
    Paint();
    EXPECT_EQ(1u, Layer(highlight, 0).Count());
    EXPECT_EQ(0u, Layer(highlight, 5).Count());
    FrSend(hero, kGmAgentDollHighlightA, 1);
    FrSend(hero, kGmAgentDollHighlightB);
    Paint();
    EXPECT_EQ(0u, Layer(highlight, 0).Count());
    EXPECT_EQ(1u, Layer(highlight, 5).Count());
}

// The name tip holds the agent's encoded name as it stands.
TEST_F(GmDoll, NameTipIsTheAgentsEncodedName) {
    HFrame hero = AgentDoll(kHero);
    FrShowTip(Inner(hero));
    HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    Array<wchar_t> text;
    CtlTextMlGetSource(FrGetChild(tip, 0), &text);
    EXPECT_EQ(std::wstring(UiTestEncodedName(L"Name")), std::wstring(text.Count() ? text.Data() : L""));
    text.Free();
    FrShowTip(0);
}

TEST_F(GmDoll, DollCodesAreRefusedByTheAgentDoll) {
    HFrame hero = AgentDoll(kHero);
    EXPECT_EXIT(FrSend(hero, kGmDollSetWord, 1), testing::ExitedWithCode(1), "GmAgentDoll");
}

// A hero's and a pet's figure are made of the model files the server gave
// with their records (the hero's pool record, the pet's two values). One
// whose record names none (a hero activated before its pool record came,
// or whose record carries no look; a pet of value 0) is shown as its
// agent view shows it, with a line: no composite of file 0 is asked for.
TEST_F(GmDoll, AHeroOrPetWithoutAModelFileShowsAsItsView) {
    ASSERT_FALSE(PropGet(kPropSlotCharacter));
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    const uint32_t none[5] = {}, modelled[5] = {777, 778, 0, 0, 0};
    HeroActivate(1, 30, 0, 0);
    HeroDataAdd(2, 20, none, 0, 0, none, none, nullptr);
    HeroActivate(2, 31, 0, 0);
    HeroDataAdd(3, 20, modelled, 0, 0, none, none, nullptr);
    HeroActivate(3, 32, 0, 0);
    PetAdd(40, kPlayer, L"Rex", 0, 0, 0);
    PetAdd(41, kPlayer, L"Fang", 888, 889, 0);

    static std::vector<std::string> s_made;
    static GmAgentDollServices services;
    GmAgentDollSetServices(nullptr);
    services = kDoubles;
    services.heroModels = GmAgentDollGetServices()->heroModels;
    services.petModels = GmAgentDollGetServices()->petModels;
    services.createComposite = [](uint32_t model, uint32_t geometry) {
        s_made.push_back("composite " + std::to_string(model) + " " + std::to_string(geometry));
        return HHandle(nullptr);
    };
    services.agentComposite = [](uint32_t agent) {
        s_made.push_back("view " + std::to_string(agent));
        return HHandle(nullptr);
    };
    GmAgentDollSetServices(&services);
    static const struct {
        const char* what;
        uint32_t agent;
        const char* made;
        const wchar_t* line;
    } kCases[] = {
        {"a hero without a pool record", 30, "view 30", L"GmAgentDollProc(): hero 1 of agent 30 has no model file"},
        {"a hero whose record has no look", 31, "view 31", L"GmAgentDollProc(): hero 2 of agent 31 has no model file"},
        {"a hero with its models", 32, "composite 777 778", nullptr},
        {"a pet of value 0", 40, "view 40", L"GmAgentDollProc(): pet agent 40 has no model file"},
        {"a pet with its models", 41, "composite 888 889", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_made.clear();
        LogLines log;
        HFrame doll = AgentDoll(c.agent);
        EXPECT_EQ(std::vector<std::string>{c.made}, s_made);
        EXPECT_EQ(c.line ? 1 : 0, log.Count(L"has no model file", 2));
        if (c.line)
            EXPECT_EQ(1, log.Count(c.line, 2));
        FrDestroy(doll);
    }
    GmAgentDollSetServices(&kDoubles);
    ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
    PropSet(kPropSlotCharacter, nullptr);
}

// The real services: another player's character has a look word of its own
// and is dressed from the character client's record of it (its equipment
// values, model and dye, with their second words); an NPC without a word,
// and an agent the engine does not know, have none.
TEST_F(GmDoll, AnAgentsOwnLookComesFromTheCharacterClient) {
    // The client libraries of a full set, made for the test alone.
    auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
    PropContext* full = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(full);
    ChCliTestSetMapBounds();
    ASSERT_TRUE(ChCliRecvPlayer(4, 44, 0x01234567u, 0, 0, 0, L"Ryn"));
    ChCliTestMakeCharacter(44, kChCliRefPlayer + 4);
    const uint32_t npcWords[5] = {7, 8, 9, 0, 0};
    ASSERT_TRUE(ChCliRecvNpc(2, npcWords, 0, 0, L"Wolf"));
    ChCliTestMakeCharacter(45, kChCliRefNpc + 2);
    ASSERT_TRUE(ChCliAgentValue(14, 44, 2, 0x002B0177u));
    ASSERT_TRUE(ChCliAgentValue(15, 44, 2, 9));
    ASSERT_TRUE(ChCliAgentValue(14, 44, 4, 0x00000200u));

    GmAgentDollSetServices(nullptr);
    const GmAgentDollServices* real = GmAgentDollGetServices();
    uint32_t word = 0, equipment[5] = {}, values[5] = {};
    ASSERT_EQ(1u, real->agentLook(44, &word, equipment, values));
    EXPECT_EQ(0x01234567u, word);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0x002B0177u, 0, 0x200}), std::vector<uint32_t>(equipment, equipment + 5));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 9, 0, 0}), std::vector<uint32_t>(values, values + 5));
    EXPECT_EQ(0u, real->agentLook(45, &word, equipment, values)) << "an NPC without a look word";
    EXPECT_EQ(0u, real->agentLook(999, &word, equipment, values)) << "no such character";
    EXPECT_EQ(nullptr, real->agentComposite(44)) << "no view, no portrait";

    AgentViewShutdown();
    PropContextDestroy(full);
    ExeThreadSetSlots(own);
}

}  // namespace
