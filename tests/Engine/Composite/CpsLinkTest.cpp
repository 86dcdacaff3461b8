#include "CpsTestSupport.h"
#include "MdlInstance.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Prop.h"

namespace {

const std::vector<uint32_t> kAllKeys = {kCpsLinkKeys[0], kCpsLinkKeys[1], kCpsLinkKeys[2], kCpsLinkKeys[3]};

class CpsLink : public CpsTest {
protected:
    CpsLink() : CpsTest(L"CpsLink") {}
    static constexpr uint32_t kItemFile = 0x3100;
    static constexpr uint32_t kItemFlags = 0x20;  // the item geometry's flag word

    void SetUp() override {
        CpsTest::SetUp();
        PutModel(kItemFile, CpsTestModel({}, 72.0f, kItemFlags));
    }
    HComposite Body(uint32_t file, float height = 72.0f) {
        PutModel(file, CpsTestModel(kAllKeys, height));
        float scale = 0;
        HComposite h = CpsCreateComposite(file, 0, {0, 0, 0}, nullptr, &scale);
        EXPECT_EQ(1.0f, scale);
        return h;
    }
    static uint32_t Linked(HComposite h) {
        CIComposite* c = CpsCompositeOf(h);
        uint32_t bits = 0;
        for (uint32_t p = 0; p < kCpsLinkPositions; ++p)
            bits |= uint32_t(c->linked[p] != nullptr) << p;
        return bits;
    }
};

// A body whose file declares no link scale carries its items scaled by its
// height over 72, within 0.8 to 1.2.
TEST_F(CpsLink, LinkedItemsScaleWithTheBodysHeight) {
    static const struct {
        float height, scale;
    } kCases[] = {{120, 1.2f}, {60, 1.0f}, {40, 0.8f}, {72, 1.0f}};
    uint32_t file = 0x3200;
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.height);
        Item(1, kItemFile, 5);
        LogLines log;
        HComposite h = Body(++file, k.height);
        CpsSetSlotItem(h, 0, 1, 0);
        CpsUpdate();
        HModel linked = CpsGetSlotModel(h, 0);
        ASSERT_TRUE(linked);
        EXPECT_FLOAT_EQ(k.scale, ModelGetScale(linked));
        EXPECT_EQ(kItemFlags, CpsGetSlotClassFlags(h, 0));
        EXPECT_EQ(0u, CpsGetSlotClassFlags(h, 1));
        EXPECT_EQ(0, log.Count(L"load failed"));
        HandleClose(linked);
        HandleClose(h);
    }
}

// An item held in both hands takes link positions 0 and 1 and frees both.
TEST_F(CpsLink, BothHandsComeAndGoTogether) {
    Item(1, kItemFile, 32);
    Item(2, kItemFile, 24);
    HComposite h = Body(0x3300);
    const uint32_t bodies = ModelLiveCount();
    CpsSetSlotItem(h, 0, 1, 0);
    CpsSetSlotItem(h, 1, 2, 0);
    CpsUpdate();
    EXPECT_EQ(0xBu, Linked(h));
    EXPECT_EQ(bodies + 3, ModelLiveCount());
    EXPECT_EQ(kItemFlags, CpsGetSlotClassFlags(h, 0));
    CpsSetSlotItem(h, 0, 0, 0);
    CpsUpdate();
    EXPECT_EQ(0x8u, Linked(h));
    EXPECT_EQ(bodies + 1, ModelLiveCount());
    EXPECT_EQ(0u, CpsGetSlotClassFlags(h, 0));
    HandleClose(h);
}

// An item file that is not in the archive leaves its position empty.
TEST_F(CpsLink, AMissingItemFileLinksNothing) {
    Item(1, 0x3F00, 5);
    HComposite h = Body(0x3400);
    CpsSetSlotItem(h, 0, 1, 0);
    CpsUpdate();
    EXPECT_EQ(0u, Linked(h));
    EXPECT_EQ(nullptr, CpsGetSlotModel(h, 0));
    EXPECT_EQ(0u, CpsRefreshCount());
    EXPECT_EQ(1u, CpsGetSlotItem(h, 0));
    HandleClose(h);
}

// A dye needs the item model's armour texture; without one the item is
// shown undyed and the model named.
TEST_F(CpsLink, ADyeWithoutAnArmourTextureIsLogged) {
    static const struct {
        uint32_t dyeWord, flags;
        int lines;
    } kCases[] = {{57400, 0, 0}, {0, kCpsItemAltDye, 0}, {5, 0, 1}, {5, kCpsItemAltDye, 1}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.dyeWord << " " << k.flags);
        Item(1, kItemFile, 12, k.flags, k.dyeWord);
        HComposite h = Body(0x3500);
        LogLines log;
        CpsSetSlotItem(h, 0, 1, 0);
        CpsUpdate();
        EXPECT_EQ(0x1u, Linked(h));
        EXPECT_EQ(k.lines, log.Count(L"Linked item specifies a custom color but uses a model file 3100that does "
                                     L"not define an armor texture.",
                                     2));
        HandleClose(h);
    }
}

