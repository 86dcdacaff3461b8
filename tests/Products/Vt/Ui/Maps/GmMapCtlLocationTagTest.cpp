/*
 * Checks how a map's location tag is stacked from layers, first through LocationTagRules as a pure
 * function of map, mode, hover and party, then through the label and tag frames built on it. The
 * rules read the mission table rows and the character's four map-progress bit sets, which Progress
 * writes. Rules flattens each layer to kind, image, cell and blink so whole stacks compare at
 * once. The frame fixture installs its own mission table and the character, mission, guild and
 * party clients, with a fixed random seed for the blink delays.
 */
#include "GmMapCtlLocationTag.h"
#include "GmMapTestSupport.h"
#include "../../Client/Guild/GuCliTestSupport.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "PyCli.h"
#include "UiAllStrings.h"

namespace {

using namespace GmMapTest;

using Layers = std::vector<std::vector<uint32_t>>;

// Flattens the layers in their stacking order, so a test checks both content and order.
Layers Rules(uint32_t map, uint32_t mode, uint32_t hover, uint32_t party) {
    Array<LocationTagLayer> out;
    LocationTagRules(map, mode, hover, party, &out);
    Layers layers;
    for (const LocationTagLayer& l : out)
        layers.push_back({l.kind, l.image, l.cell, l.blink});
    return layers;
}

// Progress sets 1 to 4 of the character: the map bit sets A1, A2, B1, B2.
void Progress(const std::vector<std::pair<uint32_t, uint32_t>>& bits) {
    // Each set has 32 words, one bit per map: map 40 sets bit 8 of word 1 (40 / 32 = 1, 40 % 32 =
    // 8). Sets not listed stay zero, so each call replaces all earlier progress.
    std::vector<uint32_t> sets[kChCliMapBitSets];
    for (auto& set : sets)
        set.assign(32, 0);
    for (auto [set, map] : bits)
        sets[set - 1][map / 32] |= 1u << map % 32;
    uint32_t counts[kChCliMapBitSets];
    const uint32_t* data[kChCliMapBitSets];
    for (uint32_t i = 0; i < kChCliMapBitSets; ++i)
        counts[i] = 32, data[i] = sets[i].data();
    ASSERT_TRUE(ChCliRecvMapBits(counts, data));
}

struct GmMapTagRules : MapClients {
    void SetUp() override {
        MapClients::SetUp();
        // Maps 40 and 41 are type 5 on worlds 0 and 4. Map 23 is type 1 and map 24 type 3, map 757
        // is flagged and stands for 23, map 42 is on world 2 held by side 1, map 43 is on world 9
        // and map 44 is type 2.
        auto map = [&](uint32_t id, uint32_t world, uint32_t type, uint32_t flags = 0) {
            Row(id).world = world, Row(id).type = type, Row(id).flags = flags;
            Row(id).word15 = 1440;
        };
        map(40, 0, 5);
        map(41, 4, 5);
        map(23, 0, 1);
        map(24, 0, 3);
        map(757, 0, 7, 0x8000000);
        Row(757).standsFor = 23;
        map(42, 2, 5);
        Row(42).words28[1] = 1;  // held by side 1
        map(43, 9, 5);
        map(44, 0, 2);
        UseRows();
    }
};

TEST_F(GmMapTagRules, AMissionBlinksUntilItsFirstProgress) {
    Progress({});
    // Without progress a second, blinking layer sits above the picture. Progress in set 1 adds
    // image 9 beneath image 7 and stops the blink, and set 2 adds image 10 below that.
    EXPECT_EQ((Layers{{3, 7, 0, 0}, {3, 8, 0, 1}}), Rules(40, 0, 0, 0));
    EXPECT_EQ((Layers{{3, 7, 1, 0}, {3, 8, 0, 1}}), Rules(40, 0, 1, 0));  // hovered: the image's second cell
    Progress({{1, 40}});
    EXPECT_EQ((Layers{{3, 9, 0, 0}, {3, 7, 0, 0}}), Rules(40, 0, 0, 0));
    Progress({{1, 40}, {2, 40}});
    EXPECT_EQ((Layers{{3, 10, 0, 0}, {3, 9, 0, 0}, {3, 7, 0, 0}}), Rules(40, 0, 0, 0));
}

TEST_F(GmMapTagRules, PartyModeStacksTheProgressRings) {
    Progress({{3, 41}, {4, 41}});  // the party's sets: progress 3
    // With party set to 1 only sets 3 and 4 count, each level adding a ring. Progress 3 shows
    // images 52 to 55, and progress 1 shows 52 over 50.
    EXPECT_EQ((Layers{{3, 52, 0, 0}, {3, 53, 0, 0}, {3, 54, 0, 0}, {3, 55, 0, 0}}), Rules(41, 0, 0, 1));
    Progress({{4, 41}});  // progress 1
    EXPECT_EQ((Layers{{3, 52, 0, 0}, {3, 50, 0, 0}}), Rules(41, 0, 0, 1));
    // Outside party mode the world's own picture comes first, and blinks
    // while the own progress is 0.
    EXPECT_EQ((Layers{{3, 30, 0, 0}, {3, 24, 0, 1}}), Rules(41, 0, 0, 0));
}

TEST_F(GmMapTagRules, CompactModeShowsDots) {
    Progress({});
    // In compact mode, map 23 becomes a single dot at cell 13.
    EXPECT_EQ((Layers{{3, 1, 13, 0}}), Rules(23, 1, 0, 0));
    EXPECT_EQ(Layers{}, Rules(24, 1, 0, 0));  // a type the dots leave out
    EXPECT_EQ((Layers{{3, 1, 0, 0}, {3, 2, 0, 1}}), Rules(40, 1, 0, 0));  // 40 mod 5, blinking
}

TEST_F(GmMapTagRules, RedirectsHoldersAndUnknownWorlds) {
    // Map 757 is drawn through its own images, 45 normally and 46 in compact mode, rather than
    // through map 23's. Hover moves the first to cell 1.
    EXPECT_EQ((Layers{{3, 45, 1, 0}}), Rules(757, 0, 1, 0));
    EXPECT_EQ((Layers{{3, 46, 0, 0}}), Rules(757, 1, 0, 0));
    // The contested world: the holder's ring and emblem over the picture.
    Progress({{2, 42}});  // progress 1
    // The kind 0 and kind 1 layers, both image 58, sit between the picture and the top image.
    EXPECT_EQ((Layers{{3, 16, 0, 0}, {0, 58, 0, 0}, {1, 58, 0, 0}, {3, 18, 0, 0}}), Rules(42, 0, 0, 0));
    // Map 43's world 9 has no pictures of its own: one kind-2 layer stands in, still honouring
    // hover.
    EXPECT_EQ((Layers{{2, 0, 1, 0}}), Rules(43, 0, 1, 0));
    // Type 2 shows only in party mode.
    EXPECT_EQ(Layers{}, Rules(44, 0, 0, 0));
    EXPECT_EQ((Layers{{3, 49, 1, 0}}), Rules(44, 0, 0, 1));
}

// ---- The frames --------------------------------------------------------------------

struct GmMapTagFrames : UiTest::UiAllTexts {
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(kConstMissionCount);
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    RandomMwc random{};

