/*
 * Tests how a character shows what it carries. This covers the weapon selector and projectile
 * kinds, equipping reported items, held objects and the two-handed display, sound flags, queued
 * server equips, glows, body quality, costumes, team colours, portraits, attention markers, and
 * the queued work of composites. Through the model-file hooks, attached models take names built
 * from their file ids, and FileOf reads those ids back, so a test can tell which file was attached
 * without writing it. Item kinds come from the item client through Report. A test sees the outcome
 * in the view's fields, its attachments, or its composite slots.
 */
#include "AvAttach.h"
#include "AvCharEquip.h"
#include "AvCharTestSupport.h"
#include "AvGhost.h"
#include "AvModelSupport.h"
#include "ConstEffect.h"
#include "Cps.h"
#include "ItemMsgRecord.h"
#include "MdlInstance.h"
#include <algorithm>
#include <cwchar>
#include <string>

namespace {

// Item kinds of the tests' items: item n has kind n % 100.
uint32_t Item(uint32_t kind, uint32_t n = 1) { return n * 100 + kind; }

// Attached files are named by their ids and never written: a model of a
// missing file still tells its name, which is all these tests read.
void Name(uint32_t file, wchar_t out[260]) { swprintf(out, 260, L"missing-%u.mdl", file); }
uint32_t Everything(const wchar_t*) { return 1; }
// The third hook is left null.
const AvModelFileHooks kHooks = {Name, Everything, nullptr};

// Reads the number after the last dash. For example, "missing-14392.mdl" gives 14392, because
// wcstoul stops at the dot. A name without a dash gives 0.
uint32_t FileOf(HModel model) {
    wchar_t name[260];
    ModelGetFileName(model, 260, name);
    const wchar_t* dash = wcsrchr(name, L'-');
    return dash ? uint32_t(wcstoul(dash + 1, nullptr, 10)) : 0;
}

class AvCharEquipTest : public AvCharTest {
protected:
    // Model files of this test. They are begun in SetUp and ended in TearDown after every handle
    // is closed.
    AvModelFiles files;
    // Every body created by Armed and by the fallback test, closed in TearDown.
    std::vector<HModel> bodies;

    void SetUp() override {
        AvCharTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharEquip"));
        AvSetModelFileHooks(&kHooks);
    }
    void TearDown() override {
        // Views still alive are destroyed before the ghosts, the body handles, the manager and the
        // files are shut down.
        for (AgentId a : made_)
            if (AvGetCharView(a))
                AvDestroyCharView(a);
        made_.clear();
        AvGhostShutdown();
        for (HModel m : bodies)
            HandleClose(m);
        AvManagerShutdown();
        files.End();
        AvCharTest::TearDown();
    }
    // A character with a body, carrying what the state word says, with
    // the items of these kinds reported by the item client.
    AvCharView* Armed(AgentId id, uint32_t state) {
        AvCharView* v = Char(id, 0, 0);
        MdlModelData data;
        data.flags = kMdlDataTracks;
        data.tracks = {MdlBoneTrack()};
        data.sequences = {{0, 1, 0, 100000}};
        // The count in the name keeps each body's file distinct, such as body0.mdl and body1.mdl.
        HModel m = files.Create((L"body" + std::to_wstring(bodies.size()) + L".mdl").c_str(), data);
        bodies.push_back(m);
        AvViewSetModel(v, m);
        // The state word is set after the model, so any held-object bits are in place before
        // anything is equipped.
        v->current.state = state;
        return v;
    }
    static void Report(uint32_t item) {
        // The reported model takes the item number plus 5000, and the kind is the item's last two
        // digits.
        ItCliTestPutItem(item, ItemClient::CItemModel{item + 5000, uint8_t(item % 100), 0, 0, 0, 0});
    }
    static uint32_t AttachedFile(AvCharView* v, uint32_t type) {
        const IAgentView::LinkObject* o = AvCharFindAttachment(v, type, 0);
        // Gives 0 when no attachment of that type is found.
        return o ? FileOf(o->models[0]) : 0;
    }
};

}  // namespace