// A character drawn from composite ids gets at most eight of them: the
// ids and the flag word that asks for them come from the character's NPC
// entry.
TEST_F(CpsLink, CharacterGeometryFromCompositeIds) {
    const uint32_t part = 0x3600;
    PutModel(part, CpsTestModel());
    PutModel(0x3700, CpsTestModel(kAllKeys, 72.0f, 0, true));
    ChCliTestMakeCharacter(7, kChCliRefNpc + 3);
    static const struct {
        const char* name;
        uint32_t flags, count;
        bool composite;
        int truncated, ownModel;
    } kCases[] = {
        {"eight", 0x4, 8, true, 1, 0},
        {"three", 0x4, 3, true, 0, 0},
        {"not from ids", 0x0, 8, true, 0, 0},
        {"a model of its own", 0x4, 3, false, 0, 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Npc(3, {0x3700, 0, 0x64000000, 0, k.flags}, std::vector<uint32_t>(k.count, part));
        LogLines log;
        HComposite h = CpsCreateComposite(0x3700, k.composite ? part : 0, {0, 0, 0}, nullptr, nullptr);
        ASSERT_TRUE(h);

        CpsSetCharacterGeometry(h, 7);
        EXPECT_EQ(k.truncated, log.Count(L"CharCliCharacterEnumCompositeData() returned more than 7 composite ids "
                                         L"and the model geometry was truncated.",
                                         1));
        EXPECT_EQ(k.ownModel, log.Count(L"CpsSetCharacterGeometry(): agent 7 has composite ids", 2));
        HandleClose(h);
    }
    LogLines log;
    HComposite h = CpsCreateComposite(0x3700, part, {0, 0, 0}, nullptr, nullptr);
    CpsSetCharacterGeometry(h, 8);
    EXPECT_EQ(1, log.Count(L"ChCliGetAgentAppearance(): agent 8 is not a character", 2));
    HandleClose(h);
}

// Monsters take their model and skin from their class (an NPC entry) and
// their scale and hue from their own entry's model word; the first of a
// class with a hue shift colours the skin, and every later one of the class
// wears that skin as it is.
TEST_F(CpsLink, MonstersOfAClassShareTheirSkin) {
    PutModel(0x3900, CpsTestModel(kAllKeys));
    Put(0x3901, 0, CpsTestDds(8, 8, 1));
    const uint32_t shifted = 5, plain = 6;
    Npc(shifted, {0x3900, 0x3901, 0x64000010});  // hue 16, scale 100
    Npc(plain, {0x3900, 0, 0x96000000});         // no hue, no skin
    Npc(2, {0, 0, 0x50000010});
    Npc(4, {0, 0, 0x00000000});
    static const struct {
        uint32_t agent, npc, classNpc;
        float scale;
        uint32_t cached;  // skins in the cache afterwards
        int noScale;
    } kMonsters[] = {
        {11, shifted, shifted, 1.0f, 1, 0},  // its own entry is its class
        {12, 2, shifted, 0.8f, 1, 0},        // the class's skin again
        {13, plain, plain, 1.5f, 1, 0},      // no hue, no skin: nothing to keep
        {14, 4, plain, 1.0f, 1, 1},          // no scale: drawn at 1
    };
    std::vector<HComposite> monsters;
    std::vector<uint32_t> skins;
    for (const auto& k : kMonsters) {
        SCOPED_TRACE(k.agent);
        ChCliTestMakeCharacter(k.agent, kChCliRefNpc + k.npc);
        LogLines log;
        HModel model = nullptr;
        float scale = 0;
        monsters.push_back(CpsCreateMonster(k.agent, kChCliRefNpc + k.classNpc, {0, 0, 0}, &model, &scale));
        ASSERT_TRUE(monsters.back());
        EXPECT_FLOAT_EQ(k.scale, scale);
        EXPECT_FLOAT_EQ(k.scale, ModelGetScale(model));
        EXPECT_EQ(k.cached, CpsCacheCount());
        EXPECT_EQ(k.noScale, log.Count(L"CpsCreateMonster(): agent 14 has a scale of 0", 2));
        HGrTexture skin = nullptr;
        ModelGetTexture(model, 0, &skin, nullptr);
        skins.push_back(skin ? GrTextureGetDataId(skin) : 0);
        HandleCloseIfSet(skin);
        HandleClose(model);
    }
    EXPECT_NE(0u, skins[0]);
    EXPECT_EQ(skins[0], skins[1]);
    // The file's own texture is not the shifted one.
    wchar_t name[4];
    FileIdToName(0x3901, name);
    HGrTexture file = GrTextureLoad(name, 64);
    EXPECT_NE(skins[0], GrTextureGetDataId(file));
    HandleClose(file);
    for (HComposite h : monsters)
        HandleClose(h);
}

// A character whose appearance has flag 0x8000 is built silent in outposts
// and towns (the map client's mission-map kind 0) and with its sounds
// elsewhere; on every map its sound scripts get parameter 0xD0997AE3 = 1.
// Without the flag neither.
TEST_F(CpsLink, ACharacterOfFlag8000IsSilentInTownsAndTellsItsSounds) {
    PutModel(0x3900, CpsTestModel(kAllKeys));
    Npc(5, {0x3900, 0, 0x64000000, 0, 0x8000});
    Npc(6, {0x3900, 0, 0x64000000, 0, 0x4000});
    // The map client of the test's property set tells the map's kind.
    auto* mission = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    ASSERT_TRUE(mission);
    static const struct {
        const char* name;
        uint32_t npc, missionMap;
        bool silent, told;
    } kCases[] = {
        {"flag 0x8000 in a town", 5, 0, true, true},
        {"flag 0x8000 on an explorable map", 5, 1, false, true},
        {"without it in a town", 6, 0, false, false},
    };
    AgentId agent = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        mission->missionMap = c.missionMap;
        ChCliTestMakeCharacter(++agent, kChCliRefNpc + c.npc);
        HModel model = nullptr;
        HComposite h = CpsCreateMonster(agent, kChCliRefNpc + c.npc, {0, 0, 0}, &model, nullptr);
        ASSERT_TRUE(h && model);
        const ModelInstance* m = ModelFromHandle(model);
        EXPECT_EQ(c.silent, (m->flags & kModelSilent) != 0);
        using Params = std::vector<std::pair<uint32_t, uint32_t>>;
        Params params;
        for (const ModelSoundParam& p : m->soundParams)
            params.push_back({p.key, p.value});
        const Params told = {{0xD0997AE3u, 1}};
        EXPECT_EQ(c.told ? told : Params{}, params);
        HandleClose(model);
        HandleClose(h);
    }
}