    void SetUp() override {
        UiAllTexts::SetUp();
        // A fixed seed makes the blink delays repeatable from run to run.
        RandomMwcSeed(&random, 3, 5);
        PropSet(kPropSlotRandom, &random);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        PropSet(kPropSlotGuild, GuCliContextCreate());
        PropSet(kPropSlotParty, PyCliContextCreate());
        for (ConstMission::CMap& r : rows)
            r.world = 9, r.standsFor = kMapNone, r.word15 = 1440;
        for (uint32_t id : {40u, 45u, 17u, 837u}) {
            rows[id].world = 0, rows[id].type = 5, rows[id].worldX = 100, rows[id].worldY = 100;
        }
        rows[44].world = 0, rows[44].type = 2;
        rows[46] = rows[40];
        rows[46].flags = 0x10000;  // a special map
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
        // Map 46 is not in the visited list.
        MapClients::Visit({40, 45, 17, 837, 44});
    }
    void TearDown() override {
        // The frames go first, while the clients and the table they read are still in place; the
        // clients are then freed in reverse order of creation.
        FrDestroyChildren(parent);
        maps.reset();
        PyCliContextDestroy(static_cast<PyCliContext*>(PropGet(kPropSlotParty)));
        PropSet(kPropSlotParty, nullptr);
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        PropSet(kPropSlotRandom, nullptr);
        UiAllTexts::TearDown();
    }
};

TEST_F(GmMapTagFrames, ALabelCarriesItsTagAndItsName) {
    // The label holds the tag as child 0 and the name as child 1. The tag makes one child frame
    // per layer, numbered from 0x1000000.
    HFrame label = FrCreate(parent, 0x100, 48, LocationLabel, 40, nullptr);
    HFrame tag = FrGetChild(label, 0);
    ASSERT_NE(0u, tag);
    ASSERT_NE(0u, FrGetChild(label, 1));
    uint32_t map = kMapNone;
    FrSend(label, kLocationCodeMapId, {}, &map);
    EXPECT_EQ(40u, map);
    ASSERT_NE(nullptr, LocationTagLayers(tag));
    EXPECT_EQ(2u, LocationTagLayers(tag)->Count());
    EXPECT_NE(0u, FrGetChild(tag, 0x1000000));
    EXPECT_NE(0u, FrGetChild(tag, 0x1000001));
    // Compact: the name hides and the tag turns to its dot.
    FrSend(label, kLocationCodeMode, 1u);
    EXPECT_EQ(2u, LocationTagLayers(tag)->Count());
    EXPECT_EQ(1u, (*LocationTagLayers(tag))[0].image);
    EXPECT_EQ(0u, FrGetChild(tag, 0x1000002));
}

TEST_F(GmMapTagFrames, AMapOfTypeTwoNeverTakesTheMouse) {
    // Type 2 ignores the mouse in both modes. A plain map takes it only outside compact mode,
    // while the special map 46 takes it even in compact mode.
    EXPECT_FALSE(LocationTagTakesMouse(44, 0));
    EXPECT_FALSE(LocationTagTakesMouse(44, 1));
    EXPECT_TRUE(LocationTagTakesMouse(40, 0));
    EXPECT_FALSE(LocationTagTakesMouse(40, 1));  // a dot in compact mode
    EXPECT_TRUE(LocationTagTakesMouse(46, 1));
}

TEST_F(GmMapTagFrames, TagsBlinkOutOfStep) {
    // Both tags draw on the same seeded random, so their delays differ but stay below 1.3 s.
    HFrame a = FrCreate(parent, 0x300, 3, GmMapCtlLocationTag, 40, nullptr);
    HFrame b = FrCreate(parent, 0x300, 4, GmMapCtlLocationTag, 45, nullptr);
    const float first = LocationTagBlinkDelay(a), second = LocationTagBlinkDelay(b);
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 1.3f);
    EXPECT_LT(second, 1.3f);
    EXPECT_NE(first, second);
}