// Kind 24 turns most selectors into 1, but main-hand kinds 22 and 36 keep theirs (7 and 11). An
// unknown kind such as 99 gives 0. The projectile kind depends on the main hand alone.
TEST(AvCharEquipSelector, TheMainHandChoosesAndAShieldOverrulesAllButTwo) {
    static const struct {
        uint32_t main, off;
        uint32_t selector, projectile;
    } kCases[] = {
        {2, 46, 2, 2},  {5, 46, 4, 1},  {5, 24, 1, 1},  {15, 46, 3, 3},  {22, 24, 7, 3}, {26, 46, 8, 3},
        {27, 46, 2, 7}, {28, 46, 5, 0}, {42, 24, 1, 0}, {32, 46, 9, 4},  {35, 46, 10, 5}, {36, 24, 11, 6},
        {6, 46, 6, 0},  {46, 46, 0, 0}, {46, 24, 1, 0}, {99, 46, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.main) + " with " + std::to_string(c.off));
        EXPECT_EQ(c.selector, AvCharWeaponSelector(c.main, c.off, 0));
        EXPECT_EQ(c.projectile, AvCharProjectileKind(c.main, 0));
    }
}

// Staffs and wands (kinds 22 and 26) hit with their item's impact class,
// which the sounds number as an attack type; the same mapping gives a
// thrown item's hit its kind.
TEST(AvCharEquipSelector, StaffsAndWandsTakeTheImpactKindOfTheirItemsClass) {
    // The hooks return the item as its own impact class, so each case's class goes straight
    // through.
    static const AvCharItemHooks kHooks = {[](uint32_t item) { return item; }, nullptr};
    const AvCharItemHooks* const saved = AvCharSetItemHooks(&kHooks);
    static const struct {
        uint32_t impactClass, kind;
    } kCases[] = {{3, 9}, {4, 12}, {5, 13}, {6, 8}, {7, 10}, {8, 14}, {11, 11}, {13, 10}, {14, 3}, {0, 3}};
    AvCharPlugins& p = AvCharGetPlugins();
    const auto savedKind = p.itemImpactKind;
    p.itemImpactKind = nullptr;
    // With itemImpactKind null, plugging in must fill it, which the assertion in the loop checks.
    AvCharEquipPlugIn();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.impactClass);
        EXPECT_EQ(c.kind, AvCharProjectileKind(22, c.impactClass));
        EXPECT_EQ(c.kind, AvCharProjectileKind(26, c.impactClass));
        ASSERT_TRUE(p.itemImpactKind);
        EXPECT_EQ(c.kind, p.itemImpactKind(c.impactClass));
    }
    AvCharSetItemHooks(nullptr);
    // Without item hooks, the class falls to 14, which maps to 3.
    EXPECT_EQ(3u, AvCharProjectileKind(22, 8)) << "without the item client: class 14";
    // The saved plugin and hooks are restored, so later tests see the originals.
    p.itemImpactKind = savedKind;
    AvCharSetItemHooks(saved);
}

TEST_F(AvCharEquipTest, EquippingSetsTheWeaponsFromTheReportedKinds) {
    AvCharView* v = Armed(5, 0);
    Report(Item(5));
    Report(Item(24));
    AvCharEquip(v, 0, Item(5));
    // Kind 5 gives selector 4 and projectile 1, as in the selector table.
    EXPECT_EQ(4u, v->weaponSet);
    EXPECT_EQ(1u, v->projectileKind);
    AvCharEquip(v, 1, Item(24));
    EXPECT_EQ(1u, v->weaponSet) << "the shield";
    AvCharUnequip(v, 1);
    // Taking the shield off gives the main hand's selector back.
    EXPECT_EQ(4u, v->weaponSet);
    EXPECT_EQ(Item(5), v->mainItem);
    EXPECT_EQ(0u, v->offItem);
}

TEST_F(AvCharEquipTest, AnUnreportedItemIsLoggedAndIgnored) {
    AvCharView* v = Armed(5, 0);
    Report(Item(5));
    AvCharEquip(v, 0, Item(5));
    AvCharEquip(v, 0, Item(2, 7));  // never reported
    // The earlier item and selector stay unchanged.
    EXPECT_TRUE(Logged(2, L"(AgentId=5) equipped unreported item #702"));
    EXPECT_EQ(Item(5), v->mainItem);
    EXPECT_EQ(4u, v->weaponSet);
}

