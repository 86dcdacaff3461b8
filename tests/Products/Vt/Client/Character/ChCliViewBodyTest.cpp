#include "../../../../Engine/Composite/CpsTestSupport.h"
#include "../Mission/MsCliTestSupport.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvManager.h"
#include "CharacterViewsTest.h"
#include "CharMsgLocal.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "GameMsgRecvRow.h"
#include "GrModel.h"
#include "ItemMsgRecord.h"
#include "MdlFrame.h"
#include <algorithm>
#include <string>
#include <vector>

// A player character's body as the world builds it: the character client
// makes the character's view, the view builds a player composite from the
// composite data file in the archive, and what the server says the
// character wears reaches the composite through the client's receive rows
// and the view's action queue.
namespace {

constexpr uint32_t kProfession = 1;
constexpr uint32_t kMap = 40;
constexpr uint32_t kTown = 0, kExplorable = 1;  // the map client's mission-map values

// The equipment slots of the server and the slots of the view's composite.
constexpr uint32_t kViewSlots[kChCliEquipSlots] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

// What the player's preference answers the views: other players in full
// texture quality.
bool s_fullResolution = false;

// The components an item part of a class dresses, and the geometry files
// of the item parts of this file.
struct ItemPart {
    uint32_t item, compositeClass, component, geometry;
};
constexpr ItemPart kParts[] = {
    {301, 15, 3, 0x40300},
    {302, 16, 4, 0x40400},
    {303, 18, 5, 0x40500},
    {304, 14, 6, 0x40600},
};
// A weapon hung at the body's main-hand link (its type code's position),
// and another whose id needs more than 16 bits, the item client's ids
// reaching to kItCliItemIdLimit.
constexpr uint32_t kSword = 310, kSwordModel = 0x41000, kSwordType = 2;
constexpr uint32_t kWideSword = 0x10000 + kSword, kWideSwordModel = 0x41001;
// Items whose looks name a composite record the file does not have, and a
// record of another profession.
constexpr uint32_t kNoRecordItem = 305, kOtherProfessionItem = 306;

// The base part shown in each component 0-7 with nothing worn: face, none,
// hair, the four body parts; the emblem draws into its sheet only.
constexpr uint32_t kBaseKinds[kCpsComponents] = {11, 0, 13, 3, 5, 6, 4, 0};

class ChCliViewBody : public CpsTest, protected ChCliOwnPlayerLinks {
protected:
    // Maps 0 to 40, none of a type that marks players.
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), std::vector<ConstMission::CMap>(kMap + 1)};
    bool (*savedResolution)() = nullptr;
    const uint16_t* (*savedName)(AgentId) = nullptr;

    ChCliViewBody() : CpsTest(L"ChCliViewBody") {}
    void SetUp() override {
        CpsTest::SetUp();
        ownPlayer = 0;
        s_fullResolution = false;
        ChCliSetLinks(&kLinks);
        savedResolution = AvGetGameState().playerResolution;
        savedName = AvGetGameState().agentName;
        AvGetGameState().playerResolution = [] { return s_fullResolution; };
        // The composite data as the client finds it at start: in the archive.
        CpsDataFile f;
        CpsTestAddBody(&f, 0, kProfession);
        for (const ItemPart& p : kParts) {
            const uint32_t id = f.Add(CpsTestHeader(p.compositeClass, kProfession), {{0, p.geometry}});
            ItCliTestPutItem(p.item, {id, 0, 0, 57400, 0, kCpsItemComposite});
        }
        ItCliTestPutItem(kSword, {kSwordModel, kSwordType, 0, 57400, 0, 0});
        ItCliTestPutItem(kWideSword, {kWideSwordModel, kSwordType, 0, 57400, 0, 0});
        const uint32_t other = f.Add(CpsTestHeader(15, kProfession + 1), {{0, 0x40700}});
        ItCliTestPutItem(kOtherProfessionItem, {other, 0, 0, 57400, 0, kCpsItemComposite});
        ItCliTestPutItem(kNoRecordItem, {uint32_t(f.records.size()) + 50, 0, 0, 57400, 0, kCpsItemComposite});
        Put(kCpsDataFileId, 0, f.Bytes());
        ASSERT_TRUE(CpsInit());
        // The skeleton is made of parts and has the main hand's link.
        PutModel(CpsTestGeometry(1, 0, kProfession, 0), CpsTestModel({kCpsLinkKeys[1]}, 72.0f, 0, true));
        for (uint32_t kind : {3u, 4u, 5u, 6u, 11u, 13u})
            PutModel(CpsTestGeometry(kind, 0, kProfession, 0), CpsTestModel());
        for (const ItemPart& p : kParts)
            PutModel(p.geometry, CpsTestModel());
        PutModel(kSwordModel, CpsTestModel());
        PutModel(kWideSwordModel, CpsTestModel());
        StartViews();
    }
    void TearDown() override {
        AgentViewShutdown();
        AvGetGameState().playerResolution = savedResolution;
        AvGetGameState().agentName = savedName;
        ChCliSetLinks(nullptr);
        ownPlayer = 0;
        CpsTest::TearDown();
    }

    // The map entered, as the map client hears it before the views start.
    static void EnterMap(uint32_t missionMap) {
        MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, 1).U32(2, kMap).U32(3, missionMap).Data(), nullptr);
        AgentViewShutdown();
        StartViews();
    }
    // No map is loaded, so nothing sorts the views by the map's cells:
    // every view is in every frame.
    static void StartViews() {
        AgentViewInit();
        AvManagerUsePartition(false);
    }
    // A player of the test's profession and its character, whose view the
    // client makes when the agent enters.
    static AvCharView* PlayerCharacter(uint32_t player, AgentId agent) {
        EXPECT_TRUE(ChCliRecvPlayer(player, agent, CpsTestAppearance(kProfession, 0, 0), 0, 0, 0, L"Wren"));
        ChCliTestMakeCharacter(agent, kChCliRefPlayer + player);
        AgNotifyFlush();
        return AvCharOf(AvGetCharView(agent));
    }
    // The server's messages, handed to the character client's own receive
    // rows as the game connection does; each answers what the row returns.
    static uint32_t Receive(uint32_t id, const void* record) {
        const MsgRecvHandler row = GameMsgFindRecvHandler("CharMsg", id);
        EXPECT_TRUE(row) << "no receive row for " << id;
        return row ? row(record, nullptr) : 0;
    }
    static uint32_t SendEquipment(AgentId agent, const uint32_t (&items)[kChCliEquipSlots]) {
        ItemMsgRecord record(CharMsgRecv::k6E);
        record.Set(1, agent);
        for (uint32_t k = 0; k < kChCliEquipSlots; ++k)
            record.Set(k + 2, items[k]);
        return Receive(0x6E, record.Data());
    }
    static uint32_t SendSlot(AgentId agent, uint32_t slot, uint32_t item) {
        return Receive(0x6F, ItemMsgRecord(CharMsgRecv::k6F, {agent, slot, item}).Data());
    }
    static uint32_t SendState(AgentId agent, uint32_t flags) {
        return Receive(0xF1, ItemMsgRecord(CharMsgRecv::kF1, {agent, flags}).Data());
    }
    // The player's own character in a town, its body built.
    static constexpr AgentId kOwn = 41;
    static AvCharView* OwnCharacterInTown() {
        EnterMap(kTown);
        ownPlayer = 3;
        AvCharView* v = PlayerCharacter(3, kOwn);
        EXPECT_TRUE(v && v->composite) << "no body was built";
        return v && v->composite ? v : nullptr;
    }
    // One frame as the client runs it: the views' step, then the draw,
    // which carries out the composites' work before the views gather.
    // True when every render model of the view's body is in the frame.
    static bool Frame(const AvCharView* v) {
        AvTimeStep(0.02f);
        Array<HHandle> list;
        uint32_t first = 0, count = 0;
        AvDraw(0.02f, &list, &first, &count);
        std::vector<const GrModel*> drawn;
        for (uint32_t i = first; i < first + count; ++i)
            drawn.push_back(GrModelFromHandle(list[i]));
        // The body's own render models as they stand after the frame.
        Array<HHandle> body;
        if (v->model)
            ModelUpdateAnimation(v->model, &body, 0.0f, 0);
        bool all = body.Count() > 0;
        for (HHandle h : body)
            all = all && std::find(drawn.begin(), drawn.end(), GrModelFromHandle(h)) != drawn.end();
        for (HHandle h : list)
            HandleClose(h);
        return all;
    }
    // The geometry the body combines: the item part where one is worn,
    // else the base part.
    static std::vector<uint32_t> Dressed(const std::vector<uint32_t>& worn) {
        std::vector<uint32_t> list;
        for (uint32_t c = 0; c < kCpsComponents; ++c) {
            uint32_t geometry = kBaseKinds[c] ? CpsTestGeometry(kBaseKinds[c], 0, kProfession, 0) : 0;
            for (const ItemPart& p : kParts)
                if (p.component == c && std::find(worn.begin(), worn.end(), p.item) != worn.end())
                    geometry = p.geometry;
            if (geometry)
                list.push_back(geometry);
        }
        return list;
    }
    static std::vector<uint32_t> Combined(HHandle composite) {
        const CICompositePlayer* p = CpsPlayerOf(composite);
        return std::vector<uint32_t>(p->geometryIds, p->geometryIds + p->geometryCount);
    }
    static std::vector<uint32_t> Slots(HHandle composite) {
        std::vector<uint32_t> slots;
        for (uint32_t s = 0; s < kCpsSlotCount; ++s)
            slots.push_back(CpsGetSlotItem(composite, s));
        return slots;
    }
    // The server's nine equipment slots as the view's composite holds them.
    static std::vector<uint32_t> InViewSlots(const uint32_t (&items)[kChCliEquipSlots]) {
        std::vector<uint32_t> slots(kCpsSlotCount);
        for (uint32_t s = 0; s < kChCliEquipSlots; ++s)
            slots[kViewSlots[s]] = items[s];
        return slots;
    }
};

}  // namespace