TEST_F(GmMapTagFrames, TheActiveQuestsMapIsNamedInGreen) {
    // The active quest lies on map 837.
    ChCliContext* c = ChCliContextGet();
    ChCli::CQuest quest{};
    quest.id = 5;
    // Infinite marker coordinates give the quest no point, only a map.
    quest.markerX = quest.markerY = INFINITY;
    quest.mapId = 837;
    c->quests.Add(quest);
    c->activeQuest = 5;
    HFrame label = FrCreate(parent, 0x100, 48, LocationLabel, 40, nullptr);
    HFrame seventeen = FrCreate(parent, 0x100, 25, LocationLabel, 17, nullptr);
    HFrame own = FrCreate(parent, 0x100, 845, LocationLabel, 837, nullptr);
    // Map 17's label and the quest's own map 837 are green, while map 40's is not.
    EXPECT_EQ(0u, LocationLabelNameColour(label));
    EXPECT_EQ(0xFF00FF00u, LocationLabelNameColour(seventeen));
    EXPECT_EQ(0xFF00FF00u, LocationLabelNameColour(own));
    // The quest moves on: the names follow at its next event.
    c->activeQuest = 6;
    // Changing activeQuest alone does not recolour anything: the label updates only when the event
    // reaches it.
    FrSendMessage(seventeen, kChCliEventActiveQuestCleared.code, 0, 0);
    EXPECT_EQ(0u, LocationLabelNameColour(seventeen));
}

TEST_F(GmMapTagFrames, AHeldMapCarriesItsHoldersRing) {
    rows[50].world = 2, rows[50].type = 7, rows[50].worldX = 100, rows[50].worldY = 100;
    rows[50].words28[1] = 0;  // held by side 0
    // The old swap is undone before the new one is made, so the edited row 50 takes effect.
    maps.reset();
    maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
    MapClients::Visit({50});
    HFrame tag = FrCreate(parent, 0x300, 3, GmMapCtlLocationTag, 50, nullptr);
    ASSERT_NE(nullptr, LocationTagLayers(tag));
    // A held map has three layers, with the holder's ring second and a frame made for the third.
    ASSERT_EQ(3u, LocationTagLayers(tag)->Count());
    EXPECT_EQ(uint32_t(kTagHolderRing), (*LocationTagLayers(tag))[1].kind);
    EXPECT_NE(0u, FrGetChild(tag, 0x1000002));
    FrDestroy(tag);
    // The holder's emblem, by an index from the server past the emblem
    // table: entry 0 stands in.
    GuCliDeliver(GuCliOnMsg11D, GuildMsg::kS11D, {50, 3, 0, 0, L"Holder", L"HT", 1, 2, 3, 4, 5, 900, 7});
    // After these guild messages the second-to-top layer becomes the holder's emblem rather than
    // the ring.
    GuCliDeliver(GuCliOnMsg11E, GuildMsg::kS11E, {1, 0});
    tag = FrCreate(parent, 0x300, 3, GmMapCtlLocationTag, 50, nullptr);
    ASSERT_EQ(3u, LocationTagLayers(tag)->Count());
    EXPECT_EQ(uint32_t(kTagHolderEmblem), (*LocationTagLayers(tag))[2].kind);
    EXPECT_NE(0u, FrGetChild(tag, 0x1000002));
    FrDestroy(tag);
}

}  // namespace