TEST_F(AvCharEquipTest, HeldObjectsReplaceTheWeaponsByClass) {
    static const struct {
        const char* name;
        uint32_t heldClass, variant, mainKind;
        uint32_t mainFile, offType, offFile;
        uint32_t selector;
    } kCases[] = {
        {"class 1", 1, 0, 5, 369360, 0, 0, 11},
        {"class 2", 2, 0, 5, 369359, kAvAttachCarried, 369356, 1},
        {"class 3 with a kind 2", 3, 0, 2, 14392, 0, 0, 1},
        {"class 3 with a kind 5: the weapons stay", 3, 0, 5, 0, 0, 0, 4},
        {"class 4", 4, 0, 5, 14392, kAvAttachOffHand, 158394, 9},
        {"class 5, variant 1", 5, 1, 5, 14392, kAvAttachOffHand, 175885, 2},
        {"class 4, variant 2 with a kind 2", 4, 2, 2, 14392, kAvAttachOffHand, 230701, 9},
        {"a kind 6 shows its weapons", 2, 0, 6, 0, 0, 0, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The held class sits from bit 16 and the variant from bit 24 of the state word.
        AvCharView* v = Armed(5, (c.heldClass << 16) | (c.variant << 24));
        Report(Item(c.mainKind));
        AvCharEquip(v, 0, Item(c.mainKind));
        EXPECT_EQ(c.mainFile, AttachedFile(v, kAvAttachMainHand));
        if (c.offType)
            EXPECT_EQ(c.offFile, AttachedFile(v, c.offType));
        else
            EXPECT_EQ(0u, AttachedFile(v, kAvAttachOffHand) + AttachedFile(v, kAvAttachCarried));
        EXPECT_EQ(c.selector, v->weaponSet);
        // The view is destroyed and made_ cleared, so Armed can reuse id 5 and TearDown does not
        // destroy it twice.
        AvDestroyCharView(5);
        made_.clear();
    }
}

TEST_F(AvCharEquipTest, TheTwoHandedDisplayFollowsTheMainHandsKind) {
    AvCharView* v = Armed(5, kAvStateTwoHanded);
    HModel body = nullptr;
    // Only the composite is needed, so the body handle it returns is closed at once.
    v->composite = CpsCreateComposite(0x1234, 0, v->position, &body, nullptr);
    ASSERT_TRUE(v->composite);
    HandleClose(body);
    Report(Item(2));
    Report(Item(5));
    Report(Item(6));
    AvCharEquip(v, 0, Item(2));
    EXPECT_EQ(153621u, AttachedFile(v, kAvAttachMainHand));
    EXPECT_EQ(0u, CpsGetSlotItem(v->composite, 0));
    AvCharEquip(v, 0, Item(5));
    // With kind 5, the display moves to the off hand and the main hand has no model.
    EXPECT_EQ(0u, AttachedFile(v, kAvAttachMainHand)) << "the display's model was replaced";
    EXPECT_EQ(153624u, AttachedFile(v, kAvAttachOffHand));
    EXPECT_EQ(0u, CpsGetSlotItem(v->composite, 0)) << "not the composite's slot";
    AvCharEquip(v, 0, Item(6));
    EXPECT_EQ(0u, AttachedFile(v, kAvAttachOffHand) + AttachedFile(v, kAvAttachMainHand))
        << "a kind 6 shows the item itself";
    EXPECT_EQ(Item(6), CpsGetSlotItem(v->composite, 0));
    // Held class 1 is added to the two-handed state, and its model replaces the display.
    v->current.state = kAvStateTwoHanded | (1u << 16);
    AvCharEquip(v, 0, Item(2));
    EXPECT_EQ(369360u, AttachedFile(v, kAvAttachMainHand)) << "a held object wins over the display";
}

// Each known input bit maps to its own output bit, and input without any of them gives 8, as 0x2
// does. For example, 0x4811 is 0x4000 | 0x800 | 0x10 | 0x1, which maps to 0x200 | 0x2 | 0x20 | 0x1
// = 0x223.
TEST(AvCharEquipSound, FlagsMapBitByBitAndNoneIsEight) {
    static const struct {
        uint32_t in, out;
    } kCases[] = {{0, 8},         {0x1, 0x1},     {0x80, 0x80},   {0x10, 0x20},    {0x8, 0x40},
                  {0x400, 0x4},   {0x800, 0x2},   {0x100, 0x100}, {0x2000, 0x10},  {0x4000, 0x200},
                  {0x2, 8},       {0x4811, 0x223}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, AvCharMapSoundFlags(c.in));
    }
}