// The composite reads quality 0 as full texture resolution and 1 as half:
// full for the player's own character, on explorable maps and missions, or
// by the player's preference; half for other players in towns.
TEST_F(ChCliViewBody, TheBodysTextureQualityFollowsWhoseItIsTheMapAndThePreference) {
    static const struct {
        const char* name;
        bool own;
        uint32_t missionMap;
        bool preference;
        uint32_t quality;
    } kCases[] = {
        {"the own character in a town", true, kTown, false, 0},
        {"another player in a town", false, kTown, false, 1},
        {"another player on an explorable map", false, kExplorable, false, 0},
        {"another player in a town, by preference", false, kTown, true, 0},
        {"the own character on an explorable map", true, kExplorable, false, 0},
    };
    uint32_t player = 3;
    AgentId agent = 41;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ++player;
        ++agent;
        EnterMap(c.missionMap);
        s_fullResolution = c.preference;
        ownPlayer = c.own ? player : 2;
        AvCharView* v = PlayerCharacter(player, agent);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->composite) << "no body was built";
        ASSERT_TRUE(CpsIsPlayer(v->composite));
        EXPECT_EQ(c.quality, CpsPlayerOf(v->composite)->quality);
        HModel body = CpsGetModel(v->composite);
        EXPECT_EQ(ModelFromHandle(body), ModelFromHandle(v->model)) << "the view shows the composite's model";
        HandleClose(body);
    }
}