// A class the character client has no model file for is named once, by
// whichever side found it out, and the monster is still made.
TEST_F(CpsLink, AMonsterOfAClassWithoutAModelFile) {
    Npc(1, {0, 0, 0x64000000});
    Npc(8, {0, 0, 0x64000000});  // an entry without files
    ChCliTestMakeCharacter(21, kChCliRefNpc + 1);
    static const struct {
        const char* name;
        uint32_t classId;
        const wchar_t* line;
    } kCases[] = {
        {"an entry never sent", kChCliRefNpc + 9, L"CpsCreateMonster(): class 20000009 names no model file (0)"},
        {"an entry without files", kChCliRefNpc + 8, L"CpsCreateMonster(): class 20000008 names no model file (0)"},
        {"a reference of no table", 0x40000001,
         L"ChCliApi: ChCliGetRefAppearance(): name reference 40000001 is of no table"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        LogLines log;
        HModel model = nullptr;
        float scale = 0;
        HComposite h = CpsCreateMonster(21, k.classId, {0, 0, 0}, &model, &scale);
        ASSERT_TRUE(h);
        EXPECT_EQ(1.0f, scale);
        EXPECT_EQ(1, log.Count(k.line, 2));
        // ... and by that side alone.
        EXPECT_EQ(1, log.Count(L"names no model file") + log.Count(L"is of no table"));
        HandleClose(model);
        HandleClose(h);
    }
}

class CpsHandleDeathTest : public testing::Test {
protected:
    HComposite h = nullptr;
    void SetUp() override { h = HandleCreate(new CIComposite, "HComposite", kCpsHandleKey, nullptr, nullptr); }
    void TearDown() override { HandleClose(h); }
};

TEST_F(CpsHandleDeathTest, ASlotAboveEightToGet) { EXPECT_DEATH(CpsGetSlotItem(h, 9), "CpsApi\\.cpp"); }

TEST_F(CpsHandleDeathTest, ASlotAboveEightToSet) { EXPECT_DEATH(CpsSetSlotItem(h, 9, 1, 0), "CpsBase\\.cpp"); }

TEST_F(CpsHandleDeathTest, NoHandle) { EXPECT_DEATH(CpsGetSlotItem(nullptr, 0), "CpsApi\\.cpp"); }

}  // namespace