TEST_F(AvCharEquipTest, TheQueuedEquipOfTheServerReachesTheHands) {
    AvCharView* v = Armed(5, 0);
    Report(Item(35));
    AvQueueEquip(5, 0, Item(35));
    Frame();
    EXPECT_EQ(Item(35), v->mainItem);
    // Kind 35 gives selector 10 and projectile 5.
    EXPECT_EQ(10u, v->weaponSet);
    EXPECT_EQ(5u, v->projectileKind);
    AvQueueWeapons(5, 0);  // the server emptied the main hand
    Frame();
    EXPECT_EQ(0u, v->mainItem);
    EXPECT_EQ(0u, v->weaponSet);
}

// A refresh with clear empties both hands; without it the hands take again
// what the character client holds (after a cinematic).
TEST_F(AvCharEquipTest, RefreshingTheWeaponsClearsOrReEquipsFromTheCharacterClient) {
    AvCharView* v = Armed(5, 0);
    Report(Item(35));
    AvQueueEquip(5, 0, Item(35));
    Frame();
    ASSERT_EQ(Item(35), v->mainItem);
    AvRefreshCharWeapons(5, 1);
    Frame();
    EXPECT_EQ(0u, v->mainItem);
    AvGameState& g = AvGetGameState();
    const auto saved = g.agentWeapon;
    // The hook hands out the item only for agent 5's main hand; any other hand reads 0.
    g.agentWeapon = [](AgentId agent, uint32_t hand) { return agent == 5 && hand == 0 ? Item(35) : 0u; };
    AvRefreshCharWeapons(5, 0);
    Frame();
    EXPECT_EQ(Item(35), v->mainItem);
    EXPECT_EQ(10u, v->weaponSet);
    EXPECT_EQ(0u, v->offItem) << "an empty hand stays empty";
    // The hook is restored, so later tests see the original.
    g.agentWeapon = saved;
}

// A glow tints texture layer 10 with its colour and holds the layer; a
// glow number past the table is logged and changes nothing.
TEST_F(AvCharEquipTest, AGlowTintsLayerTenWithItsColour) {
    AvCharView* v = Armed(5, 0);
    // Glow 99 is past the table: it is logged, and neither flag is set.
    AvSetGlow(5, 99);
    EXPECT_EQ(0u, v->charFlags & (kAvCharLayer10 | kAvCharGlow));
    EXPECT_TRUE(Logged(2, L"AvSetGlow(): glow 99"));
    AvSetGlow(5, 3);
    EXPECT_EQ(uint32_t(kAvCharLayer10 | kAvCharGlow), v->charFlags & (kAvCharLayer10 | kAvCharGlow));
    const ModelInstance* m = ModelFromHandle(v->model);
    // Effect id 10 must be among the model's effect ids.
    EXPECT_NE(std::end(m->effectIds), std::find(std::begin(m->effectIds), std::end(m->effectIds), 10));
    const uint8_t* c = ConstGlowGet(3)->color;
    EXPECT_FLOAT_EQ(c[0] / 255.0f, m->params[0][0]);
    EXPECT_FLOAT_EQ(c[1] / 255.0f, m->params[0][1]);
    EXPECT_FLOAT_EQ(c[2] / 255.0f, m->params[0][2]);
    // The first parameter is the glow's colour scaled from 0–255 to 0–1, with an alpha of 1.
    EXPECT_FLOAT_EQ(1.0f, m->params[0][3]);
}