// The whole-equipment message carries zeros in the empty slots. The body
// stays built and drawn through a partly filled set, an empty one, and
// single-slot changes after it; each slot holds what was sent last.
TEST_F(ChCliViewBody, EmptySlotsInTheWholeEquipmentLeaveTheBodyDrawn) {
    AvCharView* v = OwnCharacterInTown();
    ASSERT_TRUE(v);
    const HHandle composite = v->composite;
    HModel body = CpsGetModel(composite);
    ASSERT_TRUE(body);
    EXPECT_TRUE(Frame(v));
    ASSERT_EQ(Dressed({}), Combined(composite)) << "the bare body";

    static const struct {
        const char* name;
        uint32_t items[kChCliEquipSlots];
    } kSets[] = {
        {"some slots filled", {kSword, 0, 301, 302, 0, 0, 304, 0, 0}},
        {"every slot empty", {}},
        {"all armour, no weapon", {0, 0, 301, 302, 0, 303, 304, 0, 0}},
    };
    for (const auto& s : kSets) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(1u, SendEquipment(kOwn, s.items));
        EXPECT_TRUE(Frame(v)) << "the body left the frame";
        EXPECT_EQ(composite, v->composite) << "the body was rebuilt or lost";
        EXPECT_EQ(ModelFromHandle(body), ModelFromHandle(v->model));
        EXPECT_EQ(InViewSlots(s.items), Slots(composite));
        EXPECT_EQ(Dressed(std::vector<uint32_t>(std::begin(s.items), std::end(s.items))), Combined(composite));
        HModel sword = CpsGetSlotModel(composite, 0);
        EXPECT_EQ(s.items[0] != 0, sword != nullptr) << "the sword hangs at the hand";
        HandleCloseIfSet(sword);
    }

    // Then the server changes single slots.
    static const struct {
        uint32_t slot, item;
    } kChanges[] = {{0, kSword}, {5, 0}, {3, 0}, {5, 302}, {0, 0}, {2, 0}, {6, 0}, {5, 0}};
    uint32_t items[kChCliEquipSlots] = {0, 0, 301, 302, 0, 303, 304, 0, 0};
    for (const auto& c : kChanges) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " to " << c.item);
        items[c.slot] = c.item;
        EXPECT_EQ(1u, SendSlot(kOwn, c.slot, c.item));
        EXPECT_TRUE(Frame(v)) << "the body left the frame";
        EXPECT_EQ(composite, v->composite);
        EXPECT_EQ(InViewSlots(items), Slots(composite));
        EXPECT_EQ(Dressed(std::vector<uint32_t>(std::begin(items), std::end(items))), Combined(composite));
    }
    HandleClose(body);
}