TEST_F(AvCharEquipTest, BodiesAreInFullQualityForTheOwnCharacterOnExplorableMapsOrByPreference) {
    // Static, so that the capture-free game-state lambdas can read them.
    static bool pref = false;
    static uint32_t mission = 0;
    static const struct {
        const char* name;
        bool own, pref;
        uint32_t missionMap;
        uint32_t quality;
    } kCases[] = {
        // The composite reads 0 as full resolution and 1 as half.
        {"another player in a town", false, false, 0, 1},
        {"the own character in a town", true, false, 0, 0},
        {"another player on an explorable map", false, false, 1, 0},
        {"another player in a town, by preference", false, true, 0, 0},
    };
    AvGameState& g = AvGetGameState();
    const auto savedPref = g.playerResolution;
    const auto savedMission = g.missionMap;
    g.playerResolution = [] { return pref; };
    g.missionMap = [] { return mission; };
    // The first snapshot is taken before the view is made. Each case then retakes it after
    // changing pref and mission.
    AvMapSnapshotTake();
    AvCharView* v = Armed(5, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        pref = c.pref;
        mission = c.missionMap;
        AvMapSnapshotTake();
        v->charFlags = c.own ? v->charFlags | kAvCharControlled : v->charFlags & ~kAvCharControlled;
        EXPECT_EQ(c.quality, AvCharBodyQuality(v));
    }
    v->charFlags &= ~kAvCharControlled;
    g.playerResolution = savedPref;
    g.missionMap = savedMission;
    // The hooks are restored, and a new snapshot taken from them.
    AvMapSnapshotTake();
}

TEST_F(AvCharEquipTest, RemovingACostumeRestoresTheBodysModelScaleAndIdle) {
    AvCharView* v = Armed(5, 0);
    HModel body = nullptr, costume = nullptr;
    float scale = 0;
    // Composites over files the tests never wrote: placeholder models.
    v->composite = CpsCreateComposite(0x1234, 0, v->position, &body, &scale);
    v->costumeComposite = CpsCreateComposite(0x1235, 0, v->position, &costume, &scale);
    ASSERT_TRUE(v->composite && v->costumeComposite);
    ModelSetScale(body, 1.5f);
    AvViewSetModel(v, costume);
    AvViewSetScale(v, 3.0f, false);
    // Any non-zero reference; it must read 0 after removal.
    v->costumeRef = 0x20000001;
    AvCharAttach(v, kAvAttachAura, 4, 300, 0, kAvAttachNoPreload);
    AvCharPlayKindNatural(v, 15);
    // The kind is set by hand, so the test does not depend on the costume's model having that
    // sequence.
    v->animKind = 15;  // the costume's own kind, whether or not its model has it
    AvCharRemoveCostume(v);
    EXPECT_EQ(ModelFromHandle(body), ModelFromHandle(v->model));
    EXPECT_EQ(1.5f, v->scale);
    EXPECT_EQ(AvCharIdleKind(v), v->animKind);
    // The idle kind must differ from 15, so the check sees a real change.
    EXPECT_NE(15u, v->animKind);
    EXPECT_EQ(nullptr, v->costumeComposite);
    EXPECT_EQ(0u, v->costumeRef);
    EXPECT_EQ(0u, AvCharAttachmentCount(v, kAvAttachAura)) << "every attachment goes at once";
    HandleClose(body);
    HandleClose(costume);
}

// A player the server has given no appearance yet wears a body that is no
// player's composite: the team colours pass its emblem by (they once took
// it for a player's and failed the composite's type check).
TEST_F(AvCharEquipTest, APlayerWithoutAPlayersBodyHasNoEmblemToClear) {
    // The extra arguments give the view a non-zero player number, which the assertion checks. The
    // body below still is not a player's composite.
    AvCharView* v = Char(6, 0, 0, 4, 9);
    ASSERT_NE(nullptr, v);
    ASSERT_NE(0u, v->playerNumber);
    HModel body = nullptr;
    v->composite = CpsCreateComposite(0x1236, 0, v->position, &body, nullptr);
    ASSERT_TRUE(v->composite);
    EXPECT_FALSE(CpsIsPlayer(v->composite));
    v->flags |= kAvFlagModelDrawn;
    // The test passes if the refresh returns without failing on the non-player composite.
    AvCharRefreshTeamColor(v);
    HandleClose(body);
}

TEST_F(AvCharEquipTest, TheWeaponModelIsTheFallbackUntilTheViewIsDrawn) {
    AvCharView* v = Armed(5, 0);
    HModel fallback = files.Create(L"fallback.mdl", MdlModelData());
    bodies.push_back(fallback);
    static const struct {
        const char* name;
        bool drawn;
        bool fallbackWanted;
    } kCases[] = {{"not drawn yet", false, true}, {"drawn, empty hand: the body", true, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvViewSetFlags(v, kAvFlagModelDrawn, c.drawn);
        HModel got = AvCharGetWeaponModel(v, fallback);
        ASSERT_TRUE(got);
        EXPECT_EQ(ModelFromHandle(c.fallbackWanted ? fallback : v->model), ModelFromHandle(got));
        // Each call hands back a handle that the test closes.
        HandleClose(got);
    }
}

TEST_F(AvCharEquipTest, APortraitNeedsABodyToCopy) {
    AvCharView* v = Armed(5, 0);  // no appearance, no name reference
    // Both outputs start non-null, so the checks can see that they were set to null.
    HModel model = reinterpret_cast<HModel>(1);
    HHandle composite = reinterpret_cast<HHandle>(1);
    AvCharBuildPortrait(v, &model, &composite);
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ(nullptr, composite);
}

TEST_F(AvCharEquipTest, OneAttentionMarkerAtATimeUntilTheServerClearsIt) {
    AvCharView* v = Armed(5, 0);
    AvCharShowAttentionMarker(v, 2);
    // A second marker with another id replaces the first.
    AvCharShowAttentionMarker(v, 3);
    EXPECT_EQ(1u, AvCharAttachmentCount(v, kAvAttachAttention)) << "the other id made way";
    const IAgentView::LinkObject* o = AvCharFindAttachment(v, kAvAttachAttention, 3);
    ASSERT_TRUE(o);
    // Without an appearance block the marker's third file shows.
    EXPECT_EQ(ConstNpcBangGet(3)->fileIds[2], FileOf(o->models[0]));
    EXPECT_NE(0u, v->charFlags & kAvCharAttention);
    // Clearing removes the marker and its flag together.
    AvClearEffect3(5);
    EXPECT_EQ(0u, AvCharAttachmentCount(v, kAvAttachAttention));
    EXPECT_EQ(0u, v->charFlags & kAvCharAttention);

    logged.clear();
    // The table holds kConstNpcBangCount entries, so this id is the first one past it; it is
    // logged and nothing is attached.
    AvCharShowAttentionMarker(v, kConstNpcBangCount);
    EXPECT_TRUE(Logged(2, L"AvCharShowAttentionMarker(): marker 8"));
    EXPECT_EQ(0u, AvCharAttachmentCount(v, kAvAttachAttention));
}

// A body's change only queues work; the frame's draw carries it out before
// the views gather their models, or a character on a map would never wear
// what it was given (nor be put together at all). The item put on and taken
// off again leaves no file to read, which this fixture has no archive for.
TEST_F(AvCharEquipTest, DrawingAFrameCarriesOutTheBodiesQueuedWork) {
    HModel body = nullptr;
    HComposite composite = CpsCreateComposite(0x1234, 0, {0, 0, 0}, &body, nullptr);
    ASSERT_TRUE(composite);
    Report(Item(6));
    // Putting an item on and taking it off again leaves one refresh queued in the composite.
    CpsSetSlotItem(composite, 0, Item(6), 0);
    CpsSetSlotItem(composite, 0, 0, 0);
    ASSERT_EQ(1u, CpsRefreshCount());
    Array<HHandle> list;
    uint32_t first = 0, count = 0;
    // The draw runs the queued refresh, so the count drops to 0.
    AvDraw(0.016f, &list, &first, &count);
    EXPECT_EQ(0u, CpsRefreshCount());
    // The draw fills the list with handles, and the test closes each one.
    for (HHandle h : list)
        HandleClose(h);
    HandleClose(body);
    HandleClose(composite);
}