// Dying and rising again show the hands' items anew from what the view
// keeps of them; an item id past 16 bits must come back whole, not as the
// other item its low bits name.
TEST_F(ChCliViewBody, AWeaponKeepsItsWholeIdThroughDeathAndRising) {
    EnterMap(kExplorable);
    static const struct {
        uint32_t hand, item;
    } kCases[] = {{0, kWideSword}, {1, kWideSword}, {0, kSword}};
    uint32_t player = 3;
    AgentId agent = 41;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "hand " << c.hand << " item " << c.item);
        ++player;
        ++agent;
        AvCharView* v = PlayerCharacter(player, agent);
        ASSERT_TRUE(v && v->composite);
        EXPECT_EQ(1u, SendSlot(agent, c.hand, c.item));
        EXPECT_TRUE(Frame(v));
        ASSERT_EQ(c.item, CpsGetSlotItem(v->composite, c.hand));
        for (uint32_t flags : {uint32_t(kAvStateDead), 0u}) {
            EXPECT_EQ(1u, SendState(agent, flags));
            EXPECT_TRUE(Frame(v));
            EXPECT_EQ(c.item, CpsGetSlotItem(v->composite, c.hand)) << (flags ? "dead" : "risen");
        }
    }
}

// What the server gets wrong in the equipment messages is logged where it
// enters and changes nothing it should not: the connection goes on, and
// the body stays as it was and in the frame.
TEST_F(ChCliViewBody, BadEquipmentFromTheServerIsRefusedWhereItEnters) {
    AvCharView* v = OwnCharacterInTown();
    ASSERT_TRUE(v);
    ASSERT_EQ(1u, SendEquipment(kOwn, {kSword, 0, 301, 302, 0, 0, 304, 0, 0}));
    ASSERT_TRUE(Frame(v));
    const std::vector<uint32_t> geometry = Dressed({301, 302, 304});
    ASSERT_EQ(geometry, Combined(v->composite));
    // The view names the character in its log lines through the game's
    // string table, which is not loaded here: the lines go unnamed.
    AvGetGameState().agentName = nullptr;

    static const struct {
        const char* name;
        AgentId agent;
        uint32_t slot, item;
        const wchar_t* logged;
        // The composite slot that takes the item though the body cannot
        // wear it (9 none: nothing changes).
        uint32_t viewSlot;
    } kCases[] = {
        {"a slot past the nine", kOwn, 9, 303, L"ChCliApi: ChCliSetAgentSlot(): slot 9 for agent 41, at most 8", 9},
        {"a slot of all ones", kOwn, 0xFFFFFFFF, 303, L"ChCliSetAgentSlot(): slot 4294967295 for agent 41", 9},
        {"an agent that is no character", 999, 2, 303, L"ChCliSetAgentSlot(): agent 999 is not a character", 9},
        {"an item never reported", kOwn, 2, 777, L"equipped unreported item #777", 9},
        {"an item past the item client's ids", kOwn, 3, kItCliItemIdLimit,
         L"equipped unreported item #1048576", 9},
        {"a composite record past the file's", kOwn, 5, kNoRecordItem, L"has no record", 6},
        {"a composite record of another profession", kOwn, 4, kOtherProfessionItem,
         L"is not compatible with character profession 1", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> slots = Slots(v->composite);
        LogLines log;
        EXPECT_EQ(1u, SendSlot(c.agent, c.slot, c.item)) << "the connection goes on";
        EXPECT_TRUE(Frame(v));
        EXPECT_EQ(1, log.Count(c.logged, 2));
        if (c.viewSlot < kCpsSlotCount)
            slots[c.viewSlot] = c.item;
        EXPECT_EQ(slots, Slots(v->composite));
        EXPECT_EQ(geometry, Combined(v->composite)) << "the body wears what it wore";
    }
}
